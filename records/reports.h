#pragma once
// Report buffers: loading a data file into them, and the numeric report built from them.
#include <QString>

#include "supervisor/zuno1.h"

namespace ZUNO1 {
inline QString ReportText;  // the numeric report as last built
}

namespace records {

// ReportCount is a 16-bit integer: a longer file is read up to this many records.
constexpr int kReportLimit = 32767;

// Loads a data file (program path) into the report buffers, whole, with a handle of
// its own. A value that cannot be read leaves its element as it was. A file that
// cannot be opened is named to the operator and leaves every buffer as it was.
bool CarregaRelatorio(const QString& programPath);

// The numeric report of the buffers: TAB-led header, the model's column heading and
// one row per record, CR LF line ends.
QString MontaRelatorio();

// Element k of a report buffer; 0 past its end.
template <class T>
T valueAt(const std::vector<T>& buffer, int k) {
    return k >= 0 && k < int(buffer.size()) ? buffer[size_t(k)] : T{};
}

// Full path, in the data folder, offered for the PDF of a report of ReportFile.
QString ReportPdfPath(const QString& kind);

// Operator texts.
QString AbreArquivoFalhouTexto(const QString& programPath);
QString NenhumArquivoTexto();
QString ArquivoLongoTexto(const QString& programPath);
inline const QString kReportsTitle = QStringLiteral("Relatórios");

}  // namespace records

// Sets ZUNO1::OpenReportSelection to show Form13.
void InstallReportWindows();
