// The graph windows' charts after their dispatch calls, the file selection window, and
// printing: pages as PDF, and a printout that cannot go to a printer.
#include <QAccessible>
#include <QChart>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QXYSeries>
#include <QXmlStreamReader>

#include "platform/events.h"
#include "reportfixture.h"

using namespace ZUNO1;
using platform::Graph;

namespace {

// Record k has first value 100+k, so series 1 rises by one per record; values 6 and 7 (200+k and
// -10+k) feed the pressure graph.
QList<QList<int>> kvsRecords(int n) {
    QList<QList<int>> out;
    for (int k = 0; k < n; ++k) out.append({100 + k, 101, 102, 103, 104, 105, 200 + k, -10 + k});
    return out;
}

QList<double> ys(const QList<QPointF>& points) {
    QList<double> out;
    for (const QPointF& p : points) out << p.y();
    return out;
}

// Page objects are counted by "/Type /Page" followed by something other than 's', so the "/Pages"
// tree node is excluded. An unreadable file gives -1.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

}  // namespace

TEST_F(ReportTest, TemperatureChartAfterItsDispatchCalls) {
    struct Case {
        const char* name;
        QByteArray file;
        QString title;
        QString bottom;
        QList<int> colours;  // series 1..7, -1 unset
        QList<double> series1;
        bool series7;
        // Expected tick and label spacing: 60 records give 1 and 5, while one more record switches
        // to 10 and 60.
        int tick, label;
        QString lot;  // in the lot box
    };
    // Sixty and sixty-one records sit on either side of the change in time axis spacing.
    QList<QList<int>> sixty = kvsRecords(60), sixtyOne = kvsRecords(61);
    // Bottom title of the six-temperature models, each curve named by its colour.
    const QString dflt =
        "Tempo(min)     Vermelho=T1  Verde=T2  Ciano=T3  Amarelo=T4  Marrom=T5  Azul=T6";
    QList<double> rising60, rising61;  // the first column of sixty and sixtyOne
    for (int k = 0; k < 61; ++k) {
        if (k < 60) rising60 << 100 + k;
        rising61 << 100 + k;
    }
    // What the lot box holds when the file carries no lot.
    const QString noLot(11, ' ');
    // RT-58HW and TERMA first values are tenths, so 655 is drawn as 65.5 and 1257 as 125.7. The
    // RT-58HW lot "L7         " shows as "7          ". A date like "ontem" keeps the generic
    // title.
    const Case cases[] = {
        {"KVS, 60 records",
         header(1, 1) + rows(sixty),
         "Temperatura x Tempo ( mod KVS , contr 1)  executado em : 10/12/04 14:35",
         dflt,
         {12, 10, 11, 14, 6, 1, 0},
         rising60,
         false,
         1,
         5,
         noLot},
        {"KVS, 61 records",
         header(1, 1) + rows(sixtyOne),
         "Temperatura x Tempo ( mod KVS , contr 1)  executado em : 10/12/04 14:35",
         dflt,
         {12, 10, 11, 14, 6, 1, 0},
         rising61,
         false,
         10,
         60,
         noLot},
        {"GZO2, seven curves",
         header(5, 5) + rows({{60, 61, 62, 63, 64, 65, 66, 30}}),
         "Temperatura x Tempo ( mod GZO 2 , contr 5)  executado em : 10/12/04 14:35",
         "Tempo(min)  Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 Marrom=T5 Azul=T6 Cinza=T7",
         {12, 10, 11, 14, 6, 1, 7},
         {60},
         true,
         1,
         5,
         noLot},
        {"RT-58HW, tenths",
         header(6, 6, "L7         ") + rows({{655, 1, 2, 3, 4, 5, 40}, {660, 1, 2, 3, 4, 5, 41}}),
         "Temperatura x Tempo ( mod RT-58HW , contr 6)  executado em : 10/12/04 14:35",
         "Tempo(min x 10) Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 Marrom=T5 Azul=T6",
         {12, 10, 11, 14, 6, 1, 0},
         {65.5, 66.0},
         false,
         1,
         5,
         "7          "},
        {"TERMA, tenths",
         header(4, 4) + rows({{1257, 1, 2, 3, 4, 5}}),
         "Temperatura x Tempo ( mod Terma , contr 4)  executado em : 10/12/04 14:35",
         dflt,
         {12, 10, 11, 14, 6, 1, 0},
         {125.7},
         false,
         1,
         5,
         noLot},
        {"a date that cannot be read leaves the title",
         header(2, 2, {}, "ontem") + rows({{1, 2, 3, 4, 5, 6, 7, 8}}),
         "Grafico Temperatura x Tempo",
         dflt,
         {12, 10, 11, 14, 6, 1, 0},
         {1},
         false,
         1,
         5,
         noLot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the graphs each case makes the windows build afresh, which the builds() check of
        // 1 relies on.
        records::CloseGraphs();
        ASSERT_TRUE(load("041210A1.KVS", c.file));
        Form11& f = Form11::get();
        const Graph& g = *f.Graph1;
        // All seven sets always exist; one a model does not use just gets no points.
        EXPECT_EQ(g.numSets(), 7);
        // ReportCount is the record count the load leaves in the shared report state.
        EXPECT_EQ(g.numPoints(), ReportCount);
        EXPECT_EQ(g.title(), c.title);
        EXPECT_EQ(g.bottomTitle(), c.bottom);
        EXPECT_EQ(g.accessibleName(), c.title);  // a screen reader reads the legend too
        EXPECT_EQ(g.accessibleDescription(), c.bottom);
        // Set 7 has colour 0 unless the model draws a seventh curve, as GZO2 does with 7.
        for (int s = 1; s <= 7; ++s) EXPECT_EQ(g.colour(s), c.colours[s - 1]) << s;
        EXPECT_EQ(ys(g.drawnPoints(1)), c.series1);
        // The first record where the numeric report and the CSV put it: minute 1, the
        // washer's at 0 of its tens of minutes.
        EXPECT_EQ(g.drawnPoints(1).first().x(), ReportModel == RT58HW ? 0 : 1);
        // Every temperature set holds one point per record, not only set 1.
        for (int s = 2; s <= 6; ++s) EXPECT_EQ(g.drawnPoints(s).size(), ReportCount);
        EXPECT_EQ(g.drawnPoints(7).size(), c.series7 ? ReportCount : 0);
        // The same spacing values as on the tick and label fields above, read back from the built
        // chart.
        EXPECT_EQ(g.tickEvery(), c.tick);
        EXPECT_EQ(g.labelEvery(), c.label);
        EXPECT_EQ(g.builds(), 1);  // drawn once, at drawing mode 2
        EXPECT_EQ(f.Text1->text(), c.lot);
        // Only TERMA shows the graph's own Imprime; the others show Próximo to reach the pressure
        // graph, which TERMA does not have.
        EXPECT_EQ(f.Command1->isVisibleTo(&f), ReportModel == TERMA);
        EXPECT_EQ(f.Command3->isVisibleTo(&f), ReportModel != TERMA);
    }
    // After the loop the window still shows the last case, whose file has no lot.
    EXPECT_EQ(Form11::get().Text1->text(), QString(11, ' '));
}

TEST_F(ReportTest, PressureChartAfterItsDispatchCalls) {
    struct Case {
        const char* name;
        QByteArray file;
        QString title;
        QString bottom;
        int colour1, colour2;
        QList<double> series1, series2;
    };
    // KVS pressures come from record values 6 and 7 over 100, so 210 and -51 give 2.10 and -0.51.
    // GZO1's 65 is humidity over 100, giving 0.65. GZO2 and RT-58HW draw a single blue curve and
    // leave set 2 empty with colour 0.
    const Case cases[] = {
        {"KVS: outer and inner pressure",
         header(1, 1) + rows({{1, 2, 3, 4, 5, 6, 210, -51}}),
         "Pressão x Tempo ( mod KVS , contr 1) em : 10/12/04 14:35",
         "Tempo (min)     Vermelho=Pext  Azul=Pint",
         12,
         9,
         {2.10},
         {-0.51}},
        {"PRX-T",
         header(2, 2) + rows({{1, 2, 3, 4, 5, 6, 100, 200}}),
         "Pressão x Tempo ( mod PRX-T , contr 2) em : 10/12/04 14:35",
         "Tempo (min)     Vermelho=Pext  Azul=Pint",
         12,
         9,
         {1.0},
         {2.0}},
        {"GZO1: humidity / 100 beside the inner pressure",
         header(3, 3) + rows({{1, 2, 3, 4, 5, 6, 65, -80}}),
         "Pressão-Umidade/100 x Tempo ( mod GZO 1 , contr 3) em : 10/12/04 14:35",
         "Tempo (min)     Vermelho=Umidade/100  Azul=Pint",
         12,
         9,
         {0.65},
         {-0.80}},
        {"GZO2: inner pressure only",
         header(5, 5) + rows({{1, 2, 3, 4, 5, 6, 66, 30}}),
         "Pressão x Tempo ( mod GZO 2 , contr 5) em : 10/12/04 14:35",
         "Tempo (min)     Azul=Pint",
         9,
         0,
         {0.30},
         {}},
        {"RT-58HW: humidity",
         header(6, 6) + rows({{1, 2, 3, 4, 5, 6, 45}, {1, 2, 3, 4, 5, 6, 47}}),
         "Umidade x Tempo ( mod RT-58HW , contr 6) em : 10/12/04 14:35",
         "Tempo (min x 10)     Azul=Umidade",
         9,
         0,
         {45, 47},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records::CloseGraphs();
        ASSERT_TRUE(load("041210A1.KVS", c.file));
        Form11::get().Command3->click();  // "Próximo"
        // Próximo must have opened the pressure window.
        ASSERT_TRUE(Form12::loaded());
        const Graph& g = *Form12::get().Graph1;
        EXPECT_EQ(g.numSets(), 2);
        EXPECT_EQ(g.title(), c.title);
        EXPECT_EQ(g.bottomTitle(), c.bottom);
        EXPECT_EQ(g.colour(1), c.colour1);
        EXPECT_EQ(g.colour(2), c.colour2);
        const QList<double> s1 = ys(g.drawnPoints(1)), s2 = ys(g.drawnPoints(2));
        ASSERT_EQ(s1.size(), c.series1.size());
        // Values come from division, so they are compared as doubles rather than exactly.
        for (int i = 0; i < s1.size(); ++i) EXPECT_DOUBLE_EQ(s1[i], c.series1[i]);
        ASSERT_EQ(s2.size(), c.series2.size());
        for (int i = 0; i < s2.size(); ++i) EXPECT_DOUBLE_EQ(s2[i], c.series2[i]);
        EXPECT_EQ(g.builds(), 1);
    }
    // "Anterior" and "Próximo" again do not rebuild; "Cancela" closes both.
    Form12::get().Command3->click();
    Form11::get().Command3->click();
    // Going back and forth must reuse the built chart.
    EXPECT_EQ(Form12::get().Graph1->builds(), 1);
    Form12::get().Command2->click();
    EXPECT_FALSE(Form11::loaded());
    EXPECT_FALSE(Form12::loaded());
}

TEST_F(ReportTest, EmptyAndTwoDayCyclesDraw) {
    // A header with no records must still open both graphs, each empty.
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1)));
    Form11::get().Command3->click();
    EXPECT_TRUE(Form11::get().Graph1->drawnPoints(1).isEmpty());
    EXPECT_TRUE(Form12::get().Graph1->drawnPoints(1).isEmpty());
    records::CloseGraphs();

    QList<QList<int>> twoDays;
    // 2881 records, more than two days at one per minute. Each value cycles with its own period,
    // so the curves are not flat.
    for (int k = 0; k < 2881; ++k)
        twoDays.append({20 + k % 115, 30 + k % 100, 40 + k % 90, 50 + k % 80, 60 + k % 70,
                        70 + k % 60, 100 + k % 150, -90 + k % 300});
    ASSERT_TRUE(load("041210B1.KVS", header(1, 1) + rows(twoDays)));
    Form11& f = Form11::get();
    // Shown before the screenshot so the saved image has a laid-out window.
    f.show();
    EXPECT_EQ(f.Graph1->drawnPoints(6).size(), 2881);
    // A cycle this long keeps labels every 60, as the 61-record case does.
    EXPECT_EQ(f.Graph1->labelEvery(), 60);
    // The saved image is for looking at; nothing here checks it.
    testing_support::savePng(&f, "Form11_two_days");
}

