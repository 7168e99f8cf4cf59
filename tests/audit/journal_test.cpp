// The audit trail: a chain that shows any edit, cut or removal, lines that wait through a
// refusing disk and through an exit, months that follow one another.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "audit/entry.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "audit/verify.h"
#include "platform/clock.h"
#include "platform/durablefile.h"

using namespace audit;
using platform::advanceNow;
using platform::DurableStep;
using platform::SetDurableFault;
using platform::setNow;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class JournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv("ZUNO_PREFIX", prefixDir.path().toLocal8Bit());
        ResetJournal();
        setNow(QDateTime(QDate(2026, 11, 30), QTime(23, 58, 0)));
        SetJournalFolder(folder());
    }
    void TearDown() override {
        SetDurableFault({});
        ResetJournal();
        setNow({});
        qunsetenv("ZUNO_PREFIX");
    }
    QString folder() const { return dir.path() + "/dados"; }
    QString month(int m) const { return folder() + "/" + JournalFileName(QDate(2026, m, 1)); }
    FolderCheck verify() const { return VerifyFolder(folder(), {"*.KVS"}); }
    // Program restart: only what is on the disk is known.
    void restart() {
        ResetJournal();
        SetJournalFolder(folder());
    }
    QTemporaryDir dir, prefixDir;
};

}  // namespace

TEST_F(JournalTest, LinesChainAcrossMonthsAndRestarts) {
    EXPECT_TRUE(Journal("programa iniciado"));
    EXPECT_TRUE(Journal("comando", "controlador 2 KVS", "Iniciar, código 1\nlinha dois"));
    restart();
    EXPECT_EQ(LastJournalEvent(), "comando");
    advanceNow(180);  // into December
    EXPECT_TRUE(Journal("programa encerrado"));

    const QList<QByteArray> nov = contents(month(11)).split('\n');
    ASSERT_EQ(nov.size(), 3);  // two lines and the empty rest after the last line end
    EXPECT_TRUE(nov[1].startsWith("#2 | 2026-11-30T23:58:00"));
    EXPECT_TRUE(
        nov[1].contains(" | comando | controlador 2 KVS | Iniciar, código 1 linha dois | "));
    EXPECT_TRUE(contents(month(12)).contains(" | programa encerrado |  | "));
    const FolderCheck check = verify();
    ASSERT_EQ(check.files.size(), 2);
    for (const FileCheck& f : check.files)
        EXPECT_EQ(f.verdict, Verdict::Ok) << VerdictLine(f).toStdString();
    EXPECT_EQ(check.exitCode(), 0);

    // December's first line follows November's last: November gone, December is told
    // incomplete; November's file in an archive folder vouches for it again.
    const QString archive = dir.path() + "/arquivo-2026";
    QDir().mkpath(archive);
    QFile::rename(month(11), archive + "/" + JournalFileName(QDate(2026, 11, 1)));
    EXPECT_EQ(VerdictLine(verify().files[0]),
              "INCOMPLETO auditoria-2026-12.log linha 1: segue a entrada n.º 2, que não está "
              "nas pastas dadas");
    EXPECT_EQ(verify().exitCode(), 3);
    EXPECT_EQ(VerifyFolder(folder(), {"*.KVS"}, {archive}).exitCode(), 0);
}

TEST_F(JournalTest, EveryFailingWriteStepKeepsTheLinesInOrder) {
    for (const DurableStep step : {DurableStep::MakeFolder, DurableStep::Create, DurableStep::Write,
                                   DurableStep::SyncFile, DurableStep::SyncFolder}) {
        SCOPED_TRACE(int(step));
        QDir(folder()).removeRecursively();
        restart();
        SetDurableFault([step](DurableStep s) { return s == step; });
        EXPECT_FALSE(Journal("um"));
        EXPECT_FALSE(Journal("dois"));
        EXPECT_EQ(JournalPending(), 2);
        SetDurableFault({});
        EXPECT_TRUE(Journal("três"));
        EXPECT_EQ(JournalPending(), 0);
        const QByteArray text = contents(month(11));
        EXPECT_LT(text.indexOf("| um |"), text.indexOf("| dois |"));
        EXPECT_LT(text.indexOf("| dois |"), text.indexOf("| três |"));
        EXPECT_EQ(text.count('\n'), 3);
        EXPECT_EQ(verify().exitCode(), 0);
    }
}

