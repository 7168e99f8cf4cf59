/*
 * Archives stations' audit-trail messages in PostgreSQL. Receive parses a payload into an
 * Incoming, and Store::commit writes a batch of them in one transaction. write groups readable
 * messages by station and locks each station's row. It checks each line against that row's
 * position (journal, line, entry number, chain code) and builds COPY text for events and records,
 * plus rows for data files, cycles, controllers and findings, then moves the position and returns
 * a confirmation per station. On a unique violation, commit repeats the batch once through temp
 * tables, skipping rows already present.
 */
#include "arquivo/store.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "audit/entry.h"
#include "audit/events.h"

namespace arquivo {

namespace {

// Result clears its PGresult when it leaves scope, including when exec throws after the call.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Thrown by Impl's helpers and caught in migrate and write; sqlstate stays empty when the server
// sent no result.
struct Failure {
    QString reason;
    QByteArray sqlstate = {};
};

QByteArray sqlstateOf(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

// Where a station's chain stands.
struct Position {
    // id is the station's row; journal and line are the last archived line; seq is the last entry
    // number seen, with 0 meaning none; an empty code means the chain has not started, and write
    // then uses audit::kGenesis.
    int id = 0;
    QString journal;
    qint64 line = 0;
    qint64 seq = 0;
    QByteArray code;
};

struct Finding {
    QString station, journal;
    qint64 line = 0;  // 0: none
    QString kind, reason;
    QByteArray text;
};

// COPY's text format: a field with its tabs, line ends and backslashes escaped; \N is null.
void field(QByteArray& out, const QByteArray& bytes, bool null = false) {
    // Appends one COPY field and its tab separator. For example, a\tb becomes a\\tb followed by a
    // tab; runs of plain bytes are copied in slices between the escaped characters.
    const QByteArrayView value(bytes);
    if (null) {
        out += "\\N\t";
        return;
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const char* escaped = c == '\\'   ? "\\\\"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                                          : nullptr;
        if (!escaped) continue;
        out.append(value.sliced(from, i - from));
        out.append(escaped);
        from = i + 1;
    }
    out.append(value.sliced(from));
    out += '\t';
}
// A null QString becomes \N; an empty but non-null one becomes an empty field.
void field(QByteArray& out, const QString& value) {
    field(out, value.toUtf8(), value.isNull());
}
void field(QByteArray& out, qint64 value) {
    field(out, QByteArray::number(value));
}
void field(QByteArray& out, std::optional<double> value) {
    // 17 significant digits let a double read back unchanged; a missing value becomes \N.
    field(out, value ? QByteArray::number(*value, 'g', 17) : QByteArray(), !value);
}
void endRow(QByteArray& out) {
    // Turns the last field's trailing tab into the row end, so each row must have at least one
    // field before this call.
    out.back() = '\n';
}

// In UTC, as PostgreSQL reads it.
QByteArray timestamp(const QDateTime& t) {
    // An invalid time gives a null QByteArray, which exec sends as SQL NULL.
    if (!t.isValid()) return {};
    const qint64 ms = t.toMSecsSinceEpoch();
    // Rounds toward minus infinity, so the millisecond part stays within 0 to 999. Example: ms =
    // -1 gives secs = (-1 - 999) / 1000 = -1 and millis = -1 + 1000 = 999, the last millisecond
    // before the epoch.
    const time_t secs = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    tm utc{};
    gmtime_r(&secs, &utc);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d+00",
                                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                utc.tm_min, utc.tm_sec, int(ms - qint64(secs) * 1000));
    return QByteArray(text, n);
}

// "controlador 2 KVS": the slot and the model; nothing for another subject.
std::optional<std::pair<int, QString>> controller(const QString& subject) {
    // "controlador 2 KVS" gives {2, "KVS"}; "controlador 2" gives {2, ""}; any other subject gives
    // nullopt.
    static const QRegularExpression re(QStringLiteral("^controlador ([0-9]+)(?: (.+))?$"));
    const auto m = re.match(subject);
    if (!m.hasMatch()) return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2)};
}

