// Exchanges with the controllers where the windows of the program meet: the preset
// panels, the display windows, the installation and port dialogs and the main window,
// against zuno-sim through the real main window, port, poll tick and reply decoder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "displays/displays.h"
#include "displays/forms.h"
#include "platform/events.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "presets/presets.h"
#include "programfixture.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/setup.h"
#include "trailfixture.h"

using namespace ZUNO1;
using presets::PresetPanel;
using testing_support::once;
using testing_support::settle;
using testing_support::SimProcess;
using testing_support::waitFor;

namespace {

// Value of every request frame to a slot with a code, as the simulator received them.
QList<int> valuesSent(const QStringList& lines, int slot, int code) {
    QList<int> out;
    const QRegularExpression rx(
        QStringLiteral("^rx slot=%1 code=%2 value=(\\d+)").arg(slot).arg(code));
    for (const QString& l : lines)
        if (const auto m = rx.match(l); m.hasMatch()) out << m.captured(1).toInt();
    return out;
}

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
        ASSERT_TRUE(exchangeEnds());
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
    ASSERT_TRUE(exchangeEnds());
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
    ASSERT_TRUE(exchangeEnds());
    ASSERT_TRUE(form16::loaded());
    EXPECT_EQ(form16::get().shown(1), "180,0");
    EXPECT_EQ(form15::get().Label1->text(), "1");  // not the slot the read-back used

