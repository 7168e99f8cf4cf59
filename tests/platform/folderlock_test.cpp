// One writer per data folder: a second program (a real process) is refused and told who
// holds the folder; a lock left by a program that is gone is taken over; a live holder's
// lock outweighs a file that only looks stale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>

#include "platform/durablefile.h"
#include "platform/folderlock.h"
#include "testsupport.h"

using platform::LockOutcome;

namespace {

using Holder = testing_support::OtherProgram;

// Skips past the last ')' and the following space, so a command name holding spaces or parentheses
// cannot shift the count; field 19 after that is the process start time (field 22 of the whole
// line). An unreadable entry gives 0.
qint64 startOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
}

// The four values a lock file is judged by: machine, boot, pid and that pid's start time.
struct Written {
    QString machine, boot;
    qint64 pid = 0, start = 0;
};

// Only the four identity values vary; station, prefix and since are fixed, so every lock made here
// names station posto-2.
QByteArray lockText(const Written& w) {
    return QStringLiteral(
               "estação=posto-2\nprefixo=/home/ana/.zuno\nprocesso=%1\ninício do processo=%2\n"
               "máquina=%3\nboot=%4\ndesde=2026-12-13T10:04:00-03:00\n")
        .arg(w.pid)
        .arg(w.start)
        .arg(w.machine, w.boot)
        .toUtf8();
}

// A lock file as another program left it, last renewed `age` seconds ago.
void putLock(const QString& folder, const QByteArray& bytes, int age) {
    // Each case folder may not exist yet, so it is made before the lock file is written.
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/zuno.lock"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Reopened because setFileTime needs an open file; the modification time set back by age
    // seconds is the lock's last renewal.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                              QFileDevice::FileModificationTime));
}

