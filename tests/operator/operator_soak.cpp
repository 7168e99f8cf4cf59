// A randomized operator: seeded actions on the real windows of the program, against
// zuno-sim on a pseudo-terminal, checked against what the simulated controllers received.
// ZUNO_SOAK_ACTIONS and ZUNO_SOAK_SEED set the length and the seed (scripts/soak).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "../e2e/programfixture.h"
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
    void cancelSetup();
    void answerGate();
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    std::vector<int> loadedDisplays() const;
    std::vector<int> loadedPanels() const;
    QString typedText(const presets::ParamDesc& d);

    // --- the checks -----------------------------------------------------------------
    void violation(const QString& what);
    void readSimulator();
    void finalChecks();

    std::mt19937 rng;
    QObject scheduler;  // pending steps go with it
    std::array<int, 8> owner{};  // by model: slot of the last accepted "Estado" of that model
    int target = 0, performed = 0, depth = 0;
    int commands = 0, presetSends = 0, gateAnswersPending = 0;
    std::set<std::pair<int, int>> pressed;  // (slot, code) pressed in a window of that slot
    std::map<std::pair<int, int>, int> mustReach;  // (slot, code): frames owed (2 a delivery)
    std::map<std::pair<int, int>, int> received;   // (slot, code): frames seen
    std::map<std::pair<int, int>, std::set<int>> allowedWrites;  // (slot, parameter)
    std::set<int> readsAsked;
    QStringList violations;
    std::array<int, 7> simModel{};
    testing_support::ScopedLocale brazil{QLocale(QLocale::Portuguese, QLocale::Brazil)};
};

void OperatorSoak::violation(const QString& what) {
    if (violations.size() < 50) violations << what;
    else if (violations.size() == 50) violations << "...";
}

std::vector<int> OperatorSoak::loadedDisplays() const {
    std::vector<int> out;
    for (int m = 1; m <= 7; ++m)
        if (displays::DisplayLoaded(m)) out.push_back(m);
    return out;
}

std::vector<int> OperatorSoak::loadedPanels() const {
    std::vector<int> out;
    for (int m = 1; m <= 7; ++m)
        if (presets::PanelLoaded(m)) out.push_back(m);
    return out;
}

