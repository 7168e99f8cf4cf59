#include "station/outbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "audit/entry.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "supervisor/models.h"

namespace station {

namespace {

// Bytes read from a journal at once.
constexpr qint64 kChunk = 1 << 20;

QString baseName(const QString& programPath) {
    const qsizetype cut = std::max(programPath.lastIndexOf(QLatin1Char('\\')),
                                   programPath.lastIndexOf(QLatin1Char('/')));
    return programPath.mid(cut + 1);
}

std::optional<qint64> whole(QByteArrayView text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < -32768 || v > 32767) return std::nullopt;
    return v;
}

QByteArray readAt(const QString& path, qint64 offset, qint64 size) {
    QFile f(path);
    if (offset < 0 || size < 0 || size > kChunk || !f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return {};
    return f.read(size);
}

// A data file as a line names it: the logger names a file of the journal's own folder by
// its name alone.
QString pathOf(const QString& named, const QString& folder) {
    if (named.contains(QLatin1Char('\\')) || named.contains(QLatin1Char('/')))
        return platform::resolvePath(named);
    return folder + QLatin1Char('/') + named;
}

std::optional<plant::Record> recordOf(const audit::Entry& e, const QString& folder) {
    const auto file = e.details.find(audit::field::File);
    const auto bytes = e.details.find(audit::field::Bytes);
    const auto sum = e.details.find(audit::field::Sha256);
    if (!file || !bytes || !sum) return std::nullopt;
    const QStringList span = bytes->split(QLatin1Char('+'));
    if (span.size() != 2) return std::nullopt;
    const QString path = pathOf(*file, folder);
    const QByteArray data = readAt(path, span[0].toLongLong(), span[1].toLongLong());
    if (data.size() != span[1].toLongLong() ||
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() != sum->toLatin1())
        return std::nullopt;  // the file no longer holds what the line vouches for
    plant::Record r;
    r.file = baseName(*file);
    const QStringList subject = e.subject.split(QLatin1Char(' '));
    r.model = subject.size() > 2 ? subject.mid(2).join(QLatin1Char(' ')) : QString();
    if (e.details.find(audit::field::Header)) {
        const records::DataFile h = records::parseDataFile(data, 0);
        r.number = 0;
        r.slot = h.slot.value_or(0);
        r.headerCode = h.headerCode.value_or(0);
        r.lot = h.reportLot();
        r.created = QDateTime::fromString(h.date.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        return r;
    }
    const auto number = e.details.find(audit::field::Record);
    if (!number) return std::nullopt;
    r.number = number->toInt();
    const records::DataFile h = records::parseDataFile(readAt(path, 0, 256), 0);
    r.slot = h.slot.value_or(0);
    r.minute = e.time;
    QList<std::optional<qint64>> written;
    for (QByteArrayView line : QByteArray(data).replace('\r', "").split('\n'))
        if (!line.isEmpty()) written.append(whole(line));
    r.values = ValuesOf(h.headerCode.value_or(0), written);
    return r;
}

std::optional<plant::DataFileSum> dataFileOf(const audit::Entry& e, const QString& folder) {
    const auto file = e.details.find(audit::field::File);
    if (!file) return std::nullopt;
    QFile f(pathOf(*file, folder));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return plant::DataFileSum{baseName(*file), f.size(), hash.result().toHex()};
}

}  // namespace

QList<plant::Value> ValuesOf(int headerCode, const QList<std::optional<qint64>>& written) {
    const ZUNO1::DataLayout& layout = ZUNO1::dataLayout(headerCode);
    const QString celsius = QStringLiteral("°C"), bar = QStringLiteral("bar");
    QList<plant::Value> out;
    const auto at = [&](int i) -> std::optional<double> {
        if (i >= written.size() || !written[i]) return std::nullopt;
        return double(*written[i]);
    };
    const double degrees = layout.tenths ? 10.0 : 1.0;
    for (int i = 0; i < 6; ++i) {
        const auto v = at(i);
        out.append({QStringLiteral("T%1").arg(i + 1),
                    v ? std::optional<double>(*v / degrees) : std::nullopt, celsius});
    }
    const ZUNO1::Recorded extra[] = {layout.value7, layout.value8};
    for (int k = 0; k < 2; ++k) {
        const auto v = at(6 + k);
        const auto scaled = [&](double d) { return v ? std::optional<double>(*v / d) : v; };
        switch (extra[k]) {
            case ZUNO1::Recorded::OuterPressure:
                out.append({QStringLiteral("Pext"), scaled(100), bar});
                break;
            case ZUNO1::Recorded::InnerPressure:
                out.append({QStringLiteral("Pint"), scaled(100), bar});
                break;
            case ZUNO1::Recorded::Humidity:
                out.append({QStringLiteral("UR"), scaled(1), QStringLiteral("%")});
                break;
            case ZUNO1::Recorded::Temp7:
                out.append({QStringLiteral("T7"), scaled(degrees), celsius});
                break;
            case ZUNO1::Recorded::Nothing:
                break;
        }
    }
    return out;
}

plant::TrailLine TrailLineOf(qint64 n, const QByteArray& text, const QString& folder) {
    plant::TrailLine l{n, text, {}, {}, {}};
    if (const auto split = audit::SplitLine(text)) l.code = split->second.toByteArray();
    const auto parsed = audit::Parse(text);
    if (!parsed) return l;
    if (parsed->entry.event == audit::event::Recorded)
        l.record = recordOf(parsed->entry, folder);
    else if (parsed->entry.event == audit::event::CycleEnded)
        l.datafile = dataFileOf(parsed->entry, folder);
    return l;
}

Outbox::Outbox(const QString& cursorFile) : cursorFile_(cursorFile) {
    QFile f(cursorFile_);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() == 2 && plant::ValidJournalName(QString::fromLatin1(parts[0])))
            cursor_ = {QString::fromLatin1(parts[0]), std::max<qint64>(0, parts[1].toLongLong())};
    }
    sent_ = cursor_;
    sentOffset_ = -1;  // found when first read
}

