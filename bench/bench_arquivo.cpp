// Lines the archiver commits a second, from the first message published to the last
// confirmation, against a plain COPY of the same lines into a table like its events, in
// the same run: a real mosquitto, a real PostgreSQL cluster, the real zuno-arquivo.
//   bench_arquivo [stations] [lines per station]
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimeZone>

#include <cstdio>

#include "audit/entry.h"
#include "audit/events.h"
#include "engines.h"
#include "plant/wire.h"

// Defaults of 10 stations and 20000 lines each give 200000 lines; atoi reads a non-numeric
// argument as 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stations = argc > 1 ? atoi(argv[1]) : 10;
    const int perStation = argc > 2 ? atoi(argv[2]) : 20000;
    const QString journal = QStringLiteral("auditoria-2026-12.log");

    // One trail, each station's its own chain of the same shape: minute records of slot 1.
    QList<plant::TrailLine> lines;
    // The chain starts from audit::kGenesis and each line is made from the code before it, so
    // every station gets the same chain of identical lines.
    QByteArray code = audit::kGenesis;
    // Minutes start at midnight in a fixed zone three hours behind UTC and advance 60 seconds per
    // line, so line n is stamped n − 1 minutes after the first.
    QDateTime t(QDate(2026, 12, 1), QTime(0, 0), QTimeZone(-3 * 3600));
    for (int n = 1; n <= perStation; ++n, t = t.addSecs(60)) {
        const audit::Entry e{
            n, t, audit::event::Recorded, QStringLiteral("controlador 1 KVS"),
            audit::Details::text(
                QStringLiteral("arquivo 261201A1.KVS, registro %1, bytes 0-40").arg(n))};
        const QByteArray text = audit::Line(e, code);
        // The last 64 bytes of each line are both the code stored beside it and the code the next
        // line is chained to.
        code = text.right(64);
        plant::Record r;
        r.file = QStringLiteral("261201A1.KVS");
        r.number = n;
        r.slot = 1;
        r.model = QStringLiteral("KVS");
        r.minute = t;
        // Every record carries the same eight readings, so lines differ only in number, minute,
        // details text and code.
        r.values = {{"T1", 121.3, "°C"},   {"T2", 121.1, "°C"},  {"T3", 120.9, "°C"},
                    {"T4", 121.0, "°C"},   {"T5", 121.2, "°C"},  {"T6", 121.4, "°C"},
                    {"Pext", 2.05, "bar"}, {"Pint", 2.01, "bar"}};
        lines.append({n, text, code, r, {}});
    }

    engines::Cluster cluster;
    engines::Broker broker;
    if (!cluster.ok() || !broker.start()) {
        std::fprintf(stderr, "bench_arquivo: engines did not start\n");
        return 1;
    }
    const QString conninfo = cluster.database("bench");
    QTemporaryDir folder;
    engines::Archiver archiver(folder.path(), broker.port(), conninfo, 5000, 100);
    if (!archiver.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(archiver.log()));
        return 1;
    }
    engines::Client client(broker.port(), "bench-estacoes");
    // Computed in 64 bits so stations times lines cannot overflow int; 10 × 20000 gives 200000.
    const qint64 total = qint64(stations) * perStation;

    // The stations' work, not the archiver's: every message made before the clock starts.
    QList<std::pair<QString, QByteArray>> messages;
    // Outer loop over batches of at most plant::kMaxLines, inner over stations, so every station's
    // first batch is queued before any second batch; mid clamps the last batch to what is left.
    for (int first = 0; first < perStation; first += plant::kMaxLines)
        for (int s = 0; s < stations; ++s) {
            const QString name = QStringLiteral("estacao%1").arg(s);
            messages.append(
                {plant::TopicName(name, plant::Topic::Trail),
                 plant::TrailPayload({name, journal, lines.mid(first, plant::kMaxLines)})});
        }
    // The clock covers publishing and the wait for confirmations, not building the messages.
    QElapsedTimer clock;
    clock.start();
    for (const auto& [topic, payload] : messages) client.publish(topic, payload);
    const qint64 published = clock.elapsed();
    // Every station's confirmations, on one subscription.
    engines::Subscriber watcher(broker.port(), "bench-confirmacoes", {"zuno/v1/+/confirmado"});
    // A station is done when its latest confirmation payload equals this one: the journal with
    // perStation, its last line number.
    const QByteArray last = plant::ConfirmationPayload({journal, perStation});
    const auto done = [&] {
        // insert overwrites per topic, so only each topic's newest payload is compared.
        QHash<QString, QByteArray> latest;
        for (const engines::Subscriber::Message& m : watcher.messages())
            latest.insert(m.topic, m.payload);
        for (int s = 0; s < stations; ++s)
            if (latest.value(plant::TopicName(QStringLiteral("estacao%1").arg(s),
                                              plant::Topic::Confirmed)) != last)
                return false;
        return true;
    };
    // Polls every 20 ms for up to 600000 ms; on expiry the run ends with status 1 and prints
    // nothing.
    for (const QDeadlineTimer limit(600000); !done(); QThread::msleep(20))
        if (limit.hasExpired()) return 1;
    // archived includes the publishing time already counted in published.
    const qint64 archived = clock.elapsed();
    engines::Sql db(conninfo);
    // The archiver's server process, still connected.
    const qint64 backend = db.number(
        "SELECT pid FROM pg_stat_activity WHERE datname = 'bench' AND pid <> pg_backend_pid() "
        "AND backend_type = 'client backend'");
    // CPU is read after the last confirmation, so it covers the whole archiving run of both
    // processes.
    const double archiverCpu = engines::UsageOf(archiver.pid()).seconds(),
                 backendCpu = engines::UsageOf(backend).seconds();
    const qint64 rows = db.number("SELECT count(*) FROM events");

    // The baseline: the same lines by COPY into a table like events, one transaction.
    db.value("CREATE TABLE baseline (LIKE events INCLUDING ALL)");
    // LIKE ... INCLUDING ALL gives the baseline the columns, defaults, constraints and indexes of
    // events; the COPY text built here has one tab-separated row per station and line, station ids
    // 1 to stations, backslashes doubled because COPY reads them as escapes, and t for a true
    // sound column.
    QByteArray copy;
    for (int s = 0; s < stations; ++s)
        for (const plant::TrailLine& l : lines)
            copy += QByteArray::number(s + 1) + '\t' + journal.toUtf8() + '\t' +
                    QByteArray::number(l.n) + '\t' +
                    QString::fromUtf8(l.text).toUtf8().replace("\\", "\\\\") + '\t' + l.code +
                    "\tt\n";
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    QElapsedTimer base;
    // Timed from BEGIN to COMMIT only; building the buffer and connecting are outside the clock.
    base.start();
    PQclear(PQexec(conn, "BEGIN"));
    PQclear(
        PQexec(conn, "COPY baseline (station_id, journal, line, text, code, sound) FROM STDIN"));
    // The whole buffer goes in one call, its size narrowed to int.
    PQputCopyData(conn, copy.constData(), int(copy.size()));
    PQputCopyEnd(conn, nullptr);
    // The COPY's own result is collected before COMMIT is sent on the same connection.
    PQclear(PQgetResult(conn));
    PQclear(PQexec(conn, "COMMIT"));
    const qint64 copied = base.elapsed();
    PQfinish(conn);

    // Lines per second from milliseconds, with at least 1 ms so nothing divides by zero: 200000
    // lines in 4000 ms give 50000 lines/s.
    const double archiverRate = double(total) * 1000.0 / double(std::max<qint64>(1, archived));
    const double copyRate = double(total) * 1000.0 / double(std::max<qint64>(1, copied));
    std::printf("lines %lld (%d stations x %d, with their records), rows %lld\n", total, stations,
                perStation, rows);
    std::printf("published in %lld ms; committed and confirmed in %lld ms: %.0f lines/s\n",
                published, archived, archiverRate);
    // CPU per line sums both processes: 3 s plus 1 s over 200000 lines is 20 us a line.
    std::printf("CPU: archiver %.2f s, its PostgreSQL process %.2f s; %.1f us a line\n",
                archiverCpu, backendCpu, (archiverCpu + backendCpu) * 1e6 / double(total));
    std::printf("plain COPY of the same lines: %lld ms, %.0f lines/s; ratio %.2f\n", copied,
                copyRate, archiverRate / copyRate);
    archiver.stop();
    // Exit status 0 only when events holds exactly one row per published line.
    return rows == total ? 0 : 1;
}
