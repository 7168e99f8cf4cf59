// plant_soak: the plant under faults. One real mosquitto, one real PostgreSQL, one real
// zuno-arquivo and STATIONS plant_station processes, each a day of six controllers; faults
// drawn from SEED (printed): the broker stopped and started (once without its persistence),
// the archiver killed during a backlog, PostgreSQL restarted, a station killed during its
// cycles and started again. Then every station's own files against the archive: every
// journal line in events once with its text, every "registro gravado" in records (headers in
// data_files), the cycles as the journals tell them, no unresolved finding. Exit 1 on any loss,
// duplicate or mismatch.
//   plant_soak [--stations N] [--seed S] [--minutes M] [--tick MS] [--figures]
// --figures: before the faults, the plant's figures: journal write to confirmation latency at
// steady load, a one-hour broker outage's drain, CPU and memory of the broker, the archiver
// and one station, rows and disk per controller-year.
#include <libpq-fe.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "audit/entry.h"
#include "audit/events.h"
#include "engines.h"
#include "testsupport.h"

namespace {

// Started first thing in main, so each say() line carries the seconds since the run began, with
// figures, faults and checks all on one timeline.
QElapsedTimer runClock;

// The format attribute lets the compiler check the arguments against the format. The flush makes
// each line appear at once, even when stdout is a pipe or a file.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...) {
    std::printf("[%6.1f s] ", double(runClock.elapsed()) / 1000);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// Truncates any earlier content. If the file cannot be opened, nothing is written and nothing is
// reported.
void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
}

// Rows of a query as text.
QList<QStringList> rows(pg_conn* c, const QString& query) {
    // Every value comes back as text, and libpq gives an empty string for SQL NULL. A query that
    // does not return tuples is only reported on stderr, with the query text.
    PGresult* r = PQexec(c, query.toUtf8().constData());
    QList<QStringList> out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "sql: %s: %s\n", qPrintable(query), PQerrorMessage(c));
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int j = 0; j < PQnfields(r); ++j) row << QString::fromUtf8(PQgetvalue(r, i, j));
        out << row;
    }
    PQclear(r);
    return out;
}

// One plant_station child process. It has its own prefix, holding its configuration, journal,
// cursor and timing files. The process object is replaced at each start.
struct Station {
    QString name, prefix;
    QStringList args;
    std::unique_ptr<QProcess> process;
    int kills = 0;

    QString folder() const { return prefix + "/drive_c/ZUNO"; }
    // A fresh QProcess on each start drops the killed one. Output of every run is appended to the
    // same saida.txt, so a failed station's report shows its whole history.
    void start() {
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZUNO_PREFIX", prefix);
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(prefix + "/saida.txt", QIODevice::Append);
        process->setStandardErrorFile(prefix + "/saida.txt", QIODevice::Append);
        process->start(testing_support::binDir() + "/plant_station", args);
        process->waitForStarted(5000);
    }
    // The journal's lines as they stand, by journal file.
    std::map<QString, QList<QByteArray>> journal() const {
        std::map<QString, QList<QByteArray>> out;
        for (const QString& file :
             QDir(folder()).entryList({"auditoria-*.log"}, QDir::Files, QDir::Name)) {
            QFile f(folder() + "/" + file);
            if (!f.open(QIODevice::ReadOnly)) continue;
            // The part after the last '\n' is removed next. Example: "a\nb\n" gives a, b, "" and
            // keeps a, b. "a\nb" gives a, "b" and keeps only a, since b has no line end yet.
            QList<QByteArray> lines = f.readAll().split('\n');
            lines.removeLast();  // after the last line end: nothing, or a line cut short
            out[file] = lines;
        }
        return out;
    }
    // Lines written, and lines the archive confirmed, of the last journal.
    std::pair<qint64, qint64> progress() const {
        // The last journal is the greatest file name, because the map is ordered by name.
        // planta.cursor holds "journal line", and it counts only when it names that same journal.
        // Example: cursor "auditoria-X.log 120" with a 150-line last journal X gives {150, 120}. A
        // cursor naming an older journal gives {150, 0}.
        const auto j = journal();
        if (j.empty()) return {0, 0};
        QFile f(folder() + "/planta.cursor");
        qint64 confirmed = 0;
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
            if (parts.size() == 2 && parts[0] == j.rbegin()->first.toLatin1())
                confirmed = parts[1].toLongLong();
        }
        return {j.rbegin()->second.size(), confirmed};
    }
};

