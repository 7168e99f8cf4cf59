// Each cycle's start and end in the audit trail, with its outcome, the data file the
// minute logger started during it and the spans its controller was not heard: against
// controllers played by the test on the program's COM1, real poll ticks and replies, the
// minute tick driven by hand on a set clock.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "displays/forms.h"
#include "frames.h"  // the simulator's reply encoder
#include "platform/clock.h"
#include "platform/events.h"
#include "programfixture.h"
#include "records/datafile.h"
#include "records/logger.h"
#include "records/trail.h"
#include "supervisor/audit.h"
#include "supervisor/frames.h"
#include "trailfixture.h"

using namespace ZUNO1;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    return platform::WaitUntil(done, std::chrono::milliseconds(ms));
}

// Controllers on a pseudo-terminal: each answers its request frames with the status the
// test gives it, unless silent; a start code starts a cycle, the abort code ends it.
class Controllers {
  public:
    struct Unit {
        int model = 0;  // 0: nothing at this slot
        int status = 99;
        int phase = 0;
        bool silent = false;
    };
    std::array<Unit, 7> units{};

    explicit Controllers(const QString& link) : line_(link) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { serve(); });
        timer_.start();
    }

  private:
    void serve() {
        pending_ += line_.read(0, 0);
        for (;;) {
            const qsizetype at = pending_.indexOf("\x1b\x1b\x02");
            if (at < 0 || pending_.size() - at < kRequestLength) break;
            const QByteArray frame = pending_.mid(at, kRequestLength);
            pending_.remove(0, at + kRequestLength);
            const int slot = frame[3] - '0';
            if (slot < 1 || slot > kSlots || units[std::size_t(slot)].model == 0) continue;
            Unit& u = units[std::size_t(slot)];
            if (u.silent) continue;
            const int code = (frame[5] - '0') + 10 * (frame[6] - '0');
            if (code == kAbortCode) u.status = 99;
            sim::Reply r;
            r.slot = slot;
            r.model = u.model;
            r.temps = {121, 122, 123, 124, 125, 126};
            r.pair4 = 100;
            r.pair5 = 90;
            r.status = u.status;
            r.phase = u.phase;
            const std::string bytes = sim::encodeReply(r);
            line_.write(QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
    }
    testing_support::PtyLink line_;
    QTimer timer_;
    QByteArray pending_;
};

QString line(const QString& event, const QString& subject = {}, const QString& details = {}) {
    return event + " | " + subject + " | " + details;
}

}  // namespace

// The program with its minute logger, on a set clock.
class LoggingProgramTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        records::ResetLogger();
        Hooks.MinuteTick = RecordMinute;
        Hooks.LoggerStatus = records::Status;
        platform::setNow(QDateTime(QDate(2026, 12, 13), QTime(10, 4, 10)));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        platform::setNow({});
    }
};