TEST_F(JournalTest, WhatWaitsAtExitIsTakenBackAtTheNextStart) {
    SetDurableFault([](DurableStep) { return true; });
    Journal("porta aberta", {}, "COM1");
    SetDurableFault({});
    // The data folder still refuses (a file in its place); the prefix takes the spill.
    QDir().mkpath(dir.path());
    put(folder(), "não é uma pasta");
    Journal("programa encerrado");
    EXPECT_TRUE(SpillJournal());
    EXPECT_EQ(JournalPending(), 0);

    // A start that ends before the folder takes them (a crash) keeps them spilled, once.
    restart();
    EXPECT_EQ(TakeBackSpilledJournal(), 2);
    EXPECT_FALSE(Journal("programa iniciado"));
    EXPECT_TRUE(SpillJournal());
    restart();
    EXPECT_EQ(TakeBackSpilledJournal(), 3);
    restart();

    QFile::remove(folder());
    advanceNow(60);
    EXPECT_EQ(TakeBackSpilledJournal(), 3);
    EXPECT_TRUE(QFile::exists(prefixDir.path() + "/auditoria-pendente.log"));
    EXPECT_TRUE(Journal("programa iniciado"));
    EXPECT_FALSE(QFile::exists(prefixDir.path() + "/auditoria-pendente.log"));
    const QByteArray text = contents(month(11));
    EXPECT_LT(text.indexOf("porta aberta"), text.indexOf("programa encerrado"));
    EXPECT_LT(text.indexOf("programa encerrado"), text.indexOf("programa iniciado"));
    EXPECT_EQ(text.count("programa iniciado"), 2);
    EXPECT_EQ(text.count('\n'), 4);
    EXPECT_TRUE(text.startsWith("#1 | 2026-11-30T23:58:00"));
    EXPECT_EQ(TakeBackSpilledJournal(), 0);
    EXPECT_EQ(verify().exitCode(), 0);
}

TEST_F(JournalTest, AnEditedRemovedOrCutLineIsCaughtAtItsLine) {
    for (int i = 1; i <= 4; ++i) Journal("evento", {}, QString::number(i));
    const QByteArray good = contents(month(11));
    const QList<QByteArray> lines = good.split('\n');
    const qsizetype thirdStart = good.indexOf(lines[2]);

    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 line;
    };
    QByteArray edited = good;
    edited[thirdStart + 40] = '9';
    QByteArray swapped = lines[0] + '\n' + lines[2] + '\n' + lines[1] + '\n' + lines[3] + '\n';
    QByteArray removed = good;
    removed.remove(thirdStart, lines[2].size() + 1);
    const std::vector<Case> cases{
        {"edited", edited, 3},
        {"swapped", swapped, 3},  // the number that goes back
        {"removed", removed, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(month(11), c.bytes);
        const FileCheck check = verify().files.value(0);
        EXPECT_EQ(check.verdict, Verdict::Altered);
        EXPECT_EQ(check.line, c.line);
        EXPECT_TRUE(
            VerdictLine(check).startsWith("ALTERADO " + JournalFileName(QDate(2026, 11, 1))));
    }
    // Cut at every byte inside the last line (its line end alone is no cut).
    const qsizetype lastStart = good.size() - lines[3].size() - 1;
    for (qsizetype cut = lastStart + 1; cut < good.size() - 1; ++cut) {
        put(month(11), good.left(cut));
        const FileCheck check = verify().files.value(0);
        ASSERT_EQ(check.verdict, Verdict::Altered) << cut;
        EXPECT_EQ(check.line, 4);
    }
    // A cut line is left as it stands: the next line starts on a line of its own, and the
    // chain goes on from the last whole line.
    put(month(11), good.left(good.size() - 10));
    restart();
    EXPECT_TRUE(Journal("depois"));
    const QList<QByteArray> after = contents(month(11)).split('\n');
    ASSERT_EQ(after.size(), 6);
    EXPECT_TRUE(after[4].contains("| depois |"));
    EXPECT_EQ(verify().files.value(0).line, 4);
}

