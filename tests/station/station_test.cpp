// The station publishing its journal through a real mosquitto to a real zuno-arquivo and
// PostgreSQL: every line archived once through a broker outage and a station restart; a
// dead broker address leaves the main window responsive; no plant file, no socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mqtt_protocol.h>
#include <QAccessible>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include "../supervisor/fixture.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "engines.h"
#include "platform/clock.h"
#include "records/datafile.h"
#include "station/publisher.h"

namespace {

// The cluster is created on first use and outlives every test. It is deleted by
// ClusterEnvironment::TearDown after the last test, not by static destruction at exit.
engines::Cluster* cluster() {
    static engines::Cluster* c = new engines::Cluster;
    return c;
}
class ClusterEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { delete cluster(); }
};
// Registering at static-initialisation time makes Google Test own the environment and call its
// TearDown once all tests have run.
const auto* const env = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

// Counts this process's descriptors whose link target starts with "socket:", using Linux's
// /proc/self/fd. QDir::System is needed because those links point at no file, so a plain listing
// would not show them.
int sockets() {
    int n = 0;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::System)) {
        // readlink writes no terminating NUL and is given one byte less than the buffer. Only len
        // bytes are used, so a target longer than the buffer is simply cut short.
        char target[256] = {};
        const QByteArray path = ("/proc/self/fd/" + name).toLatin1();
        const ssize_t len = readlink(path.constData(), target, sizeof target - 1);
        if (len > 0 && QByteArray(target, int(len)).startsWith("socket:")) ++n;
    }
    return n;
}

// The status line is read through its accessible name, as assistive technology would read it. If
// no interface exists for the widget, the result is an empty string.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

class StationTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        // attachLine is virtual. SlotTopicsTest overrides it to put a simulated controller on COM1
        // instead of a silent line.
        attachLine();
        writeConfig(configText({1, 0, 0, 0, 0, 0}));
        Form1::get().show();
        // recordCycle and journalLines both work in the journal folder, so the configuration must
        // have set one.
        ASSERT_FALSE(audit::JournalFolder().isEmpty());
    }
    void TearDown() override {
        // The publisher is stopped before the base fixture's own teardown runs.
        station::StopPlant();
        SupervisorTest::TearDown();
    }
    // What answers on COM1: nothing by default.
    virtual void attachLine() {
        // A pseudo-terminal at COM1's device path. Nothing answers on it, and the pointer in line
        // keeps it open for the whole test.
        line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
    }

    void writePlantFile(const QByteArray& text) {
        QFile f(platform::resolvePath(station::kPlantFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Writes the smallest valid plant file. The station name "sala1" is the one the archive
    // queries below look up.
    void plantAt(const QString& host, int port) {
        writePlantFile("[planta]\nhost=" + host.toUtf8() + "\nport=" + QByteArray::number(port) +
                       "\nstation=sala1\n");
    }

    // A cycle on slot 1 as the logger records it: the data file's bytes and the journal's
    // "registro gravado" lines naming them, then its end.
    void recordCycle(int minutes) {
        // The counter numbers the data files CICLO1, CICLO2 and so on. expectArchivedOnce reopens
        // them by the same numbering, 1 to cycleCount.
        const QString file = QStringLiteral("C:\\ZUNO\\CICLO%1.KVS").arg(++cycles);
        QFile data(platform::resolvePath(file));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        audit::Journal(audit::event::CycleStarted, "controlador 1 KVS", "estado 3, fase 1");
        const QByteArray header = records::headerBytes(1, 1, {}, platform::Now());
        data.write(header);
        // The header is logged as record 0 at offset 0. The outbox test relies on number 0 to tell
        // headers from records.
        audit::JournalLater(audit::event::Recorded, "controlador 1 KVS",
                            audit::RecordedBytesDetails(file, 0, 0, header));
        for (int k = 1; k <= minutes; ++k) {
            // The first temperature varies with k % 7, so consecutive records differ: k=1 gives
            // 1201 and k=7 gives 1200.
            const QByteArray bytes =
                records::recordBytes({1200 + k % 7, 1190, 1180, 1170, 1160, 1150, 205, 210});
            // The offset is taken before writing. Each "registro gravado" line therefore names
            // where its bytes start: record 1 sits right after the header.
            const qint64 at = data.pos();
            data.write(bytes);
            audit::JournalLater(audit::event::Recorded, "controlador 1 KVS",
                                audit::RecordedBytesDetails(file, k, at, bytes));
        }
        // The file is closed before its end line is logged, so its size on disk is final when the
        // end line is read.
        data.close();
        audit::JournalLater(audit::event::CycleEnded, "controlador 1 KVS",
                            "concluído, arquivo " + file);
        ASSERT_TRUE(audit::FlushJournal());
    }

    // Counts newline characters across every journal file in the folder, one per event line.
    // confirmedAll compares this total with the cursor's line number.
    qint64 journalLines(const QString& programFolder = audit::JournalFolder()) {
        const QString folder = platform::resolvePath(programFolder);
        qint64 n = 0;
        for (const QString& name : audit::JournalFiles(folder)) {
            QFile f(folder + "/" + name);
            if (f.open(QIODevice::ReadOnly)) n += f.readAll().count('\n');
        }
        return n;
    }

    // Polls for up to ms milliseconds, 20 s by default, until a publisher exists and its outbox
    // cursor has reached the last journal line.
    bool confirmedAll(int ms = 20000) {
        return testing_support::waitFor(
            [this] {
                return station::ThePublisher() &&
                       station::ThePublisher()->outbox().cursor().line == journalLines();
            },
            ms);
    }

    // Every line of the station's journals in the archive once, verbatim and in its place;
    // its records once each; each cycle's data file hashed as the station's file is.
    void expectArchivedOnce(const QString& conninfo, qint64 records, qint64 cycleCount) {
        const QString folder = platform::resolvePath(audit::JournalFolder());
        // Builds an MD5 over "journal line text\n" for each line, with the numbering restarting at
        // 1 in each file. It matches the SQL string_agg below only if JournalFiles lists files in
        // the same order as ORDER BY journal.
        QCryptographicHash all(QCryptographicHash::Md5);
        qint64 n = 0;
        for (const QString& name : audit::JournalFiles(folder)) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            for (const QByteArray& text : f.readAll().split('\n'))
                if (!text.isEmpty()) {
                    all.addData(name.toUtf8() + ' ' + QByteArray::number(++n) + ' ' + text + '\n');
                }
            n = 0;
        }
        engines::Sql db(conninfo);
        const QString station = "(SELECT id FROM stations WHERE name = 'sala1')";
        // Exactly one event row per journal line: nothing was lost and nothing was stored twice.
        EXPECT_EQ(db.number("SELECT count(*) FROM events WHERE station_id = " + station),
                  journalLines());
        // Only rows flagged sound enter the hash. The C++ literal E'\\n' reaches PostgreSQL as
        // E'\n', a newline, matching the '\n' added on the station side.
        EXPECT_EQ(db.value("SELECT md5(string_agg(journal || ' ' || line || ' ' || text || "
                           "E'\\n', '' ORDER BY journal, line)) FROM events WHERE sound AND "
                           "station_id = " +
                           station),
                  QString::fromLatin1(all.result().toHex()));
        // When a finding exists, the failure message lists each one's kind and reason.
        EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0)
            << db.value("SELECT string_agg(kind || ' ' || reason, '; ') FROM findings")
                   .toStdString();
        EXPECT_EQ(db.number("SELECT count(*) FROM records WHERE station_id = " + station), records);
        // Counting distinct (journal, line) pairs across all records catches a record stored twice
        // under the same journal line.
        EXPECT_EQ(db.number("SELECT count(DISTINCT (journal, line)) FROM records"), records);
        EXPECT_EQ(db.number("SELECT count(*) FROM records WHERE t1_c IS NULL"), 0);
        EXPECT_EQ(db.number("SELECT count(*) FROM cycles WHERE station_id = " + station),
                  cycleCount);
        // Each cycle row's data_file_sha256 must equal the SHA-256 of the station's own CICLOk.KVS
        // file, hex-encoded.
        for (int k = 1; k <= cycleCount; ++k) {
            QFile data(platform::resolvePath(QStringLiteral("C:\\ZUNO\\CICLO%1.KVS").arg(k)));
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(
                db.value(QStringLiteral("SELECT data_file_sha256 FROM cycles WHERE "
                                        "data_file = 'CICLO%1.KVS'")
                             .arg(k)),
                QString::fromLatin1(
                    QCryptographicHash::hash(data.readAll(), QCryptographicHash::Sha256).toHex()));
        }
    }

    // A broker, an archiver on a database of its own, and this station publishing to them.
    struct Plant {
        // Each Plant gets its own database from the shared cluster, so the archives of different
        // tests never mix. The flag is passed to the broker.
        explicit Plant(const QString& database, bool persistence = true)
            : conninfo(cluster()->database(database)), broker(persistence) {}
        QString conninfo;
        engines::Broker broker;
        QTemporaryDir folder;
        // This is optional because the archiver needs the broker's port, which is known only after
        // broker.start() in startPlant.
        std::optional<engines::Archiver> archiver;
    };
    // The order matters: the broker must be running to have a port, and both the archiver and the
    // plant file need that port. StartPlant comes last because it reads the plant file.
    void startPlant(Plant& p) {
        ASSERT_TRUE(cluster()->ok());
        ASSERT_TRUE(p.broker.start());
        p.archiver.emplace(p.folder.path(), p.broker.port(), p.conninfo);
        ASSERT_TRUE(p.archiver->start()) << p.archiver->log().toStdString();
        plantAt("127.0.0.1", p.broker.port());
        station::StartPlant();
    }

    std::unique_ptr<testing_support::PtyLink> line;
    int cycles = 0;
};