TEST_F(ReportTest, ALongSeriesIsThinnedForTheScreenKeepingItsPeaks) {
    // One set; the first constructor argument is the number of sets, as set 3 is refused with two
    // sets below.
    Graph g(1, "t", "b");
    g.resize(600, 400);
    // Twenty thousand points on a baseline of 100 to 106, with one peak of 500 at point 12345 and
    // one trough of -40 at point 777.
    const int n = 20000;
    g.put(Graph::NumPoints, n);
    for (int p = 1; p <= n; ++p) {
        g.put(Graph::ThisPoint, p);
        g.put(Graph::GraphData, p == 12345 ? 500.0 : p == 777 ? -40.0 : 100.0 + p % 7);
    }
    // Nothing is built until drawing mode 2.
    g.put(Graph::DrawMode, 2);
    // drawnPoints keeps every stored point, while the chart's series holds fewer than n/4 of them.
    EXPECT_EQ(g.drawnPoints(1).size(), n);
    const auto* shown = static_cast<QXYSeries*>(g.chart()->series().first());
    EXPECT_LT(shown->count(), n / 4);
    const QList<QPointF> points = shown->points();
    const QList<double> y = ys(points);
    // Thinning must keep the single peak and trough, the first and last x, and the x order.
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 500.0);
    EXPECT_EQ(*std::min_element(y.begin(), y.end()), -40.0);
    EXPECT_EQ(points.first().x(), 1);
    EXPECT_EQ(points.last().x(), n);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
}

