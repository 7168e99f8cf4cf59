/*
 * Reads the journal files of one data folder as an outbox. Lines from all journals are ordered
 * into one chain by entry number, handed out in batches by next(), and counted as in flight until
 * confirm() receives a position; that moves the cursor, which is written to the cursor file. For
 * each journal, Marks record how many whole lines and bytes lie up to the cursor and up to what
 * was sent. mark() computes them lazily once a folder is set, next() advances the sent marks,
 * confirm() advances the cursor, and rewind() puts sent back at the cursor. TrailLineOf attaches
 * to a line the record or data file it names, read back from disk.
 */
#include "station/outbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>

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

// Parses one written value: after trimming it must be an integer in -32768..32767. Anything else,
// such as "40000" or "abc", gives no value instead of failing the record.
std::optional<qint64> whole(QByteArrayView text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < -32768 || v > 32767) return std::nullopt;
    return v;
}

// Gives an empty array for a negative offset or size, a size above kChunk, or a file that cannot
// be opened or seeked. Near the end of a file it may give fewer bytes than asked for, so callers
// compare the size they got.
QByteArray readAt(const QString& path, qint64 offset, qint64 size) {
    QFile f(path);
    if (offset < 0 || size < 0 || size > kChunk || !f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return {};
    return f.read(size);
}

// A data file as a line names it: the logger names a file of the journal's own folder by
// its name alone.
QString pathOf(const QString& named, const QString& folder) {
    // A name with either separator is a path of its own and is resolved; a bare name is joined to
    // the journal's folder.
    if (named.contains(QLatin1Char('\\')) || named.contains(QLatin1Char('/')))
        return platform::resolvePath(named);
    return folder + QLatin1Char('/') + named;
}

// Needs the line's File, Bytes and Sha256 fields. Bytes is "offset+size": "512+40" reads 40 bytes
// at offset 512, and the record is kept only when exactly those 40 bytes arrive and hash to the
// sum.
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
    r.file = plant::FileName(*file);
    // The model is the subject from its third word on; a subject of two words or fewer gives an
    // empty model.
    const QStringList subject = e.subject.split(QLatin1Char(' '));
    r.model = subject.size() > 2 ? subject.mid(2).join(QLatin1Char(' ')) : QString();
    // For a header line the vouched bytes are the file's header itself, so they are parsed
    // directly and the record number is 0.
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
    // A record line's bytes hold only values, so the slot and header code come from parsing the
    // file's first 256 bytes.
    const records::DataFile h = records::parseDataFile(readAt(path, 0, 256), 0);
    r.slot = h.slot.value_or(0);
    r.minute = e.time;
    QList<std::optional<qint64>> written;
    // Each non-empty line of the record, with carriage returns dropped, is one value in order. An
    // unparseable line keeps its place as no value, so the values after it keep their index.
    for (QByteArrayView line : QByteArray(data).replace('\r', "").split('\n'))
        if (!line.isEmpty()) written.append(whole(line));
    r.values = ValuesOf(h.headerCode.value_or(0), written);
    return r;
}

// Hashes the whole data file as it stands now rather than a vouched span; a file that cannot be
// opened gives no data file.
std::optional<plant::DataFileSum> dataFileOf(const audit::Entry& e, const QString& folder) {
    const auto file = e.details.find(audit::field::File);
    if (!file) return std::nullopt;
    QFile f(pathOf(*file, folder));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return plant::DataFileSum{plant::FileName(*file), f.size(), hash.result().toHex()};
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
        // A missing value passes through as missing; otherwise it is divided, e.g. 150 / 100 gives
        // 1.5 bar.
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
            // A layout slot recording nothing adds no entry, so the list holds six to eight
            // values.
            case ZUNO1::Recorded::Nothing:
                break;
        }
    }
    return out;
}

// The code comes from SplitLine even when the full parse fails. Only a parsed line gets a record
// (Recorded) or a data file (CycleEnded) attached.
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