// The typed column of a value by its name and unit.
const std::map<std::pair<QString, QString>, int>& columns() {
    // The value is the position among the ten typed columns of a records row. A name with another
    // unit, such as T1 in a unit not listed, goes to the JSON column instead.
    static const std::map<std::pair<QString, QString>, int> map{
        {{"T1", "°C"}, 0},    {{"T2", "°C"}, 1}, {{"T3", "°C"}, 2}, {{"T4", "°C"}, 3},
        {{"T5", "°C"}, 4},    {{"T6", "°C"}, 5}, {{"T7", "°C"}, 6}, {{"Pext", "bar"}, 7},
        {{"Pint", "bar"}, 8}, {{"UR", "%"}, 9}};
    return map;
}
constexpr int kColumns = 10;

}  // namespace

struct Store::Impl {
    PGconn* conn = nullptr;
    // Set by write's catch, and read by commit to decide on the careful second attempt.
    bool conflicted = false;   // the last write met a row already archived
    // A cache of partitions already created or found; it is cleared on each connect.
    QSet<QString> partitions;  // records_YYYY_MM known to exist

    ~Impl() {
        if (conn) PQfinish(conn);
    }

    // A null parameter is sent as SQL NULL. With no parameters PQexec is used, which accepts
    // several statements in one string. A result other than want throws Failure; when COMMAND_OK
    // is wanted, TUPLES_OK is also accepted.
    Result exec(const char* sql, const QList<QByteArray>& params = {},
                ExecStatusType want = PGRES_COMMAND_OK) {
        std::vector<const char*> values;
        for (const QByteArray& p : params) values.push_back(p.isNull() ? nullptr : p.constData());
        Result r(params.isEmpty() ? PQexec(conn, sql)
                                  : PQexecParams(conn, sql, int(values.size()), nullptr,
                                                 values.data(), nullptr, nullptr, 0));
        const ExecStatusType got = PQresultStatus(r.get());
        if (got != want && !(want == PGRES_COMMAND_OK && got == PGRES_TUPLES_OK))
            throw Failure{QString::fromUtf8(PQerrorMessage(conn)).trimmed(), sqlstateOf(r.get())};
        return r;
    }

    // Starts the COPY, sends all rows in one piece, ends it, then checks the final result. Any
    // further results are drained so the connection is ready for the next command.
    void copy(const QByteArray& sql, const QByteArray& rows) {
        exec(sql.constData(), {}, PGRES_COPY_IN);
        if (PQputCopyData(conn, rows.constData(), int(rows.size())) != 1 ||
            PQputCopyEnd(conn, nullptr) != 1)
            throw Failure{QString::fromUtf8(PQerrorMessage(conn)).trimmed()};
        Result r(PQgetResult(conn));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw Failure{QString::fromUtf8(PQerrorMessage(conn)).trimmed(), sqlstateOf(r.get())};
        while (PGresult* more = PQgetResult(conn)) PQclear(more);
    }

