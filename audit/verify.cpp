/*
 * Checks an audit trail. Chain reads every journal of the given folders in file-name order. It
 * follows the unnumbered hash chain from kGenesis and then the numbered chain by sequence number,
 * marking lines that are altered, missing, repeated, misdated or cut, and results() folds those
 * marks into one verdict per journal. The byte spans and signatures the entries hold, gathered
 * from the same chain, drive checkDataFile and holdSignatures for each data file, and the accounts
 * file is held against the trail's last hash of it. Chain::check must run before results and head;
 * CurrentHead, InterruptedWrite and VerifyDataFile work on one folder or buffer without a Chain.
 */
#include "audit/verify.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <algorithm>
#include <optional>

#include "audit/entry.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "platform/paths.h"

namespace audit {

namespace {

// Bytes of a data file as an entry vouches for them.
struct Span {
    // Byte offset of the write's first byte within the data file, from 0.
    qint64 offset = 0;
    // Number of bytes written; offset + length is one past the write's last byte.
    qint64 length = 0;
    // Hex SHA-256 text as the entry carries it, compared with the lowercase hex that toHex yields.
    QByteArray hash;
};

// True for 1 to 15 characters that are all digits; fifteen digits stay far below the qint64 limit,
// so the later toLongLong cannot overflow.
bool digits(const QString& s) {
    return !s.isEmpty() && s.size() <= 15 &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// The data file (its name, upper case) and bytes an entry vouches for. A file of another
// folder (records held across a change of folder) is that folder's to check.
std::optional<std::pair<QString, Span>> vouchedBytes(const Entry& e) {
    // Only these two events are read as vouching for bytes; every other event gives nothing.
    if (e.event != event::Recorded && e.event != event::RecoveredAfterCut) return std::nullopt;
    const auto file = e.details.find(field::File);
    const auto bytes = e.details.find(field::Bytes);
    const auto sha = e.details.find(field::Sha256);
    if (!file || !bytes || !sha || file->isEmpty()) return std::nullopt;
    if (file->contains(QLatin1Char('\\')) || file->contains(QLatin1Char('/'))) return std::nullopt;
    // Bytes is "offset+length": "1024+512" splits into "1024" and "512" and gives Span{1024, 512};
    // a missing or extra '+' or a non-digit part drops the entry.
    const QStringList at = bytes->split(QLatin1Char('+'));
    if (at.size() != 2 || !digits(at[0]) || !digits(at[1]) || sha->size() != 64)
        return std::nullopt;
    // The name is upper-cased so that entries and files on disk match whatever case either uses.
    return std::pair{file->toUpper(),
                     Span{at[0].toLongLong(), at[1].toLongLong(), sha->toLatin1()}};
}

// Builds a FileCheck with only these fields set; lastLine, altered, appended and signatures keep
// their defaults.
FileCheck verdictOn(const QString& file, Verdict verdict, qint64 line, const QString& reason) {
    FileCheck check;
    check.file = file;
    check.verdict = verdict;
    check.line = line;
    check.reason = reason;
    return check;
}

qint64 lineAt(const QByteArray& bytes, qint64 offset) {
    return bytes.left(offset).count('\n') + 1;
}

// Lowercase hex digest, the form in which Signature::sha256 is compared.
QByteArray sha256Of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Each signature against the file's bytes now.
void holdSignatures(FileCheck& check, const QString& path, QList<Signature> signatures) {
    // With no signatures the check's list stays empty, so signatureAltered stays false.
    if (signatures.isEmpty()) return;
    QFile f(path);
    // A file that cannot be opened leaves `now` empty, so every signature is then counted as not
    // matching.
    const std::optional<QByteArray> now =
        f.open(QIODevice::ReadOnly) ? std::optional(sha256Of(f.readAll())) : std::nullopt;
    for (Signature& s : signatures) s.matches = now && *now == s.sha256;
    check.signatures = signatures;
}

// No spans gives Untracked, a missing file Altered and an unopenable one Unreadable; otherwise
// each span's bytes are hashed again, and any bytes past the furthest span count as appended.
FileCheck checkDataFile(const QString& path, const QList<Span>& spans) {
    FileCheck check = verdictOn(QFileInfo(path).fileName(), Verdict::Ok, 0, {});
    if (spans.isEmpty()) {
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
    // end is the furthest byte any span covers, taken as a maximum because spans need not come in
    // order.
    qint64 end = 0;
    qsizetype differing = 0;
    for (const Span& e : spans) {
        end = std::max(end, e.offset + e.length);
        // mid clips at the file's end, so a span running past it yields fewer bytes than its
        // length.
        const QByteArray part = bytes.mid(e.offset, e.length);
        const bool whole = part.size() == e.length;
        if (whole && QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex() == e.hash)
            continue;
        // A span starting at or past the end has no bytes left to name by line, so it is kept out
        // of altered.
        const bool gone = e.offset >= bytes.size();
        // The lines run from the span's first byte to its last present byte: a span of 6 bytes at
        // offset 0 in "abc\ndef\n" gives lineAt(0) = 1 and lineAt(5) = 2.
        if (!gone)
            check.altered.append(
                {lineAt(bytes, e.offset), lineAt(bytes, e.offset + part.size() - 1)});
        // Postfix increment: the first differing span (count 0) goes on to set the verdict, and
        // later ones only add their lines to altered.
        if (differing++ > 0) continue;
        // The verdict names the first write that differs.
        check.verdict = Verdict::Altered;
        // For a vanished span the verdict names the line after the file's last newline, where the
        // missing bytes would have begun.
        check.line = gone ? lineAt(bytes, bytes.size()) : check.altered.last().first;
        if (!gone && check.altered.last().last > check.line)
            check.lastLine = check.altered.last().last;
        check.reason = whole ? QStringLiteral("conteúdo diferente do gravado")
                             : QStringLiteral("arquivo mais curto que o gravado");
    }
    // Example: spans {0,60} and {60,40} cover 100 bytes, so a file of 130 bytes has bytes 100 to
    // 129 appended, and their lines go into appended.
    if (bytes.size() > end) {
        check.appended = {lineAt(bytes, end), lineAt(bytes, bytes.size() - 1)};
        // When every span matched, the appended lines are themselves the alteration the verdict
        // names; otherwise they are only added to the first difference's reason.
        if (differing == 0) {
            check.verdict = Verdict::Altered;
            check.line = check.appended.first;
            if (check.appended.last > check.line) check.lastLine = check.appended.last;
            check.reason = QStringLiteral("conteúdo acrescentado após o último registro gravado");
        } else {
            check.reason += QStringLiteral("; conteúdo acrescentado a partir da linha %1")
                                .arg(check.appended.first);
        }
    }
    // Writes wholly past a file's end are its shortness, not further alterations.
    if (const qsizetype others = check.altered.size() - 1; others == 1)
        check.reason += QStringLiteral("; outro trecho gravado também difere");
    else if (others > 1)
        check.reason += QStringLiteral("; outros %1 trechos gravados também diferem").arg(others);
    return check;
}

// Reading on from a line cut short: an entry that settles whether the start after it
// told the cut's length (the stop it did not record comes before the start line).
std::optional<bool> cutTold(const Entry& e, qsizetype length) {
    // An UncleanStop settles it: true only when its CutLine detail reads the cut line's length,
    // such as "37 bytes" for a 37-byte line; a missing detail compares unequal.
    if (e.event == event::UncleanStop)
        return e.details.find(field::CutLine) == QStringLiteral("%1 bytes").arg(length);
    // A start reached before any UncleanStop means the cut was not reported.
    if (e.event == event::ProgramStarted) return false;
    // Any other event leaves the question open, so the caller reads on.
    return std::nullopt;
}

// One line of a journal as splitLines finds it.
struct JournalLine {
    qint64 number = 0;  // from 1
    // Bytes of the line without its '\n'; a cut is reported with this length.
    qsizetype length = 0;
    bool endsFile = false;  // the file ends inside it
    // Empty when the line does not parse as an entry.
    std::optional<ParsedLine> parsed;
};

struct Journal {
    QString name;
    // False when the journal could not be opened; it then has no lines and is reported Unreadable.
    bool readable = true;
    QList<JournalLine> lines;
    QList<FileCheck> marks;  // notes and alterations, by line
};

QList<JournalLine> splitLines(const QByteArray& bytes) {
    QList<JournalLine> lines;
    qint64 number = 0;
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', pos);
        const bool cut = end < 0;
        if (cut) end = bytes.size();
        const QByteArrayView raw = QByteArrayView(bytes).sliced(pos, end - pos);
        lines.append({++number, raw.size(), cut, Parse(raw)});
        pos = end + 1;
    }
    return lines;
}

// Position in journals_ and in that journal's lines; both are 0-based indexes, not line numbers.
struct At {
    qsizetype journal = 0;
    qsizetype line = 0;
};

// Every journal of the folders as one chain.
class Chain {
  public:
    // stable_sort keeps the given folder order for equal names, so a name present in two folders
    // is read twice, the first folder's copy first.
    explicit Chain(const QStringList& folders) {
        QList<std::pair<QString, QString>> found;  // name, folder
        for (const QString& folder : folders)
            for (const QString& name : JournalFiles(folder)) found.append({name, folder});
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, folder] : found) {
            Journal j{name, true, {}, {}};
            QFile f(folder + QLatin1Char('/') + name);
            // A journal that cannot be opened is still kept, with no lines, so that results
            // reports it.
            if (f.open(QIODevice::ReadOnly))
                j.lines = splitLines(f.readAll());
            else
                j.readable = false;
            journals_.append(j);
        }
    }

