#include "setup/setup.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "accounts/session.h"
#include "platform/dialogs.h"
#include "setup/form14.h"
#include "setup/form6.h"
#include "setup/form7.h"
#include "setup/fsenha.h"
#include "setup/fsobre.h"
#include "supervisor/access.h"
#include "supervisor/exchange.h"
#include "supervisor/zuno1.h"

namespace {

// After the access gate. Polling stops while the window is open, which would leave a
// running exchange without its frames.
void openInstallation() {
    if (!Form7::loaded() && ZUNO1::RefuseWhileExchanging(Form7::Titulo())) return;
    Form7::get().show();
}

}  // namespace

void InstallSetupWindows() {
    // Never without the password or an administrator: no gate, no window.
    ZUNO1::Hooks.OpenInstallation = [] {
        ZUNO1::Gate(accounts::Action::Installation, QStringLiteral("Configuração → Controladores"),
                    openInstallation);
    };
    ZUNO1::Hooks.OpenPortSelection = [] { Form6::get().show(); };
    ZUNO1::Hooks.OpenHelp = [] { Form14::get().show(); };
    ZUNO1::Hooks.OpenAbout = [] { fsobre::get().show(); };
    ZUNO1::Hooks.AskNewPassword = [] { fsenha::get().show(); };
    // An administrator's windows close with the session, as their "Cancela".
    accounts::AtSessionEnd(QStringLiteral("setup"), [] {
        if (Form7::loaded()) Form7::get().close();
        if (Form6::loaded()) Form6::get().close();
    });
}

bool IsAccessPassword(const QString& typed) {
    static const QRegularExpression password(QStringLiteral("^[0-9]{1,4}$"));
    return password.match(typed).hasMatch();
}

void TakeAccessPasswordDigits(QLineEdit* box) {
    box->setMaxLength(4);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), box));
}
