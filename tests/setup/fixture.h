#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>

#include "../supervisor/fixture.h"
#include "platform/events.h"
#include "setup/form14.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/fsenha.h"
#include "setup/fsobre.h"
#include "setup/setup.h"

// The setup windows over a main window on a line that nobody answers (COM1), its
// timers stopped unless a test starts them. The access gate is a stub that grants.
class SetupTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        gateAsked = 0;
        ZUNO1::Hooks.AccessGate = [this](const QString&, const std::function<void()>& action) {
            ++gateAsked;
            if (gateGrants) action();
        };
        ZUNO1::Hooks.ConfirmPendingRecords = {};
        InstallSetupWindows();
    }
    void TearDown() override {
        fsenha::unload();
        Form7::unload();
        Form6::unload();
        Form14::unload();
        fsobre::unload();
        SupervisorTest::TearDown();
        line.reset();
    }

    Form1& startMain(std::array<int, 6> models) {
        line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        writeConfig(configText(models));
        Form1& f = Form1::get();
        f.Timer1.stop();
        f.Timer2.stop();
        return f;
    }

    // A file where the configuration folder should be: GravaConfig fails. unblock()
    // puts the folder back with the file it held.
    void blockConfig() {
        saved = readConfig();
        QDir(prefix.zunoDir()).removeRecursively();
        QFile blocker(prefix.zunoDir());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void unblockConfig() {
        QFile::remove(prefix.zunoDir());
        QDir().mkpath(prefix.zunoDir());
        writeConfig(saved);
    }

    std::unique_ptr<testing_support::PtyLink> line;
    QByteArray saved;
    int gateAsked = 0;
    bool gateGrants = true;
};
