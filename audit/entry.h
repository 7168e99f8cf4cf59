#pragma once
// One line of the audit trail: its grammar, its writer and its reader side by side.
//
// A journal (auditoria-AAAA-MM.log, UTF-8) holds one entry a line:
//
//   line     = [ "#" seq " | " ] time " | " event " | " subject " | " details " | " code LF
//   seq      = 1*DIGIT            the entry's place in its folder's chain, from 1; lines
//                                 written before entries were numbered have none
//   time     = YYYY-MM-DD "T" hh:mm:ss ("+" / "-") hh:mm     local time and its UTC offset
//   event    = text               a name of the event table (events.h); any other is read
//   subject  = "" / "controlador " slot [ " " model ]
//   details  = "" / field *( ", " field )
//   field    = name [ " " value ] / value
//   name     = one of kFieldNames (the longest that begins the field)
//   code     = 64 lowercase hexadecimal digits: SHA-256 of the previous entry's code
//              followed by every byte of this line before its last " | "
//
// No field holds a line end, and no value holds ", ": the writer turns a line end into a
// blank and writes the ", " of a value as "," and a no-break space, which reads the same.
// The chain's first entry follows 64 zeros ("0"). Entries are ordered by `seq`, not by
// file name: a month's file may take entries out of its name's order while the clock was
// wrong. An entry without a seq follows the entry before it in file-name and line order;
// the first numbered entry follows the last entry without one.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace audit {

// Field names the trail's readers look for, in one place.
namespace field {
inline const QString File = QStringLiteral("arquivo");
inline const QString Record = QStringLiteral("registro");
inline const QString Header = QStringLiteral("cabeçalho");
inline const QString Bytes = QStringLiteral("bytes");
inline const QString Sha256 = QStringLiteral("sha256");
inline const QString Silence = QStringLiteral("sem comunicação entre");
inline const QString LastEvent = QStringLiteral("último evento:");
inline const QString FoundAt = QStringLiteral("constatado em");
inline const QString CutLine = QStringLiteral("linha interrompida:");
inline const QString ClockBefore = QStringLiteral("antes:");
inline const QString ClockNow = QStringLiteral("agora:");
inline const QString Lines = QStringLiteral("linhas:");
inline const QString SetAside = QStringLiteral("posto de lado em");
// A cycle under way when the program first heard its controller: "ao iniciar o programa".
inline const QString AlreadyRunning = QStringLiteral("já em andamento");
// A silence still open, from the controller's last reply ("10:06").
inline const QString SilentSince = QStringLiteral("sem resposta desde");
// The data file of an end line holds nothing on the disk.
inline const QString NotWritten = QStringLiteral("não gravado");
inline const QString Discarded = QStringLiteral("registros não gravados:");
// Where a password was typed.
inline const QString Place = QStringLiteral("em:");
inline const QString Report = QStringLiteral("relatório");
inline const QString Destination = QStringLiteral("destino");
// The person whose session was open when the line was made (a login).
inline const QString By = QStringLiteral("por");
// A signature: the data file's SHA-256 and length as signed, the signer's login and printed
// name then, and the comment typed.
inline const QString SignedSha256 = QStringLiteral("sha256 do arquivo");
inline const QString Signer = QStringLiteral("assinante");
inline const QString SignerName = QStringLiteral("nome");
inline const QString Comment = QStringLiteral("comentário");
}  // namespace field

struct Field {
    QString name;  // empty: a value alone
    QString value;
    bool operator==(const Field&) const = default;
};

// An entry's details: named fields in order.
class Details {
  public:
    Details() = default;
    Details& add(const QString& name, const QString& value = {});
    Details& value(const QString& value) { return add({}, value); }
    // Free text written as it stands (its ", " separate fields).
    static Details text(const QString& prose);

    QString toString() const;
    static Details parse(const QString& text);

    // The first field of that name, nothing when absent.
    std::optional<QString> find(const QString& name) const;
    QStringList all(const QString& name) const;
    // The first field, when it is a value alone (a cycle's outcome).
    QString lead() const;
    const QList<Field>& fields() const { return fields_; }
    bool operator==(const Details&) const = default;

  private:
    QList<Field> fields_;
};

inline const QByteArray kGenesis(64, '0');

struct Entry {
    qint64 seq = 0;  // 0: none
    QDateTime time;
    QString event, subject;
    Details details;

    // Every byte its code covers.
    QByteArray body() const;
};

// A line read back: the entry, the bytes its code covers as they stand, and the code.
struct ParsedLine {
    Entry entry;
    QByteArray body;
    QByteArray code;
};

// Nothing for a line of another grammar (no code, a cut line, a time that is not one).
std::optional<ParsedLine> Parse(QByteArrayView line);
// A line split at its last " | " into the bytes its code covers and its code, the fields
// left unread (a chain checked over many lines); nothing for a line without a code.
std::optional<std::pair<QByteArrayView, QByteArrayView>> SplitLine(QByteArrayView line);
// The code of an entry following `previous`.
QByteArray Code(const QByteArray& previous, const QByteArray& body);
// The whole line, without its line end.
QByteArray Line(const Entry& entry, const QByteArray& previous);

// Local time with its UTC offset, to the second.
QString TimeText(const QDateTime& t);
// A time as TimeText writes it; invalid for anything else.
QDateTime ParseTime(const QString& text);

}  // namespace audit