    void ensurePartition(const QDateTime& minute) {
        // The month is taken in UTC, matching the partition bounds below: from the first of the
        // month at 00:00+00 up to, but not including, the first of the next.
        const QDate month = minute.toUTC().date();
        const QString name = QStringLiteral("records_%1_%2")
                                 .arg(month.year())
                                 .arg(month.month(), 2, 10, QLatin1Char('0'));
        if (partitions.contains(name)) return;
        const QDate from(month.year(), month.month(), 1);
        const QDate to = from.addMonths(1);
        // Two archivers may meet the same new month.
        exec("SELECT pg_advisory_xact_lock(7305)", {}, PGRES_TUPLES_OK);
        const QString sql = QStringLiteral(
                                "CREATE TABLE IF NOT EXISTS %1 PARTITION OF records FOR VALUES "
                                "FROM ('%2 00:00+00') TO ('%3 00:00+00')")
                                .arg(name, from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        exec(sql.toUtf8().constData());
        partitions.insert(name);
    }

    Position lockStation(const QString& name) {
        exec("INSERT INTO stations (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
             {name.toUtf8()});
        Result r =
            exec("SELECT id, journal, line, seq, code FROM stations WHERE name = $1 FOR UPDATE",
                 {name.toUtf8()}, PGRES_TUPLES_OK);
        Position p;
        p.id = QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
        if (!PQgetisnull(r.get(), 0, 1)) p.journal = QString::fromUtf8(PQgetvalue(r.get(), 0, 1));
        p.line = QByteArray(PQgetvalue(r.get(), 0, 2)).toLongLong();
        p.seq = QByteArray(PQgetvalue(r.get(), 0, 3)).toLongLong();
        if (!PQgetisnull(r.get(), 0, 4)) p.code = PQgetvalue(r.get(), 0, 4);
        return p;
    }

    // Gives 0 when the journal has no archived events.
    qint64 lastLine(int station, const QString& journal) {
        Result r =
            exec("SELECT coalesce(max(line), 0) FROM events WHERE station_id = $1 AND journal = $2",
                 {QByteArray::number(station), journal.toUtf8()}, PGRES_TUPLES_OK);
        return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    }

    // The texts the archive holds for lines of a journal.
    QHash<qint64, QByteArray> stored(int station, const QString& journal, qint64 first,
                                     qint64 last) {
        // One query covers a message's whole line range, so a resent message costs one read
        // whatever its number of lines.
        Result r = exec(
            "SELECT line, text FROM events WHERE station_id = $1 AND journal = $2 AND line BETWEEN "
            "$3 AND $4",
            {QByteArray::number(station), journal.toUtf8(), QByteArray::number(first),
             QByteArray::number(last)},
            PGRES_TUPLES_OK);
        QHash<qint64, QByteArray> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.insert(QByteArray(PQgetvalue(r.get(), i, 0)).toLongLong(),
                       PQgetvalue(r.get(), i, 1));
        return out;
    }
};

Incoming Receive(const QString& station, const QByteArray& payload) {
    // bytes keeps the payload size for write's buffer estimate.
    Incoming in{station, plant::ReadTrail(payload), payload.size(), {}};
    // Kept whole only to show in its finding.
    if (std::holds_alternative<plant::Refusal>(in.read)) in.payload = payload;
    return in;
}

Store::Store() : d(std::make_unique<Impl>()) {}
Store::~Store() = default;

bool Store::connect(const QString& conninfo, QString* error) {
    // Reopens from scratch. The partition cache is cleared because a new session may face another
    // database.
    if (d->conn) PQfinish(d->conn);
    d->partitions.clear();
    d->conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(d->conn) != CONNECTION_OK) {
        if (error) *error = QString::fromUtf8(PQerrorMessage(d->conn)).trimmed();
        return false;
    }
    try {
        d->exec("SET client_min_messages = warning");
        // A server that stops answering does not hold a batch, or the archiver's stop, for ever.
        d->exec("SET statement_timeout = '120s'");
        // Temp tables exist per session, so they are created again on each connect. ON COMMIT
        // DELETE ROWS empties them at the end of each transaction.
        d->exec(
            "CREATE TEMP TABLE IF NOT EXISTS new_events (LIKE events INCLUDING DEFAULTS) ON COMMIT "
            "DELETE ROWS");
        d->exec("CREATE TEMP TABLE IF NOT EXISTS new_records (LIKE records) ON COMMIT DELETE ROWS");
    } catch (const Failure& f) {
        // Before the schema exists: made after the migrations.
        Q_UNUSED(f);
    }
    return true;
}

bool Store::connected() const {
    return d->conn && PQstatus(d->conn) == CONNECTION_OK;
}