TEST_F(ReportTest, ChartRejectsWhatItCannotHold) {
    Graph g(2, "t", "b");
    // Set 3 does not exist in a two-set chart.
    EXPECT_FALSE(g.put(Graph::ThisSet, 3));
    EXPECT_FALSE(g.put(Graph::GraphData, 1.0));  // no points yet
    EXPECT_TRUE(g.put(Graph::NumPoints, 2));
    // Point 3 is beyond the two points declared.
    EXPECT_FALSE(g.put(Graph::ThisPoint, 3));
    // Colour codes run from 0 to 15, the range CurveColour is checked over below, so 16 is
    // refused.
    EXPECT_FALSE(g.put(Graph::ColorData, 16));
    EXPECT_FALSE(g.put(Graph::GraphData, QString("x")));
    // An unknown property number is refused rather than ignored.
    EXPECT_FALSE(g.put(99, 1));
    EXPECT_TRUE(g.put(Graph::ThisPoint, 2));
    EXPECT_TRUE(g.put(Graph::GraphData, 5.0));
    EXPECT_TRUE(g.drawnPoints(1).isEmpty());  // stored, not drawn, at mode 0
    EXPECT_TRUE(g.put(Graph::DrawMode, 2));
    EXPECT_EQ(ys(g.drawnPoints(1)), QList<double>{5});  // point 1 was never given a value
    // DataReset drops the stored values, so the next drawing shows none.
    EXPECT_TRUE(g.put(Graph::DataReset, 9));
    EXPECT_TRUE(g.put(Graph::DrawMode, 2));
    EXPECT_TRUE(g.drawnPoints(1).isEmpty());
}

TEST_F(ReportTest, FileSelectionListsTheDataFiles) {
    // notas.txt and the .bak copy must not be listed. The list comes sorted by name, and the
    // lower-case "gzo" extension is accepted.
    for (const char* name : {"041210B1.KVS", "041210A1.KVS", "041210A3.gzo", "041210A6.HW",
                             "041210A4.TER", "041210A2.PRX", "notas.txt", "041210A1.KVS.bak"})
        write(name, header(1, 1));
    Form13& f = Form13::get();
    EXPECT_EQ(f.windowTitle(), "Seleção de Arquivo de Relatório");
    const QString label2 = f.Label2->text();
    EXPECT_EQ(label2, Form13::label2Text());
    EXPECT_TRUE(
        label2.contains("controlador ." + QString(31, ' ') + "A extensão do arquivo , indica"));
    EXPECT_TRUE(label2.startsWith("O nome do arquivo de registro é composto pela data inicial"));
    EXPECT_TRUE(label2.endsWith("a quem pertencem os registros ."));
    QStringList listed;
    for (int i = 0; i < f.File1->count(); ++i) listed << f.File1->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"041210A1.KVS", "041210A2.PRX", "041210A3.gzo", "041210A4.TER",
                                   "041210A6.HW", "041210B1.KVS"}));
    // With nothing selected, Label1 shows just the folder, trailing backslash included.
    EXPECT_EQ(f.Label1->text(), "C:\\ZUNO\\");
    EXPECT_FALSE(f.Label3->isVisibleTo(&f));

    // Nothing selected: told, no window.
    f.Command1->click();
    EXPECT_EQ(messageTexts(), QStringList{records::NoFileText()});
    EXPECT_FALSE(Form3::loaded() || Form11::loaded());

    // Selecting an item puts the folder and the name together in Label1.
    ASSERT_TRUE(f.select("041210B1.KVS"));
    EXPECT_EQ(f.Label1->text(), "C:\\ZUNO\\041210B1.KVS");

    // A file recorded while the window is open is listed when it is shown again.
    write("041210C1.KVS", header(1, 1));
    f.show();
    EXPECT_TRUE(!f.File1->findItems("041210C1.KVS", Qt::MatchExactly).isEmpty());
    // The refresh on showing keeps the selection.
    EXPECT_EQ(f.selectedName(), "041210B1.KVS");

    // The data path changed meanwhile: the list and the path shown are the new folder's.
    QTemporaryDir other;
    QFile same(other.filePath("041210B1.KVS"));
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    // DataPath is the shared data folder; the empty B1.KVS there lets the selection stay on a name
    // that still exists.
    DataPath = other.path();
    f.refreshList();  // as on the window's next activation
    EXPECT_EQ(f.File1->count(), 1);
    // A folder without a drive letter is joined with '/'.
    EXPECT_EQ(f.Label1->text(), other.path() + "/041210B1.KVS");
    DataPath = "/nao/existe";
    f.refreshList();
    // A folder that does not exist lists nothing, and Label1 falls back to the bare folder.
    EXPECT_EQ(f.File1->count(), 0);
    EXPECT_EQ(f.Label1->text(), "/nao/existe");
}

TEST_F(ReportTest, OkOpensTheChosenReportAndAnOpenOneFollowsTheNewFile) {
    write("041210A1.KVS", header(1, 1) + rows({{111, 1, 1, 1, 1, 1, 100, 100}}));
    write("041210A2.PRX", header(2, 2) + rows({{222, 2, 2, 2, 2, 2, 200, 200}}));
    Form13& f = Form13::get();
    f.show();

    // ReportKind 1 means Ok opens the numeric report, Form3.
    ReportKind = 1;
    ASSERT_TRUE(f.select("041210A1.KVS"));
    // Activating an item, as a double click does, counts as Ok.
    emit f.File1->itemActivated(f.File1->currentItem());  // double click = "Ok"
    ASSERT_TRUE(Form3::loaded());
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tKVS\n"));
    // Picking another file with the report already open must replace its text with the new file's
    // model and values.
    ASSERT_TRUE(f.select("041210A2.PRX"));
    f.Command1->click();
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tPRXT\n"));
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("   222   "));

    // Kind 0 opens the graphs, Form11.
    ReportKind = 0;
    ASSERT_TRUE(f.select("041210A1.KVS"));
    f.Command1->click();
    ASSERT_TRUE(Form11::loaded());
    Form11::get().Command3->click();
    EXPECT_TRUE(Form12::get().Graph1->title().contains("mod KVS"));
    // The new file must not leave the pressure window showing the earlier KVS title, whether it
    // closes or follows.
    ASSERT_TRUE(f.select("041210A2.PRX"));
    f.Command1->click();
    EXPECT_TRUE(Form11::get().Graph1->title().contains("mod PRX-T , contr 2"));
    EXPECT_EQ(ys(Form11::get().Graph1->drawnPoints(1)), QList<double>{222});
    EXPECT_FALSE(Form12::loaded() && Form12::get().Graph1->title().contains("mod KVS"));
    // Label3 stays hidden through all of these openings.
    EXPECT_FALSE(f.Label3->isVisibleTo(&f));

    // Deleted after it was listed: named, no new window, the buffers as they were.
    records::CloseGraphs();
    ASSERT_TRUE(f.select("041210A1.KVS"));
    QFile::remove(prefix.zunoDir() + "/041210A1.KVS");
    f.Command1->click();
    // The message names the file in the C:\ZUNO form the reports use.
    EXPECT_EQ(messageTexts(), QStringList{records::OpenFailedText("C:\\ZUNO\\041210A1.KVS")});
    EXPECT_FALSE(Form11::loaded());
    // Model 2 and 222 are still the PRX file's, so the failed read left the shared buffers alone.
    EXPECT_EQ(ReportModel, 2);
    EXPECT_EQ(ReportT[0][0], 222);
    // A file found missing is dropped from the list.
    EXPECT_TRUE(f.File1->findItems("041210A1.KVS", Qt::MatchExactly).isEmpty());
    // Command2 closes the selection window.
    f.Command2->click();
    EXPECT_FALSE(Form13::loaded());
}

