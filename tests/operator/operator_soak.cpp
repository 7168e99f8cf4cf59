// A randomized operator: seeded actions on the real windows of the program, at a person's
// pace where a person hesitates, against zuno-sim on a pseudo-terminal, checked against what
// the simulated controllers received. ZUNO_SOAK_ACTIONS and ZUNO_SOAK_SEED set the length
// and the seed (scripts/soak).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "../e2e/programfixture.h"
#include "displays/description.h"
#include "platform/events.h"
#include "presets/description.h"

using namespace ZUNO1;
using presets::PresetPanel;
using testing_support::settle;
using testing_support::SimProcess;

namespace {

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

// Milliseconds on the monotonic clock, the clock of the simulator's "at=".
qint64 msNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every window that belongs to the event loop must answer within this.
constexpr auto kHangLimit = std::chrono::seconds(5);

// Aborts the run when the event loop stops turning: a hang is a failure, not a wait.
class Watchdog {
  public:
    Watchdog() {
        beat();
        QObject::connect(&heart_, &QTimer::timeout, [this] { beat(); });
        heart_.start(100);
        thread_ = std::thread([this] {
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (Clock::now() - Clock::time_point(Clock::duration(last_.load())) > kHangLimit) {
                    std::fprintf(stderr, "operator soak: the program did not answer for 5 s\n");
                    std::abort();
                }
            }
        });
    }
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }

  private:
    using Clock = std::chrono::steady_clock;
    void beat() { last_ = Clock::now().time_since_epoch().count(); }
    QTimer heart_;
    std::atomic<Clock::rep> last_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Poll interval while a command goes out, ms (a preset exchange uses the panel's).
constexpr int kCommandInterval = 500;
constexpr int kMostParams = 13;

// Limit of one exchange, ms: each frame of each step waits at most one step time-out for
// its frame to go out and one more for the reply (three poll rounds, at least 3 s).
qint64 exchangeLimit(int steps, int frames, int interval, int polled) {
    const qint64 stepTimeout = std::max(3000, 3 * polled * interval);
    return qint64(steps) * frames * 2 * stepTimeout;
}

// Slots one poll round visits: the installed ones, and slot 1 closing the round.
int polledSlots() {
    int n = 0;
    for (int s = 1; s <= kSlots; ++s) n += InstalledModel[s] != 0;
    return InstalledModel[1] != 0 ? n : n + 1;
}

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QtMessageHandler previousHandler = nullptr;

// Keys sent to a widget that has no use for them, and what the offscreen platform cannot
// do, are no news.
void quietKeys(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("Keyboard event not accepted"))) return;
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;  // offscreen
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

class OperatorSoak : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        PollSpeedup = 4;
    }

    void run(int actions, unsigned seed);

    // --- the operator -------------------------------------------------------------
    void step();
    void act();
    void estado();
    void cycleButton(bool abort);
    void presetsButton();
    void editField();
    void sendPresets();
    void closeSomething();
    void openSetup();
    void setupWindow();
    void cancelSetup();
    void keyboard();
    void pressAgain();
    void silence();
    void answerGate();
    void press(QAbstractButton* b);
    void holdBox(const platform::ScriptedDialogs::Shown& box);
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    std::vector<int> loadedDisplays() const;
    std::vector<PresetPanel*> loadedPanels() const;
    QString typedText(const presets::ParamDesc& d);
    // Long waits (a box or the password window left open past a limit, a long silence):
    // one for every `per` actions done so far.
    bool longAllowed(int used, int per) const { return used < performed / per; }
    // Hesitation beyond a glance comes out of about 50 ms for every action done, so that a
    // short run stays short.
    bool mayHesitate() const { return heldMs < qint64(performed) * 50 + 1000; }

    // --- what the operator did, as it happened ------------------------------------------
    void note(const QString& what);
    void hookWindows();
    void hookButton(QAbstractButton* b, std::function<void()> onPress,
                    std::function<void(bool accepted)> onDone = {});

    // --- the checks -----------------------------------------------------------------
    void violation(const QString& what, qint64 at = 0);
    void sample();
    void readSimulator();
    void checkLimits();
    void finalChecks();
    struct Limits {
        qint64 exchange, step;
    };
    Limits limitsFor(int slot) const;
    static Limits widestLimits() {
        return {exchangeLimit(kMostParams, 2, kCommandInterval, kSlots),
                exchangeLimit(1, 2, kCommandInterval, kSlots)};
    }
    std::set<int> leftCodes(int slot) const;

    std::mt19937 rng;
    QObject scheduler;  // pending steps go with it
    qint64 began = 0;
    std::array<int, 8> owner{};  // by model: slot of the last accepted "Estado" of that model
    int target = 0, performed = 0, depth = 0, boxesOpen = 0;
    bool ending = false;
    // Figures.
    int commands = 0, presetSends = 0, keyActions = 0, pressedAgain = 0;
    int boxes = 0, boxesHeld = 0, boxesPastLimit = 0;
    int gatesHeld = 0, gatesPastLimit = 0, gatesTimedOut = 0;
    int silences = 0, longSilences = 0, installChanges = 0, codeFrames = 0;
    qint64 heldMs = 0;

    std::set<std::pair<int, int>> pressed;         // (slot, code) pressed in a window of that slot
    std::map<std::pair<int, int>, int> mustReach;  // (slot, code): frames owed (2 a delivery)
    std::map<std::pair<int, int>, int> received;   // (slot, code): frames seen
    std::array<int, 7> told{};                     // by slot: failed exchanges told to the operator
    std::map<std::pair<int, int>, std::set<int>> allowedWrites;  // (slot, parameter)
    std::set<int> readsAsked;
    std::array<std::set<int>, 7> installed;  // by slot: every model it held
    std::array<int, 7> simModel{};
    std::array<bool, 7> silent{};

    // Exchange starts as seen from outside: between `earliest` and `latest`, with the limits
    // of what started (the widest when it could not be told), and the first frame of each
    // code it sent.
    struct Start {
        qint64 earliest, latest;
        Limits limits;
        std::map<int, qint64> firstFrame;
        bool reported = false;
    };
    std::array<std::vector<Start>, 7> starts;
    unsigned long startsSeen = 0, startsBefore = 0;
    qint64 lastSample = 0, longestGap = 0, lastBeat = 0;
    qsizetype boxesRead = 0;
    struct Frame {
        qint64 at;
        int slot, code;
    };
    std::vector<Frame> frames;  // received with a code

    // The password window the operator is reading, and when the answer comes.
    QPointer<QWidget> gateSeen;
    qint64 gateAnswerAt = 0;

    struct Entry {
        qint64 at;
        int depth;
        QString what;
    };
    std::vector<Entry> actionLog;
    QStringList violations;
    qint64 firstViolationAt = 0;
    testing_support::ScopedLocale brazil{QLocale(QLocale::Portuguese, QLocale::Brazil)};
};