    void check() {
        // Lines with seq 0 are checked in journal and line order, numbered ones by number; the
        // QMap keeps numbers ascending and each number's lines in the order met.
        QList<At> unnumbered;
        QMap<qint64, QList<At>> numbered;
        for (qsizetype j = 0; j < journals_.size(); ++j)
            for (qsizetype l = 0; l < journals_[j].lines.size(); ++l)
                if (const auto& p = journals_[j].lines[l].parsed) {
                    if (p->entry.seq == 0)
                        unnumbered.append({j, l});
                    else
                        numbered[p->entry.seq].append({j, l});
                }

        // The unnumbered chain starts from kGenesis; each line's code must equal Code of the
        // previous code and its own body.
        QByteArray previous = kGenesis;
        for (const At& at : unnumbered) {
            const ParsedLine& p = *line(at).parsed;
            if (Code(previous, p.body) != p.code)
                alter(at, line(at).number == 1
                              ? QStringLiteral("não segue a última linha da trilha anterior")
                              : QStringLiteral("linha alterada, removida ou fora de ordem"));
            // Moving on from the line's own stored code, even a failing one, makes an edited body
            // flag only that line, while a removed line flags the line after it.
            previous = p.code;
            head_ = at;
        }

        // The numbered chain continues from the last unnumbered code, so a trail that began
        // unnumbered links into its numbered part.
        std::optional<QByteArray> before = previous;  // unknown past a gap in the numbers
        QDateTime beforeTime;
        qint64 expected = 1;
        for (auto it = numbered.cbegin(); it != numbered.cend(); ++it) {
            const At at = it->first();
            const ParsedLine& p = *line(at).parsed;
            // A number past the expected one: before entry 1 it means earlier entries lie in
            // folders not given, otherwise entries are missing. Expected 5 and key 7 gives "faltam
            // as entradas n.º 5 a 6".
            if (it.key() > expected) {
                if (expected == 1)
                    mark(at, Verdict::Incomplete,
                         QStringLiteral("segue a entrada n.º %1, que não está nas pastas dadas")
                             .arg(it.key() - 1));
                else if (it.key() == expected + 1)
                    alter(at, QStringLiteral("falta a entrada n.º %1").arg(expected));
                else
                    alter(at, QStringLiteral("faltam as entradas n.º %1 a %2")
                                  .arg(expected)
                                  .arg(it.key() - 1));
                // Past a gap the true predecessor is unknown, so this entry's code is not checked,
                // and checking resumes from its own code.
                before.reset();
            } else if (before && Code(*before, p.body) != p.code) {
                alter(at, QStringLiteral("linha alterada, removida ou fora de ordem"));
            }
            // Every further line with the same number is altered; only the first, in journal and
            // line order, takes part in the chain.
            for (qsizetype k = 1; k < it->size(); ++k)
                alter(it->at(k),
                      QStringLiteral("número de entrada repetido (n.º %1)").arg(it.key()));
            // secsTo(beforeTime) is how far the previous entry lies after this one. A previous
            // entry at 10:00:05 and this one at 10:00:03 gives 2 and is flagged; 10:00:04 gives 1
            // and is not.
            if (beforeTime.isValid() && p.entry.time.secsTo(beforeTime) > 1) {
                // The setback counts as told only when this entry is a ClockChanged whose
                // ClockBefore reads the previous entry's time exactly.
                const bool told = p.entry.event == event::ClockChanged &&
                                  p.entry.details.find(field::ClockBefore) == TimeText(beforeTime);
                if (told)
                    mark(at, Verdict::ClockSet,
                         QStringLiteral("relógio atrasado de %1 para %2")
                             .arg(TimeText(beforeTime), TimeText(p.entry.time)));
                else
                    mark(at, Verdict::Misdated,
                         QStringLiteral("datada antes da entrada que segue (%1)")
                             .arg(TimeText(beforeTime)));
            }
            before = p.code;
            beforeTime = p.entry.time;
            expected = it.key() + 1;
            // head_ ends at the highest number, or at the last unnumbered line when no line is
            // numbered.
            head_ = at;
        }
        checkFileOrder();
        checkCutLines();
    }

