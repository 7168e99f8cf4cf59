#include "records/logger.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "audit/entry.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/durablefile.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace records {

namespace {

struct Chunk {
    QByteArray bytes;
    QDateTime taken;
    bool header = false;
};

// One data file of a slot: the running cycle's, or an earlier one still owed records.
struct CycleFile {
    QString path;  // program path, as in DataFileName
    int model = 0;
    QString lot;
    platform::DurableFile disk;  // nothing of ours on it (size 0): the header is owed
    QList<Chunk> pending;        // in order; while the header is owed it comes first
    int recordsWritten = 0;      // on the disk, numbering the next one in the trail
    bool held = false;           // the folder refused it; the trail was told
};

int recordsOwed(const CycleFile& f) {
    return int(std::count_if(f.pending.begin(), f.pending.end(),
                             [](const Chunk& c) { return !c.header; }));
}

// The file as the trail of its own folder names it.
QString trailName(const QString& programPath) {
    return programPath.mid(folderOf(programPath).size());
}

// What went to the disk, one trail line per header or record with where its bytes lie;
// after a hold, its end.
QList<audit::JournalEntry> writtenEntries(int slot, const CycleFile& f, qint64 offset) {
    const QString name = trailName(f.path);
    const QString subject = audit::Subject(slot);
    QList<audit::JournalEntry> out;
    int number = f.recordsWritten;
    for (const Chunk& c : f.pending) {
        out.append({audit::event::Recorded, subject,
                    audit::RecordedBytesDetails(name, c.header ? 0 : ++number, offset, c.bytes)});
        offset += c.bytes.size();
    }
    if (f.held)
        out.append({audit::event::RecordsWrittenAfterHold, subject,
                    QStringLiteral("arquivo %1: %2 registros").arg(name).arg(recordsOwed(f))});
    return out;
}

void enterHeld(int slot, CycleFile& f) {
    if (f.held) return;
    f.held = true;
    const QString folder = folderOf(f.path);
    audit::JournalLaterIn(
        folder, audit::event::RecordsHeld, audit::Subject(slot),
        QStringLiteral("arquivo %1: a pasta %2 recusou a gravação").arg(trailName(f.path), folder));
}

struct SlotFiles {
    QList<CycleFile> files;
    bool recording = false;  // files.last() belongs to the running cycle
};

std::array<SlotFiles, kSlots + 1> state;
bool configDirty = false;
bool savingConfig = false;
QString lastShown;  // the main window's Label6

constexpr int kFirstLetter = 'A';
constexpr int kLastLetter = 'Z';
const QString kDefaultFolder = QStringLiteral("C:\\ZUNO\\");

int nextLetter(int letter) {
    return letter == kLastLetter ? kFirstLetter : letter + 1;
}

bool nameFree(const QString& programPath) {
    const QFileInfo info(platform::resolvePath(programPath));
    if (info.exists() || info.isSymLink()) return false;
    // A name given to a cycle whose file could not be created yet stays taken.
    for (const SlotFiles& s : state)
        for (const CycleFile& f : s.files)
            if (!f.disk.created && f.path.compare(programPath, Qt::CaseInsensitive) == 0)
                return false;
    return true;
}

// A free name in the data folder for a file created at `created`; FileLetter moves on
// from the letter used.
QString claimName(int slot, int model, const QDateTime& created) {
    const QString folder = DataPath.isEmpty() ? kDefaultFolder : DataPath;
    const int first = FileLetter[slot] >= kFirstLetter && FileLetter[slot] <= kLastLetter
                          ? FileLetter[slot]
                          : kFirstLetter;
    configDirty = true;
    int letter = first;
    for (int n = 0; n < 26; ++n, letter = nextLetter(letter)) {
        const QString path =
            joinDataPath(folder, dataFileBaseName(created, QChar(letter), slot, model));
        if (nameFree(path)) {
            FileLetter[slot] = Integer(nextLetter(letter));
            return path;
        }
    }
    // Every letter of the day is taken: the first letter with a number, "041210A1-2.KVS".
    FileLetter[slot] = Integer(nextLetter(first));
    const QString stem = dataFileBaseName(created, QChar(first), slot, NotInstalled);
    for (int n = 2;; ++n) {
        const QString path = joinDataPath(
            folder, stem + QLatin1Char('-') + QString::number(n) + fileExtension(model));
        if (nameFree(path)) return path;
    }
}

void showFileName(int slot, const CycleFile& f, bool current) {
    if (current) DataFileName[slot] = f.path;
    lastShown = f.path;
}

void takeNewName(int slot, CycleFile& f, bool current) {
    f.path = claimName(slot, f.model, f.pending.first().taken);
    showFileName(slot, f, current);
}

// Writes what the file is owed, all or nothing; false leaves it owed.
bool writeOut(int slot, CycleFile& f, bool current) {
    if (f.pending.isEmpty()) return true;
    QByteArray bytes;
    for (const Chunk& c : f.pending) bytes += c.bytes;
    // A lost file and a taken name each cost one more try.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString folder = folderOf(f.path);
        // Records go into a folder only with their trail lines: while its trail refuses
        // what waits for it, they wait too.
        if (audit::JournalRefuses(folder)) {
            enterHeld(slot, f);
            return false;
        }
        if (!f.disk.created) f.disk.path = platform::resolvePath(f.path);
        switch (platform::AppendDurable(f.disk, bytes)) {
            case platform::DurableResult::Written: {
                const qint64 offset = f.disk.size - bytes.size();
                const QList<audit::JournalEntry> lines = writtenEntries(slot, f, offset);
                if (!audit::JournalAtOnce(folder, lines)) {
                    // The trail refused their lines: the records are taken back, to go
                    // down together later.
                    if (platform::CutDurable(f.disk, offset)) {
                        enterHeld(slot, f);
                        return false;
                    }
                    // On the disk for good: their lines wait for the trail instead.
                    for (const audit::JournalEntry& l : lines)
                        audit::JournalLaterIn(folder, l.event, l.subject, l.details);
                }
                f.recordsWritten += recordsOwed(f);
                f.held = false;
                f.pending.clear();
                return true;
            }
            case platform::DurableResult::Failed:
                enterHeld(slot, f);
                return false;
            case platform::DurableResult::NameTaken:
                // Someone took the name while the folder refused the file.
                takeNewName(slot, f, current);
                break;
            case platform::DurableResult::Vanished: {
                // Nothing of ours was in it: made again under its name, header still
                // owed. Otherwise deleted (or its folder) under a running cycle: what is
                // owed goes to a new file whose header carries the time of its first
                // record; the folder is made again.
                if (f.disk.size == 0) break;
                f.disk.size = 0;
                f.recordsWritten = 0;
                takeNewName(slot, f, current);
                const QByteArray header =
                    headerBytes(slot, f.model, f.lot, f.pending.first().taken);
                f.pending.prepend({header, f.pending.first().taken, true});
                bytes.prepend(header);
                break;
            }
        }
    }
    return false;
}

