/*
 * Builds the audit trail's subject for a slot and writes slot events through audit::Journal with
 * it.
 */
#include "supervisor/audit.h"

#include "audit/journal.h"
#include "supervisor/zuno1.h"

namespace audit {

QString Subject(int slot) {
    if (slot < 1 || slot > ZUNO1::kSlots) return {};
    const int code = ZUNO1::InstalledModel[slot];
    // The caption is used only for a recognised model code, and an empty caption falls back to the
    // number alone.
    const QString model = ZUNO1::isModel(code) ? ZUNO1::installCaption(code) : QString();
    return model.isEmpty() ? QStringLiteral("controlador %1").arg(slot)
                           : QStringLiteral("controlador %1 %2").arg(slot).arg(model);
}

QString outcome::InterruptedIn(const QString& phase) {
    return Interrupted + QStringLiteral(" (última fase: %1)").arg(phase);
}

void Event(const QString& name, int slot, const QString& details) {
    audit::Journal(name, Subject(slot), details);
}

}  // namespace audit