TEST_F(StationTest, WithoutAPlantFileNoSocketIsOpened) {
    // Without a plant file, StartPlant must create no publisher. The 300 ms settle gives any
    // connect attempt time to open a socket that the second count would see.
    const int before = sockets();
    station::StartPlant();
    testing_support::settle(300);
    EXPECT_EQ(station::ThePublisher(), nullptr);
    EXPECT_EQ(sockets(), before);
    EXPECT_FALSE(Form1::get().PlantStatus->isVisible());

    // The count sees a client's socket: a plant file opens one.
    engines::Broker broker;
    ASSERT_TRUE(broker.start());
    plantAt("127.0.0.1", broker.port());
    station::StartPlant();
    EXPECT_TRUE(
        testing_support::waitFor([] { return station::ThePublisher()->connected(); }, 5000));
    EXPECT_GT(sockets(), before);
    EXPECT_EQ(accessibleName(Form1::get().PlantStatus), "Planta: conectada");
}

TEST_F(StationTest, AWrongPlantFileIsToldOnTheStatusLineAndNothingConnects) {
    struct Case {
        QByteArray text;
        const char* told;
    };
    // Each case has exactly one fault: a missing host, a station name with a space, port 70000, a
    // password file that does not exist, and a certificate given without a CA file. The told text
    // is the fragment expected in the status line.
    const Case cases[] = {
        {"[planta]\nport=1883\nstation=sala1\n", "falta host"},
        {"[planta]\nhost=x\nstation=sala 1\n", "station ausente ou inválido"},
        {"[planta]\nhost=x\nstation=sala1\nport=70000\n", "port fora de 1..65535"},
        {"[planta]\nhost=x\nstation=sala1\npassword_file=/nao/existe\n",
         "password_file /nao/existe"},
        {"[planta]\nhost=x\nstation=sala1\ncert_file=/etc/hostname\nkey_file=/etc/hostname\n",
         "cert_file sem ca_file"},
    };
    // The count is taken once before all cases, so no case may open a socket, even briefly.
    const int before = sockets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        writePlantFile(c.text);
        station::StartPlant();
        EXPECT_EQ(station::ThePublisher(), nullptr);
        const QString shown = accessibleName(Form1::get().PlantStatus);
        EXPECT_TRUE(
            shown.startsWith("Planta: " + platform::resolvePath(station::kPlantFile) + ": "))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.told))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("o Zuno segue como estação única")) << shown.toStdString();
        EXPECT_TRUE(Form1::get().PlantStatus->isVisible());
    }
    EXPECT_EQ(sockets(), before);
    // Faults are reported on the status line only, never through a message dialog.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(StationTest, ADeadBrokerAddressLeavesTheWindowResponsive) {
    // An address that never answers: the connect waits for the kernel's own timeout.
    plantAt("10.255.255.1", 1883);
    QElapsedTimer clock;
    qint64 longest = 0, last = 0;
    QTimer tick;
    clock.start();
    // The timer fires every 10 ms while the event loop runs. The longest gap between firings
    // measures how long the loop was blocked: a connect that blocked for the kernel's timeout
    // would show a gap far above 500 ms.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    station::StartPlant();
    testing_support::settle(1500);
    std::printf("longest event-loop gap with a dead broker address: %lld ms\n", longest);
    EXPECT_LT(longest, 500) << "the window froze";
    EXPECT_FALSE(station::ThePublisher()->connected());
    const QString shown = accessibleName(Form1::get().PlantStatus);
    // The status line is expected to give the time since the connection was lost (HH:MM) and how
    // many events are waiting.
    EXPECT_TRUE(QRegularExpression("^Planta: sem conexão desde \\d\\d:\\d\\d \\(\\d+ eventos "
                                   "aguardando\\)$")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
}

