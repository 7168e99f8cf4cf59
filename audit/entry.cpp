/*
 * Writes and reads single audit-trail lines. Details turns named fields into ", "-joined text and
 * back, matching field names against kFieldNames. Entry::body builds the bytes a line's code
 * covers, and Line appends " | " and Code, a SHA-256 over the previous code followed by that body,
 * which chains each line to the one before it. Parse and SplitLine split a line at its last " | "
 * and accept it only when what follows is a 64-digit lowercase hex code. TimeText and ParseTime
 * write and read times in one fixed 25-character shape.
 */
#include "audit/entry.h"

#include <QCryptographicHash>
#include <array>

namespace audit {

namespace {

const QByteArray kSeparator = QByteArrayLiteral(" | ");
const QString kFieldSeparator = QStringLiteral(", ");
// A value's ", " as written: it reads the same and does not separate.
const QString kKeptSeparator = QStringLiteral(",\u00a0");

// Parse tries every name, so a name that starts another must lose to the longer one: "sha256 do
// arquivo ab" matches both Sha256 and SignedSha256, and SignedSha256 is taken.
const std::array<const QString*, 25> kFieldNames{
    &field::File,      &field::Record,         &field::Header,      &field::Bytes,
    &field::Sha256,    &field::Silence,        &field::LastEvent,   &field::FoundAt,
    &field::CutLine,   &field::ClockBefore,    &field::ClockNow,    &field::Lines,
    &field::SetAside,  &field::AlreadyRunning, &field::SilentSince, &field::NotWritten,
    &field::Discarded, &field::Place,          &field::Report,      &field::Destination,
    &field::By,        &field::SignedSha256,   &field::Signer,      &field::SignerName,
    &field::Comment};

QString oneLine(QString text) {
    // The pair is replaced first, so that a CRLF becomes one blank rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Event and subject end at the next " | ".
QString plain(const QString& text) {
    // Any " | " inside is turned into " / ", because Parse would otherwise end the event or
    // subject early. The change cannot be undone on reading.
    return oneLine(text).replace(QLatin1String(" | "), QLatin1String(" / "));
}

bool isCode(QByteArrayView code) {
    // Only toHex's form is accepted: exactly 64 digits, with no uppercase.
    if (code.size() != 64) return false;
    for (const char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

Details& Details::add(const QString& name, const QString& value) {
    fields_.append({name, value});
    return *this;
}

Details Details::text(const QString& prose) {
    // Prose is parsed, so its ", " split fields and any leading known name becomes a named field,
    // just as a reader of the written line would see it.
    return parse(oneLine(prose));
}

QString Details::toString() const {
    QStringList parts;
    for (const Field& f : fields_) {
        // Only values are escaped; a name is written as it stands.
        const QString value = oneLine(f.value).replace(kFieldSeparator, kKeptSeparator);
        // An empty name writes the value alone. An empty value writes the name alone, which parse
        // reads back with an empty value.
        if (f.name.isEmpty())
            parts << value;
        else
            parts << (value.isEmpty() ? f.name : f.name + QLatin1Char(' ') + value);
    }
    return parts.join(kFieldSeparator);
}

Details Details::parse(const QString& text) {
    Details d;
    if (text.isEmpty()) return d;
    for (QString part : text.split(kFieldSeparator)) {
        // The no-break form is restored only after splitting, so it never separates fields.
        part.replace(kKeptSeparator, kFieldSeparator);
        const QString* named = nullptr;
        for (const QString* name : kFieldNames) {
            if (!part.startsWith(*name)) continue;
            // A name must end the part or be followed by a blank, so "bytesX" is not read as
            // Bytes.
            if (part.size() != name->size() && part[name->size()] != QLatin1Char(' ')) continue;
            if (!named || name->size() > named->size()) named = name;
        }
        if (named)
            d.add(*named, part.mid(named->size() + 1));
        else
            d.value(part);
    }
    return d;
}

std::optional<QString> Details::find(const QString& name) const {
    for (const Field& f : fields_)
        if (f.name == name) return f.value;
    return std::nullopt;
}

QStringList Details::all(const QString& name) const {
    QStringList out;
    for (const Field& f : fields_)
        if (f.name == name) out << f.value;
    return out;
}

QString Details::lead() const {
    return fields_.isEmpty() || !fields_.first().name.isEmpty() ? QString() : fields_.first().value;
}

QByteArray Entry::body() const {
    QString text;
    // A seq of 0 writes no "#" part, the form of lines written before entries were numbered.
    if (seq > 0) text = QLatin1Char('#') + QString::number(seq) + QLatin1String(" | ");
    text += TimeText(time) + QLatin1String(" | ") + plain(event) + QLatin1String(" | ") +
            plain(subject) + QLatin1String(" | ") + details.toString();
    return text.toUtf8();
}

std::optional<std::pair<QByteArrayView, QByteArrayView>> SplitLine(QByteArrayView line) {
    // The last " | " is used because details may hold " | ".
    const qsizetype cut = line.lastIndexOf(QByteArrayView(kSeparator));
    if (cut < 0) return std::nullopt;
    const QByteArrayView code = line.sliced(cut + kSeparator.size());
    if (!isCode(code) || line.contains('\n')) return std::nullopt;
    return std::pair{line.first(cut), code};
}

std::optional<ParsedLine> Parse(QByteArrayView line) {
    if (line.contains('\n')) return std::nullopt;
    const qsizetype cut = line.lastIndexOf(QByteArrayView(kSeparator));
    if (cut < 0) return std::nullopt;
    const QByteArrayView code = line.sliced(cut + kSeparator.size());
    if (!isCode(code)) return std::nullopt;
    ParsedLine p;
    p.body = line.first(cut).toByteArray();
    p.code = code.toByteArray();

    QByteArrayView rest = p.body;
    const auto take = [&rest](QByteArrayView* out) {
        const qsizetype at = rest.indexOf(QByteArrayView(kSeparator));
        if (at < 0) return false;
        *out = rest.first(at);
        rest = rest.sliced(at + kSeparator.size());
        return true;
    };
    QByteArrayView seq, time, event, subject;
    if (rest.startsWith('#')) {
        // toLongLong accepts a leading "+", so "#+5" is refused explicitly, as are "#", "#0" and
        // negative numbers.
        if (!take(&seq)) return std::nullopt;
        bool ok = false;
        p.entry.seq = QString::fromLatin1(seq.sliced(1)).toLongLong(&ok);
        if (!ok || p.entry.seq < 1 || seq.size() < 2 || seq[1] == '+') return std::nullopt;
    }
    // Three fields are taken from the front. Everything after them, including any " | ", is the
    // details.
    if (!take(&time) || !take(&event) || !take(&subject)) return std::nullopt;
    p.entry.time = ParseTime(QString::fromUtf8(time));
    if (!p.entry.time.isValid()) return std::nullopt;
    p.entry.event = QString::fromUtf8(event);
    p.entry.subject = QString::fromUtf8(subject);
    p.entry.details = Details::parse(QString::fromUtf8(rest));
    return p;
}

QByteArray Code(const QByteArray& previous, const QByteArray& body) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The previous entry's hex code is hashed first, then the body; the first entry follows
    // kGenesis.
    h.addData(previous);
    h.addData(body);
    return h.result().toHex();
}

QByteArray Line(const Entry& entry, const QByteArray& previous) {
    const QByteArray body = entry.body();
    return body + kSeparator + Code(previous, body);
}

QString TimeText(const QDateTime& t) {
    const int offset = t.offsetFromUtc();
    // An offset of -10800 seconds gives 180 minutes, which is written as "-03:00". UTC is written
    // as "+00:00".
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime ParseTime(const QString& text) {
    // yyyy-MM-ddTHH:mm:ss±hh:mm exactly: 25 characters (ISO 8601 also allows fractions of a
    // minute and other forms, which a written time never has).
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd+dd:dd";
    // The shape is checked first because Qt::ISODate also accepts forms that TimeText never
    // writes.
    if (text.size() != 25) return {};
    for (qsizetype i = 0; i < 25; ++i) {
        const QChar c = text[i];
        const bool fits = kShape[i] == 'd'   ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                          : kShape[i] == '+' ? (c == QLatin1Char('+') || c == QLatin1Char('-'))
                                             : c == QLatin1Char(kShape[i]);
        if (!fits) return {};
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

}  // namespace audit
