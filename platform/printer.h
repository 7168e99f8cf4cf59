#pragma once
// The program's printer and the print jobs of the reports. A job that cannot reach a
// printer is never dropped in silence: the operator is told and offered the same pages
// as a PDF file.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace platform {

// The program's printer: the default printer until the setup dialog or a test
// chooses another, or a PDF file.
QPrinter& Printer();
// Print setup dialog (printer choice, paper, PDF file). Returns true when accepted.
bool ShowPrinterSetup(QWidget* parent);

enum class PrintResult { Printed, SavedPdf, NotPrinted };

// Save-file dialog for the PDF offered in place of a failed printout: title, suggested
// full path; returns the chosen path or empty on Cancel. Tests replace it; an empty
// function restores the Qt file dialog.
using SaveFileHook = std::function<QString(const QString& title, const QString& suggested)>;
void SetSaveFileHook(SaveFileHook hook);

// Text as one print item: its line breaks give the lines, in a fixed-pitch font, pages
// broken by the page height. pdfSuggestion: full path offered for the PDF.
PrintResult PrintText(const QString& text, const QString& pdfSuggestion);
// Pictures, one page each, scaled to fit the page.
PrintResult PrintPictures(const QList<QImage>& pages, const QString& pdfSuggestion);
// A window drawn as a picture, sharper than a screen grab (scale x the screen size).
QImage WindowPicture(QWidget* window, int scale = 3);

// Operator texts.
QString SemImpressoraTexto();
QString ImpressaoFalhouTexto();
QString PdfExisteTexto(const QString& path);
QString PdfFalhouTexto(const QString& path);
inline const QString kPrintTitle = QStringLiteral("Impressão");

}  // namespace platform
