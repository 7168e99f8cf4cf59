#pragma once
// What the main window's row of a slot shows of its controller beside the buttons: the
// run state and phase in the display windows' words, the main temperature and the
// pressure (humidity for the washer) as the display shows them, from the slot table.
#include <QString>

#include "supervisor/models.h"

namespace ZUNO1 {

// The display windows' run state words.
inline const QString kRunningText = QStringLiteral("Operando");
inline const QString kStoppedText = QStringLiteral("Parado");

// The values of a slot as its model's display window shows them.
struct GlanceValues {
    bool running = false;
    QString phase;               // empty: the code has no name (the display keeps the one before)
    QString temperature;         // "121 °C"
    QString pressure;            // "2,10 bar", "UR 57 %"; empty: the model shows none
    QString temperatureCaption;  // the display's caption of that temperature
    QString pressureCaption;
};

// Nothing for a slot whose model opens no display window.
GlanceValues glanceValues(int slot);

}  // namespace ZUNO1