void OperatorSoak::note(const QString& what) {
    actionLog.push_back({msNow(), depth + boxesOpen, what});
}

void OperatorSoak::violation(const QString& what, qint64 at) {
    if (!firstViolationAt) firstViolationAt = at ? at : msNow();
    if (violations.size() < 50)
        violations << what;
    else if (violations.size() == 50)
        violations << "...";
}

std::vector<int> OperatorSoak::loadedDisplays() const {
    std::vector<int> out;
    for (int m = 1; m <= 7; ++m)
        if (displays::DisplayLoaded(m)) out.push_back(m);
    return out;
}

std::vector<PresetPanel*> OperatorSoak::loadedPanels() const {
    std::vector<PresetPanel*> out;
    for (int m = 1; m <= 7; ++m)  // two models share a panel
        if (presets::PanelLoaded(m) &&
            std::find(out.begin(), out.end(), presets::Panel(m)) == out.end())
            out.push_back(presets::Panel(m));
    return out;
}

// --- what the operator did ------------------------------------------------------------

// `onPress` runs as the button lets go, before its handler; `onDone` after the handler.
void OperatorSoak::hookButton(QAbstractButton* b, std::function<void()> onPress,
                              std::function<void(bool accepted)> onDone) {
    if (!b || b->property("soakHooked").toBool()) return;
    b->setProperty("soakHooked", true);
    struct Press {
        qsizetype boxes = 0;
        unsigned long started = 0;
    };
    auto p = std::make_shared<Press>();
    QObject::connect(b, &QAbstractButton::released, b, [this, p, onPress] {
        sample();  // an exchange that ended before the press is seen ended before it
        p->boxes = dialogs->shown.size();
        p->started = Exchange::started();
        if (onPress) onPress();
    });
    if (!onDone) return;
    QObject::connect(b, &QAbstractButton::clicked, b, [this, p, onDone] {
        // Accepted: the handler started an exchange and had nothing to tell.
        const bool accepted =
            dialogs->shown.size() == p->boxes && Exchange::started() != p->started;
        sample();
        onDone(accepted);
    });
}

void OperatorSoak::hookWindows() {
    if (Form1::loaded()) {
        Form1& f = Form1::get();
        for (int s = 1; s <= kSlots; ++s) {
            QPushButton* estado = f.estadoButton(s);
            auto before = std::make_shared<qsizetype>(0);
            hookButton(
                estado,
                [this, s, before] {
                    *before = dialogs->shown.size();
                    note(QStringLiteral("\"Estado\" %1").arg(s));
                },
                [this, s, before](bool) {
                    // Refused, the handler's first box says so; boxes after it are others'.
                    const bool refused = dialogs->shown.size() > *before &&
                                         dialogs->shown[*before].text == BusyText();
                    if (!refused && InstalledModel[s] > 0)
                        owner[std::size_t(InstalledModel[s])] = s;
                });
            hookButton(f.presetsButton(s), [this, s] {
                readsAsked.insert(s);
                note(QStringLiteral("\"Presets\" %1").arg(s));
            });
        }
    }
    for (int m : loadedDisplays()) {
        QPointer<displays::DisplayWindow> w = displays::Display(m);
        std::vector<std::pair<QPushButton*, int>> buttons{{w->Command3, kAbortCode}};
        for (const auto& row : w->description().buttons)
            buttons.emplace_back(w->button(QString::fromLatin1(row.name)), row.code);
        for (const auto& [b, code] : buttons) {
            auto slot = std::make_shared<int>(0);
            hookButton(
                b,
                [this, w, m, code, slot, b = QPointer<QPushButton>(b)] {
                    // What the operator reads before pressing: the window's controller.
                    *slot = w ? w->Label1->text().toInt() : 0;
                    if (*slot != owner[std::size_t(m)])
                        violation(QStringLiteral("%1 shows controller %2, opened for %3")
                                      .arg(w ? w->objectName() : QString())
                                      .arg(*slot)
                                      .arg(owner[std::size_t(m)]));
                    pressed.insert({*slot, code});
                    ++commands;
                    note(QStringLiteral("\"%1\" (code %2) on the display of controller %3")
                             .arg(b ? b->text() : QString())
                             .arg(code)
                             .arg(*slot));
                },
                [this, code, slot](bool accepted) {
                    if (accepted && Exchange::running() && Exchange::slot() == *slot)
                        mustReach[{*slot, code}] += 2;
                });
        }
    }
    for (PresetPanel* panel : loadedPanels()) {
        QPointer<PresetPanel> p = panel;
        hookButton(panel->Command3, [this, p] {
            if (!p) return;
            // What the operator sees when pressing: the controller and every field.
            const PresetPanel& w = *p;
            const int slot = w.Label14->text().toInt();
            const auto& params = w.description().params;
            std::vector<int> values;
            // A panel read from another model than the slot holds now must send nothing.
            bool valid = slot >= 1 && slot <= kSlots && w.model() == InstalledModel[slot];
            for (int i = 1; i <= w.count() && valid; ++i) {
                const presets::ParamDesc& d = params[std::size_t(i - 1)];
                const QString text = w.shown(i);
                if (d.colonMessage && (text.size() < 3 || text[2] != ':')) valid = false;
                const std::optional<Integer> v = presets::sentValue(d.kind, text, text == "Sim");
                if (!v || (d.kind == presets::Kind::Option && text.isEmpty()))
                    valid = false;
                else
                    values.push_back(*v);
            }
            if (valid)
                for (int i = 1; i <= int(values.size()); ++i)
                    allowedWrites[{slot, i}].insert(values[std::size_t(i - 1)]);
            ++presetSends;
            note(QStringLiteral("\"Envia Presets\" to controller %1%2")
                     .arg(slot)
                     .arg(valid ? QString() : QStringLiteral(" (nothing may go out)")));
        });
    }
}

