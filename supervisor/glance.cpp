/*
 * Builds the texts that a slot's main-window row shows. It finds the installed model's row, then
 * the glance row of that model's display kind, then formats one temperature and either the inner
 * pressure or the humidity from the slot table. A code without a model row, or a display kind
 * without a glance row, gives default GlanceValues: not running, with every text empty. Captions
 * pass from the table unchanged.
 */
#include "supervisor/glance.h"

#include "platform/format.h"
#include "supervisor/zuno1.h"

namespace ZUNO1 {

namespace {

// Whole, Tenths and Led format the temperature; Pressure, Humidity and None choose the second
// value, and None leaves it empty.
enum class Shown { Whole, Tenths, Led, Pressure, Humidity, None };

// The field each display window shows first: the chamber's temperature, and its pressure.
struct GlanceRow {
    DisplayKind kind;
    int temp;  // Temp1..Temp7 as 1..7
    Shown tempShown;
    const char* tempCaption;
    Shown second;
    const char* secondCaption;
};

// There is no row for DisplayKind::None, so a model that opens no display window falls through to
// the defaults.
constexpr GlanceRow kRows[] = {
    {DisplayKind::Kvs, 1, Shown::Whole, "T1", Shown::Pressure, "Pressão Câmara Interna"},
    {DisplayKind::Prxt, 1, Shown::Whole, "T1", Shown::Pressure, "Pressão Câmara Interna"},
    {DisplayKind::Gzo1, 2, Shown::Whole, "Temperatura Camara Interna", Shown::Pressure,
     "Pressão Câmara Interna"},
    {DisplayKind::Terma, 1, Shown::Tenths, "T1", Shown::None, ""},
    {DisplayKind::Gzo2, 2, Shown::Whole, "Temperatura Câmara Interna ( T2 )", Shown::Pressure,
     "Pressão Câmara Interna"},
    {DisplayKind::Rt58hw, 1, Shown::Led, "T1", Shown::Humidity, "Umidade Relativa"},
    {DisplayKind::GzoNeo, 2, Shown::Whole, "Temperatura Camara Interna", Shown::Pressure,
     "Pressão Câmara Interna"},
};

// n is 1-based: 1 reads Temp1 and 7 reads Temp7.
int temperature(int n, int slot) {
    const PerSlot<Integer>* temps[] = {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6, &Temp7};
    return (*temps[n - 1])[slot];
}

const QString kDegrees = QStringLiteral(" °C");

}  // namespace

GlanceValues glanceValues(int slot) {
    GlanceValues v;
    const ModelRow* model = findModel(InstalledModel[slot]);
    if (!model) return v;
    const GlanceRow* row = nullptr;
    for (const GlanceRow& r : kRows)
        if (r.kind == model->display) row = &r;
    if (!row) return v;
    // Any status other than 99 counts as running.
    v.running = CycleStatus[slot] != 99;
    // The phase is filled only while running and when the model knows its phases. phaseName can
    // still return empty for an unnamed code.
    if (v.running && model->phases) v.phase = phaseName(*model->phases, CyclePhase[slot]);
    const int t = temperature(row->temp, slot);
    switch (row->tempShown) {
        case Shown::Tenths:
            // The slot table holds tenths here, so 1215 is shown as 121.5.
            v.temperature = platform::Format(t / 10.0, QStringLiteral("##0.0")) + kDegrees;
            break;
        case Shown::Led:
            v.temperature = platform::TenthsText(t) + kDegrees;
            break;
        // Whole, and any kind not matched above, shows the integer as it stands.
        default:
            v.temperature = platform::Format(t, QStringLiteral("##0")) + kDegrees;
    }
    v.temperatureCaption = QString::fromUtf8(row->tempCaption);
    v.pressureCaption = QString::fromUtf8(row->secondCaption);
    if (row->second == Shown::Pressure)
        v.pressure = platform::Format(InnerPressure[slot], QStringLiteral("0.00 bar"));
    else if (row->second == Shown::Humidity)
        v.pressure = QStringLiteral("UR %1 %").arg(QString::number(Humidity[slot], 'g', 15));
    return v;
}

}  // namespace ZUNO1