TEST_F(JournalTest, RecordedBytesCatchAnEditedTruncatedOrLengthenedDataFile) {
    const QString data = folder() + "/261130A1.KVS";
    QDir().mkpath(folder());
    const QByteArray header = "1\r\n1\r\n30/11/2026 23:58:00\r\n";
    const QByteArray record = " 1200\r\n 1210\r\n";
    put(data, header + record + record);
    JournalLater(event::Recorded, "controlador 1 KVS",
                 RecordedBytesDetails("261130A1.KVS", 0, 0, header));
    JournalLater(event::Recorded, "controlador 1 KVS",
                 RecordedBytesDetails("261130A1.KVS", 1, header.size(), record));
    JournalLater(
        event::Recorded, "controlador 1 KVS",
        RecordedBytesDetails("C:\\OUTRA\\261130A1.KVS", 2, header.size() + record.size(), record));
    Journal(event::Recorded, "controlador 1 KVS",
            RecordedBytesDetails("261130A1.KVS", 2, header.size() + record.size(), record));
    put(folder() + "/261130B2.KVS", header);
    const FolderCheck good = verify();
    ASSERT_EQ(good.files.size(), 3);
    EXPECT_EQ(VerdictLine(good.files[1]), "OK 261130A1.KVS");
    EXPECT_EQ(good.files[2].verdict, Verdict::Untracked);
    EXPECT_EQ(good.exitCode(), 3);  // not vouched for
    QFile::remove(folder() + "/261130B2.KVS");
    EXPECT_EQ(verify().exitCode(), 0);
    EXPECT_EQ(VerifyDataFile(data).verdict, Verdict::Ok);

    QByteArray edited = header + record + record;
    edited[edited.size() - 4] = '9';
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 line;
    };
    for (const Case& c : std::vector<Case>{{"edited", edited, 6},
                                           {"truncated", header + record, 6},
                                           {"lengthened", header + record + record + record, 8},
                                           {"header", "2" + edited.mid(1), 1}}) {
        SCOPED_TRACE(c.name);
        put(data, c.bytes);
        const FileCheck check = VerifyDataFile(data);
        EXPECT_EQ(check.verdict, Verdict::Altered);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(verify().exitCode(), 1);
    }
    QFile::remove(data);
    EXPECT_EQ(verify().files[1].reason, "arquivo ausente");
}

// A line of another folder's trail goes to that folder's own chain; a folder refusing holds
// back its own lines only, and they keep their folder through an exit.
TEST_F(JournalTest, LinesOfAnotherFolderGoToItsOwnTrail) {
    const QString other = dir.path() + "/antiga";
    const auto otherMonth = [&] { return other + "/" + JournalFileName(QDate(2026, 11, 1)); };
    const auto checked = [](const QString& folder) {
        return VerifyFolder(folder, {"*.KVS"}).exitCode();
    };
    EXPECT_TRUE(Journal("programa iniciado"));
    JournalLaterIn(other, "registro gravado", "controlador 1 KVS", "um");
    EXPECT_TRUE(FlushJournal());
    EXPECT_FALSE(JournalRefuses(other));
    EXPECT_TRUE(contents(otherMonth()).contains("| registro gravado | controlador 1 KVS | um | "));
    EXPECT_FALSE(contents(month(11)).contains("registro gravado"));

    // The other folder refuses: this folder's lines go on, the other's wait, in order.
    put(other + ".tmp", "");
    ASSERT_TRUE(QDir(other).removeRecursively());
    ASSERT_TRUE(QFile::rename(other + ".tmp", other));  // a file in the folder's place
    JournalLaterIn(other, "registro gravado", "controlador 1 KVS", "dois");
    EXPECT_FALSE(Journal("comando"));
    EXPECT_TRUE(JournalRefuses(other));
    EXPECT_FALSE(JournalRefuses(folder()));
    EXPECT_EQ(JournalWaitingFolders(), QStringList{other});
    EXPECT_FALSE(JournalAtOnce(other, {{"registro gravado", "controlador 1 KVS", "três"}}));
    EXPECT_EQ(JournalPending(), 1);  // "três" is not kept
    EXPECT_TRUE(contents(month(11)).contains("| comando |"));

    // Through an exit: back to its own folder once that takes it.
    EXPECT_TRUE(SpillJournal());
    restart();
    EXPECT_EQ(TakeBackSpilledJournal(), 1);
    ASSERT_TRUE(QFile::remove(other));
    EXPECT_TRUE(JournalAtOnce(other, {{"registro gravado", "controlador 1 KVS", "quatro"}}));
    const QByteArray text = contents(otherMonth());
    EXPECT_LT(text.indexOf("| dois |"), text.indexOf("| quatro |"));
    EXPECT_FALSE(text.contains("três"));
    EXPECT_FALSE(contents(month(11)).contains("registro gravado"));
    EXPECT_FALSE(QFile::exists(prefixDir.path() + "/auditoria-pendente.log"));
    EXPECT_EQ(checked(folder()), 0);
    EXPECT_EQ(checked(other), 0);
}

