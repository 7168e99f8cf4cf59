/*
 * Static tables describe each display window: helper functions build field entries, button lists
 * give captions and command codes, and kWindows ties each DisplayKind to a class name, caption,
 * warning, fields and buttons. describe finds a window's entry by kind or, through the model
 * table, by model code. The remaining functions format values as the windows show them and read
 * the slot-table entry a field names.
 */
#include "displays/description.h"

#include <cstdlib>

#include "platform/format.h"

namespace displays {

namespace {

using ZUNO1::Integer;

// Shared by five windows; the Terma and RT-58HW entries carry their own texts.
constexpr const char* kAutoclaveWarning =
    "Antes de Iniciar o Ciclo , tenha certeza que as portas da autoclave estão fechadas !";

// Keeps FieldDesc's defaults: Label kind, pattern "##0", divisor 1, Temperatures block.
constexpr FieldDesc temp(const char* name, const char* caption, Source source, int column,
                         int row) {
    return {.name = name, .caption = caption, .source = source, .column = column, .row = row};
}

// Process block, row 0; column picks left or right.
constexpr FieldDesc pressure(const char* name, const char* caption, Source source, int column) {
    return {.name = name,
            .caption = caption,
            .source = source,
            .pattern = "0.00 bar",
            .block = Block::Process,
            .column = column};
}

// Opens three field tables; the Terma and washer tables have no pressure.
constexpr FieldDesc kInnerPressure =
    pressure("Label2", "Pressão Câmara Interna", Source::InnerPressure, 0);

// GZO1 and GZO NEO.
constexpr FieldDesc kOxideFields[] = {
    kInnerPressure,
    {.name = "Label3",
     .caption = "Umidade Relativa",
     .source = Source::Humidity,
     .pattern = "##0 \\%",
     .block = Block::Process,
     .column = 1},
    temp("Label4", "Temperatura Camara Externa", Source::Temp1, 0, 0),
    temp("Label5", "Temperatura Camara Interna", Source::Temp2, 0, 1),
    temp("Label6", "T3", Source::Temp3, 0, 2),
    temp("Label7", "T4", Source::Temp4, 1, 0),
    temp("Label8", "T5", Source::Temp5, 1, 1),
    temp("Label9", "T6", Source::Temp6, 1, 2),
};

// T7 takes the name Label3, which the other tables give to humidity or outer pressure. It sits at
// column 1, row 3, so the right column holds four temperatures.
constexpr FieldDesc kOxide2Fields[] = {
    kInnerPressure,
    temp("Label4", "Temperatura Câmara Externa (T1 )", Source::Temp1, 0, 0),
    temp("Label5", "Temperatura Câmara Interna ( T2 )", Source::Temp2, 0, 1),
    temp("Label6", "T3", Source::Temp3, 0, 2),
    temp("Label7", "T4", Source::Temp4, 1, 0),
    temp("Label8", "T5", Source::Temp5, 1, 1),
    temp("Label9", "T6", Source::Temp6, 1, 2),
    temp("Label3", "T7", Source::Temp7, 1, 3),
};

// PRX-T and KVS.
constexpr FieldDesc kSteamFields[] = {
    kInnerPressure,
    pressure("Label3", "Pressão Câmara Externa", Source::OuterPressure, 1),
    temp("Label4", "T1", Source::Temp1, 0, 0),
    temp("Label5", "T2", Source::Temp2, 0, 1),
    temp("Label6", "T3", Source::Temp3, 0, 2),
    temp("Label7", "T4", Source::Temp4, 1, 0),
    temp("Label8", "T5", Source::Temp5, 1, 1),
    temp("Label9", "T6", Source::Temp6, 1, 2),
};

// A raw 253 is divided by 10 and goes to Format as 25.3 with one decimal.
constexpr FieldDesc tenths(const char* name, const char* caption, Source source, int column,
                           int row) {
    FieldDesc f = temp(name, caption, source, column, row);
    f.pattern = "##0.0";
    f.divisor = 10;
    return f;
}

// Every field is in the Temperatures block, so this window has no process fields.
constexpr FieldDesc kTermaFields[] = {
    tenths("Label4", "T1", Source::Temp1, 0, 0), tenths("Label5", "T2", Source::Temp2, 0, 1),
    tenths("Label6", "T3", Source::Temp3, 0, 2), tenths("Label7", "T4", Source::Temp4, 1, 0),
    tenths("Label8", "T5", Source::Temp5, 1, 1), tenths("Label9", "T6", Source::Temp6, 1, 2),
};

// member indexes names and must be 0 to 6. The table is constant-evaluated, so an index outside
// that range fails to compile.
constexpr FieldDesc led(int member, const char* caption, Source source, int column, int row) {
    constexpr const char* names[] = {"Led1(0)", "Led1(1)", "Led1(2)", "Led1(3)",
                                     "Led1(4)", "Led1(5)", "Led1(6)"};
    return {.kind = Kind::LedTemp,
            .name = names[member],
            .caption = caption,
            .source = source,
            .led = member,
            .ledWidth = 155,
            .column = column,
            .row = row};
}

// Humidity uses LED member 6 with its own caption and suffix names. The lot box has no source,
// since it shows no slot-table value.
constexpr FieldDesc kWasherFields[] = {
    {.kind = Kind::LedPlain,
     .name = "Led1(6)",
     .caption = "Umidade Relativa",
     .captionName = "Label3",
     .source = Source::Humidity,
     .led = 6,
     .ledWidth = 75,
     .suffix = "%",
     .suffixName = "Label2",
     .block = Block::Process,
     .column = 0},
    {.kind = Kind::Lot,
     .name = "Text1",
     .caption = "Lote Numero :",
     .captionName = "Label4",
     .block = Block::Process,
     .column = 1},
    led(0, "T1", Source::Temp1, 0, 0),
    led(1, "T2", Source::Temp2, 0, 1),
    led(2, "T3", Source::Temp3, 0, 2),
    led(3, "T4", Source::Temp4, 1, 0),
    led(4, "T5", Source::Temp5, 1, 1),
    led(5, "T6", Source::Temp6, 1, 2),
};

constexpr ButtonDesc kOxideButtons[] = {{"Command2", "Inicia Esterilização", 1}};
constexpr ButtonDesc kPrxButtons[] = {{"Command2", "Pacotes", 1},
                                      {"Command4", "Luvas", 2},
                                      {"Command5", "Liquidos", 3},
                                      {"Command6", "Bowie Dick Usuário", 4}};
constexpr ButtonDesc kKvsButtons[] = {
    {"Command2", "Ciclo E/S", 1}, {"Command4", "Ciclo E/R", 2}, {"Command6", "Vapor Fluente", 3}};
constexpr ButtonDesc kTermaButtons[] = {{"Command2", "Inicia Ciclo", 1}};
// Only these two buttons store the lot.
constexpr ButtonDesc kWasherButtons[] = {{"Command2", "Inicia Ciclo Aquoso", 1, true},
                                         {"Command4", "Inicia Ciclo Alcoolico", 2, true}};

using D = ZUNO1::DisplayKind;

// Searched by kind, so the order does not matter. Gzo1 and GzoNeo share their fields and buttons.
const ModelDesc kWindows[] = {
    {D::Kvs, "Form8", "Display KVS", kAutoclaveWarning, kSteamFields, kKvsButtons},
    {D::Prxt, "Form5", "Display PRXT", kAutoclaveWarning, kSteamFields, kPrxButtons},
    {D::Gzo1, "Form4", "Display Oxido de Etileno", kAutoclaveWarning, kOxideFields, kOxideButtons},
    {D::Terma, "form15", "Display Terma",
     "Antes de Iniciar o Ciclo , tenha certeza que as portas da terma estão fechadas !",
     kTermaFields, kTermaButtons},
    {D::Gzo2, "Form40", "Display Oxido de Etileno 2", kAutoclaveWarning, kOxide2Fields,
     kOxideButtons},
    {D::Rt58hw, "form18", "Display RT-58HW",
     "Antes de Iniciar o Ciclo , tenha certeza que a porta da terma esta fechada !", kWasherFields,
     kWasherButtons},
    {D::GzoNeo, "form20", "NEO - Display Oxido de Etileno", kAutoclaveWarning, kOxideFields,
     kOxideButtons},
};

}  // namespace

// Linear search; a kind without an entry, such as None, gives nullptr.
const ModelDesc* describe(ZUNO1::DisplayKind kind) {
    for (const ModelDesc& d : kWindows)
        if (d.kind == kind) return &d;
    return nullptr;
}

// nullptr for an unknown code and for a row whose display kind has no entry.
const ModelDesc* describe(int model) {
    const ZUNO1::ModelRow* row = ZUNO1::findModel(model);
    return row ? describe(row->display) : nullptr;
}

// An empty string when the kind has no phase table.
QString phaseName(const ModelDesc& desc, int phase) {
    const ZUNO1::CyclePhases* phases = ZUNO1::displayPhases(desc.kind);
    return phases ? ZUNO1::phaseName(*phases, phase) : QString();
}

// The divisor applies before the pattern.
QString fieldText(const FieldDesc& field, double value) {
    return platform::Format(value / field.divisor, QString::fromUtf8(field.pattern));
}

QString ledTemperatureText(int tenths) {
    return platform::TenthsText(tenths);
}

// Up to 15 significant digits: 57 gives "57", 57.5 gives "57.5".
QString ledPlainText(double value) {
    return QString::number(value, 'g', 15);
}

// slot indexes the arrays unchecked, so the caller must pass a valid slot.
double sourceValue(Source source, int slot) {
    using namespace ZUNO1;
    switch (source) {
        case Source::InnerPressure:
            return InnerPressure[slot];
        case Source::OuterPressure:
            return OuterPressure[slot];
        case Source::Humidity:
            return Humidity[slot];
        case Source::Temp1:
            return Temp1[slot];
        case Source::Temp2:
            return Temp2[slot];
        case Source::Temp3:
            return Temp3[slot];
        case Source::Temp4:
            return Temp4[slot];
        case Source::Temp5:
            return Temp5[slot];
        case Source::Temp6:
            return Temp6[slot];
        case Source::Temp7:
            return Temp7[slot];
    }
    // Reached only for a value outside the enum's named cases.
    return 0;
}

}  // namespace displays
