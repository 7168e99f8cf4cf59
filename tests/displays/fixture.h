#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>
#include <QTimer>

#include "displays/displays.h"
#include "displays/forms.h"
#include "fakeline.h"
#include "platform/component.h"
#include "platform/events.h"
#include "supervisor/fixture.h"

// Display windows over a zeroed slot table, in the program's font, the LED library
// registered in the prefix.
class DisplayTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        ZUNO1::CycleStatus.fill(99);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        ledRegistered = platform::registerComponentsBesideExecutable();
        InstallDisplayOpeners();
    }
    void TearDown() override {
        for (int model = 1; model <= 7; ++model) displays::UnloadDisplay(model);
        SupervisorTest::TearDown();
    }

    // The window of a model showing slot, shown, refreshed by hand only.
    displays::DisplayWindow& open(int model, int slot) {
        ZUNO1::SelectedSlot = ZUNO1::Integer(slot);
        ZUNO1::InstalledModel[slot] = ZUNO1::Integer(model);
        displays::DisplayWindow* w = displays::Display(model);
        w->Timer1.stop();
        w->setSlot(slot);
        w->show();
        return *w;
    }

    bool ledRegistered = false;
};