// --- printing --------------------------------------------------------------------

class PrintTest : public ReportTest {
  protected:
    // Each test may point the printer at a file or a printer name, so both are cleared before the
    // fixture's own teardown.
    void TearDown() override {
        platform::Printer().setOutputFileName(QString());
        platform::Printer().setPrinterName(QString());
        ReportTest::TearDown();
    }
    // Sends the next printout to a PDF in this test's folder and returns its path.
    QString toPdf(const QString& name) {
        const QString path = out.filePath(name);
        platform::Printer().setOutputFileName(path);
        return path;
    }
    QTemporaryDir out;
};

TEST_F(PrintTest, NumericReportPrintsAsPagedText) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(5))));
    ReportKind = 1;
    const QString shortPdf = toPdf("short.pdf");
    // Five records fit on one page.
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
    EXPECT_EQ(pdfPages(shortPdf), 1);

    // The window is unloaded so the next load builds a new report for 3000 records.
    Form3::unload();
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(3000))));
    const QString longPdf = toPdf("long.pdf");
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
    const int pages = pdfPages(longPdf);
    // 3009 lines is the 3000 records and nine more, so the bounds are 33 and 76 pages.
    EXPECT_GE(pages, 3009 / 90);  // every line on some page, a page holding 40 to 90
    EXPECT_LE(pages, 3009 / 40 + 1);
    // A successful print shows no message.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(PrintTest, GraphsPrintOnePageEachTemperatureFirst) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(120))));
    Form11& f11 = Form11::get();
    // Shown so the windows are laid out when printed.
    f11.show();
    f11.Command3->click();
    Form12& f12 = Form12::get();
    const QString both = toPdf("both.pdf");
    EXPECT_EQ(f12.Command1_Click(), platform::PrintResult::Printed);
    // One page per graph.
    EXPECT_EQ(pdfPages(both), 2);
    // After printing, each navigation button is visible in its window.
    for (QPushButton* b : {f12.Command1, f12.Command2, f12.Command3, f11.Command2, f11.Command3})
        EXPECT_TRUE(b->isVisibleTo(b->window())) << qPrintable(b->text());
    EXPECT_FALSE(f11.Command1->isVisibleTo(&f11));  // Imprime stays hidden off TERMA

    records::CloseGraphs();
    // A TERMA file only has the temperature graph, printed from Form11's own Imprime.
    ASSERT_TRUE(load("041210A4.TER", header(4, 4) + rows({{1257, 1, 2, 3, 4, 5}})));
    const QString oven = toPdf("oven.pdf");
    EXPECT_EQ(Form11::get().Command1_Click(), platform::PrintResult::Printed);
    EXPECT_EQ(pdfPages(oven), 1);
    EXPECT_TRUE(Form11::get().Command1->isVisibleTo(&Form11::get()));
}

TEST_F(PrintTest, NoPrinterOffersTheSamePagesAsPdf) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(10))));
    Form11::get().Command3->click();
    // Native format with a printer name that does not exist leaves no printer to print on.
    platform::Printer().setOutputFormat(QPrinter::NativeFormat);
    platform::Printer().setPrinterName("Impressora-Inexistente");
    QStringList suggested;
    QString chosen = out.filePath("escolhido.pdf");
    platform::SetSaveFileHook([&](const QString&, const QString& s) {
        suggested << s;
        return chosen;
    });

    // Yes accepts the offer to save the pages as a PDF instead.
    dialogs->answers = {platform::Answer::Yes};
    EXPECT_EQ(Form12::get().Command1_Click(), platform::PrintResult::SavedPdf);
    ASSERT_EQ(messageTexts(), QStringList{platform::NoPrinterText()});
    EXPECT_EQ(dialogs->messages()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(suggested, QStringList{prefix.zunoDir() + "/041210A1_KVS_grafico.pdf"});
    // The PDF holds the same two pages a printer would have got.
    EXPECT_EQ(pdfPages(chosen), 2);

    // Declined: nothing written, and nothing claims a printout.
    dialogs->shown.clear();
    // No declines the PDF offer; the save dialog is never reached, so the chosen file must not
    // appear.
    dialogs->answers = {platform::Answer::No};
    chosen = out.filePath("recusado.pdf");
    EXPECT_EQ(Form12::get().Command1_Click(), platform::PrintResult::NotPrinted);
    EXPECT_FALSE(QFile::exists(chosen));

    // The numeric report likewise, its name from the data file.
    dialogs->answers = {platform::Answer::Yes};
    suggested.clear();
    chosen = out.filePath("numerico.pdf");
    // The numeric report takes the same path; ten records fit on one page.
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::SavedPdf);
    EXPECT_EQ(suggested, QStringList{prefix.zunoDir() + "/041210A1_KVS_numerico.pdf"});
    EXPECT_EQ(pdfPages(chosen), 1);
}

TEST_F(PrintTest, AFailedPrintIsToldAndAFailedPdfToo) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(3))));
    // Neither folder exists, so the printout to the file fails, and then the offered PDF fails
    // too.
    platform::Printer().setOutputFileName(out.filePath("sem/pasta/relatorio.pdf"));
    platform::SetSaveFileHook(
        [&](const QString&, const QString&) { return out.filePath("tambem/sem/pasta"); });
    dialogs->answers = {platform::Answer::Yes};
    // Yes accepts the PDF offer after the print fails.
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::NotPrinted);
    // The name typed without an extension gets ".pdf" before the write is tried.
    EXPECT_EQ(messageTexts(),
              (QStringList{platform::PrintFailedText(),
                           platform::PdfFailedText(out.filePath("tambem/sem/pasta.pdf"))}));
}

TEST_F(PrintTest, APdfCutShortByAFullDiskIsAFailureAndKeepsTheOldFile) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(120))));
    // The printer's output file already exists, so replacing it asks first.
    const QString saved = toPdf("cheio.pdf");
    {
        QFile old(saved);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    const QString chosen = out.filePath("escolhido.pdf");
    platform::SetSaveFileHook([&](const QString&, const QString&) { return chosen; });
    dialogs->answers = {platform::Answer::Yes, platform::Answer::Yes};  // replace it, then PDF
    platform::PrintResult result;
    {
        testing_support::FileSizeLimit limit(2000);  // the disk fills inside the first page
        result = Form3::get().Command1_Click();
    }
    EXPECT_EQ(result, platform::PrintResult::NotPrinted);
    // The replace question comes first, then the failed print, then the failed PDF.
    EXPECT_EQ(messageTexts(),
              (QStringList{platform::PdfExistsText(saved), platform::PrintFailedText(),
                           platform::PdfFailedText(chosen)}));
    QFile old(saved);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "anterior");
    EXPECT_FALSE(QFile::exists(chosen));
    // Neither a partial PDF nor a temporary file may remain.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"cheio.pdf"});

    // Room again: the same printer prints whole.
    dialogs->answers = {platform::Answer::Yes};
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
    // The whole report was written: record 0120, the last of 120, is on a page.
    EXPECT_TRUE(pdfPageTexts(saved).join("").contains(QRegularExpression("\\n\\s*0120 ")));
}