TEST_F(StationTest, EveryLineIsArchivedOnceThroughABrokerOutageAndAStationRestart) {
    Plant plant("estacao");
    ASSERT_NO_FATAL_FAILURE(startPlant(plant));
    engines::Broker& broker = plant.broker;
    engines::Archiver& archiver = *plant.archiver;
    const QString& conninfo = plant.conninfo;
    station::ThePublisher()->setResendAfter(2000);

    recordCycle(30);
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();
    EXPECT_EQ(accessibleName(Form1::get().PlantStatus), "Planta: conectada");

    // The broker stops while a cycle is recorded.
    broker.stop();
    // This cycle is logged while the broker is down, so its lines queue in the outbox.
    recordCycle(40);
    ASSERT_TRUE(
        testing_support::waitFor([] { return !station::ThePublisher()->connected(); }, 5000));
    // After disconnection is detected, the 1100 ms settle lets the status line update. It must
    // then show a non-zero count of waiting events.
    testing_support::settle(1100);
    const QString shown = accessibleName(Form1::get().PlantStatus);
    EXPECT_TRUE(shown.startsWith("Planta: sem conexão desde ")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("(0 eventos")) << shown.toStdString();
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(confirmedAll(40000)) << archiver.log().toStdString();

    // The station stops with a backlog in flight and starts again.
    recordCycle(1500);
    station::ThePublisher()->setResendAfter(60000);
    // The wait's result is not asserted, so the restart goes ahead even if no batch was in flight
    // by then.
    testing_support::waitFor([] { return station::ThePublisher()->outbox().inFlight() > 0; }, 2000);
    station::StopPlant();
    station::StartPlant();
    ASSERT_TRUE(confirmedAll(40000)) << archiver.log().toStdString();

    engines::Sql db(conninfo);
    const qint64 n = journalLines();
    // The restart and the broker outage must leave exactly one event per journal line, with no
    // line number repeated among sound rows.
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), n);
    EXPECT_EQ(db.number("SELECT count(DISTINCT line) FROM events WHERE sound"), n);
    EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0)
        << db.value("SELECT string_agg(kind || ' ' || reason, '; ') FROM findings").toStdString();
    // There are 30 + 40 + 1500 = 1570 records from the three cycles, and every record has its t1_c
    // column filled.
    EXPECT_EQ(db.number("SELECT count(*) FROM records"), 30 + 40 + 1500);
    EXPECT_EQ(db.number("SELECT count(*) FROM cycles"), 3);
    EXPECT_EQ(db.number("SELECT count(*) FROM records WHERE t1_c IS NULL"), 0);
    EXPECT_TRUE(archiver.stop()) << archiver.log().toStdString();
}

// The broker restarted without its persistence, a backlog in flight: its queued messages,
// the archiver's session and the retained confirmations are gone; the station sends again
// from its cursor and the archive keeps each line once.
TEST_F(StationTest, ABrokerRestartedWithoutItsPersistenceLosesAndDoublesNothing) {
    // The broker runs without persistence, so stopping it drops its queued messages and retained
    // topics.
    Plant plant("sem_persistencia", false);
    ASSERT_NO_FATAL_FAILURE(startPlant(plant));
    engines::Broker& broker = plant.broker;
    engines::Archiver& archiver = *plant.archiver;
    const QString& conninfo = plant.conninfo;
    station::ThePublisher()->setResendAfter(2000);
    recordCycle(30);
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();

    // A large backlog is put in flight, then the broker is stopped and another cycle is logged
    // while it is down.
    recordCycle(1500);
    ASSERT_TRUE(testing_support::waitFor(
        [] { return station::ThePublisher()->outbox().inFlight() > 0; }, 3000));
    broker.stop();
    recordCycle(40);
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(confirmedAll(40000)) << archiver.log().toStdString();
    expectArchivedOnce(conninfo, 30 + 1500 + 40, 3);
    // After the restart, the retained confirmation on sala1's Confirmed topic must name the
    // cursor's journal and the total line count. The archiver has therefore confirmed again
    // everything it holds.
    EXPECT_EQ(engines::Retained(broker.port(), plant::TopicName("sala1", plant::Topic::Confirmed)),
              plant::ConfirmationPayload(
                  {station::ThePublisher()->outbox().cursor().journal, journalLines()}));
    EXPECT_TRUE(archiver.stop()) << archiver.log().toStdString();
}

