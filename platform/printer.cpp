/*
 * Prints report text or pictures on one shared printer and, when no printer is reachable or the
 * job fails, offers to save the same pages as a PDF. PrintText and PrintPictures wrap their
 * content in a Pages callback; print() runs it through runJob on the printer, then again into a
 * PDF writer when the operator accepts. PageFrame lays out the head, foot and closing lines each
 * page carries. LastPrintDestination reports where the last print() went.
 */
#include "platform/printer.h"

#include <QDir>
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
#include "platform/durablefile.h"
#include "platform/graph.h"

namespace platform {

// One high-resolution printer for the whole program, made on first use; the setup dialog edits it
// and every print uses it.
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

QString NoPrinterText() {
    return QStringLiteral(
        "Nenhuma impressora está disponível : o relatório não foi impresso .\n"
        "Deseja salvar as mesmas páginas em um arquivo PDF ?");
}

QString PrintFailedText() {
    return QStringLiteral(
        "A impressão falhou : o relatório não foi impresso .\n"
        "Deseja salvar as mesmas páginas em um arquivo PDF ?");
}

QString PdfExistsText(const QString& path) {
    return QStringLiteral("O arquivo %1 já existe . Deseja substituí-lo ?").arg(path);
}

QString PdfFailedText(const QString& path) {
    return QStringLiteral("Não foi possível gravar o arquivo %1 . O relatório não foi salvo .")
        .arg(path);
}

QString PageText(int page, int pages) {
    return QStringLiteral("Página %1 de %2").arg(page).arg(pages);
}

namespace {

// Empty until SetSaveFileHook sets it; while set, AskSavePath asks it instead of the file dialog.
SaveFileHook& saveHook() {
    static SaveFileHook hook;
    return hook;
}

// PDF output counts as reachable once it has a file name; otherwise some printer must be installed
// and the chosen name, if any, must be among them.
bool printerReachable(const QPrinter& p) {
    if (p.outputFormat() == QPrinter::PdfFormat) return !p.outputFileName().isEmpty();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    return !names.isEmpty() && (p.printerName().isEmpty() || names.contains(p.printerName()));
}

// Draws every page on an open painter; false when a page could not be started.
using Pages = std::function<bool(QPainter&, QPrinter&)>;

// Margins of at least 15 mm, or the printer's own where it cannot print nearer the edge.
void keepMargins(QPrinter& printer) {
    // Each side only rises: 5 mm becomes 15, 20 mm stays 20.
    constexpr double kMinimum = 15;  // mm
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    printer.setPageMargins(QMarginsF(std::max(m.left(), kMinimum), std::max(m.top(), kMinimum),
                                     std::max(m.right(), kMinimum), std::max(m.bottom(), kMinimum)),
                           QPageLayout::Millimeter);
}

bool drawJob(QPrinter& printer, const Pages& pages) {
    keepMargins(printer);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const bool drawn = pages(painter, printer);
    // end() runs even after a failed page so the job closes; only all steps succeeding and no
    // printer error count as printed.
    const bool ended = painter.end();
    return drawn && ended && printer.printerState() != QPrinter::Error;
}

// The PDF writer does not tell a failed write: a whole file ends with its trailer.
bool wholePdfOnDisk(const QString& path) {
    QFile f(path);
    // A file too short, unopenable or unseekable counts as cut; otherwise the end-of-file marker
    // must lie in its last 64 bytes.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64 || !f.seek(f.size() - 64)) return false;
    return f.read(64).contains("%%EOF");
}

// A PDF is written beside its name and put in place whole, so a full disk leaves no
// cut file and an earlier file of that name as it was. Each PDF has a writer of its own:
// one that once failed to write stays failed and would write nothing again.
bool runJob(QPrinter& printer, const Pages& pages) {
    if (printer.outputFormat() != QPrinter::PdfFormat) return drawJob(printer, pages);
    const QString target = printer.outputFileName();
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));
    if (!temp.open()) return false;
    // Owner read-write, group and others read-only.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // Closed so the PDF writer can open it by name; the QTemporaryFile still removes it on any
    // failure below.
    temp.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setPageLayout(printer.pageLayout());
    pdf.setOutputFileName(temp.fileName());
    const bool drawn = drawJob(pdf, pages);
    if (!drawn || !wholePdfOnDisk(temp.fileName()) || !PutInPlace(temp.fileName(), target))
        return false;
    // Kept only after PutInPlace succeeded; every failing path above leaves auto-removal on.
    temp.setAutoRemove(false);
    return true;
}