bool Store::migrate(const QString& folder, QString* error) {
    // "003_add_cycles.sql" gives version 3. Files whose names do not fit this pattern are ignored,
    // and QMap applies the rest in ascending version order.
    static const QRegularExpression name(QStringLiteral("^([0-9]{3})_[a-z0-9_]+\\.sql$"));
    QMap<int, QString> files;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        const auto m = name.match(f);
        if (m.hasMatch()) files.insert(m.captured(1).toInt(), QDir(folder).filePath(f));
    }
    if (files.isEmpty()) {
        if (error) *error = QStringLiteral("nenhuma migração em %1").arg(folder);
        return false;
    }
    try {
        d->exec("BEGIN");
        // Several archivers may start at once.
        d->exec("SELECT pg_advisory_xact_lock(7304)", {}, PGRES_TUPLES_OK);
        // SET LOCAL lifts the 120 s timeout for this transaction only, so a long migration is not
        // cut off.
        d->exec("SET LOCAL statement_timeout = 0");
        d->exec(
            "CREATE TABLE IF NOT EXISTS schema_version (version int PRIMARY KEY, "
            "applied_at timestamptz NOT NULL DEFAULT now())");
        Result r =
            d->exec("SELECT coalesce(max(version), 0) FROM schema_version", {}, PGRES_TUPLES_OK);
        const int current = QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Versions at or below the highest recorded version are skipped, so each file is
            // applied once per database.
            if (it.key() <= current) continue;
            QFile f(it.value());
            if (!f.open(QIODevice::ReadOnly))
                throw Failure{QStringLiteral("%1: %2").arg(it.value(), f.errorString())};
            try {
                // A file may hold several statements. A failing file aborts the whole run, and the
                // ROLLBACK below undoes every file applied in it.
                d->exec(f.readAll().constData());
            } catch (const Failure& fail) {
                throw Failure{QStringLiteral("%1: %2").arg(it.value(), fail.reason)};
            }
            d->exec("INSERT INTO schema_version (version) VALUES ($1)",
                    {QByteArray::number(it.key())});
        }
        d->exec("COMMIT");
        // Created here because connect could not create them before the events and records tables
        // existed.
        d->exec(
            "CREATE TEMP TABLE IF NOT EXISTS new_events (LIKE events INCLUDING DEFAULTS) ON COMMIT "
            "DELETE ROWS");
        d->exec("CREATE TEMP TABLE IF NOT EXISTS new_records (LIKE records) ON COMMIT DELETE ROWS");
        return true;
    } catch (const Failure& f) {
        PQexec(d->conn, "ROLLBACK");
        if (error) *error = f.reason;
        return false;
    }
}

BatchOutcome Store::commit(const QList<Incoming>& batch) {
    BatchOutcome out = write(batch, false);
    // conflicted is set only by a first, non-careful attempt, so a batch is written at most twice.
    if (!out.ok && d->conflicted) {
        // Rows past a station's position already there: the archive was edited by hand.
        qWarning("linhas já presentes além da posição da estação; lote gravado sem elas");
        out = write(batch, true);
    }
    return out;
}