// The shipped ACL, with a user for each of two stations and one for the archiver: a station
// writes only under its own name, reads only its own confirmation, and cannot confirm its
// own lines; the real station publishes through it as before.
TEST_F(StationTest, TheShippedAclKeepsEachStationToItsOwnName) {
    ASSERT_TRUE(cluster()->ok());
    const QString conninfo = cluster()->database("acl");
    // There are three logins, one per station and one for the archiver. The broker enforces the
    // ACL file from the source tree.
    const engines::Login sala1{"sala1", "senha-um"}, sala2{"sala2", "senha-dois"},
        arquivo{"zuno-arquivo", "senha-arquivo"};
    engines::Broker broker(true, {sala1, sala2, arquivo},
                           engines::SourceFile("arquivo/examples/zuno.acl"));
    ASSERT_TRUE(broker.start());
    QTemporaryDir folder;
    engines::Archiver archiver(folder.path(), broker.port(), conninfo);
    archiver.login(arquivo);
    ASSERT_TRUE(archiver.start()) << archiver.log().toStdString();

    // sala2's first line, archived and confirmed to sala2 alone.
    const QString journal = audit::JournalFileName(platform::Now().date());
    QByteArray code = audit::kGenesis;
    const auto trail = [&](qint64 n) {
        const QByteArray text = audit::Line(
            {n, platform::Now(), audit::event::ProgramStarted, {}, audit::Details::text("v")},
            code);
        // The last 64 characters of a journal line are its code, and they are carried into the
        // next line's chain.
        code = text.right(64);
        return plant::TrailPayload({"sala2", journal, {{n, text, code, {}, {}}}});
    };
    const QString confirmed2 = plant::TopicName("sala2", plant::Topic::Confirmed);
    engines::Client two(broker.port(), "zuno-sala2", sala2);
    ASSERT_TRUE(two.connected());
    ASSERT_TRUE(two.publish(plant::TopicName("sala2", plant::Topic::Trail), trail(1)));
    // Reason 0 means the broker accepted sala2's publish on its own topic.
    EXPECT_EQ(two.reason(), 0);
    const QByteArray first = plant::ConfirmationPayload({journal, 1});
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return engines::Retained(broker.port(), confirmed2, 200, sala2) == first; }, 5000))
        << archiver.log().toStdString();
    // With sala1's login, the same retained topic yields nothing.
    EXPECT_EQ(engines::Retained(broker.port(), confirmed2, 500, sala1), std::nullopt)
        << "sala1 read sala2's confirmation";

    // sala1 writes sala2's next line under sala2's name, and a confirmation of its own. The
    // broker refuses each (and, as configured, ends that connection).
    const auto refused = [&](const QString& topic, const QByteArray& payload, bool retain) {
        engines::Client intruder(broker.port(), "intrusa", sala1);
        return intruder.connected() && intruder.publish(topic, payload, 1, retain) &&
               intruder.reason() == MQTT_RC_NOT_AUTHORIZED;
    };
    EXPECT_TRUE(refused(plant::TopicName("sala2", plant::Topic::Trail), trail(2), false));
    const QString confirmed1 = plant::TopicName("sala1", plant::Topic::Confirmed);
    EXPECT_TRUE(refused(confirmed1, plant::ConfirmationPayload({journal, 1000000}), true));
    EXPECT_TRUE(refused(confirmed2, plant::ConfirmationPayload({journal, 1000000}), true));

    // The real station, logged in as sala1.
    const QString secret = prefix.path() + "/senha-sala1";
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sala1.password.toUtf8() + '\n');
    f.close();
    writePlantFile("[planta]\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                   "\nstation=sala1\nuser=sala1\npassword_file=" + secret.toUtf8() + "\n");
    station::StartPlant();
    ASSERT_TRUE(
        testing_support::waitFor([] { return station::ThePublisher()->connected(); }, 5000));
    recordCycle(30);
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();
    expectArchivedOnce(conninfo, 30, 1);
    EXPECT_EQ(engines::Retained(broker.port(), confirmed1, 2000, sala1),
              plant::ConfirmationPayload(
                  {station::ThePublisher()->outbox().cursor().journal, journalLines()}));

    engines::Sql db(conninfo);
    // sala2 still has its one archived event: the line sala1 tried to write under sala2's name
    // never reached the archive.
    EXPECT_EQ(db.number("SELECT count(*) FROM events e JOIN stations s ON s.id = station_id "
                        "WHERE s.name = 'sala2'"),
              1);
    EXPECT_EQ(engines::Retained(broker.port(), confirmed2, 500, sala2), first);
    EXPECT_EQ(db.value("SELECT string_agg(name, ' ' ORDER BY name) FROM stations"), "sala1 sala2");
    EXPECT_TRUE(archiver.stop()) << archiver.log().toStdString();
}

