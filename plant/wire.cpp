#include "plant/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>

#include "audit/entry.h"

namespace plant {

namespace {

const QString kPrefix = QStringLiteral("zuno/v1/");

bool isHexCode(QByteArrayView code) {
    if (code.size() != 64) return false;
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

QJsonValue timeValue(const QDateTime& t) {
    return t.isValid() ? QJsonValue(audit::TimeText(t)) : QJsonValue(QJsonValue::Null);
}

QJsonArray valuesArray(const QList<Value>& values) {
    QJsonArray out;
    for (const Value& v : values)
        out.append(QJsonObject{{"name", v.name},
                               {"value", v.value ? QJsonValue(*v.value) : QJsonValue()},
                               {"unit", v.unit}});
    return out;
}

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

QByteArray payload(QJsonObject o) {
    o.insert("v", kVersion);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Reading: the first fault found ends the read with its reason.
struct Bad {
    QString reason;
};

QString str(const QJsonObject& o, const char* key, bool required = true) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() && !required) return {};
    if (!v.isString()) throw Bad{QStringLiteral("campo \"%1\" ausente ou não é texto").arg(key)};
    // A NUL is no text the archive can hold.
    if (v.toString().contains(QChar(0))) throw Bad{QStringLiteral("campo \"%1\" com NUL").arg(key)};
    return v.toString();
}

qint64 whole(const QJsonObject& o, const char* key, qint64 lo, qint64 hi) {
    const QJsonValue v = o.value(QLatin1String(key));
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < double(lo) ||
        d > double(hi))
        throw Bad{
            QStringLiteral("campo \"%1\" ausente ou fora de %2..%3").arg(key).arg(lo).arg(hi)};
    return qint64(d);
}

QDateTime time(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull()) return {};
    const QDateTime t = audit::ParseTime(str(o, key));
    if (!t.isValid()) throw Bad{QStringLiteral("campo \"%1\" não é uma data ISO 8601").arg(key)};
    return t;
}

QJsonObject object(const QJsonValue& v, const char* what) {
    if (!v.isObject()) throw Bad{QStringLiteral("\"%1\" não é um objeto").arg(what)};
    return v.toObject();
}

void checkVersion(const QJsonObject& o) {
    const QJsonValue v = o.value("v");
    if (!v.isDouble() || v.toDouble() != kVersion)
        throw Refusal{Refusal::Version, QStringLiteral("versão do esquema não é %1").arg(kVersion)};
}

Record readRecord(const QJsonObject& o) {
    Record r;
    r.file = str(o, "file");
    r.number = int(whole(o, "number", 0, 1'000'000));
    r.slot = int(whole(o, "slot", 0, 99));
    r.model = str(o, "model");
    if (r.number == 0) {
        r.headerCode = int(whole(o, "headerCode", -32768, 32767));
        r.lot = str(o, "lot", false);
        r.created = time(o, "created");
        return r;
    }
    r.minute = time(o, "minute");
    const QJsonValue values = o.value("values");
    if (!values.isArray() || values.toArray().size() > 16)
        throw Bad{QStringLiteral("\"values\" ausente ou com mais de 16 valores")};
    for (const QJsonValue& item : values.toArray()) {
        const QJsonObject vo = object(item, "values[]");
        Value v{str(vo, "name"), std::nullopt, str(vo, "unit")};
        const QJsonValue n = vo.value("value");
        if (n.isDouble() && std::isfinite(n.toDouble()))
            v.value = n.toDouble();
        else if (!n.isNull())
            throw Bad{QStringLiteral("valor de %1 não é número nem null").arg(v.name)};
        r.values.append(v);
    }
    return r;
}

QJsonObject parseObject(QByteArrayView payload) {
    if (payload.size() > kMaxMessage)
        throw Refusal{Refusal::Malformed,
                      QStringLiteral("mensagem de %1 bytes, acima do limite").arg(payload.size())};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Refusal{Refusal::Malformed, QStringLiteral("JSON inválido no byte %1: %2")
                                              .arg(error.offset)
                                              .arg(error.errorString())};
    if (!doc.isObject()) throw Refusal{Refusal::Malformed, QStringLiteral("JSON não é um objeto")};
    return doc.object();
}

}  // namespace

bool ValidStation(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return re.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool ValidJournalName(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral("^auditoria-[0-9]{4}-(0[1-9]|1[0-2])\\.log$"));
    return re.match(name).hasMatch();
}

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

std::variant<TrailBatch, Refusal> ReadTrail(QByteArrayView bytes) {
    try {
        const QJsonObject o = parseObject(bytes);
        checkVersion(o);
        TrailBatch b;
        b.station = str(o, "station");
        if (!ValidStation(b.station)) throw Bad{QStringLiteral("nome de estação inválido")};
        b.journal = str(o, "journal");
        if (!ValidJournalName(b.journal)) throw Bad{QStringLiteral("nome de diário inválido")};
        const QJsonValue lines = o.value("lines");
        if (!lines.isArray()) throw Bad{QStringLiteral("\"lines\" ausente")};
        const QJsonArray array = lines.toArray();
        if (array.isEmpty() || array.size() > kMaxLines)
            throw Bad{QStringLiteral("%1 linhas; de 1 a %2").arg(array.size()).arg(kMaxLines)};
        for (const QJsonValue& item : array) {
            const QJsonObject lo = object(item, "lines[]");
            TrailLine l;
            l.n = whole(lo, "n", 1, 100'000'000);
            if (!b.lines.isEmpty() && l.n != b.lines.last().n + 1)
                throw Bad{
                    QStringLiteral("linha %1 não segue a linha %2").arg(l.n).arg(b.lines.last().n)};
            l.text = str(lo, "text").toUtf8();
            if (l.text.size() > kMaxLineText || l.text.contains('\n') || l.text.contains('\r'))
                throw Bad{QStringLiteral("texto da linha %1 longo demais ou com quebra").arg(l.n)};
            l.code = str(lo, "code", false).toLatin1();
            if (!l.code.isEmpty() && !isHexCode(l.code))
                throw Bad{QStringLiteral("código da linha %1 não é SHA-256 hexadecimal").arg(l.n)};
            if (lo.contains("record")) l.record = readRecord(object(lo.value("record"), "record"));
            if (lo.contains("datafile")) {
                const QJsonObject d = object(lo.value("datafile"), "datafile");
                DataFileSum s{str(d, "name"), whole(d, "bytes", 0, qint64(1) << 40),
                              str(d, "sha256").toLatin1()};
                if (!isHexCode(s.sha256))
                    throw Bad{QStringLiteral("sha256 do arquivo da linha %1 inválido").arg(l.n)};
                l.datafile = s;
            }
            b.lines.append(std::move(l));
        }
        return b;
    } catch (const Refusal& r) {
        return r;
    } catch (const Bad& bad) {
        return Refusal{Refusal::Invalid, bad.reason};
    }
}

std::variant<Confirmation, Refusal> ReadConfirmation(QByteArrayView bytes) {
    try {
        const QJsonObject o = parseObject(bytes);
        checkVersion(o);
        Confirmation c{str(o, "journal"), whole(o, "line", 0, 100'000'000)};
        if (!ValidJournalName(c.journal)) throw Bad{QStringLiteral("nome de diário inválido")};
        return c;
    } catch (const Refusal& r) {
        return r;
    } catch (const Bad& bad) {
        return Refusal{Refusal::Invalid, bad.reason};
    }
}

}  // namespace plant
