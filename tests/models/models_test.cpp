// The model rows: a row added here, and nothing else, gives a model its captions, its
// reply decoding, its data files, its reports and the windows it opens.
#include <QLayout>
#include <ostream>
#include <string>
#include <vector>

#include "../setup/fixture.h"
#include "displays/displays.h"
#include "displays/forms.h"
#include "frames.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/seqfile.h"
#include "presets/description.h"
#include "records/datafile.h"
#include "records/form13.h"
#include "records/form3.h"
#include "records/graphforms.h"
#include "records/logger.h"
#include "records/reports.h"
#include "supervisor/frames.h"
#include "supervisor/models.h"

using namespace ZUNO1;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A model of tests only: seven values a record (T7 last), tenths of a degree, a record
// every second tick, the KVS display and the TERMA panel.
constexpr ReportItem kTestRow[] = {
    {Column::Time, 2}, {Column::T1, 1}, {Column::T6, 1}, {Column::T7, 0}};
constexpr GraphSeries kTestSeries[] = {{6, 10, 9}};
constexpr DataLayout kTestFile{
    .headerCode = 8,
    .value7 = Recorded::Temp7,
    .tenths = true,
    .ticksPerRecord = 2,
    .firstMinute = 0,
    .reportName = "TESTE 8",
    .columnHeading = "Tempo T1 T6 T7",
    .row = kTestRow,
    .rowBelowZero = kTestRow,
    .pageName = "Teste 8",
    .temperatureTitle = "Temperaturas do Teste 8 ( contr ",
    .temperatureLegend = "Legenda do Teste 8",
    .pressureTitle = "T7 do Teste 8 ( contr ",
    .pressureLegend = "Tempo do Teste 8",
    .pressureSeries = kTestSeries,
};
constexpr ModelRow kTestModel{8,          "TESTE-8", "Teste 8",        ".TS8",
                              &kTestFile, false,     DisplayKind::Kvs, PanelKind::Terma};

class ModelRowsTest : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        rows.assign(builtInModels().begin(), builtInModels().end());
        rows.push_back(kTestModel);
        useModels(rows);
        records::ResetLogger();
        Hooks.MinuteTick = RecordMinute;
        Hooks.LoggerStatus = records::Status;
        InstallDisplayOpeners();
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
    }
    void TearDown() override {
        records::CloseGraphs();
        Form3::unload();
        Form13::unload();
        displays::UnloadDisplay(KVS);
        SetupTest::TearDown();
        platform::setNow({});
        useModels({});
    }

    std::vector<ModelRow> rows;
};

// The reply of a TERMA controller with the model digit changed.
QByteArray decimalReply(char modelDigit) {
    sim::Reply r;
    r.slot = 3;
    r.model = TERMA;
    r.temps = {1257, 1000, 999, 5, 0, 30};
    r.status = 1;
    std::string frame = sim::encodeReply(r);
    frame[2] = modelDigit;
    return QByteArray::fromStdString(frame);
}

}  // namespace

TEST_F(ModelRowsTest, RowsHoldTogether) {
    QSet<int> codes;
    for (const ModelRow& m : models()) {
        SCOPED_TRACE(m.installCaption);
        EXPECT_FALSE(codes.contains(m.code));
        codes << m.code;
        // Every installed model has its window and panel; "not installed" nothing.
        EXPECT_EQ(m.display == DisplayKind::None, m.code == NotInstalled);
        EXPECT_EQ(m.panel == PanelKind::None, m.code == NotInstalled);
        EXPECT_EQ(m.file == nullptr, m.code == NotInstalled);
        if (!m.file) continue;
        const DataLayout& f = *m.file;
        EXPECT_TRUE(QString::fromLatin1(m.extension).startsWith('.'));
        // Its header code reads back as its own layout.
        EXPECT_EQ(&dataLayout(f.headerCode), &f);
        EXPECT_FALSE(f.value7 == Recorded::Nothing && f.value8 != Recorded::Nothing);
        // Every column and curve shows a value the record holds.
        for (auto row : {f.row, f.rowBelowZero}) {
            ASSERT_FALSE(row.empty());
            EXPECT_EQ(row.front().column, Column::Time);
            for (const ReportItem& item : row) {
                const bool needs7 = item.column == Column::Pext || item.column == Column::Umid ||
                                    item.column == Column::T7 || item.column == Column::Hum;
                EXPECT_TRUE(!needs7 || f.value7 != Recorded::Nothing);
                EXPECT_TRUE(item.column != Column::Pint || f.value8 != Recorded::Nothing);
            }
        }
        for (const GraphSeries& s : f.pressureSeries) EXPECT_LT(s.value, f.recordLength());
        EXPECT_TRUE(f.reportName && f.columnHeading && f.pageName && f.temperatureTitle &&
                    f.temperatureLegend);
        EXPECT_EQ(f.hasPressureGraph(), f.pressureTitle && f.pressureLegend);
    }
    EXPECT_TRUE(codes.contains(8));
}

// Each model's cycle ends by its phases: its last and abort phases have names, and no name
// holds a comma (the trail's end line separates its details with commas).
TEST_F(ModelRowsTest, PhasesTellHowACycleEnded) {
    for (const ModelRow& m : builtInModels()) {
        SCOPED_TRACE(m.installCaption);
        ASSERT_EQ(m.phases == nullptr, m.code == NotInstalled);
        if (!m.phases) continue;
        const CyclePhases& p = *m.phases;
        EXPECT_FALSE(p.last.empty());
        for (int phase : p.last) {
            EXPECT_FALSE(phaseName(p, phase).isEmpty()) << phase;
        }
        if (p.abortPhase >= 0) {
            EXPECT_EQ(phaseName(p, p.abortPhase), "Abortando Ciclo");
        }
        for (int phase = 0; phase <= 20; ++phase)
            EXPECT_FALSE(phaseName(p, phase).contains(',')) << phase;
    }
}

