#include "platform/journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include "platform/clock.h"
#include "platform/durablefile.h"
#include "platform/paths.h"

namespace platform {

namespace {

const QString kSeparator = QStringLiteral(" | ");
const QByteArray kSeparatorBytes = QByteArrayLiteral(" | ");
const QString kNamePattern = QStringLiteral("auditoria-*.log");
const QString kSpillName = QStringLiteral("auditoria-pendente.log");

struct Line {
    QDateTime time;
    QString event, subject, details;
    QString folder;        // the folder whose trail it belongs to; empty: the journal's folder
    bool spilled = false;  // taken back from the spill file
};

// Where a folder's chain stands, and the month file its lines go to.
struct Chain {
    bool known = false;
    QByteArray lastHash;
    QString lastEvent;
    DurableFile file;
    bool fileEndsCut = false;  // the month file ends inside a line (a cut write)
};

struct State {
    QString programFolder;
    QString folder;  // resolved
    Chain chain;     // of `folder`
    QList<Line> waiting;
} journal;

QString spillPath() {
    return prefix() + QLatin1Char('/') + kSpillName;
}

// One line of text for each field: a line end would split the event.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray bodyOf(const Line& l) {
    return (JournalTime(l.time) + kSeparator + oneLine(l.event) + kSeparator + oneLine(l.subject) +
            kSeparator + oneLine(l.details))
        .toUtf8();
}

struct Tail {
    QByteArray lastLine;  // the last whole line, without its end
    bool endsCut = false;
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
        const qsizetype start = end < 0 ? -1 : bytes.lastIndexOf('\n', end - 1);
        if (start < 0 && from > 0) continue;
        if (end >= 0) t.lastLine = bytes.mid(start + 1, end - start - 1);
        return t;
    }
}

struct Parsed {
    QByteArray body;
    QByteArray hash;
    QString event;
};

std::optional<Parsed> parseLine(QByteArrayView line) {
    const std::optional<JournalLineParts> parts = SplitJournalLine(line);
    if (!parts) return std::nullopt;
    Parsed p{parts->body, parts->hash, {}};
    const QList<QByteArray> fields = p.body.split('|');
    if (fields.size() >= 2) p.event = QString::fromUtf8(fields[1]).trimmed();
    return p;
}

