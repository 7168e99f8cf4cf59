// Exchanges with the controllers where the windows of the program meet: the preset
// panels, the display windows, the installation and port dialogs and the main window,
// against zuno-sim through the real main window, port, poll tick and reply decoder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "programfixture.h"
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
using testing_support::once;
using testing_support::settle;
using testing_support::SimProcess;
using testing_support::waitFor;

namespace {

}  // namespace

class ExchangeTest : public ProgramTest {
  protected:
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
             [] { restartMain(); });
        if (send) {
            PresetPanel& w = Form17::get();
            w.field("Text1")->setText("41");
            QTest::mouseClick(w.Command3, Qt::LeftButton);
        } else {
            answerGate();
            main->presetsButton(1)->click();
        }
        PresetPanel& w = Form17::get();
        EXPECT_EQ(messageTexts(), QStringList{BusyText()});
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

// While the installation window holds the poll timer no frame goes out: a command, a
// read-back or an abort is refused at once with the reason, not blamed on the controller
// after the wait; the start leaves the lot alone. They go out once the window is closed.
TEST_F(ExchangeTest, NothingStartsUnderTheInstallationWindow) {
    start({6, 0, 0, 0, 0, 0}, {"1=RT-58HW"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form18::loaded());
    displays::DisplayWindow& d = form18::get();
    d.Text1->setText("AB12");
    const QString lot = LotRecord[1];
    answerGate();
    Form1::get().Autoclaves->trigger();
    ASSERT_TRUE(Form7::loaded());

    QTest::mouseClick(d.button("Command2"), Qt::LeftButton);  // "Inicia Ciclo Aquoso"
    QTest::mouseClick(d.Command3, Qt::LeftButton);            // "Aborta Ciclo"
    answerGate();
    Form1::get().presetsButton(1)->click();
    EXPECT_EQ(messageTexts(), QStringList(3, PollingHeldText()));
    EXPECT_EQ(LotRecord[1], lot);
    EXPECT_EQ(CommandCode[1], 0);
    EXPECT_FALSE(Form19::loaded());
    settle(300);
    EXPECT_EQ(sim->framesWithCode(1, 1) + sim->framesWithCode(1, 8) + sim->framesWithCode(1, 81),
              0);

    Form7::get().Command2->click();  // "Cancela"
    dialogs->shown.clear();
    QTest::mouseClick(d.button("Command2"), Qt::LeftButton);
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(LotRecord[1], "LAB12      ");
    EXPECT_GE(sim->framesWithCode(1, 1), 2);
}

// Windows left open over the main window's restart work with the new one: the password
// window's answer reads the presets, and the display keeps its own slot and commands it
// on the reopened port.
TEST_F(ExchangeTest, WindowsOpenOverARestartWorkWithTheNewMainWindow) {
    start({4, 4, 0, 0, 0, 0}, {"1=TERMA", "2=TERMA"});
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form15::loaded());
    QPointer<Form1> first = &Form1::get();
    once([] { return form21::loaded() && form21::get().isVisible(); },
         [] {
             restartMain();
             answerGate();
         });
    first->presetsButton(2)->click();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(form16::loaded());
    EXPECT_EQ(form16::get().shown(1), "180,0");
    EXPECT_EQ(form15::get().Label1->text(), "1");  // not the slot the read-back used

    QTest::mouseClick(form15::get().button("Command2"), Qt::LeftButton);  // "Inicia Ciclo"
    EXPECT_GE(sim->framesWithCode(1, 1), 2);
    EXPECT_EQ(sim->framesWithCode(2, 1), 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_TRUE(Form1::get().Timer1.isActive());
    EXPECT_TRUE(waitFor([] { return CycleStatus[1] != 99; }, 5000));
    EXPECT_TRUE(dialogs->messages().isEmpty());
}
