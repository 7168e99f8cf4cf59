#pragma once
// Events about the controllers and the program, written at once (audit::Journal); while
// the data folder refuses them they wait with the cycle records.
#include <QString>

#include "audit/events.h"

namespace audit {

// "interrompido no controlador (última fase: Esterilizando)"
namespace outcome {
QString InterruptedIn(const QString& phase);
}  // namespace outcome

// "controlador 2 KVS" for an installed slot, "controlador 2" otherwise; empty for 0.
QString Subject(int slot);
// One event about a slot (0: none).
void Event(const QString& name, int slot = 0, const QString& details = {});

}  // namespace audit
