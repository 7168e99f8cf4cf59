// What the operator does goes into the audit trail: commands and their outcomes, preset
// read-backs and sends, the access gate, the installation, port and data folder, read
// back from the journal files; and the program's start and stop, with a stop the trail
// lacks told at the next start.
#include <gtest/gtest.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "displays/forms.h"
#include "platform/events.h"
#include "programfixture.h"
#include "trailfixture.h"

using namespace ZUNO1;
using platform::Answer;
using testing_support::once;
using testing_support::waitFor;

namespace {

// Arms a one-shot answer for the password window: once it is loaded and visible, the password is
// typed into Text1 and Return confirms it. Callers arm it before the action that opens the window,
// so the answer is ready when the window appears.
void answerGate(const char* password) {
    once([] { return form21::loaded() && form21::get().isVisible(); },
         [password] {
             form21& f = form21::get();
             QTest::keyClicks(f.Text1, password);
             QTest::keyClick(f.Text1, Qt::Key_Return);
         });
}

// Builds a line in the form trail::lines gives each journal entry. An empty subject or empty
// details still leave both separators, so line("tempo da senha esgotado") gives "tempo da senha
// esgotado |  | ".
QString line(const QString& event, const QString& subject = {}, const QString& details = {}) {
    return event + " | " + subject + " | " + details;
}

// The configuration's hashes left out, where a test does not know them.
QStringList masked(QStringList lines) {
    // Built once per process. It matches exactly 64 lowercase hex digits after "sha256 ", so any
    // line carrying the configuration's hash compares equal whatever content was written.
    static const QRegularExpression hash("sha256 [0-9a-f]{64}");
    for (QString& l : lines) l.replace(hash, "sha256 …");
    return lines;
}

// Masked line for each save of the configuration. Its real hash changes with the content, so cases
// compare only this form.
const QString kConfigWritten = QStringLiteral("configuração gravada |  | sha256 …");

// Subject the trail gives to slot 1 while it holds the TERMA controller configured below.
const QString kSlot1 = QStringLiteral("controlador 1 TERMA");

}  // namespace

// Adds a restart helper to ProgramTest. The Brazilian Portuguese locale is held for the whole
// test, so the decimal fields typed below use a comma, as in "181,0".
class TrailTest : public ProgramTest {
  protected:
    // The program started as a new process; with `stop`, left by "Sai&r".
    void run(bool stop) {
        // Unloading the main window and clearing the ended flag before get() makes that call load
        // everything afresh, as a new process would.
        Form1::unload();
        Form1::resetProgramEnded();
        audit::ResetJournal();  // a new process remembers nothing
        Form1& f = Form1::get();
        f.Timer1.stop();
        if (!stop) return;
        // The exit asks before quitting; one queued Yes answers it, and the assertion checks the
        // exit went through to its end.
        dialogs->answers = {Answer::Yes};
        f.exit->trigger();  // "Sai&r"
        ASSERT_TRUE(Form1::programEnded());
    }
    testing_support::ScopedLocale brazil{QLocale(QLocale::Portuguese, QLocale::Brazil)};
};

