// zuno-arquivo against a real mosquitto and a real PostgreSQL: every line once, whatever
// is sent twice, forged, missing, malformed, or cut by a killed archiver.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QTimeZone>

#include "audit/entry.h"
#include "audit/events.h"
#include "engines.h"
#include "plant/wire.h"

namespace {

// Heap-allocated on first call and never freed by static destruction; the cluster's lifetime ends
// only when ClusterEnvironment deletes it after the last test.
engines::Cluster* cluster() {
    static engines::Cluster* c = new engines::Cluster;  // stopped at exit by the environment
    return c;
}

// Registered with gtest so the shared database cluster is torn down once, after every test in the
// binary has run.
class ClusterEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { delete cluster(); }
};
// Runs during static initialization, before main, so the environment exists before gtest starts
// any test; gtest owns and deletes the environment object.
const auto* const env = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

// Every batch and every expected confirmation in these tests names this single journal, so
// confirmations are compared by line number alone.
const QString kJournal = QStringLiteral("auditoria-2026-12.log");

// A station's trail as its journal holds it, with what the publisher adds to each line.
struct Trail {
    // Line numbers are 1-based and equal index + 1, which message() and forged() rely on when
    // slicing.
    QList<plant::TrailLine> lines;
    // Running chain code: it starts at the genesis value and, after each add, holds the code of
    // the last line, so the next line is hashed onto it.
    QByteArray code = audit::kGenesis;
    QDateTime time{QDate(2026, 12, 13), QTime(10, 0), QTimeZone(-3 * 3600)};

    void add(const QString& event, const QString& subject, const QString& details,
             std::optional<plant::Record> record = {}, std::optional<plant::DataFileSum> sum = {}) {
        // The entry number is the next 1-based line number, matching the TrailLine appended below.
        audit::Entry e{lines.size() + 1, time, event, subject, audit::Details::text(details)};
        const QByteArray text = audit::Line(e, code);
        // A formatted line ends in its 64-character code, so the tail of the text is the new chain
        // head; forged() depends on the same layout.
        code = text.right(64);
        lines.append({lines.size() + 1, text, code, record, sum});
        // Each line is one minute after the last, from 10:00 at UTC-3, so cycle end is always
        // later than cycle start.
        time = time.addSecs(60);
    }

    // A program start and one cycle of `minutes` records on slot 1.
    static Trail cycle(int minutes) {
        Trail t;
        t.add(audit::event::ProgramStarted, {}, "versão 1.0.0");
        t.add(audit::event::CycleStarted, "controlador 1 KVS", "estado 3, fase 1");
        plant::Record header;
        header.file = "261213A1.KVS";
        header.slot = 1;
        header.model = "KVS";
        header.headerCode = 4;
        header.lot = "LOTE-7     ";
        // The header is stamped at 10:02, the time of the third line, which is the one that
        // carries it.
        header.created = t.time;
        t.add(audit::event::Recorded, "controlador 1 KVS",
              "arquivo 261213A1.KVS, cabeçalho, bytes 0-40", header);
        // Record k gets T1 = 120 + k % 7, so record 10 has T1 = 123, while T2 is always empty and
        // Pext always 2.05, as the first test checks.
        for (int k = 1; k <= minutes; ++k) {
            plant::Record r = header;
            r.number = k;
            r.minute = t.time;
            r.values = {
                {"T1", 120.0 + k % 7, "°C"}, {"T2", std::nullopt, "°C"}, {"Pext", 2.05, "bar"}};
            t.add(audit::event::Recorded, "controlador 1 KVS",
                  QStringLiteral("arquivo 261213A1.KVS, registro %1, bytes 40-80").arg(k), r);
        }
        // The details text carries the outcome, the data file and the silent interval that the
        // archiver is expected to parse into the cycles row.
        t.add(audit::event::CycleEnded, "controlador 1 KVS",
              "concluído, arquivo 261213A1.KVS, sem comunicação entre 10:05 e 10:07", {},
              plant::DataFileSum{"261213A1.KVS", 4000, QByteArray(64, 'a')});
        return t;
    }

    // Lines first..last (from 1) as one message.
    QByteArray message(const QString& station, qint64 first, qint64 last) const {
        // Converts the 1-based inclusive range to a QList slice: first = 501, last = 1000 gives
        // mid(500, 500).
        plant::TrailBatch b{station, kJournal, lines.mid(first - 1, last - first + 1)};
        return plant::TrailPayload(b);
    }

