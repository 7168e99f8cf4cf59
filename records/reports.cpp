/*
 * Loads one data file into the ZUNO1 report buffers, then builds from them the numeric text
 * report, the marks of printed pages and a CSV export. LoadReport fills both the shared buffers
 * and this file's own state: a load counter, the trail as read at load time, per-record trail
 * marks and the unreadable counts. BuildReport, CurrentReportSource, BuildCsv and the row helpers
 * all read that state, so they show the last successful load; a file that cannot be opened changes
 * none of it. Exports and printouts that go somewhere are journalled through JournalReport, and
 * the typed lot is kept per file path, apart from the buffers.
 */
#include "records/reports.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <unordered_map>

#include "audit/entry.h"
#include "platform/dialogs.h"
#include "platform/durablefile.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "supervisor/audit.h"

using namespace ZUNO1;

namespace records {

QString OpenFailedText(const QString& programPath) {
    return QStringLiteral(
               "Não foi possível abrir o arquivo de registro %1 . Nenhum relatório foi "
               "aberto .")
        .arg(programPath);
}

QString NoFileText() {
    return QStringLiteral("Nenhum arquivo selecionado . Escolha um arquivo de registro na lista .");
}

QString TooLongText(const QString& programPath) {
    return QStringLiteral(
               "O arquivo %1 tem mais de %2 registros : o relatório mostra os %2 "
               "primeiros .")
        .arg(programPath, QString::number(kReportLimit));
}

QString UnreadableText(const QString& programPath, int count, qsizetype firstLine) {
    // One pass each: a path may hold a "%".
    const QString told =
        count == 1
            ? QStringLiteral("O arquivo %1 tem 1 valor ilegível , na linha %2 .")
                  .arg(programPath, QString::number(firstLine))
            : QStringLiteral("O arquivo %1 tem %2 valores ilegíveis , o primeiro na linha %3 .")
                  .arg(programPath, QString::number(count), QString::number(firstLine));
    // The closing sentence is added after the substitution, so it never passes through arg.
    return told + QStringLiteral(" O relatório não mostra número algum em seu lugar .");
}

QString IncompleteText(const QString& programPath, int values, int length) {
    return QStringLiteral(
               "O arquivo %1 termina num último registro incompleto ( %2 de %3 valores no "
               "arquivo ) , que fica fora do relatório .")
        .arg(programPath, QString::number(values), QString::number(length));
}

QString CsvFailedText(const QString& path) {
    return QStringLiteral("Não foi possível gravar o arquivo %1 . O CSV não foi salvo .").arg(path);
}

namespace {

// Raised only by a successful LoadReport, before the buffers change, so the first load counts 1;
// CurrentReportSource hands it on as ReportSource.load.
int loads = 0;
// The trail as read at the last successful load; CurrentReportSource copies it, while RereadTrail
// refreshes only a source's copy.
CycleTrail loadedTrail;
// What the loaded file could not give: values, and the line of the first.
int unreadableCount = 0;
qsizetype firstUnreadableLine = 0;
// Per record of the loaded file, how it stands against the trail.
enum TrailMark : quint8 { Altered = 1, Appended = 2 };
// One byte per loaded record holding Altered and Appended as OR-ed bits; markAgainstTrail rebuilds
// it at each load.
std::vector<quint8> trailMarks;
// Set only by an altered span that begins within the header lines; an appended span never sets it.
bool headerAltered = false;

// Counts records, not spans: a span over three records counts 3, and a record with both bits
// counts under both marks.
int marked(TrailMark mark) {
    return int(std::ranges::count_if(trailMarks, [mark](quint8 m) { return m & mark; }));
}

// One record or several: the words of a note.
QString counted(int n, const char* one, const char* many) {
    // The plural text must hold "%1" for n; the singular one is used as it stands.
    return n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(n);
}

// The notes a report carries about what its file could not give, one a line.
QStringList damageNotes() {
    // Notes come in a fixed order: unreadable values, the cut last record, the header, altered
    // records, appended records. The list is empty when the file was whole and agrees with its
    // trail.
    QStringList notes;
    if (unreadableCount == 1)
        notes << QStringLiteral(
                     "Atenção : 1 valor ilegível no arquivo , na linha %1 ; nenhum número é "
                     "mostrado em seu lugar .")
                     .arg(firstUnreadableLine);
    else if (unreadableCount > 1)
        notes << QStringLiteral(
                     "Atenção : %1 valores ilegíveis no arquivo , o primeiro na linha %2 ; nenhum "
                     "número é mostrado em seu lugar .")
                     .arg(unreadableCount)
                     .arg(firstUnreadableLine);
    // The length given is that of the loaded model's record, so a note reads, e.g., "3 de 8
    // valores".
    if (ReportCutValues > 0)
        notes << QStringLiteral(
                     "Atenção : último registro incompleto ( %1 de %2 valores no arquivo ) , "
                     "fora do relatório .")
                     .arg(ReportCutValues)
                     .arg(recordLength(ReportModel));
    if (headerAltered)
        notes << QStringLiteral(
            "Atenção : o cabeçalho está entre as linhas que diferem do gravado .");
    if (const int n = marked(Altered))
        notes << counted(n, "Atenção : 1 registro difere do gravado , marcado « alterado » .",
                         "Atenção : %1 registros diferem do gravado , marcados « alterado » .");
    if (const int n = marked(Appended))
        notes << counted(n,
                         "Atenção : 1 registro acrescentado após o último registro gravado , "
                         "marcado « acrescentado » .",
                         "Atenção : %1 registros acrescentados após o último registro gravado , "
                         "marcados « acrescentado » .");
    return notes;
}

template <class T>
void growTo(std::vector<T>& v, qsizetype n) {
    // Only enlarges: elements past n keep an earlier load's values, which is why the report loops
    // stop at ReportCount.
    if (qsizetype(v.size()) < n) v.resize(size_t(n), T{});
}

// The records whose lines the trail says are not those written. Lines are counted as
// the trail counts them, by line feeds, as the program writes every line.
void markAgainstTrail(const DataFile& file) {
    const qsizetype n = file.records.size();
    const qint64 length = file.recordLength();
    const qint64 header = file.headerLines;
    trailMarks.assign(size_t(n), 0);
    headerAltered = false;
    const auto mark = [&](const audit::LineSpan& span, TrailMark how) {
        // A span with no first line stands for no span and marks nothing.
        if (span.first <= 0) return;
        if (span.first <= header) headerAltered = headerAltered || how == Altered;
        // A span that lies wholly within the header marks no record.
        if (span.last <= header) return;
        // A span that begins in the header is clamped to record 0, and one running past the loaded
        // records is clamped to the last of them (e.g. lines beyond kReportLimit or in a cut last
        // record).
        const qint64 from = std::max<qint64>(0, (span.first - header - 1) / length);
        const qint64 to = std::min<qint64>(n - 1, (span.last - header - 1) / length);
        for (qint64 k = from; k <= to; ++k) trailMarks[size_t(k)] |= how;
    };
    // The trail gives a list of altered spans but only a single appended span.
    for (const audit::LineSpan& span : loadedTrail.check.altered) mark(span, Altered);
    mark(loadedTrail.check.appended, Appended);
}

}  // namespace

// When the file cannot be read, the operator is warned and false is returned before any state
// changes.
bool LoadReport(const QString& programPath) {
    const std::optional<DataFile> file = readDataFile(programPath, kReportLimit);
    if (!file) {
        platform::MsgBox(OpenFailedText(programPath), platform::Buttons::Ok,
                         platform::Icon::Warning, kReportsTitle);
        return false;
    }
    ++loads;
    // The trail is read for the same path as the data, so the marks computed below refer to this
    // file.
    loadedTrail = ReadCycleTrail(programPath);
    LotRecord[0] = file->reportLot();
    ReportFile = programPath;
    // A header that cannot be read is told as none, never as the earlier file's.
    ReportSlot = Integer(file->slot.value_or(0));
    ReportModel = Integer(file->headerCode.value_or(0));
    ReportSlotUnreadable = !file->slot;
    ReportModelUnreadable = !file->headerCode;
    ReportDate = file->date;

    const qsizetype n = file->records.size();
    // Every ReportT buffer grows to n, but ReportValue7 and ReportPint grow and are written only
    // when the model's layout records them; otherwise they stay as they were.
    for (auto& t : ReportT) growTo(t, n);
    const DataLayout& layout = dataLayout(ReportModel);
    const bool hasValue7 = layout.value7 != Recorded::Nothing;
    const bool hasPint = layout.value8 != Recorded::Nothing;
    if (hasValue7) growTo(ReportValue7, n);
    if (hasPint) growTo(ReportPint, n);
    // Unlike the value buffers, this is reset to exactly n zero bytes, so no earlier flags
    // survive.
    ReportUnreadable.assign(size_t(n), 0);
    for (qsizetype k = 0; k < n; ++k) {
        const auto& v = file->records[k].values;
        quint8 unreadable = 0;
        // Bit i stands for value i: values 0 and 7 missing give 0b10000001.
        for (int i = 0; i < file->recordLength(); ++i)
            if (!v[i]) unreadable |= quint8(1u << i);
        ReportUnreadable[size_t(k)] = unreadable;
        // An unreadable value reads as 0, never as the earlier report's.
        for (int i = 0; i < 6; ++i) ReportT[i][size_t(k)] = v[i].value_or(0);
        if (hasValue7) ReportValue7[size_t(k)] = Integer(v[6].value_or(0));
        if (hasPint) ReportPint[size_t(k)] = v[7].value_or(0);
    }
    // Runs after the buffers are filled, so trailMarks is sized to this file's record count.
    markAgainstTrail(*file);
    ReportCount = Integer(n);
    ReportCutValues = Integer(file->cutValues);
    // Kept for damageNotes, which BuildReport and CurrentReportSource call later.
    unreadableCount = file->unreadable;
    firstUnreadableLine = file->firstUnreadableLine;

    // All warnings share one message box, one per line, in the order unreadable values, cut
    // record, too many records; a clean file shows none.
    QStringList told;
    if (file->unreadable > 0)
        told << UnreadableText(programPath, file->unreadable, file->firstUnreadableLine);
    if (file->cutValues > 0)
        told << IncompleteText(programPath, file->cutValues, file->recordLength());
    if (file->moreRecords) told << TooLongText(programPath);
    if (!told.isEmpty())
        platform::MsgBox(told.join(QLatin1Char('\n')), platform::Buttons::Ok,
                         platform::Icon::Warning, kReportsTitle);
    return true;
}

bool unreadableAt(int k, int value) {
    // False for a record past the buffer, since valueAt yields 0 there.
    return (valueAt(ReportUnreadable, k) >> value) & 1u;
}

// Words appear in a fixed order, alterado, acrescentado, ilegível; an unmarked, readable record
// gives an empty string.
QString rowMarkText(int k) {
    const quint8 trail = valueAt(trailMarks, k);
    QStringList words;
    if (trail & Altered) words << QStringLiteral("alterado");
    if (trail & Appended) words << QStringLiteral("acrescentado");
    if (valueAt(ReportUnreadable, k)) words << QStringLiteral("ilegível");
    return words.join(QStringLiteral(", "));
}

double reportValue(int i, int k) {
    // Indexes 0–5 read ReportT, 6 reads ReportValue7 and any higher index reads ReportPint.
    if (i < 6) return valueAt(ReportT[size_t(i)], k);
    if (i == 6) return double(valueAt(ReportValue7, k));
    return valueAt(ReportPint, k);
}

// The data file's suffix joins the name so the file's model is kept: "261212A1.KVS" with kind
// "gráfico" gives "…/261212A1_KVS_gráfico.pdf" in the data file's folder.
QString ReportPdfPath(const QString& programPath, const QString& kind) {
    const QFileInfo data(platform::resolvePath(programPath));
    QString name = data.completeBaseName();
    if (!data.suffix().isEmpty()) name += QLatin1Char('_') + data.suffix();
    return data.absolutePath() + QLatin1Char('/') + name + QLatin1Char('_') + kind +
           QStringLiteral(".pdf");
}

QString ReportCsvPath(const QString& programPath) {
    const QFileInfo data(platform::resolvePath(programPath));
    QString name = data.completeBaseName();
    if (!data.suffix().isEmpty()) name += QLatin1Char('_') + data.suffix();
    return data.absolutePath() + QLatin1Char('/') + name + QStringLiteral(".csv");
}

QString StartText(const CycleTrail& trail, const QString& fileDate) {
    const QString at = QStringLiteral("Ciclo iniciado em ");
    // The trail's start wins and is shown in local time; only without it is the header's text
    // used, and an empty one counts as unreadable.
    if (trail.started.isValid())
        return at + platform::GeneralDate(trail.started.toLocalTime()) +
               QStringLiteral(" ( trilha de auditoria )");
    if (fileDate.isEmpty()) return QStringLiteral("Início do ciclo ilegível");
    return at + fileDate + QStringLiteral(" ( criação do arquivo )");
}

namespace {

// What the signer must see on whichever page he reads, and the trail as it stood: lines
// appended later follow this entry.
QStringList pageTrailMarks(const CycleTrail& trail) {
    // RereadTrail rebuilds this list for the old trail to tell which head marks to drop, so it
    // must depend only on the trail. The chain code is cut to 16 characters.
    QStringList out = trail.verdict();
    if (const audit::ChainHead& head = trail.head; head.found())
        out << QStringLiteral("Trilha de auditoria até %1, linha %2, código %3…")
                   .arg(head.file)
                   .arg(head.line)
                   .arg(QString::fromLatin1(head.code.left(16)));
    return out;
}

QString modelText() {
    // Three cases: an unreadable header, a code with no page name (the code is shown), and a known
    // model.
    if (ReportModelUnreadable) return QStringLiteral("Modelo ilegível");
    const char* name = dataLayout(ReportModel).pageName;
    if (!name) return QStringLiteral("Modelo desconhecido ( código %1 )").arg(ReportModel);
    return QStringLiteral("Modelo ") + QString::fromUtf8(name);
}

}  // namespace

ReportSource CurrentReportSource() {
    const QString slot = ReportSlotUnreadable ? QStringLiteral("Controlador ilegível")
                                              : QStringLiteral("Controlador %1").arg(ReportSlot);
    const QString start = StartText(loadedTrail, ReportDate);
    const QString dot = QStringLiteral("   ·   ");
    ReportSource source;
    source.file = ReportFile;
    source.trail = loadedTrail;
    source.load = loads;
    source.lot = LotRecord[0].trimmed();
    // head[0] is the identity line and CsvIdentity depends on that; damage notes follow, then the
    // trail marks, which RereadTrail later swaps out.
    source.marks.head << modelText() + dot + slot + dot + start << damageNotes();
    source.marks.head << pageTrailMarks(loadedTrail);
    source.marks.foot = QStringLiteral("Arquivo ") + ReportFile;
    source.marks.closing = loadedTrail.lines();
    return source;
}

void RereadTrail(ReportSource& source) {
    // Marks from the old trail are found by comparing against this list; every other mark is kept
    // in place, and fresh trail marks go at the end.
    const QStringList before = pageTrailMarks(source.trail);
    source.trail = ReadCycleTrail(source.file);
    QStringList head;
    for (const QString& mark : source.marks.head)
        if (!before.contains(mark)) head << mark;
    source.marks.head = head << pageTrailMarks(source.trail);
    source.marks.closing = source.trail.lines();
}

// --- the numeric report ----------------------------------------------------------

namespace {

using enum Column;
using Row = std::span<const ReportItem>;

Row rowLayout(bool negative) {
    const DataLayout& layout = dataLayout(ReportModel);
    // Models supply a separate row layout for records whose internal pressure is below zero.
    return negative ? layout.rowBelowZero : layout.row;
}

// Which record value a field shows, and in what unit.
struct FieldValue {
    int index;       // record value, from 0; -1 for the time
    double divisor;  // file units per shown unit
    int decimals;
};

// Maps a column to its record value and scale; with tenths, T3 stored as 253 gives index 2,
// divisor 10 and 25.3. The default case relies on the temperature columns following T1 in order.
FieldValue fieldValue(Column f) {
    const bool tenths = dataLayout(ReportModel).tenths;
    switch (f) {
        case Time:
            return {-1, 1, 0};
        case Pint:
            // Both pressures are stored in hundredths of a bar: 12345 shows as 123.45.
            return {7, 100, 2};
        case Pext:
            return {6, 100, 2};
        case Umid:
        case T7:
        case Hum:
            // Umid, T7 and Hum all read value 6, the slot Pext uses in other models.
            return {6, 1, 0};
        default:
            return {int(f) - int(T1), tenths ? 10.0 : 1.0, tenths ? 1 : 0};
    }
}

// Record value i of record k as the file holds it; nothing when it could not be read.
std::optional<double> recordValue(int i, int k) {
    if (unreadableAt(k, i)) return std::nullopt;
    return reportValue(i, k);
}

// Minutes since the start of the cycle, as the report counts them.
int recordTime(int k) {
    const DataLayout& layout = dataLayout(ReportModel);
    // With a first minute of 1 and 2 ticks per record, record 3 is minute 7.
    return layout.firstMinute + k * layout.ticksPerRecord;
}

// Values repeat from row to row: each pattern formats a value once per report.
class Formatted {
  public:
    // The cache is keyed by the exact double and lives as long as its RowFormats, i.e. one
    // BuildReport.
    explicit Formatted(const QString& pattern) : pattern_(pattern) {}
    const QString& operator()(double v) {
        auto [it, fresh] = cache_.try_emplace(v);
        if (fresh) it->second = platform::Format(v, pattern_);
        return it->second;
    }