namespace {

// The entry number a line begins with ("#57 | ..."); none for a line without one.
std::optional<qint64> seqOf(QByteArrayView text) {
    // Reads digits from index 1 up to index 18, so at most 18 digits and the value fits in qint64.
    // At least one digit must be followed directly by " | ": "#57 | x" gives 57, while "#57x" and
    // "# 57" give none.
    if (!text.startsWith('#')) return std::nullopt;
    qint64 v = 0;
    qsizetype i = 1;
    for (; i < text.size() && i < 19 && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + (text[i] - '0');
    if (i == 1 || !text.sliced(i).startsWith(" | ")) return std::nullopt;
    return v;
}

qint64 sizeOf(const QString& path) {
    // QFileInfo gives 0 for a file that does not exist, so a missing journal reads as empty.
    return QFileInfo(path).size();
}

}  // namespace

// The first line "journal line" is taken only with exactly two parts and a valid journal name, and
// a negative line becomes 0. The second line is the owning station and the third the folder
// followed.
Outbox::Outbox(const QString& cursorFile, const QString& station)
    : cursorFile_(cursorFile), station_(station) {
    QFile f(cursorFile_);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() == 2 && plant::ValidJournalName(QString::fromLatin1(parts[0])))
            cursor_ = {QString::fromLatin1(parts[0]), std::max<qint64>(0, parts[1].toLongLong())};
        const QString owner = QString::fromUtf8(f.readLine()).trimmed();
        ownFolder_ = QString::fromUtf8(f.readLine()).trimmed();
        // Another name is another trail in the archive, sent from its first line.
        if (!owner.isEmpty() && !station_.isEmpty() && owner != station_) {
            cursor_ = {};
            ownFolder_.clear();
        }
    }
    // Nothing counts as sent beyond the confirmed cursor when the outbox starts.
    sent_ = cursor_;
}

// current_ always follows the folder in use, but folder_ only ever becomes ownFolder_. A new data
// folder therefore changes what moved() reports, not which journals are read. Marks, flight and
// counts are reset only when folder_ first takes ownFolder_.
void Outbox::setFolder(const QString& folder) {
    current_ = folder;
    if (ownFolder_.isEmpty()) ownFolder_ = folder;
    // The folder left keeps being sent to its end: its trail stops growing there.
    if (ownFolder_ == folder_) return;
    folder_ = ownFolder_;
    marked_ = false;
    flight_.clear();
    counts_.clear();
}

// Orders by entry number, then journal name, then line. A line without a number borrows the last
// number before it in its file, so it sorts right after that entry.
bool Outbox::before(const Key& a, const Key& b) {
    if (a.seq != b.seq) return a.seq < b.seq;
    if (const int c = a.journal.compare(b.journal); c != 0) return c < 0;
    return a.line < b.line;
}

// Sums the lines of every batch not yet confirmed or rewound.
qint64 Outbox::inFlight() const {
    qint64 n = 0;
    for (const Batch& b : flight_) n += b.lines;
    return n;
}

void Outbox::count(const QString& journal, Mark& m) const {
    // Counts only a Mark left at -1 lines by markUpTo's shortcut, counting newlines within its
    // first m.bytes bytes. A file that cannot be opened leaves 0.
    if (m.lines >= 0) return;
    QFile f(path(journal));
    m.lines = 0;
    if (!f.open(QIODevice::ReadOnly)) return;
    for (qint64 done = 0; done < m.bytes;) {
        const QByteArray chunk = f.read(std::min(kChunk, m.bytes - done));
        if (chunk.isEmpty()) break;
        m.lines += chunk.count('\n');
        done += chunk.size();
    }
}

