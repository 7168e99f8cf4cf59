#include "supervisor/access.h"

#include "accounts/fusuarios.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

namespace ZUNO1 {

using accounts::Action;

namespace {

template <class F>
void guard(F& hook, Action action, const QString& place) {
    if (!hook) return;
    hook = [inner = hook, action, place](auto... args) {
        accounts::Require(action, place, [=] { inner(args...); });
    };
}

}  // namespace

void GuardHooks() {
    ProgramHooks& h = Hooks;
    if (h.PresetsButton)
        h.PresetsButton = [inner = h.PresetsButton](int slot) {
            accounts::Require(Action::Presets, QStringLiteral("Presets do ") + audit::Subject(slot),
                              [=] { inner(slot); });
        };
    guard(h.OpenInstallation, Action::Installation, QStringLiteral("Configuração → Controladores"));
    guard(h.OpenPortSelection, Action::Port, QStringLiteral("Configuração → Porta Serial"));
    guard(h.OpenReportSelection, Action::Reports, QStringLiteral("Relatórios"));
    // With accounts the access password opens nothing: whatever asks for it asks for a
    // person whose role opens the least of what it guarded.
    if (h.AccessGate)
        h.AccessGate = [legacy = h.AccessGate](const QString& place,
                                               const std::function<void()>& action) {
            if (!accounts::Enabled()) return legacy(place, action);
            accounts::Require(Action::Presets, place, action);
        };
}

void OpenUsers() {
    const QString place = QStringLiteral("Configuração → Usuários");
    const auto open = [] { fusuarios::get().show(); };
    if (accounts::Enabled())
        accounts::Require(Action::Accounts, place, open);
    else if (Hooks.AccessGate)
        Hooks.AccessGate(place, open);
}

}  // namespace ZUNO1
