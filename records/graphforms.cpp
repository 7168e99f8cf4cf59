/*
 * Builds the two graph windows of a loaded cycle on one shared base. build lays out the chart, the
 * buttons, the trail band and the signature buttons. beginChart resets the chart from the current
 * report source and sets the time axis from the file's layout, and each Form_Load then puts
 * titles, colours and values through putValue before switching DrawMode to 2. Form11 and Form12
 * reach each other through Command3, either Cancela unloads both, and printing turns the windows
 * into pictures without their buttons.
 */
#include "records/graphforms.h"

#include "accounts/session.h"
#include "accounts/store.h"
#include "platform/events.h"
#include "platform/format.h"
#include "records/form13.h"
#include "records/reports.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;
using platform::Graph;
using platform::setTwipsGeometry;

namespace records {

namespace {
// Below the buttons' row: the printed picture ends above it.
constexpr int kTrailTop = 6600;
// The signature row sits one trail band plus a 120-twip gap below the trail's top.
constexpr int kSignTop = kTrailTop + TrailPanel::kHeight + 120;
}  // namespace

void GraphWindow::build(int numSets, int chartWidth, const QString& title, const QString& next) {
    setWindowTitle(QStringLiteral("Relatórios"));
    // Width is the chart plus a 120-twip left and a 240-twip right margin; the height stops below
    // the trail band, and beginChart grows it when accounts are on.
    setFixedSize(platform::px(120 + chartWidth + 240),
                 platform::px(kTrailTop + TrailPanel::kHeight + 120));
    Graph1 = new Graph(numSets, title, QStringLiteral("Tempo ( min )"), this);
    setTwipsGeometry(Graph1, 120, 0, chartWidth, 5895);
    Command2 = new QPushButton(QStringLiteral("Cancela"), this);
    setTwipsGeometry(Command2, 240, 6000, 1215, 375);
    Command3 = new QPushButton(next, this);
    setTwipsGeometry(Command3, 1680, 6000, 1215, 375);
    Command1 = new QPushButton(QStringLiteral("Imprime"), this);
    setTwipsGeometry(Command1, 3120, 6000, 1215, 375);
    Trail = new TrailPanel(this, kTrailTop);
    Sign =
        new SignButtons(this, 240, kSignTop, source_, [this] { Trail->setTrail(source_.trail); });
}

void GraphWindow::beginChart() {
    // The signatures' row only where accounts are: otherwise the window as it always was.
    setFixedHeight(platform::px(kTrailTop + TrailPanel::kHeight + 120 +
                                (accounts::Enabled() ? SignButtons::kHeight + 120 : 0)));
    // The source is taken first so the trail, the printout, the lot and the shading all belong to
    // this window's file, even after the buffers load another one.
    source_ = CurrentReportSource();
    Trail->setTrail(source_.trail);
    Graph1->put(Graph::FirstAssignment, QVariant());
    Graph1->put(Graph::DataReset, 9);
    // Drawing mode 0 while points go in; each Form_Load sets 2 once every value is placed.
    Graph1->put(Graph::DrawMode, 0);
    Graph1->put(Graph::NumPoints, int(ReportCount));
    // Record k at the numeric report's time of it, in records: the washer's first at 0.
    const DataLayout& layout = dataLayout(ReportModel);
    // First x is firstMinute divided by ticksPerRecord, so record k plots at firstX + k; for
    // example firstMinute 4 and ticksPerRecord 2 give firstX 2.
    Graph1->setFirstX(double(layout.firstMinute) / layout.ticksPerRecord);
    // More than 60 records: a tick every 10 and a label every 60; otherwise a tick every 1 and a
    // label every 5.
    const bool long_ = ReportCount > 60;
    Graph1->put(Graph::TickEvery, long_ ? 10 : 1);
    Graph1->put(Graph::LabelEvery, long_ ? 60 : 5);
    putSilences();
}

void GraphWindow::putSilences() {
    // Record k stands firstMinute + k × ticksPerRecord minutes after the header's time, at
    // the graph's first x + k.
    const QDateTime start = platform::ParseGeneralDate(ReportDate);
    const DataLayout& layout = dataLayout(ReportModel);
    QList<Graph::Span> spans;
    const QStringList& ends = source_.trail.silences;
    // Silences come as start/end pairs: a lone last entry is ignored, and no span is drawn when
    // the header's date cannot be read.
    for (qsizetype i = 0; start.isValid() && i + 1 < ends.size(); i += 2) {
        const auto point = [&](const QString& hhmm) {
            const QTime t = QTime::fromString(hhmm, QStringLiteral("hh:mm"));
            const int minutes =
                t.hour() * 60 + t.minute() - start.time().hour() * 60 - start.time().minute();
            // Adding 1440 before the modulo carries a silence past midnight: start 23:50 and a
            // time of 00:10 give 10 − 1430 = −1420, then 20 minutes; with firstMinute 0 and
            // ticksPerRecord 2 that is firstX + 10.
            return double((minutes + 1440) % 1440 - layout.firstMinute) / layout.ticksPerRecord +
                   Graph1->firstX();
        };
        // A pair with either time unreadable is skipped whole; the loop still steps by two, so
        // later pairs keep their alignment.
        if (!QTime::fromString(ends[i], QStringLiteral("hh:mm")).isValid() ||
            !QTime::fromString(ends[i + 1], QStringLiteral("hh:mm")).isValid())
            continue;
        spans.append({point(ends[i]), point(ends[i + 1]), SilenceText(ends[i], ends[i + 1])});
    }
    Graph1->setSpans(spans);
}

void GraphWindow::putTitle(const QString& prefix, const QString& joint) {
    const QDateTime date = platform::ParseGeneralDate(ReportDate);
    // Returning before the put leaves any earlier title in place.
    if (!date.isValid()) return;
    Graph1->put(Graph::GraphTitle,
                prefix + platform::Format(ReportSlot, QStringLiteral("#")) + joint +
                    platform::FormatDate(date, QStringLiteral("dd/mm/yy hh:mm")));
}

void GraphWindow::putValue(int set, int k, int i, double value) {
    // A value the file could not give leaves that point unset; points count from 1, hence k + 1.
    if (unreadableAt(k, i)) return;
    Graph1->put(Graph::ThisSet, set);
    Graph1->put(Graph::ThisPoint, k + 1);
    Graph1->put(Graph::GraphData, value);
}

platform::PrintResult GraphWindow::print(bool withTemperature) {
    // Without the reports permission nothing is pictured or printed.
    if (!accounts::Check(accounts::Action::Reports, QStringLiteral("Relatórios → Imprime")))
        return platform::PrintResult::NotPrinted;
    QList<GraphWindow*> windows;
    // The temperature page only when it shows the same load as this one.
    if (withTemperature && Form11::loaded() && Form11::get().source().load == source_.load)
        windows.append(&Form11::get());
    windows.append(this);
    QList<QWidget*> buttons;
    // Every window's buttons are left out of every picture, not just those of the window pictured.
    for (GraphWindow* w : windows) buttons << w->Command1 << w->Command2 << w->Command3;
    QList<QPicture> pages;
    // The trail goes to the foot of the last page, in words.
    for (GraphWindow* w : windows)
        pages.append(platform::WindowPicture(w, buttons, platform::px(kTrailTop)));
    // The lot as typed, in words on every page: the window's own box prints as pixels.
    platform::PageMarks marks = source_.marks;
    // The lot comes from Form11's box when it shows this load, else the lot typed for this file,
    // else the file's own.
    const QString lot = Form11::loaded() && Form11::get().source().load == source_.load
                            ? Form11::get().Text1->text().trimmed()
                            : TypedLot(source_.file).value_or(source_.lot).trimmed();
    // The lot line goes second in the page head, after its first line.
    marks.head.insert(1, QStringLiteral("Numero de Lote : ") + lot);
    return JournalPrint(platform::PrintPictures(
                            pages, ReportPdfPath(source_.file, QStringLiteral("grafico")), marks),
                        QStringLiteral("gráfico"), source_.file);
}

void CloseGraphs() {
    Form12::unload();
    Form11::unload();
}

}  // namespace records

