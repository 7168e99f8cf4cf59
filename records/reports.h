#pragma once
// Report buffers: loading a data file into them, and the numeric report built from them.
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/printer.h"
#include "records/trail.h"
#include "supervisor/zuno1.h"

namespace ZUNO1 {
inline QString ReportText;  // the numeric report as last built
// What the loaded file could not give: per record, bit i for record value i + 1; the
// header's slot and code.
inline std::vector<quint8> ReportUnreadable;
inline bool ReportSlotUnreadable = false;
inline bool ReportModelUnreadable = false;
// Values of a last record the file ends inside (not loaded); 0 when the file ends whole.
inline Integer ReportCutValues = 0;
}  // namespace ZUNO1

namespace records {

// ReportCount is a 16-bit integer: a longer file is read up to this many records.
constexpr int kReportLimit = 32767;

// Loads a data file (program path) into the report buffers, whole, with a handle of
// its own. A value that cannot be read is marked so and reads 0; the operator is told
// of such values and of a last record left out. A file that cannot be opened is named
// to the operator and leaves every buffer as it was.
bool LoadReport(const QString& programPath);

// The numeric report of the buffers: TAB-led header, the model's column heading and
// one row per record, CR LF line ends; an unreadable value shows as dashes of its
// width, and notes on what the file could not give follow the rows.
QString BuildReport();

// Element k of a report buffer; 0 past its end.
template <class T>
T valueAt(const std::vector<T>& buffer, int k) {
    return k >= 0 && k < int(buffer.size()) ? buffer[size_t(k)] : T{};
}
// Record value i (0-based) of record k could not be read.
bool unreadableAt(int k, int value);
// Record value i (0-based) of record k as loaded (0 past the buffers, or when unreadable).
double reportValue(int i, int k);
// What marks record k where it stands in the report and the CSV, its words joined by
// ", ": "alterado" (its lines are among those the trail says differ from what was written),
// "acrescentado" (after the last write the trail vouches for), "ilegível" (a value could
// not be read); empty for a sound record.
QString rowMarkText(int k);
// Set before a row's mark in the numeric report.
inline const QString kRowMarker = QStringLiteral("  ← ");

// The loaded cycle, as a window built from it keeps it: its file, what the audit trail
// says of it when it was loaded, and the identification of every printed page (model,
// controller, start, file, what could not be read; the trail at the foot of the last).
struct ReportSource {
    QString file;  // program path
    CycleTrail trail;
    platform::PageMarks marks;
    int load = 0;  // which load of the buffers, counting from 1
    QString lot;   // as the file has it, blanks trimmed
};
ReportSource CurrentReportSource();
// Reads the file's trail again (a signature added): the band and the printed marks.
void RereadTrail(ReportSource& source);
// "Ciclo iniciado em" and the time: the trail's start of the cycle when it has one, else the
// file's creation (its header's text), saying which.
QString StartText(const CycleTrail& trail, const QString& fileDate);
// Full path, in the data file's folder, offered for the PDF of a report of a file.
QString ReportPdfPath(const QString& programPath, const QString& kind);
// Likewise for the CSV: the data file's name and model with ".csv" (261212A1_KVS.csv).
QString ReportCsvPath(const QString& programPath);

// The buffers as CSV, UTF-8 with its byte-order mark. First the cycle's identity, one
// field a line, each a label and its text so that a spreadsheet keeps it as text:
// model, controller and start, the file, the lot, what the file could not give, then
// what the trail says (outcome, verdict, the chain's last entry with its whole code); an
// empty line; then a header row and one row per record (time in minutes, pressures in
// bar, temperatures in degrees, humidity in percent; an unreadable value empty). With a
// decimal comma the fields are separated by ";", otherwise by ",". CR LF.
QString BuildCsv(const ReportSource& source, const QString& lot);
// The lines before the header row, as BuildCsv writes them (unquoted).
QStringList CsvIdentity(const ReportSource& source, const QString& lot);
// Asks for a file (proposing the data file's name with ".csv") and writes the CSV
// there whole or not at all; a failure is told, a written file journalled. Returns true
// when written.
bool ExportCsv(const QString& csv, const QString& programPath);

// The lot last typed on a graph of a data file (program path), for its CSV and printouts;
// nothing when none was typed for that file.
void SetTypedLot(const QString& programPath, const QString& lot);
std::optional<QString> TypedLot(const QString& programPath);

// Journals a report that went somewhere: kind ("numérico", "gráfico", "CSV"), its data
// file (program path) and where it went.
void JournalReport(const QString& kind, const QString& programPath, const QString& destination);
// A printout's journal line when it went somewhere; the result as given.
platform::PrintResult JournalPrint(platform::PrintResult result, const QString& kind,
                                   const QString& programPath);

// Operator texts.
QString OpenFailedText(const QString& programPath);
QString NoFileText();
QString TooLongText(const QString& programPath);
QString UnreadableText(const QString& programPath, int count, qsizetype firstLine);
QString IncompleteText(const QString& programPath, int values, int length);
QString CsvFailedText(const QString& path);
inline const QString kReportsTitle = QStringLiteral("Relatórios");

}  // namespace records

// Sets ZUNO1::Hooks.OpenReportSelection to show Form13.
void InstallReportWindows();
