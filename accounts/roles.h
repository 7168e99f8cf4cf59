#pragma once
// Who may do what: the one table of roles and the actions they open.
#include <QString>
#include <optional>

namespace accounts {

enum class Role { Operador, Supervisor, Administrador };

// Every action a role opens or not.
enum class Action {
    CycleCommand,  // a display window's cycle buttons
    Reports,       // the report windows, printing and export
    Confer,        // "Conferir" of a report
    Presets,       // read-back and send of a controller's presets
    Release,       // "Liberar" / "Reprovar" of a report
    Installation,  // "Controladores"
    Port,          // "Porta Serial"
    DataFolder,    // "Caminho"
    Accounts,      // "Usuários…"
};

bool Allowed(Role role, Action action);

// As the file and the windows say it: "operador", "supervisor", "administrador".
QString RoleName(Role role);
std::optional<Role> RoleFromName(const QString& name);
// What the action opens, for a refusal ("enviar comandos de ciclo").
QString ActionText(Action action);

}  // namespace accounts