// Where the chain stands in a folder: the hash and event of the newest line.
bool readChain(Chain& chain, const QString& folder) {
    chain.lastHash = kJournalGenesis;
    chain.lastEvent.clear();
    const QStringList names = JournalFiles(folder);
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const Tail t = tailOf(folder + QLatin1Char('/') + names[i]);
        if (!t.readable) return false;
        if (t.lastLine.isEmpty()) continue;  // an empty file (a month begun by a cut write)
        if (const auto p = parseLine(t.lastLine)) {
            chain.lastHash = p->hash;
            chain.lastEvent = p->event;
        }
        return true;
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
MonthWrite writeMonth(Chain& chain, const QString& folder, const QList<Line>& lines) {
    aimAt(chain, folder + QLatin1Char('/') + JournalFileName(lines.first().time.date()));
    QByteArray bytes;
    QByteArray h = chain.lastHash;
    for (const Line& l : lines) {
        const QByteArray body = bodyOf(l);
        h = JournalHash(h, body);
        bytes += body + kSeparatorBytes + h + '\n';
    }
    // A line cut by an earlier failure stays as it is, for the auditor to see.
    if (chain.fileEndsCut) bytes.prepend('\n');
    switch (AppendDurable(chain.file, bytes)) {
        case DurableResult::Written:
            chain.fileEndsCut = false;
            chain.lastHash = h;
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
    const QString folder = QDir::cleanPath(resolvePath(journal.programFolder));
    if (folder != journal.folder) {
        journal.folder = folder;
        journal.chain = Chain{};
    }
    return true;
}

QString resolvedFolder(const QString& programFolder) {
    if (const auto it = resolvedFolders.constFind(programFolder); it != resolvedFolders.constEnd())
        return *it;
    return resolvedFolders[programFolder] = QDir::cleanPath(resolvePath(programFolder));
}

// The folder a waiting line goes to (followFolder() first).
QString targetOf(const Line& l) {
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
            const Line& l = journal.waiting[i];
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
            QList<Line> lines;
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
                       [](const Line& l) { return l.spilled; });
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

void JournalLater(const QString& event, const QString& subject, const QString& details) {
    journal.waiting.append({Now(), event, subject, details, {}});
}

void JournalLaterIn(const QString& programFolder, const QString& event, const QString& subject,
                    const QString& details) {
    journal.waiting.append({Now(), event, subject, details, programFolder});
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
    for (const Line& l : journal.waiting)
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
                                   [&](const Line& l) { return targetOf(l) == target; });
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
        journal.waiting.append({now, e.event, e.subject, e.details, programFolder});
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
    for (const Line& l : journal.waiting) {
        const QString f = l.folder.isEmpty() ? journal.programFolder : l.folder;
        if (!f.isEmpty() && !folders.contains(f)) folders << f;
    }
    return folders;
}

QString LastJournalEvent() {
    if (followFolder() && !journal.chain.known && readChain(journal.chain, journal.folder))
        journal.chain.known = true;
    return journal.chain.lastEvent;
}

void ResetJournal() {
    journal = State{};
}

// Spill lines: time, event, subject, details separated by tabs (tabs in fields become
// blanks), and the folder of a line that belongs to another folder's trail. The spill
// file always holds exactly the lines waiting at the last exit: it is made anew beside and
// put in place whole.
bool SpillJournal() {
    if (journal.waiting.isEmpty()) return true;
    QByteArray bytes;
    for (const Line& l : journal.waiting) {
        QStringList fields{JournalTime(l.time), l.event, l.subject, l.details};
        if (!l.folder.isEmpty()) fields << l.folder;
        for (QString& f : fields) f = oneLine(f).replace(QLatin1Char('\t'), QLatin1Char(' '));
        bytes += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    if (!ReplaceWhole(spillPath(), bytes)) return false;
    journal.waiting.clear();
    return true;
}

int TakeBackSpilledJournal() {
    QFile f(spillPath());
    if (spilledWaiting() || !f.open(QIODevice::ReadOnly)) return 0;
    QList<Line> lines;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (fields.size() != 4 && fields.size() != 5)
            continue;  // the empty rest after the last line end
        const QDateTime t = QDateTime::fromString(fields[0], Qt::ISODate);
        lines.append({t.isValid() ? t.toLocalTime() : Now(), fields[1], fields[2], fields[3],
                      fields.value(4), true});
    }
    // Ahead of this run's lines: they happened first. The file stays until they are in
    // the trail, so that a crash before then loses none of them.
    journal.waiting = lines + journal.waiting;
    if (lines.isEmpty()) QFile::remove(spillPath());
    return int(lines.size());
}

QString JournalFileName(const QDate& month) {
    return QStringLiteral("auditoria-%1-%2.log")
        .arg(month.year(), 4, 10, QLatin1Char('0'))
        .arg(month.month(), 2, 10, QLatin1Char('0'));
}

QString JournalTime(const QDateTime& t) {
    const int offset = t.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QStringList JournalFiles(const QString& folder) {
    QStringList names = QDir(folder).entryList({kNamePattern}, QDir::Files, QDir::Name);
    static const QRegularExpression exact(QStringLiteral("^auditoria-\\d{4}-\\d{2}\\.log$"));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !exact.match(n).hasMatch(); }),
                names.end());
    return names;
}

std::optional<JournalLineParts> SplitJournalLine(QByteArrayView line) {
    const qsizetype cut = line.lastIndexOf(QByteArrayView(kSeparatorBytes));
    if (cut < 0 || line.size() - cut - kSeparatorBytes.size() != 64) return std::nullopt;
    return JournalLineParts{line.first(cut).toByteArray(),
                            line.sliced(cut + kSeparatorBytes.size()).toByteArray()};
}