// "<nenhum>" marks a lock file that is absent or cannot be opened.
QByteArray lockFile(const QString& folder) {
    QFile f(folder + QStringLiteral("/zuno.lock"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nenhum>");
}

class FolderLockTest : public ::testing::Test {
  protected:
    // Folder locks and the taken notice are held by free functions, so both are cleared; the
    // notice lambdas capture locals by reference and would dangle in a later test.
    void TearDown() override {
        platform::UnlockAllFolders();
        platform::SetFolderTakenNotice({});
    }
    QString folder() const { return dir.path() + QStringLiteral("/dados"); }
    testing_support::TempPrefix prefix;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FolderLockTest, ASecondProgramIsToldWhoHoldsTheFolderAndWritesNothingThere) {
    const QString otherPrefix = dir.path() + QStringLiteral("/outro-prefixo");
    auto first = std::make_unique<Holder>(folder(), otherPrefix);
    ASSERT_EQ(first->said(), "held");

    const platform::LockAttempt a = platform::LockFolder(folder());
    EXPECT_EQ(a.outcome, LockOutcome::Busy);
    // A Busy answer carries the holder's station, prefix and pid; the station is this host because
    // the other program runs on the same machine.
    EXPECT_EQ(a.holder.station, QSysInfo::machineHostName());
    EXPECT_EQ(a.holder.prefix, otherPrefix);
    EXPECT_EQ(a.holder.pid, first->pid());
    EXPECT_TRUE(a.holder.since.isValid());
    // While refused, writes into the folder fail and the record file is not even created.
    EXPECT_FALSE(platform::FolderWritable(folder()));
    platform::DurableFile record{folder() + QStringLiteral("/261213A1.KVS")};
    EXPECT_EQ(platform::AppendDurable(record, "registro\r\n"), platform::DurableResult::Failed);
    EXPECT_FALSE(QFile::exists(record.path));

    // A third program hears the same; the folder is the first one's still.
    {
        Holder third(folder(), dir.path() + QStringLiteral("/terceiro"));
        // The refusal text gives station, prefix, pid and since, formatted dd/MM/yy hh:mm.
        EXPECT_EQ(third.said().toStdString(),
                  QStringLiteral("busy pelo Zuno da estação %1 (prefixo %2, processo %3), desde %4")
                      .arg(QSysInfo::machineHostName(), otherPrefix)
                      .arg(first->pid())
                      .arg(a.holder.since.toString(QStringLiteral("dd/MM/yy hh:mm")))
                      .toStdString());
    }

    // The first leaves: its lock file goes with it, and the wanted folder is taken at the
    // next minute's try, with nobody told of a holder.
    int told = 0;
    // Counts notices; a holder that leaves and takes its lock file with it must not cause one.
    platform::SetFolderTakenNotice([&](const QString&, const platform::FolderHolder&) { ++told; });
    first->leave();
    EXPECT_EQ(lockFile(folder()), "<nenhum>");
    // This refresh stands for the next minute's try; after it, the record that was refused can be
    // written.
    platform::RefreshFolderLocks();
    EXPECT_TRUE(platform::FolderHeld(folder()));
    EXPECT_EQ(platform::AppendDurable(record, "registro\r\n"), platform::DurableResult::Written);
    EXPECT_EQ(told, 0);
    // The new lock file names this process's pid.
    EXPECT_TRUE(lockFile(folder()).contains(
        QStringLiteral("processo=%1\n").arg(QCoreApplication::applicationPid()).toUtf8()));
}

TEST_F(FolderLockTest, ALockLeftByACrashedProgramIsTakenOver) {
    Holder crashed(folder(), dir.path() + QStringLiteral("/outro-prefixo"));
    ASSERT_EQ(crashed.said(), "held");
    const qint64 pid = crashed.pid();
    // The crash leaves the lock file behind, and the next LockFolder must take it over and report
    // the dead holder's pid in takenOver.
    crashed.crash();
    ASSERT_NE(lockFile(folder()), "<nenhum>");

    const platform::LockAttempt a = platform::LockFolder(folder());
    EXPECT_EQ(a.outcome, LockOutcome::Held);
    ASSERT_TRUE(a.takenOver.has_value());
    EXPECT_EQ(a.takenOver->pid, pid);
    EXPECT_TRUE(platform::FolderWritable(folder()));
    // Only the new lock file is left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"zuno.lock"});
}

TEST_F(FolderLockTest, ALiveHoldersLockOutweighsAFileThatLooksStale) {
    Holder live(folder(), dir.path() + QStringLiteral("/outro-prefixo"));
    ASSERT_EQ(live.said(), "held");
    // Its file rewritten in place as another machine's, unrenewed for an hour: the fcntl
    // lock the holder keeps on it still says it is alive.
    QFile f(folder() + QStringLiteral("/zuno.lock"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write(lockText({QStringLiteral("outra-maquina"), QStringLiteral("outro-boot"), 4711, 9}));
    f.flush();
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    f.close();
    // Busy even though the file names another machine and has gone an hour unrenewed.
    EXPECT_EQ(platform::LockFolder(folder()).outcome, LockOutcome::Busy);
    // Without its holder the same file is stale.
    live.crash();
    EXPECT_EQ(platform::LockFolder(folder()).outcome, LockOutcome::Held);
}

TEST_F(FolderLockTest, AFileWithoutALiveLockIsJudgedByWhatItSays) {
    // This program's own machine and boot, so cases can claim to come from this machine.
    const platform::FolderHolder me = platform::ThisProgram();
    QProcess gone;
    // A process that has already finished gives a pid that no longer belongs to a running process.
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 gonePid = gone.processId();
    gone.waitForFinished(5000);
    // pid 1 stays alive through the test; its start time plus one stands for the pid now belonging
    // to another process.
    const qint64 initStart = startOf(1);
    // 60 seconds past the stale limit.
    const int old = platform::kStaleAfterSeconds + 60;
    struct Case {
        const char* name;
        QByteArray bytes;
        int age;
        LockOutcome outcome;
    } cases[] = {
        {"this machine, an earlier boot", lockText({me.machine, "outro-boot", 1, initStart}), 0,
         LockOutcome::Held},
        {"this machine, a process that is gone", lockText({me.machine, me.boot, gonePid, 5}), 0,
         LockOutcome::Held},
        {"this machine, a live process", lockText({me.machine, me.boot, 1, initStart}), old,
         LockOutcome::Busy},
        {"this machine, its pid now another process's",
         lockText({me.machine, me.boot, 1, initStart + 1}), 0, LockOutcome::Held},
        {"another machine, renewed a minute ago", lockText({"outra", "b", 1, initStart}), 60,
         LockOutcome::Busy},
        {"another machine, not renewed", lockText({"outra", "b", 1, initStart}), old,
         LockOutcome::Held},
        {"a file cut short, just made", "", 0, LockOutcome::Busy},
        {"a file cut short, long ago", "est", old, LockOutcome::Held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own folder, named after the case.
        const QString f = dir.path() + QLatin1Char('/') + QString::fromUtf8(c.name);
        putLock(f, c.bytes, c.age);
        const platform::LockAttempt a = platform::LockFolder(f);
        EXPECT_EQ(a.outcome, c.outcome);
        // Writing is allowed exactly when the lock was taken.
        EXPECT_EQ(platform::FolderWritable(f), c.outcome == LockOutcome::Held);
        if (c.outcome == LockOutcome::Busy) {
            // A refused lock file must stay byte for byte; a taken one is replaced, leaving only
            // zuno.lock.
            EXPECT_EQ(lockFile(f), c.bytes);
        } else {
            EXPECT_EQ(QDir(f).entryList(QDir::Files | QDir::Hidden), QStringList{"zuno.lock"});
        }
        if (c.bytes.isEmpty()) {
            // An empty file names nobody, so the holder reads as the generic "por outro programa".
            EXPECT_EQ(platform::HolderText(a.holder), "por outro programa");
        }
    }
}

TEST_F(FolderLockTest, AFolderTakenWhileHeldRefusesWritesAndIsToldOnce) {
    ASSERT_EQ(platform::LockFolder(folder()).outcome, LockOutcome::Held);
    QStringList told;
    platform::SetFolderTakenNotice([&](const QString& f, const platform::FolderHolder& h) {
        told << f + QStringLiteral(": ") + h.station;
    });
    // Another station judged this one's lock stale and put its own in place.
    const QString theirs = folder() + QStringLiteral("/theirs");
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lockText({QStringLiteral("outra"), QStringLiteral("b"), 1, 1}));
    }
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/zuno.lock")));
    ASSERT_TRUE(QFile::rename(theirs, folder() + QStringLiteral("/zuno.lock")));
    platform::RefreshFolderLocks();
    // Two refreshes, yet one notice: the takeover is told once, with the station read from their
    // file.
    platform::RefreshFolderLocks();
    EXPECT_EQ(told, QStringList{folder() + QStringLiteral(": posto-2")});
    EXPECT_FALSE(platform::FolderWritable(folder()));
    // Its holder leaves: the folder comes back at the next try, and writes go on.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/zuno.lock")));
    // Once their file is gone, one refresh takes the folder back without a second notice.
    platform::RefreshFolderLocks();
    EXPECT_TRUE(platform::FolderWritable(folder()));
    EXPECT_EQ(told.size(), 1);
}

TEST_F(FolderLockTest, TheSameFolderByAnotherPathIsHeldAlready) {
    ASSERT_EQ(platform::LockFolder(folder()).outcome, LockOutcome::Held);
    const QString link = dir.path() + QStringLiteral("/atalho");
    ASSERT_TRUE(QFile::link(folder(), link));
    // The link reaches the folder already held, so it counts as held and the lock file stays in
    // place.
    EXPECT_EQ(platform::LockFolder(link).outcome, LockOutcome::Held);
    EXPECT_TRUE(platform::FolderWritable(link));
    EXPECT_NE(lockFile(folder()), "<nenhum>");
}
