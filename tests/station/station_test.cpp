// The station publishing its journal through a real mosquitto to a real zuno-arquivo and
// PostgreSQL: every line archived once through a broker outage and a station restart; a
// dead broker address leaves the main window responsive; no plant file, no socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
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

engines::Cluster* cluster() {
    static engines::Cluster* c = new engines::Cluster;
    return c;
}
class ClusterEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { delete cluster(); }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

int sockets() {
    int n = 0;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::System)) {
        char target[256] = {};
        const QByteArray path = ("/proc/self/fd/" + name).toLatin1();
        const ssize_t len = readlink(path.constData(), target, sizeof target - 1);
        if (len > 0 && QByteArray(target, int(len)).startsWith("socket:")) ++n;
    }
    return n;
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

class StationTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        writeConfig(configText({1, 0, 0, 0, 0, 0}));
        Form1::get().show();
        ASSERT_FALSE(audit::JournalFolder().isEmpty());
    }
    void TearDown() override {
        station::StopPlant();
        SupervisorTest::TearDown();
    }

    void writePlantFile(const QByteArray& text) {
        QFile f(platform::resolvePath(station::kPlantFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void plantAt(const QString& host, int port) {
        writePlantFile("[planta]\nhost=" + host.toUtf8() + "\nport=" + QByteArray::number(port) +
                       "\nstation=sala1\n");
    }

    // A cycle on slot 1 as the logger records it: the data file's bytes and the journal's
    // "registro gravado" lines naming them, then its end.
    void recordCycle(int minutes) {
        const QString file = QStringLiteral("C:\\ZUNO\\CICLO%1.KVS").arg(++cycles);
        QFile data(platform::resolvePath(file));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        audit::Journal(audit::event::CycleStarted, "controlador 1 KVS", "estado 3, fase 1");
        const QByteArray header = records::headerBytes(1, 1, {}, platform::Now());
        data.write(header);
        audit::JournalLater(audit::event::Recorded, "controlador 1 KVS",
                            audit::RecordedBytesDetails(file, 0, 0, header));
        for (int k = 1; k <= minutes; ++k) {
            const QByteArray bytes =
                records::recordBytes({1200 + k % 7, 1190, 1180, 1170, 1160, 1150, 205, 210});
            const qint64 at = data.pos();
            data.write(bytes);
            audit::JournalLater(audit::event::Recorded, "controlador 1 KVS",
                                audit::RecordedBytesDetails(file, k, at, bytes));
        }
        data.close();
        audit::JournalLater(audit::event::CycleEnded, "controlador 1 KVS",
                            "concluído, arquivo " + file);
        ASSERT_TRUE(audit::FlushJournal());
    }

    qint64 journalLines() {
        const QString folder = platform::resolvePath(audit::JournalFolder());
        qint64 n = 0;
        for (const QString& name : audit::JournalFiles(folder)) {
            QFile f(folder + "/" + name);
            if (f.open(QIODevice::ReadOnly)) n += f.readAll().count('\n');
        }
        return n;
    }

    bool confirmedAll(int ms = 20000) {
        return testing_support::waitFor(
            [this] {
                return station::ThePublisher() &&
                       station::ThePublisher()->outbox().cursor().line == journalLines();
            },
            ms);
    }

    testing_support::PtyLink line{platform::comDevice(1)};
    int cycles = 0;
};

TEST_F(StationTest, WithoutAPlantFileNoSocketIsOpened) {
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
    const Case cases[] = {
        {"[planta]\nport=1883\nstation=sala1\n", "falta host"},
        {"[planta]\nhost=x\nstation=sala 1\n", "station ausente ou inválido"},
        {"[planta]\nhost=x\nstation=sala1\nport=70000\n", "port fora de 1..65535"},
        {"[planta]\nhost=x\nstation=sala1\npassword_file=/nao/existe\n",
         "password_file /nao/existe"},
        {"[planta]\nhost=x\nstation=sala1\ncert_file=/etc/hostname\nkey_file=/etc/hostname\n",
         "cert_file sem ca_file"},
    };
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
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(StationTest, ADeadBrokerAddressLeavesTheWindowResponsive) {
    // An address that never answers: the connect waits for the kernel's own timeout.
    plantAt("10.255.255.1", 1883);
    QElapsedTimer clock;
    qint64 longest = 0, last = 0;
    QTimer tick;
    clock.start();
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
    EXPECT_TRUE(QRegularExpression("^Planta: sem conexão desde \\d\\d:\\d\\d \\(\\d+ eventos "
                                   "aguardando\\)$")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
}

TEST_F(StationTest, EveryLineIsArchivedOnceThroughABrokerOutageAndAStationRestart) {
    ASSERT_TRUE(cluster()->ok());
    const QString conninfo = cluster()->database("estacao");
    engines::Broker broker;
    ASSERT_TRUE(broker.start());
    QTemporaryDir folder;
    engines::Archiver archiver(folder.path(), broker.port(), conninfo);
    ASSERT_TRUE(archiver.start()) << archiver.log().toStdString();
    plantAt("127.0.0.1", broker.port());
    station::StartPlant();
    station::ThePublisher()->setResendAfter(2000);

    recordCycle(30);
    ASSERT_TRUE(confirmedAll()) << archiver.log().toStdString();
    EXPECT_EQ(accessibleName(Form1::get().PlantStatus), "Planta: conectada");

    // The broker stops while a cycle is recorded.
    broker.stop();
    recordCycle(40);
    ASSERT_TRUE(
        testing_support::waitFor([] { return !station::ThePublisher()->connected(); }, 5000));
    testing_support::settle(1100);
    const QString shown = accessibleName(Form1::get().PlantStatus);
    EXPECT_TRUE(shown.startsWith("Planta: sem conexão desde ")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("(0 eventos")) << shown.toStdString();
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(confirmedAll(40000)) << archiver.log().toStdString();

    // The station stops with a backlog in flight and starts again.
    recordCycle(1500);
    station::ThePublisher()->setResendAfter(60000);
    testing_support::waitFor([] { return station::ThePublisher()->outbox().inFlight() > 0; }, 2000);
    station::StopPlant();
    station::StartPlant();
    ASSERT_TRUE(confirmedAll(40000)) << archiver.log().toStdString();

    engines::Sql db(conninfo);
    const qint64 n = journalLines();
    EXPECT_EQ(db.number("SELECT count(*) FROM events"), n);
    EXPECT_EQ(db.number("SELECT count(DISTINCT line) FROM events WHERE sound"), n);
    EXPECT_EQ(db.number("SELECT count(*) FROM findings"), 0)
        << db.value("SELECT string_agg(kind || ' ' || reason, '; ') FROM findings").toStdString();
    EXPECT_EQ(db.number("SELECT count(*) FROM records"), 30 + 40 + 1500);
    EXPECT_EQ(db.number("SELECT count(*) FROM cycles"), 3);
    EXPECT_EQ(db.number("SELECT count(*) FROM records WHERE t1_c IS NULL"), 0);
    EXPECT_TRUE(archiver.stop()) << archiver.log().toStdString();
}

}  // namespace
