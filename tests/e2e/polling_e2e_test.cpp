// Zuno against zuno-sim on a real pseudo-terminal: real port, real timers.
#include <QTimer>

#include "../supervisor/fixture.h"
#include "platform/events.h"

using namespace ZUNO1;
using namespace std::chrono_literals;
using testing_support::settle;
using testing_support::SimProcess;

// Each test starts zuno-sim on COM1 before calling startZuno, so the port the program opens has
// the simulator behind it.
class PollingE2E : public SupervisorTest {
  protected:
    // The array gives one model code per slot, with 0 where the simulator has no controller; the
    // configuration is written before Form1 is reached, and the port must be open after that.
    void startZuno(std::array<int, 6> models) {
        writeConfig(configText(models));
        Form1::get();
        ASSERT_TRUE(Form1::get().Comm1.PortOpen());
    }
    static bool online(int slot) {
        // A slot is on line when it has missed fewer than 5 polls, its CycleStatus is 99 (the idle
        // value the first test waits to see again after an abort) and it has reported a positive
        // first temperature.
        return MissedPolls[slot] < 5 && CycleStatus[slot] == 99 && Temp1[slot] > 0;
    }
};

TEST_F(PollingE2E, SlotsComeOnLineAndCommandsGoOutInTwoFrames) {
    SimProcess sim(platform::comDevice(1), {"--slot", "2=KVS", "--slot", "4=TERMA", "--trace"});
    ASSERT_TRUE(sim.ready());
    startZuno({0, 1, 0, 4, 0, 0});
    ASSERT_TRUE(platform::WaitUntil([] { return online(2) && online(4); }, 10s));
    EXPECT_GT(Temp1[4], 100);  // tenths of a degree for TERMA
    // Label5 is indexed from 0, so [1] is slot 2; an empty label means the slot is not shown Off
    // Line.
    EXPECT_EQ(Form1::get().Label5[1]->text(), "");

    SelectedSlot = 2;
    EXPECT_TRUE(EnviaComando(1));
    EXPECT_TRUE(exchangeEnds());
    // At least two frames with code 1 reached slot 2, because the command goes out in two frames.
    EXPECT_GE(sim.framesWithCode(2, 1), 2);
    // CycleStatus leaving 99 shows that the controller took up the command.
    EXPECT_TRUE(platform::WaitUntil([] { return CycleStatus[2] != 99; }, 5s));
    EXPECT_TRUE(EnviaComando(kAbortCode));
    EXPECT_TRUE(exchangeEnds());
    EXPECT_GE(sim.framesWithCode(2, kAbortCode), 2);
    // After the abort, the slot's command is cleared and polling is back at its 1000 ms interval.
    EXPECT_EQ(CommandCode[2], 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_TRUE(platform::WaitUntil([] { return CycleStatus[2] == 99; }, 5s));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(PollingE2E, ASilentControllerEndsTheWaitWithAMessage) {
    SimProcess sim(platform::comDevice(1),
                   {"--slot", "1=KVS", "--slot", "3=GZO1", "--silent", "3"});
    startZuno({1, 0, 3, 0, 0, 0});
    SelectedSlot = 3;
    EXPECT_TRUE(EnviaComando(1));
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(CommandCode[3], 0);
    EXPECT_EQ(SendFlag[3], 0);
    EXPECT_EQ(ReplyFlag[3], 0);
    EXPECT_EQ(PollInterval(), 1000);
    // ASSERT ends the test if the list differs, so the list has the element read below.
    ASSERT_EQ(messageTexts(), QStringList{UnconfirmedText(3)});
    EXPECT_TRUE(messageTexts()[0].contains("GZO1"));
    // The program goes on: slot 1 still answers, slot 3 is marked.
    EXPECT_TRUE(platform::WaitUntil(
        [] { return Form1::get().Label5[2]->text() == "Off Line" && online(1); }, 10s));
}

TEST_F(PollingE2E, AnAbortPreemptsARunningExchangeAndOthersAreRefused) {
    SimProcess sim(platform::comDevice(1), {"--slot", "2=PRX-T", "--trace"});
    startZuno({0, 2, 0, 0, 0, 0});
    ASSERT_TRUE(platform::WaitUntil([] { return online(2); }, 10s));
    SelectedSlot = 2;
    ASSERT_TRUE(EnviaComando(1));
    settle(100);
    // This start is refused while command 1 is still running; the abort that follows is not
    // refused.
    EXPECT_FALSE(EnviaComando(2));  // a second start while the first runs
    EXPECT_TRUE(EnviaComando(kAbortCode));
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(CommandCode[2], 0);
    EXPECT_EQ(PollInterval(), 1000);
    EXPECT_GE(sim.framesWithCode(2, kAbortCode), 2);
    // The refused command never reached the simulator.
    EXPECT_EQ(sim.framesWithCode(2, 2), 0);
    // The messages come in order: first the busy refusal, then the interruption of command 1 on
    // slot 2.
    EXPECT_EQ(messageTexts(), QStringList({BusyText(), InterruptedText("o comando 1", 2, 2)}));
    EXPECT_FALSE(Exchange::running());
}

TEST_F(PollingE2E, AVanishedLineIsReopenedWhenItReturns) {
    auto sim = std::make_unique<SimProcess>(platform::comDevice(1), QStringList{"--slot", "1=KVS"});
    startZuno({1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(platform::WaitUntil([] { return online(1); }, 10s));
    Form1& f = Form1::get();
    // Destroying the simulator removes the device; the program must notice, close the port and
    // reopen it once a new simulator appears at the same device path.
    sim.reset();  // the device disappears
    EXPECT_TRUE(platform::WaitUntil([&] { return !f.Comm1.PortOpen(); }, 5s));
    EXPECT_TRUE(platform::WaitUntil([&] { return f.Label5[0]->text() == "Off Line"; }, 10s));
    sim = std::make_unique<SimProcess>(platform::comDevice(1), QStringList{"--slot", "1=KVS"});
    EXPECT_TRUE(platform::WaitUntil([&] { return f.Comm1.PortOpen(); }, 5s));
    EXPECT_TRUE(
        platform::WaitUntil([&] { return f.Label5[0]->text().isEmpty() && online(1); }, 10s));
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Replies handed on in pieces, as a USB adapter does, and slot 2's cut after 20
// characters: what is left of a cut reply must not cost the other controllers theirs.
TEST_F(PollingE2E, ACutReplyCostsTheOtherControllersNothing) {
    // --cut names slot 2 and --chunk sets pieces of 16 characters.
    SimProcess sim(platform::comDevice(1),
                   {"--slot", "1=KVS", "--slot", "2=PRX-T", "--cut", "2", "--chunk", "16"});
    startZuno({1, 2, 0, 0, 0, 0});
    Form1& f = Form1::get();
    // Test-only: a poll every 100 ms, each reply (35 ms at 9600 baud) whole before the next.
    NormalPollInterval = 100;
    SetPollInterval(100);
    int offLine = 0, polls = 0;
    // Runs on each Timer1 tick, counting the polls and how many of them found slot 1 shown Off
    // Line.
    QObject::connect(&f.Timer1, &QTimer::timeout, &f, [&] {
        ++polls;
        offLine += f.Label5[0]->text() == "Off Line";
    });
    // The wait's result is not checked here; the count is checked next, so a timeout shows up as
    // fewer than 40 polls.
    platform::WaitUntil([&] { return polls >= 40; }, 10s);
    EXPECT_GE(polls, 40);
    EXPECT_EQ(offLine, 0);
    // Slot 1 may miss at most one poll, even though slot 2's cut replies share the line.
    EXPECT_LE(MissedPolls[1], 1);
    EXPECT_EQ(f.Label5[1]->text(), "Off Line");  // slot 2 is never heard whole
}