// A power cut leaves the last line cut short; the next start says how many bytes it found
// cut, and only then is the cut line an interrupted write rather than an edit. Cut at every
// byte of the last line.
TEST_F(JournalTest, APowerCutIsToldApartFromAnEdit) {
    for (int i = 1; i <= 4; ++i) Journal("evento", {}, QString::number(i));
    const QByteArray good = contents(month(11));
    const qsizetype lastStart = good.lastIndexOf('\n', good.size() - 2) + 1;
    for (qsizetype cut = lastStart + 1; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        QFile::remove(month(11));
        put(month(11), good.left(cut));
        restart();
        EXPECT_TRUE(JournalUncleanStop());
        EXPECT_TRUE(Journal("programa iniciado"));
        const FolderCheck check = verify();
        EXPECT_EQ(check.exitCode(), 0);
        const QString cutBytes = QString::number(good.size() - 1 - cut);
        if (cut == good.size() - 1) {  // only its line end lost: the line is whole
            EXPECT_EQ(VerdictLine(check.files.value(0)), "OK auditoria-2026-11.log");
            continue;
        }
        ASSERT_EQ(check.files.size(), 2);
        EXPECT_EQ(VerdictLine(check.files[0]),
                  "INTERROMPIDO auditoria-2026-11.log linha 4: escrita interrompida por uma "
                  "queda (" +
                      QString::number(cut - lastStart) + " bytes)");
        EXPECT_EQ(check.files[1].verdict, Verdict::Ok);
        EXPECT_TRUE(
            contents(month(11)).contains("| encerramento não registrado |  | "
                                         "último evento: evento, constatado em "));
    }
    // The same cut with no start after it, or a start that found another length, or a
    // line in the middle: altered.
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 line;
    };
    const qsizetype secondEnd = good.indexOf('\n', good.indexOf('\n') + 1);
    put(month(11), good.left(good.size() - 20));
    restart();
    Journal("programa iniciado");
    const QByteArray notSaid = contents(month(11));
    put(month(11), good.left(good.size() - 20));
    restart();
    JournalUncleanStop();
    Journal("programa iniciado");
    QByteArray otherLength = contents(month(11));
    otherLength.replace("linha interrompida: ", "linha interrompida: 1");
    for (const Case& c : std::vector<Case>{
             {"no start told it", notSaid, 4},
             {"another length told", otherLength, 4},
             {"a middle line cut", good.left(secondEnd - 20) + good.mid(secondEnd), 2}}) {
        SCOPED_TRACE(c.name);
        put(month(11), c.bytes);
        EXPECT_EQ(verify().files.value(0).verdict, Verdict::Altered);
        EXPECT_EQ(verify().files.value(0).line, c.line);
        EXPECT_EQ(verify().exitCode(), 1);
    }
}

// Records a data file took after its last trail line (the power went between the two
// writes) are vouched for as found at the next start.
TEST_F(JournalTest, RecordsWrittenBeforeTheirLineAreRecoveredAtTheNextStart) {
    const QString data = folder() + "/261130A1.KVS";
    QDir().mkpath(folder());
    const QByteArray header = "1\r\n1\r\n30/11/2026 23:58:00\r\n";
    const QByteArray record = " 1200\r\n 1210\r\n";
    put(data, header);
    Journal("programa iniciado");
    Journal(event::Recorded, "controlador 1 KVS",
            RecordedBytesDetails("261130A1.KVS", 0, 0, header));
    put(data, header + record);
    EXPECT_EQ(verify().files.value(1).verdict, Verdict::Altered);
    restart();
    EXPECT_TRUE(JournalUncleanStop());
    EXPECT_TRUE(Journal("programa iniciado"));
    EXPECT_EQ(verify().exitCode(), 0);
    EXPECT_TRUE(
        contents(month(11)).contains("| registro recuperado após queda |  | arquivo "
                                     "261130A1.KVS, bytes " +
                                     QByteArray::number(header.size()) + "+14, sha256 "));
    // Recorded after a clean stop: nothing to say.
    Journal("programa encerrado");
    restart();
    EXPECT_FALSE(JournalUncleanStop());
}

