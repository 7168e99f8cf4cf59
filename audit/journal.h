#pragma once
// The audit trail's writer: what was done to the controllers and what was recorded, one
// file a month in the data folder (auditoria-AAAA-MM.log), one entry a line (entry.h):
//   #57 | 2026-12-13T10:04:31-03:00 | comando | controlador 2 KVS | Inicia Ciclo | <code>
// Lines are appended durably, never rewritten; lines the folder refuses wait in memory, in
// order, and at exit in a spill file of the prefix, chained as they were made and checked
// when taken back at the next start.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "audit/entry.h"

namespace audit {

// The folder as the program names it (C:\ZUNO\); lines go to it from now on.
void SetJournalFolder(const QString& programFolder);
QString JournalFolder();

// Every line of a person's act made from now on names this person (`por <login>`); what
// the program and the controllers do of themselves (records, cycles and phases seen,
// silences) names nobody. Empty: none, as without accounts.
void SetJournalActor(const QString& login);
QString JournalActor();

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
// in the trail). Returns how many. A spill whose chain does not hold is taken back as none
// of its lines: it is put aside beside itself and the trail says so and where.
int TakeBackSpilledJournal();

// How the folder's trail ended when the journal opened it.
struct JournalEnd {
    QString event;   // of the last whole entry; empty for a folder without a trail
    QDateTime time;  // of that entry
    qint64 cut = 0;  // bytes of an entry cut short after it (a write the power cut)
};
JournalEnd LastJournalEntry();
QString LastJournalEvent();
// At a start after a stop the trail does not hold (its last entry is not the program's
// stop, or an entry was cut short after it): the stop, stamped with the last entry's time,
// saying what was found and when, then each data file's bytes past its last recorded
// entry, vouched for as recovered. False when the last stop was recorded.
bool JournalUncleanStop();
// The data files named by "registro gravado" since the trail's last program start, with
// where the bytes vouched for end: by the program's name for the file.
QList<std::pair<QString, qint64>> RecordedSinceStart();

// The folder's last entry of one of `events`, newest month first.
std::optional<Entry> LastEntryOf(const QStringList& events);

// Forgets the folder, the chain and what waits (tests, program start).
void ResetJournal();

QString JournalFileName(const QDate& month);  // auditoria-2026-12.log
// The folder's journals by name, oldest first.
QStringList JournalFiles(const QString& folder);

// The details of a data file's header or record as written: the file as the program
// names it, the record number (0: the header, -1: none), where its bytes lie and their hash.
QString RecordedBytesDetails(const QString& programPath, int number, qint64 offset,
                             const QByteArray& bytes);

}  // namespace audit
