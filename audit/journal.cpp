#include "audit/journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include "audit/entry.h"
#include "audit/events.h"
#include "platform/clock.h"
#include "platform/durablefile.h"
#include "platform/paths.h"

namespace audit {

using platform::AppendDurable;
using platform::DurableFile;
using platform::DurableResult;
using platform::Now;

namespace {

const QByteArray kSeparatorBytes = QByteArrayLiteral(" | ");
const QString kNamePattern = QStringLiteral("auditoria-*.log");
const QString kSpillName = QStringLiteral("auditoria-pendente.log");

struct Pending {
    QDateTime time;
    QString event, subject, details;
    QString folder;        // the folder whose trail it belongs to; empty: the journal's folder
    bool spilled = false;  // taken back from the spill file
};

// Where a folder's chain stands, and the month file its lines go to.
struct Chain {
    bool known = false;
    QByteArray lastHash;
    qint64 lastSeq = 0;
    QDateTime lastTime;
    QString lastEvent;
    qint64 cut = 0;  // bytes of an entry cut short after the last one, when the trail opened
    DurableFile file;
    bool fileEndsCut = false;  // the month file does not end with a line end
};

struct State {
    QString programFolder;
    QString folder;  // resolved
    Chain chain;     // of `folder`
    QList<Pending> waiting;
    QString actor;  // the login of the session open; empty: none
} journal;

// What the program and the controllers do of themselves: no person's act, whoever is
// logged in.
bool unattended(const QString& event) {
    static const QStringList events{
        event::Recorded,     event::RecoveredAfterCut, event::Silent,
        event::Answering,    event::CycleStarted,      event::CycleEnded,
        event::PhaseChanged, event::RecordsHeld,       event::RecordsWrittenAfterHold,
        event::PortLost,     event::PortBack,          event::ClockChanged,
        event::UncleanStop,  event::SpillAltered,      event::ConfigChangedOutside};
    return events.contains(event);
}

// A line's details with the person whose session is open, for a person's act.
QString byActor(const QString& event, const QString& details) {
    if (journal.actor.isEmpty() || unattended(event)) return details;
    const QString by = Details().add(field::By, journal.actor).toString();
    return details.isEmpty() ? by : details + QStringLiteral(", ") + by;
}

QString spillPath() {
    return platform::prefix() + QLatin1Char('/') + kSpillName;
}

Entry entryOf(const Pending& l, qint64 seq) {
    return Entry{seq, l.time, l.event, l.subject, Details::text(l.details)};
}

struct Tail {
    QByteArray lastLine;  // the last whole line, without its end
    bool endsCut = false;
    qint64 cut = 0;  // bytes after the last whole line that make no entry
    bool readable = true;
};

// The end of a file, read backwards until a whole line is found.
Tail tailOf(const QString& path) {
    Tail t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        t.readable = false;
        return t;
    }
    const qint64 size = f.size();
    for (qint64 window = 4096;; window *= 4) {
        const qint64 from = std::max<qint64>(0, size - window);
        f.seek(from);
        const QByteArray bytes = f.read(size - from);
        if (bytes.size() != size - from) {
            t.readable = false;
            return t;
        }
        t.endsCut = !bytes.isEmpty() && !bytes.endsWith('\n');
        const qsizetype end = bytes.lastIndexOf('\n');
        if (end < 0 && from > 0) continue;
        if (t.endsCut) {
            // An entry whole but for its line end is the last entry.
            const QByteArray fragment = bytes.mid(end + 1);
            if (Parse(fragment)) {
                t.lastLine = fragment;
                return t;
            }
            t.cut = fragment.size();
        }
        const qsizetype start = end < 0 ? -1 : bytes.lastIndexOf('\n', end - 1);
        if (start < 0 && from > 0) continue;
        if (end >= 0) t.lastLine = bytes.mid(start + 1, end - start - 1);
        return t;
    }
}

// Where the chain stands in a folder: its last entry, the one of highest number (a month
// file may have taken entries while the clock was wrong), or for a trail written before
// entries were numbered the newest file's last.
bool readChain(Chain& chain, const QString& folder) {
    chain.lastHash = kGenesis;
    chain.lastSeq = 0;
    chain.lastTime = {};
    chain.lastEvent.clear();
    chain.cut = 0;
    const QStringList names = JournalFiles(folder);
    bool found = false;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const Tail t = tailOf(folder + QLatin1Char('/') + names[i]);
        if (!t.readable) return false;
        const std::optional<ParsedLine> p = Parse(t.lastLine);
        const bool newer = p && (!found || p->entry.seq > chain.lastSeq);
        if (newer) {
            chain.lastHash = p->code;
            chain.lastSeq = p->entry.seq;
            chain.lastTime = p->entry.time;
            chain.lastEvent = p->entry.event;
            chain.cut = t.cut;
        } else if (!found && t.cut > 0) {
            chain.cut = t.cut;  // a month begun by a cut write
        }
        found = found || p;
        // Unnumbered: the newest file's last line is the chain's.
        if (found && chain.lastSeq == 0) break;
    }
    return true;
}

