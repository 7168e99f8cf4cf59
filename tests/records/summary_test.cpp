// The cycle summary: small cycles recorded by the minute logger with their phases told by
// the cycle tracker into the real journal, read from the numeric report window and from
// its printed first page; F0 and A0 against figures worked out by hand.
#include <QDir>
#include <QLocale>
#include <QPrinter>
#include <cmath>

#include "audit/entry.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "presets/presets.h"
#include "records/logger.h"
#include "records/summary.h"
#include "reportfixture.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"

using namespace ZUNO1;

namespace {

// 10^((T - reference) / 10), worked out by hand for the temperatures below.
constexpr double k121 = 0.977237;   // F0 a minute at 121 °C
constexpr double k122 = 1.230269;   // at 122 °C
constexpr double k123 = 1.548817;   // at 123 °C
constexpr double k120 = 0.776247;   // at 120 °C
constexpr double k134 = 19.498446;  // at 134 °C
constexpr double kA85 = 3.162278;   // A0 a second at 85 °C
constexpr double kA20 = 0.000001;   // at 20 °C
constexpr double kA30 = 0.00001;    // at 30 °C

// A figure as the summary writes it, with the locale's decimal separator for the ",".
QString dec(const char* text) {
    return QString::fromUtf8(text).replace(',', QLocale().decimalPoint());
}

}  // namespace

TEST(Lethality, EquivalentTimeAgainstHandFigures) {
    struct Case {
        const char* name;
        std::vector<std::optional<double>> celsius;
        double reference, step, expected;
    };
    const Case cases[] = {
        {"F0: a minute at the reference is one", {121.1}, 121.1, 1, 1.0},
        {"F0: ten degrees above is ten a minute", {131.1, 131.1}, 121.1, 1, 20.0},
        {"F0: a phase of 121, 121, 122, 123, 121",
         {121, 121, 122, 123, 121},
         121.1,
         1,
         3 * k121 + k122 + k123},
        {"F0: an unreadable value adds nothing", {121, std::nullopt, 120}, 121.1, 1, k121 + k120},
        {"A0: ten minutes at 80 °C are 600 s", {80.0}, 80, 600, 600},
        {"A0: 20, 80, 90, 85, 30 °C every ten minutes",
         {20.0, 80.0, 90.0, 85.0, 30.0},
         80,
         600,
         600 * (kA20 + 1 + 10 + kA85 + kA30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(records::EquivalentTime(c.celsius, c.reference, 10, c.step), c.expected,
                    c.expected * 1e-5);
    }
}

class SummaryTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        ResetProgramState();
        DataPath = QStringLiteral("C:\\ZUNO\\");
        audit::SetJournalFolder(DataPath);
        InstallPresets();
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(14, 35, 22)));
    }
    void TearDown() override {
        platform::Printer().setOutputFileName(QString());
        ReportTest::TearDown();
    }

    // A cycle of one controller: the tracker hears it 30 s before the logger's first tick,
    // then once a minute with the phase given, each tick a record of T1 as given (tenths
    // for the washer) and T2..T6 at `others`; then no cycle. No phases: the cycle's lines
    // are written as a trail that did not journal phase changes.
    void record(int slot, Model model, const QList<int>& phases, const QList<int>& t1, int others,
                bool phaseLines = true) {
        InstalledModel[slot] = model;
        FileLetter[slot] = 'A';
        CycleStatus[slot] = 1;
        const int every = dataLayout(model).ticksPerRecord;
        platform::advanceNow(-30);
        if (phaseLines)
            cycles::Replied(slot, 1, phases[0]);
        else
            audit::Event(audit::event::CycleStarted, slot, "estado 1, fase 0");
        platform::advanceNow(30);
        for (qsizetype r = 0; r < t1.size(); ++r) {
            for (int tick = 0; tick < every; ++tick) {
                if (phaseLines) cycles::Replied(slot, 1, phases[r]);
                PerSlot<Integer>* temps[] = {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6};
                for (int i = 0; i < 6; ++i) (*temps[i])[slot] = Integer(i == 0 ? t1[r] : others);
                OuterPressure[slot] = InnerPressure[slot] = 2.1;
                RecordMinute();
                platform::advanceNow(60);
            }
        }
        CycleStatus[slot] = 99;
        if (phaseLines)
            cycles::Replied(slot, 99, 0);
        else
            audit::Event(audit::event::CycleEnded, slot,
                         "concluído, arquivo " + DataFileName[slot].mid(8));
        RecordMinute();
        ASSERT_EQ(audit::JournalPending(), 0);
    }

    // The summary as the numeric report window shows it, of a file picked in the list.
    QString shown(const QString& name) {
        choose(name, 1);
        return Form3::get().Summary->toPlainText();
    }

    QStringList printed(const QString& name) {
        const QString shots = testing_support::binDir() + "/../screenshots";
        QDir().mkpath(shots);
        const QString path = shots + "/" + name;
        QFile::remove(path);
        platform::Printer().setOutputFormat(QPrinter::PdfFormat);
        platform::Printer().setOutputFileName(path);
        EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::Printed);
        return pdfPageTexts(path);
    }
};

