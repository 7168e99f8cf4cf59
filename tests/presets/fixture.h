#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>
#include <QTimer>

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
        for (const auto& s : dialogs->shown) n += s.kind == platform::ScriptedDialogs::Shown::Beep;
        return n;
    }
};

// Stands in for the poll tick and the reply decoder: every few milliseconds a request
// frame goes to the selected slot, then the controller's reply comes back. The
// controller keeps its parameters, takes writes (10 + i) and answers reads (80 + i).
class FakeLine {
  public:
    struct Frame {
        int code;
        int value;
    };

    explicit FakeLine(QList<int> parameters) : params(std::move(parameters)) {
        timer_.setInterval(3);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    QList<int> params;  // parameter i at index i - 1
    QList<Frame> frames;
    bool silent = false;
    std::function<void()> onFrame;  // after each frame

    QList<int> codes() const {
        QList<int> out;
        for (const Frame& f : frames) out << f.code;
        return out;
    }
    int framesWith(int code) const {
        int n = 0;
        for (const Frame& f : frames) n += f.code == code;
        return n;
    }
    bool anyWrite() const {
        for (const Frame& f : frames)
            if (f.code > 10 && f.code <= 30) return true;
        return false;
    }

  private:
    void tick() {
        using namespace ZUNO1;
        const int s = SelectedSlot;
        if (s < 1 || s > kSlots) return;
        if (pending_) {
            ParamHigh[s] = Integer(*pending_ / 100);
            ParamLow[s] = Integer(*pending_ % 100);
            ReplyFlag[s] = 0;
            pending_.reset();
            return;
        }
        const int code = CommandCode[s];
        frames.append({code, CommandValue});
        if (code > 10 && code <= 10 + params.size()) params[code - 11] = CommandValue;
        SendFlag[s] = 0;
        if (!silent) pending_ = code > 80 && code <= 80 + params.size() ? params[code - 81] : 0;
        if (onFrame) onFrame();
    }
    QTimer timer_;
    std::optional<int> pending_;
};