void aimAt(Chain& chain, const QString& path) {
    if (chain.file.path == path && chain.file.created) return;
    chain.file = DurableFile{path, false, 0};
    chain.fileEndsCut = false;
    const QFileInfo info(path);
    if (info.exists()) {
        chain.file.created = true;
        chain.file.size = info.size();
        chain.fileEndsCut = tailOf(path).endsCut;
    }
}

enum class MonthWrite { Written, Failed, Moved };

// Appends lines of one month to a folder's trail, moving the chain along when they are down.
MonthWrite writeMonth(Chain& chain, const QString& folder, const QList<Pending>& lines) {
    aimAt(chain, folder + QLatin1Char('/') + JournalFileName(lines.first().time.date()));
    QByteArray bytes;
    QByteArray h = chain.lastHash;
    qint64 seq = chain.lastSeq;
    QDateTime last = chain.lastTime;
    const auto append = [&](const Entry& e) {
        const QByteArray body = e.body();
        h = Code(h, body);
        bytes += body + kSeparatorBytes + h + '\n';
        last = e.time;
    };
    for (const Pending& l : lines) {
        // A clock set back: said before the first entry it dates earlier than the chain.
        if (last.isValid() && l.time.secsTo(last) > 1)
            append(Entry{++seq,
                         l.time,
                         event::ClockChanged,
                         {},
                         Details()
                             .add(field::ClockBefore, TimeText(last))
                             .add(field::ClockNow, TimeText(l.time))});
        append(entryOf(l, ++seq));
    }
    // A line cut by an earlier failure stays as it is, for the auditor to see.
    if (chain.fileEndsCut) bytes.prepend('\n');
    switch (AppendDurable(chain.file, bytes)) {
        case DurableResult::Written:
            chain.fileEndsCut = false;
            chain.lastHash = h;
            chain.lastSeq = seq;
            chain.lastTime = last;
            chain.lastEvent = lines.last().event;
            return MonthWrite::Written;
        case DurableResult::Vanished:
        case DurableResult::NameTaken:
            // Deleted under us, or made by someone else meanwhile.
            chain.file = DurableFile{};
            return MonthWrite::Moved;
        case DurableResult::Failed:
            break;
    }
    return MonthWrite::Failed;
}

// Folders resolved since the last followFolder(): each looked up once a call.
QHash<QString, QString> resolvedFolders;

// Where the folder leads now: a drive's link may have been made, moved or removed.
bool followFolder() {
    resolvedFolders.clear();
    if (journal.programFolder.isEmpty()) return false;
    const QString folder = QDir::cleanPath(platform::resolvePath(journal.programFolder));
    if (folder != journal.folder) {
        journal.folder = folder;
        journal.chain = Chain{};
    }
    return true;
}

QString resolvedFolder(const QString& programFolder) {
    if (const auto it = resolvedFolders.constFind(programFolder); it != resolvedFolders.constEnd())
        return *it;
    return resolvedFolders[programFolder] = QDir::cleanPath(platform::resolvePath(programFolder));
}

// The folder a waiting line goes to (followFolder() first).
QString targetOf(const Pending& l) {
    return l.folder.isEmpty() ? journal.folder : resolvedFolder(l.folder);
}