// The line of a channel, blanks collapsed: "T1 121 123 2 5 min 5,7".
QString channelLine(const QString& summary, const QString& channel) {
    for (const QString& line : summary.split('\n'))
        if (line.startsWith(channel + " ")) return line.simplified();
    return {};
}

// A KVS cycle whose sterilizing phase the trail bounds: the figures cover it alone (the
// 134 °C of drying would add 19.5 to F0), held against the preset in force before it.
TEST_F(SummaryTest, SteamSterilizerOverItsSterilizingPhase) {
    // The presets: a complete read, a send to another controller, a read cut short after.
    InstalledModel[1] = KVS;
    InstalledModel[2] = PRXT;
    audit::Event(audit::event::PresetsRead, 1,
                 "9 de 9 lidos: 1=210, 2=205, 3=1500, 4=1000, 5=500, 6=121, 7=0, 8=1, "
                 "9=(senha)");
    audit::Event(audit::event::PresetsSent, 2, "8 de 8 enviados: 5: 121 → 134");
    audit::Event(audit::event::PresetsRead, 1, "3 de 9 lidos, sem resposta: 1=210, 2=205, 3=1500");
    platform::advanceNow(60);
    //              records 0..2 heating, 3..7 sterilizing, 8..9 drying
    record(1, KVS, {6, 6, 6, 7, 7, 7, 7, 7, 8, 8},
           {110, 115, 120, 121, 121, 122, 123, 121, 134, 90}, 120);
    const QString name = DataFileName[1].mid(8);
    const QString summary = shown(name);
    testing_support::savePng(&Form3::get(), "Form3_resumo_KVS");

    EXPECT_TRUE(summary.startsWith(records::kSummaryTitle)) << qPrintable(summary);
    EXPECT_TRUE(summary.contains("Início: 10/12/2004 14:35:52 (trilha de auditoria)"));
    EXPECT_TRUE(summary.contains("Fim: 10/12/2004 14:46:22")) << qPrintable(summary);
    EXPECT_TRUE(summary.contains("Duração: 10 min"));
    EXPECT_TRUE(summary.contains("Resultado: concluído"));
    EXPECT_TRUE(summary.contains(records::kTrailAgrees));
    EXPECT_TRUE(
        summary.contains("Fase Esterilizando pela trilha: 14:39:22 a 14:44:22 (5 registros)"))
        << qPrintable(summary);
    // By hand: T1 121, 121, 122, 123, 121 → 3 × 0.977 + 1.230 + 1.549 = 5.71; T2 at 120
    // five minutes → 3.88; 121 °C the preset, so T1 held 5 min, T2 none.
    EXPECT_EQ(channelLine(summary, "T1"), dec("T1 121 123 2 5 min 5,7"));
    EXPECT_EQ(channelLine(summary, "T2"), dec("T2 120 120 0 0 min 3,9"));
    EXPECT_TRUE(summary.contains("Tempo ≥ 121 °C")) << qPrintable(summary);
    EXPECT_TRUE(summary.contains(dec("F0 = soma de 10^((T − 121,1 °C) / 10 K) × 1 min")));
    EXPECT_TRUE(summary.contains("um valor por minuto"));
    EXPECT_TRUE(summary.contains("EN ISO 17665"));
    // The complete read-back, labelled as its panel shows it; the password left out.
    EXPECT_TRUE(summary.contains("Parâmetros em vigor (parâmetros lidos em 10/12/2004 14:35:22):"))
        << qPrintable(summary);
    for (const char* preset :
         {"Pressão da Câmara Externa: 2,10", "Tempo de Esterilização: 15:00 mm:ss",
          "Temperatura de Esterilização: 121", "Pré Vácuo: Sim", "Resfriamento: Não"})
        EXPECT_TRUE(summary.split('\n').contains("  " + dec(preset))) << preset;
    EXPECT_FALSE(summary.contains("Senha"));

    // The first printed page heads with it, and with the trail's start.
    const QStringList pages = printed("resumo_numerico.pdf");
    ASSERT_FALSE(pages.isEmpty());
    const QString first = pages.first().simplified();
    EXPECT_TRUE(first.contains("Ciclo iniciado em 10/12/2004 14:35:52 ( trilha de auditoria )"))
        << qPrintable(first);
    EXPECT_TRUE(first.contains("Resumo do ciclo"));
    EXPECT_TRUE(first.contains(dec("T1 121 123 2 5 min 5,7"))) << qPrintable(first);
    EXPECT_TRUE(first.contains("Temperatura de Esterilização: 121"));
    EXPECT_LT(first.indexOf("Resumo do ciclo"), first.indexOf("Relatório Numérico"));
    for (qsizetype n = 1; n < pages.size(); ++n) EXPECT_FALSE(pages[n].contains("Resumo do ciclo"));
}

