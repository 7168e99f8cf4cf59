// Exchanges with the controllers where the windows of the program meet: the preset
// panels, the display windows, the installation and port dialogs and the main window,
// against zuno-sim through the real main window, port, poll tick and reply decoder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include "../supervisor/fixture.h"
#include "displays/displays.h"
#include "displays/forms.h"
#include "platform/events.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "presets/presets.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/setup.h"

using namespace ZUNO1;
using presets::PresetPanel;
using testing_support::SimProcess;

namespace {

bool waitFor(const std::function<bool()>& done, int ms) {
    return platform::WaitUntil(done, std::chrono::milliseconds(ms));
}

void settle(int ms) {
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Runs `action` once, as soon as `when` holds (checked every 10 ms).
void once(const std::function<bool()>& when, std::function<void()> action) {
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, when, action] {
        if (!when()) return;
        t->stop();
        t->deleteLater();
        action();
    });
    t->start();
}

}  // namespace

class ExchangeTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        platform::registerComponentsBesideExecutable();
        InstallPresets();
        InstallDisplayOpeners();
        InstallSetupWindows();
        ConfirmaRegistrosPendentes = {};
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
        AccessGate = {};
        PresetsButton = {};
        DisplayOpeners = {};
        OpenInstallation = OpenPortSelection = OpenHelp = OpenAbout = {};
    }

    // Controllers on the program's COM1 (password 7049); waits until each answers.
    void start(std::array<int, 6> models, QStringList sims) {
        writeConfig(configText(models));
        QStringList args;
        for (const QString& s : sims) args << "--slot" << s;
        sim = std::make_unique<SimProcess>(platform::comDevice(1), args + QStringList{"--trace"});
        ASSERT_TRUE(sim->ready());
        ASSERT_TRUE(Form1::get().Comm1.PortOpen());
        for (int s = 1; s <= kSlots; ++s)
            if (models[std::size_t(s - 1)] != 0) {
                ASSERT_TRUE(waitFor([s] { return MissedPolls[s] == 0 && Temp1[s] > 0; }, 8000));
            }
    }
    // The password typed into the gate as soon as it shows.
    static void answerGate(const char* password = "7049") {
        once([] { return form21::loaded() && form21::get().isVisible(); },
             [password] {
                 form21& f = form21::get();
                 QTest::keyClicks(f.Text1, password);
                 QTest::keyClick(f.Text1, Qt::Key_Return);
             });
    }
    // Form6 "OK" on the port in use.
    static void restartMain() {
        Form1::get().PortaSerial->trigger();
        Form6::get().Command1->click();
    }
    std::unique_ptr<SimProcess> sim;
    testing_support::ScopedLocale brazil{QLocale(QLocale::Portuguese, QLocale::Brazil)};
};

// "OK" of the port dialog while a read-back or a send runs is refused: the exchange goes
// on to its end in the panel, then "OK" restarts the main window.
TEST_F(ExchangeTest, PortOkWaitsForAPresetExchange) {
    start({5, 0, 0, 0, 0, 0}, {"1=GZO2"});
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "send" : "read-back");
        dialogs->shown.clear();
        QPointer<Form1> main = &Form1::get();
        const int code = send ? 13 : 83;
        const int before = sim->framesWithCode(1, code);
        once([this, code, before] { return sim->framesWithCode(1, code) > before; },
             [] {
                 Form1::get().PortaSerial->trigger();
                 Form6::get().Command1->click();
             });
        if (send) {
            PresetPanel& w = Form17::get();
            w.field("Text1")->setText("41");
            QTest::mouseClick(w.Command3, Qt::LeftButton);
        } else {
            answerGate();
            main->presetsButton(1)->click();
        }
        PresetPanel& w = Form17::get();
        EXPECT_EQ(messageTexts(), QStringList{TrocaOcupada()});
        EXPECT_EQ(&Form1::get(), main.data());
        EXPECT_FALSE(w.Label12->isVisible());
        EXPECT_FALSE(w.busy());
        EXPECT_EQ(CommandCode[1], send ? 0 : 94);
        EXPECT_EQ(PollInterval(), 1000);
        if (send) {
            settle(200);
            EXPECT_TRUE(sim->lines().contains("event slot=1 param 1=41"));
            EXPECT_GE(sim->framesWithCode(1, 23), 2);
        } else {
            for (int i = 1; i <= 13; ++i) EXPECT_FALSE(w.shown(i).isEmpty()) << i;
        }
        ASSERT_TRUE(Form6::loaded());
        Form6::get().Command1->click();
        EXPECT_TRUE(main.isNull());
        ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0; }, 5000));
    }
}

