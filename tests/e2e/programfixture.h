#pragma once
// The program's windows wired as the program wires them, over a fresh prefix, with
// zuno-sim on COM1 once a test starts it.
#include <QApplication>
#include <QFont>
#include <memory>

#include "../supervisor/fixture.h"
#include "displays/displays.h"
#include "displays/forms.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "presets/presets.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/setup.h"

class ProgramTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        platform::registerComponentsBesideExecutable();
        ASSERT_EQ(ConnectWindows(), QStringList());
    }
    void TearDown() override {
        for (int model = 1; model <= 7; ++model) {
            displays::UnloadDisplay(model);
            presets::UnloadPanel(model);
        }
        form21::unload();
        Form28::unload();
        Form7::unload();
        Form6::unload();
        SupervisorTest::TearDown();
        sim.reset();
    }
    std::unique_ptr<testing_support::SimProcess> sim;
};
