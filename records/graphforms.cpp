#include "records/graphforms.h"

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
}  // namespace

void GraphWindow::build(int numSets, int chartWidth, const QString& title, const QString& next) {
    setWindowTitle(QStringLiteral("Relatórios"));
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
}

void GraphWindow::beginChart() {
    source_ = CurrentReportSource();
    Trail->setTrail(source_.trail);
    Graph1->put(Graph::FirstAssignment, QVariant());
    Graph1->put(Graph::DataReset, 9);
    Graph1->put(Graph::DrawMode, 0);
    Graph1->put(Graph::NumPoints, int(ReportCount));
    const bool long_ = ReportCount > 60;
    Graph1->put(Graph::TickEvery, long_ ? 10 : 1);
    Graph1->put(Graph::LabelEvery, long_ ? 60 : 5);
}

void GraphWindow::putTitle(const QString& prefix, const QString& joint) {
    const QDateTime date = platform::ParseGeneralDate(ReportDate);
    if (!date.isValid()) return;
    Graph1->put(Graph::GraphTitle,
                prefix + platform::Format(ReportSlot, QStringLiteral("#")) + joint +
                    platform::FormatDate(date, QStringLiteral("dd/mm/yy hh:mm")));
}

void GraphWindow::putValue(int set, int k, int i, double value) {
    if (unreadableAt(k, i)) return;
    Graph1->put(Graph::ThisSet, set);
    Graph1->put(Graph::ThisPoint, k + 1);
    Graph1->put(Graph::GraphData, value);
}

platform::PrintResult GraphWindow::print(bool withTemperature) {
    QList<GraphWindow*> windows;
    // The temperature page only when it shows the same load as this one.
    if (withTemperature && Form11::loaded() && Form11::get().source().load == source_.load)
        windows.append(&Form11::get());
    windows.append(this);
    QList<QWidget*> buttons;
    for (GraphWindow* w : windows) buttons << w->Command1 << w->Command2 << w->Command3;
    QList<QPicture> pages;
    // The trail goes to the foot of the last page, in words.
    for (GraphWindow* w : windows)
        pages.append(platform::WindowPicture(w, buttons, platform::px(kTrailTop)));
    return platform::PrintPictures(pages, ReportPdfPath(source_.file, QStringLiteral("grafico")),
                                   source_.marks);
}

void CloseGraphs() {
    Form12::unload();
    Form11::unload();
}

}  // namespace records

// --- Form11: temperatures ---------------------------------------------------------

Form11::Form11() {
    build(7, 9495, QStringLiteral("Grafico Temperatura x Tempo"), QStringLiteral("Próximo"));
    Label1 = new QLabel(QStringLiteral("Numero de Lote :"), this);
    setTwipsGeometry(Label1, 4680, 6120, 1575, 255);
    Text1 = new QLineEdit(this);
    Text1->setAccessibleDescription(Label1->text());
    Label1->setBuddy(Text1);
    setTwipsGeometry(Text1, 6360, 6000, 3135, 405);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Form11::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form11::Command3_Click);
}

static QString temperaturePrefix(int model) {
    static const char* names[] = {"KVS", "PRX-T", "GZO 1", "Terma", "GZO 2", "RT-58HW"};
    if (model < 1 || model > 6) return {};
    return QStringLiteral("Temperatura x Tempo ( mod %1 , contr ")
        .arg(QLatin1String(names[model - 1]));
}

