#include "records/form3.h"

#include <QFontDatabase>
#include <QTextBlock>

#include "accounts/session.h"
#include "platform/events.h"
#include "records/form13.h"
#include "records/reports.h"
#include "records/summary.h"

using platform::setTwipsGeometry;

namespace {
// Below the trail's band; lines beyond its height scroll.
constexpr int kSummaryTop = 6735 + records::TrailPanel::kHeight + 120;
constexpr int kSummaryHeight = 2400;  // twips
}  // namespace

Form3::Form3() {
    setWindowTitle(QStringLiteral("Relatório Numérico"));
    setFixedSize(platform::px(10215), platform::px(kSummaryTop + kSummaryHeight + 120));
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSize(9);
    Text1->setFont(mono);
    Text1->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 8);
    Text1->setAccessibleName(QStringLiteral("Relatório Numérico"));
    setTwipsGeometry(Text1, 120, 120, 9975, 5895);
    Command3 = new QPushButton(QStringLiteral("Exporta CSV"), this);
    setTwipsGeometry(Command3, 5520, 6240, 1455, 375);
    Command2 = new QPushButton(QStringLiteral("Ok"), this);
    setTwipsGeometry(Command2, 7320, 6240, 1215, 375);
    Command1 = new QPushButton(QStringLiteral("Imprime"), this);
    setTwipsGeometry(Command1, 8880, 6240, 1215, 375);
    Trail = new records::TrailPanel(this, 6735);
    Sign = new records::SignButtons(this, 120, 6240, source_,
                                    [this] { Trail->setTrail(source_.trail); });
    Summary = new QPlainTextEdit(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setReadOnly(true);
    Summary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Summary->setFont(mono);
    Summary->setAccessibleName(records::kSummaryTitle);
    setTwipsGeometry(Summary, 120, kSummaryTop, 9975, kSummaryHeight);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void Form3::Form_Load() {
    platform::centreOnScreen(this);
    if (Form13::loaded()) {
        Form13::get().Label3->show();
        platform::DoEvents();
    }
    source_ = records::CurrentReportSource();
    ZUNO1::ReportText = records::BuildReport();
    text_ = ZUNO1::ReportText;
    Text1->setPlainText(QString(text_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    markRows();
    Trail->setTrail(source_.trail);
    summary_ = records::CycleSummary(source_).join(QLatin1Char('\n'));
    Summary->setPlainText(summary_);
    if (Form13::loaded()) Form13::get().Label3->hide();
}

// A row the trail or the file puts in doubt stands out where it is, its words after it.
void Form3::markRows() {
    QList<QTextEdit::ExtraSelection> marks;
    for (QTextBlock b = Text1->document()->begin(); b.isValid(); b = b.next()) {
        if (!b.text().contains(records::kRowMarker)) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(b);
        mark.format.setBackground(QColor(0xff, 0xe0, 0xe0));
        mark.format.setForeground(QColor(0xa0, 0, 0));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
    }
    Text1->setExtraSelections(marks);
}

// The text and the name come from this window's own file; the printout is taken at
// once, so the window may close or be rebuilt while a PDF name is asked for.
platform::PrintResult Form3::Command1_Click() {
    if (!accounts::Check(accounts::Action::Reports, QStringLiteral("Relatórios → Imprime")))
        return platform::PrintResult::NotPrinted;
    return records::JournalPrint(
        platform::PrintText(summary_ + QStringLiteral("\n\n") + text_,
                            records::ReportPdfPath(source_.file, QStringLiteral("numerico")),
                            source_.marks),
        QStringLiteral("numérico"), source_.file);
}

void Form3::Command2_Click() {
    unload();
}

// Every load rebuilds this window: the buffers hold its file.
bool Form3::Command3_Click() {
    if (!accounts::Check(accounts::Action::Reports, QStringLiteral("Relatórios → Exporta CSV")))
        return false;
    // The lot as typed on a graph of the same file, else as the file has it.
    const QString lot = records::TypedLot(source_.file).value_or(source_.lot).trimmed();
    return records::ExportCsv(records::BuildCsv(source_, lot), source_.file);
}