class CycleTrailTest : public LoggingProgramTest {
  protected:
    void TearDown() override {
        LoggingProgramTest::TearDown();
        controllers.reset();
    }
    // KVS controllers at the given slots, polled twenty times faster than the program
    // does; the minute tick left to the test. Those `running` show a cycle from before the
    // program starts.
    Form1& start(std::initializer_list<int> atSlots, std::initializer_list<int> running = {},
                 const QByteArray& folder = "C:\\ZUNO\\") {
        controllers = std::make_unique<Controllers>(platform::comDevice(1));
        std::array<int, 6> models{};
        for (int s : atSlots) {
            models[std::size_t(s - 1)] = KVS;
            controllers->units[std::size_t(s)].model = KVS;
        }
        for (int s : running) controllers->units[std::size_t(s)].status = 1;
        for (int s : running) controllers->units[std::size_t(s)].phase = 3;
        writeConfig(configText(models, folder));
        PollSpeedup = 20;
        Form1& f = Form1::get();
        f.Timer2.stop();
        for (int s : atSlots)
            EXPECT_TRUE(waitFor([s] { return MissedPolls[s] == 0 && Temp1[s] > 0; }));
        return f;
    }
    Controllers::Unit& unit(int slot) { return controllers->units[std::size_t(slot)]; }
    // The controller shows `status` and the program has seen it.
    void show(int slot, int status, int phase = 3) {
        unit(slot).status = status;
        unit(slot).phase = phase;
        EXPECT_TRUE(waitFor([=] {
            return CycleStatus[slot] == status && CyclePhase[slot] == phase &&
                   MissedPolls[slot] == 0;
        }));
    }
    void minute() {
        Form1::get().Timer2_Timer();
        platform::advanceNow(60);
    }
    // The data file's name without the program's folder (C:\ZUNO\).
    static QString fileOf(int slot) { return DataFileName[slot].section('\\', -1); }
    // The trail's lines about cycles and silences.
    static QStringList cycleLines() {
        QStringList out;
        for (const QString& l : trail::lines())
            if (QStringList{"início de ciclo", "fim de ciclo", "sem comunicação",
                            "comunicação restabelecida", "comunicação suspensa",
                            "comunicação retomada"}
                    .contains(l.section(" | ", 0, 0)))
                out << l;
        return out;
    }
    // The band of a file's report but its last two lines, the chain's head.
    static QStringList bandOf(const QString& file) {
        const records::CycleTrail t = records::ReadCycleTrail(file);
        const QStringList lines = t.lines();
        EXPECT_EQ(lines.mid(lines.size() - 2), records::TrailHeadText(t.head));
        return lines.mid(0, lines.size() - 2);
    }
    // The slot's cycle file as the report windows show it: its records and the band.
    static void expectReport(int slot, qsizetype records, const QStringList& band) {
        const std::optional<records::DataFile> data = records::readDataFile(DataFileName[slot]);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->records.size(), records);
        EXPECT_EQ(trail::text(bandOf(DataFileName[slot])), trail::text(band));
    }
    // "OK" of the port window for COM2, which is missing: its question stays open for as
    // many minutes of the main window's own minute timer, then takes the answers.
    void changeToMissingPort(int minutes, const QList<platform::Answer>& answers) {
        QFile::remove(platform::comDevice(2));
        QFile::link(prefix.path() + "/no-such-device", platform::comDevice(2));
        dialogs->whileShown = [this, minutes](const platform::ScriptedDialogs::Shown& box) {
            if (!box.text.startsWith("Porta serial COM2")) return;
            dialogs->whileShown = {};
            QTimer& clock = Form1::get().Timer2;
            ASSERT_TRUE(clock.isActive()) << "no minute beneath the question";
            clock.stop();
            for (int i = 0; i < minutes; ++i) minute();
        };
        dialogs->answers = answers;
        Form1::get().PortaSerial->trigger();
        Form6::get().Option2->click();
        Form6::get().Command1->click();
    }
    std::unique_ptr<Controllers> controllers;
    const QString kvs1 = QStringLiteral("controlador 1 KVS");
    const QString kvs2 = QStringLiteral("controlador 2 KVS");
};

// Concluded: the file of the cycle named, a silence within it listed, a restart of the
// main window on a port change in between; then a cycle too short for a minute record,
// which names no file (the earlier cycle's is not its own).
TEST_F(CycleTrailTest, ConcludedWithItsFileAndSilencesAndAShortOneWithout) {
    Form1& f = start({1});
    show(1, 1, 2);
    minute();
    minute();
    const QString file = fileOf(1);
    ASSERT_FALSE(file.isEmpty());
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(150));  // heard at 10:06
    unit(1).silent = true;
    ASSERT_TRUE(waitFor([&] { return f.silenceAlarm(1); }));
    platform::advanceNow(3 * 60);  // 10:09
    unit(1).silent = false;
    show(1, 2);
    Form1::get().PortaSerial->trigger();
    Form6::get().Command1->click();  // the same port: the main window restarts
    ASSERT_TRUE(Form1::get().Comm1.PortOpen());
    Form1::get().Timer2.stop();
    show(1, 3, 8);  // drying: run to its end
    minute();
    show(1, 99);

    platform::advanceNow(10 * 60);  // 10:20
    show(1, 0, 9);
    show(1, 99);  // within the minute
    EXPECT_EQ(
        trail::text(cycleLines()),
        trail::text(QStringList(
            {line("início de ciclo", kvs1, "estado 1, fase 2"),
             line("sem comunicação", kvs1,
                  "ciclo em andamento, arquivo " + file + ", sem resposta desde 10:06"),
             line("comunicação restabelecida", kvs1,
                  "ciclo em andamento, arquivo " + file + ", sem comunicação entre 10:06 e 10:09"),
             line("fim de ciclo", kvs1,
                  "concluído, arquivo " + file + ", sem comunicação entre 10:06 e 10:09"),
             line("início de ciclo", kvs1, "estado 0, fase 9"),
             line("fim de ciclo", kvs1, "concluído")})));
    EXPECT_EQ(fileOf(1), file);
}