// Writes what waits for one folder, month by month, in order; true when nothing waits for
// it any more. The journal's own folder keeps its chain; any other is read afresh.
bool flushFolder(const QString& target) {
    Chain other;
    Chain& chain = target == journal.folder ? journal.chain : other;
    const auto next = [&target] {
        QList<qsizetype> at;
        for (qsizetype i = 0; i < journal.waiting.size(); ++i) {
            const Pending& l = journal.waiting[i];
            if (targetOf(l) != target) continue;
            if (!at.isEmpty()) {
                const QDate first = journal.waiting[at.first()].time.date();
                const QDate d = l.time.date();
                if (d.year() != first.year() || d.month() != first.month()) break;
            }
            at.append(i);
        }
        return at;
    };
    // A file gone or made under us costs one more look at where the chain stands.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!chain.known) {
            if (!readChain(chain, target)) break;
            chain.known = true;
        }
        for (QList<qsizetype> at = next(); !at.isEmpty(); at = next()) {
            QList<Pending> lines;
            for (qsizetype i : at) lines.append(journal.waiting[i]);
            const MonthWrite w = writeMonth(chain, target, lines);
            if (w != MonthWrite::Written) {
                chain.known = false;
                if (w == MonthWrite::Failed) attempt = 2;
                break;
            }
            for (qsizetype k = at.size() - 1; k >= 0; --k) journal.waiting.removeAt(at[k]);
        }
        if (next().isEmpty()) return true;
    }
    return false;
}

bool spilledWaiting() {
    return std::any_of(journal.waiting.begin(), journal.waiting.end(),
                       [](const Pending& l) { return l.spilled; });
}

// Lines taken back from the spill file are all in the trail: the file has served.
void forgetSpillWhenWritten(bool hadSpilled) {
    if (hadSpilled && !spilledWaiting()) QFile::remove(spillPath());
}

}  // namespace

void SetJournalFolder(const QString& programFolder) {
    journal.programFolder = programFolder;
    followFolder();
}

QString JournalFolder() {
    return journal.programFolder;
}

void SetJournalActor(const QString& login) {
    journal.actor = login;
}

QString JournalActor() {
    return journal.actor;
}

void JournalLater(const QString& event, const QString& subject, const QString& details) {
    journal.waiting.append({Now(), event, subject, byActor(event, details), {}});
}

void JournalLaterIn(const QString& programFolder, const QString& event, const QString& subject,
                    const QString& details) {
    journal.waiting.append({Now(), event, subject, byActor(event, details), programFolder});
}

bool Journal(const QString& event, const QString& subject, const QString& details) {
    JournalLater(event, subject, details);
    return FlushJournal();
}

bool FlushJournal() {
    if (journal.waiting.isEmpty()) return true;
    if (!followFolder()) return false;
    const bool hadSpilled = spilledWaiting();
    QStringList targets;
    for (const Pending& l : journal.waiting)
        if (const QString t = targetOf(l); !targets.contains(t)) targets << t;
    // One folder refusing holds back only its own lines.
    for (const QString& t : targets) flushFolder(t);
    forgetSpillWhenWritten(hadSpilled);
    return journal.waiting.isEmpty();
}

bool JournalRefuses(const QString& programFolder) {
    if (!followFolder()) return false;
    const QString target = resolvedFolder(programFolder);
    const bool waits = std::any_of(journal.waiting.begin(), journal.waiting.end(),
                                   [&](const Pending& l) { return targetOf(l) == target; });
    if (!waits) return false;
    const bool hadSpilled = spilledWaiting();
    const bool written = flushFolder(target);
    forgetSpillWhenWritten(hadSpilled);
    return !written;
}

bool JournalAtOnce(const QString& programFolder, const QList<JournalEntry>& entries) {
    const qsizetype first = journal.waiting.size();
    const QDateTime now = Now();  // one month: the lines go down in one write
    for (const JournalEntry& e : entries)
        journal.waiting.append(
            {now, e.event, e.subject, byActor(e.event, e.details), programFolder});
    if (!followFolder()) return true;  // no trail yet: they wait with every other line
    if (!JournalRefuses(programFolder)) return true;
    // Refused: none of them was written, and none stays.
    journal.waiting.remove(first, journal.waiting.size() - first);
    return false;
}