    // Line n's details edited and its code made again from the line before, as a forger would.
    plant::TrailLine forged(qint64 n) const {
        plant::TrailLine l = lines[n - 1];
        // The new code is chained from the true predecessor, so the forged line itself checks out
        // against the line before it, and only the line after no longer follows.
        const QByteArray previous = n == 1 ? audit::kGenesis : lines[n - 2].code;
        // Drops the trailing 67 bytes, which are the " | " separator (3) plus the 64-character
        // code, leaving the body that gets hashed.
        QByteArray body = l.text.left(l.text.size() - 67);
        // Only record lines contain "registro", so a forged line differs only when n is 4 or more.
        body.replace("registro", "registr0");
        l.code = audit::Code(previous, body);
        l.text = body + " | " + l.code;
        return l;
    }
};

class ArchiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(cluster()->ok());
        // Each test gets its own database, named after the lowercased test name, so the tests
        // cannot see each other's rows.
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .toLower();
        conninfo = cluster()->database(name);
        // A fresh broker per test, so no retained confirmation carries over from an earlier test.
        ASSERT_TRUE(broker.start());
        station = std::make_unique<engines::Client>(broker.port(), "estacao-teste");
        ASSERT_TRUE(station->connected());
    }

    // Defaults of 5000 lines or 50 ms per batch make commits come quickly; tests that need a batch
    // held open pass larger limits.
    std::unique_ptr<engines::Archiver> archiver(int batchLines = 5000, int batchMs = 50) {
        auto a = std::make_unique<engines::Archiver>(folder.path(), broker.port(), conninfo,
                                                     batchLines, batchMs);
        // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
        // returning void; the archiver is returned even if start failed.
        EXPECT_TRUE(a->start()) << a->log().toStdString();
        return a;
    }

    bool send(const QString& name, const QByteArray& payload) {
        return station->publish(plant::TopicName(name, plant::Topic::Trail), payload);
    }

    // The confirmation once it names `line`.
    QByteArray confirmedAt(const QString& name, qint64 line, int ms = 5000) {
        const QByteArray want = plant::ConfirmationPayload({kJournal, line});
        std::optional<QByteArray> got;
        for (QDeadlineTimer d(ms); !d.hasExpired();) {
            got = engines::Retained(broker.port(), plant::TopicName(name, plant::Topic::Confirmed),
                                    300);
            if (got == want) break;
        }
        return got.value_or(QByteArray());
    }

    // Opens a new connection for each query, which lets tests keep querying after the cluster has
    // been restarted.
    qint64 count(const QString& sql) { return engines::Sql(conninfo).number(sql); }

    QTemporaryDir folder;
    engines::Broker broker;
    QString conninfo;
    std::unique_ptr<engines::Client> station;
};

TEST_F(ArchiverTest, LinesSentTwiceAreArchivedOnceWithTheirRecordsAndCycle) {
    auto a = archiver();
    // Bigger than the first-pass cut of 500, so the trail goes out as three messages: 1-500,
    // 501-1000 and 1001-1104.
    const Trail t = Trail::cycle(1100);  // 1104 lines
    const qint64 n = t.lines.size();
    // The whole trail, then again in other cuts (a station resending from its cursor).
    for (qint64 first = 1; first <= n; first += 500)
        ASSERT_TRUE(send("sala1", t.message("sala1", first, std::min(n, first + 499))));
    for (qint64 first = 300; first <= n; first += 333)
        ASSERT_TRUE(send("sala1", t.message("sala1", first, std::min(n, first + 332))));
    EXPECT_EQ(confirmedAt("sala1", n), plant::ConfirmationPayload({kJournal, n}));

    engines::Sql db(conninfo);
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), n);
    // A count of distinct (journal, line) among sound events equal to n shows that no line was
    // stored twice and none was marked unsound.
    EXPECT_EQ(db.number("SELECT count(DISTINCT (journal, line)) FROM events WHERE sound"), n);
    EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0)
        << db.value("SELECT reason FROM findings").toStdString();
    EXPECT_EQ(db.value("SELECT text FROM events WHERE line = 57"),
              QString::fromUtf8(t.lines[56].text));
    EXPECT_EQ(db.value("SELECT code FROM stations WHERE name = 'sala1'"),
              QString::fromLatin1(t.code));
    // Only the 1100 minute records count here; the header line's record shows up in data_files
    // below, with the lot keeping its trailing spaces.
    EXPECT_EQ(db.number("SELECT count(*) FROM records"), 1100);
    EXPECT_EQ(db.value("SELECT t1_c || ' ' || coalesce(t2_c::text, 'ilegível') || ' ' || pext_bar "
                       "FROM records WHERE number = 10"),
              "123 ilegível 2.05");
    EXPECT_EQ(db.value("SELECT lot || header_code FROM data_files"), "LOTE-7     4");
    EXPECT_EQ(db.value("SELECT outcome || ' ' || data_file || ' ' || data_file_bytes || ' ' || "
                       "array_to_string(silences, ';') "
                       "|| ' ' || (ended_at > started_at) FROM cycles"),
              "concluído 261213A1.KVS 4000 10:05 e 10:07 true");
    EXPECT_EQ(db.number("SELECT count(*) FROM cycles"), 1);
    EXPECT_EQ(db.value("SELECT slot || ' ' || model FROM controllers"), "1 KVS");
    EXPECT_TRUE(a->stop()) << a->log().toStdString();
}

