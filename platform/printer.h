#pragma once
// The program's printer and the print jobs of the reports. A job that cannot reach a
// printer is never dropped in silence: the operator is told and offered the same pages
// as a PDF file. A PDF file is never replaced unasked.
#include <QList>
#include <QPicture>
#include <QString>
#include <QStringList>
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

// Where the last printout went: "impressora NAME", or the PDF file's path; empty when it
// went nowhere.
QString LastPrintDestination();

// Save-file dialog for the PDF offered in place of a failed printout: title, suggested
// full path; returns the chosen path or empty on Cancel. Tests replace it; an empty
// function restores the Qt file dialog.
using SaveFileHook = std::function<QString(const QString& title, const QString& suggested)>;
void SetSaveFileHook(SaveFileHook hook);
// Save-file dialog (or the hook) for a file of one extension (".pdf"): a name typed
// without it gets it, and replacing a file of that name is then asked. Empty on Cancel.
QString AskSavePath(const QString& title, const QString& suggested, const QString& filter,
                    const QString& extension);

// What identifies every page of a printout: lines at its head, and a line at its foot
// beside "Página n de m"; `closing` lines stand above the foot of the last page only
// (wrapped to the page's width), a page of their own when the last one has no room.
struct PageMarks {
    QStringList head;
    QString foot;
    QStringList closing;
};

// Text as one print item: its line breaks give the lines, in a fixed-pitch font, pages
// broken by the page height. pdfSuggestion: full path offered for the PDF.
PrintResult PrintText(const QString& text, const QString& pdfSuggestion,
                      const PageMarks& marks = {});
// Pictures, one page each, scaled to fit the page between its head and foot.
PrintResult PrintPictures(const QList<QPicture>& pages, const QString& pdfSuggestion,
                          const PageMarks& marks = {});
// A window as a picture, the controls given left out: chart controls as lines and
// text, everything else as pixels sharper than a screen grab. Taken at once, so the
// window may change or close before the picture is printed. `height`: only the window's
// top part that high (pixels), the whole window when 0.
QPicture WindowPicture(QWidget* window, const QList<QWidget*>& leftOut = {}, int height = 0);

// Operator texts.
QString NoPrinterText();
QString PrintFailedText();
QString PdfExistsText(const QString& path);
QString PdfFailedText(const QString& path);
QString PageText(int page, int pages);
inline const QString kPrintTitle = QStringLiteral("Impressão");

}  // namespace platform
