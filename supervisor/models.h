#pragma once
// The controller models, one row each: what sets a model apart in every window, in the
// replies, in the data files and in the reports. A model is added by adding its row; the
// windows and routines read the row and name no model.
#include <QString>
#include <cstdint>
#include <span>

namespace ZUNO1 {

using Integer = int16_t;

// Model codes (InstalledModel).
enum Model : Integer {
    NotInstalled = 0,
    KVS = 1,
    PRXT = 2,
    GZO1 = 3,
    TERMA = 4,
    GZO2 = 5,
    RT58HW = 6,
    GZONEO = 7
};

// What a record value of a data file holds, after the six temperatures.
enum class Recorded : uint8_t {
    Nothing,        // the record ends before it
    OuterPressure,  // floor(bar x 100)
    InnerPressure,  // floor(bar x 100)
    Humidity,       // floor(percent)
    Temp7,
};

// Value axis title of the temperature graph.
inline const char* const kTemperatureAxis = "Temperatura ( °C )";

// Columns of the numeric report: Pint shows record value 8 in bar; Pext (bar), Umid,
// T7 and Hum (percent, with its sign) show value 7.
enum class Column : uint8_t { Time, Pint, Pext, Umid, T1, T2, T3, T4, T5, T6, T7, Hum };
struct ReportItem {
    Column column;
    int spaces;  // after the column
};

// One curve of a graph: a record value (from 0) over a divisor, in a palette colour.
struct GraphSeries {
    int value;
    double divisor;
    int colour;  // 0..15
};

// A data file of one header code: its record, and how the reports show it. Models that
// write the same header code share one.
struct DataLayout {
    Integer headerCode;
    Recorded value7 = Recorded::Nothing;
    Recorded value8 = Recorded::Nothing;
    bool lotLine = false;  // the header carries the lot line after the header code
    // Temperatures in tenths of a degree (replies carry them as four decimal digits);
    // otherwise whole degrees.
    bool tenths = false;
    int ticksPerRecord = 1;  // minute ticks from one record to the next
    int firstMinute = 1;     // the report's time of record 0; record k is k ticks later

    // Numeric report. No name: no model line; no heading: no heading line.
    const char* reportName = nullptr;
    const char* columnHeading = nullptr;
    std::span<const ReportItem> row;
    std::span<const ReportItem> rowBelowZero;  // when the inner pressure is below zero
    // Printed pages: "Modelo " and this; none: the code is told unknown.
    const char* pageName = nullptr;

    // Graphs. A title prefix goes before the slot; none: the chart keeps its own title.
    const char* temperatureTitle = nullptr;
    const char* temperatureLegend = nullptr;  // bottom title, naming the colours
    const char* pressureTitle = nullptr;
    const char* pressureLegend = nullptr;
    const char* pressureAxis = "Pressão ( bar )";  // value axis title, with its unit
    std::span<const GraphSeries> pressureSeries;   // none: no pressure graph

    int recordLength() const {
        return 6 + (value7 != Recorded::Nothing) + (value8 != Recorded::Nothing);
    }
    bool hasPressureGraph() const { return !pressureSeries.empty(); }
    // The temperature graph draws T7 as its seventh curve.
    bool plotsTemp7() const { return value7 == Recorded::Temp7; }
};

// A model's cycle phases as its controller numbers them: the names its display window
// shows, and the phases that tell how a cycle ended. Names hold no comma: the trail's end
// line separates its details with commas.
struct CyclePhases {
    std::span<const char* const> names;  // by phase code; null: no name
    const char* beyond = nullptr;        // name of the codes past the table; null: none
    // The cycle's last phases (drying, aeration, cooling): a cycle seen in one ran to its end.
    std::span<const int> last;
    int abortPhase = -1;  // shown while the controller aborts a cycle; -1: none
};

// Which display window and which preset panel a model opens. The windows live above the
// supervisor, each folder with its table by these; they are numbered as the codes of the
// models they were drawn for.
enum class DisplayKind : uint8_t { None, Kvs, Prxt, Gzo1, Terma, Gzo2, Rt58hw, GzoNeo };
enum class PanelKind : uint8_t { None, Kvs, Prxt, Gzo, Terma, Gzo2, Rt58hw };  // Gzo: GZO NEO too

struct ModelRow {
    Integer code;
    const char* mainCaption;     // main window
    const char* installCaption;  // installation window, messages, the audit trail
    const char* extension;       // data file, with its dot; empty: no file
    const DataLayout* file;      // null: nothing is recorded
    bool humidityPair13;         // replies carry the humidity 0..99 in pair 13
    DisplayKind display;
    PanelKind panel;
    const CyclePhases* phases = nullptr;  // null: its phases are not known
};

// The rows in use, in the installation window's order.
std::span<const ModelRow> models();
// The program's own rows.
std::span<const ModelRow> builtInModels();
// Puts other rows in use (a test's); an empty span puts the program's own back. The rows
// must outlive their use.
void useModels(std::span<const ModelRow> rows);

// The row of a model code; null for a code that has none.
const ModelRow* findModel(int code);
// A model code of a controller (a row, and not "not installed").
bool isModel(int code);
// Caption in the main window ("Não Instalado" for 0, empty for a code without a row).
QString mainCaption(int code);
// Caption in the installation window.
QString installCaption(int code);
// Data-file extension with its dot (".KVS"), empty for 0 and a code without a row.
QString fileExtension(int code);
// The phases of a model code; null when it has none.
const CyclePhases* cyclePhases(int code);
// The phases of the model a display window of that kind was drawn for (the program's
// own rows); null for None.
const CyclePhases* displayPhases(DisplayKind kind);
// Name of a phase code; empty when it has none.
QString phaseName(const CyclePhases& phases, int phase);
// The layout of a data file's header code; a code no model writes reads as eight values
// and shows as pressures with no model name.
const DataLayout& dataLayout(int headerCode);

}  // namespace ZUNO1