TEST_F(ArchiverTest, ForgedMissingAndMalformedLinesAreFindingsAndTheArchiverGoesOn) {
    auto a = archiver();
    const Trail t = Trail::cycle(16);  // 20 lines

    // An archived line sent again edited, its code recomputed: the archive keeps the first.
    ASSERT_TRUE(send("repetida", t.message("repetida", 1, 20)));
    ASSERT_FALSE(confirmedAt("repetida", 20).isEmpty());
    plant::TrailBatch again{"repetida", kJournal, {t.forged(10)}};
    ASSERT_TRUE(send("repetida", plant::TrailPayload(again)));

    // A new line edited with its code recomputed: the next line no longer follows it.
    plant::TrailBatch tail{"quebra", kJournal, t.lines};
    tail.lines[10] = t.forged(11);
    ASSERT_TRUE(send("quebra", plant::TrailPayload(tail)));

    // Lines 11 to 14 lost on the way: 15 on is held back until they come.
    ASSERT_TRUE(send("lacuna", t.message("lacuna", 1, 10)));
    ASSERT_TRUE(send("lacuna", t.message("lacuna", 15, 20)));

    // Three bad payloads on one topic: JSON cut short, an unknown version 2, and a valid batch
    // naming another station; they should yield the malformada, versão and estação 1 findings.
    ASSERT_TRUE(send("ruim", "{\"v\":1,\"station\":\"ruim\",\"journal\":"));
    ASSERT_TRUE(send("ruim", QByteArray(t.message("ruim", 1, 3)).replace("\"v\":1", "\"v\":2")));
    ASSERT_TRUE(send("ruim", t.message("outra", 1, 3)));
    // These waits give the archiver time to handle the messages published above before the
    // database is read.
    ASSERT_EQ(confirmedAt("lacuna", 10), plant::ConfirmationPayload({kJournal, 10}));
    ASSERT_FALSE(confirmedAt("quebra", 20).isEmpty());

    engines::Sql db(conninfo);
    // Joins a station's findings in id order as "kind line", with "-" where a finding has no line.
    const auto finding = [&db](const QString& name) {
        return db.value(
            QStringLiteral(
                "SELECT string_agg(kind || ' ' || coalesce(line::text, '-'), ', ' ORDER BY id) "
                "FROM findings WHERE station = '%1'")
                .arg(name));
    };
    struct Case {
        const char* station;
        QString findings;
        qint64 events, unsound;
    };
    const Case cases[] = {
        {"repetida", "repetida 10", 20, 0},
        {"quebra", "quebra 12", 20, 1},
        {"lacuna", "lacuna 15", 10, 0},
        {"ruim", "malformada -, versão -, estação 1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        EXPECT_EQ(finding(c.station), c.findings);
        EXPECT_EQ(db.number(QStringLiteral(
                                "SELECT count(*) FROM events JOIN stations s ON s.id = station_id "
                                "WHERE s.name = '%1'")
                                .arg(c.station)),
                  c.events);
        EXPECT_EQ(db.number(QStringLiteral(
                                "SELECT count(*) FROM events JOIN stations s ON s.id = station_id "
                                "WHERE s.name = '%1' AND NOT sound")
                                .arg(c.station)),
                  c.unsound);
    }
    EXPECT_EQ(db.value("SELECT text FROM events e JOIN stations s ON s.id = station_id WHERE "
                       "s.name = 'repetida' AND e.line = 10"),
              QString::fromUtf8(t.lines[9].text));
    EXPECT_EQ(db.number("SELECT count(*) FROM records r JOIN stations s ON s.id = station_id WHERE "
                        "s.name = 'quebra'"),
              14)
        << "none from the forged line (its event no longer one) nor from the line it breaks";
    const QString log = a->log();
    EXPECT_TRUE(log.contains("achado malformada: estação ruim")) << log.toStdString();
    EXPECT_TRUE(log.contains("achado quebra: estação quebra, auditoria-2026-12.log linha 12"))
        << log.toStdString();

    // The missing lines come: the gap closes, the rest follows.
    ASSERT_TRUE(send("lacuna", t.message("lacuna", 11, 20)));
    EXPECT_EQ(confirmedAt("lacuna", 20), plant::ConfirmationPayload({kJournal, 20}));
    EXPECT_EQ(db.number("SELECT count(*) FROM events e JOIN stations s ON s.id = station_id WHERE "
                        "s.name = 'lacuna'"),
              20);
    EXPECT_EQ(
        db.number("SELECT count(*) FROM findings WHERE kind = 'lacuna' AND resolved_at IS NULL"),
        0);
    EXPECT_TRUE(a->stop()) << a->log().toStdString();
}

TEST_F(ArchiverTest, ArchiverKilledBeforeItsCommitLosesAndDoublesNothing) {
    const Trail t = Trail::cycle(1996);  // 2000 lines
    const qint64 n = t.lines.size();
    {
        // A batch that waits 5 s: every message is received, none committed.
        auto a = archiver(100000, 5000);
        for (qint64 first = 1; first <= n; first += 500)
            ASSERT_TRUE(send("sala2", t.message("sala2", first, first + 499)));
        QThread::msleep(500);
        a->kill();
    }
    // Nothing is committed, and nothing may be confirmed, so a station would resend everything.
    EXPECT_EQ(count("SELECT count(*) FROM events"), 0);
    EXPECT_FALSE(
        engines::Retained(broker.port(), plant::TopicName("sala2", plant::Topic::Confirmed), 300))
        << "confirmed before its commit";

    // The station, unconfirmed, sends again from its cursor.
    auto a = archiver();
    for (qint64 first = 1; first <= n; first += 500)
        ASSERT_TRUE(send("sala2", t.message("sala2", first, first + 499)));
    EXPECT_EQ(confirmedAt("sala2", n), plant::ConfirmationPayload({kJournal, n}));
    EXPECT_EQ(count("SELECT count(*) FROM events"), n);
    EXPECT_EQ(count("SELECT count(*) FROM records"), 1996);
    EXPECT_EQ(count("SELECT count(*) FROM cycles"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM findings"), 0);
    EXPECT_TRUE(a->stop()) << a->log().toStdString();
}

// PostgreSQL restarted under a steady flow: what came while it was down waits unconfirmed
// and is committed once it is back; nothing lost, nothing doubled.
TEST_F(ArchiverTest, PostgresRestartedLosesAndDoublesNothing) {
    const Trail t = Trail::cycle(1496);  // 1500 lines
    const qint64 n = t.lines.size();
    auto a = archiver(5000, 50);
    ASSERT_TRUE(send("sala3", t.message("sala3", 1, 500)));
    ASSERT_EQ(confirmedAt("sala3", 500), plant::ConfirmationPayload({kJournal, 500}));

    ASSERT_TRUE(cluster()->stop());
    ASSERT_TRUE(send("sala3", t.message("sala3", 501, 1000)));
    QThread::msleep(600);  // batches due while the server is down
    // Within 300 ms the confirmation may still name 500, but it must not reach 1000 while nothing
    // can commit.
    EXPECT_NE(confirmedAt("sala3", 1000, 300), plant::ConfirmationPayload({kJournal, 1000}))
        << "confirmed without a commit";
    ASSERT_TRUE(cluster()->start());
    ASSERT_TRUE(send("sala3", t.message("sala3", 1001, n)));
    // The long wait covers the archiver reconnecting and committing the lines that arrived while
    // the server was down together with the final ones.
    EXPECT_EQ(confirmedAt("sala3", n, 15000), plant::ConfirmationPayload({kJournal, n}))
        << a->log().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM events"), n);
    // A single station, so distinct lines equal to n means nothing was doubled.
    EXPECT_EQ(count("SELECT count(DISTINCT line) FROM events"), n);
    EXPECT_EQ(count("SELECT count(*) FROM records"), 1496);
    EXPECT_EQ(count("SELECT count(*) FROM cycles"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM findings"), 0);
    EXPECT_TRUE(a->stop()) << a->log().toStdString();
}

// A station's position set back by hand: lines past it are already archived. The batch
// still commits, once, instead of failing again at every try.
TEST_F(ArchiverTest, RowsAlreadyPastAStationsPositionAreNotWrittenTwice) {
    const Trail t = Trail::cycle(16);  // 20 lines
    auto a = archiver();
    ASSERT_TRUE(send("sala4", t.message("sala4", 1, 10)));
    ASSERT_EQ(confirmedAt("sala4", 10), plant::ConfirmationPayload({kJournal, 10}));
    engines::Sql(conninfo).value(
        QStringLiteral("UPDATE stations SET line = 5, seq = 5, code = '%1' WHERE name = 'sala4'")
            .arg(QString::fromLatin1(t.lines[4].code)));

    ASSERT_TRUE(send("sala4", t.message("sala4", 6, 20)));
    EXPECT_EQ(confirmedAt("sala4", 20), plant::ConfirmationPayload({kJournal, 20}))
        << a->log().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM events"), 20);
    // 16 records, not 21: the five rows already present are not inserted again.
    EXPECT_EQ(count("SELECT count(*) FROM records"), 16);
    EXPECT_EQ(count("SELECT count(*) FROM findings"), 0);
    EXPECT_TRUE(a->log().contains("linhas já presentes além da posição da estação"))
        << a->log().toStdString();
    EXPECT_TRUE(a->stop()) << a->log().toStdString();
}

// Two archivers on the shared subscription, each taking some of a station's messages: a
// message committed before the lines it follows is held back, the station sends again from
// its confirmation, and every line ends in the archive once.
TEST_F(ArchiverTest, TwoArchiversShareTheStationsWithoutADuplicate) {
    const Trail t = Trail::cycle(2996);  // 3000 lines
    const qint64 n = t.lines.size();
    // Each archiver gets its own folder and client name but shares the broker and the database.
    for (const char* sub : {"/1", "/2"}) ASSERT_TRUE(QDir().mkpath(folder.path() + sub));
    engines::Archiver first(folder.path() + "/1", broker.port(), conninfo, 500, 20,
                            "zuno-arquivo-1");
    engines::Archiver second(folder.path() + "/2", broker.port(), conninfo, 500, 20,
                             "zuno-arquivo-2");
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    qint64 confirmed = 0;
    // Each round resends everything past the last confirmed line in messages of 250 lines; up to
    // 20 rounds, since a message committed out of order is held back until the station sends
    // again.
    for (int round = 0; round < 20 && confirmed < n; ++round) {
        for (qint64 from = confirmed + 1; from <= n; from += 250)
            ASSERT_TRUE(send("sala5", t.message("sala5", from, std::min(n, from + 249))));
        // Waits for n, but a lower confirmation returned on timeout still moves the resend start
        // forward.
        const auto read = plant::ReadConfirmation(confirmedAt("sala5", n, 2000));
        if (const auto* c = std::get_if<plant::Confirmation>(&read)) confirmed = c->line;
    }
    EXPECT_EQ(confirmed, n) << first.log().toStdString() << second.log().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM events"), n);
    EXPECT_EQ(count("SELECT count(DISTINCT line) FROM events"), n);
    EXPECT_EQ(count("SELECT count(*) FROM records"), 2996);
    EXPECT_EQ(count("SELECT count(*) FROM cycles"), 1);
    // Out-of-order arrivals may leave findings behind, so only unresolved ones must be absent.
    EXPECT_EQ(count("SELECT count(*) FROM findings WHERE resolved_at IS NULL"), 0);
    EXPECT_TRUE(first.log().contains("conectado") && second.log().contains("conectado"));
    EXPECT_TRUE(first.stop()) << first.log().toStdString();
    EXPECT_TRUE(second.stop()) << second.log().toStdString();
}

TEST_F(ArchiverTest, MigrationsAreAppliedOnceAcrossStarts) {
    // Two start/stop runs on the same database; the second must not apply the migrations again.
    for (int run = 0; run < 2; ++run) {
        auto a = archiver();
        EXPECT_TRUE(a->stop()) << a->log().toStdString();
    }
    // Expects the aggregated list of applied versions to be exactly the single version 1, with no
    // repeated row.
    EXPECT_EQ(count("SELECT string_agg(version::text, ',') FROM schema_version"), 1);
}

}  // namespace