    // A writer only appends: within a file the numbers only grow.
    void checkFileOrder() {
        for (qsizetype j = 0; j < journals_.size(); ++j) {
            qint64 last = 0;
            for (qsizetype l = 0; l < journals_[j].lines.size(); ++l) {
                const auto& p = journals_[j].lines[l].parsed;
                // Unnumbered lines and non-entries are skipped; equal numbers pass here because
                // check() already reports them as repeated.
                if (!p || p->entry.seq == 0) continue;
                if (p->entry.seq < last)
                    alter({j, l}, QStringLiteral("linha alterada, removida ou fora de ordem"));
                // Comparing with the largest number so far flags every line below a high number:
                // 5, 3, 4 flags both 3 and 4.
                last = std::max(last, p->entry.seq);
            }
        }
    }

    // A line that is no entry is an interrupted write only when the entry after it follows
    // the entry before it and the start after it said how many bytes it found cut.
    void checkCutLines() {
        for (qsizetype j = 0; j < journals_.size(); ++j) {
            const QList<JournalLine>& lines = journals_[j].lines;
            for (qsizetype l = 0; l < lines.size(); ++l) {
                // Every line that did not parse becomes either an Interrupted note or an
                // alteration.
                if (lines[l].parsed) continue;
                const At at{j, l};
                if (interrupted(at)) {
                    mark(at, Verdict::Interrupted,
                         QStringLiteral("escrita interrompida por uma queda (%1 bytes)")
                             .arg(lines[l].length));
                } else {
                    // A last line with no '\n' reads as incomplete; an unparsed line inside the
                    // file reads as lacking its code.
                    alter(at, lines[l].endsFile
                                  ? QStringLiteral("linha incompleta")
                                  : QStringLiteral("linha sem o código de conferência"));
                }
            }
        }
    }

