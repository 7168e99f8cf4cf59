#pragma once
// The audit trail: what was done to the controllers and what was recorded, one file a
// month in the data folder (auditoria-AAAA-MM.log), UTF-8, one event a line:
//   2026-12-13T10:04:31-03:00 | comando | controlador 2 KVS | Iniciar, código 1 | <hash>
// The hash is SHA-256, in hexadecimal, of the previous line's hash followed by this line
// up to its last " | "; a month's first line follows the last line of the month before,
// the first line of a folder follows 64 zeros. Lines are appended durably, never
// rewritten; lines the folder refuses wait in memory, in order, and at exit in a spill
// file of the prefix, taken back at the next start.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The folder as the program names it (C:\ZUNO\); lines go to it from now on.
void SetJournalFolder(const QString& programFolder);
QString JournalFolder();

// Stamps an event with Now() and writes it with every line waiting before it. False: it
// waits in memory. `subject` is the slot and model, empty where none applies.
bool Journal(const QString& event, const QString& subject = {}, const QString& details = {});
// The same, kept for the next write (several lines of one tick go down with one sync).
void JournalLater(const QString& event, const QString& subject = {}, const QString& details = {});
// Writes what waits; true when nothing waits any more. A folder that refuses holds back
// its own lines only.
bool FlushJournal();
int JournalPending();

// The trail of another folder (the folder of a data file written there): the line goes
// to that folder's own journal.
void JournalLaterIn(const QString& programFolder, const QString& event, const QString& subject,
                    const QString& details);
// Tries once more what waits for the folder; true when some of it still waits because the
// folder refuses it. False while no folder is set (nothing is written anywhere yet).
bool JournalRefuses(const QString& programFolder);
struct JournalEntry {
    QString event, subject, details;
};
// Writes the lines into the folder's trail now, after what waits for it, all in one
// write; false when the folder refused them, and then none of them is kept. While no
// folder is set they wait like any line.
bool JournalAtOnce(const QString& programFolder, const QList<JournalEntry>& entries);
// The folders, as the program names them, whose lines wait.
QStringList JournalWaitingFolders();

// Lines still waiting at exit go to the spill file; false when even that failed.
bool SpillJournal();
// Takes back the lines of an earlier run's spill file (the file is removed once they are
// in memory again and re-spilled on failure). Returns how many.
int TakeBackSpilledJournal();

// The last line of the folder's trail when the journal opened it: its event, empty for a
// folder without a trail.
QString LastJournalEvent();

// Forgets the folder, the chain and what waits (tests, program start).
void ResetJournal();

// --- lines -------------------------------------------------------------------------

QString JournalFileName(const QDate& month);  // auditoria-2026-12.log
// The folder's journals by name, oldest first.
QStringList JournalFiles(const QString& folder);
// A line split at its last " | ": what its code covers, and the code; nothing for a line
// without a code.
struct JournalLineParts {
    QByteArray body;
    QByteArray hash;
};
std::optional<JournalLineParts> SplitJournalLine(QByteArrayView line);
// Local time with its UTC offset, to the second.
QString JournalTime(const QDateTime& t);
QByteArray JournalHash(const QByteArray& previousHash, const QByteArray& body);
inline const QByteArray kJournalGenesis(64, '0');

// The details of a data file's header or record as written: the file as the program
// names it, the record number (0: the header), where its bytes lie and their hash.
QString RecordedBytesDetails(const QString& programPath, int number, qint64 offset,
                             const QByteArray& bytes);
inline const QString kRecordedEvent = QStringLiteral("registro gravado");

// --- verification --------------------------------------------------------------------

enum class Verdict { Ok, Altered, Unreadable, Untracked };

struct FileCheck {
    QString file;  // name within the folder
    Verdict verdict = Verdict::Ok;
    qint64 line = 0;  // first line that differs (from 1), 0 when none
    QString reason;   // Portuguese, for the auditor
};

struct FolderCheck {
    QList<FileCheck> files;  // journals first, then data files, by name
    // 0 all agree, 1 something altered, 2 something could not be read.
    int exitCode() const;
};

// Checks the chain of every journal in the folder and every data file a journal names
// (looked up by name in that folder), and lists the files matching `dataFilters`
// ("*.KVS") that no journal names.
FolderCheck VerifyFolder(const QString& folder, const QStringList& dataFilters);
// One data file against the journals of its folder.
FileCheck VerifyDataFile(const QString& path);
// "OK <file>", "ALTERADO <file> linha N: why", ... one line per file.
QString VerdictLine(const FileCheck& check);

}  // namespace platform