// --- the operator -----------------------------------------------------------------------

void OperatorSoak::step() {
    if (performed >= target) return;
    // The next action may come while this one waits on the line, as a person's would.
    QTimer::singleShot(between(5, 120), &scheduler, [this] { step(); });
    if (depth >= 6) return;
    // Over an open box a person reads; now and then a screen reader presses behind it.
    if (boxesOpen > 0 && !chance(0.15)) return;
    ++performed;
    ++depth;
    sample();
    act();
    --depth;
    sample();
    readSimulator();
}

// One action among those the screen offers now, weighted as an operator's day.
void OperatorSoak::act() {
    const bool displays = !loadedDisplays().empty(), panels = !loadedPanels().empty();
    const bool setup = Form7::loaded() || Form6::loaded();
    struct Choice {
        int weight;
        std::function<void()> action;
    };
    const std::vector<Choice> choices = {
        {displays ? 8 : 20, [this] { estado(); }},
        {displays ? 14 : 0, [this] { cycleButton(false); }},
        {displays ? 5 : 0, [this] { cycleButton(true); }},
        {panels ? 4 : 10, [this] { presetsButton(); }},
        {panels ? 16 : 0, [this] { editField(); }},
        {panels ? 10 : 0, [this] { sendPresets(); }},
        {displays || panels ? 6 : 0, [this] { closeSomething(); }},
        {setup ? 0 : 3, [this] { openSetup(); }},
        {setup ? 20 : 0, [this] { setupWindow(); }},
        {10, [this] { keyboard(); }},
        {5, [this] { pressAgain(); }},
        {2, [this] { silence(); }},
        {8, [this] { settle(between(20, 300)); }},
    };
    int total = 0;
    for (const Choice& c : choices) total += c.weight;
    int roll = between(0, total - 1);
    for (const Choice& c : choices) {
        if (roll < c.weight) return c.action();
        roll -= c.weight;
    }
}

// A click, the mouse, or a screen reader's press.
void OperatorSoak::press(QAbstractButton* b) {
    if (!b) return;
    switch (between(0, 2)) {
        case 0:
            b->click();
            break;
        case 1:
            QTest::mouseClick(b, Qt::LeftButton);
            break;
        default:
            testing_support::pressAccessibly(b);
    }
}

void OperatorSoak::estado() {
    if (Form1::loaded()) press(Form1::get().estadoButton(between(1, kSlots)));
}

void OperatorSoak::cycleButton(bool abort) {
    const std::vector<int> open = loadedDisplays();
    if (open.empty()) return;
    displays::DisplayWindow* w = displays::Display(pick(open));
    QPushButton* b = w->Command3;
    if (!abort) {
        const auto& buttons = w->description().buttons;
        b = w->button(
            QString::fromLatin1(buttons[std::size_t(between(0, int(buttons.size()) - 1))].name));
    }
    press(b);
}

void OperatorSoak::presetsButton() {
    if (Form1::loaded()) press(Form1::get().presetsButton(between(1, kSlots)));
}

