// The panels against zuno-sim on the program's COM1, through the real main window, port,
// poll tick and reply decoder.
#include <QRegularExpression>

#include "displays/displays.h"
#include "displays/forms.h"
#include "fixture.h"

using namespace ZUNO1;
using presets::PresetPanel;
using testing_support::settle;
using testing_support::waitFor;

class PresetLineTest : public PresetTest {
  protected:
    // One controller at slot 1, alone on the line.
    void start(int model, const char* simModel, QStringList extra = {}) {
        // Only slot 1 gets a model; the other five stay zero.
        std::array<int, 6> models{};
        models[0] = model;
        writeConfig(configText(models));  // password 7049
        sim = std::make_unique<testing_support::SimProcess>(
            platform::comDevice(1),
            QStringList{"--slot", QStringLiteral("1=%1").arg(simModel), "--trace"} + extra);
        ASSERT_TRUE(sim->ready());
        Form1& main = Form1::get();
        ASSERT_TRUE(main.Comm1.PortOpen());
        // Slot 1 polled with no misses and a temperature read means the line is live before any
        // panel opens.
        ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0 && Temp1[1] > 0; }, 5000));
    }
    // "Presets" of slot 1 with the password typed into the gate.
    void presets(const char* password = "7049") {
        // Queued to run from the event loop after the click below, so the typing goes into
        // form21's Text1 field.
        QTimer::singleShot(0, [password] {
            form21& f = form21::get();
            QTest::keyClicks(f.Text1, password);
            QTest::keyClick(f.Text1, Qt::Key_Return);
        });
        Form1::get().presetsButton(1)->click();
        exchangeEnds();
    }
    // Command codes the simulator received for slot 1, repeats folded.
    QList<int> codesSeen() {
        QList<int> out;
        static const QRegularExpression rx(QStringLiteral("^rx slot=1 code=(\\d+) "));
        for (const QString& l : sim->lines())
            if (const auto m = rx.match(l); m.hasMatch()) {
                const int code = m.captured(1).toInt();
                // Frames are repeated on the line, so a run of the same code counts once.
                if (out.isEmpty() || out.last() != code) out << code;
            }
        return out;
    }
    int writeFrames() {
        int n = 0;
        // Codes 11 to 23 are the thirteen parameter writes, code 10 + i for parameter i.
        for (int code = 11; code <= 23; ++code) n += sim->framesWithCode(1, code);
        return n;
    }
    // Displays are unloaded before the base teardown, and the simulator is stopped last.
    void TearDown() override {
        for (int model = 1; model <= 7; ++model) displays::UnloadDisplay(model);
        PresetTest::TearDown();
        sim.reset();
    }
    testing_support::ScopedLocale brazil{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    std::unique_ptr<testing_support::SimProcess> sim;
};

TEST_F(PresetLineTest, TermaReadEditSendAndReadBackAgain) {
    start(TERMA, "TERMA");
    presets();
    ASSERT_TRUE(form16::loaded());
    PresetPanel& w = form16::get();
    // The read-back sends codes 81, 82 and 83 in that order.
    EXPECT_EQ(codesSeen().mid(codesSeen().indexOf(81), 3), (QList<int>{81, 82, 83}));
    EXPECT_EQ(w.shown(1), "180,0");
    EXPECT_EQ(w.shown(2), "02:00");
    EXPECT_EQ(w.shown(3), "1234");
    EXPECT_EQ(CommandCode[1], 84);
    EXPECT_TRUE(dialogs->messages().isEmpty());

    w.field("Text1")->setText("99,75");
    w.field("Text8")->setText("01:30");
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_TRUE(dialogs->messages().isEmpty());
    settle(200);
    const QStringList lines = sim->lines();
    // "99,75" is floored to tenths as 997, and "01:30" is sent as 130.
    EXPECT_TRUE(lines.contains("event slot=1 param 1=997"));
    EXPECT_TRUE(lines.contains("event slot=1 param 2=130"));
    // Every write frame is seen at least twice on the line.
    for (int code : {11, 12, 13}) EXPECT_GE(sim->framesWithCode(1, code), 2) << code;
    EXPECT_EQ(CommandCode[1], 0);
    EXPECT_EQ(PollInterval(), 1000);

    // A fresh read-back into the open panel shows what the controller now holds.
    w.field("Text1")->clear();
    presets();
    // The controller's 997 shows as "99,7".
    EXPECT_EQ(w.shown(1), "99,7");
    EXPECT_EQ(w.shown(2), "01:30");
    testing_support::savePng(&w, "form16_sent");

    // An invalid field: the controller receives no write at all.
    const int writes = writeFrames();
    // A cleared field fails validation, so the write frame count stays the same and one message
    // appears.
    w.field("Text11")->clear();
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    settle(1200);
    EXPECT_EQ(writeFrames(), writes);
    EXPECT_EQ(messageTexts(), QStringList{"Valor de Preset Invalido !"});

    // A wrong password reads nothing.
    const int reads = sim->framesWithCode(1, 81);
    // A wrong password opens Form28, and no new read frame (code 81) reaches the line.
    presets("1111");
    EXPECT_TRUE(Form28::loaded());
    settle(1200);
    EXPECT_EQ(sim->framesWithCode(1, 81), reads);
}