    // For each journal: its notes in line order, then one verdict, with several alterations
    // collapsed into the one on the lowest line.
    QList<FileCheck> results() const {
        QList<FileCheck> out;
        for (const Journal& j : journals_) {
            if (!j.readable) {
                out.append(
                    verdictOn(j.name, Verdict::Unreadable, 0, QStringLiteral("não pôde ser lido")));
                continue;
            }
            QList<FileCheck> marks = j.marks;
            // stable_sort keeps marks on the same line in the order check() recorded them.
            std::stable_sort(
                marks.begin(), marks.end(),
                [](const FileCheck& a, const FileCheck& b) { return a.line < b.line; });
            std::optional<FileCheck> altered;
            for (const FileCheck& m : marks) {
                if (m.verdict == Verdict::Altered) {
                    // Only the first Altered mark by line becomes the journal's verdict; the other
                    // Altered marks are dropped.
                    if (!altered) altered = m;
                } else {
                    out.append(m);
                }
            }
            // A journal with only notes, or with no marks, is reported Ok after its notes.
            out.append(altered ? *altered : verdictOn(j.name, Verdict::Ok, 0, {}));
        }
        return out;
    }

    // The bytes each entry vouches for, by data file name (upper case).
    QHash<QString, QList<Span>> vouched() const {
        // Every parsed line contributes, including lines check() marked altered.
        QHash<QString, QList<Span>> out;
        for (const Journal& j : journals_)
            for (const JournalLine& l : j.lines)
                if (l.parsed)
                    if (const auto v = vouchedBytes(l.parsed->entry))
                        out[v->first].append(v->second);
        return out;
    }

    // The signatures each entry holds, by data file name (upper case).
    QHash<QString, QList<Signature>> signatures() const {
        // Signed entries that fail SignatureOf's checks contribute nothing.
        QHash<QString, QList<Signature>> out;
        for (const Journal& j : journals_)
            for (const JournalLine& l : j.lines)
                if (l.parsed)
                    if (const auto s = SignatureOf(l.parsed->entry))
                        out[s->file.toUpper()].append(*s);
        return out;
    }

