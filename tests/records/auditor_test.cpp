// The auditor's side of the trail: a folder of journals and data files recorded on a set
// clock, harmed in the ways a file can be, checked by zuno --verify, shown beside the
// reports and printed at the foot of their last page.
#include <QAreaSeries>
#include <QChart>
#include <QDir>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>
#include <functional>

#include "audit/entry.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "records/logger.h"
#include "records/trail.h"
#include "reportfixture.h"
#include "supervisor/audit.h"

using namespace ZUNO1;

namespace {

const QString kJournal = QStringLiteral("auditoria-2004-12.log");
const QString kKvs = QStringLiteral("041210A1.KVS");
const QString kGzo = QStringLiteral("041210A2.GZO");

// Line (from 1) of a data file where record r (from 1) begins: three header lines, then
// eight values a record.
int recordLine(int r) {
    return 3 + (r - 1) * 8 + 1;
}
// "linhas a a b": the lines of record r, as a verdict names a write that differs.
QString recordLines(int r) {
    return QStringLiteral("linhas %1 a %2").arg(recordLine(r)).arg(recordLine(r) + 7);
}

}  // namespace

class AuditorTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        start();
    }
    void TearDown() override { ReportTest::TearDown(); }

    // An empty data folder, a new trail, the clock at the start of the day's cycles.
    void start() {
        for (const QString& name :
             QDir(dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFileInfo info(dir() + "/" + name);
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
        ResetProgramState();
        DataPath = QStringLiteral("C:\\ZUNO\\");
        audit::SetJournalFolder(DataPath);
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
    }

    struct Cycle {
        int slot;
        Model model;
        QString name;  // the name the logger is to give its file
        int records;
        QString end;  // the end line's details; empty: no end line
    };

    // The cycles recorded side by side by the minute logger, one record a minute each
    // (value i of record t reads 100 + 10 t + i), then their end lines. Each file takes
    // the name given.
    void record(const QList<Cycle>& cycles) {
        records::ResetLogger();
        for (const Cycle& c : cycles) {
            InstalledModel[c.slot] = c.model;
            FileLetter[c.slot] = 'A';
            CycleStatus[c.slot] = 1;
            audit::Event(audit::event::CycleStarted, c.slot, "estado 1, fase 1");
        }
        int longest = 0;
        for (const Cycle& c : cycles) longest = std::max(longest, c.records);
        for (int t = 0; t <= longest; ++t) {
            for (const Cycle& c : cycles) {
                if (t == c.records) CycleStatus[c.slot] = 99;
                const auto v = [t](int i) { return Integer(100 + 10 * t + i); };
                PerSlot<Integer>* temps[] = {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6};
                for (int i = 0; i < 6; ++i) (*temps[i])[c.slot] = v(i);
                Temp7[c.slot] = v(6);
                OuterPressure[c.slot] = v(6) / 100.0;
                InnerPressure[c.slot] = v(7) / 100.0;
            }
            RecordMinute();
            if (t == 0) {
                for (const Cycle& c : cycles)
                    ASSERT_EQ(DataFileName[c.slot], "C:\\ZUNO\\" + c.name);
            }
            platform::advanceNow(60);
        }
        for (const Cycle& c : cycles)
            if (!c.end.isEmpty()) audit::Event(audit::event::CycleEnded, c.slot, c.end);
        ASSERT_EQ(audit::JournalPending(), 0);
        ASSERT_EQ(records::PendingCount(), 0);
    }
    // Two cycles: a KVS of 6 records, a GZO 2 of 4 that lost its controller a while.
    void recordTwo() {
        record(
            {{1, KVS, kKvs, 6, "concluído, arquivo " + kKvs},
             {2, GZO2, kGzo, 4,
              "comunicação perdida, arquivo " + kGzo +
                  ", sem comunicação entre 14:37 e 14:38, sem comunicação entre 14:39 e 14:40"}});
    }

    QString dir() const { return prefix.zunoDir(); }
    QByteArray bytesOf(const QString& name) const {
        QFile f(dir() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QString& name, const QByteArray& bytes) {
        QFile f(dir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The journal's lines, and the number (from 1) of the first holding every text given.
    QList<QByteArray> journalLines() const { return bytesOf(kJournal).split('\n'); }
    int lineOf(const QStringList& texts) const {
        const QList<QByteArray> lines = journalLines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = QString::fromUtf8(lines[i]);
            if (std::all_of(texts.begin(), texts.end(),
                            [&](const QString& t) { return line.contains(t); }))
                return int(i) + 1;
        }
        ADD_FAILURE() << "no journal line holds " << texts.join(", ").toStdString();
        return 0;
    }
    int recordedLine(const QString& name, int r) const {
        return lineOf({"arquivo " + name + ", registro " + QString::number(r) + ","});
    }
    void putJournalLines(const QList<QByteArray>& lines) { put(kJournal, lines.join('\n')); }

    // The band's lines but its last two, which name the chain's head as the folder has it.
    QStringList band(const records::TrailPanel* panel) const {
        QStringList lines = panel->texts();
        EXPECT_EQ(lines.mid(lines.size() - 2), records::TrailHeadText(audit::CurrentHead(dir())));
        return lines.mid(0, lines.size() - 2);
    }

    // zuno --verify on the data folder: verdict lines (the trail's last line apart) and status.
    struct Verified {
        QStringList lines;
        QString end;
        int status;
    };
    static Verified verify(const QString& folder = {}) {
        QString text;
        QTextStream out(&text);
        const int status = records::VerifyCommand(folder, out);
        QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        QString end;
        if (!lines.isEmpty() && lines.last().startsWith("FIM DA TRILHA")) end = lines.takeLast();
        return {lines, end, status};
    }
};

// What each harm does to the verdicts, through the folder check the command runs.
TEST_F(AuditorTest, VerifyNamesTheAlteredFileAndLine) {
    struct Case {
        const char* name;
        std::function<void()> harm;
        // Each given line (told before the harm) replaces the verdict of its file; the
        // others stay "OK".
        std::function<QStringList()> changed;
        int status;
    };
    const auto edit = [this](const QString& name, int line, const QByteArray& from,
                             const QByteArray& to) {
        QList<QByteArray> lines = bytesOf(name).split('\n');
        ASSERT_TRUE(lines[line - 1].contains(from)) << lines[line - 1].toStdString();
        lines[line - 1].replace(from, to);
        put(name, lines.join('\n'));
    };
    const Case cases[] = {
        {"intact", [] {}, [] { return QStringList{}; }, 0},
        {"a journal line edited",
         [&] { edit(kJournal, recordedLine(kKvs, 3), "registro 3,", "registro 9,"); },
         [&] {
             return QStringList{"ALTERADO " + kJournal + " linha " +
                                QString::number(recordedLine(kKvs, 3)) +
                                ": linha alterada, removida ou fora de ordem"};
         },
         1},
        {"a journal line removed",
         [&] {
             QList<QByteArray> lines = journalLines();
             lines.removeAt(recordedLine(kGzo, 2) - 1);
             putJournalLines(lines);
         },
         [&] {
             // The line that takes its place follows a number that is not there.
             const QString n = QString::number(recordedLine(kGzo, 2));
             return QStringList{"ALTERADO " + kJournal + " linha " + n + ": falta a entrada n.º " +
                                n};
         },
         1},
        {"a value of a record edited", [&] { edit(kKvs, recordLine(3) + 1, " 121 ", " 122 "); },
         [] {
             return QStringList{"ALTERADO " + kKvs + " " + recordLines(3) +
                                ": conteúdo diferente do gravado"};
         },
         1},
        {"two records edited and one added",
         [&] {
             edit(kKvs, recordLine(3) + 1, " 121 ", " 122 ");
             edit(kKvs, recordLine(5) + 1, " 141 ", " 142 ");
             put(kKvs, bytesOf(kKvs) + records::recordBytes({1, 2, 3, 4, 5, 6, 7, 8}));
         },
         [] {
             return QStringList{"ALTERADO " + kKvs + " " + recordLines(3) +
                                ": conteúdo diferente do gravado; conteúdo acrescentado a partir "
                                "da linha " +
                                QString::number(recordLine(7)) +
                                "; outro trecho gravado também difere"};
         },
         1},
        {"a data file cut short",
         [&] { put(kKvs, bytesOf(kKvs).left(bytesOf(kKvs).indexOf(" 133 "))); },
         [] {
             // What is left of the record cut short.
             return QStringList{"ALTERADO " + kKvs + " linhas " + QString::number(recordLine(4)) +
                                " a " + QString::number(recordLine(4) + 2) +
                                ": arquivo mais curto que o gravado"};
         },
         1},
        {"a record added",
         [&] {
             put(kKvs, bytesOf(kKvs) + records::recordBytes({1, 2, 3, 4, 5, 6, 7, 8}));
         },
         [] {
             return QStringList{"ALTERADO " + kKvs + " " + recordLines(7) +
                                ": conteúdo acrescentado após o último registro gravado"};
         },
         1},
        {"a data file replaced by another cycle's",
         [&] {
             put(kKvs,
                 records::headerBytes(1, KVS, {}, QDateTime(QDate(2004, 12, 11), QTime(9, 0))) +
                     bytesOf(kKvs).mid(records::headerBytes(1, KVS, {}, platform::Now()).size()));
         },
         // The header is a write of its own.
         [] {
             return QStringList{"ALTERADO " + kKvs +
                                " linhas 1 a 3: conteúdo diferente do gravado"};
         },
         1},
        {"a data file removed", [&] { QFile::remove(dir() + "/" + kKvs); },
         [] { return QStringList{"ALTERADO " + kKvs + ": arquivo ausente"}; }, 1},
        {"a data file that cannot be read",
         [&] {
             QFile::remove(dir() + "/" + kGzo);
             QDir(dir()).mkdir(kGzo);
         },
         [] { return QStringList{"ILEGÍVEL " + kGzo + ": não pôde ser lido"}; }, 2},
        {"a data file the trail does not name, in lower case",
         [&] { put("041211b3.kvs", records::headerBytes(3, KVS, {}, platform::Now())); },
         [] { return QStringList{"SEM REGISTRO 041211b3.kvs: sem registro na trilha"}; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        recordTwo();
        const QStringList changed = c.changed();
        c.harm();
        QStringList expected{"OK " + kJournal, "OK " + kKvs, "OK " + kGzo};
        for (const QString& line : changed) {
            const QString file = line.section(' ', 1, 1).section(':', 0, 0);
            const qsizetype at = expected.indexOf("OK " + file);
            if (at >= 0)
                expected[at] = line;
            else
                expected << line;
        }
        const Verified v = verify();
        EXPECT_EQ(v.lines, expected);
        EXPECT_EQ(v.status, c.status);
    }
}

// What the trail itself went through, each on a fresh copy: the --verify lines in full, the
// status, and the band of the KVS cycle's report.
// Each record the trail does not vouch for is marked on its own row, whatever its page.
TEST_F(AuditorTest, EveryRecordTheTrailDoesNotVouchForIsMarkedOnItsRow) {
    recordTwo();
    QList<QByteArray> lines = bytesOf(kKvs).split('\n');
    lines[recordLine(3)].replace(" 121 ", " 122 ");
    lines[recordLine(5)].replace(" 141 ", " 142 ");
    put(kKvs, lines.join('\n') + records::recordBytes({1, 2, 3, 4, 5, 6, 7, 8}));
    choose(kKvs, 1);
    QStringList marks;
    for (const QString& row : Form3::get().Text1->toPlainText().split('\n'))
        if (row.startsWith("\t0")) marks << row.section(records::kRowMarker, 1);
    EXPECT_EQ(marks, QStringList({"", "", "alterado", "", "alterado", "", "acrescentado"}));
    EXPECT_EQ(Form3::get().Text1->extraSelections().size(), 3);
    const QStringList head = Form3::get().source().marks.head;
    EXPECT_TRUE(
        head.contains("Atenção : 2 registros diferem do gravado , marcados « alterado » ."));
    EXPECT_TRUE(
        head.contains("Atenção : 1 registro acrescentado após o último registro "
                      "gravado , marcado « acrescentado » ."));
}

TEST_F(AuditorTest, TheAuditorsTable) {
    struct Case {
        const char* name;
        std::function<void()> harm;
        std::function<QStringList()> lines;
        int status;
        std::function<QStringList()> band;
    };
    const QString completed = records::OutcomeText(audit::outcome::Completed);
    const auto sound = [&] { return QStringList{completed, records::kTrailAgrees}; };
    const auto restart = [] {
        audit::ResetJournal();
        audit::SetJournalFolder(DataPath);
    };
    int endLine = 0;          // of the KVS cycle, before the harm
    QDateTime lastTime;       // of the last entry, before the harm
    qsizetype cutLength = 0;  // what a cut leaves of the last line
    const auto cutLast = [&] {
        const QList<QByteArray> lines = journalLines();
        cutLength = lines[lines.size() - 2].size() - 20;
        put(kJournal, bytesOf(kJournal).chopped(21));
    };
    const Case cases[] = {
        {"intact", [] {},
         [] {
             return QStringList{"OK " + kJournal, "OK " + kKvs, "OK " + kGzo};
         },
         0, sound},
        {"a power cut in the last line, told by the next start",
         [&] {
             cutLast();
             restart();
             audit::JournalUncleanStop();
             audit::Event(audit::event::ProgramStarted);
         },
         [&] {
             return QStringList{"INTERROMPIDO " + kJournal + " linha " +
                                    QString::number(lineOf({"encerramento não registrado"}) - 1) +
                                    ": escrita interrompida por uma queda (" +
                                    QString::number(cutLength) + " bytes)",
                                "OK " + kJournal, "OK " + kKvs, "OK " + kGzo};
         },
         0, sound},
        {"the same cut, no start after it", cutLast,
         [&] {
             return QStringList{"ALTERADO " + kJournal + " linha " +
                                    QString::number(journalLines().size()) + ": linha incompleta",
                                "OK " + kKvs, "OK " + kGzo};
         },
         1,
         [&] {
             return QStringList{completed,
                                records::TrailBrokenText(kJournal, journalLines().size())};
         }},
        {"the end of the KVS cycle removed",
         [&] {
             endLine = lineOf({"fim de ciclo", "arquivo " + kKvs});
             QList<QByteArray> lines = journalLines();
             lines.removeAt(endLine - 1);
             putJournalLines(lines);
         },
         [&] {
             const QString n = QString::number(endLine);
             return QStringList{
                 "ALTERADO " + kJournal + " linha " + n + ": falta a entrada n.º " + n,
                 "OK " + kKvs, "OK " + kGzo};
         },
         1,
         [&] {
             return QStringList{records::NoOutcomeText(),
                                records::TrailBrokenText(kJournal, endLine)};
         }},
        {"a forged end appended, dated before the last entry",
         [&] {
             QList<QByteArray> lines = journalLines();
             const auto last = audit::Parse(lines[lines.size() - 2]);
             ASSERT_TRUE(last);
             lastTime = last->entry.time;
             const audit::Entry forged{
                 last->entry.seq + 1, last->entry.time.addSecs(-600), audit::event::CycleEnded,
                 "controlador 1 KVS",
                 audit::Details().value("concluído").add(audit::field::File, "041210Z1.KVS")};
             put(kJournal, bytesOf(kJournal) + audit::Line(forged, last->code) + '\n');
         },
         [&] {
             return QStringList{"FORA DE ORDEM " + kJournal + " linha " +
                                    QString::number(journalLines().size() - 1) +
                                    ": datada antes da entrada que segue (" +
                                    audit::TimeText(lastTime) + ")",
                                "OK " + kJournal, "OK " + kKvs, "OK " + kGzo};
         },
         3, sound},
        {"a data file the trail does not name",
         [&] { put("041211C3.KVS", records::headerBytes(3, KVS, {}, platform::Now())); },
         [] {
             return QStringList{"OK " + kJournal, "OK " + kKvs, "OK " + kGzo,
                                "SEM REGISTRO 041211C3.KVS: sem registro na trilha"};
         },
         3, sound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        recordTwo();
        c.harm();
        const Verified v = verify();
        EXPECT_EQ(v.lines, c.lines());
        EXPECT_EQ(v.status, c.status);
        choose(kKvs, 1);
        EXPECT_EQ(band(Form3::get().Trail), c.band());
    }
}

// A journal cut at every byte of one of its lines (a write cut short, a line chopped):
// that line is named, whatever is left of it.
TEST_F(AuditorTest, AJournalLineCutAnywhereIsNamed) {
    recordTwo();
    const QByteArray whole = bytesOf(kJournal);
    const int n = recordedLine(kKvs, 3);
    qsizetype start = 0;
    for (int i = 1; i < n; ++i) start = whole.indexOf('\n', start) + 1;
    const qsizetype end = whole.indexOf('\n', start);
    const QString named = "ALTERADO " + kJournal + " linha " + QString::number(n) + ":";
    for (qsizetype kept = 0; kept <= end - start; ++kept) {
        SCOPED_TRACE(kept);
        // The file ends inside the line; a line whole but for its end is the trail's last.
        if (kept > 0) {
            put(kJournal, whole.left(start + kept));
            const Verified v = verify();
            EXPECT_EQ(v.lines.value(0),
                      kept == end - start ? "OK " + kJournal : named + " linha incompleta");
            // A line whole but for its end still tells its record.
            const int firstUnrecorded = kept == end - start ? 4 : 3;
            EXPECT_TRUE(v.lines.contains("ALTERADO " + kKvs + " linhas " +
                                         QString::number(recordLine(firstUnrecorded)) + " a " +
                                         QString::number(recordLine(6) + 7) +
                                         ": conteúdo acrescentado após o último registro gravado"))
                << v.lines.join('\n').toStdString();
            EXPECT_EQ(v.status, 1);  // the data file's records past it
        }
        // The rest of the line gone, the lines after it kept.
        if (kept < end - start) {
            put(kJournal, whole.left(start + kept) + whole.mid(end));
            const Verified v = verify();
            EXPECT_TRUE(v.lines.value(0).startsWith(named)) << v.lines.value(0).toStdString();
            EXPECT_EQ(v.status, 1);
        }
    }
}

// The command: the configured folder by default, a folder named on the line, the trail's
// last line; the program itself, without a display.
TEST_F(AuditorTest, VerifyCommandOfTheProgram) {
    recordTwo();
    Verified here = verify();
    const QList<QByteArray> lines = journalLines();
    ASSERT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(here.end, QString("FIM DA TRILHA %1 linha %2: %3")
                            .arg(kJournal)
                            .arg(lines.size() - 1)
                            .arg(QString::fromLatin1(lines[lines.size() - 2].right(64))));

    // The configuration names another folder; the folder holding the trail is then given.
    const QString other = prefix.path() + "/drive_c/DADOS";
    ASSERT_TRUE(QDir().mkpath(other));
    DataPath = QStringLiteral("C:\\DADOS\\");
    ASSERT_TRUE(GravaConfig());
    here = verify("C:\\ZUNO\\");  // the write is in the trail: its head moved on
    QFile::copy(dir() + "/" + kKvs, other + "/" + kKvs);
    const auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZUNO_PREFIX", prefix.path());
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(testing_support::binDir() + "/zuno", QStringList{"--verify"} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(QString::fromUtf8(p.readAllStandardOutput()), p.exitCode());
    };
    const auto [configured, configuredStatus] = run({});
    EXPECT_EQ(configured, QString("SEM REGISTRO %1: sem registro na trilha\nSEM TRILHA %2: nenhum "
                                  "arquivo de auditoria na pasta\n")
                              .arg(kKvs, other));
    EXPECT_EQ(configuredStatus, 3);  // nothing altered, nothing vouched for
    const auto [named, namedStatus] = run({"C:\\ZUNO\\"});
    EXPECT_EQ(named, (here.lines + QStringList{here.end}).join('\n') + '\n');
    EXPECT_EQ(namedStatus, 0);
    put(kKvs, bytesOf(kKvs) + "x");
    const auto [plainPath, plainStatus] = run({dir()});
    EXPECT_TRUE(plainPath.contains("ALTERADO " + kKvs)) << plainPath.toStdString();
    EXPECT_EQ(plainStatus, 1);
    const auto [missing, missingStatus] = run({dir() + "/nada"});
    EXPECT_EQ(missingStatus, 2);
}

// The report windows show what the trail says of their file, in a band of their own.
TEST_F(AuditorTest, ReportWindowsShowTheTrailOfTheirFile) {
    struct Case {
        const char* name;
        QString file;
        std::function<void()> harm;
        std::function<QStringList()> shown;
    };
    const QString completed = records::OutcomeText(audit::outcome::Completed);
    const Case cases[] = {
        {"intact", kKvs, [] {},
         [&] {
             return QStringList{completed, records::kTrailAgrees};
         }},
        {"silent spans", kGzo, [] {},
         [] {
             return QStringList{records::OutcomeText(audit::outcome::CommunicationLost),
                                "valores sem comunicação entre 14:37 e 14:38",
                                "valores sem comunicação entre 14:39 e 14:40",
                                records::kTrailAgrees};
         }},
        {"a value edited", kKvs,
         [&] {
             QByteArray b = bytesOf(kKvs);
             b.replace(" 121 ", " 122 ");
             put(kKvs, b);
         },
         [&] {
             return QStringList{completed, records::kTrailAltered + " (" + recordLines(3) +
                                               ": conteúdo diferente do gravado)"};
         }},
        {"cut short", kKvs, [&] { put(kKvs, bytesOf(kKvs).left(bytesOf(kKvs).indexOf(" 133 "))); },
         [&] {
             return QStringList{completed, records::kTrailAltered + " (linhas " +
                                               QString::number(recordLine(4)) + " a " +
                                               QString::number(recordLine(4) + 2) +
                                               ": arquivo mais curto que o gravado)"};
         }},
        {"replaced", kKvs,
         [&] {
             put(kKvs,
                 records::headerBytes(1, KVS, {}, QDateTime(QDate(2004, 12, 11), QTime(9, 0))) +
                     bytesOf(kKvs).mid(records::headerBytes(1, KVS, {}, platform::Now()).size()));
         },
         [&] {
             return QStringList{completed, records::kTrailAltered +
                                               " (linhas 1 a 3: conteúdo diferente do gravado)"};
         }},
        {"a trail line naming the file edited", kKvs,
         [&] {
             QList<QByteArray> lines = journalLines();
             lines[recordedLine(kKvs, 2) - 1].replace("T14:36", "T14:35");
             putJournalLines(lines);
         },
         [&] {
             return QStringList{completed,
                                records::TrailBrokenText(kJournal, recordedLine(kKvs, 2))};
         }},
        {"a trail line naming the file removed", kKvs,
         [&] {
             QList<QByteArray> lines = journalLines();
             lines.removeAt(recordedLine(kKvs, 3) - 1);
             putJournalLines(lines);
         },
         [&] {
             // The record's bytes are then vouched for by nothing; the line taking its
             // place does not follow the one before.
             return QStringList{completed,
                                records::TrailBrokenText(kJournal, recordedLine(kKvs, 3))};
         }},
        {"the trail line after the file's last edited", kKvs,
         [&] {
             QList<QByteArray> lines = journalLines();
             lines[lineOf({"fim de ciclo", kGzo}) - 1].replace("perdida", "perdid0");
             putJournalLines(lines);
         },
         [&] {
             return QStringList{completed,
                                records::TrailBrokenText(kJournal, lineOf({"fim de ciclo", kGzo}))};
         }},
        {"a trail line edited after the cycle, before its controller's next", kKvs,
         [&] {
             audit::Journal(audit::event::ProgramStopped);
             QList<QByteArray> lines = journalLines();
             lines[lines.size() - 2].replace("encerrado", "encerrad0");
             putJournalLines(lines);
         },
         [&] {
             // The stop line, appended after the last line of now.
             return QStringList{completed,
                                records::TrailBrokenText(kJournal, journalLines().size())};
         }},
        {"a trail line edited after its controller's next cycle began", kKvs,
         [&] {
             audit::Event(audit::event::CycleStarted, 1, "estado 1, fase 1");
             audit::Journal(audit::event::ProgramStopped);
             QList<QByteArray> lines = journalLines();
             lines[lines.size() - 2].replace("encerrado", "encerrad0");
             putJournalLines(lines);
         },
         [&] {
             return QStringList{completed, records::kTrailAgrees};
         }},
        {"a file the trail does not name", "041211A3.KVS",
         [&] {
             put("041211A3.KVS", records::headerBytes(3, KVS, {}, platform::Now()) +
                                     records::recordBytes({1, 2, 3, 4, 5, 6, 7, 8}));
         },
         [] { return QStringList{records::kTrailUntracked}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        recordTwo();
        const QStringList shown = c.shown();
        c.harm();
        dialogs->shown.clear();
        choose(c.file, 1);
        ASSERT_TRUE(Form3::loaded());
        EXPECT_EQ(band(Form3::get().Trail), shown);
        choose(c.file, 0);
        ASSERT_TRUE(Form11::loaded());
        EXPECT_EQ(band(Form11::get().Trail), shown);
        Form11::get().Command3->click();
        EXPECT_EQ(band(Form12::get().Trail), shown);
        // Only the loader's own word on a record the file ends inside.
        for (const QString& m : messageTexts())
            EXPECT_TRUE(m.contains("registro incompleto")) << m.toStdString();
        EXPECT_EQ(testing_support::cutTexts(&Form3::get()), "");
        EXPECT_EQ(testing_support::cutTexts(&Form11::get()), "");
        testing_support::savePng(&Form3::get(), QString("Form3_trilha_%1").arg(&c - cases));
    }
}

// A cycle still recorded, and one whose end the trail never got.
TEST_F(AuditorTest, ACycleWithoutItsEndLine) {
    record({{1, KVS, kKvs, 3, {}}});
    const QStringList unended{records::NoOutcomeText(), records::kTrailAgrees};
    choose(kKvs, 1);
    EXPECT_EQ(band(Form3::get().Trail), unended);
    LoggingActive[1] = 1;
    DataFileName[1] = "C:\\ZUNO\\" + kKvs;
    choose(kKvs, 1);
    EXPECT_EQ(band(Form3::get().Trail),
              (QStringList{records::OutcomeText("em andamento"), records::kTrailAgrees}));
    // Another slot's running file is not this one.
    DataFileName[1] = "C:\\ZUNO\\041210B1.KVS";
    choose(kKvs, 1);
    EXPECT_EQ(band(Form3::get().Trail), unended);
}

// The journals read for a file begin at its month and follow it into the next; the chain
// is followed across months over the lines of its cycle.
TEST_F(AuditorTest, TheTrailIsFollowedAcrossMonths) {
    const QString january = QStringLiteral("auditoria-2005-01.log");
    platform::setNow(QDateTime(QDate(2004, 12, 31), QTime(23, 57)));
    record({{1, KVS, "041231A1.KVS", 5, "abortado, arquivo 041231A1.KVS"}});
    record({{2, KVS, "050101A2.KVS", 2, "concluído, arquivo 050101A2.KVS"}});
    ASSERT_TRUE(bytesOf(january).contains("fim de ciclo | controlador 1"));
    const QString aborted = records::OutcomeText(audit::outcome::Aborted);
    const QString completed = records::OutcomeText(audit::outcome::Completed);
    choose("041231A1.KVS", 1);
    EXPECT_EQ(band(Form3::get().Trail), (QStringList{aborted, records::kTrailAgrees}));
    choose("050101A2.KVS", 1);
    EXPECT_EQ(band(Form3::get().Trail), (QStringList{completed, records::kTrailAgrees}));
    // December's last line gone: January's first no longer follows it. That is within the
    // first cycle's lines, not the second's; the folder's check names it.
    QList<QByteArray> december = journalLines();
    december.removeAt(december.size() - 2);
    putJournalLines(december);
    choose("041231A1.KVS", 1);
    EXPECT_EQ(band(Form3::get().Trail),
              (QStringList{aborted, records::TrailBrokenText(january, 1)}));
    choose("050101A2.KVS", 1);
    EXPECT_EQ(band(Form3::get().Trail), (QStringList{completed, records::kTrailAgrees}));
    EXPECT_TRUE(verify().lines.contains("ALTERADO " + january + " linha 1: falta a entrada n.º " +
                                        QString::number(december.size())));
}

class AuditorPrintTest : public AuditorTest {
  protected:
    void TearDown() override {
        platform::Printer().setOutputFileName(QString());
        AuditorTest::TearDown();
    }
    // Printed to a PDF kept for a person to look at; its pages' text, blanks collapsed.
    QStringList printed(const std::function<platform::PrintResult()>& print, const QString& name) {
        const QString shots = testing_support::binDir() + "/../screenshots";
        QDir().mkpath(shots);
        const QString path = shots + "/" + name;
        QFile::remove(path);  // a printout of an earlier run would be asked about
        platform::Printer().setOutputFormat(QPrinter::PdfFormat);
        platform::Printer().setOutputFileName(path);
        EXPECT_EQ(print(), platform::PrintResult::Printed);
        QStringList pages = pdfPageTexts(path);
        for (QString& page : pages) page = page.simplified();
        return pages;
    }
};

// The outcome and the verdict at the head of every page and the whole band at the foot of
// the last, of every printout.
TEST_F(AuditorPrintTest, TheLastPageEndsWithTheTrail) {
    // Long enough for three pages of the numeric report.
    record({{1, KVS, kKvs, 150,
             "comunicação perdida, arquivo " + kKvs + ", sem comunicação entre 15:00 e 15:20"}});
    QByteArray b = bytesOf(kKvs);
    b.replace(" 1401 ", " 1402 ");
    put(kKvs, b);
    choose(kKvs, 1);
    const QStringList lines = band(Form3::get().Trail);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(records::kTrailAltered));
    // Outcome and verdict head every page; the whole band closes the last.
    const auto check = [&](const QStringList& pages) {
        ASSERT_GE(pages.size(), 2);
        for (const QString& line : lines) {
            EXPECT_TRUE(pages.last().contains(line)) << qPrintable(pages.last());
            const int inHead = line == lines[0] || line == lines[2] ? 1 : 0;
            // The numeric report's summary on its first page says the verdict once more.
            for (qsizetype n = 0; n + 1 < pages.size(); ++n)
                EXPECT_EQ(pages[n].count(line), inHead + (n == 0 && line == lines[2] ? 1 : 0)) << n;
            EXPECT_EQ(pages.last().count(line), inHead + 1);
        }
        // After the report's last row, before the page's foot.
        const qsizetype at = pages.last().lastIndexOf(lines[0]);
        EXPECT_LT(pages.last().indexOf(" 0150 "), at);
        EXPECT_LT(at, pages.last().indexOf("Página " + QString::number(pages.size()) + " de"));
    };
    const QStringList numeric =
        printed([] { return Form3::get().Command1_Click(); }, "trilha_numerico.pdf");
    check(numeric);
    // The altered record's row is marked where it stands, on paper and on screen.
    const QString marker = records::kRowMarker.trimmed() + " alterado";
    EXPECT_EQ(numeric.join('\n').count(marker), 1);
    const QList<QTextEdit::ExtraSelection> marked = Form3::get().Text1->extraSelections();
    ASSERT_EQ(marked.size(), 1);
    EXPECT_TRUE(marked[0].cursor.block().text().endsWith(marker));
    Form3::get().Text1->setTextCursor(marked[0].cursor);
    Form3::get().Text1->ensureCursorVisible();
    testing_support::savePng(&Form3::get(), "Form3_registro_alterado");
    choose(kKvs, 0);
    Form11::get().Command3->click();
    const QStringList graphs =
        printed([] { return Form12::get().Command1_Click(); }, "trilha_grafico.pdf");
    EXPECT_EQ(graphs.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(graphs.last().contains(line)) << qPrintable(graphs.last());
        EXPECT_EQ(graphs.first().count(line), line == lines[0] || line == lines[2] ? 1 : 0);
    }
    testing_support::savePng(&Form3::get(), "Form3_trilha_alterada");
    testing_support::savePng(&Form12::get(), "Form12_trilha_alterada");
}

// The CSV names its cycle and says what the trail says of it, before the table; the lot
// typed on the graph stays text; every export and printout is journalled.
TEST_F(AuditorPrintTest, TheCsvAndEveryPrintoutNameTheirCycle) {
    recordTwo();
    QByteArray edited = bytesOf(kKvs);
    edited.replace(" 121 ", " 122 ");
    struct Case {
        const char* name;
        QString file;
        QString lot;  // typed on the graph first; none: the graph is not opened
        std::function<void()> harm;
        QStringList trail;  // notes and what the trail says, the chain's head apart
    };
    const QString completed = records::OutcomeText(audit::outcome::Completed);
    const Case cases[] = {
        {"intact, a lot of leading zeros",
         kKvs,
         "00123",
         [] {},
         {completed, records::kTrailAgrees}},
        {"intact, a lot a spreadsheet reads as a number",
         kKvs,
         "1E5",
         [] {},
         {completed, records::kTrailAgrees}},
        {"silent spans, no lot",
         kGzo,
         {},
         [] {},
         {records::OutcomeText(audit::outcome::CommunicationLost),
          "valores sem comunicação entre 14:37 e 14:38",
          "valores sem comunicação entre 14:39 e 14:40", records::kTrailAgrees}},
        {"a value edited",
         kKvs,
         "=1+1",
         [&] { put(kKvs, edited); },
         {"Atenção : 1 registro difere do gravado , marcado « alterado » .", completed,
          records::kTrailAltered + " (" + recordLines(3) + ": conteúdo diferente do gravado)"}},
    };
    QTemporaryDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.harm();
        records::CloseGraphs();
        Form3::unload();
        if (!c.lot.isEmpty()) {
            choose(c.file, 0);
            Form11::get().Text1->clear();
            QTest::keyClicks(Form11::get().Text1, c.lot);
        }
        choose(c.file, 1);
        const QString path = out.filePath(QString("export%1.csv").arg(&c - cases));
        QString suggested;
        platform::SetSaveFileHook([&](const QString&, const QString& s) {
            suggested = s;
            return path;
        });
        const audit::ChainHead head = audit::CurrentHead(dir());
        ASSERT_TRUE(Form3::get().Command3_Click());
        EXPECT_EQ(suggested, dir() + "/" + QString(c.file).replace('.', '_') + ".csv");
        EXPECT_TRUE(readBytes(path).startsWith("\xef\xbb\xbf"));
        const QList<QStringList> csv = readWithPython(path, ",");
        const qsizetype blank = csv.indexOf(QStringList{});
        ASSERT_GT(blank, 0);
        QStringList lines;
        for (const QStringList& row : csv.mid(0, blank)) {
            EXPECT_EQ(row.size(), 1) << qPrintable(row.join('|'));
            lines << row.value(0);
        }
        const records::ReportSource& source = Form3::get().source();
        QStringList expected{source.marks.head[0], "Arquivo C:\\ZUNO\\" + c.file,
                             "Lote: " + (c.lot.isEmpty() ? source.lot : c.lot)};
        expected << c.trail << records::TrailHeadText(head).join(' ');
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(csv.value(blank + 1).value(0).startsWith("Tempo (min)"));
        // The edited record says so in its row.
        const bool altered = c.trail.join(' ').contains(records::kTrailAltered);
        for (qsizetype k = 0; blank + 2 + k < csv.size(); ++k)
            EXPECT_EQ(csv[blank + 2 + k].last(), altered && k == 2 ? "alterado" : "") << k;
        const QString journalled =
            QString::fromUtf8(journalLines().value(journalLines().size() - 2));
        EXPECT_TRUE(journalled.contains(" | " + audit::event::ReportIssued + " | "))
            << qPrintable(journalled);
        EXPECT_TRUE(
            journalled.contains("relatório CSV, arquivo C:\\ZUNO\\" + c.file + ", destino " + path))
            << qPrintable(journalled);
    }

    // Printouts: the numeric report and the graphs, the lot typed in words on every page.
    choose(kGzo, 0);
    QTest::keyClicks(Form11::get().Text1, "00123");
    const QStringList graphs =
        printed([] { return Form11::get().Command1_Click(); }, "lote_grafico.pdf");
    ASSERT_FALSE(graphs.isEmpty());
    for (const QString& page : graphs) EXPECT_TRUE(page.contains("Numero de Lote : 00123"));
    const QString pdf = platform::Printer().outputFileName();
    QString journalled = QString::fromUtf8(journalLines().value(journalLines().size() - 2));
    EXPECT_TRUE(
        journalled.contains("relatório gráfico, arquivo C:\\ZUNO\\" + kGzo + ", destino " + pdf))
        << qPrintable(journalled);
    choose(kGzo, 1);
    printed([] { return Form3::get().Command1_Click(); }, "lote_numerico.pdf");
    journalled = QString::fromUtf8(journalLines().value(journalLines().size() - 2));
    EXPECT_TRUE(journalled.contains("relatório numérico, arquivo C:\\ZUNO\\" + kGzo + ", destino " +
                                    platform::Printer().outputFileName()))
        << qPrintable(journalled);
}

// Spans without communication are shaded on the graphs over their minutes, and named.
TEST_F(AuditorTest, SilentSpansAreShadedAndNamedOnTheGraphs) {
    start();
    recordTwo();
    choose(kGzo, 0);
    ASSERT_TRUE(Form11::loaded());
    Form11::get().Command3->click();
    for (const platform::Graph* g : {Form11::get().Graph1, Form12::get().Graph1}) {
        QList<QList<double>> spans;
        QStringList names;
        for (QAbstractSeries* s : g->chart()->series())
            if (auto* area = qobject_cast<QAreaSeries*>(s)) {
                spans << QList<double>{area->upperSeries()->at(0).x(),
                                       area->upperSeries()->at(1).x()};
                names << area->name();
            }
        EXPECT_EQ(names, (QStringList{"valores sem comunicação entre 14:37 e 14:38",
                                      "valores sem comunicação entre 14:39 e 14:40"}));
        ASSERT_EQ(spans.size(), 2);
        EXPECT_LT(spans[0][0], spans[0][1]);
        EXPECT_LT(spans[0][1], spans[1][0]);
        EXPECT_DOUBLE_EQ(spans[1][0] - spans[0][0], 2);  // two minutes, a point each
    }
}

// The file selection tells the chosen file's cycle beside the list: an aborted or altered
// cycle no longer looks like a completed one.
TEST_F(AuditorTest, TheFileListTellsEachCycleApart) {
    const QString aborted = QStringLiteral("041210A3.KVS");
    record({{1, KVS, kKvs, 3, "concluído, arquivo " + kKvs},
            {2, GZO2, kGzo, 3, {}},
            {3, KVS, aborted, 2, "abortado, arquivo " + aborted}});
    QByteArray altered = bytesOf(kKvs);
    altered.replace(" 121 ", " 122 ");
    put(kKvs, altered);
    put("041211A4.TER", "garbage\r\n");
    Form13& f = Form13::get();
    f.show();
    struct Case {
        QString file;
        QStringList shown;  // model, controller, start, outcome, trail
    };
    const Case cases[] = {
        {kKvs,
         {"KVS", "1", kDate, "concluído",
          records::kTrailAltered + " (" + recordLines(3) + ": conteúdo diferente do gravado)"}},
        {kGzo, {"GZO 2", "2", kDate, "não registrado na trilha", records::kTrailAgrees}},
        {aborted, {"KVS", "3", kDate, "abortado", records::kTrailAgrees}},
        {"041211A4.TER",
         {"ilegível", "ilegível", "ilegível", "não registrado na trilha",
          records::kTrailUntracked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(f.select(c.file));
        // Nothing of the file before stands beside this one while it is read.
        EXPECT_EQ(f.FileOutcome->text(), "");
        ASSERT_TRUE(
            testing_support::waitFor([&] { return !f.FileOutcome->text().isEmpty(); }, 2000));
        QStringList shown;
        for (QLabel* v : {f.FileModel, f.FileSlot, f.FileStart, f.FileOutcome, f.FileVerdict})
            shown << v->text();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(f.FileOutcome->accessibleName(), c.shown[3]);
        EXPECT_EQ(f.FileOutcome->accessibleDescription(), "Resultado de " + c.file);
        EXPECT_EQ(f.Label1->text(), "C:\\ZUNO\\" + c.file);
        EXPECT_EQ(testing_support::cutTexts(&f), "");
        testing_support::savePng(&f, "Form13-" + c.file);
    }
}