// Probe: abort during a read-back.
TEST_F(ExchangeTest, ProbeAbortDuringReadBack) {
    start({5, 0, 0, 0, 0, 0}, {"1=GZO2"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(Form40::loaded());
    once([this] { return sim->framesWithCode(1, 84) > 0; },
         [] { QTest::mouseClick(Form40::get().Command3, Qt::LeftButton); });
    answerGate();
    Form1::get().presetsButton(1)->click();
    PresetPanel& w = Form17::get();
    for (const QString& t : messageTexts()) qDebug() << t;
    qDebug() << "aborts" << sim->framesWithCode(1, 8) << "code" << CommandCode[1] << "interval"
             << PollInterval() << "notice" << w.Label12->isVisible() << "busy" << w.busy()
             << w.shown(1) << w.shown(13);
}

// Installation window open (polling stopped) while a display command runs.
TEST_F(ExchangeTest, ProbeAbortUnderInstallation) {
    start({4, 0, 0, 0, 0, 0}, {"1=TERMA"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form15::loaded());
    answerGate();
    Form1::get().Autoclaves->trigger();
    qDebug() << "Form7" << Form7::loaded();
    QElapsedTimer c;
    c.start();
    QTest::mouseClick(form15::get().Command3, Qt::LeftButton);
    qDebug() << "elapsed" << c.elapsed() << sim->framesWithCode(1, 8);
    for (const QString& t : messageTexts()) qDebug() << t;
}

// Main window restarted while a display window is open: it follows and commands.
TEST_F(ExchangeTest, ProbeDisplayAfterRestart) {
    start({4, 0, 0, 0, 0, 0}, {"1=TERMA"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form15::loaded());
    QPointer<Form1> first = &Form1::get();
    restartMain();
    ASSERT_TRUE(first.isNull());
    ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0; }, 5000));
    QTest::mouseClick(form15::get().button("Command2"), Qt::LeftButton);
    qDebug() << "start frames" << sim->framesWithCode(1, 1) << "interval" << PollInterval();
    for (const QString& t : messageTexts()) qDebug() << t;
    ASSERT_TRUE(waitFor([] { return CycleStatus[1] != 99; }, 5000));
    qDebug() << form15::get().Label28->text();
}

// Gate open while the main window restarts, then answered.
TEST_F(ExchangeTest, ProbeGateOverRestart) {
    start({4, 0, 0, 0, 0, 0}, {"1=TERMA"});
    QPointer<Form1> first = &Form1::get();
    once([] { return form21::loaded() && form21::get().isVisible(); },
         [] {
             restartMain();
             answerGate();
         });
    first->presetsButton(1)->click();
    qDebug() << "first null" << first.isNull() << "form16" << form16::loaded();
    if (form16::loaded()) qDebug() << form16::get().shown(1) << form16::get().shown(2);
    for (const QString& t : messageTexts()) qDebug() << t;
}

// Presets under the installation window.
TEST_F(ExchangeTest, ProbePresetsUnderInstallation) {
    start({4, 0, 0, 0, 0, 0}, {"1=TERMA"});
    answerGate();
    Form1::get().Autoclaves->trigger();
    ASSERT_TRUE(Form7::loaded());
    answerGate();
    QElapsedTimer c;
    c.start();
    Form1::get().presetsButton(1)->click();
    qDebug() << "elapsed" << c.elapsed();
    for (const QString& t : messageTexts()) qDebug() << t;
}

// A display window on slot 1 after the installation took slot 1 out.
TEST_F(ExchangeTest, ProbeUninstalledSlotOne) {
    start({4, 4, 0, 0, 0, 0}, {"1=TERMA", "2=TERMA"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form15::loaded());
    answerGate();
    Form1::get().Autoclaves->trigger();
    Form7& f = Form7::get();
    f.option(1, 0)->setChecked(true);
    f.Command1->click();
    ASSERT_FALSE(Form7::loaded());
    QTest::mouseClick(form15::get().button("Command2"), Qt::LeftButton);
    qDebug() << "start frames to 1" << sim->framesWithCode(1, 1);
    for (const QString& t : messageTexts()) qDebug() << t;
}