// Printing to the PDF file chosen in the printer setup: an earlier printout there is
// replaced only on "Sim"; "Não" keeps it and offers a file of another name beside it.
TEST_F(PrintTest, PrintingToAPdfFileAsksBeforeReplacingAnEarlierPrintout) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(3))));
    const QString configured = toPdf("relatorio.pdf");
    QStringList suggested;
    QString chosen = out.filePath("outro.pdf");
    platform::SetSaveFileHook([&](const QString&, const QString& s) {
        suggested << s;
        return chosen;
    });
    // Returns the file's bytes, or an empty array when it cannot be opened.
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Form3& numeric = Form3::get();
    // Próximo opens the pressure window, whose Imprime prints both graphs.
    Form11::get().Command3->click();
    Form12& graphs = Form12::get();

    numeric.Command1->click();  // "Imprime": nothing there yet, nothing asked
    EXPECT_TRUE(dialogs->shown.isEmpty());
    const QByteArray first = contents(configured);
    // The numeric report of three records fills one page, which the graphs then try to replace.
    ASSERT_EQ(pdfPages(configured), 1);

    struct Case {
        const char* name;
        platform::Answer answer;
        QString chosen;  // in the save dialog; empty: Cancel
        int configuredPages;
        int chosenPages;  // 0: no such file
    };
    // No keeps the one-page file and offers a save dialog; there another name gets the two graph
    // pages, while Cancel writes nothing. Yes replaces the file with the two graph pages.
    const Case cases[] = {
        {"Não, then another name", platform::Answer::No, out.filePath("outro.pdf"), 1, 2},
        {"Não, then Cancel", platform::Answer::No, "", 1, 0},
        {"Sim", platform::Answer::Yes, "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time so its existence reflects this case alone.
        QFile::remove(out.filePath("outro.pdf"));
        dialogs->shown.clear();
        suggested.clear();
        dialogs->answers = {c.answer};
        chosen = c.chosen;
        graphs.Command1->click();  // "Imprime" of the graphs, into the same file
        EXPECT_EQ(messageTexts(), QStringList{platform::PdfExistsText(configured)});
        EXPECT_EQ(dialogs->messages().value(0).buttons, platform::Buttons::YesNo);
        EXPECT_EQ(pdfPages(configured), c.configuredPages);
        // Kept means byte for byte, not just the same page count.
        if (c.configuredPages == 1) {
            EXPECT_EQ(contents(configured), first);
        }
        // The save dialog is only reached after No, and it proposes the graph name in the folder
        // of the configured file.
        EXPECT_EQ(suggested, c.answer == platform::Answer::No
                                 ? QStringList{out.filePath("041210A1_KVS_grafico.pdf")}
                                 : QStringList{});
        EXPECT_EQ(QFile::exists(out.filePath("outro.pdf")), c.chosenPages > 0);
        if (c.chosenPages > 0) {
            EXPECT_EQ(pdfPages(out.filePath("outro.pdf")), c.chosenPages);
        }
    }
}

TEST_F(PrintTest, ANameTypedWithoutItsExtensionAsksBeforeReplacingAFile) {
    ASSERT_TRUE(load("041210A1.KVS", header(1, 1) + rows(kvsRecords(3))));
    platform::Printer().setOutputFormat(QPrinter::NativeFormat);
    // No printer, so printing falls back to the PDF offer.
    platform::Printer().setPrinterName("Impressora-Inexistente");
    const QString existing = out.filePath("relatorio.pdf");
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    platform::SetSaveFileHook(
        [&](const QString&, const QString&) { return out.filePath("relatorio"); });
    // Yes accepts the PDF offer; No refuses to replace relatorio.pdf, the typed name with ".pdf"
    // added.
    dialogs->answers = {platform::Answer::Yes, platform::Answer::No};
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::NotPrinted);
    EXPECT_EQ(messageTexts(),
              (QStringList{platform::NoPrinterText(), platform::PdfExistsText(existing)}));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The refused replacement leaves the old bytes.
    EXPECT_EQ(old.readAll(), "anterior");
    old.close();

    // Yes to both, so the file is replaced with the one-page report.
    dialogs->answers = {platform::Answer::Yes, platform::Answer::Yes};
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::SavedPdf);
    EXPECT_EQ(pdfPages(existing), 1);
}

// --- what the operator reads on the charts ------------------------------------------

namespace {

// The time labels a chart draws: the visible texts of its scene under the plot area and
// inside the chart, left to right, without the axis title.
QStringList timeLabels(const Graph& g) {
    // The plot area's bottom edge and the whole chart rectangle bound where time labels are looked
    // for.
    const QRectF plot = g.chart()->plotArea();
    const QRectF whole = g.chart()->rect();
    QList<QGraphicsTextItem*> items;
    for (QGraphicsItem* item : g.chart()->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        // Hidden and blank text items are not labels.
        if (!text || !text->isVisible() || text->toPlainText().trimmed().isEmpty()) continue;
        const QRectF r = text->sceneBoundingRect();
        // A label lies fully below the plot and inside the chart; the axis title is left out
        // because it contains "Tempo".
        if (r.top() >= plot.bottom() && whole.contains(r) &&
            !text->toPlainText().contains(QStringLiteral("Tempo")))
            items << text;
    }
    // Scene items come in no useful order, so labels are sorted left to right.
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) {
        return a->sceneBoundingRect().left() < b->sceneBoundingRect().left();
    });
    QStringList out;
    for (auto* t : items) out << t->toPlainText();
    return out;
}

// The numbers 0, step, 2×step and so on up to last, inclusive; every(5, 60) gives 13 labels, 0 to
// 60.
QStringList every(int step, int last) {
    QStringList out;
    for (int v = 0; v <= last; v += step) out << QString::number(v);
    return out;
}

// Pixels of an image within a small distance of a colour.
int pixelsOf(const QImage& image, const QColor& colour) {
    // Converting to RGB32 lets each scanline be read as QRgb values.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += std::abs(qRed(line[x]) - colour.red()) <= 12 &&
                 std::abs(qGreen(line[x]) - colour.green()) <= 12 &&
                 std::abs(qBlue(line[x]) - colour.blue()) <= 12;
    }
    return n;
}

// WCAG relative luminance: sRGB channels linearised, then weighted.
double luminance(const QColor& c) {
    const auto lin = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// WCAG contrast ratio, from 1 for equal colours up to 21 for black on white.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pages of a PDF as pictures, through pdftoppm.
QList<QImage> pdfPictures(const QString& pdf, const QString& stem) {
    QProcess p;
    // Each page is rendered at 60 dpi into a PNG named from stem.
    p.start("pdftoppm", {"-png", "-r", "60", pdf, stem});
    // Failure is reported and yields an empty list, so the caller's size check fails too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm could not read " << pdf.toStdString();
        return {};
    }
    QList<QImage> out;
    QDir dir = QFileInfo(stem).dir();
    // Only the files this stem produced are gathered, in name order.
    for (const QString& name :
         dir.entryList({QFileInfo(stem).fileName() + "-*.png"}, QDir::Files, QDir::Name))
        out << QImage(dir.filePath(name));
    return out;
}

}  // namespace

