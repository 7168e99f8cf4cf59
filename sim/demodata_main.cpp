// zuno-demo-data: fills a new demo prefix's data folder with one recorded cycle of every
// installed controller, recorded yesterday.
#include <QCoreApplication>
#include <cstdio>

#include "demodata.h"
#include "platform/dialogs.h"

namespace {

// No one to answer a box: its text goes to the terminal and the answer is "no".
class TerminalDialogs : public platform::DialogService {
  public:
    platform::Answer message(const QString& text, platform::Buttons buttons, platform::Icon,
                             const QString&) override {
        std::fprintf(stderr, "zuno-demo-data: %s\n", qPrintable(text));
        return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::No;
    }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    void beep() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() > 1) {
        std::fprintf(stderr,
                     "usage: zuno-demo-data\n"
                     "Writes one recorded cycle of every controller installed in the prefix's\n"
                     "configuration (ZUNO_PREFIX) into its empty data folder, starting at\n"
                     "07:00 yesterday.\n");
        return 2;
    }
    platform::setDialogService(std::make_unique<TerminalDialogs>());
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(7, 0));
    const sim::DemoCycles r = sim::WriteDemoCycles(start);
    switch (r.outcome) {
        case sim::DemoCycles::Written:
            for (const QString& f : r.files) std::printf("%s\n", qPrintable(f));
            return 0;
        case sim::DemoCycles::LeftAlone:
            std::fprintf(stderr, "zuno-demo-data: %s; nothing written\n", qPrintable(r.why));
            return 0;
        case sim::DemoCycles::Failed:
            break;
    }
    std::fprintf(stderr, "zuno-demo-data: %s\n", qPrintable(r.why));
    return 1;
}