BatchOutcome Store::write(const QList<Incoming>& batch, bool careful) {
    d->conflicted = false;
    BatchOutcome out;
    QList<Finding> findings;
    // Readable messages by station, in the order they came.
    std::map<QString, QList<plant::TrailBatch>> byStation;
    for (const Incoming& in : batch) {
        if (const auto* refusal = std::get_if<plant::Refusal>(&in.read)) {
            // The refusal's kind selects the finding's kind text. Only the first 2000 bytes of the
            // raw payload are kept with the finding.
            static const char* kinds[] = {"malformada", "versão", "malformada"};
            findings.append({in.station,
                             {},
                             0,
                             QString::fromUtf8(kinds[refusal->kind]),
                             refusal->reason,
                             in.payload.left(2000)});
            continue;
        }
        const plant::TrailBatch& b = std::get<plant::TrailBatch>(in.read);
        // A message whose body names another station than its topic is not archived; it only gives
        // a finding.
        if (b.station != in.station) {
            findings.append({in.station,
                             b.journal,
                             b.lines.first().n,
                             QStringLiteral("estação"),
                             QStringLiteral("mensagem em nome de %1").arg(b.station),
                             {}});
            continue;
        }
        // std::map orders the stations by name, so every batch locks its stations' rows in the
        // same order.
        byStation[in.station].append(b);
    }

    QByteArray events, records;
    // The rows are about the size of the messages.
    qsizetype bytes = 0;
    // The reserve is an estimate; the buffers grow if the rows turn out longer.
    for (const Incoming& in : batch) bytes += in.bytes;
    events.reserve(bytes);
    records.reserve(bytes / 2);
    struct Header {
        int station;
        QString journal;
        qint64 line;
        plant::Record r;
    };
    QList<Header> headers;
    struct CycleMark {
        int station;
        QString journal;
        qint64 line;
        audit::Entry entry;
        int slot;
        QString model;
        std::optional<plant::DataFileSum> sum;
    };
    QList<CycleMark> cycleMarks;
    // Keyed by station id, slot and model; holds the earliest and latest entry time seen for that
    // controller in this batch.
    std::map<std::tuple<int, int, QString>, std::pair<QDateTime, QDateTime>> seen;
    QList<QDateTime> months;
    QList<Position> positions;
    QStringList positionNames;

    try {
        d->exec("BEGIN");
        for (auto& [station, messages] : byStation) {
            Position pos = d->lockStation(station);
            const Position before = pos;
            // Lines accepted earlier in this transaction, so a line repeated within the same batch
            // is compared even though it is not yet in the table.
            QHash<QPair<QString, qint64>, QByteArray> pending;  // lines of this transaction
            // The last line the archive holds of each journal: a line is new when it is the
            // next of its file. Files follow the chain, not their names: a clock set back
            // writes into an older month's file after a newer one.
            QHash<QString, qint64> lastOf;
            // The station's position seeds the journal it ends in; other journals are read from
            // events on first use.
            if (!pos.journal.isEmpty()) lastOf.insert(pos.journal, pos.line);
            const auto lastLine = [&](const QString& journal) {
                auto it = lastOf.find(journal);
                if (it == lastOf.end()) it = lastOf.insert(journal, d->lastLine(pos.id, journal));
                return *it;
            };
            for (const plant::TrailBatch& m : messages) {
                QHash<qint64, QByteArray> archived;
                bool archivedRead = false;
                for (const plant::TrailLine& l : m.lines) {
                    const auto parsed = audit::Parse(l.text);
                    const qint64 held = lastLine(m.journal);
                    if (l.n <= held) {
                        // Sent again: the archive keeps the first; another text is a finding.
                        QByteArray text = pending.value({m.journal, l.n});
                        if (text.isNull()) {
                            if (!archivedRead) {
                                // Read once per message, over the message's whole line range, and
                                // only when a resent line is not among this batch's pending lines.
                                archived = d->stored(pos.id, m.journal, m.lines.first().n,
                                                     m.lines.last().n);
                                archivedRead = true;
                            }
                            text = archived.value(l.n);
                        }
                        if (text.isNull())
                            findings.append(
                                {station, m.journal, l.n, QStringLiteral("fora de ordem"),
                                 QStringLiteral(
                                     "linha anterior à posição do arquivo, que não a tem"),
                                 l.text});
                        else if (text != l.text)
                            findings.append({station, m.journal, l.n, QStringLiteral("repetida"),
                                             QStringLiteral("linha repetida com outro código"),
                                             l.text});
                        continue;
                    }
                    // In another file, an entry past the chain's next waits for those between;
                    // in the same file it is a break, kept and flagged below.
                    const qint64 seq = parsed ? parsed->entry.seq : 0;
                    const bool entriesMissing =
                        seq > 0 && pos.seq > 0 && seq > pos.seq + 1 && m.journal != pos.journal;
                    if (l.n != held + 1 || entriesMissing) {
                        const QString reason =
                            entriesMissing
                                ? QStringLiteral("entradas ausentes após a n.º %1").arg(pos.seq)
                            : held > 0 ? QStringLiteral("linhas ausentes após %1 linha %2")
                                             .arg(m.journal)
                                             .arg(held)
                            : pos.journal.isEmpty()
                                ? QStringLiteral("nenhuma linha anterior no arquivo")
                                : QStringLiteral("linhas ausentes no início de %1").arg(m.journal);
                        findings.append(
                            {station, m.journal, l.n, QStringLiteral("lacuna"), reason, {}});
                        break;
                    }
                    // flag records only a line's first problem; the line is still archived, with
                    // sound set to false.
                    bool sound = true;
                    auto flag = [&](const char* kind, const QString& reason) {
                        if (!sound) return;
                        sound = false;
                        findings.append(
                            {station, m.journal, l.n, QString::fromUtf8(kind), reason, l.text});
                    };
                    if (!parsed) {
                        flag("ilegível",
                             QStringLiteral("linha sem código ou fora da gramática da trilha"));
                    } else {
                        const audit::Entry& e = parsed->entry;
                        // The chain is checked against the previous entry's code, or against
                        // audit::kGenesis while the station has none.
                        const QByteArray previous = pos.code.isEmpty() ? audit::kGenesis : pos.code;
                        if (pos.code.isEmpty() && e.seq > 1)
                            flag("incompleto",
                                 QStringLiteral("a cadeia começa na entrada n.º %1").arg(e.seq));
                        if (e.seq > 0 && pos.seq > 0 && e.seq != pos.seq + 1)
                            flag("quebra", QStringLiteral("entrada n.º %1 após a n.º %2")
                                               .arg(e.seq)
                                               .arg(pos.seq));
                        if (audit::Code(previous, parsed->body) != parsed->code)
                            flag("quebra", QStringLiteral("código não segue a entrada anterior"));
                        if (!l.code.isEmpty() && l.code != parsed->code)
                            flag("quebra", QStringLiteral("código da mensagem difere do da linha"));
                        // The position moves even past a broken line, so the next line is checked
                        // against this one.
                        pos.code = parsed->code;
                        // Entries without a number leave seq where it was.
                        if (e.seq > 0) pos.seq = e.seq;
                    }
                    pos.journal = m.journal;
                    pos.line = l.n;
                    lastOf[m.journal] = l.n;
                    pending.insert({m.journal, l.n}, l.text);

                    // events: station, journal, line, text, code, seq, time, event, subject,
                    // slot, model, details, sound
                    const auto who = parsed ? controller(parsed->entry.subject) : std::nullopt;
                    // Unreadable lines get NULL code, seq and time; an entry number of 0 is also
                    // stored as NULL, and so is the slot when the subject is not a controller.
                    field(events, qint64(pos.id));
                    field(events, m.journal);
                    field(events, l.n);
                    field(events, l.text);
                    field(events, parsed ? parsed->code : QByteArray(), !parsed);
                    field(events, QByteArray::number(parsed ? parsed->entry.seq : 0),
                          !parsed || !parsed->entry.seq);
                    field(events, parsed ? timestamp(parsed->entry.time) : QByteArray(), !parsed);
                    field(events, parsed ? parsed->entry.event : QString());
                    field(events, parsed ? parsed->entry.subject : QString());
                    field(events, QByteArray::number(who ? who->first : 0), !who);
                    field(events, who && !who->second.isEmpty() ? who->second : QString());
                    field(events, parsed ? parsed->entry.details.toString() : QString());
                    field(events, QByteArray(sound ? "t" : "f"));
                    endRow(events);
                    ++out.inserted;
                    // Unsound or unreadable lines give no records, cycles or controller spans.
                    if (!sound || !parsed) continue;

                    const audit::Entry& e = parsed->entry;
                    if (who && !who->second.isEmpty()) {
                        auto& span = seen[{pos.id, who->first, who->second}];
                        if (!span.first.isValid() || e.time < span.first) span.first = e.time;
                        if (!span.second.isValid() || e.time > span.second) span.second = e.time;
                    }
                    if (e.event == audit::event::Recorded && l.record) {
                        const plant::Record& r = *l.record;
                        // A record numbered 0 is a data file header. It goes to data_files, not
                        // records.
                        if (r.number == 0) {
                            headers.append({pos.id, m.journal, l.n, r});
                            continue;
                        }
                        // Without a minute of its own, the record falls under its entry's time.
                        const QDateTime minute = r.minute.isValid() ? r.minute : e.time;
                        months.append(minute);
                        // Typed columns left unset become \N; any value not in columns() goes into
                        // a compact JSON array, which is NULL when empty.
                        std::array<std::optional<double>, kColumns> typed;
                        QJsonArray other;
                        for (const plant::Value& v : r.values) {
                            const auto c = columns().find({v.name, v.unit});
                            if (c != columns().end())
                                typed[size_t(c->second)] = v.value;
                            else
                                other.append(QJsonObject{
                                    {"name", v.name},
                                    {"value", v.value ? QJsonValue(*v.value) : QJsonValue()},
                                    {"unit", v.unit}});
                        }
                        field(records, qint64(pos.id));
                        field(records, m.journal);
                        field(records, l.n);
                        field(records, timestamp(minute));
                        field(records, r.file);
                        field(records, qint64(r.number));
                        field(records, qint64(r.slot));
                        field(records, r.model);
                        for (const auto& v : typed) field(records, v);
                        field(records, QJsonDocument(other).toJson(QJsonDocument::Compact),
                              other.isEmpty());
                        endRow(records);
                    } else if (who && (e.event == audit::event::CycleStarted ||
                                       e.event == audit::event::CycleEnded)) {
                        // Cycle starts and ends are written only for controller subjects; the end
                        // carries the data file checksum sent with the line, if any.
                        cycleMarks.append(
                            {pos.id, m.journal, l.n, e, who->first, who->second, l.datafile});
                    }
                }
            }
            // A moved position is updated and confirmed below. An unchanged one that already
            // exists is confirmed as it stands, so a station whose batch was all resends still
            // gets an answer.
            if (pos.line != before.line || pos.journal != before.journal) {
                positions.append(pos);
                positionNames.append(station);
            } else if (!pos.journal.isEmpty()) {
                out.confirmations.append({station, {pos.journal, pos.line}});
            }
        }

        // Partitions are created before records are copied, so every row has a month to go into;
        // repeated months are answered by the cache.
        for (const QDateTime& m : months) d->ensurePartition(m);
        // Lines past a station's position, under its row's lock, are new to the archive.
        if (!events.isEmpty()) {
            // A plain COPY fails on any row already present. The careful copy goes to the temp
            // table, and the INSERT then skips conflicting rows.
            d->copy(QByteArray(careful ? "COPY new_events" : "COPY events") +
                        " (station_id, journal, line, text, code, seq, time, event, subject, "
                        "slot, model, details, sound) FROM STDIN",
                    events);
            if (careful)
                d->exec("INSERT INTO events SELECT * FROM new_events ON CONFLICT DO NOTHING");
        }
        if (!records.isEmpty()) {
            d->copy(careful ? "COPY new_records FROM STDIN" : "COPY records FROM STDIN", records);
            if (careful)
                d->exec("INSERT INTO records SELECT * FROM new_records ON CONFLICT DO NOTHING");
        }
        // Data file headers are inserted once; a header already archived is left as it is.
        for (const Header& h : headers)
            d->exec(
                "INSERT INTO data_files (station_id, file, journal, line, slot, model, "
                "header_code, lot, "
                "created) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING",
                {QByteArray::number(h.station), h.r.file.toUtf8(), h.journal.toUtf8(),
                 QByteArray::number(h.line), QByteArray::number(h.r.slot), h.r.model.toUtf8(),
                 QByteArray::number(h.r.headerCode), h.r.lot.toUtf8(), timestamp(h.r.created)});
        for (const CycleMark& c : cycleMarks) {
            const QList<QByteArray> where{QByteArray::number(c.station),
                                          QByteArray::number(c.slot)};
            const QByteArray time = timestamp(c.entry.time);
            // A start opens a cycle row; a duplicate start is ignored.
            if (c.entry.event == audit::event::CycleStarted) {
                d->exec(
                    "INSERT INTO cycles (station_id, slot, model, start_journal, start_line, "
                    "started_at) "
                    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
                    {where[0], where[1], c.model.toUtf8(), c.journal.toUtf8(),
                     QByteArray::number(c.line), time});
                continue;
            }
            // {"a","b"}: the spans as an array literal, each quoted.
            QByteArray silences = "{";
            for (const QString& s : c.entry.details.all(audit::field::Silence)) {
                if (silences.size() > 1) silences += ',';
                QByteArray v = s.toUtf8();
                // Backslashes and double quotes are escaped for the array literal, so a silence
                // span containing a quote stays one element.
                v.replace("\\", "\\\\").replace("\"", "\\\"");
                silences += '"' + v + '"';
            }
            silences += '}';
            const QString file =
                plant::FileName(c.entry.details.find(audit::field::File).value_or(QString()));
            const QList<QByteArray> end{c.journal.toUtf8(),
                                        QByteArray::number(c.line),
                                        time,
                                        c.entry.details.lead().toUtf8(),
                                        file.isEmpty() ? QByteArray() : file.toUtf8(),
                                        c.sum ? QByteArray::number(c.sum->bytes) : QByteArray(),
                                        c.sum ? c.sum->sha256 : QByteArray(),
                                        silences};
            // Closes the latest open cycle of the same station and slot.
            Result r = d->exec(
                "UPDATE cycles SET end_journal = $3, end_line = $4, ended_at = $5, outcome = $6, "
                "data_file = $7, data_file_bytes = $8, data_file_sha256 = $9, silences = $10 "
                "WHERE id = (SELECT id FROM cycles WHERE station_id = $1 AND slot = $2 AND "
                "end_line IS NULL "
                "ORDER BY started_at DESC LIMIT 1)",
                where + end);
            // No open cycle was found, so the end is kept as a cycle row without a start.
            if (QByteArray(PQcmdTuples(r.get())) == "0")
                d->exec(
                    "INSERT INTO cycles (station_id, slot, model, end_journal, end_line, ended_at, "
                    "outcome, "
                    "data_file, data_file_bytes, data_file_sha256, silences) "
                    "VALUES ($1, $2, $11, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING",
                    where + end + QList<QByteArray>{c.model.toUtf8()});
        }
        // The upsert only widens a controller's first and last seen times, never narrows them.
        for (const auto& [key, span] : seen)
            d->exec(
                "INSERT INTO controllers (station_id, slot, model, first_seen, last_seen) "
                "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (station_id, slot, model) DO UPDATE SET "
                "first_seen = least(controllers.first_seen, excluded.first_seen), "
                "last_seen = greatest(controllers.last_seen, excluded.last_seen)",
                {QByteArray::number(std::get<0>(key)), QByteArray::number(std::get<1>(key)),
                 std::get<2>(key).toUtf8(), timestamp(span.first), timestamp(span.second)});
        for (qsizetype i = 0; i < positions.size(); ++i) {
            const Position& p = positions[i];
            // Written while the station's row is still locked by lockStation, so the position
            // matches the events committed with it.
            d->exec(
                "UPDATE stations SET journal = $2, line = $3, seq = $4, code = $5 WHERE id = $1",
                {QByteArray::number(p.id), p.journal.toUtf8(), QByteArray::number(p.line),
                 QByteArray::number(p.seq), p.code});
            // Lines that were missing have come.
            d->exec(
                "UPDATE findings f SET resolved_at = now() WHERE kind = 'lacuna' AND station = $1 "
                "AND resolved_at IS NULL AND EXISTS (SELECT 1 FROM events e WHERE e.station_id = "
                "$2 AND e.journal = f.journal AND e.line = f.line)",
                {positionNames[i].toUtf8(), QByteArray::number(p.id)});
            out.confirmations.append({positionNames[i], {p.journal, p.line}});
        }
        // ON CONFLICT DO NOTHING leaves findings already stored untouched. out.findings counts
        // only the rows actually inserted.
        for (const Finding& f : findings) {
            Result r = d->exec(
                "INSERT INTO findings (station, journal, line, kind, reason, text) VALUES ($1, $2, "
                "$3, $4, $5, $6) "
                "ON CONFLICT DO NOTHING",
                {f.station.toUtf8(), f.journal.isEmpty() ? QByteArray() : f.journal.toUtf8(),
                 f.line ? QByteArray::number(f.line) : QByteArray(), f.kind.toUtf8(),
                 f.reason.toUtf8(),
                 f.text.isNull() ? QByteArray() : QString::fromUtf8(f.text).toUtf8()});
            if (QByteArray(PQcmdTuples(r.get())) != "0") ++out.findings;
        }
        d->exec("COMMIT");
        // Findings are logged only after COMMIT, so a failed batch logs none; a finding already
        // stored before is logged again.
        for (const Finding& f : findings)
            qWarning().noquote()
                << QStringLiteral("achado %1: estação %2%3: %4")
                       .arg(f.kind, f.station,
                            f.journal.isEmpty()
                                ? QString()
                                : QStringLiteral(", %1 linha %2").arg(f.journal).arg(f.line),
                            f.reason);
        out.ok = true;
    } catch (const Failure& f) {
        // ROLLBACK is sent only over a live connection; otherwise the Writer reconnects before the
        // next batch.
        if (d->conn && PQstatus(d->conn) == CONNECTION_OK) PQclear(PQexec(d->conn, "ROLLBACK"));
        // SQLSTATE 23505 is PostgreSQL's unique violation. It marks a conflict only on the first
        // attempt, so commit retries at most once.
        d->conflicted = !careful && f.sqlstate == "23505";
        // Counts and confirmations from the failed attempt are dropped, leaving ok false and only
        // the error.
        out = BatchOutcome{};
        out.error = f.reason;
    }
    return out;
}

}  // namespace arquivo