// The password window: read, hesitated over, sometimes left open past an exchange's limit
// or past its own time-out; then the right password, a wrong one, or closed.
void OperatorSoak::answerGate() {
    sample();
    const bool open = form21::loaded() && form21::get().isVisible();
    if (!open) {
        if (gateSeen) {
            ++gatesTimedOut;  // closed before it was answered: its own time-out
            note(QStringLiteral("the password window closed by itself"));
        }
        gateSeen = nullptr;
        return;
    }
    form21& f = form21::get();
    const qint64 now = msNow();
    if (gateSeen != &f) {
        gateSeen = &f;
        int ms = between(100, 600);
        const int roll = between(0, 99);
        if (!ending && roll < 3 && longAllowed(gatesPastLimit, 1500)) {
            ++gatesPastLimit;
            ms = chance(0.5) ? int(exchangeLimit(1, 2, kCommandInterval, polledSlots())) +
                                   between(2000, 9000)
                             : form21::kTimeoutMs + between(500, 5000);
        } else if (!ending && roll < 25 && mayHesitate()) {
            ms = between(1000, 8000);
            heldMs += ms;
        }
        if (ms >= 1000) ++gatesHeld;
        gateAnswerAt = now + ms;
        note(QStringLiteral("the password window, to be answered in %1 ms").arg(ms));
        return;
    }
    if (now < gateAnswerAt && !ending) return;
    gateSeen = nullptr;
    const int roll = between(0, 9);
    if (roll < 7) {
        note(QStringLiteral("the password window: the password"));
        QTest::keyClicks(f.Text1, QString::number(AccessPassword, 'f', 0));
        QTest::keyClick(f.Text1, Qt::Key_Return);
    } else if (roll < 9) {
        note(QStringLiteral("the password window: a wrong password"));
        QTest::keyClicks(f.Text1, "1234");
        QTest::keyClick(f.Text1, Qt::Key_Return);
    } else {
        note(QStringLiteral("the password window: closed"));
        f.close();
    }
}

QString OperatorSoak::typedText(const presets::ParamDesc& d) {
    using presets::Kind;
    if (chance(0.25))
        return pick(std::vector<QString>{"abc", "1e3", "", "-5", "12:3", "0x1", "99999"});
    const auto digits = [this](int n) {
        QString s;
        for (int i = 0; i < n; ++i) s += QChar('0' + between(0, 9));
        return s;
    };
    switch (d.kind) {
        case Kind::IntRounded:
        case Kind::IntFloor:
            return QString::number(between(0, d.maxLength >= 4   ? 9999
                                              : d.maxLength == 3 ? 999
                                                                 : 99));
        case Kind::TenthsRounded:
        case Kind::TenthsFloor:
            return QString::number(between(0, 999)) + ',' + digits(1);
        case Kind::Hundredths:
            return QString::number(between(0, d.maxLength >= 5 ? 99 : 9)) + ',' + digits(2);
        case Kind::Vacuum:
            return "-0," + digits(2);
        case Kind::Time:
            return digits(2) + ':' + digits(2);
        case Kind::Option:
            break;
    }
    return {};
}

void OperatorSoak::editField() {
    const std::vector<PresetPanel*> open = loadedPanels();
    if (open.empty()) return;
    PresetPanel& w = *pick(open);
    const auto& params = w.description().params;
    const presets::ParamDesc& d = params[std::size_t(between(0, int(params.size()) - 1))];
    if (d.kind == presets::Kind::Option) {
        QRadioButton* b = w.option(QString::fromLatin1(chance(0.5) ? d.name : d.noName));
        QTest::mouseClick(b, Qt::LeftButton);
        return;
    }
    QLineEdit* f = w.field(QString::fromLatin1(d.name));
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    QTest::keyClicks(f, typedText(d));
}

void OperatorSoak::sendPresets() {
    const std::vector<PresetPanel*> open = loadedPanels();
    if (!open.empty()) press(pick(open)->Command3);  // refused while its exchange runs
}

void OperatorSoak::closeSomething() {
    std::vector<QWidget*> windows;
    for (int m : loadedDisplays()) windows.push_back(displays::Display(m));
    for (PresetPanel* p : loadedPanels()) windows.push_back(p);
    if (windows.empty()) return;
    QWidget* w = pick(windows);
    const int how = between(0, 2);
    if (how == 0) {
        w->close();  // the frame's close
    } else if (auto* d = qobject_cast<displays::DisplayWindow*>(w)) {
        how == 1 ? d->Command1->click() : testing_support::pressAccessibly(d->Command1);
    } else if (auto* p = qobject_cast<PresetPanel*>(w)) {
        how == 1 ? p->Command2->click() : testing_support::pressAccessibly(p->Command2);
    }
}

void OperatorSoak::openSetup() {
    if (!Form1::loaded()) return;
    if (chance(0.5))
        Form1::get().Autoclaves->trigger();  // through the gate
    else
        Form1::get().PortaSerial->trigger();
}

// The port window is always cancelled. The installation window is cancelled, or a slot
// is given another model (often the one sharing its preset panel) or every slot its own
// model back, and "Ok" pressed: a panel read before it is sent after it.
void OperatorSoak::setupWindow() {
    if (Form6::loaded()) {
        chance(0.5) ? Form6::get().Command2->click() : (void)Form6::get().close();
        return;
    }
    if (!Form7::loaded()) return;
    Form7& f = Form7::get();
    if (chance(0.4)) {
        chance(0.5) ? press(f.Command2) : (void)f.close();
        return;
    }
    bool differs = false;
    for (int s = 1; s <= kSlots; ++s)
        differs = differs || InstalledModel[s] != simModel[std::size_t(s)];
    if (differs && chance(0.7)) {
        for (int s = 1; s <= kSlots; ++s) f.option(s, simModel[std::size_t(s)])->click();
        note(QStringLiteral("installation: every controller its own model"));
    } else {
        // Most often the controller a panel was read from.
        const std::vector<PresetPanel*> panels = loadedPanels();
        const int read = panels.empty() ? 0 : pick(panels)->Label14->text().toInt();
        const int s = read >= 1 && read <= kSlots && chance(0.6) ? read : between(1, kSlots);
        const int own = simModel[std::size_t(s)];
        int m = chance(0.1) ? 0 : between(1, 7);
        if ((own == GZO1 || own == GZONEO) && chance(0.5)) m = own == GZO1 ? GZONEO : GZO1;
        f.option(s, m)->click();
        note(QStringLiteral("installation: controller %1 as model %2").arg(s).arg(m));
    }
    ++installChanges;
    press(f.Command1);
}