    // The chain's last entry of one of `events` carrying a SHA-256, with where it lies.
    std::optional<std::pair<FileCheck, QString>> lastHashOf(const QStringList& events) const {
        std::optional<std::pair<FileCheck, QString>> last;
        // seq starts at -1 so the first match is taken. Because the test is `<`, an equal number
        // replaces the one held, so among unnumbered entries the last in chain order wins.
        qint64 seq = -1;
        for (const Journal& j : journals_)
            for (const JournalLine& l : j.lines) {
                if (!l.parsed || !events.contains(l.parsed->entry.event)) continue;
                const auto sha = l.parsed->entry.details.find(field::Sha256);
                if (!sha || l.parsed->entry.seq < seq) continue;
                seq = l.parsed->entry.seq;
                // The FileCheck carries only the journal name and line, for the accounts check's
                // message.
                last = std::pair{verdictOn(j.name, Verdict::Ok, l.number, {}), *sha};
            }
        return last;
    }

    ChainHead head() const {
        // No parsed entry anywhere gives an empty head, whose found() is false.
        if (!head_) return {};
        return {journals_[head_->journal].name, line(*head_).number, line(*head_).parsed->code};
    }
    bool empty() const { return journals_.isEmpty(); }

  private:
    const JournalLine& line(const At& at) const { return journals_[at.journal].lines[at.line]; }

    // Marks carry the line's 1-based number, not its index.
    void mark(const At& at, Verdict v, const QString& reason) {
        Journal& j = journals_[at.journal];
        j.marks.append(verdictOn(j.name, v, j.lines[at.line].number, reason));
    }
    void alter(const At& at, const QString& reason) { mark(at, Verdict::Altered, reason); }

    // Example: entry 41, then a 37-byte line, then entry 42 chained to 41's code, then an
    // UncleanStop reading "37 bytes" before any start gives true.
    bool interrupted(const At& at) const {
        const QList<JournalLine>& lines = journals_[at.journal].lines;
        const qsizetype before = at.line - 1;
        const qsizetype after = at.line + 1;
        // A journal's first or last line lacks a neighbour on one side and is never taken as
        // interrupted.
        if (before < 0 || after >= lines.size()) return false;
        const auto& p = lines[before].parsed;
        const auto& n = lines[after].parsed;
        // The entry after must chain directly from the entry before, so the cut line never took
        // part in the chain.
        if (!p || !n || Code(p->code, n->body) != n->code) return false;
        if (n->entry.seq != 0 && n->entry.seq != p->entry.seq + 1) return false;
        // The search stays within this journal and stops with false at the next non-entry.
        for (qsizetype k = after; k < lines.size(); ++k) {
            const auto& e = lines[k].parsed;
            if (!e) return false;
            if (const auto told = cutTold(e->entry, lines[at.line].length)) return *told;
        }
        return false;
    }

    QList<Journal> journals_;
    std::optional<At> head_;
};

// The accounts file against the last state the trail gives it (`at`: that line).
FileCheck checkAccountsFile(const FileCheck& at, const QString& held) {
    // The accounts file is looked up at the platform's resolved path, not in the checked folders.
    const QString path = platform::resolvePath(kAccountsFile);
    FileCheck check = verdictOn(QFileInfo(path).fileName(), Verdict::Ok, 0, {});
    QFile f(path);
    if (!f.exists()) {
        check.verdict = Verdict::Altered;
        check.reason = QStringLiteral("arquivo ausente (a trilha o registra em %1 linha %2)")
                           .arg(at.file)
                           .arg(at.line);
    } else if (!f.open(QIODevice::ReadOnly)) {
        check.verdict = Verdict::Unreadable;
        check.reason = QStringLiteral("não pôde ser lido");
    } else if (QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() !=
               held.toLatin1()) {
        check.verdict = Verdict::Altered;
        check.reason =
            QStringLiteral("diferente do último estado registrado na trilha (%1 linha %2)")
                .arg(at.file)
                .arg(at.line);
    }
    return check;
}

}  // namespace