// Cleared by each print() and set to the PDF path or "impressora <name>" once pages went out;
// empty when nothing did.
QString lastDestination;

// The same pages into a PDF file the operator names (Cancel: none).
PrintResult saveAsPdf(const Pages& pages, const QString& suggested,
                      QPageLayout::Orientation orientation) {
    const QString path =
        AskSavePath(QStringLiteral("Salvar relatório em PDF"), suggested,
                    QStringLiteral("Arquivos PDF (*.pdf)"), QStringLiteral(".pdf"));
    // Empty: the operator cancelled, or declined to replace an existing file.
    if (path.isEmpty()) return PrintResult::NotPrinted;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    // Paper size from the shared printer, orientation from the caller; the shared printer stays
    // untouched.
    pdf.setPageSize(Printer().pageLayout().pageSize());
    pdf.setPageOrientation(orientation);
    if (runJob(pdf, pages)) {
        lastDestination = path;
        return PrintResult::SavedPdf;
    }
    MsgBox(PdfFailedText(path), Buttons::Ok, Icon::Warning, kPrintTitle);
    return PrintResult::NotPrinted;
}

PrintResult print(const Pages& pages, const QString& pdfSuggestion,
                  QPageLayout::Orientation orientation) {
    QPrinter& printer = Printer();
    lastDestination.clear();
    const bool reachable = printerReachable(printer);
    if (reachable && printer.outputFormat() == QPrinter::PdfFormat) {
        // The file chosen in the printer setup holds an earlier printout: replaced only
        // when the operator says so; otherwise the pages go to a file of another name,
        // offered beside it.
        const QFileInfo target(printer.outputFileName());
        // Example: printer file /tmp/saida.pdf exists, suggestion vendas.pdf, operator answers No:
        // the save dialog opens on /tmp/vendas.pdf.
        if (target.exists() && MsgBox(PdfExistsText(target.filePath()), Buttons::YesNo,
                                      Icon::Question, kPrintTitle) != Answer::Yes)
            return saveAsPdf(pages, target.dir().filePath(QFileInfo(pdfSuggestion).fileName()),
                             orientation);
    }
    if (reachable) {
        // Switched for this job only and put back, so the operator's orientation in the shared
        // printer survives.
        const QPageLayout::Orientation before = printer.pageLayout().orientation();
        printer.setPageOrientation(orientation);
        const bool printed = runJob(printer, pages);
        printer.setPageOrientation(before);
        if (printed) {
            lastDestination = printer.outputFormat() == QPrinter::PdfFormat
                                  ? printer.outputFileName()
                                  : QStringLiteral("impressora ") + printer.printerName();
            return PrintResult::Printed;
        }
    }
    // A missing printer and a failed job end in the same offer, worded differently; declining
    // returns NotPrinted.
    const QString told = reachable ? PrintFailedText() : NoPrinterText();
    if (MsgBox(told, Buttons::YesNo, Icon::Warning, kPrintTitle) != Answer::Yes)
        return PrintResult::NotPrinted;
    return saveAsPdf(pages, pdfSuggestion, orientation);
}