// The program starts under a running cycle and says it was already under way; the cycle's
// silences are kept in its own lines, so that a stop that writes no end line (a crash)
// still leaves them in the band of its report, the last one open until its last record.
TEST_F(CycleTrailTest, ACrashKeepsTheSilencesOfTheCycleLines) {
    Form1& f = start({1, 2}, {1});
    show(2, 1);  // begun under the program
    minute();
    minute();
    const QString file = fileOf(1);
    const auto heardNow = [] {
        platform::WaitUntil([] { return false; }, std::chrono::milliseconds(150));
    };
    heardNow();  // 10:06
    unit(1).silent = true;
    ASSERT_TRUE(waitFor([&] { return f.silenceAlarm(1); }));
    platform::advanceNow(3 * 60);  // 10:09
    unit(1).silent = false;
    show(1, 1, 5);
    minute();
    heardNow();             // 10:10
    unit(1).silent = true;  // its alarm still stands: the line tells the silence
    ASSERT_TRUE(waitFor([] { return cycleLines().size() == 5; }));
    minute();
    minute();  // the last record, 10:11
    const QString in = "ciclo em andamento, arquivo " + file;
    EXPECT_EQ(
        trail::text(cycleLines()),
        trail::text(QStringList(
            {line("início de ciclo", kvs1,
                  "estado 1, fase 3, já em andamento ao iniciar o programa"),
             line("início de ciclo", kvs2, "estado 1, fase 3"),
             line("sem comunicação", kvs1, in + ", sem resposta desde 10:06"),
             line("comunicação restabelecida", kvs1, in + ", sem comunicação entre 10:06 e 10:09"),
             line("sem comunicação", kvs1, in + ", sem resposta desde 10:10")})));

    // The process gone: no end line, nothing running.
    Form1::unload();
    LoggingActive.fill(0);
    expectReport(1, 5,
                 {records::NoOutcomeText(), records::SilenceText("10:06", "10:09"),
                  records::SilenceText("10:10", "10:11"), records::kTrailAgrees});
}

// The data folder refuses the cycle's records until after its end: the end line says that
// nothing of its file is on the disk.
TEST_F(CycleTrailTest, AnEndSaysItsFileWasNotWrittenWhenNothingOfItIsOnTheDisk) {
    start({1}, {}, "C:\\DADOS\\");
    const QString folder = prefix.path() + "/drive_c/DADOS";
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);  // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    show(1, 1);
    minute();
    const QString file = fileOf(1);
    ASSERT_FALSE(file.isEmpty());
    show(1, 3, 8);
    show(1, 99);
    ASSERT_TRUE(QFile::remove(folder));
    minute();  // the folder back: the trail, then the records held
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList(
                  {line("início de ciclo", kvs1, "estado 1, fase 3"),
                   line("fim de ciclo", kvs1, "concluído, arquivo " + file + ", não gravado")})));
    const std::optional<records::DataFile> data = records::readDataFile(DataFileName[1]);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->records.size(), 1);
}