// Each thing the operator does, as the lines it adds to the trail (the controllers' own
// events, silences and cycles, left aside here).
TEST_F(TrailTest, WhatTheOperatorDoesIsJournaled) {
    // Slot 1 holds TERMA and the other five slots are empty. The password noted here is the one
    // the gates below accept.
    writeConfig(configText({TERMA, 0, 0, 0, 0, 0}));  // password 7049
    // Starts the simulated controller as its own process on COM1's device, serving slot 1. The
    // abort case later counts the frames it received by command code.
    sim = std::make_unique<testing_support::SimProcess>(
        platform::comDevice(1), QStringList{"--slot", "1=TERMA", "--trace"});
    ASSERT_TRUE(sim->ready());
    ASSERT_TRUE(Form1::get().Comm1.PortOpen());
    // Waits up to 8 s for slot 1 to answer polls and report a temperature. Only after that is the
    // start-up trail compared.
    ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0 && Temp1[1] > 0; }, 8000));
    // The trail so far holds only two lines: the start, naming the controllers and the real
    // configuration hash, and the port opening.
    EXPECT_EQ(trail::text(trail::lines()),
              trail::text(QStringList({line("programa iniciado", {},
                                            "controladores 1 TERMA, sha256 " + ConfigFileHash()),
                                       line("porta aberta", {}, "COM1")})));
    // Opens slot 1's status display. Per the expected lines, Command2 sends "Inicia Ciclo" (code
    // 1) and Command3 sends "Aborta Ciclo" (code 8).
    Form1::get().estadoButton(1)->click();
    ASSERT_TRUE(form15::loaded());
    const auto display = [] { return &form15::get(); };
    const auto start = [&] { QTest::mouseClick(display()->button("Command2"), Qt::LeftButton); };

    // A case acts once and lists, in order, the lines it must add to the trail.
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList expected;
    };
    const QString start1 = QStringLiteral("Inicia Ciclo, código 1");
    const QString abort8 = QStringLiteral("Aborta Ciclo, código 8");
    const Case cases[] = {
        {"command delivered",
         start,
         {line("comando", kSlot1, start1),
          line("resultado do comando", kSlot1, start1 + ", entregue")}},
        {"command interrupted by an abort",
         [&] {
             // Counts the code-1 frames slot 1 had before. The abort click is armed to fire only
             // once the new start frame is on the line, which yields the "interrompido" outcome.
             const int before = sim->framesWithCode(1, 1);
             once([&, before] { return sim->framesWithCode(1, 1) > before; },
                  [&] { QTest::mouseClick(display()->Command3, Qt::LeftButton); });
             start();
         },
         {line("comando", kSlot1, start1), line("comando", kSlot1, abort8),
          line("resultado do comando", kSlot1,
               start1 + ", interrompido por Aborta Ciclo do controlador 1"),
          line("resultado do comando", kSlot1, abort8 + ", entregue")}},
        {"command not answered",
         [&] {
             // The silenced controller leaves the start unanswered until the exchange gives up.
             // Speech is then restored, and the case waits for polls to succeed so the next case
             // starts on a live line.
             sim->command("silent 1");
             start();
             exchangeEnds();
             sim->command("speak 1");
             ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0; }, 5000));
         },
         {line("comando", kSlot1, start1),
          line("resultado do comando", kSlot1, start1 + ", enviado sem confirmação")}},
        {"command refused under the installation window",
         [&] {
             // Opening the installation window through the gate suspends communication, so the
             // start is refused. Command2 closes the window, and communication resumes.
             answerGate("7049");
             Form1::get().Autoclaves->trigger();
             ASSERT_TRUE(Form7::loaded());
             start();
             Form7::get().Command2->click();
         },
         {line("comunicação suspensa", {}, "janela de instalação aberta"),
          line("comando", kSlot1, start1),
          line("resultado do comando", kSlot1,
               start1 + ", recusado: comunicação parada pela janela de instalação"),
          line("comunicação retomada", {}, "janela de instalação fechada")}},
        {"presets read back, the controller's password left out",
         [] {
             // Opening the presets reads all three parameters back. The third is the controller's
             // password, which the trail shows as "(senha)" rather than its value.
             answerGate("7049");
             Form1::get().presetsButton(1)->click();
             ASSERT_TRUE(form16::loaded());
         },
         {line("parâmetros lidos", kSlot1, "3 de 3 lidos: 1=1800, 2=200, 3=(senha)")}},
        {"presets sent, old and new",
         [] {
             // Uses the panel left open by the previous case. "181,0" is sent as 1810, one decimal
             // scaled by ten, just as 1800 was read for 180,0. A new Text11 is reported only as
             // "senha alterada".
             presets::PresetPanel& w = form16::get();
             w.field("Text1")->setText("181,0");
             w.field("Text11")->setText("4321");
             QTest::mouseClick(w.Command3, Qt::LeftButton);
         },
         {line("parâmetros enviados", kSlot1,
               "3 de 3 enviados: 1: 1800 → 1810, 2: 200 → 200, 3: senha alterada")}},
        {"presets sent again: what the controller holds now is the old value",
         [] {
             // The old value shown is 1810, what the previous send left in the controller. With
             // Text11 untouched the password is "senha mantida".
             presets::PresetPanel& w = form16::get();
             w.field("Text1")->setText("180,5");
             QTest::mouseClick(w.Command3, Qt::LeftButton);
         },
         {line("parâmetros enviados", kSlot1,
               "3 de 3 enviados: 1: 1810 → 1805, 2: 200 → 200, 3: senha mantida")}},
        {"wrong password at a slot's presets",
         [] {
             // A wrong password is journaled together with the place that asked for it, and no
             // presets are read.
             answerGate("5555");
             Form1::get().presetsButton(1)->click();
         },
         {line("senha incorreta", {}, "em: Presets do controlador 1 TERMA")}},
        {"wrong password at the installation",
         [] {
             answerGate("5555");
             Form1::get().Autoclaves->trigger();
         },
         {line("senha incorreta", {}, "em: Configuração → Controladores")}},
        {"password window timed out",
         [] {
             // Fires the password window's timer by hand, so the gate times out without waiting
             // for it.
             once([] { return form21::loaded() && form21::get().isVisible(); },
                  [] { form21::get().Timer1_Timer(); });
             Form1::get().presetsButton(1)->click();
         },
         {line("tempo da senha esgotado")}},
        {"installation changed",
         [] {
             // Sets slot 2 to PRX-T, changes the transducer scale (per the expected line, 3 bar to
             // 5 bar) and types a new password before saving. All differences go into one
             // "instalação alterada" line after the write.
             answerGate("7049");
             Form1::get().Autoclaves->trigger();
             ASSERT_TRUE(Form7::loaded());
             Form7& w = Form7::get();
             w.option(2, PRXT)->click();
             w.Option32->click();
             w.Text1->clear();
             QTest::keyClicks(w.Text1, "4321");
             w.Command1->click();
         },
         {line("comunicação suspensa", {}, "janela de instalação aberta"), kConfigWritten,
          line("instalação alterada", {},
               "controlador 2: Não Instalado → PRX-T, escala do transdutor: 3 bar → 5 bar, "
               "senha alterada"),
          line("comunicação retomada", {}, "janela de instalação fechada")}},
        {"port changed, COM2 missing, back to COM1",
         [this] {
             // Choosing COM2 saves and closes the port. The two Yes answers are for the questions
             // raised when COM2 cannot be opened, after which the program saves again and reopens
             // COM1.
             dialogs->answers = {Answer::Yes, Answer::Yes};  // select another: COM1
             Form1::get().PortaSerial->trigger();
             Form6::get().Option2->click();
             Form6::get().Command1->click();
             ASSERT_TRUE(Form1::get().Comm1.PortOpen());
         },
         {kConfigWritten, line("porta alterada", {}, "COM1 → COM2"),
          line("comunicação suspensa", {}, "porta fechada"), kConfigWritten,
          line("porta alterada", {}, "COM2 → COM1"), line("porta aberta", {}, "COM1"),
          line("comunicação retomada", {}, "porta aberta")}},
        {"data folder changed: the trail goes on in the new folder",
         [this] {
             // The queued input answers the folder prompt. From this case on, trail::folder()
             // resolves to the new folder.
             dialogs->inputs = {"C:\\DADOS\\"};
             Form1::get().atalho->trigger();
         },
         {line("pasta de dados alterada", {}, "C:\\ZUNO\\ → C:\\DADOS\\")}},
    };
    // Events raised by the controllers and the line themselves. Their timing is not the
    // operator's, so lines with these events are dropped before comparing.
    const QStringList theirs = {"sem comunicação", "comunicação restabelecida", "início de ciclo",
                                "fim de ciclo"};
    // Kept so the old folder can be read after the move.
    const QString zunoFolder = trail::folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        const QString folder = trail::folder();
        // Counts the lines already present; only lines after this count belong to the case.
        const qsizetype before = trail::lines().size();
        c.act();
        // Lets any exchange the case started reach its end before the trail is read.
        exchangeEnds();
        const QStringList all = masked(trail::lines());
        // If the case moved the trail to a new folder, everything in that folder comes from this
        // case.
        QStringList added = trail::folder() == folder ? all.mid(before) : all;
        // The part before the first " | " is the event name.
        added.removeIf([&](const QString& l) { return theirs.contains(l.section(" | ", 0, 0)); });
        EXPECT_EQ(trail::text(added), trail::text(c.expected));
    }
    // The old folder's trail ends by naming the new one.
    EXPECT_NE(trail::folder(), zunoFolder);
    // The last case's final expected line, the folder change, must also be the last line left in
    // the old folder.
    EXPECT_EQ(trail::lines(zunoFolder).last(), cases[std::size(cases) - 1].expected.last());
    // Both folders must pass the verifier with exit code 0. Once hashes are masked, no line may
    // contain any of these passwords.
    for (const QString& folder : {zunoFolder, trail::folder()}) {
        EXPECT_EQ(audit::VerifyFolder(folder, {}).exitCode(), 0) << folder.toStdString();
        // No password, typed or held, in clear.
        for (const QString& l : masked(trail::lines(folder)))
            for (const char* secret : {"7049", "5555", "4321", "1234"})
                EXPECT_FALSE(l.contains(secret)) << l.toStdString();
    }
}

