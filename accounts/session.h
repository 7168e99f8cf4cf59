#pragma once
// Who is at the program. With accounts on, a command runs for the person logged in when
// their role may do it; without a session the login window asks first. Without accounts
// everything passes here and the access password guards as it always did.
//
// For the windows that gate their own commands:
//   Require(Action::Presets, "Presets do controlador 2 KVS", [=] { ... });
// runs the action now, after a login, or never (a refusal told and journalled). A signature
// asks the signer's password again:
//   AskSignature(Action::Release, "Liberado para uso", place, [=](const Signer& s) { ... });
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "accounts/roles.h"

namespace accounts {

struct Session {
    QString login, name;
    Role role = Role::Operador;
};
std::optional<Session> CurrentSession();

// Opens a session for a person whose password was just checked: journalled, and every
// trail line names them from now on.
void OpenSession(const QString& login);
// Ends the session ("Sair", "tempo sem uso"), journalled; nothing without one.
void CloseSession(const QString& why);
// What a window that acts for the person does when the session ends (closes, as its
// "Cancela"); one entry per `name`, so installing it again replaces it.
void AtSessionEnd(const QString& name, std::function<void()> close);
// Input from the person: the time without input starts again.
void Touch();
// Ends the session once the time without input has passed (its timer calls it).
void CheckIdle();

// Runs `then` for a person whose role may do `action`; `place` names what it opens, for
// the trail. Returns at once: with no session the login window asks, and `then` runs after
// a login whose role may; a role that may not is told and journalled.
void Require(Action action, const QString& place, std::function<void()> then);
// The same for a command that cannot wait: true when it may run now; otherwise the login
// window is shown or the refusal told and journalled, and the command is not carried out.
bool Check(Action action, const QString& place);
// The refusal of a role that may not (told and journalled).
void Refuse(Action action, const QString& place);

// An electronic signature: the person types their password again (at the session's first
// signing, the login too) and may add a comment; `signed` runs once it is checked and the
// role may do `action`.
struct Signer {
    QString login, name;
    Role role = Role::Operador;
    QDateTime at;
    QString comment;
};
void AskSignature(Action action, const QString& meaning, const QString& place,
                  std::function<void(const Signer&)> signedBy);

// What the login window answers (fentrar): a login done, or given up.
void LoginDone();
void LoginGivenUp();

// Forgets the session and what waits for a login (tests, program start).
void ResetSessions();

}  // namespace accounts