// Aborted: "Aborta Ciclo" delivered ends the cycle, whatever the controller showed first.
TEST_F(CycleTrailTest, AbortedByTheOperator) {
    start({1});
    show(1, 1);
    minute();
    const QString file = fileOf(1);
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(Form8::loaded());
    QTest::mouseClick(Form8::get().Command3, Qt::LeftButton);
    ASSERT_TRUE(exchangeEnds());
    EXPECT_EQ(CycleStatus[1], 99);
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList({line("início de ciclo", kvs1, "estado 1, fase 3"),
                                       line("fim de ciclo", kvs1, "abortado, arquivo " + file)})));
    EXPECT_TRUE(trail::lines().contains(
        line("resultado do comando", kvs1, "Aborta Ciclo, código 8, entregue")));
}

// Communication lost: silent while running, heard again with no cycle: its end was not
// seen; the silence runs to the end line.
TEST_F(CycleTrailTest, CommunicationLostWhenTheEndFellInASilence) {
    Form1& f = start({1});
    show(1, 1);
    minute();
    const QString file = fileOf(1);
    unit(1).silent = true;  // last heard at 10:04
    ASSERT_TRUE(waitFor([&] { return f.silenceAlarm(1); }));
    platform::advanceNow(26 * 60);  // 10:31
    unit(1).status = 99;
    unit(1).silent = false;
    ASSERT_TRUE(waitFor([] { return CycleStatus[1] == 99; }));
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList(
                  {line("início de ciclo", kvs1, "estado 1, fase 3"),
                   line("sem comunicação", kvs1,
                        "ciclo em andamento, arquivo " + file + ", sem resposta desde 10:04"),
                   line("comunicação restabelecida", kvs1,
                        "sem ciclo em andamento, arquivo " + file +
                            ", sem comunicação entre 10:04 e 10:31"),
                   line("fim de ciclo", kvs1,
                        "comunicação perdida, arquivo " + file +
                            ", sem comunicação entre 10:04 e 10:31")})));
}

// The program leaves under two running cycles: the one still heard ends "programa
// encerrado", the silent one "comunicação perdida"; the stop is the last line, and a
// controller stopped and silent is told at "Off Line".
TEST_F(CycleTrailTest, ProgramLeftUnderRunningCycles) {
    Form1& f = start({1, 2, 3});
    show(1, 1);
    show(2, 1);
    unit(2).silent = true;
    unit(3).silent = true;
    ASSERT_TRUE(waitFor([&] { return f.silenceAlarm(2) && f.Label5[2]->text() == "Off Line"; }));
    platform::advanceNow(5 * 60);  // 10:09
    platform::useScriptedDialogs().answers = {platform::Answer::Yes};
    f.exit->trigger();
    ASSERT_TRUE(Form1::programEnded());
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList(
                  {line("início de ciclo", kvs1, "estado 1, fase 3"),
                   line("início de ciclo", kvs2, "estado 1, fase 3"),
                   line("sem comunicação", kvs2, "ciclo em andamento, sem resposta desde 10:04"),
                   line("sem comunicação", "controlador 3 KVS", "sem ciclo em andamento"),
                   line("fim de ciclo", kvs1, "programa encerrado"),
                   line("fim de ciclo", kvs2,
                        "comunicação perdida, sem comunicação entre 10:04 e 10:09")})));
    EXPECT_EQ(trail::lines().last(), line("programa encerrado"));
}

// The port chosen is missing and its question stays open for three minutes: the cycle's
// minutes go on in its file, unheard, and the trail, the outcome and the band say so.
TEST_F(CycleTrailTest, MinutesUnderAMissingPortAreUnheard) {
    start({1});
    show(1, 1);
    minute();
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(150));  // heard at 10:05
    const QString file = fileOf(1);
    changeToMissingPort(3, {platform::Answer::Yes, platform::Answer::Yes});  // then COM1
    ASSERT_TRUE(Form1::get().Comm1.PortOpen());
    Form1::get().Timer2.stop();
    show(1, 3, 8);  // 10:08, drying
    show(1, 99);
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList(
                  {line("início de ciclo", kvs1, "estado 1, fase 3"),
                   line("comunicação suspensa", {}, "porta fechada"),
                   line("comunicação retomada", {}, "porta aberta"),
                   line("fim de ciclo", kvs1,
                        "concluído, arquivo " + file + ", sem comunicação entre 10:05 e 10:08")})));
    expectReport(1, 4,
                 {records::OutcomeText("concluído"), records::SilenceText("10:05", "10:08"),
                  records::kTrailAgrees});
}

