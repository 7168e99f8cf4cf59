#include "records/trail.h"

#include <QByteArrayMatcher>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "audit/entry.h"
#include "platform/paths.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

namespace records {

QString TrailUncheckedText(const QString& why) {
    return QStringLiteral("ATENÇÃO: arquivo não conferido com a trilha (%1)").arg(why);
}

QString TrailBrokenText(const QString& journal, qint64 line) {
    return QStringLiteral("ATENÇÃO: trilha de auditoria alterada (%1, linha %2)")
        .arg(journal)
        .arg(line);
}

QString OutcomeText(const QString& outcome) {
    return QStringLiteral("Resultado do ciclo: ") + outcome;
}

QString NoOutcomeText() {
    return OutcomeText(QStringLiteral("não registrado na trilha"));
}

QString SilenceText(const QString& from, const QString& to) {
    return QStringLiteral("valores sem comunicação entre %1 e %2").arg(from, to);
}

QStringList TrailHeadText(const audit::ChainHead& head) {
    return {QStringLiteral("Trilha de auditoria até %1, linha %2, código:")
                .arg(head.file)
                .arg(head.line),
            QString::fromLatin1(head.code)};
}

namespace {

QString outcomeLine(const CycleTrail& t) {
    if (!t.outcome.isEmpty()) return OutcomeText(t.outcome);
    return t.check.verdict != audit::Verdict::Untracked ? NoOutcomeText() : QString();
}

// Lines that no longer hold cannot vouch for the file.
QStringList verdictLines(const CycleTrail& t) {
    QStringList out;
    if (t.trailBroken.isEmpty() || t.check.verdict != audit::Verdict::Ok) out << t.verification;
    if (!t.trailBroken.isEmpty()) out << t.trailBroken;
    return out;
}

}  // namespace

QString SignatureLineText(const audit::Signature& s) {
    return s.matches ? QStringLiteral("Assinatura: ") + audit::SignatureText(s)
                     : QStringLiteral("ATENÇÃO: arquivo diferente do assinado: ") +
                           audit::SignatureText(s);
}

QStringList CycleTrail::lines() const {
    QStringList out;
    if (const QString o = outcomeLine(*this); !o.isEmpty()) out << o;
    for (qsizetype i = 0; i + 1 < silences.size(); i += 2)
        out << SilenceText(silences[i], silences[i + 1]);
    out << verdictLines(*this);
    for (const audit::Signature& s : check.signatures) out << SignatureLineText(s);
    if (head.found()) out << TrailHeadText(head);
    return out;
}

QStringList CycleTrail::verdict() const {
    QStringList out = verdictLines(*this);
    if (const QString o = outcomeLine(*this); !o.isEmpty()) out.prepend(o);
    return out;
}

bool CycleTrail::warns() const {
    return check.verdict == audit::Verdict::Altered || check.signatureAltered() ||
           check.verdict == audit::Verdict::Unreadable || !trailBroken.isEmpty();
}

namespace {

const QByteArray kSeparator = QByteArrayLiteral(" | ");

struct JournalName {
    QString name;
    int month = 0;  // year * 12 + month - 1
};

// The folder's journals, oldest first.
QList<JournalName> journalsOf(const QString& folder) {
    QList<JournalName> out;
    for (const QString& name : audit::JournalFiles(folder))  // auditoria-AAAA-MM.log
        out.append({name, name.mid(10, 4).toInt() * 12 + name.mid(15, 2).toInt() - 1});
    return out;
}

std::optional<audit::ParsedLine> parse(QByteArrayView line) {
    return audit::Parse(line);
}

// "sem comunicação entre 10:06 e 10:09" fields, as "hh:mm" pairs.
void addSpans(const audit::Details& details, QStringList& out) {
    for (const QString& span : details.all(audit::field::Silence)) {
        const QStringList ends = span.split(QStringLiteral(" e "));
        if (ends.size() == 2) out << ends[0] << ends[1];
    }
}

// An end-of-cycle entry: outcome, file, silent spans; fills the trail when it names `name`.
void readEnd(const audit::Details& details, const QString& name, CycleTrail& trail) {
    const QStringList files = details.all(audit::field::File);
    const bool ours = std::any_of(files.begin(), files.end(), [&name](const QString& f) {
        return f.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!ours) return;
    trail.outcome = details.lead();
    trail.silences.clear();
    addSpans(details, trail.silences);
    trail.endRecorded = true;
}

// A cycle's silences as its own lines tell them, for a cycle whose end line is missing
// (the program stopped without it): each answer's span, and a silence still open at the
// last line naming the file until that line's time.
struct SilenceLines {
    QStringList spans;
    QString openSince;
    QString lastTime;  // "hh:mm" of the last line read

    void read(const audit::Entry& e) {
        lastTime = e.time.toString(QStringLiteral("HH:mm"));
        if (e.event == audit::event::Silent) {
            if (const auto since = e.details.find(audit::field::SilentSince)) openSince = *since;
        } else if (e.event == audit::event::Answering) {
            addSpans(e.details, spans);
            openSince.clear();
        }
    }
    QStringList all() const {
        QStringList out = spans;
        if (!openSince.isEmpty()) out << openSince << lastTime;
        return out;
    }
};

// "arquivo NAME" followed by the end of the details or a comma.
bool namesFile(const QByteArray& upperLine, const QByteArray& upperName) {
    const QByteArray needle = QByteArrayLiteral("ARQUIVO ") + upperName;
    for (qsizetype at = upperLine.indexOf(needle); at >= 0;
         at = upperLine.indexOf(needle, at + 1)) {
        const qsizetype after = at + needle.size();
        if (after == upperLine.size() || upperLine[after] == ',' || upperLine[after] == ' ')
            return true;
    }
    return false;
}

// The month a data file's name gives (yymmdd...), -1 when it gives none.
int monthOfName(const QString& name) {
    bool ok = false;
    const int yymmdd = name.left(6).toInt(&ok);
    if (!ok || name.size() < 6) return -1;
    const QDate d(2000 + yymmdd / 10000, yymmdd / 100 % 100, yymmdd % 100);
    return d.isValid() ? d.year() * 12 + d.month() - 1 : -1;
}

// The lines of the journals read for one file, oldest month first.
struct Months {
    QList<QString> names;
    QList<QByteArray> bytes;

    bool add(const QString& path, const QString& name) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        names << name;
        bytes << f.readAll();
        return true;
    }

    struct At {
        qsizetype month = -1;
        qsizetype pos = 0;  // where the line begins
    };
    // The line at `at`, without its end; `cut` when the file ends inside it.
    QByteArrayView line(const At& at, bool* cut = nullptr) const {
        const QByteArray& b = bytes[at.month];
        qsizetype end = b.indexOf('\n', at.pos);
        if (cut) *cut = end < 0;
        if (end < 0) end = b.size();
        return QByteArrayView(b).sliced(at.pos, end - at.pos);
    }
    // The next line, across months; nothing past the last.
    std::optional<At> next(const At& at) const {
        const qsizetype end = bytes[at.month].indexOf('\n', at.pos);
        if (end >= 0 && end + 1 < bytes[at.month].size()) return At{at.month, end + 1};
        for (qsizetype m = at.month + 1; m < bytes.size(); ++m)
            if (!bytes[m].isEmpty()) return At{m, 0};
        return std::nullopt;
    }
    qint64 lineNumber(const At& at) const { return bytes[at.month].first(at.pos).count('\n') + 1; }
    // The hash of the last line before `at` that carries one, within the months read.
    std::optional<QByteArray> hashBefore(At at) const {
        for (;;) {
            if (at.pos == 0) {
                if (--at.month < 0) return std::nullopt;
                at.pos = bytes[at.month].size();
                continue;
            }
            const qsizetype start =
                at.pos >= 2 ? bytes[at.month].lastIndexOf('\n', at.pos - 2) + 1 : 0;
            const QByteArrayView l = QByteArrayView(bytes[at.month]).sliced(start, at.pos - start);
            if (const auto p = parse(l.endsWith('\n') ? l.chopped(1) : l)) return p->code;
            at.pos = start;
        }
    }
};

// A signature's lines name the file, but tell nothing of its cycle.
bool signatureLine(QByteArrayView line) {
    static const QByteArray signedEvent =
        (QStringLiteral(" | ") + audit::event::Signed + QStringLiteral(" | ")).toUtf8();
    static const QByteArray refused =
        (QStringLiteral(" | ") + audit::event::SignatureRefused + QStringLiteral(" | ")).toUtf8();
    return line.contains(QByteArrayView(signedEvent)) || line.contains(QByteArrayView(refused));
}

// Where each line naming `name` begins in a journal's bytes.
QList<qsizetype> namingLines(const QByteArray& bytes, const QString& name) {
    QList<qsizetype> starts;
    const QByteArray upperName = name.toUpper().toUtf8();
    // The trail spells the name as the program made it; a file renamed since in another
    // case is looked for in the other spellings.
    QList<QByteArray> spellings;
    for (const QByteArray& s : {name.toUtf8(), upperName, name.toLower().toUtf8()})
        if (!spellings.contains(s)) spellings << s;
    for (const QByteArray& spelling : spellings) {
        const QByteArrayMatcher matcher(spelling);
        for (qsizetype at = matcher.indexIn(bytes); at >= 0; at = matcher.indexIn(bytes, at + 1)) {
            const qsizetype start = bytes.lastIndexOf('\n', at) + 1;
            qsizetype end = bytes.indexOf('\n', at);
            if (end < 0) end = bytes.size();
            // Found in order; a line may name it twice.
            if ((starts.isEmpty() || starts.last() != start) &&
                !signatureLine(QByteArrayView(bytes).sliced(start, end - start)) &&
                namesFile(bytes.mid(start, end - start).toUpper(), upperName))
                starts.append(start);
        }
        if (!starts.isEmpty()) break;
    }
    return starts;
}

// Where the last line holding `needle` begins, before `before` (across the months read).
std::optional<Months::At> lastLineBefore(const Months& months, Months::At limit,
                                         const QByteArray& needle) {
    for (qsizetype m = limit.month; m >= 0; --m) {
        const QByteArray& b = months.bytes[m];
        const qsizetype from = m == limit.month ? limit.pos - 1 : b.size();
        if (from < 0) continue;
        const qsizetype at = b.lastIndexOf(needle, from);
        if (at >= 0) return Months::At{m, b.lastIndexOf('\n', at) + 1};
    }
    return std::nullopt;
}

bool before(const Months::At& a, const Months::At& b) {
    return a.month < b.month || (a.month == b.month && a.pos < b.pos);
}

QByteArray eventNeedle(const QString& event, const QString& subject) {
    return (QStringLiteral(" | ") + event + QStringLiteral(" | ") + subject + QStringLiteral(" | "))
        .toUtf8();
}

// "9 de 9 lidos: 1=121, 2=(senha)" or "9 de 9 enviados: 1: 118 → 121, 2: senha mantida":
// the values in force after a complete exchange; nothing for one cut short.
std::optional<QList<CycleTrail::Preset>> presetValues(const QString& details) {
    static const QRegularExpression whole(QStringLiteral("^(\\d+) de \\1 (lidos|enviados): (.*)$"));
    static const QRegularExpression read(QStringLiteral("^(\\d+)=(\\d+)$"));
    static const QRegularExpression sent(QStringLiteral("^(\\d+): .* → (\\d+)$"));
    const QRegularExpressionMatch m = whole.match(details);
    if (!m.hasMatch()) return std::nullopt;
    const QRegularExpression& field = m.captured(2) == QStringLiteral("lidos") ? read : sent;
    QList<CycleTrail::Preset> out;
    for (const QString& part : m.captured(3).split(QStringLiteral(", "))) {
        const QRegularExpressionMatch f = field.match(part);
        if (f.hasMatch()) out.append({f.captured(1).toInt(), f.captured(2).toInt()});
    }
    return out;
}

// The controller's model by its caption in the trail's subject ("controlador 1 GZO NEO").
int modelOfSubject(const QString& subject) {
    for (const ZUNO1::ModelRow& row : ZUNO1::models())
        if (row.code != ZUNO1::NotInstalled &&
            subject.endsWith(QLatin1Char(' ') + QString::fromUtf8(row.installCaption)))
            return row.code;
    return 0;
}

CycleTrail::Phase phaseOf(int model, const QDateTime& at, int code, const QString& name = {}) {
    CycleTrail::Phase p{at, code, name};
    if (p.name.isEmpty())
        if (const ZUNO1::CyclePhases* phases = ZUNO1::cyclePhases(model))
            p.name = ZUNO1::phaseName(*phases, code);
    return p;
}

// The cycle's start, its phases and the presets in force before it, from the lines of its
// controller around those naming its file.
void readStory(const Months& months, const Months::At& firstNaming, const Months::At& lastNaming,
               CycleTrail& trail) {
    const auto first = parse(months.line(firstNaming));
    if (!first || first->entry.subject.isEmpty()) return;
    const QString subject = first->entry.subject;
    trail.model = modelOfSubject(subject);
    const auto start =
        lastLineBefore(months, firstNaming, eventNeedle(audit::event::CycleStarted, subject));
    const auto endBefore =
        lastLineBefore(months, firstNaming, eventNeedle(audit::event::CycleEnded, subject));
    // A start followed by an end before the file: another cycle's.
    if (!start || (endBefore && before(*start, *endBefore))) return;
    const auto opening = parse(months.line(*start));
    if (!opening) return;
    trail.started = opening->entry.time;
    static const QRegularExpression phaseField(QStringLiteral("^fase (\\d+)(?:: (.*))?$"));
    for (const QString& part : opening->entry.details.toString().split(QStringLiteral(", ")))
        if (const auto m = phaseField.match(part); m.hasMatch())
            trail.phases.append(phaseOf(trail.model, trail.started, m.captured(1).toInt()));

    const QByteArray change = eventNeedle(audit::event::PhaseChanged, subject);
    for (std::optional<Months::At> at = start; at && !before(lastNaming, *at);
         at = months.next(*at)) {
        const QByteArrayView line = months.line(*at);
        if (!line.contains(QByteArrayView(change))) continue;
        const auto p = parse(line);
        const auto m =
            p ? phaseField.match(p->entry.details.toString()) : QRegularExpressionMatch();
        if (!m.hasMatch()) continue;
        trail.phaseLines = true;
        trail.phases.append(
            phaseOf(trail.model, p->entry.time, m.captured(1).toInt(), m.captured(2)));
    }

    const QByteArray read = eventNeedle(audit::event::PresetsRead, subject);
    const QByteArray sent = eventNeedle(audit::event::PresetsSent, subject);
    for (Months::At from = *start;;) {
        const auto r = lastLineBefore(months, from, read);
        const auto s = lastLineBefore(months, from, sent);
        if (!r && !s) return;
        const Months::At at = !s || (r && before(*s, *r)) ? *r : *s;
        if (const auto p = parse(months.line(at)))
            if (const auto values = presetValues(p->entry.details.toString())) {
                trail.presets = *values;
                trail.presetsAt = p->entry.time;
                trail.presetsEvent = p->entry.event;
                return;
            }
        from = at;
    }
}

// Reads the journals for one data file: its end of cycle, and whether the chain holds over
// the lines of its cycle, from the line before the first naming it on, past the last
// naming it, to the next start of a cycle of that controller or the end of the months read
// (a line edited, removed or put in among them breaks it, its end line too; the whole
// trail written anew from there on does not, and zuno --verify checks the rest).
void readJournals(const QString& folder, const QString& name, CycleTrail& trail) {
    const QList<JournalName> journals = journalsOf(folder);
    const int first = monthOfName(name);
    qsizetype i = 0;
    while (i < journals.size() && journals[i].month < first) ++i;
    Months months;
    std::optional<Months::At> firstNaming, lastNaming;
    SilenceLines silences;
    for (int monthsWithout = 0; i < journals.size(); ++i) {
        if (!months.add(folder + QLatin1Char('/') + journals[i].name, journals[i].name)) break;
        const qsizetype m = months.bytes.size() - 1;
        const QList<qsizetype> naming = namingLines(months.bytes[m], name);
        for (const qsizetype start : naming) {
            const Months::At at{m, start};
            if (!firstNaming) firstNaming = at;
            lastNaming = at;
            if (trail.endRecorded) continue;
            const auto p = parse(months.line(at));
            if (!p) continue;
            if (p->entry.event == audit::event::CycleEnded) {
                readEnd(p->entry.details, name, trail);
                if (trail.endRecorded) trail.ended = p->entry.time;
            } else
                silences.read(p->entry);
        }
        // Records held in memory may be written a month later; past that, nothing more.
        // A name without its date is looked for in every month.
        monthsWithout = naming.isEmpty() ? monthsWithout + 1 : 0;
        if ((lastNaming && naming.isEmpty()) || (first >= 0 && monthsWithout >= 2)) break;
    }
    if (!firstNaming) return;
    if (!trail.endRecorded) trail.silences = silences.all();
    readStory(months, *firstNaming, *lastNaming, trail);

    const auto broken = [&](const Months::At& at) {
        trail.trailBroken = TrailBrokenText(months.names[at.month], months.lineNumber(at));
    };
    // The first line of a month read first follows a line not read: its link is left to
    // the folder's check (a cycle's first line naming its file follows its start anyway).
    std::optional<QByteArray> previous = months.hashBefore(*firstNaming);
    const auto opening = parse(months.line(*firstNaming));
    const QByteArray nextCycle =
        opening ? (QStringLiteral(" | ") + audit::event::CycleStarted + QStringLiteral(" | ") +
                   opening->entry.subject + QStringLiteral(" | "))
                      .toUtf8()
                : QByteArray();
    bool past = false;
    for (std::optional<Months::At> at = *firstNaming; at; at = months.next(*at)) {
        bool cut = false;
        const QByteArrayView line = months.line(*at, &cut);
        const auto p = audit::SplitLine(line);
        if (!cut && !p && previous &&
            audit::InterruptedWrite(months.bytes[at->month], at->pos, *previous))
            continue;  // a power cut the next start told
        if (cut || !p || (previous && audit::Code(*previous, p->first.toByteArray()) != p->second))
            return broken(*at);
        previous = p->second.toByteArray();
        if (past && !nextCycle.isEmpty() && p->first.contains(QByteArrayView(nextCycle))) break;
        past = past || (at->month == lastNaming->month && at->pos == lastNaming->pos);
    }
}

bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(platform::resolvePath(a)) == QDir::cleanPath(platform::resolvePath(b));
}

}  // namespace