// The slot's estado and valores through a real broker against the main window's row, the
// controller being zuno-sim: stopped, running with its data file, silent under its cycle.
class SlotTopicsTest : public StationTest {
  protected:
    // The windows are connected first. The simulator then serves slot 1 as a KVS controller on
    // COM1 with 30-second phases.
    void attachLine() override {
        ConnectWindows();  // the minute logger among them
        sim = std::make_unique<testing_support::SimProcess>(
            platform::comDevice(1), QStringList{"--slot", "1=KVS", "--phase-seconds", "30"});
        ASSERT_TRUE(sim->ready());
    }
    void TearDown() override {
        // StationTest's teardown stops the publisher before the simulator process is ended.
        StationTest::TearDown();
        sim.reset();
    }
    std::unique_ptr<testing_support::SimProcess> sim;
};

TEST_F(SlotTopicsTest, EstadoFollowsTheRowAndValoresComeAtMostOnceAPoll) {
    engines::Broker broker;
    ASSERT_TRUE(broker.start());
    plantAt("127.0.0.1", broker.port());
    station::StartPlant();
    ASSERT_TRUE(
        testing_support::waitFor([] { return station::ThePublisher()->connected(); }, 5000));
    const QString estado = plant::TopicName("sala1", plant::Topic::State, 1);
    const QString valores = plant::TopicName("sala1", plant::Topic::Values, 1);
    engines::Subscriber watch(broker.port(), "observador", {estado, valores});
    ASSERT_TRUE(watch.subscribed());
    // Each accepted reply of the slot while watched (a poll is a second apart).
    QList<QDateTime> replies;
    QTimer sampler;
    // Samples slot 1's last accepted reply every 10 ms and keeps each distinct time. With polls a
    // second apart, no reply is missed.
    QObject::connect(&sampler, &QTimer::timeout, [&replies] {
        const QDateTime heard = Form1::lastReply(1);
        if (heard.isValid() && (replies.isEmpty() || replies.last() != heard))
            replies.append(heard);
    });
    sampler.start(10);

    Form1& main = Form1::get();
    const auto object = [](const QByteArray& payload) {
        return QJsonDocument::fromJson(payload).object();
    };
    // The row as the topic should carry it.
    const auto row = [&main] {
        QJsonObject o;
        o["slot"] = 1;
        o["model"] = main.nameLabel(1)->text();
        o["state"] = main.RowState[0]->text();
        o["onLine"] =
            main.RowState[0]->text() == "Operando" || main.RowState[0]->text() == "Parado";
        o["phase"] = main.RowPhase[0]->text();
        o["silenceAlarm"] = main.silenceAlarm(1);
        o["dataFile"] = main.RowFile[0]->text();
        return o;
    };
    // Takes the newest estado message seen and drops "time" and "v", which the row has no
    // counterpart for.
    const auto lastEstado = [&] {
        QJsonObject last;
        for (const auto& m : watch.messages())
            if (m.topic == estado) last = object(m.payload);
        last.remove("time");
        last.remove("v");
        return last;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool()> shown;  // the row shows it
        bool onLine, alarm, file;
    };
    const Step steps[] = {
        {"parado", [] {}, [&] { return main.RowState[0]->text() == "Parado"; }, true, false, false},
        {"operando", [&] { sim->command("start 1"); },
         [&] {
             if (main.RowState[0]->text() != "Operando" || main.RowPhase[0]->text().isEmpty())
                 return false;
             // Calls the minute handler directly, so a record is written and the row gets its data
             // file without waiting a real minute.
             if (main.RowFile[0]->text().isEmpty()) main.Timer2_Timer();  // the minute's record
             return !main.RowFile[0]->text().isEmpty();
         },
         true, false, true},
        {"silencioso", [&] { sim->command("silent 1"); }, [&] { return main.silenceAlarm(1); },
         false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(testing_support::waitFor(step.shown, 15000))
            << QJsonDocument(row()).toJson().toStdString();
        EXPECT_TRUE(testing_support::waitFor([&] { return lastEstado() == row(); }, 5000))
            << QJsonDocument(lastEstado()).toJson().toStdString()
            << QJsonDocument(row()).toJson().toStdString();
        EXPECT_EQ(lastEstado()["onLine"].toBool(), step.onLine);
        EXPECT_EQ(lastEstado()["silenceAlarm"].toBool(), step.alarm);
        EXPECT_EQ(lastEstado()["dataFile"].toString().isEmpty(), !step.file);
    }
    // The slot is silent now. Over 2.5 s, no values message may arrive and no new reply be heard.
    testing_support::settle(2500);  // silent: no values come
    sampler.stop();

    // A newcomer finds the last estado retained.
    ASSERT_TRUE(testing_support::waitFor([&] { return lastEstado() == row(); }, 5000));
    // Retained reads estado through a new connection, as a newcomer would.
    std::optional<QByteArray> retained = engines::Retained(broker.port(), estado);
    ASSERT_TRUE(retained);
    QJsonObject kept = object(*retained);
    kept.remove("time");
    kept.remove("v");
    EXPECT_EQ(kept, lastEstado());
    EXPECT_EQ(kept, row()) << QJsonDocument(kept).toJson().toStdString()
                           << QJsonDocument(row()).toJson().toStdString();

    QList<QJsonObject> states;
    QStringList times;
    for (const auto& m : watch.messages()) {
        if (m.topic == estado) {
            EXPECT_EQ(m.qos, 1);
            QJsonObject o = object(m.payload);
            o.remove("time");
            // Only "time" is removed here and "v" is kept, so two consecutive estado messages must
            // differ in some other field or in "v".
            if (!states.isEmpty()) {
                EXPECT_NE(o, states.last()) << "estado sent without a change";
            }
            states.append(o);
        } else {
            // Values messages go at QoS 0 and are never retained, unlike estado, which goes at QoS
            // 1.
            EXPECT_EQ(m.qos, 0);
            EXPECT_FALSE(m.retain);
            const QJsonObject o = object(m.payload);
            EXPECT_EQ(o["slot"].toInt(), 1);
            EXPECT_FALSE(o["values"].toArray().isEmpty());
            times.append(o["time"].toString());
        }
    }
    EXPECT_GE(states.size(), 3);
    EXPECT_GE(times.size(), 2);
    // There can be at most one values message per sampled reply, plus one for a reply heard before
    // sampling began.
    EXPECT_LE(times.size(), replies.size() + 1) << "more values than replies";  // +1: one before
    QStringList heard;
    for (const QDateTime& t : replies) heard.append(audit::TimeText(t));
    for (const QString& t : times)
        EXPECT_TRUE(heard.contains(t) || t < heard.value(0)) << t.toStdString();
}

// The data folder changed: its journals are a chain of their own, at the same file names
// and lines the archive holds from the first folder. Nothing of it goes under the old trail
// (no line taken for another, no finding); the status line says so, and under another
// station name the new folder's trail is archived whole.
TEST_F(StationTest, ANewDataFolderIsSentOnlyUnderANewStationName) {
    Plant plant("nova_pasta");
    ASSERT_NO_FATAL_FAILURE(startPlant(plant));
    engines::Broker& broker = plant.broker;
    engines::Archiver& archiver = *plant.archiver;
    const QString& conninfo = plant.conninfo;
    recordCycle(5);
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();
    engines::Sql db(conninfo);
    const auto archived = [&db](const char* station) {
        return db.number(QStringLiteral("SELECT count(*) FROM events e JOIN stations s ON s.id = "
                                        "station_id WHERE s.name = '%1'")
                             .arg(station));
    };

    // "&Caminho", as the operator changes it.
    dialogs->inputs = {"C:\\NOVA\\"};
    Form1::get().atalho_Click();
    ASSERT_EQ(audit::JournalFolder(), "C:\\NOVA\\") << messageTexts().join('\n').toStdString();
    recordCycle(5);
    ASSERT_GT(journalLines(), 0);
    ASSERT_TRUE(testing_support::waitFor(
        [] { return accessibleName(Form1::get().PlantStatus).contains("mudou"); }, 5000));
    EXPECT_EQ(accessibleName(Form1::get().PlantStatus),
              "Planta: a pasta de dados mudou para C:\\NOVA\\; sua trilha só é enviada com "
              "outro nome de estação em planta.conf");
    // The folder left is archived to its end, its own "pasta alterada" line included;
    // nothing of the new one goes under the old name.
    const qint64 left = journalLines("C:\\ZUNO\\");
    EXPECT_TRUE(testing_support::waitFor([&] { return archived("sala1") == left; }, 10000));
    // After the old folder is archived, the archive must stay at left events for another 1.5 s, so
    // nothing from the new folder has gone under sala1.
    testing_support::settle(1500);
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), left);
    EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0);

    // A new station name in the plant file. StartPlant reads the file again and publishes the new
    // folder's whole trail under that name.
    writePlantFile("[planta]\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                   "\nstation=sala1-nova\n");
    station::StartPlant();
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();
    EXPECT_EQ(archived("sala1-nova"), journalLines());
    EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0)
        << db.value("SELECT string_agg(kind || ' ' || reason, '; ') FROM findings").toStdString();
    EXPECT_EQ(accessibleName(Form1::get().PlantStatus), "Planta: conectada");
    EXPECT_TRUE(archiver.stop()) << archiver.log().toStdString();
}