void OperatorSoak::cancelSetup() {
    if (Form7::loaded()) Form7::get().Command2->click();
    if (Form6::loaded()) Form6::get().Command2->click();
}

// Keys on a window: Tab about, Space and Enter on what has the focus, a key held down
// (repeated presses, as a keyboard sends them), digits into a field.
void OperatorSoak::keyboard() {
    std::vector<QWidget*> windows;
    if (Form1::loaded() && Form1::get().isVisible()) windows.push_back(&Form1::get());
    for (int m : loadedDisplays()) windows.push_back(displays::Display(m));
    for (PresetPanel* p : loadedPanels()) windows.push_back(p);
    if (Form7::loaded() && Form7::get().isVisible()) windows.push_back(&Form7::get());
    if (windows.empty()) return;
    QPointer<QWidget> w = pick(windows);
    const auto focus = [&w]() -> QWidget* {
        if (!w) return nullptr;
        QWidget* f = w->focusWidget();
        return f && f->isVisible() && w->isAncestorOf(f) ? f : w.data();
    };
    const auto key = [&](bool down, Qt::Key k, const QString& text, bool repeat = false,
                         Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (QWidget* t = focus()) QTest::simulateEvent(t, down, k, mods, text, repeat);
    };
    const auto click = [&](Qt::Key k, const QString& text,
                           Qt::KeyboardModifiers mods = Qt::NoModifier) {
        key(true, k, text, false, mods);
        key(false, k, text, false, mods);
    };
    ++keyActions;
    const QString where = w->objectName().isEmpty() ? w->windowTitle() : w->objectName();
    const int roll = between(0, 99);
    if (roll < 30) {
        const int n = between(1, 4);
        const bool back = chance(0.25);
        note(QStringLiteral("keys: %1 %2 on %3").arg(back ? "Shift+Tab" : "Tab").arg(n).arg(where));
        for (int i = 0; i < n; ++i)
            back ? click(Qt::Key_Backtab, {}, Qt::ShiftModifier) : click(Qt::Key_Tab, "\t");
    } else if (roll < 55) {
        note(QStringLiteral("keys: Space on %1 of %2").arg(focus()->objectName(), where));
        click(Qt::Key_Space, " ");
    } else if (roll < 70) {
        note(QStringLiteral("keys: Enter on %1 of %2").arg(focus()->objectName(), where));
        click(chance(0.5) ? Qt::Key_Return : Qt::Key_Enter, "\r");
    } else if (roll < 85) {
        // Held down: one press, then repeated ones, as the keyboard repeats it.
        const std::vector<std::pair<Qt::Key, QString>> keys = {
            {Qt::Key_Space, " "}, {Qt::Key_Return, "\r"}, {Qt::Key_Tab, "\t"}};
        const auto& [k, text] = pick(keys);
        const int n = between(3, 12);
        note(QStringLiteral("keys: %1 held (%2 repeats) on %3 of %4")
                 .arg(text == " "    ? "Space"
                      : text == "\r" ? "Enter"
                                     : "Tab")
                 .arg(n)
                 .arg(focus()->objectName(), where));
        key(true, k, text);
        for (int i = 0; i < n && w; ++i) {
            settle(between(30, 60));
            key(false, k, text, true);
            key(true, k, text, true);
        }
        key(false, k, text);
    } else {
        // Digits where the focus is a field of a panel or a display; Tab elsewhere.
        auto* field = qobject_cast<QLineEdit*>(focus());
        if (!field || qobject_cast<Form7*>(w.data())) {
            click(Qt::Key_Tab, "\t");
            return;
        }
        const QString digits = QString::number(between(0, 9999));
        note(QStringLiteral("keys: %1 into %2 of %3").arg(digits, field->objectName(), where));
        for (QChar c : digits) {
            const auto k = Qt::Key(Qt::Key_0 + (c.unicode() - '0'));
            click(k, QString(c));
        }
    }
}

// The same button pressed two to four times, 0.1 to 1 s apart.
void OperatorSoak::pressAgain() {
    std::vector<QPointer<QAbstractButton>> buttons;
    if (Form1::loaded()) {
        const int s = between(1, kSlots);
        buttons.emplace_back(Form1::get().estadoButton(s));
        buttons.emplace_back(Form1::get().presetsButton(s));
    }
    for (int m : loadedDisplays()) {
        displays::DisplayWindow* w = displays::Display(m);
        buttons.emplace_back(w->Command3);
        for (const auto& row : w->description().buttons)
            buttons.emplace_back(w->button(QString::fromLatin1(row.name)));
    }
    for (PresetPanel* p : loadedPanels()) buttons.emplace_back(p->Command3);
    if (buttons.empty()) return;
    QPointer<QAbstractButton> b = pick(buttons);
    const int times = between(2, 4);
    ++pressedAgain;
    note(QStringLiteral("pressed %1 times: \"%2\"").arg(times).arg(b ? b->text() : QString()));
    for (int i = 0; i < times && b; ++i) {
        if (i > 0) settle(between(100, 1000));
        if (b) press(b);
    }
}

