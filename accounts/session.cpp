/*
 * Holds the one current session in a file-local State and routes gated commands through Require,
 * Check or AskSignature, which first end an idle session, then either queue the command for after
 * a login or compare the role against the roles table. An IdleWatch installed as an
 * application-wide event filter calls Touch on key, mouse, wheel or touch input, and its timer
 * calls CheckIdle; it exists only while a session is open. Closing a session runs the callbacks
 * registered through AtSessionEnd and emits the change notifier. The login window answers through
 * LoginDone or LoginGivenUp, which run or drop the queued commands.
 */
#include "accounts/session.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QTimer>

#include "accounts/fentrar.h"
#include "accounts/fusuarios.h"
#include "accounts/store.h"
#include "audit/entry.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace accounts {

namespace {

// Notices input anywhere in the program, and ends an idle session.
class IdleWatch : public QObject {
  public:
    IdleWatch() {
        // With a 15-minute limit (900 s) the session ends between 900 and about 905 seconds after
        // the last input.
        timer.setInterval(5000);  // the limit is in minutes: seconds late at most
        connect(&timer, &QTimer::timeout, this, [] { CheckIdle(); });
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
                Touch();
                break;
            default:
                break;
        }
        // Passing on the base result means input is only observed, never swallowed.
        return QObject::eventFilter(watched, e);
    }
    QTimer timer;
};

struct State {
    std::optional<Session> session;
    QDateTime lastInput;
    bool signedOnce = false;               // the session's first signing asked for the login too
    QList<std::function<void()>> waiting;  // for a login
    // Keyed by name, so a window registering again replaces its earlier callback instead of adding
    // a second one.
    QMap<QString, std::function<void()>> atEnd;
    IdleWatch* watch = nullptr;
} state;

void watchInput(bool on) {
    // Nothing is installed before a QApplication exists, and a second call while already on does
    // nothing.
    if (on && !state.watch && qApp) {
        state.watch = new IdleWatch;
        qApp->installEventFilter(state.watch);
        state.watch->timer.start();
    } else if (!on && state.watch) {
        qApp->removeEventFilter(state.watch);
        delete state.watch;
        state.watch = nullptr;
    }
}

QString who(const Session& s) {
    return QStringLiteral("%1 (%2)").arg(s.name, RoleName(s.role));
}

}  // namespace

std::optional<Session> CurrentSession() {
    return state.session;
}

void OpenSession(const QString& login) {
    const std::optional<Account> a = Find(login);
    if (!a) return;
    // The previous person's logout is journalled and their windows closed before the new session
    // replaces it.
    if (state.session) CloseSession(QStringLiteral("outro usuário entrou"));
    state.session = Session{a->login, a->name, a->role};
    // The new person's first signature will also ask for the login.
    state.signedOnce = false;
    state.lastInput = platform::Now();
    audit::SetJournalActor(a->login);
    JournalAccounts(audit::event::Login, who(*state.session));
    watchInput(true);
    emit Changes().changed();
}

void CloseSession(const QString& why) {
    if (!state.session) return;
    // Journalled before the actor is cleared below.
    JournalAccounts(audit::event::Logout, why);
    state.session.reset();
    audit::SetJournalActor({});
    watchInput(false);
    // Nothing stays open that would act for nobody, or for the next person.
    if (fusuarios::loaded()) fusuarios::get().close();
    // The callbacks stay registered after running, so each runs again at every later session end.
    for (const auto& close : std::as_const(state.atEnd)) close();
    emit Changes().changed();
}

void AtSessionEnd(const QString& name, std::function<void()> close) {
    state.atEnd.insert(name, std::move(close));
}

void Touch() {
    state.lastInput = platform::Now();
}

void CheckIdle() {
    if (!state.session) return;
    // Example: sessionMinutes 15 gives 900 s; last input 10:00:00 and now 10:15:00 gives 900 >=
    // 900, so the session closes.
    const qint64 limit = qint64(Accounts().sessionMinutes) * 60;
    if (state.lastInput.secsTo(platform::Now()) >= limit)
        CloseSession(QStringLiteral("tempo sem uso (%1 min)").arg(Accounts().sessionMinutes));
}

void Refuse(Action action, const QString& place) {
    const Session s = *state.session;
    JournalAccounts(audit::event::AccessRefused,
                    audit::Details().add(audit::field::Place, place).toString());
    platform::MsgBox(QStringLiteral("O usuário %1, %2, não pode %3.")
                         .arg(s.name, RoleName(s.role), ActionText(action)),
                     platform::Buttons::Ok, platform::Icon::Warning,
                     QStringLiteral("ZUNO  Acesso Negado"));
}

void Require(Action action, const QString& place, std::function<void()> then) {
    if (!Enabled()) {
        if (then) then();
        return;
    }
    CheckIdle();
    if (!state.session) {
        // The retry calls Require again, so after the login the idle check and the role check run
        // for whoever logged in, who may still be refused.
        state.waiting.append([action, place, then] { Require(action, place, then); });
        fentrar::askLogin(place);
        return;
    }
    Touch();
    // Touch comes before the role check, so a refused attempt still counts as input.
    if (!Allowed(state.session->role, action)) return Refuse(action, place);
    if (then) then();
}

bool Check(Action action, const QString& place) {
    if (!Enabled()) return true;
    CheckIdle();
    if (!state.session) {
        fentrar::askLogin(place);
        return false;
    }
    Touch();
    if (Allowed(state.session->role, action)) return true;
    Refuse(action, place);
    return false;
}

void AskSignature(Action action, const QString& meaning, const QString& place,
                  std::function<void(const Signer&)> signedBy) {
    CheckIdle();
    const QString login = state.session ? state.session->login : QString();
    // The login is asked when there is no session, or when this session has not signed yet.
    const bool askLogin = !state.session || !state.signedOnce;
    fentrar::askSignature(
        meaning, login, askLogin,
        [action, place, signedBy](const QString& signer, const QString& comment) {
            const std::optional<Account> a = Find(signer);
            if (!a) return;
            // A signature given without a session opens one for the signer, journalled as a login.
            if (!state.session) OpenSession(a->login);
            // Set after OpenSession, which clears it.
            state.signedOnce = true;
            Touch();
            // A signer whose role may not is refused but stays logged in.
            if (!Allowed(a->role, action)) return Refuse(action, place);
            if (signedBy) signedBy(Signer{a->login, a->name, a->role, platform::Now(), comment});
        });
}

void LoginDone() {
    // Taken out first, so a callback that queues again lands in a fresh list rather than the one
    // being iterated.
    const QList<std::function<void()>> waiting = std::exchange(state.waiting, {});
    for (const auto& w : waiting) w();
}

void LoginGivenUp() {
    state.waiting.clear();
}

void ResetSessions() {
    // Unlike CloseSession, nothing is journalled, no AtSessionEnd callback runs and the registered
    // callbacks are kept.
    watchInput(false);
    state.session.reset();
    state.waiting.clear();
    state.signedOnce = false;
    audit::SetJournalActor({});
}

}  // namespace accounts
