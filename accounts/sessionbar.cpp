/*
 * A small widget with a user label and one button that logs in or out, redrawn by refresh on every
 * Changes() notification. It also shows or hides itself, or the status bar that holds it,
 * according to whether accounts are enabled.
 */
#include "accounts/sessionbar.h"

#include <QHBoxLayout>
#include <QStatusBar>

#include "accounts/fentrar.h"
#include "accounts/session.h"
#include "accounts/store.h"

namespace accounts {

SessionBar::SessionBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SessionBar"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("SessionUser"));
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("SessionButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(Label1, 1);
    layout->addWidget(Command1);
    // The action depends on the session at click time, not on the button's text.
    connect(Command1, &QPushButton::clicked, this, [] {
        if (CurrentSession())
            CloseSession(QStringLiteral("Sair"));
        else
            fentrar::askLogin({});
    });
    connect(&Changes(), &Notifier::changed, this, &SessionBar::refresh);
    refresh();
}

void SessionBar::refresh() {
    const std::optional<Session> s = CurrentSession();
    Label1->setText(QStringLiteral("Usuário: %1").arg(s ? s->name : QStringLiteral("nenhum")));
    Command1->setText(s ? QStringLiteral("Sair") : QStringLiteral("Entrar"));
    // In a status bar, the bar shows with it: nothing at all without accounts.
    QWidget* holder = this;
    // Walks up to the window; holder ends as the outermost status bar among the ancestors, or this
    // widget when there is none.
    for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QStatusBar*>(w)) holder = w;
    // Returns when visibility already equals Enabled(), so ordinary refreshes do not resize the
    // window.
    if (holder->isHidden() != Enabled()) return;
    holder->setVisible(Enabled());
    // The window is resized only when a status bar appeared or vanished, not when just this widget
    // toggled.
    if (holder != this) window()->adjustSize();
}

}  // namespace accounts