// Starts at 3 when no journal was found and 0 otherwise. Unreadable returns 2 at once, Altered or
// a changed signature sets 1, and the notes set 3 only over 0. Files [Untracked, Altered] go 3
// then 1; [Altered, Misdated] stay 1.
int FolderCheck::exitCode() const {
    int code = journals ? 0 : 3;
    for (const FileCheck& f : files) {
        // A file whose signature no longer matches counts as altered even when its own verdict is
        // Ok.
        if (f.signatureAltered()) code = code == 2 ? 2 : 1;
        switch (f.verdict) {
            case Verdict::Unreadable:
                return 2;
            case Verdict::Altered:
                code = 1;
                break;
            case Verdict::Untracked:
            case Verdict::Incomplete:
            case Verdict::Misdated:
                if (code == 0) code = 3;
                break;
            case Verdict::Ok:
            case Verdict::Interrupted:
            case Verdict::ClockSet:
                break;
        }
    }
    return code;
}

FolderCheck VerifyFolder(const QString& folder, const QStringList& dataFilters,
                         const QStringList& archives) {
    FolderCheck result;
    const QStringList folders = QStringList{folder} + archives;
    for (const QString& f : folders)
        if (!QFileInfo(f).isDir())
            result.files.append(
                verdictOn(f, Verdict::Unreadable, 0, QStringLiteral("pasta não encontrada")));
    // Any missing folder ends the check with only those Unreadable entries, which give exit status
    // 2.
    if (!result.files.isEmpty()) return result;

    Chain chain(folders);
    chain.check();
    result.files = chain.results();
    result.head = chain.head();
    result.journals = !chain.empty();

    // When no account event carries a hash, the accounts file is not checked.
    if (const auto accounts = chain.lastHashOf(kAccountEvents))
        result.files.append(checkAccountsFile(accounts->first, accounts->second));

    const QHash<QString, QList<Span>> vouched = chain.vouched();
    const QHash<QString, QList<Signature>> signatures = chain.signatures();
    QMap<QString, QString> dataFiles;  // upper-case name: path
    // Files matching the filters in each folder, main folder first, keeping the first path seen
    // for a name in any case; empty filters list no files.
    for (const QString& f : folders)
        for (const QString& name : dataFilters.isEmpty()
                                       ? QStringList()
                                       : QDir(f).entryList(dataFilters, QDir::Files, QDir::Name))
            if (!dataFiles.contains(name.toUpper()))
                dataFiles.insert(name.toUpper(), f + QLatin1Char('/') + name);
    // A name the trail vouches for or signs but no folder shows is looked for in the main folder,
    // where its absence makes checkDataFile report it missing.
    for (auto it = vouched.cbegin(); it != vouched.cend(); ++it)
        if (!dataFiles.contains(it.key()))
            dataFiles.insert(it.key(), folder + QLatin1Char('/') + it.key());
    for (auto it = signatures.cbegin(); it != signatures.cend(); ++it)
        if (!dataFiles.contains(it.key()))
            dataFiles.insert(it.key(), folder + QLatin1Char('/') + it.key());
    // QMap order lists data files by upper-case name; a file no entry vouches for gets Untracked.
    for (auto it = dataFiles.cbegin(); it != dataFiles.cend(); ++it) {
        FileCheck check = checkDataFile(it.value(), vouched.value(it.key()));
        holdSignatures(check, it.value(), signatures.value(it.key()));
        result.files.append(check);
    }
    return result;
}

bool InterruptedWrite(const QByteArray& journal, qsizetype at, const QByteArray& previous) {
    qsizetype end = journal.indexOf('\n', at);
    // A line with no '\n' after it, at the buffer's end, is never taken as interrupted; length is
    // the cut line's bytes without the '\n'.
    if (end < 0) return false;
    const qsizetype length = end - at;
    const qsizetype nextEnd = journal.indexOf('\n', end + 1);
    // The line after the cut must split into body and code, and its code must chain from
    // `previous`.
    const auto next = SplitLine(QByteArrayView(journal).sliced(
        end + 1, (nextEnd < 0 ? journal.size() : nextEnd) - end - 1));
    if (!next || Code(previous, next->first.toByteArray()) != next->second) return false;
    // Every line from the one after the cut must parse until an UncleanStop or start settles the
    // answer; a non-entry before that gives false.
    for (qsizetype pos = end + 1; pos < journal.size(); pos = end + 1) {
        end = journal.indexOf('\n', pos);
        // The last line without '\n' ends at the buffer's end; pos then passes the size and the
        // loop stops.
        if (end < 0) end = journal.size();
        const auto p = Parse(QByteArrayView(journal).sliced(pos, end - pos));
        if (!p) return false;
        if (const auto told = cutTold(p->entry, length)) return *told;
    }
    return false;
}

