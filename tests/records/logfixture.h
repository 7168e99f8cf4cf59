#pragma once
// The minute logger on a set clock, in a fresh prefix, ticks driven by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/durablefile.h"
#include "records/datafile.h"
#include "records/logger.h"
#include "supervisor/fixture.h"

class LoggerTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        platform::SetDurableFault({});
        ConnectWindows();
        ZUNO1::DataPath = QStringLiteral("C:\\ZUNO\\");
        ZUNO1::FileLetter.fill('A');
        ZUNO1::CycleStatus.fill(99);
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
    }
    void TearDown() override {
        SupervisorTest::TearDown();
        platform::SetDurableFault({});
    }

    // The main window on a line that answers nothing, its timers stopped; the
    // configuration holds the slot table's installation and letters.
    Form1& loadMainWindow() {
        line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        ZUNO1::PortChoice = 0;
        ZUNO1::AccessPassword = 7049;
        const auto models = ZUNO1::InstalledModel;
        auto letters = ZUNO1::FileLetter;
        letters[0] = 0;  // not in the file
        const QString path = ZUNO1::DataPath;
        EXPECT_TRUE(ZUNO1::GravaConfig());
        Form1& f = Form1::get();
        f.Timer1.stop();
        f.Timer2.stop();
        EXPECT_EQ(ZUNO1::InstalledModel, models);
        EXPECT_EQ(ZUNO1::FileLetter, letters);
        EXPECT_EQ(ZUNO1::DataPath, path);
        return f;
    }

    // Minute ticks (through the main window when it is loaded), the clock one minute
    // on after each.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            if (Form1::loaded())
                Form1::get().Timer2_Timer();
            else
                RecordMinute();
            platform::advanceNow(60);
        }
    }
    void run(int slot, int model) {
        ZUNO1::InstalledModel[slot] = ZUNO1::Integer(model);
        ZUNO1::CycleStatus[slot] = 1;
    }
    void stop(int slot) { ZUNO1::CycleStatus[slot] = 99; }

    QString zuno() const { return prefix.zunoDir(); }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    QList<QByteArray> configLines() const { return bytes(zuno() + "/ZUNO.CFG").split('\n'); }

    std::unique_ptr<testing_support::PtyLink> line;
};
