/*
 * Runs the login window. VerifyLater checks a login and password on a pool thread, and checked()
 * counts wrong passwords and locks the account after kMaxFailures in a row. When an administrator
 * has reset the password, checked() switches the same window to taking a new one, which HashLater
 * hashes and newPasswordHashed saves. askSignature reuses the window to take a signer's password
 * and an optional comment, handing both to a callback instead of opening a session. checking_ is
 * true from the start of each hash or verification until its answer, and Ok does nothing while it
 * holds.
 */
#include "accounts/fentrar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/password.h"
#include "accounts/secretbox.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/events.h"
#include "platform/clock.h"

using namespace accounts;

namespace {

// Used both for the refusal before verifying and for the one after the last wrong password, so
// both say the same; the time shows only hours and minutes.
QString lockedText(const QString& login, const QDateTime& until) {
    return QStringLiteral("O usuário %1 está bloqueado até %2 por %3 senhas incorretas seguidas.")
        .arg(login, until.toString(QStringLiteral("HH:mm")))
        .arg(kMaxFailures);
}

// The pointer points into book.accounts, so it is good only while that copy lives and its list is
// not resized; null when no login matches.
Account* accountIn(Book& book, const QString& login) {
    for (Account& a : book.accounts)
        if (a.login == login) return &a;
    return nullptr;
}

}  // namespace

QString fentrar::Titulo() {
    return QStringLiteral("Entrar");
}

QString fentrar::WrongText() {
    return QStringLiteral("Usuário ou senha incorretos.");
}

QString fentrar::CheckingText() {
    return QStringLiteral("Verificando a senha…");
}

fentrar::fentrar() {
    setWindowTitle(Titulo());
    setWindowModality(Qt::ApplicationModal);
    Label0 = new QLabel(this);
    Label0->setWordWrap(true);
    Label1 = new QLabel(QStringLiteral("Usuário :"), this);
    Text1 = new QLineEdit(this);
    Text1->setMaxLength(20);
    Text1->setAccessibleDescription(Label1->text());
    Label1->setBuddy(Text1);
    Label2 = new QLabel(QStringLiteral("Senha :"), this);
    Text2 = SecretBox(this, Label2);
    Label3 = new QLabel(QStringLiteral("Nova senha :"), this);
    Text3 = SecretBox(this, Label3);
    Label4 = new QLabel(QStringLiteral("Repita a nova senha :"), this);
    Text4 = SecretBox(this, Label4);
    Label6 = new QLabel(QStringLiteral("Comentário :"), this);
    Text5 = new QLineEdit(this);
    Text5->setMaxLength(200);
    Text5->setAccessibleDescription(Label6->text());
    Label6->setBuddy(Text5);
    Label5 = new QLabel(this);
    Label5->setWordWrap(true);
    Label5->setMinimumWidth(platform::px(4200));
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancela"), this);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Text2, 1, 1);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(Text3, 2, 1);
    fields->addWidget(Label4, 3, 0);
    fields->addWidget(Text4, 3, 1);
    fields->addWidget(Label6, 4, 0);
    fields->addWidget(Text5, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label0);
    layout->addLayout(fields);
    layout->addWidget(Label5);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &fentrar::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &fentrar::Command2_Click);
    // Enter walks from login to password and from new password to its repetition; Enter in the
    // password or repetition box acts as Ok, which is why Command1_Click ignores a press while
    // checking.
    connect(Text1, &QLineEdit::returnPressed, Text2, qOverload<>(&QWidget::setFocus));
    connect(Text2, &QLineEdit::returnPressed, this, &fentrar::Command1_Click);
    connect(Text3, &QLineEdit::returnPressed, Text4, qOverload<>(&QWidget::setFocus));
    connect(Text4, &QLineEdit::returnPressed, this, &fentrar::Command1_Click);
}

// The new-password and comment rows start hidden: checked() shows the first pair after a reset
// password, askSignature the comment row; adjustSize shrinks the window to the rows left.
void fentrar::Form_Load() {
    for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Text3),
                       static_cast<QWidget*>(Label4), static_cast<QWidget*>(Text4),
                       static_cast<QWidget*>(Label6), static_cast<QWidget*>(Text5)})
        w->hide();
    adjustSize();
    platform::centreOnScreen(this);
}

void fentrar::Form_Unload() {
    // A window closed without an answer counts as a login given up, but not while it serves a
    // signature, whose caller hears only through its callback.
    if (!answered_ && !signing_) LoginGivenUp();
}