// Tabs to the next multiple of 8 columns.
QString expandTabs(const QString& line) {
    QString out;
    for (QChar c : line) {
        // Pads to the next multiple of 8 of the expanded length: ab, a tab, then c gives 6 spaces
        // and puts c at index 8.
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

// Lines of fixed-pitch text no wider than `columns`: a longer line goes on below, broken
// after its last blank that fits, or at the width when it has none.
QStringList wrapped(const QStringList& lines, int columns) {
    columns = std::max(columns, 8);
    QStringList out;
    for (QString line : lines) {
        while (line.size() > columns) {
            // Searching back from index columns lets a blank just past the width count; with no
            // blank, or one only at the start, the cut is hard. With 10 columns, "alpha beta
            // gamma" splits into "alpha beta" and "gamma", the blank dropped.
            qsizetype cut = line.lastIndexOf(QLatin1Char(' '), columns);
            if (cut <= 0) cut = columns;
            out << line.left(cut);
            line = line.mid(line[cut] == QLatin1Char(' ') ? cut + 1 : cut);
        }
        out << line;
    }
    return out;
}

QFont fixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(9);
    return font;
}

// The head and foot of every page, the closing lines of the last, and the room they leave
// between them.
class PageFrame {
  public:
    // Metrics are taken on the printer, so all sizes are in its device pixels.
    PageFrame(const PageMarks& marks, QPrinter& printer)
        : marks_(marks),
          font_(QStringLiteral("DejaVu Sans"), 9),
          fm_(font_, &printer),
          page_(printer.pageLayout().paintRectPixels(printer.resolution())) {
        int headHeight = 0;
        for (const QString& line : marks_.head) headHeight += wrappedRect(line).height();
        // Half a line parts head from body only when a head exists; the foot always takes one line
        // plus that gap at the bottom.
        const int gap = fm_.lineSpacing() / 2;
        body_ =
            page_.adjusted(0, headHeight + (headHeight ? gap : 0), 0, -(fm_.lineSpacing() + gap));
        // paintRectPixels counts from the paper's corner, the painter from the printable area's,
        // so the body is shifted back by the page's offset.
        body_.moveTopLeft(body_.topLeft() - page_.topLeft());
        for (const QString& line : marks_.closing) closingHeight_ += wrappedRect(line).height();
        if (closingHeight_) closingHeight_ += gap;
    }
    // Inside the painter's page, which starts at 0,0.
    QRect body() const { return body_; }
    // The last page's, above its closing lines; empty when they leave no room.
    QRect lastBody() const {
        QRect r = body_.adjusted(0, 0, 0, -closingHeight_);
        return r.height() > 0 ? r : QRect();
    }
    void draw(QPainter& p, int page, int pages) const {
        p.save();
        p.setFont(font_);
        p.setPen(Qt::black);
        int top = 0;
        for (const QString& line : marks_.head) {
            const QRect r = wrappedRect(line).translated(0, top);
            p.drawText(r, kWrapFlags, line);
            top += r.height();
        }
        const int footBase = page_.height() - fm_.descent();
        const QString number = PageText(page, pages);
        // Elided in the middle to the width less twice the number's, so the foot stays clear of
        // the page number.
        p.drawText(0, footBase,
                   fm_.elidedText(marks_.foot, Qt::ElideMiddle,
                                  page_.width() - fm_.horizontalAdvance(number) * 2));
        p.drawText(page_.width() - fm_.horizontalAdvance(number), footBase, number);
        if (page == pages) {
            // closingHeight includes the half-line gap, so adding it back puts the first closing
            // line that gap below lastBody.
            top = body_.bottom() + 1 - closingHeight_ + fm_.lineSpacing() / 2;
            for (const QString& line : marks_.closing) {
                const QRect r = wrappedRect(line).translated(0, top);
                p.drawText(r, kWrapFlags, line);
                top += r.height();
            }
        }
        p.restore();
    }

  private:
    static constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // A line wrapped to the page's width.
    QRect wrappedRect(const QString& line) const {
        // The 1 << 20 height lets text wrap to any number of lines; the width is clamped since an
        // overlong word can widen the result.
        QRect r = fm_.boundingRect(QRect(0, 0, page_.width(), 1 << 20), kWrapFlags, line);
        r.setWidth(std::min(r.width(), page_.width()));
        return r;
    }

    PageMarks marks_;
    // Declared before fm_, which is built from it; the two must keep this order.
    QFont font_;
    QFontMetrics fm_;
    QRect page_;
    QRect body_;
    int closingHeight_ = 0;
};

}  // namespace

void SetSaveFileHook(SaveFileHook hook) {
    saveHook() = std::move(hook);
}

QString AskSavePath(const QString& title, const QString& suggested, const QString& filter,
                    const QString& extension) {
    QString path = saveHook() ? saveHook()(title, suggested)
                              : QFileDialog::getSaveFileName(nullptr, title, suggested, filter);
    if (path.isEmpty() || path.endsWith(extension, Qt::CaseInsensitive)) return path;
    // The file dialog asked about the name as typed, not about this one.
    path += extension;
    if (QFileInfo::exists(path) &&
        MsgBox(PdfExistsText(path), Buttons::YesNo, Icon::Question, kPrintTitle) != Answer::Yes)
        return {};
    return path;
}

QString LastPrintDestination() {
    return lastDestination;
}