void OperatorSoak::step() {
    if (performed >= target) return;
    // The next action may come while this one waits on the line, as a person's would.
    QTimer::singleShot(between(5, 120), &scheduler, [this] { step(); });
    if (depth >= 6) return;
    ++performed;
    ++depth;
    act();
    --depth;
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
        {setup ? 0 : 2, [this] { openSetup(); }},
        {setup ? 20 : 0, [this] { cancelSetup(); }},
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

void OperatorSoak::estado() {
    if (!Form1::loaded()) return;
    const int slot = between(1, kSlots);
    const qsizetype before = dialogs->shown.size();
    Form1::get().estadoButton(slot)->click();
    bool refused = false;
    for (qsizetype i = before; i < dialogs->shown.size(); ++i)
        refused = refused || dialogs->shown[i].text == BusyText();
    if (!refused) owner[std::size_t(InstalledModel[slot])] = slot;
}

void OperatorSoak::cycleButton(bool abort) {
    const std::vector<int> open = loadedDisplays();
    if (open.empty()) return;
    const int model = pick(open);
    QPointer<displays::DisplayWindow> w = displays::Display(model);
    const int slot = owner[std::size_t(model)];
    // What the operator reads before pressing: the window's controller.
    if (w->Label1->text() != QString::number(slot))
        violation(QStringLiteral("%1 shows controller %2, opened for %3")
                      .arg(w->objectName(), w->Label1->text())
                      .arg(slot));
    QPushButton* b = w->Command3;
    int code = kAbortCode;
    if (!abort) {
        const auto& buttons = w->description().buttons;
        const auto& row = buttons[std::size_t(between(0, int(buttons.size()) - 1))];
        b = w->button(QString::fromLatin1(row.name));
        code = row.code;
    }
    pressed.insert({slot, code});
    ++commands;
    const qsizetype before = dialogs->shown.size();
    b->click();
    if (dialogs->shown.size() == before) mustReach[{slot, code}] += 2;
}

void OperatorSoak::answerGate() {
    if (!form21::loaded() || !form21::get().isVisible()) return;
    form21& f = form21::get();
    const int roll = between(0, 9);
    if (roll < 7) {
        QTest::keyClicks(f.Text1, "7049");
        QTest::keyClick(f.Text1, Qt::Key_Return);
    } else if (roll < 9) {
        QTest::keyClicks(f.Text1, "1234");
        QTest::keyClick(f.Text1, Qt::Key_Return);
    } else {
        f.close();
    }
}

void OperatorSoak::presetsButton() {
    if (!Form1::loaded()) return;
    const int slot = between(1, kSlots);
    readsAsked.insert(slot);
    Form1::get().presetsButton(slot)->click();
}

QString OperatorSoak::typedText(const presets::ParamDesc& d) {
    using presets::Kind;
    if (chance(0.25)) return pick(std::vector<QString>{"abc", "1e3", "", "-5", "12:3", "0x1", "99999"});
    const auto digits = [this](int n) {
        QString s;
        for (int i = 0; i < n; ++i) s += QChar('0' + between(0, 9));
        return s;
    };
    switch (d.kind) {
        case Kind::IntRounded:
        case Kind::IntFloor:
            return QString::number(between(0, d.maxLength >= 4 ? 9999 : d.maxLength == 3 ? 999 : 99));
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
    const std::vector<int> open = loadedPanels();
    if (open.empty()) return;
    PresetPanel& w = *presets::Panel(pick(open));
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
    const std::vector<int> open = loadedPanels();
    if (open.empty()) return;
    PresetPanel& w = *presets::Panel(pick(open));
    if (!w.Command3->isEnabled()) {  // its own exchange runs: the press is refused
        w.Command3->click();
        return;
    }
    // What the operator sees when pressing: the controller and every field.
    const int slot = w.Label14->text().toInt();
    const auto& params = w.description().params;
    std::vector<int> values;
    bool valid = slot >= 1 && slot <= kSlots;
    for (int i = 1; i <= w.count() && valid; ++i) {
        const presets::ParamDesc& d = params[std::size_t(i - 1)];
        const QString text = w.shown(i);
        if (d.colonMessage && (text.size() < 3 || text[2] != ':')) valid = false;
        const std::optional<Integer> v = presets::sentValue(d.kind, text, text == "Sim");
        if (!v || (d.kind == presets::Kind::Option && text.isEmpty())) valid = false;
        else values.push_back(*v);
    }
    if (valid)
        for (int i = 1; i <= int(values.size()); ++i)
            allowedWrites[{slot, i}].insert(values[std::size_t(i - 1)]);
    ++presetSends;
    QTest::mouseClick(w.Command3, Qt::LeftButton);
}

void OperatorSoak::closeSomething() {
    std::vector<QWidget*> windows;
    for (int m : loadedDisplays()) windows.push_back(displays::Display(m));
    for (int m : loadedPanels()) windows.push_back(presets::Panel(m));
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

void OperatorSoak::cancelSetup() {
    if (Form7::loaded()) Form7::get().Command2->click();
    if (Form6::loaded()) Form6::get().Command2->click();
}

// "rx slot=S code=C value=V": every frame a controller received.
void OperatorSoak::readSimulator() {
    static const QRegularExpression rx(QStringLiteral("^rx slot=(\\d+) code=(\\d+) value=(-?\\d+)"));
    for (const QString& line : sim->takeLines()) {
        const QRegularExpressionMatch m = rx.match(line);
        if (!m.hasMatch()) continue;
        const int slot = m.captured(1).toInt(), code = m.captured(2).toInt(),
                  value = m.captured(3).toInt();
        if (code == 0) continue;
        ++received[{slot, code}];
        const int model = simModel[std::size_t(slot)];
        if (code >= 1 && code <= kAbortCode) {
            bool ofModel = code == kAbortCode;
            for (const auto& b : displays::describe(model)->buttons) ofModel = ofModel || b.code == code;
            if (!ofModel)
                violation(QStringLiteral("slot %1 (model %2) received code %3, not one of its buttons")
                              .arg(slot).arg(model).arg(code));
            if (!pressed.count({slot, code}))
                violation(QStringLiteral("slot %1 received code %2, pressed in no window of it")
                              .arg(slot).arg(code));
        } else if (code > 10 && code <= 30) {
            const auto it = allowedWrites.find({slot, code - 10});
            if (value < 0 || value > 9999 || it == allowedWrites.end() || !it->second.count(value))
                violation(QStringLiteral("slot %1 received parameter %2 = %3, shown on no panel of it")
                              .arg(slot).arg(code - 10).arg(value));
        } else if (code > 80 && code <= 100) {
            if (!readsAsked.count(slot))
                violation(QStringLiteral("slot %1 received read code %2 unasked").arg(slot).arg(code));
        } else {
            violation(QStringLiteral("slot %1 received unknown code %2").arg(slot).arg(code));
        }
    }
}

void OperatorSoak::finalChecks() {
    for (const auto& [key, owed] : mustReach)
        if (received[key] < owed)
            violation(QStringLiteral("slot %1: code %2 delivered without a word %3 times, %4 frames seen")
                          .arg(key.first).arg(key.second).arg(owed / 2).arg(received[key]));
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
    ASSERT_TRUE(platform::WaitUntil(
        [] {
            for (int s = 1; s <= kSlots; ++s)
                if (MissedPolls[s] != 0 || Temp1[s] == 0) return false;
            return true;
        },
        std::chrono::seconds(15)));

    Watchdog watchdog;
    // Every message is answered as it comes; sometimes something is pressed behind it.
    dialogs->whileShown = [this](const platform::ScriptedDialogs::Shown&) {
        if (depth < 6 && chance(0.15)) {
            ++depth;
            act();
            --depth;
        }
    };
    QTimer gate;
    QObject::connect(&gate, &QTimer::timeout, [this] { answerGate(); });
    gate.start(15);

    target = actions;
    QTimer::singleShot(0, &scheduler, [this] { step(); });
    const auto limit = std::chrono::milliseconds(qint64(actions) * 3000 + 60000);
    platform::WaitUntil([this] { return performed >= target; }, limit);
    EXPECT_EQ(performed, target);
    cancelSetup();
    platform::WaitUntil([] { return !Exchange::running(); }, std::chrono::seconds(60));
    EXPECT_FALSE(Exchange::running());
    settle(1000);
    readSimulator();
    finalChecks();
    dialogs->whileShown = {};

    std::printf("operator soak: seed %u, actions %d, commands %d, preset sends %d, violations %d\n",
                seed, performed, commands, presetSends, int(violations.size()));
    std::fflush(stdout);
    for (const QString& v : violations) ADD_FAILURE() << v.toStdString();
}

TEST_F(OperatorSoak, SeededRun) {
    run(envInt("ZUNO_SOAK_ACTIONS", 150), unsigned(envInt("ZUNO_SOAK_SEED", 1)));
}