// A start after a clean stop tells nothing more; a start after a run that left no stop
// says so; lines the folder refused at the stop are taken back at the next start.
TEST_F(TrailTest, StartsAndStops) {
    // A pseudo-terminal gives COM1 a device, so the port opens and is journaled without a
    // simulator behind it.
    testing_support::PtyLink port(platform::comDevice(1));
    writeConfig(configText({KVS, 0, GZO1, 0, 0, 0}, "C:\\DADOS\\"));
    const QString folder = prefix.path() + "/drive_c/DADOS";
    const QString started = line("programa iniciado", {}, "controladores 1 KVS, 3 GZO1, sha256 …");
    const QString opened = line("porta aberta", {}, "COM1");
    const QString stopped = line("programa encerrado");

    // Three runs: clean, without its stop, clean. The third start first journals "encerramento não
    // registrado", naming the unfinished run's last event, and only then its own start.
    run(true);
    run(false);  // ends without its stop
    run(true);
    QStringList found = masked(trail::lines(folder));
    // Cuts off the time the gap was found, so the notice compares as fixed text.
    for (QString& l : found) l = l.section(", constatado em ", 0, 0);  // the time it was found
    EXPECT_EQ(trail::text(found),
              trail::text(QStringList(
                  {started, opened, stopped, started, opened,
                   line("encerramento não registrado", {}, "último evento: porta aberta"), started,
                   opened, stopped})));

    // The folder refuses the lines of the next run: a file where the folder was.
    QDir(folder).removeRecursively();
    {
        // A plain file at the folder's path keeps the directory from being created, so the next
        // run cannot journal there.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    run(true);
    // After the blocked run nothing is left pending in memory.
    EXPECT_EQ(audit::JournalPending(), 0);  // in the spill file
    // Replaces the blocker with a real folder. The next start writes the held-back lines there
    // before its own.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    run(false);
    // Taken back first; their stop is the last event before this start.
    EXPECT_EQ(trail::text(masked(trail::lines(folder))),
              trail::text(QStringList({started, opened, stopped, started, opened})));
    EXPECT_EQ(audit::VerifyFolder(folder, {}).exitCode(), 0);

    // An unreadable configuration: the installation back to none, in the default folder.
    writeConfig("0\r\n1\r\nlixo\r\n");
    dialogs->answers = {Answer::Ok, Answer::Yes};  // the notice, then COM1
    run(false);
    EXPECT_EQ(
        trail::text(masked(trail::lines())),
        trail::text(QStringList(
            {line("programa iniciado", {}, "nenhum controlador instalado, sha256 …"),
             line("instalação alterada", {}, "arquivo de configuração ilegível: valores iniciais"),
             kConfigWritten, opened})));
}

// ZUNO.CFG as the trail last holds it (each start and each write by the program carry its
// hash) against the file found at the next start: a change made outside is told then, once.
TEST_F(TrailTest, TheConfigurationChangedOutsideTheProgramIsToldAtTheNextStart) {
    testing_support::PtyLink port(platform::comDevice(1));
    writeConfig(configText({KVS, 0, 0, 0, 0, 0}));
    const QString outside = QStringLiteral("configuração alterada fora do programa");
    // Collects every line reporting an outside change, so each case can count what it added.
    const auto changes = [&] { return trail::lines().filter(outside); };

    run(true);
    // Hash of the file on disk, 64 hex digits, which must match what the start line carries.
    const QString first = ConfigFileHash();
    ASSERT_EQ(first.size(), 64);
    EXPECT_EQ(trail::lines().first(),
              line("programa iniciado", {}, "controladores 1 KVS, sha256 " + first));
    // A second start over the same file adds no change line.
    run(true);  // untouched: nothing said
    EXPECT_EQ(trail::text(changes()), trail::text({}));

    struct Case {
        const char* name;
        std::function<void()> between;  // after a stop, before the next start
        bool told;
    };
    const Case cases[] = {
        {"edited outside",
         [&] {
             writeConfig(configText({KVS, TERMA, 0, 0, 0, 0}));
         },
         true},
        {"written by the program while it ran",
         [&] {
             // The program rewrites the file while it runs. The write is journaled with its new
             // hash, so the next start finds the trail and the file in agreement.
             run(false);
             answerGate("7049");
             Form1::get().Autoclaves->trigger();
             ASSERT_TRUE(Form7::loaded());
             Form7::get().option(2, TERMA)->click();
             Form7::get().Command1->click();
             dialogs->answers = {Answer::Yes};
             Form1::get().exit->trigger();
             ASSERT_TRUE(Form1::programEnded());
         },
         false},
        {"removed", [&] { QFile::remove(prefix.zunoDir() + "/ZUNO.CFG"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hash the trail last holds, taken from the file as the last stop left it. The found hash
        // is empty when the file was removed, which the line reports as "nenhum arquivo".
        const QString before = ConfigFileHash();
        c.between();
        const QString found = ConfigFileHash();
        const qsizetype told = changes().size();
        dialogs->answers = {Answer::Yes, Answer::Yes};  // COM1 for a missing file; "Sai&r"
        run(true);
        const QStringList now = changes();
        if (!c.told) {
            EXPECT_EQ(now.size(), told);
            continue;
        }
        // Exactly one new line, naming the hash before and after.
        ASSERT_EQ(now.size(), told + 1);
        EXPECT_EQ(now.last(), line(outside, {},
                                   "sha256 " + before + " → " +
                                       (found.isEmpty() ? QString("nenhum arquivo") : found)));
    }
    EXPECT_EQ(audit::VerifyFolder(trail::folder(), {}).exitCode(), 0);
}

// The line's device gone and back: told with the reason it was lost, and the program
// not listening meanwhile.
TEST_F(TrailTest, ThePortLostAndBack) {
    writeConfig(configText({KVS, 0, 0, 0, 0, 0}));
    // Each call starts a fresh simulator on COM1's device, serving slot 1 as KVS.
    const auto plugIn = [this] {
        sim = std::make_unique<testing_support::SimProcess>(platform::comDevice(1),
                                                            QStringList{"--slot", "1=KVS"});
        ASSERT_TRUE(sim->ready());
    };
    plugIn();
    Form1& f = Form1::get();
    ASSERT_TRUE(waitFor([] { return MissedPolls[1] == 0 && Temp1[1] > 0; }, 8000));
    // Ending the simulator process removes the device, as unplugging the adapter would.
    sim.reset();  // the adapter unplugged
    ASSERT_TRUE(waitFor([&] { return !f.Comm1.PortOpen(); }, 5000));
    // Keeps the port's own error text, which the "porta perdida" line must repeat.
    const QString why = f.Comm1.error();
    EXPECT_FALSE(why.isEmpty());
    plugIn();
    ASSERT_TRUE(waitFor([&] { return f.Comm1.PortOpen(); }, 5000));
    // Keeps only port and suspend/resume lines. Loss, suspension, restoration and resumption must
    // follow the first opening in this order.
    QStringList port = trail::lines();
    port.removeIf([](const QString& l) {
        return !l.startsWith("porta ") && !l.startsWith("comunicação suspensa") &&
               !l.startsWith("comunicação retomada");
    });
    EXPECT_EQ(trail::text(port), trail::text({line("porta aberta", {}, "COM1"),
                                              line("porta perdida", {}, "COM1: " + why),
                                              line("comunicação suspensa", {}, "porta fechada"),
                                              line("porta restabelecida", {}, "COM1"),
                                              line("comunicação retomada", {}, "porta aberta")}));
}
