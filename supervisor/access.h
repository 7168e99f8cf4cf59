#pragma once
// The program's entries behind a role: the hooks of the windows above this folder, the
// main window's own menu items and "Usuários…".
#include <QString>
#include <functional>

#include "accounts/roles.h"

namespace ZUNO1 {

// Puts the role check in front of the hooks filled by the windows (after they are filled):
// presets, installation, port, reports; and the access password gives way to accounts.
void GuardHooks();
// "Configuração → Usuários…": behind the access password while no account exists, then
// behind an administrator's login.
void OpenUsers();

}  // namespace ZUNO1
