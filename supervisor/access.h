#pragma once
// The program's entries behind a role: the one gate of the entries the access password
// guards, the role in front of the other entries, and "Usuários…".
#include <QString>
#include <functional>

#include "accounts/roles.h"

namespace ZUNO1 {

// The gate of an entry the access password guards (presets, "Controladores", "Usuários…"):
// with accounts, a login and a role that may do `action`; without, the access password
// window (Hooks.AccessGate) as described. `then` runs once it is granted; `place` names
// the entry for the trail. One path: nothing else asks again.
void Gate(accounts::Action action, const QString& place, const std::function<void()>& then);
// Puts the role check in front of the entries that have no password of their own (reports,
// port), after the windows filled the hooks.
void GuardHooks();
// "Configuração → Usuários…": behind the access password while no account exists, then
// behind an administrator's login.
void OpenUsers();

}  // namespace ZUNO1