// The operator gives up at that question: the cycle ends with the program, unheard since.
TEST_F(CycleTrailTest, LeavingAtAMissingPortEndsTheCycleUnheard) {
    start({1});
    show(1, 1);
    minute();
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(150));  // heard at 10:05
    const QString file = fileOf(1);
    changeToMissingPort(2, {platform::Answer::No});
    ASSERT_TRUE(Form1::programEnded());
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList({line("início de ciclo", kvs1, "estado 1, fase 3"),
                                       line("comunicação suspensa", {}, "porta fechada"),
                                       line("fim de ciclo", kvs1,
                                            "programa encerrado, arquivo " + file +
                                                ", sem comunicação entre 10:05 e 10:07")})));
    EXPECT_EQ(trail::lines().last(), line("programa encerrado"));
    expectReport(1, 3,
                 {records::OutcomeText("programa encerrado"),
                  records::SilenceText("10:05", "10:07"), records::kTrailAgrees});
}

// The installation window holds the polls while the controller ends its cycle: the
// minutes recorded meanwhile are unheard, and the end was not seen.
TEST_F(CycleTrailTest, MinutesUnderHeldPollingAreUnheard) {
    Form1& f = start({1});
    show(1, 1);
    minute();
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(150));  // heard at 10:05
    const QString file = fileOf(1);
    testing_support::once([] { return form21::loaded() && form21::get().isVisible(); },
                          [] {
                              QTest::keyClicks(form21::get().Text1, "7049");
                              QTest::keyClick(form21::get().Text1, Qt::Key_Return);
                          });
    f.Autoclaves->trigger();
    ASSERT_TRUE(Form7::loaded());
    unit(1).status = 99;
    for (int i = 0; i < 3; ++i) minute();
    Form7::get().Command2->click();  // "Cancela", 10:08
    ASSERT_TRUE(waitFor([] { return CycleStatus[1] == 99; }));
    EXPECT_EQ(
        trail::text(cycleLines()),
        trail::text(QStringList({line("início de ciclo", kvs1, "estado 1, fase 3"),
                                 line("comunicação suspensa", {}, "janela de instalação aberta"),
                                 line("comunicação retomada", {}, "janela de instalação fechada"),
                                 line("fim de ciclo", kvs1,
                                      "comunicação perdida, arquivo " + file +
                                          ", sem comunicação entre 10:05 e 10:08")})));
    expectReport(1, 4,
                 {records::OutcomeText("comunicação perdida"),
                  records::SilenceText("10:05", "10:08"), records::kTrailAgrees});
}

// A cycle ended and the next begun between two minute ticks: the poll saw the end, so the
// next cycle's records go to a file of its own, each file with its own end line and band.
TEST_F(CycleTrailTest, ACycleRestartedWithinTheMinuteGetsItsOwnFile) {
    start({1});
    show(1, 1, 2);
    minute();
    show(1, 1, 8);
    minute();
    const QString first = DataFileName[1];
    show(1, 99);
    show(1, 1, 2);  // within the minute
    minute();
    show(1, 1, 8);
    minute();
    const QString second = DataFileName[1];
    show(1, 99);
    ASSERT_NE(second, first);
    EXPECT_EQ(trail::text(cycleLines()),
              trail::text(QStringList(
                  {line("início de ciclo", kvs1, "estado 1, fase 2"),
                   line("fim de ciclo", kvs1, "concluído, arquivo " + first.section('\\', -1)),
                   line("início de ciclo", kvs1, "estado 1, fase 2"),
                   line("fim de ciclo", kvs1, "concluído, arquivo " + second.section('\\', -1))})));
    for (const QString& file : {first, second}) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<records::DataFile> data = records::readDataFile(file);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->records.size(), 2);
        EXPECT_EQ(trail::text(bandOf(file)),
                  trail::text({records::OutcomeText("concluído"), records::kTrailAgrees}));
    }
}