void Form11::Form_Load() {
    Text1->setText(LotRecord[0]);
    if (Form13::loaded()) {
        Form13::get().Label3->show();
        platform::DoEvents();
    }
    platform::centreOnScreen(this);
    const bool terma = ReportModel == TERMA;
    Command1->setVisible(terma);
    Command3->setVisible(!terma);

    beginChart();
    if (const QString prefix = temperaturePrefix(ReportModel); !prefix.isEmpty())
        putTitle(prefix, QStringLiteral(")  executado em : "));
    Graph1->put(Graph::BottomTitle,
                ReportModel == GZO2
                    ? QStringLiteral("Tempo(min)  Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 "
                                     "Marrom=T5 Azul=T6 Cinza=T7")
                : ReportModel == RT58HW
                    ? QStringLiteral("Tempo(min x 10) Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 "
                                     "Marrom=T5 Azul=T6")
                    : QStringLiteral("Tempo(min)     Vermelho=T1  Verde=T2  Ciano=T3  "
                                     "Amarelo=T4  Marrom=T5  Azul=T6"));
    const int colours[] = {12, 10, 11, 14, 6, 1, 7};
    const int sets = ReportModel == GZO2 ? 7 : 6;
    for (int s = 1; s <= sets; ++s) {
        Graph1->put(Graph::ThisSet, s);
        Graph1->put(Graph::ColorData, colours[s - 1]);
    }
    const double scale = terma || ReportModel == RT58HW ? 10 : 1;
    for (int k = 0; k < ReportCount; ++k) {
        for (int s = 1; s <= 6; ++s)
            putValue(s, k, s - 1, records::valueAt(ReportT[s - 1], k) / scale);
        if (ReportModel == GZO2) putValue(7, k, 6, records::valueAt(ReportValue7, k));
    }
    Graph1->put(Graph::DrawMode, 2);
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
    build(2, 9615, QStringLiteral("Grafico Pressão x Tempo"), QStringLiteral("Anterior"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &Form12::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form12::Command3_Click);
}

static QString pressurePrefix(int model) {
    switch (model) {
        case KVS:
            return QStringLiteral("Pressão x Tempo ( mod KVS , contr ");
        case PRXT:
            return QStringLiteral("Pressão x Tempo ( mod PRX-T , contr ");
        case GZO1:
            return QStringLiteral("Pressão-Umidade/100 x Tempo ( mod GZO 1 , contr ");
        case GZO2:
            return QStringLiteral("Pressão x Tempo ( mod GZO 2 , contr ");
        case RT58HW:
            return QStringLiteral("Umidade x Tempo ( mod RT-58HW , contr ");
        default:
            return {};
    }
}

void Form12::Form_Load() {
    platform::centreOnScreen(this);
    beginChart();
    if (const QString prefix = pressurePrefix(ReportModel); !prefix.isEmpty())
        putTitle(prefix, QStringLiteral(") em : "));
    // The time axis title names the colours, as on the temperature graph.
    if (ReportModel == RT58HW || ReportModel == GZO2) {
        Graph1->put(Graph::BottomTitle, ReportModel == RT58HW
                                            ? QStringLiteral("Tempo (min x 10)     Azul=Umidade")
                                            : QStringLiteral("Tempo (min)     Azul=Pint"));
        Graph1->put(Graph::ThisSet, 1);
        Graph1->put(Graph::ColorData, 9);
        for (int k = 0; k < ReportCount; ++k) {
            if (ReportModel == RT58HW)
                putValue(1, k, 6, records::valueAt(ReportValue7, k));
            else
                putValue(1, k, 7, records::valueAt(ReportPint, k) / 100);
        }
    } else {
        Graph1->put(Graph::BottomTitle,
                    ReportModel == GZO1
                        ? QStringLiteral("Tempo (min)     Vermelho=Umidade/100  Azul=Pint")
                        : QStringLiteral("Tempo (min)     Vermelho=Pext  Azul=Pint"));
        Graph1->put(Graph::ThisSet, 1);
        Graph1->put(Graph::ColorData, 12);
        Graph1->put(Graph::ThisSet, 2);
        Graph1->put(Graph::ColorData, 9);
        for (int k = 0; k < ReportCount; ++k) {
            putValue(1, k, 6, records::valueAt(ReportValue7, k) / 100.0);
            putValue(2, k, 7, records::valueAt(ReportPint, k) / 100);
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

void Form12::Command3_Click() {
    Form11::get().show();
}