PrintResult PrintText(const QString& text, const QString& pdfSuggestion, const PageMarks& marks) {
    QString plain = text;
    // CRLF becomes LF and the empty piece after a final newline is dropped, so no blank last line
    // prints.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList given = plain.split(QLatin1Char('\n'));
    if (!given.isEmpty() && given.last().isEmpty()) given.removeLast();
    for (QString& l : given) l = expandTabs(l);
    // Lines and marks are captured by value and all measuring happens inside, because the same
    // Pages may run on the printer and then again into a PDF writer.
    const Pages pages = [given, marks](QPainter& p, QPrinter& printer) {
        const QFont font = fixedFont();
        const QFontMetrics fm(font, &printer);
        const PageFrame frame(marks, printer);
        const QRect body = frame.body();
        const QStringList lines =
            wrapped(given, body.width() / fm.horizontalAdvance(QLatin1Char('0')));
        const int perPage = std::max(1, body.height() / fm.lineSpacing());
        const int perLast = frame.lastBody().height() / fm.lineSpacing();
        int count = std::max(1, int((lines.size() + perPage - 1) / perPage));
        // One more page when the last page's share would not fit above the closing lines: with 60
        // lines a page, 55 on the last and 118 lines, the second page would hold 58, so a third
        // carries only the closing lines. Empty text still gives one page.
        if (lines.size() - qsizetype(count - 1) * perPage > perLast) ++count;
        for (int page = 0; page < count; ++page) {
            if (page > 0 && !printer.newPage()) return false;
            frame.draw(p, page + 1, count);
            p.setFont(font);
            const qsizetype first = qsizetype(page) * perPage;
            for (qsizetype i = first; i < std::min(lines.size(), first + perPage); ++i)
                p.drawText(body.left(),
                           body.top() + int(i - first) * fm.lineSpacing() + fm.ascent(), lines[i]);
        }
        return true;
    };
    return print(pages, pdfSuggestion, QPageLayout::Portrait);
}

PrintResult PrintPictures(const QList<QPicture>& pictures, const QString& pdfSuggestion,
                          const PageMarks& marks) {
    const Pages pages = [pictures, marks](QPainter& p, QPrinter& printer) {
        const PageFrame frame(marks, printer);
        // The closing lines on a page of their own when the last picture would not fit
        // beside them.
        const bool closingApart = !pictures.isEmpty() && frame.lastBody().isEmpty();
        const int count = int(pictures.size()) + (closingApart ? 1 : 0);
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0 && !printer.newPage()) return false;
            frame.draw(p, int(i) + 1, count);
            if (i == pictures.size()) break;
            // Only the last page fits its picture above the closing lines.
            const QRect body = i + 1 == count ? frame.lastBody() : frame.body();
            const QPicture& picture = pictures[i];
            const QSize size = picture.boundingRect().size();
            if (size.isEmpty()) continue;
            const QSize fitted = size.scaled(body.size(), Qt::KeepAspectRatio);
            p.save();
            // Centred across the body, kept at its top. Example: a picture 300 wide at 96 dpi
            // fitted to 4800 pixels at 1200 dpi scales by 4800/300 × 96/1200 = 1.28.
            p.translate(body.left() + (body.width() - fitted.width()) / 2, body.top());
            // A picture plays scaled by the printer's resolution over its own.
            p.scale(double(fitted.width()) / size.width() * picture.logicalDpiX() /
                        printer.logicalDpiX(),
                    double(fitted.height()) / size.height() * picture.logicalDpiY() /
                        printer.logicalDpiY());
            p.drawPicture(-picture.boundingRect().topLeft(), picture);
            p.restore();
        }
        return true;
    };
    bool wide = false;
    for (const QPicture& picture : pictures)
        wide = wide || picture.boundingRect().width() > picture.boundingRect().height();
    return print(pages, pdfSuggestion, wide ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QPicture WindowPicture(QWidget* window, const QList<QWidget*>& leftOut, int height) {
    QList<QWidget*> hidden;
    // Only widgets hidden here are remembered, so those already hidden stay hidden afterwards.
    const auto hide = [&](QWidget* w) {
        if (!w->isHidden()) {
            w->hide();
            hidden.append(w);
        }
    };
    for (QWidget* w : leftOut) hide(w);
    QList<Graph*> charts;
    // Visible charts are kept out of the bitmap and drawn afterwards through their own render at
    // their places.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* g = dynamic_cast<Graph*>(child); g && !g->isHidden()) {
            charts.append(g);
            hide(g);
        }
    constexpr int scale = 3;  // pixels sharper than the screen's
    QImage img(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(window->palette().color(window->backgroundRole()));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        window->render(&p, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    for (QWidget* w : hidden) w->show();

    // A positive height keeps the top strip, capped at the window height; 0 or less keeps the
    // whole window.
    const QRect area = height > 0 ? QRect(0, 0, window->width(), std::min(height, window->height()))
                                  : window->rect();
    QPicture picture;
    QPainter p(&picture);
    p.drawImage(QRectF(area), img, QRectF(area.topLeft() * scale, area.size() * scale));
    for (Graph* g : charts) {
        const QRect r(g->mapTo(window, QPoint(0, 0)), g->size());
        if (area.contains(r)) g->render(p, QRectF(r));
    }
    p.end();
    picture.setBoundingRect(area);
    return picture;
}

}  // namespace platform