void fentrar::askLogin(const QString& place) {
    fentrar& f = get();
    // While a signature is pending, its text in Label0 is kept rather than replaced by the login
    // prompt.
    if (!f.signing_)
        f.Label0->setText(
            place.isEmpty()
                ? QStringLiteral("Entre com seu usuário e sua senha.")
                : QStringLiteral("Entre com seu usuário e sua senha para: %1.").arg(place));
    f.show();
    (f.Text1->text().isEmpty() ? f.Text1 : f.Text2)->setFocus();
}

void fentrar::askSignature(const QString& meaning, const QString& sessionLogin, bool askLogin,
                           std::function<void(const QString&, const QString&)> done) {
    // A login window already open yields: it is unloaded first, and the signature's state is then
    // set on the window get() returns.
    if (loaded() && !get().signing_) unload();  // a login waiting gives way to the signature
    fentrar& f = get();
    f.signing_ = true;
    f.signed_ = std::move(done);
    f.sessionLogin_ = sessionLogin;
    f.setWindowTitle(QStringLiteral("Assinatura"));
    f.Label0->setText(
        QStringLiteral("Assinatura: %1.\nDigite sua senha para assinar.").arg(meaning));
    // With askLogin false the session's login is filled in and made read-only, so only the
    // password is typed; Command1_Click still compares any login with sessionLogin_.
    if (!askLogin) {
        f.Text1->setText(sessionLogin);
        f.Text1->setReadOnly(true);
    }
    f.Label6->show();
    f.Text5->show();
    f.adjustSize();
    f.show();
    (askLogin ? f.Text1 : f.Text2)->setFocus();
}

void fentrar::setChecking(const QString& what) {
    // Any non-empty text means a check is running: Ok is disabled and the text shown in the plain
    // style; an empty text ends the check.
    checking_ = !what.isEmpty();
    Command1->setEnabled(!checking_);
    Label5->setStyleSheet(QString());
    Label5->setText(what);
}

void fentrar::refuse(const QString& text) {
    // Ends any check first, then shows the reason in red; it returns void so callers can write
    // return refuse(...).
    setChecking({});
    Label5->setStyleSheet(QStringLiteral("color: #A00000;"));
    Label5->setText(text);
}

void fentrar::Command1_Click() {
    if (checking_) return;
    // Logins are compared trimmed and lower-cased, so " Ana " and "ana" name the same account.
    const QString login = Text1->text().trimmed().toLower();
    // In new-password mode the old password was already accepted; only the new pair is checked and
    // hashed, and both boxes are cleared whatever the outcome.
    if (newPassword_) {
        const QString typed = Text3->text();
        QString refusal = PasswordRefusal(login, typed);
        if (refusal.isEmpty() && Text4->text() != typed)
            refusal = QStringLiteral("As duas senhas digitadas são diferentes.");
        Text3->clear();
        Text4->clear();
        if (!refusal.isEmpty()) return refuse(refusal);
        setChecking(QStringLiteral("Gravando a nova senha…"));
        HashLater(this, typed,
                  [this, login](const QByteArray& hash) { newPasswordHashed(login, hash); });
        return;
    }
    if (login.isEmpty()) return refuse(QStringLiteral("Digite o usuário."));
    // A signature tied to a session may be given only by that session's login.
    if (signing_ && !sessionLogin_.isEmpty() && login != sessionLogin_)
        return refuse(QStringLiteral("Assina quem está conectado: %1.").arg(sessionLogin_));
    const std::optional<Account> a = Find(login);
    // A locked active account is refused before any hash work, with the password box emptied; an
    // unknown or disabled login skips this test and goes on to the timed verification.
    if (a && a->active && a->locked(platform::Now())) {
        Text2->clear();
        JournalAccounts(audit::event::LoginRefused,
                        QStringLiteral("usuário %1, bloqueado até %2")
                            .arg(login, a->lockedUntil.toString(QStringLiteral("HH:mm"))));
        return refuse(lockedText(login, a->lockedUntil));
    }
    const QString typed = Text2->text();
    Text2->clear();
    setChecking(CheckingText());
    // An unknown or disabled login takes as long as any other.
    VerifyLater(this, a && a->active ? a->hash : QByteArray(), typed,
                [this, login](bool right) { checked(login, right); });
}

