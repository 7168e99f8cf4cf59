/*
 * Puts role checks in front of program entries: Gate uses accounts::Require when accounts are
 * enabled, else the access-password hook, and runs nothing when neither applies.
 */
#include "supervisor/access.h"

#include "accounts/fusuarios.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "supervisor/zuno1.h"

namespace ZUNO1 {

using accounts::Action;

namespace {

template <class F>
void guard(F& hook, Action action, const QString& place) {
    if (!hook) return;
    // The hook is replaced by a wrapper holding a copy of the old one; its arguments are copied
    // into the callback Require runs once granted.
    hook = [inner = hook, action, place](auto... args) {
        accounts::Require(action, place, [=] { inner(args...); });
    };
}

}  // namespace

void Gate(Action action, const QString& place, const std::function<void()>& then) {
    if (accounts::Enabled())
        accounts::Require(action, place, then);
    else if (Hooks.AccessGate)
        Hooks.AccessGate(place, then);
}

void GuardHooks() {
    ProgramHooks& h = Hooks;
    guard(h.OpenPortSelection, Action::Port, QStringLiteral("Configuração → Porta Serial"));
    guard(h.OpenReportSelection, Action::Reports, QStringLiteral("Relatórios"));
}

void OpenUsers() {
    Gate(Action::Accounts, QStringLiteral("Configuração → Usuários"),
         [] { fusuarios::get().show(); });
}

}  // namespace ZUNO1
