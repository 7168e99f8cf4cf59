/*
 * Over the supervisor fixture, sets the program font and installs the preset hooks; teardown
 * unloads the panels of models 1 to 7, the password window and its notice before the supervisor's
 * own teardown.
 */
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>
#include <QTimer>

#include "fakeline.h"
#include "platform/events.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "presets/presets.h"
#include "supervisor/fixture.h"

// Preset panels over a zeroed slot table, in the program's font, with the hooks installed.
class PresetTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        InstallPresets();
    }
    void TearDown() override {
        for (int model = 1; model <= 7; ++model) presets::UnloadPanel(model);
        form21::unload();
        Form28::unload();
        SupervisorTest::TearDown();
    }
    int beeps() const {
        int n = 0;
        // A bool adds as 0 or 1, so each Beep entry counts once.
        for (const auto& s : dialogs->shown) n += s.kind == platform::ScriptedDialogs::Shown::Beep;
        return n;
    }
};