// The spill is chained as it was made: an edited, shortened or lengthened spill is put
// aside and said, never taken into the trail as sound.
TEST_F(JournalTest, AnEditedSpillIsPutAsideNotChained) {
    QDir().mkpath(dir.path());
    put(folder(), "não é uma pasta");
    Journal("comando", "controlador 1 KVS", "Aborta Ciclo, código 2");
    Journal("fim de ciclo", "controlador 1 KVS", "abortado");
    ASSERT_TRUE(SpillJournal());
    const QString spill = prefixDir.path() + "/auditoria-pendente.log";
    const QByteArray good = contents(spill);
    const QByteArray firstLine = good.left(good.indexOf('\n') + 1);
    QByteArray edited = good;
    edited.replace("abortado", "concluído");
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, QByteArray>>{
             {"edited", edited},
             {"line removed", good.mid(firstLine.size())},
             {"cut", good.chopped(5)},
             {"the written lines without the end line",
              good.left(good.lastIndexOf('\n', good.size() - 2) + 1)}}) {
        SCOPED_TRACE(name);
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
        put(spill, bytes);
        restart();
        EXPECT_EQ(TakeBackSpilledJournal(), 0);
        EXPECT_TRUE(Journal("programa iniciado"));
        const QByteArray text = contents(month(11));
        EXPECT_FALSE(text.contains("Aborta Ciclo"));
        EXPECT_TRUE(text.contains("| trilha pendente alterada |  | linhas: "));
        EXPECT_FALSE(QFile::exists(spill));
        EXPECT_EQ(verify().exitCode(), 0);
    }
    QFile::remove(folder());
    QDir(folder()).removeRecursively();
    put(spill, good);
    restart();
    EXPECT_EQ(TakeBackSpilledJournal(), 2);
    EXPECT_TRUE(Journal("programa iniciado"));
    EXPECT_TRUE(contents(month(11)).contains("| fim de ciclo | controlador 1 KVS | abortado | "));
}

// Entries are chained by their number, not by their month's file: a clock a month ahead
// and back leaves a sound chain, the clock set back is said; an entry dated before the one
// it follows, with no word of the clock, is told.
TEST_F(JournalTest, TheChainFollowsItsNumbersWhateverTheClock) {
    Journal("programa iniciado");
    advanceNow(40 * 24 * 3600);  // the clock a month ahead
    Journal("comando");
    restart();
    setNow(QDateTime(QDate(2026, 11, 30), QTime(23, 59, 0)));
    Journal("programa iniciado");
    restart();
    Journal("comando");
    const FolderCheck check = verify();
    EXPECT_EQ(check.exitCode(), 0);
    ASSERT_EQ(check.files.size(), 3);
    EXPECT_EQ(check.files[0].verdict, Verdict::ClockSet);
    EXPECT_TRUE(
        VerdictLine(check.files[0])
            .startsWith("RELÓGIO auditoria-2026-11.log linha 2: relógio atrasado de 2027-01-"));
    EXPECT_EQ(check.files[1].verdict, Verdict::Ok);
    EXPECT_EQ(check.files[2].verdict, Verdict::Ok);
    EXPECT_EQ(check.head.file, "auditoria-2026-11.log");
    EXPECT_EQ(check.head.line, 4);

    // A forged line, chained and numbered, but dated before the head.
    const QByteArray last = contents(month(11)).split('\n').value(3);
    const auto head = Parse(last);
    ASSERT_TRUE(head);
    Entry forged{head->entry.seq + 1,
                 head->entry.time.addSecs(-3600),
                 "fim de ciclo",
                 {},
                 Details().value("concluído")};
    QFile f(month(11));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(Line(forged, head->code) + '\n');
    f.close();
    const FolderCheck forgedCheck = verify();
    EXPECT_EQ(forgedCheck.exitCode(), 3);
    EXPECT_TRUE(VerdictLine(forgedCheck.files[1])
                    .startsWith("FORA DE ORDEM auditoria-2026-11.log linha 5"));
}

// A person's acts name them; what the controllers and the program do of themselves, while
// someone is logged in, does not.
TEST_F(JournalTest, OnlyAPersonsActsNameThePerson) {
    SetJournalActor("ana");
    const struct {
        QString event;
        bool named;
    } cases[] = {{event::Command, true},       {event::PresetsSent, true},
                 {event::ReportIssued, true},  {event::Recorded, false},
                 {event::CycleStarted, false}, {event::CycleEnded, false},
                 {event::PhaseChanged, false}, {event::Silent, false},
                 {event::Answering, false},    {event::RecordsHeld, false}};
    for (const auto& c : cases) EXPECT_TRUE(Journal(c.event, "controlador 1 KVS", "x"));
    SetJournalActor({});
    const QList<QByteArray> lines = contents(month(11)).split('\n');
    ASSERT_GE(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(QString::fromUtf8(lines[qsizetype(i)]).contains(" | x, por ana | "),
                  cases[i].named)
            << cases[i].event.toStdString();
}