TEST_F(PresetLineTest, SilentControllerEndsTheReadBackWithTheMessage) {
    start(GZO1, "GZO1");
    sim->command("silent 1");
    settle(300);
    presets();
    ASSERT_TRUE(Form2::loaded());
    EXPECT_EQ(messageTexts(), QStringList{NoAnswerText(1)});
    // The read-back ends with the no-answer message, leaves the panel idle and the command
    // cleared, and restores the 1000 ms poll.
    EXPECT_FALSE(Form2::get().busy());
    EXPECT_EQ(CommandCode[1], 0);
    EXPECT_EQ(PollInterval(), 1000);
}

TEST_F(PresetLineTest, AbortFromTheDisplayInterruptsASendAndSaysHowFarItGot) {
    InstallDisplayOpeners();
    start(GZO2, "GZO2");
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(Form40::loaded());
    presets();
    ASSERT_TRUE(Form17::loaded());
    PresetPanel& w = Form17::get();
    EXPECT_EQ(w.shown(3), "-0,65");

    QTimer aborter;
    aborter.setInterval(20);
    // Polls every 20 ms and presses abort once the simulator has seen parameter 4's write (code
    // 14), so at least three parameters have gone out.
    QObject::connect(&aborter, &QTimer::timeout, [&] {
        if (sim->framesWithCode(1, 14) == 0) return;
        aborter.stop();
        QTest::mouseClick(Form40::get().Command3, Qt::LeftButton);  // "Aborta Ciclo"
    });
    aborter.start();
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    ASSERT_TRUE(exchangeEnds());
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString text = dialogs->messages()[0].text;
    const auto m = QRegularExpression(QStringLiteral("Parâmetros 1 a (\\d+) enviados")).match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    const int k = m.captured(1).toInt();
    EXPECT_EQ(text, InterruptedText("o envio dos parâmetros", 1, 1) + '\n' +
                        presets::EnvioParcial(k, 13));
    EXPECT_GE(k, 3);
    // Parameters 1 to k were sent in full; k + 1 may be partial, so checking starts at k + 2,
    // where nothing may have been sent.
    for (int i = 1; i <= k; ++i) EXPECT_GE(sim->framesWithCode(1, 10 + i), 2) << i;
    for (int i = k + 2; i <= 13; ++i) EXPECT_EQ(sim->framesWithCode(1, 10 + i), 0) << i;
    EXPECT_GE(sim->framesWithCode(1, kAbortCode), 2);
    EXPECT_EQ(CommandCode[1], 0);
    EXPECT_EQ(CommandValue, 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_FALSE(w.busy());
}

TEST_F(PresetLineTest, WasherSendHidesTheSlotStatusAndItsButton) {
    start(RT58HW, "RT-58HW");
    presets();
    ASSERT_TRUE(Form19::loaded());
    PresetPanel& w = Form19::get();
    EXPECT_EQ(w.shown(1), "85,0");
    EXPECT_EQ(w.shown(4), "00:10");
    EXPECT_EQ(CommandCode[1], 0);
    QLabel* status = Form1::get().Label5[0];

    w.field("Text7")->setText("00:40");
    bool hiddenDuring = false, disabledDuring = false;
    QTimer probe;
    probe.setInterval(50);
    // Samples once a write is under way (command code 11 or above), recording whether the slot
    // status is hidden and the send button disabled.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (CommandCode[1] < 11) return;
        hiddenDuring = status->isHidden();
        disabledDuring = !w.Command3->isEnabled();
        probe.stop();
    });
    probe.start();
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    EXPECT_TRUE(exchangeEnds());
    EXPECT_TRUE(hiddenDuring);
    EXPECT_TRUE(disabledDuring);
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(w.Command3->isEnabled());
    EXPECT_TRUE(dialogs->messages().isEmpty());
    settle(200);
    // Text7 holds parameter 4, so "00:40" reaches the controller as 40.
    EXPECT_TRUE(sim->lines().contains("event slot=1 param 4=40"));
}