QString ReleaseRefusal(const CycleTrail& trail) {
    if (trail.outcome == kCycleRunning) return QStringLiteral("o ciclo ainda está em andamento");
    if (trail.check.verdict != audit::Verdict::Ok || !trail.trailBroken.isEmpty())
        return QStringLiteral("o arquivo não confere com a trilha de auditoria (%1)")
            .arg(trail.trailBroken.isEmpty() ? trail.verification : trail.trailBroken);
    if (trail.outcome != audit::outcome::Completed)
        return QStringLiteral(
                   "o resultado do ciclo é \"%1\" (só um ciclo \"%2\" pode ser liberado)")
            .arg(trail.outcome.isEmpty() ? QStringLiteral("não registrado na trilha")
                                         : trail.outcome,
                 audit::outcome::Completed);
    return {};
}

QString ReleaseRefusal(const CycleTrail& trail, const QString& signer) {
    if (const QString why = ReleaseRefusal(trail); !why.isEmpty()) return why;
    bool conferred = false;
    for (const audit::Signature& s : trail.check.signatures) {
        if (s.meaning != audit::signature::Conferred || !s.matches) continue;
        if (s.login == signer)
            return QStringLiteral("quem conferiu o ciclo (%1) não pode liberá-lo").arg(signer);
        conferred = true;
    }
    if (!conferred)
        return QStringLiteral("o ciclo ainda não foi conferido (\"%1\") por outra pessoa")
            .arg(audit::signature::Conferred);
    return {};
}