// --- Form11: temperatures ---------------------------------------------------------

Form11::Form11() {
    // Seven series: six temperatures and a seventh used only when the layout plots it.
    build(7, 9495, QStringLiteral("Grafico Temperatura x Tempo"), QStringLiteral("Próximo"));
    Label1 = new QLabel(QStringLiteral("Numero de Lote :"), this);
    setTwipsGeometry(Label1, 4680, 6120, 1575, 255);
    Text1 = new QLineEdit(this);
    Text1->setAccessibleDescription(Label1->text());
    Label1->setBuddy(Text1);
    setTwipsGeometry(Text1, 6360, 6000, 3135, 405);
    // Each edit is stored against this window's file, so the numeric report's CSV export picks up
    // the same lot.
    connect(Text1, &QLineEdit::textEdited, this,
            [this](const QString& lot) { records::SetTypedLot(source().file, lot); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Form11::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form11::Command3_Click);
}

void Form11::Form_Load() {
    Text1->setText(LotRecord[0]);
    // The wait label is shown and events run so it paints before the chart is built.
    if (Form13::loaded()) {
        Form13::get().Label3->show();
        platform::DoEvents();
    }
    platform::centreOnScreen(this);
    const DataLayout& layout = dataLayout(ReportModel);
    // Without a pressure graph this window prints alone.
    Command1->setVisible(!layout.hasPressureGraph());
    Command3->setVisible(layout.hasPressureGraph());

    beginChart();
    if (layout.temperatureTitle)
        putTitle(QString::fromUtf8(layout.temperatureTitle), QStringLiteral(")  executado em : "));
    Graph1->put(Graph::BottomTitle, QString::fromUtf8(layout.temperatureLegend));
    Graph1->setValueTitle(QString::fromUtf8(kTemperatureAxis));
    const int colours[] = {12, 10, 11, 14, 6, 1, 7};
    const int sets = layout.plotsTemp7() ? 7 : 6;
    for (int s = 1; s <= sets; ++s) {
        Graph1->put(Graph::ThisSet, s);
        Graph1->put(Graph::ColorData, colours[s - 1]);
    }
    // Temperatures in tenths are divided by 10, 853 becoming 85.3; the seventh series is never
    // scaled.
    const double scale = layout.tenths ? 10 : 1;
    for (int k = 0; k < ReportCount; ++k) {
        for (int s = 1; s <= 6; ++s)
            putValue(s, k, s - 1, records::valueAt(ReportT[s - 1], k) / scale);
        // The seventh series reads value index 6 for its readability check.
        if (layout.plotsTemp7()) putValue(7, k, 6, records::valueAt(ReportValue7, k));
    }
    Graph1->put(Graph::DrawMode, 2);
    // Hidden only after DrawMode 2, once the chart is complete.
    if (Form13::loaded()) Form13::get().Label3->hide();
}

platform::PrintResult Form11::Command1_Click() {
    return print(false);
}

void Form11::Command2_Click() {
    records::CloseGraphs();
}

void Form11::Command3_Click() {
    Form12::get().show();
}

// --- Form12: pressures or humidity ------------------------------------------------

Form12::Form12() {
    // Two series are reserved; the colours and values come from the layout's pressure series.
    build(2, 9615, QStringLiteral("Grafico Pressão x Tempo"), QStringLiteral("Anterior"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Form12::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form12::Command3_Click);
}

void Form12::Form_Load() {
    platform::centreOnScreen(this);
    beginChart();
    const DataLayout& layout = dataLayout(ReportModel);
    if (layout.pressureTitle)
        putTitle(QString::fromUtf8(layout.pressureTitle), QStringLiteral(") em : "));
    // The time axis title names the colours, as on the temperature graph.
    if (layout.pressureLegend)
        Graph1->put(Graph::BottomTitle, QString::fromUtf8(layout.pressureLegend));
    Graph1->setValueTitle(QString::fromUtf8(layout.pressureAxis));
    for (std::size_t n = 0; n < layout.pressureSeries.size(); ++n) {
        Graph1->put(Graph::ThisSet, int(n + 1));
        Graph1->put(Graph::ColorData, layout.pressureSeries[n].colour);
    }
    for (int k = 0; k < ReportCount; ++k) {
        for (std::size_t n = 0; n < layout.pressureSeries.size(); ++n) {
            const GraphSeries& series = layout.pressureSeries[n];
            // The series' value index picks both the readability check and the value, divided by
            // its divisor: 1234 over 100 plots as 12.34.
            putValue(int(n + 1), k, series.value,
                     records::reportValue(series.value, k) / series.divisor);
        }
    }
    Graph1->put(Graph::DrawMode, 2);
}

platform::PrintResult Form12::Command1_Click() {
    return print(true);
}

void Form12::Command2_Click() {
    records::CloseGraphs();
}

// Anterior goes back to the temperature window.
void Form12::Command3_Click() {
    Form11::get().show();
}