// Journals are walked from the last name in the list; the numbered case keeps the highest number
// over all journals, and the unnumbered case stops at the first entry found.
ChainHead CurrentHead(const QString& folder) {
    ChainHead head;
    qint64 seq = -1;
    const QStringList names = JournalFiles(folder);
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        QFile f(folder + QLatin1Char('/') + names[i]);
        if (!f.open(QIODevice::ReadOnly)) continue;
        // The last whole entry: a few kB from the end hold it, a cut line after it too.
        const qint64 size = f.size();
        // Only the tail is read, so an entry whose line starts more than 16384 bytes before the
        // end is not found in that file.
        const qint64 from = std::max<qint64>(0, size - 16384);
        f.seek(from);
        const QByteArray tail = f.readAll();
        std::optional<ParsedLine> p;
        qsizetype end = tail.size();
        qint64 linesAfter = 0;  // lines after the entry found, a cut one included
        while (end > 0 && !p) {
            // Walks lines backward from the end of the tail; empty lines are skipped, and lines
            // that do not parse are counted as lines after the entry.
            qsizetype start = tail.lastIndexOf('\n', end - 1);
            const QByteArray line = tail.mid(start + 1, end - start - 1);
            if (!line.isEmpty()) {
                p = Parse(line);
                if (!p) ++linesAfter;
            }
            // When the tail starts mid-file and this '\n' is its first byte, the bytes before it
            // belong to a line only partly read, so the walk stops.
            if (start < 0 || (start == 0 && from > 0)) break;
            end = start;
        }
        // A journal with no entry in its tail, or whose last entry is numbered no higher than one
        // already found, leaves the head unchanged.
        if (!p || p->entry.seq <= seq) {
            if (seq == 0) break;
            continue;
        }
        seq = p->entry.seq;
        f.seek(0);
        // Newlines are counted over the whole file in 1 MiB reads to give the entry's line number.
        qint64 lines = 0;
        while (!f.atEnd()) lines += f.read(1 << 20).count('\n');
        if (size > 0 && !tail.endsWith('\n')) ++lines;  // the last line has no line end
        head = {names[i], lines - linesAfter, p->code};
        if (seq == 0) break;  // unnumbered: the newest file's last line
    }
    return head;
}

FileCheck VerifyDataFile(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Its records are entered from the month of its name on (yymmdd...).
    QString fromJournal;
    bool dated = false;
    // For "241213A1.KVS", left(4) = "2412" gives yymm 2412, year part 24 and month 12; two digits
    // must follow at 4 and 5, and a month outside 1..12 is clamped.
    const int yymm = name.left(4).toInt(&dated);
    if (dated && name.size() >= 6 && name[4].isDigit() && name[5].isDigit())
        fromJournal = JournalFileName(QDate(2000 + yymm / 100, std::clamp(yymm % 100, 1, 12), 1));
    // Spelled as the program made it, or renamed since in another case.
    QList<QByteArray> spellings;
    for (const QString& s : {name, name.toUpper(), name.toLower()})
        if (!spellings.contains(s.toUtf8())) spellings << s.toUtf8();
    QList<Span> spans;
    QList<Signature> signatures;
    const QString folder = info.absolutePath();
    for (const QString& journal : JournalFiles(folder)) {
        // Journal names are compared as text, so journals that sort before that month's name are
        // skipped; an undated name leaves fromJournal empty and skips none.
        if (journal < fromJournal) continue;
        QFile f(folder + QLatin1Char('/') + journal);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        for (const QByteArray& raw : bytes.split('\n')) {
            // A byte search for any spelling filters lines before the costlier Parse.
            if (std::none_of(spellings.begin(), spellings.end(),
                             [&raw](const QByteArray& s) { return raw.contains(s); }))
                continue;
            const auto p = Parse(raw);
            if (!p) continue;
            // Spans match by upper-case name and signatures case-insensitively, so a change of
            // case in the file name keeps its records.
            if (const auto v = vouchedBytes(p->entry); v && v->first == name.toUpper())
                spans.append(v->second);
            if (const auto s = SignatureOf(p->entry);
                s && s->file.compare(name, Qt::CaseInsensitive) == 0)
                signatures.append(*s);
        }
    }
    FileCheck check = checkDataFile(path, spans);
    holdSignatures(check, path, signatures);
    return check;
}