TEST_F(ModelRowsTest, MainAndInstallationWindowsAndTheWindowsItOpen) {
    Form1& main = startMain({0, 8, 0, 0, 0, 0});
    EXPECT_EQ(main.nameLabel(2)->text(), "TESTE-8");
    EXPECT_EQ(main.estadoButton(2)->accessibleDescription(), "Controlador 2 (TESTE-8)");
    EXPECT_TRUE(main.estadoButton(2)->isEnabled());

    // Last in every frame of the installation window; chosen there, it is stored.
    main.Autoclaves->trigger();
    Form7& w = Form7::get();
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QLayout* frame = w.Frame(slot)->layout();
        EXPECT_EQ(frame->itemAt(frame->count() - 1)->widget(), w.option(slot, 8));
        EXPECT_EQ(w.option(slot, 8)->text(), "Teste 8");
    }
    EXPECT_TRUE(w.option(2, 8)->isChecked());
    w.option(5, 8)->click();
    w.Command1->click();
    EXPECT_EQ(InstalledModel[5], 8);
    EXPECT_EQ(readConfig().split('\n')[5], "8\r");
    EXPECT_EQ(main.nameLabel(5)->text(), "TESTE-8");

    // "Estado" opens the display its row names, on its slot; its panel is TERMA's.
    main.EstadoClick(2);
    ASSERT_TRUE(displays::DisplayLoaded(KVS));
    EXPECT_EQ(displays::Display(8), displays::Display(KVS));
    EXPECT_EQ(displays::Display(KVS)->slot(), 2);
    EXPECT_EQ(presets::describe(8), presets::describe(TERMA));
}

TEST_F(ModelRowsTest, RepliesDecodeByTheRow) {
    // Tenths in four decimal digits, as TERMA's.
    const std::optional<ReplyValues> r = DecodeReply(decimalReply('8'), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->model, 8);
    EXPECT_EQ(std::vector<int>(r->temp.begin(), r->temp.begin() + 6),
              (std::vector<int>{1257, 1000, 999, 5, 0, 30}));
    // Without the row the digits are read as bytes.
    useModels({});
    EXPECT_NE(DecodeReply(decimalReply('8'), 0)->temp[0], 1257);
}

TEST_F(ModelRowsTest, CyclesAreRecordedAndReportedByTheRow) {
    startMain({0, 8, 0, 0, 0, 0});
    Temp1[2] = 1257;
    Temp6[2] = 6;
    Temp7[2] = 66;
    CycleStatus[2] = 1;
    // Ticks 0 and 2 record; tick 1 waits.
    for (int tick = 0; tick < 3; ++tick) {
        RecordMinute();
        platform::advanceNow(60);
    }
    EXPECT_EQ(records::Status().lastFile, "C:\\ZUNO\\041210A2.TS8");
    QFile file(prefix.zunoDir() + "/041210A2.TS8");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray record;
    for (int v : {1257, 0, 0, 0, 0, 6, 66}) record += platform::NumberLine(v);
    const QDateTime start(QDate(2004, 12, 10), QTime(14, 35, 22));
    EXPECT_EQ(file.readAll(), platform::NumberLine(2) + platform::NumberLine(8) +
                                  platform::TextLine(platform::GeneralDate(start)) + record +
                                  record);

    // Listed for the reports and loaded with its own layout.
    ReportKind = 0;
    Form13& select = Form13::get();
    select.show();
    ASSERT_TRUE(select.select("041210A2.TS8"));
    select.Command1->click();
    EXPECT_EQ(ReportModel, 8);
    EXPECT_EQ(ReportCount, 2);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();

    const QString report = records::BuildReport();
    EXPECT_TRUE(report.contains("\tControlador Modelo : \tTESTE 8\r\n")) << report.toStdString();
    EXPECT_TRUE(
        report.endsWith("\tTempo T1 T6 T7\r\n"
                        "\t0000  125.7 000.6 066\r\n"
                        "\t0002  125.7 000.6 066\r\n"))
        << report.toStdString();
    EXPECT_TRUE(records::CurrentReportSource().marks.head.first().startsWith("Modelo Teste 8"));

    Form11& temperatures = Form11::get();
    const platform::Graph& t = *temperatures.Graph1;
    EXPECT_EQ(t.title(), "Temperaturas do Teste 8 ( contr 2)  executado em : 10/12/04 14:35");
    EXPECT_EQ(t.bottomTitle(), "Legenda do Teste 8");
    EXPECT_EQ(t.drawnPoints(1).first().y(), 125.7);
    EXPECT_EQ(t.drawnPoints(7).size(), 2);  // T7 among the temperatures
    EXPECT_TRUE(temperatures.Command3->isVisibleTo(&temperatures));

    temperatures.Command3->click();
    const platform::Graph& p = *Form12::get().Graph1;
    EXPECT_EQ(p.title(), "T7 do Teste 8 ( contr 2) em : 10/12/04 14:35");
    EXPECT_EQ(p.bottomTitle(), "Tempo do Teste 8");
    EXPECT_EQ(p.colour(1), 9);
    EXPECT_EQ(p.drawnPoints(1).first().y(), 6.6);
    EXPECT_TRUE(p.drawnPoints(2).isEmpty());
}