QByteArray JournalHash(const QByteArray& previousHash, const QByteArray& body) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(previousHash);
    h.addData(body);
    return h.result().toHex();
}

QString RecordedBytesDetails(const QString& programPath, int number, qint64 offset,
                             const QByteArray& bytes) {
    return QStringLiteral("arquivo %1, %2, bytes %3+%4, sha256 %5")
        .arg(programPath,
             number == 0 ? QStringLiteral("cabeçalho") : QStringLiteral("registro %1").arg(number))
        .arg(offset)
        .arg(bytes.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// --- verification --------------------------------------------------------------------

namespace {

struct Entry {
    qint64 offset = 0;
    qint64 length = 0;
    QByteArray hash;
};

struct Recorded {
    QString name;  // the data file's name without its folder
    Entry entry;
};

std::optional<Recorded> parseRecorded(const QByteArray& body) {
    static const QRegularExpression re(QStringLiteral(
        "\\| registro gravado \\| [^|]* \\| arquivo (.+), (?:cabeçalho|registro \\d+), "
        "bytes (\\d+)\\+(\\d+), sha256 ([0-9a-f]{64})$"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(body));
    if (!m.hasMatch()) return std::nullopt;
    // A file of another folder (records held across a change of folder) is that
    // folder's to check.
    const QString name = m.captured(1);
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) return std::nullopt;
    return Recorded{
        name, {m.captured(2).toLongLong(), m.captured(3).toLongLong(), m.captured(4).toLatin1()}};
}

qint64 lineAt(const QByteArray& bytes, qint64 offset) {
    return bytes.left(offset).count('\n') + 1;
}

// The record entries of the folder's journals, by data file name (upper case). With
// `only`, lines not naming it are passed over unparsed.
struct Trail {
    QList<FileCheck> journals;
    QHash<QString, QList<Entry>> entries;
};

Trail readTrail(const QString& folder, const QString& only, bool checkChain,
                const QString& fromJournal = {}) {
    Trail trail;
    QByteArray previous = kJournalGenesis;
    const QByteArray onlyBytes = only.toUtf8();
    for (const QString& name : JournalFiles(folder)) {
        if (name < fromJournal) continue;
        FileCheck check{name, Verdict::Ok, 0, {}};
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly)) {
            check.verdict = Verdict::Unreadable;
            check.reason = QStringLiteral("não pôde ser lido");
            trail.journals.append(check);
            continue;
        }
        const QByteArray bytes = f.readAll();
        qint64 lineNo = 0;
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            ++lineNo;
            qsizetype end = bytes.indexOf('\n', pos);
            const bool cut = end < 0;
            if (cut) end = bytes.size();
            const QByteArray line = bytes.mid(pos, end - pos);
            pos = end + 1;
            if (!checkChain && !line.contains(onlyBytes)) continue;
            const std::optional<Parsed> p = parseLine(line);
            if (checkChain && check.verdict == Verdict::Ok) {
                if (cut || !p) {
                    check.verdict = Verdict::Altered;
                    check.line = lineNo;
                    check.reason = cut ? QStringLiteral("linha incompleta")
                                       : QStringLiteral("linha sem o código de conferência");
                } else if (JournalHash(previous, p->body) != p->hash) {
                    check.verdict = Verdict::Altered;
                    check.line = lineNo;
                    check.reason =
                        lineNo == 1 ? QStringLiteral("não segue a última linha da trilha anterior")
                                    : QStringLiteral("linha alterada, removida ou fora de ordem");
                }
            }
            if (p) previous = p->hash;
            if (!p || (!only.isEmpty() && !line.contains(onlyBytes))) continue;
            if (const auto r = parseRecorded(p->body))
                trail.entries[r->name.toUpper()].append(r->entry);
        }
        trail.journals.append(check);
    }
    return trail;
}