  private:
    QString pattern_;
    std::unordered_map<double, QString> cache_;
};

struct RowFormats {
    Formatted bar{QStringLiteral("##0.00")};
    Formatted whole{QStringLiteral("000")};
    Formatted tenths{QStringLiteral("000.0")};

    QString field(Column f, int k) {
        // Time is formatted afresh for each row, never cached, to four digits.
        if (f == Time) return platform::Format(recordTime(k), QStringLiteral("0000"));
        const FieldValue fv = fieldValue(f);
        const std::optional<double> v = recordValue(fv.index, k);
        // Dashes as wide as the value's pattern at its shortest.
        if (!v)
            return f == Hum ? QStringLiteral("--%")
                            : QString(f == Pint || f == Pext ? 4
                                      : fv.decimals          ? 5
                                                             : 3,
                                      QLatin1Char('-'));
        // Pressures are shown in bar with two decimals. Humidity is the raw value with "%". Other
        // values are divided and shown in tenths when the model has tenths, otherwise shown whole.
        switch (f) {
            case Pint:
            case Pext:
                return bar(*v / fv.divisor);
            case Hum:
                return QString::number(*v) + QLatin1Char('%');
            default:
                return fv.decimals ? tenths(*v / fv.divisor) : whole(*v);
        }
    }
};

}  // namespace

QString BuildReport() {
    // Padding is cut from this, so a gap asks for at most 8 spaces.
    static const QString kSpaces(8, QLatin1Char(' '));
    const QString tab = QStringLiteral("\t");
    const QString crlf = QStringLiteral("\r\n");
    QString text = tab + QStringLiteral("Relatório Numérico") + crlf + crlf;
    text += tab + QStringLiteral("Controlador Modelo : ");
    if (ReportModelUnreadable)
        text += tab + QLatin1Char('-') + crlf;
    else if (const char* name = dataLayout(ReportModel).reportName)
        text += tab + QString::fromUtf8(name) + crlf;
    text += tab + QStringLiteral("Ciclo Realizado em ") + ReportDate + crlf;
    text += tab + QStringLiteral("Controlador Numero : ") +
            (ReportSlotUnreadable ? QStringLiteral("-") : QString::number(ReportSlot)) + crlf +
            crlf;
    text += tab + QStringLiteral("Lote Numero : ") + LotRecord[0] + crlf + crlf;
    if (const char* heading = dataLayout(ReportModel).columnHeading)
        text += tab + QString::fromUtf8(heading) + crlf;
    // Reserves about 84 characters a row so the loop seldom reallocates.
    text.reserve(text.size() + qsizetype(ReportCount) * 84);
    RowFormats formats;
    for (int k = 0; k < ReportCount; ++k) {
        text += tab;
        // An unreadable internal pressure never selects the below-zero layout.
        const bool negative = !unreadableAt(k, 7) && valueAt(ReportPint, k) < 0;
        for (const ReportItem& item : rowLayout(negative)) {
            text += formats.field(item.column, k);
            text += QStringView(kSpaces).left(item.spaces);
        }
        // Only marked rows carry kRowMarker and their words.
        if (valueAt(trailMarks, k) || valueAt(ReportUnreadable, k))
            text += kRowMarker + rowMarkText(k);
        text += crlf;
    }
    // Notes follow the rows after a blank line, one TAB-led line each.
    if (const QStringList notes = damageNotes(); !notes.isEmpty()) {
        text += crlf;
        for (const QString& note : notes) text += tab + note + crlf;
    }
    return text;
}

// --- CSV -------------------------------------------------------------------------

namespace {

// A field as a spreadsheet and Python's csv read it back.
QString csvField(const QString& text, QChar separator) {
    // Quotes a field only when it holds the separator, a quote or a line break; inner quotes are
    // doubled, so a"b becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

}  // namespace

QStringList CsvIdentity(const ReportSource& source, const QString& lot) {
    // Each line opens with a word: no spreadsheet reads it as a number, a date or a
    // formula ("Lote: 00123", "Lote: =1+1").
    QStringList lines;
    // head[0] is the identity line from CurrentReportSource and foot is "Arquivo" and the path.
    lines << source.marks.head.value(0) << source.marks.foot;
    lines << QStringLiteral("Lote: ") + lot;
    // What the file could not give, as every printed page says it; then the band.
    const CycleTrail& trail = source.trail;
    const QStringList verdict = trail.verdict();
    // The remaining head lines are damage notes and trail marks. The trail's verdict and its cut
    // chain-head mark are skipped because the band below gives them whole.
    for (qsizetype i = 1; i < source.marks.head.size(); ++i) {
        const QString& mark = source.marks.head[i];
        if (!verdict.contains(mark) && !mark.startsWith(QStringLiteral("Trilha de auditoria até")))
            lines << mark;
    }
    QStringList band = trail.lines();
    if (trail.head.found()) {
        // With a chain head found, the band's last two lines give way to TrailHeadText on one
        // line, which carries the whole code.
        band.resize(band.size() - 2);
        band << TrailHeadText(trail.head).join(QLatin1Char(' '));
    }
    lines << band;
    // Removes every empty line, e.g. a missing head or an empty lot.
    lines.removeAll(QString());
    return lines;
}

QString BuildCsv(const ReportSource& source, const QString& lot) {
    const bool decimalComma = QLocale().decimalPoint() == QStringLiteral(",");
    // A decimal comma would clash with ',' as separator, so ';' is used then.
    const QChar separator = decimalComma ? QLatin1Char(';') : QLatin1Char(',');
    // The mark tells a spreadsheet the file is UTF-8 ("°C", not "Â°C").
    QString csv(1, QChar(0xFEFF));
    for (const QString& line : CsvIdentity(source, lot))
        csv += csvField(line, separator) + QStringLiteral("\r\n");
    csv += QStringLiteral("\r\n");
    const auto name = [](Column f) {
        switch (f) {
            case Time:
                return QStringLiteral("Tempo (min)");
            case Pint:
                return QStringLiteral("Pint (bar)");
            case Pext:
                return QStringLiteral("Pext (bar)");
            case Umid:
            case Hum:
                return QStringLiteral("Umidade (%)");
            default:
                return QStringLiteral("T%1 (°C)").arg(int(f) - int(T1) + 1);
        }
    };
    // The numeric report's columns, in its order.
    const Row columns = rowLayout(false);
    QStringList header;
    for (const ReportItem& item : columns) header << name(item.column);
    header << QStringLiteral("Situação");
    csv += header.join(separator) + QStringLiteral("\r\n");
    csv.reserve(csv.size() + qsizetype(ReportCount) * 60);
    for (int k = 0; k < ReportCount; ++k) {
        bool first = true;
        for (const ReportItem& item : columns) {
            if (!first) csv += separator;
            first = false;
            if (item.column == Time) {
                csv += QString::number(recordTime(k));
                continue;
            }
            const FieldValue fv = fieldValue(item.column);
            // An unreadable value leaves an empty field between separators; Pint 12345 writes
            // "123.45", or "123,45" with a decimal comma.
            if (const std::optional<double> v = recordValue(fv.index, k)) {
                QString number = QString::number(*v / fv.divisor, 'f', fv.decimals);
                if (decimalComma) number.replace(QLatin1Char('.'), QLatin1Char(','));
                csv += number;
            }
        }
        // The Situação column closes each row with rowMarkText, quoted when it holds the
        // separator.
        csv += separator + csvField(rowMarkText(k), separator) + QStringLiteral("\r\n");
    }
    return csv;
}

bool ExportCsv(const QString& csv, const QString& programPath) {
    const QString path = platform::AskSavePath(
        QStringLiteral("Exportar relatório em CSV"), ReportCsvPath(programPath),
        QStringLiteral("Arquivos CSV (*.csv)"), QStringLiteral(".csv"));
    // An empty path means the operator cancelled: false, with no message and no journal line.
    if (path.isEmpty()) return false;
    // The file is journalled only after the whole CSV is written as UTF-8.
    if (platform::ReplaceWhole(path, csv.toUtf8())) {
        JournalReport(QStringLiteral("CSV"), programPath, path);
        return true;
    }
    platform::MsgBox(CsvFailedText(path), platform::Buttons::Ok, platform::Icon::Warning,
                     kReportsTitle);
    return false;
}

namespace {
// A single pair: typing a lot for another file forgets the previous one.
QString typedLotFile, typedLot;
}  // namespace

void SetTypedLot(const QString& programPath, const QString& lot) {
    typedLotFile = programPath;
    typedLot = lot;
}

std::optional<QString> TypedLot(const QString& programPath) {
    // An empty stored path never matches, so before any SetTypedLot every path gets nothing.
    if (typedLotFile.isEmpty() || typedLotFile != programPath) return std::nullopt;
    return typedLot;
}

void JournalReport(const QString& kind, const QString& programPath, const QString& destination) {
    audit::Event(audit::event::ReportIssued, 0,
                 audit::Details()
                     .add(audit::field::Report, kind)
                     .add(audit::field::File, programPath)
                     .add(audit::field::Destination, destination)
                     .toString());
}

platform::PrintResult JournalPrint(platform::PrintResult result, const QString& kind,
                                   const QString& programPath) {
    // Every result except NotPrinted is journalled with the last print destination; the result
    // passes through unchanged.
    if (result != platform::PrintResult::NotPrinted)
        JournalReport(kind, programPath, platform::LastPrintDestination());
    return result;
}

}  // namespace records
