#pragma once
// What a station and the plant's archiver say to each other through the broker: JSON in
// UTF-8, "v": 1 in every payload, times as ISO 8601 with their UTC offset.
//
//   zuno/v1/<station>/trilha        QoS 1: consecutive lines of one journal file
//       {"v":1,"station":S,"journal":"auditoria-2026-12.log",
//        "lines":[{"n":LINE,"text":VERBATIM,"code":CODE,"record":{...},"datafile":{...}}]}
//     "record" (a "registro gravado" line): the header or record read back from the bytes
//       the line names: {"file","number"(0: the header),"slot","model", then for the
//       header "headerCode","lot" (as the reports show it),"created", for a record "minute" and
//       "values":[{"name":"T1","value":121.5,"unit":"°C"},...] (value null: unreadable)}
//     "datafile" (a "fim de ciclo" line): the whole data file when the line was sent:
//       {"name","bytes","sha256"}
//   zuno/v1/<station>/confirmado    retained, the archiver's only: {"v":1,"journal":J,"line":N}
//       every line up to N of J, and of every earlier journal, is committed
//   zuno/v1/<station>/online        retained: {"v":1,"online":true,"time":T}; the will
//       says false
//   zuno/v1/<station>/<slot>/estado retained, on change
//   zuno/v1/<station>/<slot>/valores QoS 0, one an accepted reply
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace plant {

inline constexpr int kVersion = 1;
// Lines a trail message carries at most, and bytes a message may hold: a backlog drains
// in messages of this size, and the reader's work stays bounded.
inline constexpr int kMaxLines = 500;
inline constexpr qsizetype kMaxMessage = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxLineText = 16 * 1024;

// Station names are MQTT topic levels and user names: letters, digits, '-', '_', '.'.
bool ValidStation(const QString& name);
// auditoria-AAAA-MM.log
bool ValidJournalName(const QString& name);
// A data file's name without its folder ("C:\\ZUNO\\261213A1.KVS": "261213A1.KVS"), as the
// messages and the archive name it.
QString FileName(const QString& programPath);

enum class Topic { Trail, Confirmed, Online, State, Values };
QString TopicName(const QString& station, Topic topic, int slot = 0);
// The shared subscription every archiver takes.
inline constexpr const char* kArchiverSubscription = "$share/zuno-arquivo/zuno/v1/+/trilha";

struct TopicParts {
    QString station;
    Topic topic = Topic::Trail;
    int slot = 0;
};
std::optional<TopicParts> ParseTopic(QByteArrayView topic);

// One recorded value as the numeric report shows it.
struct Value {
    QString name;                 // T1..T7, Pext, Pint, UR
    std::optional<double> value;  // none: unreadable
    QString unit;                 // °C, bar, %
    bool operator==(const Value&) const = default;
};

struct Record {
    QString file;
    int number = 0;  // 0: the header
    int slot = 0;
    QString model;
    // The header's
    int headerCode = 0;
    QString lot;
    QDateTime created;
    // A record's
    QDateTime minute;
    QList<Value> values;
    bool operator==(const Record&) const = default;
};

struct DataFileSum {
    QString name;
    qint64 bytes = 0;
    QByteArray sha256;  // hexadecimal
    bool operator==(const DataFileSum&) const = default;
};

struct TrailLine {
    qint64 n = 0;  // from 1
    QByteArray text;
    QByteArray code;
    std::optional<Record> record;
    std::optional<DataFileSum> datafile;
    bool operator==(const TrailLine&) const = default;
};

struct TrailBatch {
    QString station, journal;
    QList<TrailLine> lines;
    bool operator==(const TrailBatch&) const = default;
};

struct Confirmation {
    QString journal;
    qint64 line = 0;
    bool operator==(const Confirmation&) const = default;
};

// Why bytes were not taken, for the log and the findings.
struct Refusal {
    enum Kind { Malformed, Version, Invalid } kind = Malformed;
    QString reason;
};

QByteArray TrailPayload(const TrailBatch& batch);
QByteArray ConfirmationPayload(const Confirmation& c);
QByteArray OnlinePayload(bool online, const QDateTime& time);

struct SlotState {
    QString model;
    bool onLine = false;   // false: "Off Line"
    QString state, phase;  // as the display window words them
    bool silenceAlarm = false;
    QString dataFile;
};
QByteArray StatePayload(int slot, const SlotState& s, const QDateTime& time);
QByteArray ValuesPayload(int slot, const QDateTime& time, const QList<Value>& values);

// Untrusted bytes: a message of the topic's kind or a refusal; never more work than the
// bytes' length allows.
std::variant<TrailBatch, Refusal> ReadTrail(QByteArrayView payload);
std::variant<Confirmation, Refusal> ReadConfirmation(QByteArrayView payload);

}  // namespace plant
