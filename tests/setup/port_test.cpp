// Port selection: the file names the new port and the main window restarts on it.
#include <QPointer>
#include <QRegularExpression>

#include "fixture.h"
#include "records/datafile.h"
#include "records/logger.h"

using namespace ZUNO1;
using namespace std::chrono_literals;
using testing_support::SimProcess;

class PortTest : public SetupTest {
  protected:
    Form6& open() {
        Form1::get().PortaSerial->trigger();
        EXPECT_TRUE(Form6::loaded());
        return Form6::get();
    }
    QByteArray portLine() { return readConfig().split('\n').value(0); }
};

TEST_F(PortTest, OpensOnTheRunningPort) {
    for (int port : {0, 1, 7}) {
        PortChoice = Integer(port);
        Form6& w = Form6::get();
        EXPECT_EQ(w.Option2->isChecked(), port != 0);
        EXPECT_EQ(w.Option1->isChecked(), port == 0);
        Form6::unload();
    }
}

TEST_F(PortTest, CancelaAndTheFrameChangeNothing) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    const QByteArray file = readConfig();
    for (bool fromFrame : {false, true}) {
        Form6& w = open();
        w.Option2->click();
        testing_support::savePng(&w, "Form6");
        EXPECT_EQ(testing_support::cutTexts(&w), "");
        if (fromFrame)
            w.close();
        else
            w.Command2->click();
        EXPECT_FALSE(Form6::loaded());
        EXPECT_EQ(&Form1::get(), &main);
        EXPECT_TRUE(main.Comm1.PortOpen());
        EXPECT_EQ(main.Comm1.CommPort, 1);
        EXPECT_EQ(PortChoice, 0);
        EXPECT_EQ(readConfig(), file);
    }
}

TEST_F(PortTest, AFailedWriteKeepsTheMainWindowOnItsPort) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    Form6& w = open();
    w.Option2->click();
    blockConfig();
    w.Command1->click();
    EXPECT_TRUE(Form6::loaded());
    EXPECT_EQ(&Form1::get(), &main);
    EXPECT_TRUE(main.Comm1.PortOpen());
    EXPECT_EQ(PortChoice, 0);
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], Form6::PortUnchangedText(1));
    unblockConfig();
    EXPECT_EQ(portLine(), "0\r");
}

TEST_F(PortTest, StayingForWaitingRecordsRestartsNothing) {
    Form1& main = startMain({1, 0, 0, 0, 0, 0});
    const QByteArray file = readConfig();
    int asked = 0;
    Hooks.ConfirmPendingRecords = [&](PendingNext) {
        ++asked;
        return false;
    };
    Form6& w = open();
    w.Option2->click();
    w.Command1->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(&Form1::get(), &main);
    EXPECT_EQ(readConfig(), file);
    EXPECT_TRUE(Form6::loaded());
}

// The restart keeps the slot table, the cycles being recorded and the records that wait
// in memory for their folder; they reach the same file once the folder takes them.
TEST_F(PortTest, RestartKeepsRecordsAndRunningCycles) {
    Hooks.MinuteTick = RecordMinute;
    Hooks.LoggerStatus = records::Status;
    records::ResetLogger();
    const QString folder = prefix.path() + "/dados";
    writeConfig(configText({1, 0, 4, 0, 0, 0}, folder.toLocal8Bit() + "/"));
    line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
    testing_support::PtyLink com2(platform::comDevice(2));
    Form1* main = &Form1::get();
    main->Timer1.stop();
    main->Timer2.stop();
    // Slot 1 runs a cycle; its folder refuses writes.
    CycleStatus[1] = 1;
    Temp1[1] = 121;
    {
        QDir(folder).removeRecursively();  // with the trail the start wrote there
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    RecordMinute();
    RecordMinute();
    ASSERT_EQ(records::PendingCount(), 2);
    const QString file = DataFileName[1];
    MissedPolls[3] = 5;

    // The question says what the restart does with them: they stay in memory.
    Hooks.ConfirmPendingRecords = records::ConfirmPending;
    dialogs->answers = {platform::Answer::Yes};
    main->Autoclaves->trigger();  // the installation window stays open over the restart
    ASSERT_TRUE(Form7::loaded());
    Form6& w = open();
    w.Option2->click();
    w.Command1->click();
    ASSERT_EQ(messageTexts().size(), 1);
    const QString asked = messageTexts()[0];
    EXPECT_TRUE(asked.startsWith(
        QString::fromUtf8("2 registros de ciclos ainda não puderam ser gravados:")));
    EXPECT_TRUE(asked.endsWith(QString::fromUtf8(
        "A janela principal será reiniciada na nova porta. Eles continuam guardados na memória "
        "e serão gravados assim que a pasta aceitar a gravação. Deseja trocar a porta mesmo "
        "assim ?")))
        << asked.toStdString();
    EXPECT_FALSE(asked.contains("sair", Qt::CaseInsensitive));
    EXPECT_FALSE(Form6::loaded());
    main = &Form1::get();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->Comm1.CommPort, 2);
    EXPECT_EQ(PortChoice, 1);
    EXPECT_EQ(portLine(), "1\r");
    EXPECT_FALSE(main->Timer1.isActive());  // no polling under the installation window
    Form7::get().Command2->click();
    EXPECT_TRUE(main->Timer1.isActive());
    main->Timer1.stop();
    main->Timer2.stop();
    EXPECT_EQ(LoggingActive[1], 1);
    EXPECT_EQ(CycleStatus[1], 1);
    EXPECT_EQ(CycleStatus[3], 99);
    EXPECT_EQ(Temp1[1], 121);
    EXPECT_EQ(MissedPolls[3], 5);
    EXPECT_EQ(records::PendingCount(), 2);

    ASSERT_TRUE(QFile::remove(folder));
    RecordMinute();
    EXPECT_EQ(records::PendingCount(), 0);
    EXPECT_EQ(DataFileName[1], file);
    const std::optional<records::DataFile> data = records::readDataFile(file);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->records.size(), 3);  // three minutes in one file, none lost
    // The data file, and the trail that took the held lines with the records.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files).filter(QRegularExpression("^(?!auditoria-)")).size(),
        1);
    EXPECT_EQ(dialogs->shown.size(), 1);
    Hooks.MinuteTick = {};
}