TEST_F(ReportTest, TheTimeAxisIsLabelledInEveryLocale) {
    struct Case {
        int points;
        QStringList labels;
    };
    // The labels start at 0, although the first record sits at minute 1. Six points give "0" and
    // "5", sixty give every fifth minute, sixty-one give only "0" and "60", and three give every
    // minute.
    const Case cases[] = {{6, {"0", "5"}}, {60, every(5, 60)}, {61, {"0", "60"}}, {3, every(1, 3)}};
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil)}) {
        testing_support::ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 points, %2").arg(c.points).arg(locale.name()).toStdString());
            // Kind 0 opens the temperature graph; its Próximo then opens the pressure graph.
            choose("041210A1.KVS", header(1, 1) + rows(kvsRecords(c.points)), 0);
            Form11::get().Command3->click();
            // Pending events are run so the charts are laid out before label positions are read.
            platform::DoEvents();
            EXPECT_EQ(timeLabels(*Form11::get().Graph1), c.labels);
            EXPECT_EQ(timeLabels(*Form12::get().Graph1), c.labels);
        }
    }
    // Screenshots of the last case, for looking at.
    testing_support::savePng(&Form11::get(), "Form11_labels");
    testing_support::savePng(&Form12::get(), "Form12_labels");
}

TEST_F(PrintTest, ACycleOfOneRecordDrawsItsPointsOnScreenAndPrinted) {
    choose("041210A1.KVS", header(1, 1) + rows({{100, 110, 120, 130, 140, 150, 210, 120}}), 0);
    Form11& f11 = Form11::get();
    f11.Command3->click();
    Form12& f12 = Form12::get();
    platform::DoEvents();
    const QString pdf = toPdf("um.pdf");
    // Printing the pressure window prints both graphs, temperature page first.
    ASSERT_EQ(f12.Command1_Click(), platform::PrintResult::Printed);
    const QList<QImage> printed = pdfPictures(pdf, out.filePath("um"));
    ASSERT_EQ(printed.size(), 2);
    printed[0].save(testing_support::binDir() + "/../screenshots/one_record_printed.png");
    // Colour codes of the six temperature curves and of the two KVS pressure curves.
    const QList<int> temperatures{12, 10, 11, 14, 6, 1}, pressures{12, 9};
    for (int colour : temperatures) {
        // Even one record must leave visible pixels of each curve's colour: more than 10 on screen
        // and more than 4 on the 60 dpi printout, where curves use their print colours.
        EXPECT_GT(pixelsOf(f11.grab().toImage(), platform::CurveColour(colour)), 10) << colour;
        EXPECT_GT(pixelsOf(printed[0], platform::PrintColour(colour)), 4) << colour;
    }
    for (int colour : pressures) {
        EXPECT_GT(pixelsOf(f12.grab().toImage(), platform::CurveColour(colour)), 10) << colour;
        EXPECT_GT(pixelsOf(printed[1], platform::PrintColour(colour)), 4) << colour;
    }
    testing_support::savePng(&f11, "Form11_one_record");
}

TEST_F(ReportTest, EveryCurveStandsOutFromThePlotArea) {
    // Each of the 16 curve colours keeps at least a 3:1 contrast against this dark grey.
    for (int n = 0; n < 16; ++n)
        EXPECT_GE(contrast(platform::CurveColour(n), QColor(0x40, 0x40, 0x48)), 3.0) << n;
    // TERMA, code 4, is left out because it has no pressure graph to open.
    for (int code : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(code);
        const QList<int> values{10, 20, 30, 40, 50, 60, 70, 80};
        // Washer records, code 6, have seven values; the other codes have eight.
        choose("041210A1.KVS",
               header(code, code) +
                   rows({values.mid(0, code == 6 ? 7 : 8), values.mid(0, code == 6 ? 7 : 8)}),
               0);
        Form11::get().Command3->click();
        for (const Graph* g : {Form11::get().Graph1, Form12::get().Graph1}) {
            // Contrast is measured against the chart's actual plot background.
            const QColor plot = g->chart()->plotAreaBackgroundBrush().color();
            int curves = 0;
            for (QAbstractSeries* s : g->chart()->series()) {
                auto* xy = static_cast<QXYSeries*>(s);
                // Empty series belong to sets the model does not draw.
                if (xy->count() == 0) continue;
                ++curves;
                EXPECT_GE(contrast(xy->pen().color(), plot), 3.0)
                    << qPrintable(xy->pen().color().name());
            }
            // Each graph must have drawn at least one curve, so the check cannot pass vacuously.
            EXPECT_GE(curves, 1);
        }
    }
}

// --- one cycle per window and printout --------------------------------------------

TEST_F(PrintTest, EveryOpenReportWindowAndPrintoutFollowsTheFileLoadedLast) {
    write("041210A1.KVS", header(1, 1) + rows(kvsRecords(5)));
    write("041210A3.GZO", header(3, 3) + rows({{50, 51, 52, 53, 54, 55, 65, -80}}));
    // No printer, so each print becomes a PDF offer.
    platform::Printer().setOutputFormat(QPrinter::NativeFormat);
    platform::Printer().setPrinterName("Impressora-Inexistente");
    QStringList suggested;
    platform::SetSaveFileHook([&](const QString&, const QString& s) {
        suggested << s;
        // Each save answers a file numbered by how many names have been proposed so far, 1.pdf
        // then 2.pdf.
        return out.filePath(QString("%1.pdf").arg(suggested.size()));
    });

    // "Gráfico" on A, then "Numérico" on B: A's graph is B's now, its second graph too.
    choose("041210A1.KVS", 0);
    // Opening B as numeric report must also switch the graph window still showing A.
    choose("041210A3.GZO", 1);
    ASSERT_TRUE(Form11::loaded());
    EXPECT_TRUE(Form11::get().Graph1->title().contains("mod GZO 1 , contr 3"));
    Form11::get().Command3->click();
    EXPECT_TRUE(Form12::get().Graph1->title().contains("mod GZO 1 , contr 3"));
    dialogs->answers = {platform::Answer::Yes};
    EXPECT_EQ(Form12::get().Command1_Click(), platform::PrintResult::SavedPdf);
    const QStringList graphs = pdfPageTexts(out.filePath("1.pdf"));
    ASSERT_EQ(graphs.size(), 2);
    // Both printed pages carry B's model, and nothing of A's KVS.
    for (const QString& page : graphs) {
        EXPECT_TRUE(page.contains("mod GZO 1 , contr 3")) << qPrintable(page);
        EXPECT_TRUE(page.contains("Modelo GZO 1"));
        EXPECT_FALSE(page.contains("KVS"));
    }

    // The numeric report of A open, then "Gráfico" on B: its PDF is B's, named after B.
    records::CloseGraphs();
    Form3::unload();
    choose("041210A1.KVS", 1);
    // Opening B's graphs must also switch the numeric report still showing A.
    choose("041210A3.GZO", 0);
    dialogs->answers = {platform::Answer::Yes};
    EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::SavedPdf);
    // The graph name is from the earlier print; the numeric one is named after B, the file now
    // loaded.
    EXPECT_EQ(suggested, (QStringList{prefix.zunoDir() + "/041210A3_GZO_grafico.pdf",
                                      prefix.zunoDir() + "/041210A3_GZO_numerico.pdf"}));
    const QStringList numeric = pdfPageTexts(out.filePath("2.pdf"));
    ASSERT_EQ(numeric.size(), 1);
    EXPECT_TRUE(numeric[0].contains("Controlador Modelo :    GZO 1")) << qPrintable(numeric[0]);
    EXPECT_FALSE(numeric[0].contains("KVS"));

    // A TERMA file has no pressure graph: an open one closes.
    Form11::get().Command3->click();
    choose("041210A4.TER", header(4, 4) + rows({{1257, 1, 2, 3, 4, 5}}), 0);
    EXPECT_FALSE(Form12::loaded());
    EXPECT_TRUE(Form3::get().Text1->toPlainText().contains("\tTERMA\n"));
}