// A controller goes silent and speaks again: mostly for seconds, now and then past the
// limit of a command started meanwhile.
void OperatorSoak::silence() {
    std::vector<int> speaking;
    for (int s = 1; s <= kSlots; ++s)
        if (!silent[std::size_t(s)]) speaking.push_back(s);
    if (speaking.empty() || ending) return;
    const int s = pick(speaking);
    int ms = chance(0.7) ? between(1000, 6000) : between(6000, 15000);
    const bool lasting = longAllowed(longSilences, 800) && chance(0.3);
    if (lasting) {
        ++longSilences;
        ms = int(exchangeLimit(1, 2, kCommandInterval, kSlots)) + between(4000, 20000);
    }
    silent[std::size_t(s)] = true;
    ++silences;
    sim->command(QStringLiteral("silent %1").arg(s));
    note(QStringLiteral("controller %1 silent for %2 ms").arg(s).arg(ms));
    // The operator sees it off line and tries it: its display's buttons or its "Presets".
    if (lasting || chance(0.5))
        QTimer::singleShot(between(1000, 8000), &scheduler, [this, s] {
            if (!silent[std::size_t(s)] || ending || depth >= 6) return;
            ++depth;
            sample();
            note(QStringLiteral("tries controller %1, silent").arg(s));
            const int m = InstalledModel[s];
            if (m > 0 && displays::DisplayLoaded(m) && owner[std::size_t(m)] == s && chance(0.6)) {
                displays::DisplayWindow* w = displays::Display(m);
                const auto& buttons = w->description().buttons;
                press(chance(0.3)
                          ? w->Command3
                          : w->button(QString::fromLatin1(
                                buttons[std::size_t(between(0, int(buttons.size()) - 1))].name)));
            } else if (Form1::loaded()) {
                press(Form1::get().presetsButton(s));
            }
            --depth;
            sample();
        });
    QTimer::singleShot(ms, &scheduler, [this, s] {
        if (!silent[std::size_t(s)]) return;
        silent[std::size_t(s)] = false;
        sim->command(QStringLiteral("speak %1").arg(s));
        note(QStringLiteral("controller %1 speaks again").arg(s));
    });
}

// A message box: read for a moment, sometimes left open for seconds, now and then past the
// limit of an exchange; a screen reader may press something behind it meanwhile.
void OperatorSoak::holdBox(const platform::ScriptedDialogs::Shown& box) {
    ++boxes;
    sample();
    int ms = 0;
    if (!ending) {
        const int roll = between(0, 99);
        if (boxesOpen > 0) {
            ms = between(0, 100);
        } else if (roll < 2 && longAllowed(boxesPastLimit, 1000)) {
            ++boxesPastLimit;
            ms = int(exchangeLimit(1, 2, kCommandInterval, polledSlots())) + between(2000, 10000);
        } else if (roll < 40 && mayHesitate()) {
            ms = roll < 10 ? between(2000, 8000) : between(300, 2000);
            heldMs += ms;
        } else {
            ms = between(0, 100);
        }
    }
    if (ms >= 1000) ++boxesHeld;
    note(QStringLiteral("box held %1 ms: %2").arg(ms).arg(box.text.section('\n', 0, 0).left(100)));
    ++boxesOpen;
    if (depth < 6 && chance(0.15)) {
        ++depth;
        act();
        --depth;
    }
    if (ms > 0) settle(ms);
    --boxesOpen;
    sample();
}

// --- the checks -----------------------------------------------------------------------

// Limits of the exchange now running on the slot, and of each of its steps (one code), by
// what its frames carry: a command is one step of two frames, a send one step of two frames
// per parameter, a read-back one step of one frame per parameter.
OperatorSoak::Limits OperatorSoak::limitsFor(int slot) const {
    const int code = PendingCommand(slot).first;
    const presets::PanelDesc* panel = presets::describe(InstalledModel[slot]);
    const int n = panel ? int(panel->params.size()) : kMostParams;
    const int polled = polledSlots();
    const auto limits = [polled](int steps, int perStep, int interval) {
        return Limits{exchangeLimit(steps, perStep, interval, polled),
                      exchangeLimit(1, perStep, interval, polled)};
    };
    if (code >= 1 && code <= kAbortCode) return limits(1, 2, kCommandInterval);
    if (code > 10 && code <= 30) return limits(n, 2, PresetPanel::kExchangeInterval);
    if (code > 80 && code <= 100) return limits(n, 1, PresetPanel::kExchangeInterval);
    return widestLimits();
}

// Codes a read-back leaves behind for good (81 + N), for every model the slot held.
std::set<int> OperatorSoak::leftCodes(int slot) const {
    std::set<int> out;
    for (int m : installed[std::size_t(slot)])
        if (const presets::PanelDesc* p = presets::describe(m); p && !p->clearsCodeAfterRead)
            out.insert(81 + int(p->params.size()));
    return out;
}