// The meaning leads, then the fields in fixed order; the comment is trimmed and left out when
// blank.
Details SignatureDetails(const Signature& s) {
    Details d;
    d.value(s.meaning)
        .add(field::File, s.file)
        .add(field::SignedSha256, QString::fromLatin1(s.sha256))
        .add(field::Bytes, QString::number(s.bytes))
        .add(field::Signer, s.login)
        .add(field::SignerName, s.name);
    if (!s.comment.trimmed().isEmpty()) d.add(field::Comment, s.comment.trimmed());
    return d;
}

// A Signed entry with an empty meaning, file or signer, a hash not 64 characters long, or a path
// separator in its name gives nothing; a missing or non-numeric Bytes gives 0.
std::optional<Signature> SignatureOf(const Entry& e) {
    if (e.event != event::Signed) return std::nullopt;
    Signature s;
    s.meaning = e.details.lead();
    s.file = e.details.find(field::File).value_or(QString());
    s.sha256 = e.details.find(field::SignedSha256).value_or(QString()).toLatin1();
    s.bytes = e.details.find(field::Bytes).value_or(QString()).toLongLong();
    s.login = e.details.find(field::Signer).value_or(QString());
    s.name = e.details.find(field::SignerName).value_or(QString());
    s.comment = e.details.find(field::Comment).value_or(QString());
    s.at = e.time;
    if (s.meaning.isEmpty() || s.file.isEmpty() || s.login.isEmpty() || s.sha256.size() != 64 ||
        s.file.contains(QLatin1Char('\\')) || s.file.contains(QLatin1Char('/')))
        return std::nullopt;
    return s;
}

// The signing time is shown in local time.
QString SignatureText(const Signature& s) {
    QString text = QStringLiteral("%1 por %2 (%3) em %4")
                       .arg(s.meaning, s.name, s.login,
                            s.at.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    if (!s.comment.isEmpty()) text += QStringLiteral(", comentário: ") + s.comment;
    return text;
}

// False for a file with no signatures.
bool FileCheck::signatureAltered() const {
    return std::any_of(signatures.begin(), signatures.end(),
                       [](const Signature& s) { return !s.matches; });
}

QStringList SignatureLines(const FileCheck& check) {
    QStringList out;
    // Indented two spaces so that it sits under the file's verdict line.
    for (const Signature& s : check.signatures)
        out << (s.matches
                    ? QStringLiteral("  ASSINATURA ") + SignatureText(s)
                    : QStringLiteral("  ALTERADO ASSINATURA %1: arquivo diferente do assinado")
                          .arg(SignatureText(s)));
    return out;
}

QString LinesText(const FileCheck& check) {
    // A line of 0 means the verdict names no line.
    if (check.line <= 0) return {};
    if (check.lastLine > check.line)
        return QStringLiteral("linhas %1 a %2").arg(check.line).arg(check.lastLine);
    return QStringLiteral("linha %1").arg(check.line);
}

// Ok shows only the name, and Unreadable has no lines part; every other verdict reads "WORD file
// lines: reason", such as "ALTERADO A.KVS linhas 3 a 5: conteúdo diferente do gravado".
QString VerdictLine(const FileCheck& check) {
    const QString lines = LinesText(check);
    const QString where = lines.isEmpty() ? QString() : QLatin1Char(' ') + lines;
    const auto named = [&](const char* word) {
        return QStringLiteral("%1 %2%3: %4")
            .arg(QString::fromUtf8(word), check.file, where, check.reason);
    };
    switch (check.verdict) {
        case Verdict::Ok:
            return QStringLiteral("OK %1").arg(check.file);
        case Verdict::Interrupted:
            return named("INTERROMPIDO");
        case Verdict::ClockSet:
            return named("RELÓGIO");
        case Verdict::Untracked:
            return named("SEM REGISTRO");
        case Verdict::Incomplete:
            return named("INCOMPLETO");
        case Verdict::Misdated:
            return named("FORA DE ORDEM");
        case Verdict::Altered:
            return named("ALTERADO");
        case Verdict::Unreadable:
            return QStringLiteral("ILEGÍVEL %1: %2").arg(check.file, check.reason);
    }
    // Reached only for a value outside the enum's named ones.
    return {};
}

}  // namespace audit
