#pragma once
// What sets the six preset panels apart: caption, parameters with their fields, unit
// labels, lengths, display rule and send conversion, one description per panel.
#include <QString>
#include <optional>
#include <span>

#include "supervisor/zuno1.h"

namespace presets {

// How a parameter is shown and how the typed text goes back.
enum class Kind {
    IntRounded,     // plain integer; sent rounded, halves to even
    IntFloor,       // plain integer; sent floored
    TenthsRounded,  // P / 10 "##0.0"; sent as x 10 rounded, halves to even
    TenthsFloor,    // P / 10 "##0.0"; sent as x 10 floored
    Hundredths,     // P / 100 "0.00"; sent as x 100 floored
    Vacuum,         // P / -100 "0.00"; sent as x (-100) floored: the controller keeps a magnitude
    Time,           // "00:00" (hh:mm or mm:ss); sent as hhmm from "dd:dd"
    Option,         // "Sim" (0) / "Não" (anything else)
};

struct ParamDesc {
    Kind kind;
    const char* name;            // field ("Text3"), or the "Sim" option ("Option1")
    const char* caption;         // caption of the field, or of the option frame
    const char* unit = nullptr;  // unit label right of the field
    int maxLength = 0;
    const char* noName = nullptr;        // Option: the "Não" option ("Option2")
    const char* frameName = nullptr;     // Option: the frame ("Frame1")
    const char* colonMessage = nullptr;  // time field checked for ":" before a send
};

struct PanelDesc {
    const char* className;
    const char* caption;
    const char* waitText;               // Label12
    const char* closeCaption;           // Command2
    const char* heading = nullptr;      // heading line after the first parameter
    bool clearsCodeAfterRead = false;   // the read-back leaves code 0 rather than 81 + N
    bool guardsStatusLabel = false;     // the send hides the slot's status on the main window
    std::span<const ParamDesc> params;  // parameter i at index i - 1
};

// The controller's own password ("Senha"): the audit trail tells whether it changed,
// never its value.
bool isPassword(const ParamDesc& param);

const PanelDesc* describe(ZUNO1::PanelKind kind);
// Panel of a model code (GZO NEO shares the GZO1 panel); nullptr when it opens none.
const PanelDesc* describe(int model);

// The highest value a request frame carries (four decimal digits).
constexpr int kMaxSent = 9999;
// A value read back that a field can hold and a frame can carry back; the reply's digit
// characters go up to "?" (15), so a parameter can read as much as 16665.
constexpr bool Readable(int value) {
    return value >= 0 && value <= kMaxSent;
}

// Text of a parameter read back, with the locale's decimal separator.
QString shownText(Kind kind, int value);

// Parameter value of a field's text (Kind::Option: selectedSim says which option is
// selected); nothing when the text is not a number, not a "dd:dd" time, or the result
// falls outside 0..9999.
std::optional<ZUNO1::Integer> sentValue(Kind kind, const QString& text, bool selectedSim = false);

}  // namespace presets