void writeSlot(int slot) {
    SlotFiles& s = state[slot];
    for (qsizetype i = 0; i < s.files.size(); ++i) {
        const bool current = s.recording && i == s.files.size() - 1;
        writeOut(slot, s.files[i], current);
    }
    // Ended cycles whose records are all on disk are done with.
    for (qsizetype i = s.files.size() - 1; i >= 0; --i) {
        const bool current = s.recording && i == s.files.size() - 1;
        if (!current && s.files[i].pending.isEmpty()) s.files.removeAt(i);
    }
}

void endCycle(int slot) {
    state[slot].recording = false;
}

void writeAllSlots() {
    for (int slot = 1; slot <= kSlots; ++slot) writeSlot(slot);
}

void saveLetters() {
    if (savingConfig) return;  // a tick inside the message box of the save below
    savingConfig = true;
    while (configDirty) {
        configDirty = false;
        if (!GravaConfig()) break;  // the operator was told; the next new file tries again
    }
    configDirty = false;
    savingConfig = false;
}

// One slot's share of the tick.
void recordSlot(int slot) {
    const int model = InstalledModel[slot];
    const ModelRow* row = findModel(model);
    if (!row || !row->file) {
        // Taken out of the installation: a model installed later starts its own file.
        CycleEndSeen[slot] = false;
        LoggingActive[slot] = 0;
        endCycle(slot);
        return;
    }
    // A record every tick, or every so many ticks from the first of the cycle.
    const int every = row->file->ticksPerRecord;
    // An end seen between ticks: whatever runs now is another cycle.
    if (std::exchange(CycleEndSeen[slot], false)) {
        LoggingActive[slot] = 0;
        if (every > 1) LogCountdown[slot] = 0;
        endCycle(slot);
    }
    if (CycleStatus[slot] >= 4) {
        LoggingActive[slot] = 0;
        if (every > 1) LogCountdown[slot] = 0;
        endCycle(slot);
        return;
    }
    if (every > 1) {
        if (LogCountdown[slot] != 0) {
            --LogCountdown[slot];
            return;
        }
        LogCountdown[slot] = Integer(every - 1);
    }

    SlotFiles& s = state[slot];
    const QDateTime now = platform::Now();
    const Chunk record{recordBytes(recordValues(slot, model)), now};
    // A model installed anew under a running cycle starts a file of its own layout.
    if (LoggingActive[slot] == 0 || !s.recording || s.files.last().model != model) {
        endCycle(slot);
        CycleFile f;
        f.model = model;
        f.lot = LotRecord[slot];
        f.path = claimName(slot, model, now);
        f.pending.append({headerBytes(slot, model, f.lot, now), now, true});
        f.pending.append(record);
        s.files.append(f);
        s.recording = true;
        showFileName(slot, f, true);
        LoggingActive[slot] = 1;
    } else {
        s.files.last().pending.append(record);
    }
}