// The lines of a journal that come in the chain up to `key` (and no more than `most`). A
// file wholly before or wholly after it is told by its first and last entries; only a file
// the key falls in is read through.
Outbox::Mark Outbox::markUpTo(const QString& journal, const Key& key, qint64 most) const {
    const QString file = path(journal);
    const qint64 size = sizeOf(file);
    // The first (or last) entry number among whole lines.
    const auto numbered = [](QByteArrayView bytes, bool last) -> std::optional<qint64> {
        QList<QByteArrayView> lines;
        for (qsizetype at = 0, end; (end = bytes.indexOf('\n', at)) >= 0; at = end + 1)
            lines.append(bytes.sliced(at, end - at));
        if (last) std::reverse(lines.begin(), lines.end());
        for (QByteArrayView l : lines)
            if (const auto seq = seqOf(l)) return seq;
        return std::nullopt;
    };
    // The shortcut applies only to a journal other than the key's, and only when no line limit is
    // given.
    if (most < 0 && journal != key.journal) {
        // An equal entry number is in the chain only when this journal's name sorts before the
        // key's journal.
        const auto inChain = [&](qint64 seq) {
            return seq != key.seq ? seq < key.seq : journal < key.journal;
        };
        // When the first numbered line within the first 4 KiB already comes after the key, no line
        // of this file is in the chain and the Mark is empty.
        const auto first = numbered(readAt(file, 0, std::min<qint64>(size, 4096)), false);
        if (first && !inChain(*first)) return {};
        const qint64 from = std::max<qint64>(0, size - 65536);
        const QByteArray tail = readAt(file, from, size - from);
        // When the tail starts mid-file, its first partial line is skipped. If the tail holds no
        // newline, start is 0 and the file is read through instead.
        const qsizetype start = from > 0 ? tail.indexOf('\n') + 1 : 0;
        const qsizetype end = tail.lastIndexOf('\n') + 1;
        if (start > 0 || from == 0)
            if (const auto last = numbered(
                    QByteArrayView(tail).sliced(start, std::max<qsizetype>(0, end - start)), true);
                last && inChain(*last))
                return {-1, from + end, *last};
    }
    Mark m;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return m;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        qsizetype at = 0;
        for (qsizetype end; (end = chunk.indexOf('\n', at)) >= 0; at = end + 1) {
            if (m.lines == most) return m;
            // A line without a number borrows the previous line's number.
            const qint64 seq = seqOf(QByteArrayView(chunk).sliced(at, end - at)).value_or(m.seq);
            if (before(key, Key{seq, journal, m.lines + 1})) return m;
            m = {m.lines + 1, m.bytes + (end - at) + 1, seq};
        }
        // A chunk of kChunk bytes without a newline ends the walk, leaving the Mark at the last
        // whole line.
        if (at == 0) return m;  // no line end in a whole chunk: nothing more is whole
        // Seeks back to the end of the last whole line, so a line split across two chunks is read
        // whole in the next one.
        f.seek(m.bytes);
    }
    return m;
}

// The position's own journal is read to p.line lines, using the largest key so that only the count
// stops it. Its key then takes the last entry number among those lines, and every other journal is
// marked up to that key. An empty journal gives key seq -1 and no marks, so every line comes after
// it.
Outbox::Marks Outbox::marksUpTo(const Position& p, Key* key) const {
    Marks out;
    *key = Key{-1, {}, 0};
    if (p.journal.isEmpty()) return out;
    // The confirmed line's own entry number, then every other journal against it.
    const Mark own =
        markUpTo(p.journal, Key{std::numeric_limits<qint64>::max(), p.journal, 0}, p.line);
    *key = Key{own.seq, p.journal, own.lines};
    for (const QString& journal : audit::JournalFiles(folder_))
        out[journal] = journal == p.journal ? own : markUpTo(journal, *key);
    return out;
}

void Outbox::mark() {
    // Marks are found once per folder. sent is then reset to the cursor and flight cleared,
    // because the earlier sent marks belonged to no folder or to another one.
    if (marked_ || folder_.isEmpty()) return;
    cursorAt_ = marksUpTo(cursor_, &cursorKey_);
    sentAt_ = cursorAt_;
    sentKey_ = cursorKey_;
    sent_ = cursor_;
    flight_.clear();
    marked_ = true;
}