TEST_F(PrintTest, EveryPrintedPageNamesItsCycleAndItsNumber) {
    // 200 records take more than one page in both reports.
    choose("041210A1.KVS", header(1, 1) + rows(kvsRecords(200)), 1);
    const QString numericPdf = toPdf("numerico.pdf");
    ASSERT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
    // Same file, now as graphs, read again from disk.
    choose("041210A1.KVS", 0);
    Form11::get().Command3->click();
    const QString graphPdf = toPdf("grafico.pdf");
    ASSERT_EQ(Form12::get().Command1_Click(), platform::PrintResult::Printed);

    // Every page head names the model, the controller and the cycle's start as read from the file.
    const QRegularExpression head(
        "Modelo KVS\\s+·\\s+Controlador 1\\s+·\\s+Ciclo iniciado em 10/12/2004 14:35:22");
    for (const QString& pdf : {numericPdf, graphPdf}) {
        SCOPED_TRACE(pdf.toStdString());
        const QStringList pages = pdfPageTexts(pdf);
        ASSERT_GE(pages.size(), 2);
        for (int n = 0; n < pages.size(); ++n) {
            EXPECT_TRUE(pages[n].contains(head)) << qPrintable(pages[n]);
            EXPECT_TRUE(pages[n].contains("Arquivo C:\\ZUNO\\041210A1.KVS"));
            // Page numbers count from 1 and give the PDF's own page count as the total.
            EXPECT_TRUE(pages[n].contains(QString("Página %1 de %2").arg(n + 1).arg(pages.size())));
        }
    }
    // The report's own lines as they are, every record once.
    const QStringList numeric = pdfPageTexts(numericPdf);
    const QString all = numeric.join("");
    EXPECT_TRUE(numeric[0].contains("Relatório Numérico"));
    // Each record number, zero-padded to four digits, e.g. 7 as "0007", appears at a line start
    // exactly once. So a page break neither drops nor repeats a record.
    for (int k = 1; k <= 200; ++k)
        EXPECT_EQ(all.count(QRegularExpression(QString("\\n\\s*%1\\s").arg(k, 4, 10, QChar('0')))),
                  1)
            << k;
    // The graphs' time labels printed as text.
    const QStringList graphs = pdfPageTexts(graphPdf);
    // 200 minutes give time labels 0, 60, 120 and 180.
    for (const QString& page : graphs)
        EXPECT_TRUE(page.contains(QRegularExpression("\\n\\s*0\\s+60\\s+120\\s+180\\s*\\n")))
            << qPrintable(page);
    // Copies for looking at, next to the screenshots.
    QFile::copy(graphPdf, testing_support::binDir() + "/../screenshots/grafico.pdf");
    QFile::copy(numericPdf, testing_support::binDir() + "/../screenshots/numerico.pdf");

    // What the file could not give is said on every page.
    choose("041210A2.KVS", header(2, 1) + rows({{1, 2, 3, 4, 5, 6, 7, 8}}) + "nan\r\n 9 ", 0);
    Form11::get().Command3->click();
    const QString damagedPdf = toPdf("danificado.pdf");
    ASSERT_EQ(Form12::get().Command1_Click(), platform::PrintResult::Printed);
    for (const QString& page : pdfPageTexts(damagedPdf)) {
        EXPECT_TRUE(
            page.contains("Atenção : último registro incompleto ( 2 de 8 valores no "
                          "arquivo ) , fora do relatório ."))
            << qPrintable(page);
        EXPECT_TRUE(page.contains("Controlador 2"));
    }
}

TEST_F(ReportTest, AFileSelectedByAScreenReaderIsTaken) {
    write("041210A1.KVS", header(1, 1) + rows(kvsRecords(2)));
    write("041210A2.PRX", header(2, 2) + rows(kvsRecords(2)));
    ReportKind = 1;
    Form13& f = Form13::get();
    f.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.File1);
    ASSERT_TRUE(list && list->tableInterface());
    // The second listed item is A2.PRX, as the list is sorted by name.
    ASSERT_TRUE(list->tableInterface()->selectRow(1));  // selected, the current item unmoved
    // The selection alone, not the current item, decides the path shown.
    EXPECT_EQ(f.Label1->text(), "C:\\ZUNO\\041210A2.PRX");
    f.Command1->click();
    EXPECT_TRUE(dialogs->messages().isEmpty());
    ASSERT_TRUE(Form3::loaded());
    // Ok took the file the screen reader selected.
    EXPECT_EQ(ReportFile, "C:\\ZUNO\\041210A2.PRX");
}

TEST_F(ReportTest, AValueTheFileCannotGiveIsLeftOutOfItsCurve) {
    // The "x" is the first value of the second record, followed by that record's other seven
    // values.
    choose("041210A1.KVS",
           header(1, 1) + rows({{100, 1, 1, 1, 1, 1, 200, 100}}) + "x\r\n" +
               rows({{2, 2, 2, 2, 2, 300, 110}, {120, 3, 3, 3, 3, 3, 220, 120}}),
           0);
    Form11::get().Command3->click();
    const Graph& t = *Form11::get().Graph1;
    const Graph& p = *Form12::get().Graph1;
    // Only series 1 loses record 2. The point at x 2 is missing while the other temperatures and
    // the pressures keep all three.
    EXPECT_EQ(t.drawnPoints(1), (QList<QPointF>{{1, 100}, {3, 120}}));
    EXPECT_EQ(t.drawnPoints(2).size(), 3);
    EXPECT_EQ(p.drawnPoints(1).size(), 3);
    EXPECT_EQ(messageTexts(),
              QStringList{records::UnreadableText("C:\\ZUNO\\041210A1.KVS", 1, 12)});
}

// --- page edges and paper -----------------------------------------------------------

namespace {

struct PdfWord {
    QString text;
    // In PDF points, from the page's top left as pdftotext gives it.
    QRectF box;  // points
    QSizeF page;
};

// Every word of a PDF with its box, through pdftotext -bbox.
QList<PdfWord> pdfWords(const QString& pdf) {
    QProcess p;
    // pdftotext writes XHTML with a page element followed by one word element per word.
    p.start("pdftotext", {"-bbox", pdf, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString();
        return {};
    }
    QList<PdfWord> out;
    QXmlStreamReader xml(p.readAllStandardOutput());
    QSizeF page;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        // The last page element seen gives the size for the words that follow it.
        if (xml.name() == u"page")
            page = QSizeF(a.value("width").toDouble(), a.value("height").toDouble());
        if (xml.name() != u"word") continue;
        const QRectF box(QPointF(a.value("xMin").toDouble(), a.value("yMin").toDouble()),
                         QPointF(a.value("xMax").toDouble(), a.value("yMax").toDouble()));
        // readElementText also moves the reader past the word's end tag.
        out.append({xml.readElementText(), box, page});
    }
    return out;
}

}  // namespace