// The records the program leaves without, each file's in its own folder's trail (kept in the
// spill file while that folder refuses).
void journalDiscarded() {
    for (int slot = 1; slot <= kSlots; ++slot)
        for (const CycleFile& f : state[slot].files)
            if (const int n = recordsOwed(f))
                audit::JournalLaterIn(folderOf(f.path), audit::event::RecordsDiscarded,
                                      audit::Subject(slot),
                                      audit::Details()
                                          .add(audit::field::File, trailName(f.path))
                                          .add(audit::field::Discarded, QString::number(n))
                                          .toString());
}

}  // namespace

void ResetLogger() {
    for (SlotFiles& s : state) s = SlotFiles{};
    configDirty = false;
    lastShown.clear();
}

int PendingCount() {
    int n = 0;
    for (const SlotFiles& s : state)
        for (const CycleFile& f : s.files) n += recordsOwed(f);
    return n;
}

QString LogWarningText(const QStringList& folders) {
    if (folders.isEmpty()) return {};
    const QString where =
        folders.size() == 1
            ? QStringLiteral("na pasta %1").arg(folders.first())
            : QStringLiteral("nas pastas %1").arg(folders.join(QStringLiteral(", ")));
    return QStringLiteral(
               "Atenção: os registros dos ciclos não puderam ser gravados %1. Eles estão "
               "guardados na memória e serão gravados assim que a pasta aceitar a gravação. "
               "Verifique a pasta e o disco.")
        .arg(where);
}

LoggerState Status() {
    QStringList folders;
    for (const SlotFiles& s : state)
        for (const CycleFile& f : s.files)
            if (!f.pending.isEmpty() && !folders.contains(folderOf(f.path)))
                folders << folderOf(f.path);
    // Trail lines wait with the records, under the same warning.
    for (const QString& trailFolder : audit::JournalWaitingFolders())
        if (!folders.contains(trailFolder)) folders << trailFolder;
    return {lastShown, LogWarningText(folders)};
}

bool ConfirmPending(PendingNext next) {
    writeAllSlots();
    audit::FlushJournal();
    saveLetters();  // a file lost since the last tick may have taken a new name
    const int count = PendingCount();
    if (count == 0 || next == PendingNext::Unattended) return true;
    QStringList where;
    for (int slot = 1; slot <= kSlots; ++slot)
        for (const CycleFile& f : state[slot].files)
            if (const int n = recordsOwed(f))
                where << QStringLiteral("%1 (controlador %2): %3 %4")
                             .arg(f.path)
                             .arg(slot)
                             .arg(n)
                             .arg(n == 1 ? QStringLiteral("registro")
                                         : QStringLiteral("registros"));
    const QString head =
        count == 1
            ? QStringLiteral("1 registro de ciclo ainda não pôde ser gravado:")
            : QStringLiteral("%1 registros de ciclos ainda não puderam ser gravados:").arg(count);
    const QString outcome =
        next == PendingNext::Exit
            ? QStringLiteral(
                  "Se o programa for encerrado agora, eles serão perdidos. "
                  "Deseja sair mesmo assim ?")
            : QStringLiteral(
                  "A janela principal será reiniciada na nova porta. Eles continuam "
                  "guardados na memória e serão gravados assim que a pasta aceitar "
                  "a gravação. Deseja trocar a porta mesmo assim ?");
    const QString text = head + QStringLiteral("\n\n") + where.join(QLatin1Char('\n')) +
                         QStringLiteral("\n\n") + outcome;
    const bool go = platform::MsgBox(text, platform::Buttons::YesNo, platform::Icon::Warning,
                                     kMainTitle) == platform::Answer::Yes;
    if (go && next == PendingNext::Exit) journalDiscarded();
    return go;
}

}  // namespace records

void RecordMinute() {
    for (int slot = 1; slot <= ZUNO1::kSlots; ++slot) {
        records::recordSlot(slot);
        records::writeSlot(slot);
    }
    audit::FlushJournal();  // the tick's other trail lines
    records::saveLetters();
}