void fentrar::checked(const QString& login, bool right) {
    setChecking({});
    // The account is looked up again because it may have changed while the password was being
    // verified.
    const std::optional<Account> a = Find(login);
    if (!a || !a->active) {
        // Never what was typed: a password typed into the login box would be kept.
        JournalAccounts(audit::event::LoginRefused,
                        a ? QStringLiteral("usuário %1, desativado").arg(login)
                          : QStringLiteral("usuário desconhecido"));
        return refuse(WrongText());
    }
    // Changes are made on a copy of the book and written back by Save, which also records the
    // audit event.
    Book book = Accounts();
    Account& acc = *accountIn(book, login);
    const QDateTime now = platform::Now();
    if (!right) {
        const int wrong = acc.failures + 1;
        // Failures wrap at kMaxFailures. Say the limit is 3: a third wrong password gives wrong =
        // 3, failures back to 0 and lockedUntil set to now plus kLockMinutes, while the first and
        // second give 1 and 2 and no lock.
        acc.failures = wrong % kMaxFailures;
        if (wrong >= kMaxFailures) acc.lockedUntil = now.addSecs(qint64(kLockMinutes) * 60);
        // If saving fails, the operator still sees only the generic refusal, with no lock message.
        if (!Save(book, audit::event::LoginRefused,
                  QStringLiteral("usuário %1, senha incorreta (%2 de %3)")
                      .arg(login)
                      .arg(wrong)
                      .arg(kMaxFailures)))
            return refuse(WrongText());
        if (wrong < kMaxFailures) return refuse(WrongText());
        JournalAccounts(audit::event::AccountLocked,
                        QStringLiteral("usuário %1, %2 senhas incorretas seguidas, até %3")
                            .arg(login)
                            .arg(kMaxFailures)
                            .arg(acc.lockedUntil.toString(QStringLiteral("HH:mm"))));
        return refuse(lockedText(login, acc.lockedUntil));
    }
    // Saved only when there is something to clear, so a login with no earlier failures writes
    // nothing.
    if (acc.failures > 0 || acc.lockedUntil.isValid()) {
        acc.failures = 0;
        acc.lockedUntil = {};
        if (!Save(book, audit::event::AccountChanged,
                  QStringLiteral("usuário %1, tentativas erradas zeradas").arg(login)))
            return;
    }
    // A reset password must be replaced before the session opens: the login is fixed, the old
    // password box disabled and the new pair shown, and the next Ok goes down the newPassword_
    // branch.
    if (acc.mustChange) {
        newPassword_ = true;
        Text1->setReadOnly(true);
        for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Text3),
                           static_cast<QWidget*>(Label4), static_cast<QWidget*>(Text4)})
            w->show();
        Label2->setEnabled(false);
        Text2->setEnabled(false);
        Label5->setText(QStringLiteral("Sua senha foi redefinida pelo administrador: escolha uma "
                                       "nova senha, de pelo menos "
                                       "%1 caracteres.")
                            .arg(kMinPasswordLength));
        adjustSize();
        Text3->setFocus();
        return;
    }
    done(login);
}

// Runs on the window's thread once HashLater answers; an empty hash means hashing failed and
// nothing is saved.
void fentrar::newPasswordHashed(const QString& login, const QByteArray& hash) {
    setChecking({});
    if (hash.isEmpty()) return refuse(QStringLiteral("A nova senha não pôde ser gravada."));
    Book book = Accounts();
    Account* acc = accountIn(book, login);
    if (!acc) return;
    acc->hash = hash;
    acc->mustChange = false;
    acc->passwordSet = platform::Now();
    if (!Save(book, audit::event::PasswordChanged, QStringLiteral("usuário %1").arg(login))) return;
    done(login);
}

void fentrar::done(const QString& login) {
    // answered_ is set before close() so Form_Unload does not report a login given up; the
    // signature state and comment are copied into locals first, so nothing is read from the window
    // after it closes.
    answered_ = true;
    const bool signing = signing_;
    const auto signedBy = signed_;
    const QString comment = Text5->text().trimmed();
    close();
    if (signing) {
        if (signedBy) signedBy(login, comment);
        return;
    }
    // A plain login opens the session and then reports it; a signature only calls its callback.
    OpenSession(login);
    LoginDone();
}

// Cancel only closes; Form_Unload decides whether that was a login given up.
void fentrar::Command2_Click() {
    close();
}