FileCheck checkDataFile(const QString& path, const QList<Entry>& entries) {
    FileCheck check{QFileInfo(path).fileName(), Verdict::Ok, 0, {}};
    if (entries.isEmpty()) {
        check.verdict = Verdict::Untracked;
        check.reason = QStringLiteral("sem registro na trilha");
        return check;
    }
    QFile f(path);
    if (!f.exists()) {
        check.verdict = Verdict::Altered;
        check.reason = QStringLiteral("arquivo ausente");
        return check;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        check.verdict = Verdict::Unreadable;
        check.reason = QStringLiteral("não pôde ser lido");
        return check;
    }
    const QByteArray bytes = f.readAll();
    qint64 end = 0;
    for (const Entry& e : entries) {
        end = std::max(end, e.offset + e.length);
        const QByteArray part = bytes.mid(e.offset, e.length);
        const bool whole = part.size() == e.length;
        if (whole && QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex() == e.hash)
            continue;
        check.verdict = Verdict::Altered;
        check.line = lineAt(bytes, std::min<qint64>(e.offset, bytes.size()));
        check.reason = whole ? QStringLiteral("conteúdo diferente do gravado")
                             : QStringLiteral("arquivo mais curto que o gravado");
        return check;
    }
    if (bytes.size() > end) {
        check.verdict = Verdict::Altered;
        check.line = lineAt(bytes, end);
        check.reason = QStringLiteral("conteúdo acrescentado após o último registro gravado");
    }
    return check;
}

}  // namespace

int FolderCheck::exitCode() const {
    int code = 0;
    for (const FileCheck& f : files) {
        if (f.verdict == Verdict::Unreadable) return 2;
        if (f.verdict == Verdict::Altered) code = 1;
    }
    return code;
}

FolderCheck VerifyFolder(const QString& folder, const QStringList& dataFilters) {
    FolderCheck result;
    if (!QFileInfo(folder).isDir()) {
        result.files.append(
            {folder, Verdict::Unreadable, 0, QStringLiteral("pasta não encontrada")});
        return result;
    }
    const Trail trail = readTrail(folder, {}, true);
    result.files = trail.journals;
    QStringList names = QDir(folder).entryList(dataFilters, QDir::Files, QDir::Name);
    for (const QString& named : trail.entries.keys()) {
        const bool present = std::any_of(names.begin(), names.end(),
                                         [&](const QString& n) { return n.toUpper() == named; });
        if (!present) names.append(named);
    }
    std::sort(names.begin(), names.end());
    for (const QString& name : names)
        result.files.append(
            checkDataFile(folder + QLatin1Char('/') + name, trail.entries.value(name.toUpper())));
    return result;
}

FileCheck VerifyDataFile(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Its records are entered from the month of its name on (yymmdd...).
    QString fromJournal;
    bool dated = false;
    const int yymm = name.left(4).toInt(&dated);
    if (dated && name.size() >= 6 && name[4].isDigit() && name[5].isDigit())
        fromJournal = JournalFileName(QDate(2000 + yymm / 100, std::clamp(yymm % 100, 1, 12), 1));
    const Trail trail = readTrail(info.absolutePath(), name, false, fromJournal);
    return checkDataFile(path, trail.entries.value(name.toUpper()));
}

QString VerdictLine(const FileCheck& check) {
    const QString where = check.line > 0 ? QStringLiteral(" linha %1").arg(check.line) : QString();
    switch (check.verdict) {
        case Verdict::Ok:
            return QStringLiteral("OK %1").arg(check.file);
        case Verdict::Altered:
            return QStringLiteral("ALTERADO %1%2: %3").arg(check.file, where, check.reason);
        case Verdict::Unreadable:
            return QStringLiteral("ILEGÍVEL %1: %2").arg(check.file, check.reason);
        case Verdict::Untracked:
            return QStringLiteral("SEM REGISTRO %1: %2").arg(check.file, check.reason);
    }
    return {};
}

}  // namespace platform