qint64 Outbox::inFlight() const {
    qint64 n = 0;
    for (const Batch& b : flight_) n += b.lines;
    return n;
}

qint64 Outbox::offsetOf(const QString& journal, qint64 line) const {
    if (line <= 0) return 0;
    QFile f(path(journal));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    qint64 seen = 0, offset = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            if (chunk[i] == '\n' && ++seen == line) return offset + i + 1;
        offset += chunk.size();
    }
    return offset;
}

std::optional<plant::TrailBatch> Outbox::next(const QString& station, int maxLines) {
    const QStringList files = audit::JournalFiles(folder_);
    for (;;) {
        if (sent_.journal.isEmpty()) {
            if (files.isEmpty()) return std::nullopt;
            sent_ = {files.first(), 0};
            sentOffset_ = 0;
        }
        if (sentOffset_ < 0) sentOffset_ = offsetOf(sent_.journal, sent_.line);
        const QByteArray chunk = readAt(path(sent_.journal), sentOffset_, kChunk);
        plant::TrailBatch batch{station, sent_.journal, {}};
        qsizetype at = 0, bytes = 0;
        while (batch.lines.size() < maxLines && bytes < plant::kMaxMessage / 4) {
            const qsizetype end = chunk.indexOf('\n', at);
            if (end < 0) break;  // a line still being written, or cut short
            const QByteArray text = chunk.mid(at, end - at);
            batch.lines.append(TrailLineOf(sent_.line + batch.lines.size() + 1, text, folder_));
            bytes += text.size() + 200;
            at = end + 1;
        }
        if (!batch.lines.isEmpty()) {
            sent_.line += batch.lines.size();
            sentOffset_ += at;
            flight_.append({sent_, batch.lines.size()});
            return batch;
        }
        // This month's file is done once a later one exists.
        const auto later = std::find_if(files.begin(), files.end(),
                                        [this](const QString& f) { return f > sent_.journal; });
        if (later == files.end()) return std::nullopt;
        sent_ = {*later, 0};
        sentOffset_ = 0;
    }
}

bool Outbox::confirm(const Position& p) {
    if (!plant::ValidJournalName(p.journal)) return false;
    while (!flight_.isEmpty() && flight_.first().end <= p) flight_.removeFirst();
    if (sent_ < p) {
        sent_ = p;
        sentOffset_ = -1;
        flight_.clear();
    }
    if (p <= cursor_) return false;
    cursor_ = p;
    QSaveFile f(cursorFile_);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(p.journal.toLatin1() + ' ' + QByteArray::number(p.line) + '\n');
        f.commit();
    }
    return true;
}

void Outbox::rewind() {
    flight_.clear();
    if (sent_ == cursor_) return;
    sent_ = cursor_;
    sentOffset_ = -1;
}

qint64 Outbox::linesIn(const QString& journal) {
    QFile f(path(journal));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    Count& c = counts_[journal];
    if (f.size() < c.bytes) c = {};
    if (!f.seek(c.bytes)) return c.lines;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        c.lines += chunk.count('\n');
        c.bytes += chunk.size();
    }
    return c.lines;
}

qint64 Outbox::waiting() {
    qint64 n = 0;
    for (const QString& f : audit::JournalFiles(folder_)) {
        if (f < cursor_.journal) continue;
        const qint64 lines = linesIn(f);
        n += f == cursor_.journal ? std::max<qint64>(0, lines - cursor_.line) : lines;
    }
    return n;
}

}  // namespace station
