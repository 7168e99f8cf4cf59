#include "platform/printer.h"

#include <unistd.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/dialogs.h"

namespace platform {

QPrinter& Printer() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool ShowPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&Printer(), parent);
    dialog.setWindowTitle(QStringLiteral("Configurar Impressora"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

QString SemImpressoraTexto() {
    return QStringLiteral(
        "Nenhuma impressora está disponível : o relatório não foi impresso .\n"
        "Deseja salvar as mesmas páginas em um arquivo PDF ?");
}

QString ImpressaoFalhouTexto() {
    return QStringLiteral(
        "A impressão falhou : o relatório não foi impresso .\n"
        "Deseja salvar as mesmas páginas em um arquivo PDF ?");
}

QString PdfExisteTexto(const QString& path) {
    return QStringLiteral("O arquivo %1 já existe . Deseja substituí-lo ?").arg(path);
}

QString PdfFalhouTexto(const QString& path) {
    return QStringLiteral("Não foi possível gravar o arquivo %1 . O relatório não foi salvo .")
        .arg(path);
}

namespace {

SaveFileHook& saveHook() {
    static SaveFileHook hook;
    return hook;
}

QString askPdfPath(const QString& suggested) {
    const QString title = QStringLiteral("Salvar relatório em PDF");
    if (saveHook()) return saveHook()(title, suggested);
    return QFileDialog::getSaveFileName(nullptr, title, suggested,
                                        QStringLiteral("Arquivos PDF (*.pdf)"));
}

bool printerReachable(const QPrinter& p) {
    if (p.outputFormat() == QPrinter::PdfFormat) return !p.outputFileName().isEmpty();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return !names.isEmpty() && (p.printerName().isEmpty() || names.contains(p.printerName()));
}

// Draws every page on an open painter; false when a page could not be started.
using Pages = std::function<bool(QPainter&, QPrinter&)>;

bool drawJob(QPrinter& printer, const Pages& pages) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const bool drawn = pages(painter, printer);
    const bool ended = painter.end();
    return drawn && ended && printer.printerState() != QPrinter::Error;
}

// The PDF writer does not tell a failed write: a whole file ends with its trailer.
bool wholePdfOnDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64 || !f.seek(f.size() - 64)) return false;
    return f.read(64).contains("%%EOF") && ::fsync(f.handle()) == 0;
}

// A PDF is written beside its name and put in place whole, so a full disk leaves no
// cut file and an earlier file of that name as it was.
bool runJob(QPrinter& printer, const Pages& pages) {
    if (printer.outputFormat() != QPrinter::PdfFormat) return drawJob(printer, pages);
    const QString target = printer.outputFileName();
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
    if (!temp.open()) return false;
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    temp.close();
    printer.setOutputFileName(temp.fileName());
    const bool drawn = drawJob(printer, pages);
    printer.setOutputFileName(target);
    if (!drawn || !wholePdfOnDisk(temp.fileName())) return false;
    if (::rename(QFile::encodeName(temp.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

PrintResult print(const Pages& pages, const QString& pdfSuggestion,
                  QPageLayout::Orientation orientation) {
    QPrinter& printer = Printer();
    const bool reachable = printerReachable(printer);
    if (reachable) {
        const QPageLayout::Orientation before = printer.pageLayout().orientation();
        printer.setPageOrientation(orientation);
        const bool printed = runJob(printer, pages);
        printer.setPageOrientation(before);
        if (printed) return PrintResult::Printed;
    }
    const QString told = reachable ? ImpressaoFalhouTexto() : SemImpressoraTexto();
    if (MsgBox(told, Buttons::YesNo, Icon::Warning, kPrintTitle) != Answer::Yes)
        return PrintResult::NotPrinted;
    QString path = askPdfPath(pdfSuggestion);
    if (path.isEmpty()) return PrintResult::NotPrinted;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // The file dialog asked about the name as typed, not about this one.
        path += QStringLiteral(".pdf");
        if (QFileInfo::exists(path) && MsgBox(PdfExisteTexto(path), Buttons::YesNo, Icon::Question,
                                              kPrintTitle) != Answer::Yes)
            return PrintResult::NotPrinted;
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setPageSize(printer.pageLayout().pageSize());
    pdf.setPageOrientation(orientation);
    if (runJob(pdf, pages)) return PrintResult::SavedPdf;
    MsgBox(PdfFalhouTexto(path), Buttons::Ok, Icon::Warning, kPrintTitle);
    return PrintResult::NotPrinted;
}

// Tabs to the next multiple of 8 columns.
QString expandTabs(const QString& line) {
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

}  // namespace

void SetSaveFileHook(SaveFileHook hook) {
    saveHook() = std::move(hook);
}

PrintResult PrintText(const QString& text, const QString& pdfSuggestion) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = plain.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines) l = expandTabs(l);
    const Pages pages = [lines](QPainter& p, QPrinter& printer) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setPointSizeF(9);
        p.setFont(font);
        const QFontMetrics fm(font, &printer);
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        const int perPage = std::max(1, page.height() / fm.lineSpacing());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0 && i % perPage == 0 && !printer.newPage()) return false;
            p.drawText(0, int(i % perPage) * fm.lineSpacing() + fm.ascent(), lines[i]);
        }
        return true;
    };
    return print(pages, pdfSuggestion, QPageLayout::Portrait);
}

PrintResult PrintPictures(const QList<QImage>& pictures, const QString& pdfSuggestion) {
    const Pages pages = [pictures](QPainter& p, QPrinter& printer) {
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            if (i > 0 && !printer.newPage()) return false;
            const QImage& img = pictures[i];
            const QSize fitted = img.size().scaled(page.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(QPoint((page.width() - fitted.width()) / 2, 0), fitted), img);
        }
        return true;
    };
    bool wide = false;
    for (const QImage& img : pictures) wide = wide || img.width() > img.height();
    return print(pages, pdfSuggestion, wide ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QImage WindowPicture(QWidget* window, int scale) {
    QImage img(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(window->palette().color(window->backgroundRole()));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return img;
}

}  // namespace platform
