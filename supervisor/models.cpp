/*
 * Holds the built-in table of controller models and the lookups the supervisor makes against it.
 * Each ModelRow points to a DataLayout (record contents, report row layouts, graph titles) and a
 * CyclePhases (phase names, ending phases, abort phase). Several models share one layout or one
 * phase set. Lookups by code go through the rows in use, which useModels can swap for another set;
 * displayPhases reads only the built-in rows. dataLayout falls back to an eight-value pressure
 * layout when no row in use writes a header code.
 */
#include "supervisor/models.h"

namespace ZUNO1 {

namespace {

using C = Column;

// Row layouts of the numeric report, after the TAB; the minus sign of a negative inner
// pressure takes a space.
constexpr ReportItem kPressureRow[] = {{C::Time, 3}, {C::Pint, 2}, {C::Pext, 3},
                                       {C::T1, 3},   {C::T2, 3},   {C::T3, 3},
                                       {C::T4, 3},   {C::T5, 3},   {C::T6, 3}};
// This differs from kPressureRow only in the space after Time, leaving room for the minus sign so
// the columns stay aligned.
constexpr ReportItem kPressureRowBelowZero[] = {{C::Time, 2}, {C::Pint, 2}, {C::Pext, 3},
                                                {C::T1, 3},   {C::T2, 3},   {C::T3, 3},
                                                {C::T4, 3},   {C::T5, 3},   {C::T6, 3}};
constexpr ReportItem kGzo1Row[] = {{C::Time, 4}, {C::Pint, 2}, {C::Umid, 4}, {C::T1, 3}, {C::T2, 3},
                                   {C::T3, 3},   {C::T4, 3},   {C::T5, 3},   {C::T6, 3}};
// Here too Time loses one space for the minus sign.
constexpr ReportItem kGzo1RowBelowZero[] = {{C::Time, 3}, {C::Pint, 2}, {C::Umid, 4},
                                            {C::T1, 3},   {C::T2, 3},   {C::T3, 3},
                                            {C::T4, 3},   {C::T5, 3},   {C::T6, 3}};
constexpr ReportItem kGzo2Row[] = {{C::Time, 4}, {C::Pint, 4}, {C::T1, 3}, {C::T2, 3}, {C::T3, 3},
                                   {C::T4, 3},   {C::T5, 3},   {C::T6, 2}, {C::T7, 4}};
// The spacing differs from kGzo2Row in several columns, so keep the two in step when changing
// either.
constexpr ReportItem kGzo2RowBelowZero[] = {{C::Time, 3}, {C::Pint, 2}, {C::T1, 3},
                                            {C::T2, 3},   {C::T3, 3},   {C::T4, 3},
                                            {C::T5, 3},   {C::T6, 3},   {C::T7, 4}};
// The last item has 0 spaces, which ends the row. With no pressure recorded, the same layout
// serves below zero.
constexpr ReportItem kTermaRow[] = {{C::Time, 3}, {C::T1, 3}, {C::T2, 4}, {C::T3, 4},
                                    {C::T4, 4},   {C::T5, 4}, {C::T6, 0}};
constexpr ReportItem kWasherRow[] = {{C::Time, 5}, {C::T1, 3}, {C::T2, 4}, {C::T3, 4},
                                     {C::T4, 4},   {C::T5, 4}, {C::T6, 5}, {C::Hum, 0}};

constexpr const char* kPressureHeading = "Tempo  Pint  Pext    T1    T2    T3    T4    T5    T6";

constexpr const char* kSixLegend =
    "Tempo(min)     Vermelho=T1  Verde=T2  Ciano=T3  Amarelo=T4  Marrom=T5  Azul=T6";

// Value 7 in red, value 8 (the inner pressure) in blue, both in bar.
constexpr GraphSeries kTwoPressures[] = {{6, 100, 12}, {7, 100, 9}};
// The legend's colour names must match the colour numbers of kTwoPressures.
constexpr const char* kPressureLegend = "Tempo (min)     Vermelho=Pext  Azul=Pint";

// Layout shared by the models that record outer and inner pressure. Both extra values are set, so
// recordLength() is 8.
constexpr DataLayout steam(Integer headerCode, const char* reportName, const char* name,
                           const char* temperatureTitle, const char* pressureTitle) {
    return {.headerCode = headerCode,
            .value7 = Recorded::OuterPressure,
            .value8 = Recorded::InnerPressure,
            .reportName = reportName,
            .columnHeading = kPressureHeading,
            .row = kPressureRow,
            .rowBelowZero = kPressureRowBelowZero,
            .pageName = name,
            .temperatureTitle = temperatureTitle,
            .temperatureLegend = kSixLegend,
            .pressureTitle = pressureTitle,
            .pressureLegend = kPressureLegend,
            .pressureSeries = kTwoPressures};
}

// Each title ends in "contr " because the slot goes after the prefix.
constexpr DataLayout kKvsFile = steam(1, "KVS", "KVS", "Temperatura x Tempo ( mod KVS , contr ",
                                      "Pressão x Tempo ( mod KVS , contr ");
constexpr DataLayout kPrxFile =
    steam(2, "PRXT", "PRX-T", "Temperatura x Tempo ( mod PRX-T , contr ",
          "Pressão x Tempo ( mod PRX-T , contr ");

// Humidity goes into value 7, and kTwoPressures divides it by 100, so it shares the bar axis with
// Pint; hence the "Umidade/100" titles.
constexpr DataLayout kGzo1File{
    .headerCode = 3,
    .value7 = Recorded::Humidity,
    .value8 = Recorded::InnerPressure,
    .reportName = "GZO 1",
    .columnHeading = "Tempo   Pint  Umid    T1    T2    T3    T4    T5    T6",
    .row = kGzo1Row,
    .rowBelowZero = kGzo1RowBelowZero,
    .pageName = "GZO 1",
    .temperatureTitle = "Temperatura x Tempo ( mod GZO 1 , contr ",
    .temperatureLegend = kSixLegend,
    .pressureTitle = "Pressão-Umidade/100 x Tempo ( mod GZO 1 , contr ",
    .pressureLegend = "Tempo (min)     Vermelho=Umidade/100  Azul=Pint",
    .pressureAxis = "Pint ( bar ) , Umidade/100 ( % / 100 )",
    .pressureSeries = kTwoPressures,
};

// Neither extra value is set, so a record holds the six temperatures only. The empty series turns
// off the pressure graph.
constexpr DataLayout kTermaFile{
    .headerCode = 4,
    .tenths = true,
    .reportName = "TERMA",
    .columnHeading = "Tempo    T1      T2       T3       T4       T5       T6",
    .row = kTermaRow,
    .rowBelowZero = kTermaRow,
    .pageName = "TERMA",
    .temperatureTitle = "Temperatura x Tempo ( mod Terma , contr ",
    .temperatureLegend = kSixLegend,
    .pressureSeries = {},  // no pressure graph
};

// Only record value 8, the inner pressure, is drawn in bar; Temp7 in value 7 goes on the
// temperature graph through plotsTemp7().
constexpr GraphSeries kInnerPressure[] = {{7, 100, 9}};
constexpr DataLayout kGzo2File{
    .headerCode = 5,
    .value7 = Recorded::Temp7,
    .value8 = Recorded::InnerPressure,
    .reportName = "GZO 2",
    .columnHeading = "Tempo   Pint   T1    T2     T3     T4     T5     T6     T7",
    .row = kGzo2Row,
    .rowBelowZero = kGzo2RowBelowZero,
    .pageName = "GZO 2",
    .temperatureTitle = "Temperatura x Tempo ( mod GZO 2 , contr ",
    .temperatureLegend =
        "Tempo(min)  Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 Marrom=T5 Azul=T6 Cinza=T7",
    .pressureTitle = "Pressão x Tempo ( mod GZO 2 , contr ",
    .pressureLegend = "Tempo (min)     Azul=Pint",
    .pressureSeries = kInnerPressure,
};

// Divisor 1, because the humidity is recorded in whole percent.
constexpr GraphSeries kHumidity[] = {{6, 1, 9}};  // percent
// A record holds six temperatures and the humidity. With 10 ticks per record and a first minute of
// 0, record 3 is at minute 30, matching the "min x 10" legends.
constexpr DataLayout kWasherFile{
    .headerCode = 6,
    .value7 = Recorded::Humidity,
    .lotLine = true,
    .tenths = true,
    .ticksPerRecord = 10,
    .firstMinute = 0,
    .reportName = "RT-58HW",
    .columnHeading =
        "Tempo     T1        T2        T3        T4        T5        T6         Umidade",
    .row = kWasherRow,
    .rowBelowZero = kWasherRow,
    .pageName = "RT-58HW",
    .temperatureTitle = "Temperatura x Tempo ( mod RT-58HW , contr ",
    .temperatureLegend =
        "Tempo(min x 10) Vermelho=T1 Verde=T2 Ciano=T3 Amarelo=T4 Marrom=T5 Azul=T6",
    .pressureTitle = "Umidade x Tempo ( mod RT-58HW , contr ",
    .pressureLegend = "Tempo (min x 10)     Azul=Umidade",
    .pressureAxis = "Umidade ( % )",
    .pressureSeries = kHumidity,
};

// A header code no model writes: eight values, shown as pressures, no name or title.
constexpr DataLayout kUnknownFile{
    .headerCode = 0,
    .value7 = Recorded::OuterPressure,
    .value8 = Recorded::InnerPressure,
    .row = kPressureRow,
    .rowBelowZero = kPressureRowBelowZero,
    .temperatureLegend = kSixLegend,
    .pressureLegend = kPressureLegend,
    .pressureSeries = kTwoPressures,
};

// Phase names by code, as the display windows show them; null: the code has no name.
constexpr const char* kOxidePhaseNames[] = {
    "Iniciando Ciclo", "Aquecendo",     "Vácuo",   "Umidificação",    "Pressurizando",
    "Estabilização",   "Esterilizando", "Aerando", "Abortando Ciclo",
};
// Codes 7 to 10 share one name. The table runs from 0 to 12; code 12 is the abort phase, and codes
// from 13 up take the beyond name.
constexpr const char* kNeoPhaseNames[] = {
    "Iniciando Ciclo",  "Aquecendo",        "Vácuo",
    "Umidificação",     "Pressurizando",    "Estabilização",
    "Esterilizando",    "Aeração Pulsante", "Aeração Pulsante",
    "Aeração Pulsante", "Aeração Pulsante", "Aerando",
    "Abortando Ciclo",
};
// Nine names, codes 0 to 8; the cycle ends in 8, drying.
constexpr const char* kPrxPhaseNames[] = {
    "Iniciando Ciclo", "Vácuo 1",   "Pressão 1",     "Vácuo 2", "Pressão 2",
    "Vácuo 3",         "Aquecendo", "Esterilizando", "Secagem",
};
// This table adds code 9, cooling, which kDryingOrCooling also counts as an end.
constexpr const char* kKvsPhaseNames[] = {
    "Iniciando Ciclo", "Vácuo 1",   "Pressão 1",     "Vácuo 2", "Pressão 2",
    "Vácuo 3",         "Aquecendo", "Esterilizando", "Secagem", "Resfriamento",
};
constexpr const char* kTermaPhaseNames[] = {"Iniciando Ciclo", "Aquecendo", "Esterilizando"};
// The washer's last phase is code 0, aeration.
constexpr const char* kWasherPhaseNames[] = {"Aeração", "Aquecendo", "Secando", "Resfriando"};

// How each model's cycle ends: the phases it ends in and the one it aborts in.
constexpr int kDryingOrCooling[] = {8, 9};
constexpr int kDrying[] = {8};
constexpr int kAeration[] = {7};
constexpr int kNeoAeration[] = {11};
constexpr int kOvenHold[] = {2};  // the oven's cycle ends with its hold
constexpr int kWasherAeration[] = {0};
// No beyond name, so KVS codes from 10 up have no name.
constexpr CyclePhases kKvsPhases{kKvsPhaseNames, nullptr, kDryingOrCooling};
constexpr CyclePhases kPrxPhases{kPrxPhaseNames, nullptr, kDrying};
// Shared by GZO1 and GZO2; code 8 is their abort phase.
constexpr CyclePhases kOxidePhases{kOxidePhaseNames, nullptr, kAeration, 8};
constexpr CyclePhases kTermaPhases{kTermaPhaseNames, nullptr, kOvenHold};
constexpr CyclePhases kWasherPhases{kWasherPhaseNames, nullptr, kWasherAeration};
// Codes past the table all read as "Aeração Pulsante".
constexpr CyclePhases kNeoPhases{kNeoPhaseNames, "Aeração Pulsante", kNeoAeration, 12};

using D = DisplayKind;
using P = PanelKind;

// In the installation window's order, from the top of each slot's frame.
constexpr ModelRow kModels[] = {
    {NotInstalled, "Não Instalado", "Não Instalado", "", nullptr, false, D::None, P::None},
    {KVS, "KVS", "KVS", ".KVS", &kKvsFile, false, D::Kvs, P::Kvs, &kKvsPhases},
    {PRXT, "PRXT", "PRX-T", ".PRX", &kPrxFile, false, D::Prxt, P::Prxt, &kPrxPhases},
    {GZO1, "GZO1", "GZO1", ".GZO", &kGzo1File, false, D::Gzo1, P::Gzo, &kOxidePhases},
    {GZO2, "GZO2", "GZO2", ".GZO", &kGzo2File, false, D::Gzo2, P::Gzo2, &kOxidePhases},
    {TERMA, "TERMA", "TERMA", ".TER", &kTermaFile, false, D::Terma, P::Terma, &kTermaPhases},
    {RT58HW, "RT-58HW", "RT-58HW", ".HW", &kWasherFile, true, D::Rt58hw, P::Rt58hw, &kWasherPhases},
    // Its files are GZO1 files: header code 3, same record.
    {GZONEO, "GZO-NEO", "GZO NEO", ".GZO", &kGzo1File, false, D::GzoNeo, P::Gzo, &kNeoPhases},
};

// The span points at the rows it is given and does not copy them.
std::span<const ModelRow> inUse = kModels;

}  // namespace

std::span<const ModelRow> models() {
    return inUse;
}

std::span<const ModelRow> builtInModels() {
    return kModels;
}

void useModels(std::span<const ModelRow> rows) {
    // An empty span restores the built-in rows.
    inUse = rows.empty() ? std::span<const ModelRow>(kModels) : rows;
}

const ModelRow* findModel(int code) {
    // With duplicate codes, the first row wins.
    for (const ModelRow& m : inUse)
        if (m.code == code) return &m;
    return nullptr;
}

bool isModel(int code) {
    // NotInstalled has a row of its own, so findModel alone would accept 0.
    return code != NotInstalled && findModel(code);
}

QString mainCaption(int code) {
    const ModelRow* m = findModel(code);
    // Code 0 finds the NotInstalled row and so gets "Não Instalado"; only a code without any row
    // gives empty.
    return m ? QString::fromUtf8(m->mainCaption) : QString();
}

QString installCaption(int code) {
    const ModelRow* m = findModel(code);
    return m ? QString::fromUtf8(m->installCaption) : QString();
}

QString fileExtension(int code) {
    const ModelRow* m = findModel(code);
    // A row without a layout gives empty whatever its extension holds.
    return m && m->file ? QString::fromLatin1(m->extension) : QString();
}

const CyclePhases* cyclePhases(int code) {
    const ModelRow* m = findModel(code);
    return m ? m->phases : nullptr;
}

const CyclePhases* displayPhases(DisplayKind kind) {
    if (kind == DisplayKind::None) return nullptr;
    // This reads kModels rather than the rows in use, so swapped rows do not change which phases a
    // display kind gets.
    for (const ModelRow& m : kModels)
        if (m.display == kind) return m.phases;
    return nullptr;
}

QString phaseName(const CyclePhases& phases, int phase) {
    // A negative code, a null entry and a code past a table without a beyond name all give empty.
    // For example, GZO NEO code 20 gives "Aeração Pulsante", while KVS code 10 gives empty.
    if (phase < 0) return {};
    if (std::size_t(phase) < phases.names.size()) {
        const char* name = phases.names[std::size_t(phase)];
        return name ? QString::fromUtf8(name) : QString();
    }
    return phases.beyond ? QString::fromUtf8(phases.beyond) : QString();
}

const DataLayout& dataLayout(int headerCode) {
    for (const ModelRow& m : inUse)
        if (m.file && m.file->headerCode == headerCode) return *m.file;
    return kUnknownFile;
}

}  // namespace ZUNO1