std::optional<plant::TrailBatch> Outbox::next(const QString& station, int maxLines) {
    mark();
    if (!marked_) return std::nullopt;
    // Each journal's next whole line; the first in the chain is sent, with the lines of its
    // journal that follow it until another journal's comes first.
    struct Head {
        QString journal;
        Key key;
        QByteArray chunk;
    };
    std::optional<Head> first;
    std::optional<Key> second;
    for (const QString& journal : audit::JournalFiles(folder_)) {
        Mark& m = sentAt_[journal];
        // A journal no longer than its sent bytes has nothing new.
        if (sizeOf(path(journal)) <= m.bytes) continue;
        QByteArray chunk = readAt(path(journal), m.bytes, kChunk);
        const qsizetype end = chunk.indexOf('\n');
        if (end < 0) continue;  // a line still being written, or cut short
        // Needed because m.lines may still be -1 from markUpTo's shortcut.
        count(journal, m);
        const Key key{seqOf(QByteArrayView(chunk).first(end)).value_or(m.seq), journal,
                      m.lines + 1};
        // Keeps the smallest and second-smallest keys among the heads. The second bounds the
        // batch, so the batch never passes a line that comes earlier in the chain from another
        // journal.
        if (!first || before(key, first->key)) {
            if (first) second = first->key;
            first = Head{journal, key, std::move(chunk)};
        } else if (!second || before(key, *second)) {
            second = key;
        }
    }
    if (!first) return std::nullopt;
    Mark& m = sentAt_[first->journal];
    plant::TrailBatch batch{station, first->journal, {}};
    const QByteArray& chunk = first->chunk;
    qsizetype at = 0, bytes = 0;
    Key last;
    // Each line costs its length plus 200 against a quarter of kMaxMessage. Only the kChunk bytes
    // already read are used, so a batch ends at the last whole line in them.
    while (batch.lines.size() < maxLines && bytes < plant::kMaxMessage / 4) {
        const qsizetype end = chunk.indexOf('\n', at);
        if (end < 0) break;
        const QByteArray text = chunk.mid(at, end - at);
        const Key key{seqOf(text).value_or(m.seq), first->journal, m.lines + 1};
        if (second && !before(key, *second)) break;
        batch.lines.append(TrailLineOf(key.line, text, folder_));
        // m refers into sentAt_, so each appended line moves the sent marks forward.
        m = {key.line, m.bytes + text.size() + 1, key.seq};
        last = key;
        bytes += text.size() + 200;
        at = end + 1;
    }
    if (batch.lines.isEmpty()) return std::nullopt;
    sent_ = {first->journal, m.lines};
    sentKey_ = last;
    // Stores the batch's end position, last key and a copy of all marks after it, which confirm()
    // reuses when that end is confirmed.
    flight_.append({sent_, last, batch.lines.size(), sentAt_});
    return batch;
}

bool Outbox::confirm(const Position& p) {
    if (!plant::ValidJournalName(p.journal)) return false;
    mark();
    // Confirming the current cursor again changes nothing.
    if (!marked_ || p == cursor_) return false;
    Key key;
    Marks at;
    const auto sentBatch =
        std::find_if(flight_.begin(), flight_.end(), [&p](const Batch& b) { return b.end == p; });
    // A confirmed position that ends an in-flight batch reuses that batch's key and marks; any
    // other position is measured again from the files.
    if (sentBatch != flight_.end()) {
        key = sentBatch->key;
        at = sentBatch->at;
    } else {
        at = marksUpTo(p, &key);  // sent before this run, or another cut of it
    }
    while (!flight_.isEmpty() && !before(key, flight_.first().key)) flight_.removeFirst();
    // A confirmation beyond what this run sent moves sent forward too, so next() does not resend
    // those lines.
    if (before(sentKey_, key)) {
        sentAt_ = at;
        sentKey_ = key;
        sent_ = p;
        flight_.clear();
    }
    // Only a strictly later key moves the cursor; an older or equal confirmation returns false.
    if (!before(cursorKey_, key)) return false;
    cursor_ = p;
    cursorKey_ = key;
    cursorAt_ = at;
    // QSaveFile replaces the cursor file whole on commit, so it holds either the old three lines
    // or the new ones.
    QSaveFile f(cursorFile_);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(p.journal.toLatin1() + ' ' + QByteArray::number(p.line) + '\n' + station_.toUtf8() +
                '\n' + ownFolder_.toUtf8() + '\n');
        f.commit();
    }
    return true;
}

void Outbox::rewind() {
    // Every batch in flight is dropped, and next() starts again just after the cursor.
    flight_.clear();
    sentAt_ = cursorAt_;
    sentKey_ = cursorKey_;
    sent_ = cursor_;
}

// Counts newlines after the cursor's byte offset in each journal. counts_ keeps each journal's
// progress, so a call reads only appended bytes; that progress restarts when the cursor's offset
// changes or the file shrank.
qint64 Outbox::waiting() {
    mark();
    if (!marked_) return 0;
    qint64 n = 0;
    for (const QString& journal : audit::JournalFiles(folder_)) {
        const qint64 from = cursorAt_.value(journal).bytes;
        if (sizeOf(path(journal)) <= from) continue;
        QFile f(path(journal));
        if (!f.open(QIODevice::ReadOnly)) continue;
        Count& c = counts_[journal];
        if (c.from != from || f.size() < c.bytes) c = {from, from, 0};
        if (f.seek(c.bytes))
            while (!f.atEnd()) {
                const QByteArray chunk = f.read(kChunk);
                c.lines += chunk.count('\n');
                c.bytes += chunk.size();
            }
        n += c.lines;
    }
    return n;
}

}  // namespace station