// A note longer than the page is wide, the head's and the report's, wraps within margins of
// at least 15 mm on A4 and Letter, "Página n de m" too; the graphs' pages as well.
TEST_F(PrintTest, NothingPrintsPastTheMarginsOnA4AndLetter) {
    // The blank line between 23 and 24 stands for a value that cannot be read, so the report
    // prints the long note about it. 150 more records make several pages.
    const QByteArray file = header(1, 1) + rows({{11, 12, 13, 14, 15, 16, 200, 100}}) +
                            rows({{21, 22, 23}}) + "\r\n" + rows({{24, 25, 26, 27, 28}}) +
                            rows(kvsRecords(150));
    // 15 mm is about 42.5 points; half a point is allowed for rounding.
    const double margin = 15 / 25.4 * 72 - 0.5;  // points
    for (const QPageSize& size : {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)}) {
        SCOPED_TRACE(size.name().toStdString());
        platform::Printer().setPageSize(size);
        // The printer allows 10-point margins, yet every word must stay 15 mm from each edge.
        platform::Printer().setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
        records::CloseGraphs();
        Form3::unload();
        choose("041210A1.KVS", file, 1);
        ASSERT_TRUE(Form3::loaded());
        const QString numeric = toPdf(size.key() + "-numerico.pdf");
        ASSERT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
        Form11::get().Command3->click();
        const QString graphs = toPdf(size.key() + "-graficos.pdf");
        ASSERT_EQ(Form12::get().Command1_Click(), platform::PrintResult::Printed);
        for (const QString& pdf : {numeric, graphs}) {
            SCOPED_TRACE(pdf.toStdString());
            const QList<PdfWord> words = pdfWords(pdf);
            ASSERT_FALSE(words.isEmpty());
            QStringList text;
            int pageMarks = 0;
            for (const PdfWord& w : words) {
                text << w.text;
                pageMarks += w.text == "Página";
                const QRectF inside(margin, margin, w.page.width() - 2 * margin,
                                    w.page.height() - 2 * margin);
                EXPECT_TRUE(inside.contains(w.box))
                    << qPrintable(w.text) << " at " << w.box.x() << "," << w.box.y() << " to "
                    << w.box.right() << "," << w.box.bottom();
            }
            // Each page carries exactly one "Página" mark.
            EXPECT_EQ(pageMarks, pdfPages(pdf));
            EXPECT_TRUE(text.join(' ').contains("nenhum número é mostrado em seu lugar ."))
                << qPrintable(text.join(' '));
        }
    }
    // Later tests expect A4 again.
    platform::Printer().setPageSize(QPageSize(QPageSize::A4));
}

// A printed graph on white: in grey every curve keeps a level of its own, each named whole
// in a legend with its dash; the value axis names its unit; an unreadable value leaves a gap.
TEST_F(PrintTest, PrintedCurvesReadInGreyAndEveryLegendIsWhole) {
    QList<QList<int>> records;
    // Ninety records where each curve has its own level and rise, so they do not overlap.
    for (int k = 0; k < 90; ++k)
        records << QList<int>{40 + k / 3,  60 + k / 3,  80 + k / 3, 100 + k / 3,
                              120 + k / 3, 140 + k / 3, 30 + k / 2, 10 + k};
    // GZO code 5 draws seven temperature curves.
    choose("041210A5.GZO", header(5, 5) + rows(records), 0);
    ASSERT_TRUE(Form11::loaded());
    const QString pdf = toPdf("cinza.pdf");
    Form11::get().Command3->click();
    ASSERT_EQ(Form12::get().Command1_Click(), platform::PrintResult::Printed);
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2);
    for (const char* name : {"Vermelho=T1", "Verde=T2", "Ciano=T3", "Amarelo=T4", "Marrom=T5",
                             "Azul=T6", "Cinza=T7", "Temperatura ( °C )"})
        EXPECT_TRUE(pages[0].contains(name)) << name << "\n" << qPrintable(pages[0]);
    EXPECT_TRUE(pages[1].contains("Azul=Pint"));
    // The pressure page's value axis names its unit.
    EXPECT_TRUE(pages[1].contains("bar")) << qPrintable(pages[1]);

    QProcess p;
    const QString stem = out.filePath("cinza");
    // Only page 1, the temperature graph, is rendered in grey at 150 dpi.
    p.start("pdftoppm", {"-gray", "-png", "-r", "150", "-f", "1", "-l", "1", pdf, stem});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    const QString png = QDir(out.path()).entryList({"cinza-*.png"}).value(0);
    const QImage grey = QImage(out.filePath(png)).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(grey.isNull());
    grey.save(testing_support::binDir() + "/../screenshots/graph_printed_grey.png");
    // The seven temperature curve colour codes, in set order.
    const int colours[] = {12, 10, 11, 14, 6, 1, 7};
    QList<int> levels;
    // Each print colour's grey level must differ from every other by at least 16.
    for (int c : colours) levels << qGray(platform::PrintColour(c).rgb());
    for (int i = 0; i < levels.size(); ++i)
        for (int j = i + 1; j < levels.size(); ++j)
            EXPECT_GE(std::abs(levels[i] - levels[j]), 16) << colours[i] << " " << colours[j];
    for (int i = 0; i < levels.size(); ++i) {
        int n = 0;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* line = grey.constScanLine(y);
            // A curve is found by pixels within 3 of its grey level; more than 100 of them are
            // required.
            for (int x = 0; x < grey.width(); ++x) n += std::abs(line[x] - levels[i]) <= 3;
        }
        EXPECT_GT(n, 100) << "curve " << i + 1 << " grey " << levels[i];
    }
}

// An unreadable value breaks its curve: the points either side are not joined.
TEST_F(ReportTest, AnUnreadableValueLeavesAGapInItsCurve) {
    // " x " is the first value of the second record.
    const QByteArray file = header(1, 1) + rows({{11, 12, 13, 14, 15, 16, 200, 100}}) + " x \r\n" +
                            rows({{22, 23, 24, 25, 26, 210, 110}}) +
                            rows({{31, 32, 33, 34, 35, 36, 220, 120}});
    choose("041210A1.KVS", file, 0);
    ASSERT_TRUE(Form11::loaded());
    const Graph& g = *Form11::get().Graph1;
    EXPECT_EQ(g.drawnPoints(1), (QList<QPointF>{{1, 11}, {3, 31}}));
    QList<QList<QPointF>> runs;
    for (QAbstractSeries* s : g.chart()->series()) {
        auto* xy = static_cast<QXYSeries*>(s);
        // Non-empty series drawn in curve 1's colour are gathered as separate runs.
        if (xy->count() && xy->pen().color() == platform::CurveColour(12)) runs << xy->points();
    }
    // Two single-point runs mean the points either side of the missing value are not joined by a
    // line.
    EXPECT_EQ(runs, (QList<QList<QPointF>>{{{1, 11}}, {{3, 31}}}));
    // Series 2 had no unreadable value, so all three of its points stay in order.
    EXPECT_EQ(g.drawnPoints(2), (QList<QPointF>{{1, 12}, {2, 22}, {3, 32}}));
}