int JournalPending() {
    return int(journal.waiting.size());
}

QStringList JournalWaitingFolders() {
    QStringList folders;
    for (const Pending& l : journal.waiting) {
        const QString f = l.folder.isEmpty() ? journal.programFolder : l.folder;
        if (!f.isEmpty() && !folders.contains(f)) folders << f;
    }
    return folders;
}

JournalEnd LastJournalEntry() {
    if (followFolder() && !journal.chain.known && readChain(journal.chain, journal.folder))
        journal.chain.known = true;
    return {journal.chain.lastEvent, journal.chain.lastTime, journal.chain.cut};
}

QString LastJournalEvent() {
    return LastJournalEntry().event;
}

void ResetJournal() {
    journal = State{};
}

namespace {

// The spill file: one line a waiting entry, then an end line, each chained as the trail is
// so that an edited, removed or added line shows:
//   <folder> TAB <entry body> | <code>        the folder empty for the journal's own
//   fim <count> | <code>
// It always holds exactly the lines waiting at the last exit: it is made anew beside and
// put in place whole.
const QByteArray kSpillEnd = QByteArrayLiteral("fim ");

QByteArray spillPayload(const Pending& l) {
    QString folder = l.folder;
    folder.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return folder.toUtf8() + '\t' + entryOf(l, 0).body();
}

// The lines of a spill file whose chain holds; nothing when it does not.
std::optional<QList<Pending>> readSpill(const QByteArray& bytes) {
    QList<Pending> lines;
    QByteArray previous = kGenesis;
    QList<QByteArray> raw = bytes.split('\n');
    if (raw.isEmpty() || !raw.last().isEmpty()) return std::nullopt;  // cut short
    raw.removeLast();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype cut = raw[i].lastIndexOf(kSeparatorBytes);
        if (cut < 0) return std::nullopt;
        const QByteArray payload = raw[i].left(cut);
        const QByteArray code = raw[i].mid(cut + kSeparatorBytes.size());
        if (Code(previous, payload) != code) return std::nullopt;
        previous = code;
        if (i == raw.size() - 1) {
            const bool ends = payload == kSpillEnd + QByteArray::number(lines.size());
            return ends ? std::optional(lines) : std::nullopt;
        }
        const qsizetype tab = payload.indexOf('\t');
        const auto p =
            tab < 0 ? std::nullopt : Parse(payload.mid(tab + 1) + kSeparatorBytes + code);
        if (!p) return std::nullopt;
        const Entry& e = p->entry;
        lines.append({e.time, e.event, e.subject, e.details.toString(),
                      QString::fromUtf8(payload.left(tab)), true});
    }
    return std::nullopt;
}

}  // namespace

bool SpillJournal() {
    if (journal.waiting.isEmpty()) return true;
    QByteArray bytes;
    QByteArray previous = kGenesis;
    const auto append = [&](const QByteArray& payload) {
        previous = Code(previous, payload);
        bytes += payload + kSeparatorBytes + previous + '\n';
    };
    for (const Pending& l : journal.waiting) append(spillPayload(l));
    append(kSpillEnd + QByteArray::number(journal.waiting.size()));
    if (!platform::ReplaceWhole(spillPath(), bytes)) return false;
    journal.waiting.clear();
    return true;
}

