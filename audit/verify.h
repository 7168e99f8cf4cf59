#pragma once
// The auditor's check of a trail: every journal's chain in the order of its entries, and
// every data file against the bytes its entries vouch for.
//
// What a verdict means, and the exit status of zuno --verify:
//   OK            the file is as the trail recorded it                          0
//   INTERROMPIDO  a journal line cut short by a stop, and the next start said
//                 so ("linha interrompida: n bytes"): a power cut, not an edit    0
//   RELÓGIO       the clock was set back, and the trail said so where it was      0
//   SEM REGISTRO  a data file no entry vouches for                               3
//   INCOMPLETO    the chain begins past its first entry (months archived
//                 elsewhere and not given)                                       3
//   FORA DE ORDEM an entry dated before the one it follows, and no clock entry
//                 says why                                                        3
//   ALTERADO      a line edited, removed, added among others or cut; a data
//                 file that differs from its entries, or is gone                  1
//   ILEGÍVEL      a file that could not be read                                  2
// A signature whose file no longer holds the bytes it signed counts as ALTERADO.
// The status is the worst present: 2 over 1 over 3 over 0. A trail cannot show lines
// appended at its end by someone who recomputes the codes: the chain's head (its last
// entry's file, line and code), printed on every report, is what such lines must match.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "audit/entry.h"

namespace audit {

enum class Verdict {
    Ok,
    Interrupted,
    ClockSet,
    Untracked,
    Incomplete,
    Misdated,
    Altered,
    Unreadable
};

// An electronic signature of a data file, as its trail line holds it (event::Signed):
//   Liberado para uso, arquivo 241213A1.KVS, sha256 do arquivo <64 hex>, bytes 5120,
//   assinante ana, nome Ana Souza, comentário <text>, ...
struct Signature {
    QString meaning;    // signature::
    QString file;       // name within its folder
    QByteArray sha256;  // of the file's bytes when signed
    qint64 bytes = 0;
    QString login, name, comment;
    QDateTime at;
    bool matches = true;  // the file holds those bytes now
};
Details SignatureDetails(const Signature& s);
// Nothing for an entry that is no signature.
std::optional<Signature> SignatureOf(const Entry& e);
// "Liberado para uso por Ana Souza (ana) em 13/12/2026 10:04:31" and the comment, if any.
QString SignatureText(const Signature& s);

// Lines of a file, from 1, both included.
struct LineSpan {
    qint64 first = 0;
    qint64 last = 0;
    bool operator==(const LineSpan&) const = default;
};

struct FileCheck {
    QString file;  // name within its folder
    Verdict verdict = Verdict::Ok;
    qint64 line = 0;  // the line (from 1) the verdict names; 0 when none
    QString reason;   // Portuguese, for the auditor
    // Of a data file: the lines of every write the trail vouches for whose bytes are no
    // longer those written (a write's code covers all its lines: which of them changed
    // cannot be told), and the lines past the last write, in order.
    QList<LineSpan> altered;
    LineSpan appended;
    qint64 lastLine = 0;  // the last of the lines the verdict names, when more than one
    // Of a data file: its signatures in the trail's order, each held against the file now.
    QList<Signature> signatures;
    bool signatureAltered() const;
};

// The chain's last entry.
struct ChainHead {
    QString file;
    qint64 line = 0;
    QByteArray code;
    bool found() const { return !code.isEmpty(); }
};

struct FolderCheck {
    // Journals first, a journal's notes (INTERROMPIDO, RELÓGIO, ...) before its own
    // verdict, then data files, by name.
    QList<FileCheck> files;
    ChainHead head;
    bool journals = false;  // the folders hold a journal
    int exitCode() const;
};

// Checks the chain of the journals of `folder` and of `archives` (folders holding months
// moved out of it) together, every data file their entries name (looked up in any of the
// folders), the accounts file of the program's folder against the trail's last state of it
// when the trail has one, and lists the files matching `dataFilters` ("*.KVS") that no entry names.
FolderCheck VerifyFolder(const QString& folder, const QStringList& dataFilters,
                         const QStringList& archives = {});
// The chain's last entry in the folder now: the entry of highest number among the journals'
// last lines (the newest journal's last for a trail written before entries were
// numbered). Not found for a folder without a trail.
ChainHead CurrentHead(const QString& folder);
// Whether the line beginning at `at` of a journal's bytes, which is no entry, is a write a
// power cut interrupted: the entry after it follows `previous` (the code of the entry
// before it) and the start after it told the cut's length.
bool InterruptedWrite(const QByteArray& journal, qsizetype at, const QByteArray& previous);
// One data file against the journals of its folder, from the month of its name on.
FileCheck VerifyDataFile(const QString& path);
// "linha N", "linhas N a M": the lines a verdict names; empty when none.
QString LinesText(const FileCheck& check);
// "OK <file>", "ALTERADO <file> linha N: why", ... one line.
QString VerdictLine(const FileCheck& check);
// One line a signature, to follow the file's verdict: "  ASSINATURA Conferido por ...", and
// "  ALTERADO ASSINATURA ...: why" for one whose bytes the file no longer holds.
QStringList SignatureLines(const FileCheck& check);

}  // namespace audit