// A clock set back across a month's end writes into the older month's journal after lines
// went to the newer one: the outbox sends them in their turn in the chain, and an outbox
// started again from its cursor finds what is still to send wherever it was written.
TEST_F(StationTest, LinesWrittenIntoAnOlderMonthAfterANewerOneAreSent) {
    // The outbox is driven directly, with no publisher, and its cursor is kept in a temporary
    // folder of its own.
    const QString folder = platform::resolvePath(audit::JournalFolder());
    QTemporaryDir dir;
    const QString cursor = dir.filePath("cursor");
    auto outbox = std::make_unique<station::Outbox>(cursor);
    outbox->setFolder(folder);
    QList<std::pair<QString, qint64>> sent;
    // The publisher's round: a batch sent, the archive confirms it.
    const auto drain = [&] {
        while (const auto b = outbox->next("sala1", 7)) {
            for (const plant::TrailLine& l : b->lines) sent.append({b->journal, l.n});
            outbox->confirm({b->journal, b->lines.last().n});
        }
    };
    // The clock is set at 23:00 on 30 November, then moved to 2 January to write a 2027-01
    // journal, then back to 23:30 on 30 November, so these lines go into the November journal
    // after the January ones.
    platform::setNow(QDateTime(QDate(2026, 11, 30), QTime(23, 0)));
    recordCycle(10);
    drain();
    platform::setNow(QDateTime(QDate(2027, 1, 2), QTime(8, 0)));  // a month ahead
    recordCycle(5);
    drain();
    platform::setNow(QDateTime(QDate(2026, 11, 30), QTime(23, 30)));  // set right
    recordCycle(5);
    drain();

    // Every line of every journal, in the chain's order.
    QList<std::pair<qint64, std::pair<QString, qint64>>> chain;
    for (const QString& name : audit::JournalFiles(folder)) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        qint64 n = 0;
        for (const QByteArray& text : f.readAll().split('\n')) {
            if (text.isEmpty()) continue;
            const auto parsed = audit::Parse(text);
            ASSERT_TRUE(parsed);
            chain.append({parsed->entry.seq, {name, ++n}});
        }
    }
    std::sort(chain.begin(), chain.end());
    QList<std::pair<QString, qint64>> want;
    for (const auto& [seq, at] : chain) want.append(at);
    ASSERT_TRUE(audit::JournalFiles(folder).contains("auditoria-2027-01.log"));
    EXPECT_EQ(sent, want);
    EXPECT_EQ(outbox->waiting(), 0);

    // Started again from its cursor: nothing to send; then one line more in the older month.
    outbox = std::make_unique<station::Outbox>(cursor);
    outbox->setFolder(folder);
    // A fresh outbox on the same cursor resumes at the chain's last line, which is in the November
    // journal.
    EXPECT_EQ(outbox->cursor(), (station::Position{want.last().first, want.last().second}));
    EXPECT_FALSE(outbox->next("sala1", 100));
    EXPECT_EQ(outbox->waiting(), 0);
    const qint64 november = std::count_if(want.begin(), want.end(), [](const auto& at) {
        return at.first == "auditoria-2026-11.log";
    });
    // The clock still reads 30 November, so this Command line is appended to the November journal
    // as line november + 1, and waiting must then report it.
    ASSERT_TRUE(audit::Journal(audit::event::Command, "controlador 1 KVS", "Aborta Ciclo"));
    EXPECT_EQ(outbox->waiting(), 1);
    const auto more = outbox->next("sala1", 100);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->journal, "auditoria-2026-11.log");
    ASSERT_EQ(more->lines.size(), 1);
    EXPECT_EQ(more->lines[0].n, november + 1);
    EXPECT_TRUE(more->lines[0].text.contains("Aborta Ciclo"));
}

}  // namespace