// What the program shows of itself from outside: exchanges started (and on which slot),
// the models installed, failures told; and windows whose buttons are to be watched.
void OperatorSoak::sample() {
    const qint64 now = msNow();
    const unsigned long n = Exchange::started();
    if (n != startsSeen) {
        // One start since the last look, still running: its slot and limit are known.
        const bool known = n - startsSeen == 1 && Exchange::running();
        for (int s = 1; s <= kSlots; ++s)
            if (!known || s == Exchange::slot())
                starts[std::size_t(s)].push_back(
                    {lastSample, now, known ? limitsFor(s) : widestLimits(), {}});
        startsSeen = n;
    }
    lastSample = now;
    for (int s = 1; s <= kSlots; ++s) installed[std::size_t(s)].insert(InstalledModel[s]);
    static const QRegularExpression failed(QStringLiteral(
        "^O controlador (\\d) \\(.*\\) não respondeu|^O comando foi enviado ao controlador (\\d) "
        "|interrompeu .* do controlador (\\d) \\("));
    for (; boxesRead < dialogs->shown.size(); ++boxesRead) {
        const QRegularExpressionMatch m = failed.match(dialogs->shown[boxesRead].text);
        if (!m.hasMatch()) continue;
        for (int g = 1; g <= 3; ++g)
            if (const int s = m.captured(g).toInt(); s >= 1 && s <= kSlots) ++told[std::size_t(s)];
    }
    hookWindows();
}

// "rx slot=S code=C value=V at=MS": every frame a controller received; "refused BYTES":
// a frame it could not read.
void OperatorSoak::readSimulator() {
    static const QRegularExpression rx(
        QStringLiteral("^rx slot=(\\d+) code=(\\d+) value=(-?\\d+) at=(\\d+)"));
    for (const QString& line : sim->takeLines()) {
        if (line.startsWith(QLatin1String("refused "))) {
            violation(
                QStringLiteral("a controller received an unreadable frame: %1").arg(line.mid(8)));
            continue;
        }
        const QRegularExpressionMatch m = rx.match(line);
        if (!m.hasMatch()) continue;
        const int slot = m.captured(1).toInt(), code = m.captured(2).toInt(),
                  value = m.captured(3).toInt();
        const qint64 at = m.captured(4).toLongLong();
        if (code == 0) continue;
        frames.push_back({at, slot, code});
        ++codeFrames;
        ++received[{slot, code}];
        if (code >= 1 && code <= kAbortCode) {
            bool ofModel = code == kAbortCode;
            for (int model : installed[std::size_t(slot)])
                if (const displays::ModelDesc* d = displays::describe(model))
                    for (const auto& b : d->buttons) ofModel = ofModel || b.code == code;
            if (!ofModel)
                violation(QStringLiteral("slot %1 received code %2, a button of no model it held")
                              .arg(slot)
                              .arg(code),
                          at);
            if (!pressed.count({slot, code}))
                violation(QStringLiteral("slot %1 received code %2, pressed in no window of it")
                              .arg(slot)
                              .arg(code),
                          at);
        } else if (code > 10 && code <= 30) {
            const auto it = allowedWrites.find({slot, code - 10});
            if (value < 0 || value > 9999 || it == allowedWrites.end() || !it->second.count(value))
                violation(
                    QStringLiteral("slot %1 received parameter %2 = %3, shown on no panel of it")
                        .arg(slot)
                        .arg(code - 10)
                        .arg(value),
                    at);
        } else if (code > 80 && code <= 100) {
            if (!readsAsked.count(slot))
                violation(
                    QStringLiteral("slot %1 received read code %2 unasked").arg(slot).arg(code),
                    at);
        } else {
            violation(QStringLiteral("slot %1 received unknown code %2").arg(slot).arg(code), at);
        }
    }
}

// No frame carries a command code past the limit of the exchange that put it there: each
// frame with a code belongs to the last exchange seen starting on its slot before it, and
// goes out by that exchange's limit; and a code goes out for no longer than one step of it
// may last (every wait of a step is bounded; its first frame comes after the step began).
// Each with a frame in flight and the longest the event loop was held up (a late deadline
// timer) to spare.
void OperatorSoak::checkLimits() {
    const qint64 margin = 1500 + longestGap;
    std::set<std::pair<int, int>> unowned;
    for (const Frame& f : frames) {
        if (leftCodes(f.slot).count(f.code)) continue;
        auto& v = starts[std::size_t(f.slot)];
        const auto it = std::upper_bound(v.begin(), v.end(), f.at,
                                         [](qint64 t, const Start& s) { return t < s.earliest; });
        if (it == v.begin()) {
            if (unowned.insert({f.slot, f.code}).second)
                violation(QStringLiteral("slot %1 received code %2 with no exchange started")
                              .arg(f.slot)
                              .arg(f.code),
                          f.at);
            continue;
        }
        Start& s = *std::prev(it);
        const qint64 stepBegan = s.firstFrame.emplace(f.code, f.at).first->second;
        if (s.reported) continue;
        const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000, 'f', 1); };
        if (f.at > s.latest + s.limits.exchange + margin) {
            s.reported = true;
            violation(QStringLiteral("slot %1 received code %2 %3 s after its exchange began, past "
                                     "its limit of %4 s")
                          .arg(f.slot)
                          .arg(f.code)
                          .arg(seconds(f.at - s.latest), seconds(s.limits.exchange + margin)),
                      s.earliest);
        } else if (f.at > stepBegan + s.limits.step + margin) {
            s.reported = true;
            violation(QStringLiteral("slot %1 received code %2 for %3 s in one exchange, past the "
                                     "limit of one step, %4 s")
                          .arg(f.slot)
                          .arg(f.code)
                          .arg(seconds(f.at - stepBegan), seconds(s.limits.step + margin)),
                      stepBegan);
        }
    }
}

