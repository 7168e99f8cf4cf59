/*
 * Builds the JSON payloads a station publishes and reads the two kinds it receives, trail batches
 * and confirmations. Each writer fills a QJsonObject and passes it through payload(), which adds
 * "v" and prints it compactly. A reader first walks the whole top object once with readTop. That
 * pass keeps scalar members by key, notes only where each array starts, and checks size, trailing
 * text and version before any field is judged. ReadTrail then starts a second JsonReader at the
 * "lines" offset and descends through readLine, readRecord and readValues. guarded turns the three
 * kinds of thrown fault into a Refusal.
 */
#include "plant/wire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>

#include "audit/entry.h"
#include "plant/jsonreader.h"

namespace plant {

namespace {

const QString kPrefix = QStringLiteral("zuno/v1/");

// Exactly 64 characters of lowercase hex, the length of a SHA-256 digest in hex. Uppercase digits
// are refused.
bool isHexCode(QByteArrayView code) {
    if (code.size() != 64) return false;
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// An invalid time is written as null, and time() reads null back as an invalid QDateTime, so the
// round trip keeps it.
QJsonValue timeValue(const QDateTime& t) {
    return t.isValid() ? QJsonValue(audit::TimeText(t)) : QJsonValue(QJsonValue::Null);
}

// A missing value becomes a default QJsonValue, which is JSON null, and readValues reads null back
// as no value.
QJsonArray valuesArray(const QList<Value>& values) {
    QJsonArray out;
    for (const Value& v : values)
        out.append(QJsonObject{{"name", v.name},
                               {"value", v.value ? QJsonValue(*v.value) : QJsonValue()},
                               {"unit", v.unit}});
    return out;
}

// number 0 picks the header fields and any other number picks the record fields, the same split
// readRecord makes when reading.
QJsonObject recordObject(const Record& r) {
    QJsonObject o{{"file", r.file}, {"number", r.number}, {"slot", r.slot}, {"model", r.model}};
    if (r.number == 0) {
        o.insert("headerCode", r.headerCode);
        o.insert("lot", r.lot);
        o.insert("created", timeValue(r.created));
    } else {
        o.insert("minute", timeValue(r.minute));
        o.insert("values", valuesArray(r.values));
    }
    return o;
}

// "v" is inserted last, so it replaces any "v" the caller put in. QJsonObject orders keys itself,
// so member order in the output does not follow the insertion order.
QByteArray payload(QJsonObject o) {
    o.insert("v", kVersion);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Reading: the first fault found ends the read with its reason.
struct Bad {
    QString reason;
};

// A member's value as the trail's reader takes it: a text, a number, null, or anything
// else (which no field of the trail accepts).
struct Scalar {
    // Absent is what a member never seen keeps. A repeated key is assigned again, so its last
    // occurrence wins.
    enum Kind { Absent, Text, Number, Null, Other } kind = Absent;
    QByteArray text;
    double number = 0;
};

// Every kind of value is consumed, objects and arrays included, so the reader always stands at the
// next member afterwards.
Scalar scalar(JsonReader& j) {
    switch (j.next()) {
        case JsonReader::Kind::String:
            return {Scalar::Text, j.string(), 0};
        case JsonReader::Kind::Number:
            return {Scalar::Number, {}, j.number()};
        case JsonReader::Kind::Null:
            j.null();
            return {Scalar::Null, {}, 0};
        default:
            j.skip();
            return {Scalar::Other, {}, 0};
    }
}

// An omitted optional member gives an empty text. An explicit null is not Text and is refused even
// when the member is optional.
QByteArray bytesOf(const Scalar& v, const char* key, bool required = true) {
    if (v.kind == Scalar::Absent && !required) return {};
    if (v.kind != Scalar::Text)
        throw Bad{QStringLiteral("campo \"%1\" ausente ou não é texto").arg(key)};
    // A NUL is no text the archive can hold.
    if (v.text.contains('\0')) throw Bad{QStringLiteral("campo \"%1\" com NUL").arg(key)};
    return v.text;
}

QString text(const Scalar& v, const char* key, bool required = true) {
    return QString::fromUtf8(bytesOf(v, key, required));
}

// Refuses fractions, out-of-range numbers and anything not a number. For 3.0 in 0..99 the result
// is 3, and 2.5 is refused. Both bounds are inclusive.
qint64 whole(const Scalar& v, const char* key, qint64 lo, qint64 hi) {
    const double d = v.number;
    if (v.kind != Scalar::Number || d != std::floor(d) || d < double(lo) || d > double(hi))
        throw Bad{
            QStringLiteral("campo \"%1\" ausente ou fora de %2..%3").arg(key).arg(lo).arg(hi)};
    return qint64(d);
}

// null gives an invalid time. An omitted member reaches text() as required and is refused, so the
// key must be present even when it has no time.
QDateTime time(const Scalar& v, const char* key) {
    if (v.kind == Scalar::Null) return {};
    const QDateTime t = audit::ParseTime(text(v, key));
    if (!t.isValid()) throw Bad{QStringLiteral("campo \"%1\" não é uma data ISO 8601").arg(key)};
    return t;
}

void beginObject(JsonReader& j, const char* what) {
    if (j.next() != JsonReader::Kind::Object)
        throw Bad{QStringLiteral("\"%1\" não é um objeto").arg(what)};
    j.beginObject();
}

// Every item must be an object with text "name" and "unit". "value" must be present as a number or
// null; an omitted one is Absent and is refused.
QList<Value> readValues(JsonReader& j) {
    if (j.next() != JsonReader::Kind::Array)
        throw Bad{QStringLiteral("\"values\" ausente ou com mais de 16 valores")};
    QList<Value> out;
    QByteArray key;
    j.beginArray();
    while (j.item()) {
        // Checked before each item is read, so 16 items pass and a 17th is refused.
        if (out.size() == 16)
            throw Bad{QStringLiteral("\"values\" ausente ou com mais de 16 valores")};
        beginObject(j, "values[]");
        Scalar name, value, unit;
        while (j.member(&key)) {
            if (key == "name")
                name = scalar(j);
            else if (key == "value")
                value = scalar(j);
            else if (key == "unit")
                unit = scalar(j);
            else
                j.skip();
        }
        Value v{text(name, "name"), std::nullopt, text(unit, "unit")};
        if (value.kind == Scalar::Number)
            v.value = value.number;
        else if (value.kind != Scalar::Null)
            throw Bad{QStringLiteral("valor de %1 não é número nem null").arg(v.name)};
        out.append(std::move(v));
    }
    return out;
}

// All members are gathered before any is judged, so their order in the text does not matter.
// "values" is read and checked even in a header, where it is then dropped.
Record readRecord(JsonReader& j) {
    beginObject(j, "record");
    Scalar file, number, slot, model, headerCode, lot, created, minute;
    std::optional<QList<Value>> values;
    QByteArray key;
    while (j.member(&key)) {
        if (key == "file")
            file = scalar(j);
        else if (key == "number")
            number = scalar(j);
        else if (key == "slot")
            slot = scalar(j);
        else if (key == "model")
            model = scalar(j);
        else if (key == "headerCode")
            headerCode = scalar(j);
        else if (key == "lot")
            lot = scalar(j);
        else if (key == "created")
            created = scalar(j);
        else if (key == "minute")
            minute = scalar(j);
        else if (key == "values")
            values = readValues(j);
        else
            j.skip();
    }
    Record r;
    r.file = text(file, "file");
    r.number = int(whole(number, "number", 0, 1'000'000));
    r.slot = int(whole(slot, "slot", 0, 99));
    r.model = text(model, "model");
    // A header returns here, so "minute" and "values" are never required of it.
    if (r.number == 0) {
        r.headerCode = int(whole(headerCode, "headerCode", -32768, 32767));
        r.lot = text(lot, "lot", false);
        r.created = time(created, "created");
        return r;
    }
    r.minute = time(minute, "minute");
    if (!values) throw Bad{QStringLiteral("\"values\" ausente ou com mais de 16 valores")};
    r.values = std::move(*values);
    return r;
}

// The datafile object is walked inline and reuses key. This is harmless, because the outer
// member() call overwrites key before it is compared again.
TrailLine readLine(JsonReader& j) {
    beginObject(j, "lines[]");
    Scalar n, text, code;
    std::optional<Record> record;
    Scalar name, bytes, sha256;
    // This flag is needed because the three datafile Scalars stay Absent both when "datafile" is
    // missing and when it is empty. With the flag, an empty datafile object still demands its
    // fields.
    bool datafile = false;
    QByteArray key;
    while (j.member(&key)) {
        if (key == "n") {
            n = scalar(j);
        } else if (key == "text") {
            text = scalar(j);
        } else if (key == "code") {
            code = scalar(j);
        } else if (key == "record") {
            record = readRecord(j);
        } else if (key == "datafile") {
            beginObject(j, "datafile");
            datafile = true;
            while (j.member(&key)) {
                if (key == "name")
                    name = scalar(j);
                else if (key == "bytes")
                    bytes = scalar(j);
                else if (key == "sha256")
                    sha256 = scalar(j);
                else
                    j.skip();
            }
        } else {
            j.skip();
        }
    }
    TrailLine l;
    l.n = whole(n, "n", 1, 100'000'000);
    l.text = bytesOf(text, "text");
    // The limit counts bytes of UTF-8, not characters. The line must stay on one line, so any CR
    // or LF is refused.
    if (l.text.size() > kMaxLineText || l.text.contains('\n') || l.text.contains('\r'))
        throw Bad{QStringLiteral("texto da linha %1 longo demais ou com quebra").arg(l.n)};
    // "code" is optional, and an empty text means no code, which is what TrailPayload writes for a
    // line without one.
    l.code = bytesOf(code, "code", false);
    if (!l.code.isEmpty() && !isHexCode(l.code))
        throw Bad{QStringLiteral("código da linha %1 não é SHA-256 hexadecimal").arg(l.n)};
    l.record = std::move(record);
    if (datafile) {
        // This call is qualified because the local Scalar named text hides the function of that
        // name. bytes is capped at 2^40.
        DataFileSum s{plant::text(name, "name"), whole(bytes, "bytes", 0, qint64(1) << 40),
                      bytesOf(sha256, "sha256")};
        if (!isHexCode(s.sha256))
            throw Bad{QStringLiteral("sha256 do arquivo da linha %1 inválido").arg(l.n)};
        l.datafile = s;
    }
    return l;
}

// A message's top object: its scalar members, and where its arrays start to be walked
// once the version is known. The whole text is read before any field is judged.
struct Top {
    // An array member is kept only as the offset where its value starts. A later reader can then
    // walk it from there once the version has been checked.
    QHash<QByteArray, Scalar> members;
    QHash<QByteArray, qsizetype> arrays;
    Scalar member(const char* key) const { return members.value(key); }
};

// The size check comes before any parsing, so work on oversized input stops at its length.
Top readTop(QByteArrayView bytes) {
    if (bytes.size() > kMaxMessage)
        throw Refusal{Refusal::Malformed,
                      QStringLiteral("mensagem de %1 bytes, acima do limite").arg(bytes.size())};
    JsonReader j(bytes);
    if (j.next() != JsonReader::Kind::Object)
        throw Refusal{Refusal::Malformed, QStringLiteral("JSON não é um objeto")};
    Top top;
    QByteArray key;
    j.beginObject();
    while (j.member(&key)) {
        // Arrays are skipped here and judged later. Every other value, objects included, goes
        // through scalar(), so an object member appears as Other.
        if (j.next() == JsonReader::Kind::Array) {
            top.arrays.insert(key, j.offset());
            j.skip();
        } else {
            top.members.insert(key, scalar(j));
        }
    }
    // Text after the closing brace fails here as malformed. Only then is the version judged, so a
    // damaged message is never reported as a version mismatch.
    j.end();
    const Scalar version = top.member("v");
    // "v" is compared as a number, so 1.0 passes and the string "1" is refused.
    if (version.kind != Scalar::Number || version.number != kVersion)
        throw Refusal{Refusal::Version, QStringLiteral("versão do esquema não é %1").arg(kVersion)};
    return top;
}

// A reading's faults as the refusal they are.
template <typename T, typename Read>
std::variant<T, Refusal> guarded(Read read) {
    try {
        return read();
    } catch (const JsonFault& f) {
        return Refusal{Refusal::Malformed,
                       QStringLiteral("JSON inválido no byte %1: %2").arg(f.offset).arg(f.what)};
    } catch (const Refusal& r) {
        return r;
    } catch (const Bad& bad) {
        return Refusal{Refusal::Invalid, bad.reason};
    }
}

}  // namespace

// The pattern also matches "." and "..", so they are excluded by hand. A name like "st-01" passes.
bool ValidStation(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return re.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Accepts any four-digit year and only months 01 through 12.
bool ValidJournalName(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral("^auditoria-[0-9]{4}-(0[1-9]|1[0-2])\\.log$"));
    return re.match(name).hasMatch();
}

// Takes the later of the two separators. With neither present, lastIndexOf gives -1 and the whole
// path is returned.
QString FileName(const QString& programPath) {
    const qsizetype cut = std::max(programPath.lastIndexOf(QLatin1Char('\\')),
                                   programPath.lastIndexOf(QLatin1Char('/')));
    return programPath.mid(cut + 1);
}

// slot is used only by the per-slot topics. A value outside the enum falls out of the switch and
// yields an empty name.
QString TopicName(const QString& station, Topic topic, int slot) {
    const QString base = kPrefix + station + QLatin1Char('/');
    switch (topic) {
        case Topic::Trail:
            return base + QStringLiteral("trilha");
        case Topic::Confirmed:
            return base + QStringLiteral("confirmado");
        case Topic::Online:
            return base + QStringLiteral("online");
        case Topic::State:
            return base + QString::number(slot) + QStringLiteral("/estado");
        case Topic::Values:
            return base + QString::number(slot) + QStringLiteral("/valores");
    }
    return {};
}

std::optional<TopicParts> ParseTopic(QByteArrayView topic) {
    const QString t = QString::fromUtf8(topic);
    if (!t.startsWith(kPrefix)) return std::nullopt;
    // A trailing slash adds an empty level, which then matches neither the two-level nor the
    // three-level forms.
    const QStringList parts = t.mid(kPrefix.size()).split(QLatin1Char('/'));
    if (parts.isEmpty() || !ValidStation(parts[0])) return std::nullopt;
    TopicParts out{parts[0]};
    if (parts.size() == 2) {
        if (parts[1] == QLatin1String("trilha"))
            out.topic = Topic::Trail;
        else if (parts[1] == QLatin1String("confirmado"))
            out.topic = Topic::Confirmed;
        else if (parts[1] == QLatin1String("online"))
            out.topic = Topic::Online;
        else
            return std::nullopt;
        return out;
    }
    if (parts.size() != 3) return std::nullopt;
    bool ok = false;
    out.slot = parts[1].toInt(&ok);
    // The length test refuses forms such as "01" or "+1", which toInt would take as 1. For
    // example, "zuno/v1/A/3/estado" gives station A, slot 3, State.
    if (!ok || out.slot < 1 || out.slot > 6 || parts[1].size() != 1) return std::nullopt;
    if (parts[2] == QLatin1String("estado"))
        out.topic = Topic::State;
    else if (parts[2] == QLatin1String("valores"))
        out.topic = Topic::Values;
    else
        return std::nullopt;
    return out;
}

QByteArray TrailPayload(const TrailBatch& batch) {
    QJsonArray lines;
    for (const TrailLine& l : batch.lines) {
        QJsonObject o{
            {"n", l.n}, {"text", QString::fromUtf8(l.text)}, {"code", QString::fromLatin1(l.code)}};
        if (l.record) o.insert("record", recordObject(*l.record));
        if (l.datafile)
            o.insert("datafile", QJsonObject{{"name", l.datafile->name},
                                             {"bytes", l.datafile->bytes},
                                             {"sha256", QString::fromLatin1(l.datafile->sha256)}});
        lines.append(o);
    }
    return payload({{"station", batch.station}, {"journal", batch.journal}, {"lines", lines}});
}

QByteArray ConfirmationPayload(const Confirmation& c) {
    return payload({{"journal", c.journal}, {"line", c.line}});
}

QByteArray OnlinePayload(bool online, const QDateTime& t) {
    return payload({{"online", online}, {"time", timeValue(t)}});
}

QByteArray StatePayload(int slot, const SlotState& s, const QDateTime& t) {
    return payload({{"slot", slot},
                    {"time", timeValue(t)},
                    {"model", s.model},
                    {"onLine", s.onLine},
                    {"state", s.state},
                    {"phase", s.phase},
                    {"silenceAlarm", s.silenceAlarm},
                    {"dataFile", s.dataFile}});
}

QByteArray ValuesPayload(int slot, const QDateTime& t, const QList<Value>& values) {
    return payload({{"slot", slot}, {"time", timeValue(t)}, {"values", valuesArray(values)}});
}

// Lines are parsed only up to kMaxLines. Later items are skipped unparsed but still counted, so
// 501 items parse 500, skip one and end refused. An empty array is refused as well.
std::variant<TrailBatch, Refusal> ReadTrail(QByteArrayView bytes) {
    return guarded<TrailBatch>([bytes] {
        const Top top = readTop(bytes);
        TrailBatch b;
        b.station = text(top.member("station"), "station");
        if (!ValidStation(b.station)) throw Bad{QStringLiteral("nome de estação inválido")};
        b.journal = text(top.member("journal"), "journal");
        if (!ValidJournalName(b.journal)) throw Bad{QStringLiteral("nome de diário inválido")};
        // "lines" given as anything but an array is kept among the scalars, so it counts as absent
        // here.
        if (!top.arrays.contains("lines")) throw Bad{QStringLiteral("\"lines\" ausente")};
        JsonReader lines(bytes, top.arrays.value("lines"));
        lines.beginArray();
        qsizetype count = 0;
        while (lines.item()) {
            if (++count > kMaxLines) {
                lines.skip();
                continue;
            }
            TrailLine l = readLine(lines);
            // Line numbers must rise by exactly one. The first line may start at any n.
            if (!b.lines.isEmpty() && l.n != b.lines.last().n + 1)
                throw Bad{
                    QStringLiteral("linha %1 não segue a linha %2").arg(l.n).arg(b.lines.last().n)};
            b.lines.append(std::move(l));
        }
        if (count == 0 || count > kMaxLines)
            throw Bad{QStringLiteral("%1 linhas; de 1 a %2").arg(count).arg(kMaxLines)};
        return b;
    });
}

std::variant<Confirmation, Refusal> ReadConfirmation(QByteArrayView bytes) {
    return guarded<Confirmation>([bytes] {
        const Top top = readTop(bytes);
        Confirmation c{text(top.member("journal"), "journal"),
                       whole(top.member("line"), "line", 0, 100'000'000)};
        if (!ValidJournalName(c.journal)) throw Bad{QStringLiteral("nome de diário inválido")};
        return c;
    });
}

}  // namespace plant
