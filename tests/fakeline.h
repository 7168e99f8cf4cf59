#pragma once
// A controller line without a port, for windows tested over the slot table alone.
#include <QList>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

#include "supervisor/exchange.h"
#include "supervisor/zuno1.h"

// Stands in for the poll tick and the reply decoder: every few milliseconds a frame goes to
// the selected slot with its command code and value, then, unless the line is silent, the
// controller's reply comes back at the next tick. The controller keeps its parameters,
// takes writes (10 + i) and answers reads (80 + i).
class FakeLine {
  public:
    struct Frame {
        int slot = 0;
        int code = 0;
        int value = 0;
        bool operator==(const Frame&) const = default;
    };

    explicit FakeLine(QList<int> parameters = {}) : params(std::move(parameters)) {
        timer_.setInterval(3);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    QList<int> params;        // parameter i at index i - 1
    QList<Frame> frames;      // every frame sent, the idle polls of the selected slot too
    QList<Frame> handedOver;  // the frames an exchange waited for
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
        if (reply_) {
            const auto [slot, value] = *reply_;
            ParamHigh[slot] = Integer(value / 100);
            ParamLow[slot] = Integer(value % 100);
            ReplyFlag[slot] = 0;
            reply_.reset();
            AdvanceExchange();
            return;
        }
        const int s = SelectedSlot;
        if (s < 1 || s > kSlots) return;
        const auto [code, value] = PendingCommand(s);
        const Frame f{s, code, value};
        frames.append(f);
        if (SendFlag[s] == 1) handedOver.append(f);
        SendFlag[s] = 0;
        if (f.code > 10 && f.code <= 10 + params.size()) params[f.code - 11] = f.value;
        if (!silent)
            reply_ = {s, f.code > 80 && f.code <= 80 + params.size() ? params[f.code - 81] : 0};
        AdvanceExchange();
        if (onFrame) onFrame();
    }
    QTimer timer_;
    std::optional<std::pair<int, int>> reply_;  // slot, value
};