// Without phase lines (a file of an earlier trail) the whole cycle counts and the summary
// says so; without presets the hold is against 121 °C. The washer's A0 runs over its
// whole cycle, one record every ten minutes, in seconds.
TEST_F(SummaryTest, WholeCycleWhenTheTrailCannotBoundIt) {
    record(1, KVS, {}, {121, 134}, 20, false);
    const QString kvs = DataFileName[1].mid(8);
    QString summary = shown(kvs);
    EXPECT_TRUE(summary.contains("Ciclo inteiro: a trilha não registra as fases deste ciclo"))
        << qPrintable(summary);
    // 0.977 + 19.498 = 20.48
    EXPECT_EQ(channelLine(summary, "T1"), dec("T1 121 134 13 2 min 20,5"));
    EXPECT_TRUE(summary.contains("Tempo ≥ 121 °C"));
    EXPECT_TRUE(summary.contains("sem parâmetros na trilha"));
    EXPECT_TRUE(summary.contains("Parâmetros em vigor: não registrados na trilha"));
    Form3::unload();

    platform::advanceNow(3600);
    // Tenths of a degree: 20, 80, 90, 85, 30 °C.
    record(2, RT58HW, {1, 1, 2, 2, 3}, {200, 800, 900, 850, 300}, 800);
    const QString washer = DataFileName[2].mid(8);
    summary = shown(washer);
    testing_support::savePng(&Form3::get(), "Form3_resumo_RT58HW");
    EXPECT_TRUE(summary.contains("Ciclo inteiro (o modelo não tem fase Esterilizando)"))
        << qPrintable(summary);
    // 600 × (0.000001 + 1 + 10 + 3.162 + 0.00001) = 8497.4 s; held at 80 °C or above: three
    // records of ten minutes.
    EXPECT_EQ(channelLine(summary, "T1"), dec("T1 20,0 90,0 70,0 30 min 8497"));
    EXPECT_EQ(channelLine(summary, "T2"), dec("T2 80,0 80,0 0,0 50 min 3000"));
    EXPECT_TRUE(summary.contains(dec("A0 = soma de 10^((T − 80,0 °C) / 10 K) × 600 s")))
        << qPrintable(summary);
    EXPECT_TRUE(summary.contains("um valor a cada 10 minutos"));
    EXPECT_TRUE(summary.contains("ISO 15883-1"));
}

// The tracker journals each phase a running cycle moves into, by number and by the name its
// display shows.
TEST_F(SummaryTest, EachPhaseChangeIsJournalled) {
    record(1, KVS, {6, 7, 7, 8}, {120, 121, 121, 100}, 100);
    QFile f(prefix.zunoDir() + "/auditoria-2004-12.log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList changes;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (const auto p = audit::Parse(line); p && p->entry.event == audit::event::PhaseChanged)
            changes << p->entry.subject + ": " + p->entry.details.toString();
    EXPECT_EQ(changes, (QStringList{"controlador 1 KVS: fase 7: Esterilizando",
                                    "controlador 1 KVS: fase 8: Secagem"}));
}