// Cycles run by zuno-sim through the real line, one case a fresh program: the outcome comes
// from what the controller showed, and the report's band says the same.
struct OutcomeCase {
    const char* name;
    int model;
    const char* sim;  // --slot 1=...
    enum End { RunsOut, PanelAbort, ProgramAbort } end;
    int atPhase;  // where the abort comes
    const char* outcome;
};

class CycleOutcomeTest : public LoggingProgramTest,
                         public testing::WithParamInterface<OutcomeCase> {};

TEST_P(CycleOutcomeTest, OutcomeIsWhatTheControllerShowed) {
    const OutcomeCase& c = GetParam();
    writeConfig(configText({c.model, 0, 0, 0, 0, 0}));
    // Every step a second long; an abort phase a quarter of one.
    sim = std::make_unique<testing_support::SimProcess>(
        platform::comDevice(1), QStringList{"--slot", c.sim, "--phase-seconds", "1"});
    ASSERT_TRUE(sim->ready());
    PollSpeedup = 20;
    Form1& f = Form1::get();
    f.Timer2.stop();
    ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0 && Temp1[1] > 0; }, 8000));
    sim->command("start 1 1");
    ASSERT_TRUE(waitFor([] { return CycleStatus[1] != 99; }));
    f.Timer2_Timer();  // a record: the cycle has its file
    const QString file = DataFileName[1];
    ASSERT_FALSE(file.isEmpty());
    f.estadoButton(1)->click();
    displays::DisplayWindow* display = displays::Display(c.model);
    ASSERT_TRUE(display);
    QString shown;  // the phase the display showed last
    if (c.end != OutcomeCase::RunsOut) {
        ASSERT_TRUE(waitFor([&] { return CyclePhase[1] == c.atPhase; }, 15000));
        display->Timer1_Timer();
        shown = display->Label26->text();
        if (c.end == OutcomeCase::PanelAbort) {
            sim->command("abort 1");
        } else {
            QTest::mouseClick(display->Command3, Qt::LeftButton);
            ASSERT_TRUE(exchangeEnds());
        }
    }
    ASSERT_TRUE(waitFor([] { return CycleStatus[1] == 99; }, 30000));
    const QString outcome = QString::fromUtf8(c.outcome).arg(shown);
    EXPECT_EQ(trail::lines().filter(QRegularExpression("^fim de ciclo ")),
              QStringList(line("fim de ciclo", audit::Subject(1),
                               outcome + ", arquivo " + file.section('\\', -1))));
    const QStringList band = records::ReadCycleTrail(file).lines();
    ASSERT_FALSE(band.isEmpty());
    EXPECT_EQ(band.first(), records::OutcomeText(outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CycleOutcomeTest,
    testing::Values(OutcomeCase{"KvsRunsOut", KVS, "1=KVS", OutcomeCase::RunsOut, -1, "concluído"},
                    OutcomeCase{"KvsAbortedAtItsPanel", KVS, "1=KVS", OutcomeCase::PanelAbort, 7,
                                "interrompido no controlador (última fase: %1)"},
                    OutcomeCase{"WasherAbortedAtItsPanelWhileCooling", RT58HW, "1=RT-58HW",
                                OutcomeCase::PanelAbort, 3,
                                "interrompido no controlador (última fase: %1)"},
                    OutcomeCase{"Gzo1AbortedAtItsPanel", GZO1, "1=GZO1", OutcomeCase::PanelAbort, 6,
                                "abortado"},
                    OutcomeCase{"KvsAbortedByTheProgram", KVS, "1=KVS", OutcomeCase::ProgramAbort,
                                7, "abortado"}),
    [](const testing::TestParamInfo<OutcomeCase>& p) { return std::string(p.param.name); });
