// Another program on a data folder, for the lock tests: takes the folder given, prints
// "held", "busy <who>" or "failed <why>", and keeps it until its standard input closes.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "platform/folderlock.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const platform::LockAttempt a = platform::LockFolder(QString::fromLocal8Bit(argv[1]));
    switch (a.outcome) {
        case platform::LockOutcome::Held:
            std::printf("held\n");
            break;
        case platform::LockOutcome::Busy:
            std::printf("busy %s\n", qPrintable(platform::HolderText(a.holder)));
            break;
        case platform::LockOutcome::Failed:
            std::printf("failed %s\n", qPrintable(a.cause));
            break;
    }
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    platform::UnlockAllFolders();
    return 0;
}
