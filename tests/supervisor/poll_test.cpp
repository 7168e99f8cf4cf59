#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "fixture.h"
#include "frames.h"  // the simulator's reply encoder
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/format.h"
#include "supervisor/frames.h"

using namespace ZUNO1;
using testing_support::settle;

class PollTest : public SupervisorTest {
  protected:
    Form1& start(std::array<int, 6> models) {
        line.reset();
        line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        writeConfig(configText(models));
        Form1& f = Form1::get();
        f.Timer1.stop();  // ticks are driven by hand
        f.Timer2.stop();
        return f;
    }
    // Slots addressed by n ticks, read off the line.
    QList<int> polls(Form1& f, int n) {
        for (int i = 0; i < n; ++i) f.Timer1_Timer();
        settle(50);
        const QByteArray sent = line->read(n * kRequestLength);
        QList<int> order;
        for (qsizetype i = 0; i + kRequestLength <= sent.size(); i += kRequestLength)
            order << sent[i + 3] - '0';
        return order;
    }
    // Feeds bytes as if a controller sent them and lets the port report them.
    void feed(const QByteArray& bytes) {
        line->write(bytes);
        settle(50);
    }
    std::unique_ptr<testing_support::PtyLink> line;
};

TEST_F(PollTest, SearchOrderWrapsToSlotOne) {
    struct Case {
        std::array<int, 6> models;
        QList<int> order;
    };
    const Case cases[] = {
        {{0, 0, 3, 0, 0, 0}, {3, 1, 3, 1}},
        {{0, 0, 0, 0, 0, 0}, {1, 1, 1}},
        {{0, 1, 0, 0, 4, 0}, {2, 5, 1, 2, 5, 1}},
        {{1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        Form1& f = start(c.models);
        EXPECT_EQ(polls(f, int(c.order.size())), c.order);
        Form1::unload();
    }
}

TEST_F(PollTest, CommandDigitsGoOnlyToTheSelectedSlot) {
    Form1& f = start({1, 1, 0, 0, 0, 0});
    SelectedSlot = 2;
    CommandCode[2] = 81;
    CommandCode[1] = 55;  // left by another window: not sent while slot 1 is not selected
    CommandValue = 2503;
    f.Timer1_Timer();
    f.Timer1_Timer();
    settle(50);
    EXPECT_EQ(line->read(24), RequestFrame(1, 0, 0) + RequestFrame(2, 81, 2503));
    EXPECT_EQ(SendFlag[2], 0);
}

TEST_F(PollTest, OffLineAtTheSixthPollAndBackOnReply) {
    Form1& f = start({0, 0, 3, 0, 0, 0});
    QLabel* status = f.Label5[2];
    for (int poll = 1; poll <= 5; ++poll) {
        PollSlot = 3;
        f.Timer1_Timer();
        EXPECT_EQ(status->text(), "") << poll;
    }
    PollSlot = 3;
    f.Timer1_Timer();
    EXPECT_EQ(status->text(), "Off Line");
    EXPECT_EQ(MissedPolls[3], 5);
    EXPECT_TRUE(f.Label7->text().startsWith("3  "));
    EXPECT_EQ(f.Label5[0]->text(), "");  // slot 1, not installed, never marked

    feed(
        "\x02"
        "3100978727?568584838002070000310\r");
    EXPECT_EQ(MissedPolls[3], 0);
    EXPECT_EQ(Temp1[3], 134);
    PollSlot = 3;
    f.Timer1_Timer();
    EXPECT_EQ(status->text(), "");
}

// A controller silent in the middle of a cycle is told at the third poll without a reply,
// with a beep every 5 s until it answers or its status is pressed; a stopped one keeps
// the "Off Line" rule.
TEST_F(PollTest, SilenceDuringACycleAlarmsUntilAnsweredOrAcknowledged) {
    const QByteArray running =  // slot 3, status 2
        "\x02"
        "3100978727?568584838002070000310\r";
    struct Case {
        const char* name;
        int lastStatus;
        bool alarm;
    } cases[] = {{"running", 2, true}, {"stopped", 99, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form1::unload();
        resetSlotTable();
        Form1::resetAlarms();
        dialogs->shown.clear();
        Form1& f = start({0, 0, 3, 0, 0, 0});
        QLabel* status = f.Label5[2];
        const auto tick = [&] {
            PollSlot = 3;
            f.Timer1_Timer();
        };
        const auto beeps = [&] {
            int n = 0;
            for (const auto& shown : dialogs->shown) n += shown.kind == shown.Beep;
            return n;
        };
        CycleStatus[3] = Integer(c.lastStatus);
        tick();
        tick();
        EXPECT_EQ(status->text(), "");
        tick();
        EXPECT_EQ(status->text(), c.alarm ? Form1::SilentWhileRunningText() : "");
        EXPECT_EQ(beeps(), c.alarm ? 1 : 0);
        EXPECT_EQ(f.AlarmBeep.isActive(), c.alarm);
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_EQ(status->text(), c.alarm ? Form1::SilentWhileRunningText() : "Off Line");
        if (!c.alarm) continue;
        f.AlarmBeep_Timer();
        EXPECT_EQ(beeps(), 2);

        // The operator presses the status (a click, or Space where it has the focus).
        QTest::keyClick(status, Qt::Key_Space);
        EXPECT_TRUE(f.alarmAcknowledged(3));
        f.AlarmBeep_Timer();
        EXPECT_EQ(beeps(), 2);
        EXPECT_FALSE(f.AlarmBeep.isActive());
        EXPECT_EQ(status->text(), Form1::SilentWhileRunningText());  // still silent

        feed(running);
        EXPECT_EQ(status->text(), "");
        EXPECT_FALSE(f.silenceAlarm(3));
        // Silent again: a new alarm, not acknowledged by the earlier press.
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_TRUE(f.silenceAlarm(3));
        EXPECT_FALSE(f.alarmAcknowledged(3));
        EXPECT_EQ(beeps(), 3);
        QTest::mouseClick(status, Qt::LeftButton);
        EXPECT_TRUE(f.alarmAcknowledged(3));
        testing_support::savePng(&f, "Form1-silence-alarm");
    }
}

TEST_F(PollTest, RepliesThroughThePortLandInTheirSlotOnly) {
    start({0, 1, 0, 1, 0, 0});
    ReplyFlag[4] = 1;
    feed(
        "\x02"
        "4100978727?568584838002070000310\r");
    EXPECT_EQ(ReplyFlag[4], 0);
    EXPECT_EQ(CycleStatus[4], 2);
    EXPECT_EQ(CycleStatus[2], 99);

    // A stray character first: the whole buffer goes, the reply behind it too.
    feed(
        "x\x02"
        "2100978727?568584838002070000310\r");
    EXPECT_EQ(CycleStatus[2], 99);

    // A refused reply touches row 0 only.
    MissedPolls[2] = 4;
    feed(
        "\x02"
        "2100978727?568584838002070000310X");
    EXPECT_EQ(MissedPolls[2], 4);
    EXPECT_EQ(Temp1[2], 0);
    EXPECT_EQ(Temp1[0], 134);
}

TEST_F(PollTest, AShortReplyIsLostAndChangesNothing) {
    Form1& f = start({0, 1, 0, 0, 0, 0});
    feed(
        "\x02"
        "2100978727?5685848380020700");
    // Only 28 characters wait: a raised event reads them and ends without a change.
    f.Comm1_OnComm();
    EXPECT_EQ(f.Comm1.InBufferCount(), 0);
    EXPECT_EQ(CycleStatus[2], 99);
}

TEST_F(PollTest, WhatIsLeftOfACutReplyGoesBeforeTheNextRequest) {
    Form1& f = start({0, 1, 0, 0, 0, 0});
    const QByteArray reply =
        "\x02"
        "2100978727?568584838002070000310\r";
    feed(reply.left(20));
    f.Timer1_Timer();
    feed(reply);
    EXPECT_EQ(CycleStatus[2], 2);
    EXPECT_EQ(MissedPolls[2], 0);
    EXPECT_EQ(f.Comm1.InBufferCount(), 0);
}

TEST_F(PollTest, TickWithThePortClosedDoesAllButWrite) {
    Form1& f = start({0, 1, 0, 0, 0, 0});
    f.Comm1.setPortOpen(false);
    PollSlot = 2;
    SendFlag[2] = 1;
    f.Timer1_Timer();
    EXPECT_EQ(PollSlot, 3);
    EXPECT_EQ(MissedPolls[2], 1);
    EXPECT_EQ(SendFlag[2], 1);  // no frame went out to carry a command
    settle(30);
    EXPECT_TRUE(line->read().isEmpty());
}

// Exchanges on slot 2 while nothing answers on the line.
class ExchangeGuardTest : public PollTest {};

TEST_F(ExchangeGuardTest, EstadoDuringAnExchangeIsRefusedAndTheCommandStaysOnItsSlot) {
    Form1& f = start({0, 1, 0, 0, 1, 0});
    SelectedSlot = 2;
    ASSERT_TRUE(EnviaComando(1));
    f.EstadoClick(5);
    EXPECT_EQ(SelectedSlot, 2);
    EXPECT_EQ(CommandCode[2], 1);
    EXPECT_EQ(CommandCode[5], 0);
    EXPECT_EQ(messageTexts(), QStringList{BusyText()});
    EXPECT_TRUE(Exchange::running());  // the refusal's box held nothing up
}

// What a watcher of the line counts on: every start counted, a refusal not, an abort that
// replaces the running exchange on the same slot counted anew.
TEST_F(ExchangeGuardTest, StartsAreCountedRefusalsAreNot) {
    start({0, 1, 0, 0, 1, 0});
    const unsigned long before = Exchange::started();
    ASSERT_TRUE(EnviaComando(1, 2));
    EXPECT_FALSE(EnviaComando(1, 5));
    EXPECT_TRUE(EnviaComando(kAbortCode, 2));
    EXPECT_TRUE(EnviaComando(kAbortCode, 2));
    EXPECT_EQ(Exchange::started(), before + 3);
    EXPECT_EQ(Exchange::slot(), 2);
    settle(30);  // the interruptions are told after their turn
    EXPECT_EQ(messageTexts().size(), 3);
}

TEST_F(ExchangeGuardTest, LeavingEndsTheRunningExchangeAtOnceAndQuietly) {
    Form1& f = start({0, 1, 0, 0, 0, 0});
    SelectedSlot = 2;
    ASSERT_TRUE(EnviaComando(1));
    settle(30);
    dialogs->answers = {platform::Answer::Yes};
    f.exit_Click();
    EXPECT_FALSE(Exchange::running());
    EXPECT_TRUE(Form1::programEnded());
    settle(30);
    ASSERT_EQ(dialogs->messages().size(), 1);  // the question to leave, nothing after it
    EXPECT_EQ(dialogs->messages()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(CommandCode[2], 0);
    // Nothing else starts once the program is leaving.
    EXPECT_FALSE(EnviaComando(1));
    EXPECT_FALSE(Exchange::running());
}

// Beside its buttons a row tells what the controller does, as long as it answers; once a
// poll goes unanswered it says since when its values are old, then "Off Line"; under a
// silence alarm the status tells the state.
TEST_F(PollTest, ARowSaysWhatItsControllerDoesAndSinceWhenItIsSilent) {
    Form1& f = start({0, 0, 1, 0, 0, 0});  // KVS at slot 3
    QLabel *state = f.RowState[2], *phase = f.RowPhase[2], *temp = f.RowTemp[2],
           *pressure = f.RowPressure[2];
    const auto reply = [](int status, int phaseCode) {
        sim::Reply r{.slot = 3, .model = 1, .temps = {121, 120, 119, 118, 117, 116}};
        r.pair5 = 200;
        r.status = status;
        r.phase = phaseCode;
        return QByteArray::fromStdString(sim::encodeReply(r));
    };
    const auto tick = [&] {
        PollSlot = 3;
        f.Timer1_Timer();
    };
    const auto shown = [&] {
        return QStringList{state->isVisible() ? state->text() : "(coberto)",
                           phase->isVisible() ? phase->text() : "(coberto)", temp->text(),
                           pressure->text()};
    };
    f.show();
    platform::setNow(QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12)));
    EXPECT_EQ(shown(), QStringList({"Aguardando", "", "", ""}));

    feed(reply(99, 7));
    const QString bar = "3.26 bar";  // pair 5 at 200, as the decoder reads it
    EXPECT_EQ(shown(), QStringList({"Parado", "", "121 °C", bar}));
    EXPECT_EQ(temp->accessibleName(), "121 °C");
    EXPECT_EQ(temp->accessibleDescription(), "Temperatura T1 do controlador 3 (KVS)");
    tick();  // polled, not yet answered
    EXPECT_EQ(shown(), QStringList({"Parado", "", "121 °C", bar}));

    platform::setNow(QDateTime(QDate(2026, 12, 13), QTime(14, 3, 20)));
    tick();  // the poll before went unanswered
    EXPECT_EQ(shown(), QStringList({"Sem resposta", "desde 14:03:12", "121 °C", bar}));
    EXPECT_EQ(temp->accessibleDescription(),
              "Temperatura T1 do controlador 3 (KVS) (última resposta às 14:03:12)");
    EXPECT_EQ(state->accessibleName(), "Sem resposta");
    EXPECT_EQ(state->accessibleDescription(), "Estado do controlador 3 (KVS)");
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(f.Label5[2]->text(), "Off Line");
    EXPECT_EQ(shown(), QStringList({"Off Line", "desde 14:03:12", "121 °C", bar}));

    feed(reply(2, 7));
    EXPECT_EQ(shown(), QStringList({"Operando", "Esterilizando", "121 °C", bar}));
    EXPECT_TRUE(pressure->toolTip().isEmpty());
    feed(reply(2, 42));  // a code without a name: the phase named last stays, as on the display
    EXPECT_EQ(phase->text(), "Esterilizando");

    for (int i = 0; i < 3; ++i) tick();  // silent under a running cycle: the alarm
    ASSERT_TRUE(f.silenceAlarm(3));
    EXPECT_EQ(shown(), QStringList({"(coberto)", "(coberto)", "121 °C", bar}));
    EXPECT_TRUE(temp->accessibleDescription().endsWith("(última resposta às 14:03:20)"));
    testing_support::savePng(&f, "Form1-row-silent");
    feed(reply(2, 8));
    QTest::mouseClick(f.Label5[2], Qt::LeftButton);
    EXPECT_FALSE(f.silenceAlarm(3));
    EXPECT_EQ(shown(), QStringList({"Operando", "Secagem", "121 °C", bar}));
}