// OK pressed while a command waits for its frames is refused: the restart would close the
// port under the command. Once the command is done, OK restarts the main window.
TEST_F(PortTest, OkWaitsForTheRunningExchange) {
    QPointer<Form1> first = &startMain({1, 0, 0, 0, 0, 0});
    testing_support::PtyLink com2(platform::comDevice(2));
    const QByteArray file = readConfig();
    SelectedSlot = 1;
    QTimer answering;  // the controller answers every frame, after the refused OK
    answering.setInterval(5);
    QObject::connect(&answering, &QTimer::timeout, [] {
        if (SendFlag[1] == 1)
            SendFlag[1] = 0;
        else
            ReplyFlag[1] = 0;
        AdvanceExchange();
    });
    ASSERT_TRUE(EnviaComando(1));
    Form6& w = open();
    w.Option2->click();
    w.Command1->click();
    answering.start();
    EXPECT_TRUE(exchangeEnds());
    EXPECT_EQ(messageTexts(), QStringList{BusyText()});
    EXPECT_EQ(&Form1::get(), first.data());
    EXPECT_EQ(readConfig(), file);
    ASSERT_TRUE(Form6::loaded());

    Form6::get().Command1->click();
    EXPECT_TRUE(first.isNull());  // a new main window
    EXPECT_EQ(portLine(), "1\r");
    EXPECT_EQ(Form1::get().Comm1.CommPort, 2);
    EXPECT_EQ(messageTexts().size(), 1);
}

// The park moves from COM1 to COM2; after "OK" the main window talks to it there.
TEST_F(PortTest, MainWindowComesBackOnTheNewPort) {
    SimProcess sim(platform::comDevice(1), {"--slot", "2=KVS", "--trace"});
    ASSERT_TRUE(sim.ready());
    writeConfig(configText({0, 1, 0, 0, 0, 0}));
    QPointer<Form1> before = &Form1::get();
    ASSERT_TRUE(before->Comm1.PortOpen());
    ASSERT_TRUE(platform::WaitUntil([] { return MissedPolls[2] == 0 && Temp1[2] > 0; }, 10s));

    // "Cancela" first: same window, same port, same file, still talking.
    const QByteArray file = readConfig();
    open().Option2->click();
    Form6::get().Command2->click();
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(before->Comm1.CommPort, 1);
    EXPECT_EQ(readConfig(), file);
    Temp1[2] = 0;
    EXPECT_TRUE(platform::WaitUntil([] { return Temp1[2] > 0; }, 10s));

    // The cable goes to COM2: COM1 leads nowhere now.
    const QString device = QFileInfo(platform::comDevice(1)).symLinkTarget();
    QFile::remove(platform::comDevice(2));
    ASSERT_TRUE(QFile::link(device, platform::comDevice(2)));
    QFile::remove(platform::comDevice(1));
    QFile::link(prefix.path() + "/nothing", platform::comDevice(1));

    Form6& w = open();
    w.Option2->click();
    w.Command1->click();
    Form1& after = Form1::get();
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(after.Comm1.CommPort, 2);
    EXPECT_TRUE(after.Comm1.PortOpen());
    EXPECT_EQ(portLine(), "1\r");
    const int framesBefore = int(sim.lines().size());
    Temp1[2] = 0;
    EXPECT_TRUE(platform::WaitUntil([] { return Temp1[2] > 0 && MissedPolls[2] == 0; }, 10s));
    EXPECT_GT(int(sim.lines().size()), framesBefore);
    EXPECT_EQ(after.Label2->text(), "KVS");
    EXPECT_TRUE(dialogs->shown.isEmpty());
    QFile::remove(platform::comDevice(2));
}