int TakeBackSpilledJournal() {
    QFile f(spillPath());
    if (spilledWaiting() || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    f.close();
    const std::optional<QList<Pending>> lines = readSpill(bytes);
    if (!lines) {
        // Never chained as sound: kept aside for the auditor, and said.
        const QString aside = spillPath().chopped(4) + QStringLiteral("-alterado-") +
                              Now().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                              QStringLiteral(".log");
        QFile::remove(aside);
        const bool moved = QFile::rename(spillPath(), aside);
        JournalLater(event::SpillAltered, {},
                     Details()
                         .add(field::Lines, QString::number(bytes.count('\n')))
                         .add(field::SetAside, moved ? aside : spillPath())
                         .toString());
        return 0;
    }
    // Ahead of this run's lines: they happened first. The file stays until they are in
    // the trail, so that a crash before then loses none of them.
    journal.waiting = *lines + journal.waiting;
    if (lines->isEmpty()) QFile::remove(spillPath());
    return int(lines->size());
}

QList<std::pair<QString, qint64>> RecordedSinceStart() {
    QList<std::pair<QString, qint64>> ends;
    if (!followFolder()) return ends;
    // Newest month first, back to the last program start.
    QStringList names = JournalFiles(journal.folder);
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        QFile f(journal.folder + QLatin1Char('/') + names[i]);
        if (!f.open(QIODevice::ReadOnly)) break;
        QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype k = lines.size() - 1; k >= 0; --k) {
            const std::optional<ParsedLine> p = Parse(lines[k]);
            if (!p) continue;
            if (p->entry.event == event::ProgramStarted) return ends;
            if (p->entry.event != event::Recorded && p->entry.event != event::RecoveredAfterCut)
                continue;
            const auto file = p->entry.details.find(field::File);
            const auto span = p->entry.details.find(field::Bytes);
            if (!file || !span) continue;
            const QStringList at = span->split(QLatin1Char('+'));
            const qint64 end = at.value(0).toLongLong() + at.value(1).toLongLong();
            const auto known = std::find_if(ends.begin(), ends.end(),
                                            [&](const auto& e) { return e.first == *file; });
            if (known == ends.end())
                ends.append({*file, end});
            else
                known->second = std::max(known->second, end);
        }
    }
    return ends;
}

std::optional<Entry> LastEntryOf(const QStringList& events) {
    if (!followFolder()) return std::nullopt;
    const QStringList names = JournalFiles(journal.folder);
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        QFile f(journal.folder + QLatin1Char('/') + names[i]);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype k = lines.size() - 1; k >= 0; --k)
            if (const std::optional<ParsedLine> p = Parse(lines[k]);
                p && events.contains(p->entry.event))
                return p->entry;
    }
    return std::nullopt;
}

bool JournalUncleanStop() {
    const JournalEnd end = LastJournalEntry();
    if (end.event.isEmpty() && end.cut == 0) return false;
    if (end.event == event::ProgramStopped && end.cut == 0) return false;
    // Stamped with the last thing the trail knows of; found now.
    Details d;
    d.add(field::LastEvent, end.event.isEmpty() ? QStringLiteral("nenhum") : end.event);
    d.add(field::FoundAt, TimeText(Now()));
    if (end.cut > 0) d.add(field::CutLine, QStringLiteral("%1 bytes").arg(end.cut));
    journal.waiting.append(
        {end.time.isValid() ? end.time : Now(), event::UncleanStop, {}, d.toString(), {}});
    // Records a data file took after its last entry: vouched for from now on as found.
    for (const auto& [name, recorded] : RecordedSinceStart()) {
        if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) continue;
        QFile f(journal.folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly) || f.size() <= recorded) continue;
        f.seek(recorded);
        const QByteArray rest = f.readAll();
        const QString details = RecordedBytesDetails(name, -1, recorded, rest);
        JournalLater(event::RecoveredAfterCut, {}, details);
    }
    return true;
}

QString JournalFileName(const QDate& month) {
    return QStringLiteral("auditoria-%1-%2.log")
        .arg(month.year(), 4, 10, QLatin1Char('0'))
        .arg(month.month(), 2, 10, QLatin1Char('0'));
}

QStringList JournalFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList({kNamePattern}, QDir::Files, QDir::Name);
    static const QRegularExpression exact(QStringLiteral("^auditoria-\\d{4}-\\d{2}\\.log$"));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !exact.match(n).hasMatch(); }),
                names.end());
    return names;
}

QString RecordedBytesDetails(const QString& programPath, int number, qint64 offset,
                             const QByteArray& bytes) {
    Details d;
    d.add(field::File, programPath);
    if (number == 0)
        d.add(field::Header);
    else if (number > 0)
        d.add(field::Record, QString::number(number));
    d.add(field::Bytes, QStringLiteral("%1+%2").arg(offset).arg(bytes.size()));
    d.add(field::Sha256,
          QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    return d.toString();
}

}  // namespace audit