// Takes the element at index floor(p·n), capped at n−1. Example: 200 values at p 0.99 gives index
// 198, and a single value is its own percentile. The vector is taken by value, so sorting leaves
// the caller's copy alone.
double percentile(std::vector<qint64> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size())))]);
}

enum class Fault { Broker, BrokerWiped, Archiver, Database, StationKill };

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runClock.start();
    const QStringList args = app.arguments();
    // The value must follow the name. i > 0 skips the program's own name. A missing option, or one
    // given last with no value, falls back, and a non-numeric value becomes 0.
    const auto option = [&](const QString& name, qint64 fallback) {
        const qsizetype i = args.indexOf(name);
        return i > 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
    };
    const int count = int(option("--stations", 5));
    // When no seed is given, one in [1, 2^30) is drawn and printed at the start and end, so a
    // failing run can be repeated with --seed.
    const quint32 seed = quint32(option("--seed", QRandomGenerator::global()->bounded(1, 1 << 30)));
    const bool figures = args.contains("--figures");
    // A simulated minute every `tick` ms: the plant's lines a second stay the same whatever
    // its size.
    const qint64 tick = option("--tick", std::max(20, 4 * count));
    const qint64 minutes = option("--minutes", 1440);
    say("plant_soak: %d estações × 6 controladores, semente %u, um minuto simulado a cada %lld ms, "
        "%lld minutos",
        count, seed, tick, minutes);
    // The order of the faults, their jitter, their pauses and the stations chosen all come from
    // this generator. Only the wall-clock moments depend on how the run goes.
    QRandomGenerator random(seed);

    engines::Cluster cluster;
    engines::Broker broker;
    // Exit code 2 marks the engines failing, apart from 1, which marks a loss or mismatch in the
    // archive.
    if (!cluster.ok() || !broker.start()) {
        std::fprintf(stderr, "plant_soak: the engines did not start\n");
        return 2;
    }
    const QString conninfo = cluster.database("planta");
    // One temporary directory holds the archiver's working files and every station's prefix. It is
    // removed when main returns.
    QTemporaryDir work;
    engines::Archiver archiver(work.path(), broker.port(), conninfo);
    if (!archiver.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(archiver.log()));
        return 2;
    }
    say("broker na porta %d, arquivador e PostgreSQL prontos", broker.port());
    // Waits read the archiver's log as it comes: a full pipe would stop it.
    const auto sleepMs = [&archiver](qint64 ms) {
        QElapsedTimer slept;
        slept.start();
        // Sleeps in slices of at most 100 ms and recomputes what is left from the elapsed time. A
        // zero or negative ms returns at once, which callers rely on when they pass "target minus
        // elapsed" after the target has passed.
        for (qint64 left = ms; left > 0; left = ms - slept.elapsed()) {
            QThread::msleep(ulong(std::min<qint64>(left, 100)));
            archiver.log();
        }
    };

    // Sized once and never resized, so the references and unique_ptrs taken below stay valid.
    std::vector<Station> stations(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Station& s = stations[std::size_t(i)];
        // Example: i = 3 gives "estacao03". The same name goes into planta.conf and is later used
        // to find the station's id in the archive.
        s.name = QStringLiteral("estacao%1").arg(i, 2, 10, QLatin1Char('0'));
        s.prefix = work.filePath(s.name);
        QDir().mkpath(s.folder());
        // Six controllers of the seven models, a different set each station.
        QByteArray cfg = "0\r\n";
        // Station i gets models (i+slot) mod 7 + 1. Station 0 gets 1–6, station 1 gets 2–7, and
        // station 2 gets 3,4,5,6,7,1, so all seven models occur from two stations on.
        for (int slot = 0; slot < 6; ++slot) cfg += QByteArray::number((i + slot) % 7 + 1) + "\r\n";
        for (int slot = 0; slot < 6; ++slot) cfg += "65\r\n";
        // The rest of ZUNO.CFG is the same fixed text for every station.
        write(s.folder() + "/ZUNO.CFG", cfg + "C:\\ZUNO\\\r\n0\r\n49688401\r\n");
        // Points each station at the broker's local port under its own name.
        write(s.folder() + "/planta.conf",
              "[planta]\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                  "\nstation=" + s.name.toUtf8() + "\n");
        // All stations share seed and tick, and --index tells them apart. Their --wait of 900 s
        // matches the 900000 ms added to the deadline below.
        s.args = QStringList{"--index",   QString::number(i),
                             "--seed",    QString::number(seed),
                             "--tick",    QString::number(tick),
                             "--minutes", QString::number(minutes),
                             "--wait",    "900"};
        s.start();
    }
    // Example: 1440 minutes at 20 ms is 28800 ms, so the simulated day takes 28.8 s of wall clock.
    const qint64 dayMs = minutes * tick;
    QElapsedTimer day;
    day.start();
    say("%d estações iniciadas; o dia simulado leva %.0f s", count, double(dayMs) / 1000);

    if (figures) {
        // Steady load: a tenth of the day in, for a tenth of the day (at least 10 s).
        sleepMs(dayMs / 10 - day.elapsed());
        // Epoch milliseconds, the same clock as the "written" times the stations put in
        // latencias.txt.
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        const qint64 window = std::max<qint64>(10000, dayMs / 10);
        // CPU time and RSS of the broker, the archiver and the first station are sampled on either
        // side of the window. The CPU figure is the difference over the window's seconds.
        const qint64 pids[] = {broker.pid(), archiver.pid(), stations[0].process->processId()};
        engines::Usage before[3], after[3];
        for (int k = 0; k < 3; ++k) before[k] = engines::UsageOf(pids[k]);
        QElapsedTimer measured;
        measured.start();
        qint64 lines0 = 0, lines1 = 0;
        for (const Station& s : stations) lines0 += s.progress().first;
        sleepMs(window);
        for (int k = 0; k < 3; ++k) after[k] = engines::UsageOf(pids[k]);
        for (const Station& s : stations) lines1 += s.progress().first;
        const qint64 to = QDateTime::currentMSecsSinceEpoch();
        const double seconds = double(measured.elapsed()) / 1000;
        const char* names[] = {"broker", "arquivador", "uma estação"};
        const double rate = double(lines1 - lines0) / seconds;
        // A real plant of this size: each controller one record a minute, and its other lines.
        const double real = rate * double(tick) / 60000.0;
        say("FIGURA carga: %.0f linhas/s da planta comprimida (%.0f× o tempo real; a planta real "
            "faz %.1f linhas/s)",
            rate, 60000.0 / double(tick), real);
        for (int k = 0; k < 3; ++k)
            say("FIGURA %s: CPU %.1f %% de um núcleo, RSS %.1f MB", names[k],
                100.0 * (after[k].seconds() - before[k].seconds()) / seconds,
                double(after[k].rssKb) / 1024);
        sleepMs(3000);  // what was written in the window gets its confirmation
        std::vector<qint64> latency;
        for (const Station& s : stations) {
            QFile f(s.folder() + "/latencias.txt");
            if (!f.open(QIODevice::ReadOnly)) continue;
            // Only lines written within [from, to) are kept. Lines without exactly two fields,
            // such as the empty one after the last '\n', are skipped.
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QList<QByteArray> p = line.split(' ');
                if (p.size() != 2) continue;
                const qint64 written = p[0].toLongLong();
                if (written >= from && written < to) latency.push_back(p[1].toLongLong() - written);
            }
        }
        // Dividing by 1000 gives p99 as a multiple of the 1 s target.
        const double p99 = percentile(latency, 0.99);
        say("FIGURA latência escrita→confirmação (%zu linhas): p50 %.0f ms, p99 %.0f ms (%.2f× a "
            "meta de 1 s)",
            latency.size(), percentile(latency, 0.5), p99, p99 / 1000);

        // A simulated hour without the broker.
        broker.stop();
        // Sixty ticks are one simulated hour. Example: at tick 20 the broker stays down 1.2 s.
        const qint64 down = day.elapsed();
        sleepMs(60 * tick);
        std::vector<qint64> backlog;
        qint64 waiting = 0;
        if (!broker.start()) return 2;
        // Epoch milliseconds of the restart, compared with the "conectado" times in tempos.txt.
        const qint64 up = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer drain;
        drain.start();
        // Each station's written count of its last journal, taken right after the restart, becomes
        // the mark its cursor must reach. waiting sums what was still unconfirmed at that moment.
        for (const Station& s : stations) {
            const auto [written, confirmed] = s.progress();
            backlog.push_back(written);
            waiting += written - confirmed;
        }
        say("broker parado %.1f s (uma hora simulada): %lld linhas à espera",
            double(day.elapsed() - down) / 1000, waiting);
        // Polls every 50 ms for up to 300 s. all stays true only when every station's confirmed
        // line has reached its own mark.
        for (bool all = false; !all && drain.elapsed() < 300000; sleepMs(50)) {
            all = true;
            for (std::size_t i = 0; i < stations.size(); ++i)
                all = all && stations[i].progress().second >= backlog[i];
        }
        const double drained = double(drain.elapsed()) / 1000;
        // The stations' own reconnection, after the broker came back.
        qint64 reconnect = 0;
        // Takes each station's first connection at or after the restart. A station with none
        // leaves first at 0, so its negative difference does not raise the maximum.
        for (const Station& s : stations) {
            QFile f(s.folder() + "/tempos.txt");
            if (!f.open(QIODevice::ReadOnly)) continue;
            qint64 first = 0;
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("conectado ") && line.mid(10).toLongLong() >= up && !first)
                    first = line.mid(10).toLongLong();
            reconnect = std::max(reconnect, first - up);
        }
        say("FIGURA interrupção de 1 h do broker: todo o acúmulo confirmado %.1f s depois de o "
            "broker voltar (%.2f× a meta de 10 s); a última estação reconectou em %.1f s",
            drained, drained / 10, double(reconnect) / 1000);
    }

    // The faults, at random moments of the rest of the day.
    std::vector<Fault> faults = {Fault::Broker,   Fault::BrokerWiped, Fault::Archiver,
                                 Fault::Database, Fault::StationKill, Fault::StationKill};
    // One more station kill per ten stations. Example: 25 stations add 2, making 8 faults.
    for (int extra = count / 10; extra > 0; --extra) faults.push_back(Fault::StationKill);
    std::shuffle(faults.begin(), faults.end(), random);
    // The first fault comes at least 1 s from now and not before a tenth of the day. After the
    // figures block that is after the drain.
    const qint64 first = std::max(day.elapsed() + 1000, dayMs / 10);
    // Faults spread up to 85% of the day, leaving time for the stations to finish. The span is at
    // least 1 s even when the day is short.
    const qint64 span = std::max<qint64>(1000, dayMs * 85 / 100 - first);
    for (std::size_t k = 0; k < faults.size(); ++k) {
        // Fault k falls in its own slot of span/n, plus jitter up to half a slot. Example: span
        // 20000 ms and 6 faults give 3333 ms slots, so fault 2 lands 6666–8332 ms after first. A
        // moment already past fires at once.
        sleepMs(first + span * qint64(k) / qint64(faults.size()) +
                random.bounded(qint64(span / qint64(faults.size()) / 2 + 1)) - day.elapsed());
        // Each outage lasts 1000–3999 ms.
        const qint64 pause = 1000 + random.bounded(3000);
        switch (faults[k]) {
            case Fault::Broker:
            case Fault::BrokerWiped:
                broker.stop();
                // The two broker faults differ only by this call between stop and start.
                if (faults[k] == Fault::BrokerWiped) broker.forget();
                sleepMs(pause);
                if (!broker.start()) return 2;
                say("falha: broker parado %.1f s%s", double(pause) / 1000,
                    faults[k] == Fault::BrokerWiped ? ", a persistência apagada" : "");
                break;
            // The archiver is killed once while a backlog gathers. It is then killed again 200–999
            // ms after coming back, while still draining, and restarted 500 ms later.
            case Fault::Archiver: {
                archiver.kill();
                sleepMs(pause);  // a backlog gathers on the broker
                if (!archiver.start()) return 2;
                const qint64 draining = 200 + random.bounded(800);
                sleepMs(draining);
                archiver.kill();
                sleepMs(500);
                if (!archiver.start()) return 2;
                say("falha: arquivador morto (SIGKILL) %.1f s, e de novo %lld ms depois de voltar, "
                    "no meio do acúmulo",
                    double(pause) / 1000, draining);
                break;
            }
            case Fault::Database:
                if (!cluster.stop()) return 2;
                sleepMs(pause);
                if (!cluster.start()) return 2;
                say("falha: PostgreSQL reiniciado, parado %.1f s", double(pause) / 1000);
                break;
            case Fault::StationKill: {
                // Any station may be picked, including one already killed before.
                Station& s = stations[std::size_t(random.bounded(count))];
                s.process->kill();
                // Waiting for the old process to end keeps two processes from running in the same
                // prefix at once.
                s.process->waitForFinished(5000);
                ++s.kills;
                sleepMs(500);
                // Started again with the same arguments, the station resumes from where its
                // journal stands.
                s.start();
                say("falha: %s morta (SIGKILL) e iniciada de novo", qPrintable(s.name));
                break;
            }
        }
    }

    // Every station finishes its day and waits for its last confirmation.
    int failedStations = 0;
    // The day plus the stations' own 900 s wait for confirmation.
    const qint64 deadline = dayMs + 900000;
    // Each pass gives every running station up to 20 ms to finish and drains the archiver's log.
    // It ends when none is running or the deadline passes.
    for (bool running = true; running && day.elapsed() < deadline;) {
        running = false;
        for (Station& s : stations)
            if (s.process->state() != QProcess::NotRunning) {
                running = true;
                s.process->waitForFinished(20);
            }
        archiver.log();
    }
    for (Station& s : stations) {
        // A station fails if it is still running, crashed, or exited nonzero. The last 2000 bytes
        // of its output are shown and it is killed.
        if (s.process->state() != QProcess::NotRunning ||
            s.process->exitStatus() != QProcess::NormalExit || s.process->exitCode() != 0) {
            ++failedStations;
            QFile out(s.prefix + "/saida.txt");
            out.open(QIODevice::ReadOnly);
            say("%s terminou mal (código %d): %s", qPrintable(s.name), s.process->exitCode(),
                out.readAll().right(2000).constData());
            s.process->kill();
        }
    }
    say("todas as estações terminaram o dia");

    // The archive against the stations' own files.
    pg_conn* db = PQconnectdb(conninfo.toUtf8().constData());
    qint64 lines = 0, lost = 0, duplicates = 0, mismatched = 0, extra = 0;
    qint64 recordsWanted = 0, recordsMissing = 0, headersMissing = 0, cyclesWanted = 0,
           cyclesWrong = 0;
    for (const Station& s : stations) {
        // A subquery on the station's name, pasted into each query below.
        const QString id =
            QStringLiteral("(SELECT id FROM stations WHERE name = '%1')").arg(s.name);
        std::map<std::pair<QString, qint64>, QString> archived;
        for (const QStringList& r :
             rows(db, "SELECT journal, line, text FROM events WHERE station_id = " + id))
            archived[{r[0], r[1].toLongLong()}] = r[2];
        // Returns the total rows, the distinct seq values and the rows not marked sound. Example:
        // 1002 rows with 1000 distinct seq add 2 duplicates. Unsound rows count as mismatched.
        const QList<QStringList> counts =
            rows(db,
                 "SELECT count(*), count(DISTINCT seq), count(*) FILTER (WHERE NOT sound) FROM "
                 "events WHERE station_id = " +
                     id);
        duplicates += counts[0][0].toLongLong() - counts[0][1].toLongLong();
        mismatched += counts[0][2].toLongLong();
        std::set<std::pair<QString, qint64>> records, headers;
        // The window count is the copies of each (journal, line). Each copy adds count−1, so a
        // record stored twice adds 2·1 = 2, while the set keeps it once.
        for (const QStringList& r :
             rows(db,
                  "SELECT journal, line, count(*) OVER (PARTITION BY journal, line) FROM records "
                  "WHERE station_id = " +
                      id)) {
            records.insert({r[0], r[1].toLongLong()});
            duplicates += r[2].toLongLong() - 1;
        }
        for (const QStringList& r :
             rows(db, "SELECT journal, line FROM data_files WHERE station_id = " + id))
            headers.insert({r[0], r[1].toLongLong()});
        // The cycles as the journal tells them: an end closes its slot's latest open start.
        struct Cycle {
            QString start, end, outcome;
            QDateTime started;
        };
        // Started cycles per slot that no end has yet closed.
        std::map<int, QList<Cycle>> open;
        QStringList wanted;
        // Same shape as the archive's rows joined with '|'. A missing start, end or outcome is an
        // empty string, as coalesce gives below.
        const auto row = [](int slot, const Cycle& c) {
            return QStringLiteral("%1|%2|%3|%4").arg(slot).arg(c.start, c.end, c.outcome);
        };
        std::size_t seen = 0;
        for (const auto& [journal, text] : s.journal()) {
            // Journal lines are numbered from 1, hence i + 1 in the key.
            for (qsizetype i = 0; i < text.size(); ++i) {
                ++lines;
                const auto key = std::make_pair(journal, qint64(i + 1));
                const auto found = archived.find(key);
                if (found == archived.end()) {
                    // lost counts across all stations, so only the run's first five losses are
                    // printed.
                    if (lost++ < 5)
                        say("%s: perdida %s:%lld", qPrintable(s.name), qPrintable(journal), i + 1);
                    continue;
                }
                ++seen;
                if (found->second != QString::fromUtf8(text[i])) ++mismatched;
                const auto parsed = audit::Parse(text[i]);
                // A line that does not parse is still checked for presence and text, but takes no
                // part in records or cycles.
                if (!parsed) continue;
                const audit::Entry& e = parsed->entry;
                const QStringList subject = e.subject.split(' ');
                // The slot is the subject's second word, or 0 when there is none.
                const int slot = subject.size() > 1 ? subject[1].toInt() : 0;
                const QString where = journal + ":" + QString::number(i + 1);
                if (e.event == audit::event::Recorded) {
                    // A recorded line with a header is checked only against data_files, even if it
                    // also has a record field.
                    if (e.details.find(audit::field::Header)) {
                        headersMissing += !headers.count(key);
                    } else if (e.details.find(audit::field::Record)) {
                        ++recordsWanted;
                        recordsMissing += !records.count(key);
                    }
                } else if (e.event == audit::event::CycleStarted) {
                    open[slot].append({where, {}, {}, e.time});
                } else if (e.event == audit::event::CycleEnded) {
                    QList<Cycle>& o = open[slot];
                    // The latest start by time is closed. An end with no open start yields a cycle
                    // with an empty start.
                    const auto latest = std::max_element(
                        o.begin(), o.end(),
                        [](const Cycle& a, const Cycle& b) { return a.started < b.started; });
                    Cycle c = latest == o.end() ? Cycle{} : *latest;
                    if (latest != o.end()) o.erase(latest);
                    c.end = where;
                    c.outcome = e.details.lead();
                    wanted << row(slot, c);
                }
            }
        }
        // Archive rows that match no journal line on disk.
        extra += qint64(archived.size() - seen);
        // Starts never closed become rows with empty end and outcome.
        for (const auto& [slot, o] : open)
            for (const Cycle& c : o) wanted << row(slot, c);
        QStringList got;
        for (const QStringList& r :
             rows(db,
                  "SELECT slot, coalesce(start_journal || ':' || start_line, ''), "
                  "coalesce(end_journal || ':' || end_line, ''), coalesce(outcome, '') FROM "
                  "cycles WHERE station_id = " +
                      id))
            got << r.join('|');
        // Sorted, so the order of the cycles does not matter.
        wanted.sort();
        got.sort();
        cyclesWanted += wanted.size();
        if (wanted != got) {
            const QSet<QString> w(wanted.begin(), wanted.end()), g(got.begin(), got.end());
            // The larger one-sided set difference, plus the size difference. Sets drop duplicates:
            // got holding one row twice gives 0 + 1 = 1.
            cyclesWrong +=
                std::max(QSet<QString>(w).subtract(g).size(), QSet<QString>(g).subtract(w).size()) +
                std::abs(wanted.size() - got.size());
            say("%s: ciclos diferentes; só no diário: %s; só no arquivo: %s", qPrintable(s.name),
                qPrintable(QStringList(QSet<QString>(w).subtract(g).values()).join(", ")),
                qPrintable(QStringList(QSet<QString>(g).subtract(w).values()).join(", ")));
        }
    }
    // The count of unresolved findings, and a '; '-joined description cut to 2000 characters when
    // printed.
    const QList<QStringList> findings = rows(
        db,
        "SELECT count(*), coalesce(string_agg(kind || ' ' || coalesce(station, '') || ' ' || "
        "coalesce(journal, '') || ':' || coalesce(line::text, '') || ' ' || reason, '; '), '') "
        "FROM findings WHERE resolved_at IS NULL");
    const qint64 unresolved = findings[0][0].toLongLong();
    say("linhas nos diários %lld; perdidas %lld; duplicadas %lld; diferentes ou não íntegras %lld; "
        "no arquivo e não nos diários %lld",
        lines, lost, duplicates, mismatched, extra);
    say("registros %lld, faltando %lld; cabeçalhos faltando %lld; ciclos %lld, diferentes %lld; "
        "achados não resolvidos %lld %s",
        recordsWanted, recordsMissing, headersMissing, cyclesWanted, cyclesWrong, unresolved,
        qPrintable(findings[0][1].left(2000)));

    if (figures) {
        // Example: 5 stations over 1440 minutes give 5·6·1 = 30 controller-days.
        const double controllerDays = double(count) * 6 * double(minutes) / 1440;
        const qint64 events = rows(db, "SELECT count(*) FROM events")[0][0].toLongLong();
        const qint64 total =
            rows(db,
                 "SELECT (SELECT count(*) FROM events) + (SELECT count(*) FROM records) + "
                 "(SELECT count(*) FROM cycles) + (SELECT count(*) FROM data_files)")[0][0]
                .toLongLong();
        // Disk use of every partition of records plus the listed tables, indexes included.
        const double bytes =
            rows(db,
                 "SELECT sum(pg_total_relation_size(relid)) FROM (SELECT relid FROM "
                 "pg_partition_tree('records') UNION ALL SELECT unnest(ARRAY['events', "
                 "'cycles', 'data_files', 'controllers', 'stations', "
                 "'findings']::regclass[])) t")[0][0]
                .toDouble();
        // Each total is divided by the controller-days simulated and multiplied by 365.
        say("FIGURA por controlador-ano (%.1f controlador-dias simulados): %.0f linhas de eventos, "
            "%.0f linhas ao todo, %.1f MB em disco",
            controllerDays, double(events) / controllerDays * 365,
            double(total) / controllerDays * 365, bytes / controllerDays * 365 / 1e6);
    }
    PQfinish(db);
    archiver.stop();
    // Passes only when every count is zero and no station ended badly.
    const bool ok = !lost && !duplicates && !mismatched && !extra && !recordsMissing &&
                    !headersMissing && !cyclesWrong && !unresolved && !failedStations;
    say("%s (semente %u)", ok ? "plant_soak: tudo no arquivo uma só vez" : "plant_soak: FALHOU",
        seed);
    return ok ? 0 : 1;
}