    QTest::mouseClick(form15::get().button("Command2"), Qt::LeftButton);  // "Inicia Ciclo"
    ASSERT_TRUE(exchangeEnds());
    EXPECT_GE(sim->framesWithCode(1, 1), 2);
    EXPECT_EQ(sim->framesWithCode(2, 1), 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_TRUE(Form1::get().Timer1.isActive());
    EXPECT_TRUE(waitFor([] { return CycleStatus[1] != 99; }, 5000));
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

// A start pressed twice, its "Aguarde" box left open long past the exchange's limit: the
// start ends on time beneath the box, and nothing goes out for it afterwards, whether the
// controller took it (and its cycle was then aborted at the machine) or was silent and
// speaks again.
TEST_F(ExchangeTest, AStartEndsAtItsLimitWhateverBoxIsLeftOpen) {
    start({0, 2, 3, 0, 0, 0}, {"2=PRX-T", "3=GZO1"});
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent GZO1" : "PRX-T aborted at the machine");
        const int slot = silent ? 3 : 2;
        dialogs->shown.clear();
        Form1::get().estadoButton(slot)->click();
        displays::DisplayWindow& d = *displays::Display(silent ? GZO1 : PRXT);
        QPushButton* startButton = d.button("Command2");  // "Pacotes", "Inicia Esterilização"
        if (silent) {
            sim->command("silent 3");
            ASSERT_TRUE(waitFor([] { return MissedPolls[3] >= 2; }, 5000));
        }
        int sentAtTheEnd = -1;
        bool boxShown = false;
        dialogs->whileShown = [&](const platform::ScriptedDialogs::Shown& m) {
            if (m.text != BusyText() || boxShown) return;
            boxShown = true;
            EXPECT_TRUE(waitFor([] { return !Exchange::running(); }, 2 * ExchangeStepTimeout()));
            EXPECT_EQ(CommandCode[slot], 0);
            sentAtTheEnd = sim->framesWithCode(slot, 1);
            sim->command(silent ? "speak 3" : "abort 2");
            settle(4000);  // still open
        };
        QTest::mouseClick(startButton, Qt::LeftButton);
        settle(500);
        QTest::mouseClick(startButton, Qt::LeftButton);
        dialogs->whileShown = {};
        ASSERT_TRUE(boxShown);
        settle(1500);
        EXPECT_EQ(sim->framesWithCode(slot, 1), sentAtTheEnd);
        EXPECT_EQ(CycleStatus[slot], 99);
        const QString outcome = silent ? "enviado sem confirmação" : "entregue";
        EXPECT_TRUE(trail::lines().contains("resultado do comando | controlador " +
                                            QString::number(slot) + " " +
                                            installCaption(silent ? GZO1 : PRXT) + " | " +
                                            startButton->text() + ", código 1, " + outcome))
            << trail::text(trail::lines());
        d.Command1->click();
    }
}

// A send under way owns its values: "Presets" of another controller with its password
// window left open, and "Aborta Ciclo" of a third pressed behind it, neither freeze the
// send nor change a value it carries. The abort ends it, and the operator and the trail are
// told how far it got.
TEST_F(ExchangeTest, ASendKeepsItsValuesWhateverIsOpenMeanwhile) {
    start({1, 4, 2, 0, 0, 0}, {"1=KVS", "2=TERMA", "3=PRX-T"});
    Form1::get().estadoButton(3)->click();
    ASSERT_TRUE(Form5::loaded());
    answerGate();
    Form1::get().presetsButton(1)->click();
    ASSERT_TRUE(exchangeEnds());
    PresetPanel& kvs = Form10::get();
    const int n = kvs.count();
    QStringList shown;
    for (int i = 1; i <= n; ++i) shown << kvs.shown(i);
    const std::array<Integer, 21> read = PresetValues;
    dialogs->shown.clear();

    bool gateLeft = false;
    once([this] { return sim->framesWithCode(1, 12) > 0; },
         [&] {
             once([] { return form21::loaded() && form21::get().isVisible(); },
                  [&] {
                      QTest::mouseClick(Form5::get().Command3, Qt::LeftButton);  // abort
                      settle(3000);  // the password window stays open
                      gateLeft = true;
                      form21::get().close();
                  });
             Form1::get().presetsButton(2)->click();
         });
    QTest::mouseClick(kvs.Command3, Qt::LeftButton);  // "Envia Presets", untouched
    ASSERT_TRUE(waitFor([&] { return gateLeft; }, 20000));
    ASSERT_TRUE(exchangeEnds());

    const QStringList lines = sim->lines();
    int sent = 0;
    for (int i = 1; i <= n; ++i) {
        const QList<int> values = valuesSent(lines, 1, 10 + i);
        for (int v : values) EXPECT_EQ(v, read[std::size_t(i)]) << "parameter " << i;
        sent += values.size() >= 2;
    }
    EXPECT_GE(sent, 1);
    EXPECT_LT(sent, n);
    EXPECT_GE(sim->framesWithCode(3, kAbortCode), 2);
    for (int s = 1; s <= kSlots; ++s) EXPECT_EQ(CommandCode[s], 0) << s;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(kvs.shown(i), shown[i - 1]) << i;
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(InterruptedText("o envio dos parâmetros", 1, 3)))
        << messageTexts()[0].toStdString();
    const QString line = trail::lines().filter("parâmetros enviados").value(0);
    EXPECT_TRUE(line.contains(
        QStringLiteral("de %1 enviados, interrompido por Aborta Ciclo do controlador 3").arg(n)))
        << line.toStdString();
}

// Leaving while a send is under way: what reached the controller is in the trail, ahead of
// the program's end.
TEST_F(ExchangeTest, LeavingDuringASendJournalsWhatWentOut) {
    start({1, 0, 0, 0, 0, 0}, {"1=KVS"});
    answerGate();
    Form1::get().presetsButton(1)->click();
    ASSERT_TRUE(exchangeEnds());
    once([this] { return sim->framesWithCode(1, 14) > 0; },
         [this] {
             dialogs->answers = {platform::Answer::Yes};
             Form1::get().exit_Click();
         });
    QTest::mouseClick(Form10::get().Command3, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return Form1::programEnded(); }, 20000));
    EXPECT_FALSE(Exchange::running());
    const QStringList lines = trail::lines();
    const QStringList sent = lines.filter("parâmetros enviados | controlador 1 KVS | ");
    ASSERT_EQ(sent.size(), 1) << trail::text(lines);
    EXPECT_TRUE(sent[0].contains(QRegularExpression(
        " \\| [3-9] de \\d+ enviados, interrompido: programa encerrado: 1: \\d+ → \\d+")))
        << sent[0].toStdString();
    EXPECT_EQ(lines.indexOf(sent[0]), lines.size() - 2);
    EXPECT_TRUE(lines.last().startsWith("programa encerrado"));
}