CycleTrail ReadCycleTrail(const QString& programPath) {
    CycleTrail trail;
    const QFileInfo file(platform::resolvePath(programPath));
    trail.check = audit::VerifyDataFile(file.absoluteFilePath());
    switch (trail.check.verdict) {
        case audit::Verdict::Ok:
            trail.verification = kTrailAgrees;
            break;
        case audit::Verdict::Altered:
            trail.verification =
                kTrailAltered + (trail.check.line > 0
                                     ? QStringLiteral(" (%1: %2)")
                                           .arg(audit::LinesText(trail.check), trail.check.reason)
                                     : QStringLiteral(" (%1)").arg(trail.check.reason));
            break;
        case audit::Verdict::Unreadable:
            trail.verification = TrailUncheckedText(trail.check.reason);
            break;
        case audit::Verdict::Untracked:
            trail.verification = kTrailUntracked;
            break;
        case audit::Verdict::Interrupted:
        case audit::Verdict::ClockSet:
        case audit::Verdict::Incomplete:
        case audit::Verdict::Misdated:
            break;  // notes of a journal, never of a data file
    }
    readJournals(file.absolutePath(), file.fileName(), trail);
    trail.head = audit::CurrentHead(file.absolutePath());
    if (!trail.endRecorded)
        for (int slot = 1; slot <= ZUNO1::kSlots; ++slot)
            if (ZUNO1::LoggingActive[slot] && !ZUNO1::DataFileName[slot].isEmpty() &&
                samePath(ZUNO1::DataFileName[slot], programPath))
                trail.outcome = kCycleRunning;
    return trail;
}