// Every command accepted either reached its controller in two frames or its failure was
// told; a told failure of a slot answers for one command of it.
void OperatorSoak::finalChecks() {
    std::array<int, 7> owed{};
    for (const auto& [key, due] : mustReach)
        owed[std::size_t(key.first)] += std::max(0, due - received[key]);
    for (int s = 1; s <= kSlots; ++s)
        if (owed[std::size_t(s)] > 2 * told[std::size_t(s)])
            violation(QStringLiteral("slot %1: %2 command frames neither delivered nor told (%3 "
                                     "failures told)")
                          .arg(s)
                          .arg(owed[std::size_t(s)])
                          .arg(told[std::size_t(s)]));
    checkLimits();
}

void OperatorSoak::run(int actions, unsigned seed) {
    rng.seed(seed);
    const int fifth = std::array<int, 3>{KVS, GZO2, GZONEO}[seed % 3];
    const std::array<int, 6> models{KVS, PRXT, GZO1, TERMA, fifth, RT58HW};
    const char* names[] = {"", "KVS", "PRXT", "GZO1", "TERMA", "GZO2", "RT58HW", "GZONEO"};
    QStringList args{"--trace", "--speed", "20", "--seed", QString::number(seed)};
    for (int s = 1; s <= kSlots; ++s) {
        const int m = models[std::size_t(s - 1)];
        simModel[std::size_t(s)] = m;
        args << "--slot" << QStringLiteral("%1=%2").arg(s).arg(names[m]);
    }
    writeConfig(configText(models));
    sim = std::make_unique<SimProcess>(platform::comDevice(1), args);
    ASSERT_TRUE(sim->ready());
    ASSERT_TRUE(Form1::get().Comm1.PortOpen());
    Form1::get().show();
    ASSERT_TRUE(platform::WaitUntil(
        [] {
            for (int s = 1; s <= kSlots; ++s)
                if (MissedPolls[s] != 0 || Temp1[s] == 0) return false;
            return true;
        },
        std::chrono::seconds(15)));

    previousHandler = qInstallMessageHandler(quietKeys);
    began = msNow();
    Watchdog watchdog;
    startsSeen = startsBefore = Exchange::started();
    lastSample = lastBeat = msNow();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [this] {
        const qint64 now = msNow();
        longestGap = std::max(longestGap, now - lastBeat);
        lastBeat = now;
        sample();
    });
    sampler.start(5);
    dialogs->whileShown = [this](const platform::ScriptedDialogs::Shown& box) { holdBox(box); };
    QTimer gate;
    QObject::connect(&gate, &QTimer::timeout, [this] { answerGate(); });
    gate.start(15);

    target = actions;
    QTimer::singleShot(0, &scheduler, [this] { step(); });
    const auto limit = std::chrono::milliseconds(qint64(actions) * 3000 + 60000);
    platform::WaitUntil([this] { return performed >= target; }, limit);
    EXPECT_EQ(performed, target);
    ending = true;
    for (int s = 1; s <= kSlots; ++s)
        if (silent[std::size_t(s)]) {
            silent[std::size_t(s)] = false;
            sim->command(QStringLiteral("speak %1").arg(s));
        }
    cancelSetup();
    platform::WaitUntil(
        [] { return !Exchange::running() && !(form21::loaded() && form21::get().isVisible()); },
        std::chrono::seconds(300));
    EXPECT_FALSE(Exchange::running());
    settle(500);  // the last failure told
    sample();
    readSimulator();
    finalChecks();
    dialogs->whileShown = {};
    sampler.stop();
    gate.stop();
    qInstallMessageHandler(previousHandler);

    std::printf(
        "operator soak: seed %u, actions %d (keys %d, presses repeated %d), commands %d, preset "
        "sends %d, exchanges %lu, frames with a code %d\n"
        "  boxes %d: held 1 s or more %d, past an exchange's limit %d; password window held %d "
        "(past an exchange's limit or its own time-out %d, timed out %d)\n"
        "  silent spells %d (past an exchange's limit %d), installation changes %d\n"
        "  violations %d, wall time %lld s, peak RSS %ld kB, longest event-loop gap %lld ms\n",
        seed, performed, keyActions, pressedAgain, commands, presetSends,
        Exchange::started() - startsBefore, codeFrames, boxes, boxesHeld, boxesPastLimit, gatesHeld,
        gatesPastLimit, gatesTimedOut, silences, longSilences, installChanges,
        int(violations.size()), (msNow() - began) / 1000, peakRssKb(), (long long)longestGap);
    if (!violations.isEmpty()) {
        // What the operator did around the first fault (the start of the exchange for a
        // limit passed), for whoever reads the report.
        std::printf("  actions around the first violation (s since the start, nesting):\n");
        const auto at = std::lower_bound(actionLog.begin(), actionLog.end(), firstViolationAt,
                                         [](const Entry& e, qint64 t) { return e.at < t; });
        const auto from = at - std::min<std::ptrdiff_t>(60, at - actionLog.begin());
        const auto to = at + std::min<std::ptrdiff_t>(20, actionLog.end() - at);
        for (auto e = from; e != to; ++e)
            std::printf("  %9.3f %*s%s\n", double(e->at - began) / 1000, 2 * e->depth, "",
                        e->what.toLocal8Bit().constData());
        std::printf(
            "  the first violation dates from %.3f s (a limit passed: its exchange began)\n",
            double(firstViolationAt - began) / 1000);
    }
    std::fflush(stdout);
    for (const QString& v : violations) ADD_FAILURE() << v.toStdString();
}

TEST_F(OperatorSoak, SeededRun) {
    run(envInt("ZUNO_SOAK_ACTIONS", 70), unsigned(envInt("ZUNO_SOAK_SEED", 1)));
}
