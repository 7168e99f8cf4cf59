/*
 * Maps each Action to the lowest Role allowed to perform it and to the Portuguese text used in a
 * refusal, all from the single table below. Permission is a comparison of the enum's declaration
 * order, so Operador < Supervisor < Administrador and a higher role inherits everything a lower
 * one may do.
 */
#include "accounts/roles.h"

#include <array>

namespace accounts {

namespace {

struct Row {
    Action action;
    Role least;  // the lowest role that may; every role above it may too
    const char* text;
};

const std::array<Row, 9> kTable{{
    {Action::CycleCommand, Role::Operador, "enviar comandos de ciclo"},
    {Action::Reports, Role::Operador, "abrir relatórios"},
    {Action::Confer, Role::Operador, "conferir um ciclo"},
    {Action::Presets, Role::Supervisor, "ler e enviar presets"},
    {Action::Release, Role::Supervisor, "liberar ou reprovar um ciclo"},
    {Action::Installation, Role::Administrador, "alterar a instalação dos controladores"},
    {Action::Port, Role::Administrador, "alterar a porta serial"},
    {Action::DataFolder, Role::Administrador, "alterar a pasta dos dados"},
    {Action::Accounts, Role::Administrador, "administrar os usuários"},
}};

// Linear search over the nine rows; an action absent from the table falls back to the first row,
// so it is treated as an Operador action with that row's text.
const Row& rowOf(Action action) {
    for (const Row& r : kTable)
        if (r.action == action) return r;
    return kTable.front();
}

}  // namespace

bool Allowed(Role role, Action action) {
    // Example: Supervisor (1) asking for Release (least Supervisor, 1) gives 1 >= 1, allowed;
    // Operador (0) gives 0 >= 1, refused.
    return int(role) >= int(rowOf(action).least);
}

QString RoleName(Role role) {
    switch (role) {
        case Role::Operador:
            return QStringLiteral("operador");
        case Role::Supervisor:
            return QStringLiteral("supervisor");
        case Role::Administrador:
            return QStringLiteral("administrador");
    }
    // Reached only for a value outside the three enumerators; the empty name never matches in
    // RoleFromName, so it yields nullopt.
    return {};
}

std::optional<Role> RoleFromName(const QString& name) {
    for (Role r : {Role::Operador, Role::Supervisor, Role::Administrador})
        if (RoleName(r) == name) return r;
    return std::nullopt;
}

QString ActionText(Action action) {
    return QString::fromUtf8(rowOf(action).text);
}

}  // namespace accounts