QStringList DataFilePatterns() {
    QStringList out;
    for (const ZUNO1::ModelRow& model : ZUNO1::models()) {
        const QString extension = ZUNO1::fileExtension(model.code);
        if (!extension.isEmpty() && !out.contains(QLatin1Char('*') + extension))
            out << QLatin1Char('*') + extension;
    }
    return out;
}

int VerifyCommand(const QString& folder, QTextStream& out, const QStringList& archives) {
    QString programFolder = folder;
    if (programFolder.isEmpty()) {
        // As the program starts: an unreadable or missing configuration gives the default.
        if (!ZUNO1::ReadConfig() || ZUNO1::DataPath.isEmpty())
            ZUNO1::DataPath = QStringLiteral("C:\\ZUNO\\");
        programFolder = ZUNO1::DataPath;
    }
    const auto resolved = [](const QString& f) {
        return QDir::cleanPath(platform::resolvePath(f));
    };
    QStringList archiveFolders;
    for (const QString& a : archives) archiveFolders << resolved(a);
    const QString main = resolved(programFolder);
    const audit::FolderCheck check = audit::VerifyFolder(main, DataFilePatterns(), archiveFolders);
    for (const audit::FileCheck& f : check.files) {
        out << audit::VerdictLine(f) << '\n';
        for (const QString& s : audit::SignatureLines(f)) out << s << '\n';
    }

    // The chain's last entry, for the auditor to note and to hold against the printed
    // reports: a trail cut short or written anew after it no longer ends there.
    if (check.head.found())
        out << QStringLiteral("FIM DA TRILHA %1 linha %2: %3\n")
                   .arg(check.head.file)
                   .arg(check.head.line)
                   .arg(QString::fromLatin1(check.head.code));
    else if (!check.journals && QFileInfo(main).isDir())
        out << QStringLiteral("SEM TRILHA %1: nenhum arquivo de auditoria na pasta\n").arg(main);
    out.flush();
    return check.exitCode();
}

}  // namespace records
