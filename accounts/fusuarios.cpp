/*
 * Manages the accounts in a table: selecting a row fills the name and role fields, and the buttons
 * create an account, save a name or role, toggle an account between active and disabled, reset a
 * password and set the idle-session limit. Each action first passes mayChange, which asks for the
 * accounts permission, then edits a copy of Accounts() and writes it back with Save and an audit
 * event. Any change announced by the Changes() notifier rebuilds the table through refresh. New
 * and reset passwords are hashed by hashTyped on a pool thread, with checking_ holding the buttons
 * disabled until the answer arrives.
 */
#include "accounts/fusuarios.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "accounts/password.h"
#include "accounts/secretbox.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/events.h"
#include "platform/clock.h"

using namespace accounts;

namespace {

Account* accountIn(Book& book, const QString& login) {
    for (Account& a : book.accounts)
        if (a.login == login) return &a;
    return nullptr;
}

// Each active administrator adds a bool converted to 1; disabled accounts and other roles add 0.
int activeAdministrators(const Book& book) {
    int n = 0;
    for (const Account& a : book.accounts) n += a.active && a.role == Role::Administrador;
    return n;
}

// Refuses a blank name and any control character, such as a line break or a tab.
QString nameRefusal(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("Digite o nome completo.");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("O nome não pode conter quebras de linha ou tabulações.");
    return {};
}

const QString kPlace = QStringLiteral("Configuração → Usuários");

}  // namespace

QString fusuarios::Titulo() {
    return QStringLiteral("Usuários");
}

QString fusuarios::FirstText() {
    return QStringLiteral(
        "Nenhum usuário cadastrado: o programa usa a senha de acesso. Crie o primeiro "
        "administrador; a partir dele cada pessoa entra com seu usuário e sua senha, e a "
        "senha de acesso deixa de abrir o programa.");
}

fusuarios::fusuarios() {
    setWindowTitle(Titulo());
    Label0 = new QLabel(this);
    Label0->setWordWrap(true);
    // Five read-only columns with one whole row selected at a time; selected() reads the login
    // from column 0.
    List1 = new QTableWidget(0, 5, this);
    List1->setHorizontalHeaderLabels({QStringLiteral("Usuário"), QStringLiteral("Nome"),
                                      QStringLiteral("Papel"), QStringLiteral("Estado"),
                                      QStringLiteral("Senha definida em")});
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->verticalHeader()->hide();
    List1->horizontalHeader()->setStretchLastSection(true);
    List1->setMinimumSize(platform::px(8400), platform::px(2400));
    List1->setAccessibleName(Titulo());
    Label1 = new QLabel(QStringLiteral("Usuário :"), this);
    Text1 = new QLineEdit(this);
    Text1->setMaxLength(20);
    Label2 = new QLabel(QStringLiteral("Nome completo :"), this);
    Text2 = new QLineEdit(this);
    Text2->setMaxLength(60);
    Label3 = new QLabel(QStringLiteral("Papel :"), this);
    Combo1 = new QComboBox(this);
    // Each item carries its Role as int data, which findData and currentData map back to the role.
    for (Role r : {Role::Operador, Role::Supervisor, Role::Administrador})
        Combo1->addItem(RoleName(r), int(r));
    Label4 = new QLabel(QStringLiteral("Senha :"), this);
    Text3 = SecretBox(this, Label4);
    Label5 = new QLabel(QStringLiteral("Repita a senha :"), this);
    Text4 = SecretBox(this, Label5);
    Label6 = new QLabel(QStringLiteral("Encerrar a sessão após (minutos sem uso) :"), this);
    Spin1 = new QSpinBox(this);
    Spin1->setRange(1, 480);
    Label7 = new QLabel(this);
    Label7->setWordWrap(true);
    // Text3 and Text4 get their labels through SecretBox, so only the four plain boxes are tied to
    // their labels here.
    for (auto [label, box] : std::initializer_list<std::pair<QLabel*, QWidget*>>{
             {Label1, Text1}, {Label2, Text2}, {Label3, Combo1}, {Label6, Spin1}}) {
        label->setBuddy(box);
        box->setAccessibleDescription(label->text());
    }
    Command1 = new QPushButton(QStringLiteral("Criar"), this);
    Command2 = new QPushButton(QStringLiteral("Salvar"), this);
    Command3 = new QPushButton(QStringLiteral("Desativar"), this);
    Command4 = new QPushButton(QStringLiteral("Redefinir Senha"), this);
    Command5 = new QPushButton(QStringLiteral("Aplicar"), this);
    Command6 = new QPushButton(QStringLiteral("Fechar"), this);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Text2, 1, 1);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(Combo1, 2, 1);
    fields->addWidget(Label4, 3, 0);
    fields->addWidget(Text3, 3, 1);
    fields->addWidget(Label5, 4, 0);
    fields->addWidget(Text4, 4, 1);
    auto* limit = new QHBoxLayout;
    limit->addWidget(Label6);
    limit->addWidget(Spin1);
    limit->addWidget(Command5);
    limit->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(Command6);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label0);
    layout->addWidget(List1);
    layout->addLayout(fields);
    layout->addWidget(Label7);
    layout->addLayout(buttons);
    layout->addLayout(limit);

    connect(Command1, &QPushButton::clicked, this, &fusuarios::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &fusuarios::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &fusuarios::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &fusuarios::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &fusuarios::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &QWidget::close);
    // Choosing a row copies its login, name and role into the fields and labels the toggle button
    // Reativar for a disabled account; the password boxes are left alone.
    connect(List1, &QTableWidget::itemSelectionChanged, this, [this] {
        const std::optional<Account> a = Find(selected());
        if (!a) return;
        Text1->setText(a->login);
        Text2->setText(a->name);
        Combo1->setCurrentIndex(Combo1->findData(int(a->role)));
        Command3->setText(a->active ? QStringLiteral("Desativar") : QStringLiteral("Reativar"));
    });
    // A change announced by Changes() rebuilds the table.
    connect(&Changes(), &Notifier::changed, this, &fusuarios::refresh);
}

void fusuarios::Form_Load() {
    refresh();
    adjustSize();
    platform::centreOnScreen(this);
}

void fusuarios::refresh() {
    // The selected login is remembered before the rows are rebuilt and is selected again at the
    // end.
    const QString keep = selected();
    const Book& book = Accounts();
    const bool first = book.accounts.isEmpty();
    Label0->setText(first ? FirstText()
                          : QStringLiteral("Contas são desativadas, nunca apagadas: a trilha de "
                                           "auditoria continua nomeando cada pessoa."));
    // The first account administers the others.
    if (first) Combo1->setCurrentIndex(Combo1->findData(int(Role::Administrador)));
    Combo1->setEnabled(!first);
    // With no account yet, saving, toggling and resetting have nothing to act on; while a hash
    // runs, every account button waits.
    for (QPushButton* b : {Command2, Command3, Command4}) b->setEnabled(!first && !checking_);
    Command1->setEnabled(!checking_);
    Spin1->setValue(book.sessionMinutes);
    // setRowCount, then setItem on every cell, replaces each row's items, and the rows follow the
    // book's order.
    List1->setRowCount(int(book.accounts.size()));
    for (int row = 0; row < book.accounts.size(); ++row) {
        const Account& a = book.accounts[row];
        const QStringList cells{a.login, a.name, RoleName(a.role),
                                a.active ? QStringLiteral("ativo") : QStringLiteral("desativado"),
                                a.passwordSet.toString(QStringLiteral("dd/MM/yyyy HH:mm"))};
        for (int c = 0; c < cells.size(); ++c)
            List1->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    List1->resizeColumnsToContents();
    if (!keep.isEmpty()) select(keep);
}

void fusuarios::select(const QString& login) {
    // Walks every row, comparing column 0 with the login.
    for (int row = 0; row < List1->rowCount(); ++row)
        if (List1->item(row, 0)->text() == login) List1->selectRow(row);
}

QString fusuarios::selected() const {
    const QList<QTableWidgetItem*> items = List1->selectedItems();
    // Empty when nothing is selected; callers then find no account and refuse with "Escolha um
    // usuário na lista."
    return items.isEmpty() ? QString() : List1->item(items.first()->row(), 0)->text();
}

// Behind the access password while no account exists; then an administrator's session.
bool fusuarios::mayChange() {
    // Nothing may change while a hash runs; otherwise the previous message is cleared and Check
    // decides, with kPlace naming where the request comes from.
    if (checking_) return false;
    Label7->clear();
    return Check(Action::Accounts, kPlace);
}

void fusuarios::refuse(const QString& text) {
    Label7->setStyleSheet(QStringLiteral("color: #A00000;"));
    Label7->setText(text);
}

QString fusuarios::newPasswordRefusal(const QString& login) {
    const QString typed = Text3->text();
    // The shared rules, minimum length and not equal to the login, come first; then the repetition
    // must match.
    if (const QString why = PasswordRefusal(login, typed); !why.isEmpty()) return why;
    if (Text4->text() != typed) return QStringLiteral("As duas senhas digitadas são diferentes.");
    return {};
}

// The hash costs about half a second: off the window's thread, the window saying so.
void fusuarios::hashTyped(const QString& typed, std::function<void(const QByteArray&)> apply) {
    // refresh() reads checking_ to disable the buttons, so it is set first.
    checking_ = true;
    refresh();
    Label7->setStyleSheet(QString());
    Label7->setText(QStringLiteral("Calculando a senha…"));
    HashLater(this, typed, [this, apply = std::move(apply)](const QByteArray& hash) {
        // Back on the window's thread the buttons return before apply runs, and an empty hash,
        // meaning hashing failed, applies nothing.
        checking_ = false;
        Label7->clear();
        refresh();
        if (hash.isEmpty()) return refuse(QStringLiteral("A senha não pôde ser calculada."));
        apply(hash);
    });
}

void fusuarios::Command1_Click() {
    if (!mayChange()) return;
    const QString login = Text1->text().trimmed().toLower();
    const QString name = Text2->text().trimmed();
    // With no account yet, the role box is disabled and the role is Administrador, whatever the
    // box shows.
    const Role role =
        Accounts().accounts.isEmpty() ? Role::Administrador : Role(Combo1->currentData().toInt());
    // The first refusal found wins: login first, then name, then the new password.
    QString why = LoginRefusal(login);
    if (why.isEmpty()) why = nameRefusal(name);
    if (why.isEmpty()) why = newPasswordRefusal(login);
    const QString typed = Text3->text();
    // Both password boxes are emptied whether or not the input is accepted.
    Text3->clear();
    Text4->clear();
    if (!why.isEmpty()) return refuse(why);
    hashTyped(typed, [this, login, name, role](const QByteArray& hash) {
        Book book = Accounts();
        // Checked again after hashing, because the same login may have been created while the hash
        // ran.
        if (Find(login)) return refuse(LoginRefusal(login));
        const bool first = book.accounts.isEmpty();
        book.accounts.append(Account{login, name, role, true, platform::Now(), false, 0, {}, hash});
        if (!Save(book, audit::event::AccountCreated,
                  QStringLiteral("usuário %1, %2, %3").arg(login, name, RoleName(role))))
            return;
        select(login);
        // Only the first account turns accounts on; later ones stop after being selected.
        if (!first) return;
        // From now on the access password opens nothing; the administrator enters at once.
        JournalAccounts(audit::event::AccountsOn,
                        QStringLiteral("primeiro administrador %1").arg(login));
        Label7->setText(QStringLiteral("Administrador criado. Entre com o novo usuário."));
        Require(Action::Accounts, kPlace, {});
    });
}

void fusuarios::Command2_Click() {
    if (!mayChange()) return;
    Book book = Accounts();
    // The account comes from the selected row and the login box is not read, so no login is ever
    // renamed here.
    Account* a = accountIn(book, selected());
    if (!a) return refuse(QStringLiteral("Escolha um usuário na lista."));
    const QString name = Text2->text().trimmed();
    if (const QString why = nameRefusal(name); !why.isEmpty()) return refuse(why);
    const Role role = Role(Combo1->currentData().toInt());
    // Demoting the only active administrator is refused. With administrators A active and B
    // disabled, turning A into Supervisor finds a count of 1 and stops.
    if (a->role == Role::Administrador && role != Role::Administrador && a->active &&
        activeAdministrators(book) == 1)
        return refuse(QStringLiteral("É preciso ao menos um administrador ativo."));
    // When nothing changed there is no save and no audit entry.
    if (a->name == name && a->role == role) return;
    // The old name and role are captured before the edit for the audit text.
    const QString was = QStringLiteral("%1, %2").arg(a->name, RoleName(a->role));
    a->name = name;
    a->role = role;
    Save(book, audit::event::AccountChanged,
         QStringLiteral("usuário %1, %2 → %3, %4").arg(a->login, was, name, RoleName(role)));
}

void fusuarios::Command3_Click() {
    if (!mayChange()) return;
    Book book = Accounts();
    Account* a = accountIn(book, selected());
    if (!a) return refuse(QStringLiteral("Escolha um usuário na lista."));
    // Only disabling is guarded; reactivating needs nothing beyond mayChange.
    if (a->active) {
        // The signed-in login cannot disable itself, and the last active administrator cannot be
        // disabled.
        if (const auto s = CurrentSession(); s && s->login == a->login)
            return refuse(QStringLiteral("O usuário conectado não pode desativar a si mesmo."));
        if (a->role == Role::Administrador && activeAdministrators(book) == 1)
            return refuse(QStringLiteral("É preciso ao menos um administrador ativo."));
    }
    a->active = !a->active;
    Save(book, a->active ? audit::event::AccountEnabled : audit::event::AccountDisabled,
         QStringLiteral("usuário %1").arg(a->login));
}

void fusuarios::Command4_Click() {
    if (!mayChange()) return;
    // The reset targets the selected row, not the login typed in the box, and the password rules
    // are checked against that selected login.
    const QString login = selected();
    if (!Find(login)) return refuse(QStringLiteral("Escolha um usuário na lista."));
    const QString why = newPasswordRefusal(login);
    const QString typed = Text3->text();
    Text3->clear();
    Text4->clear();
    if (!why.isEmpty()) return refuse(why);
    hashTyped(typed, [this, login](const QByteArray& hash) {
        Book book = Accounts();
        Account* a = accountIn(book, login);
        if (!a) return;
        // A password someone else knows: its owner chooses another at the next login.
        a->hash = hash;
        a->mustChange = true;
        a->passwordSet = platform::Now();
        // Wrong-attempt count and lock are cleared too, so the owner can sign in with the new
        // password at once.
        a->failures = 0;
        a->lockedUntil = {};
        Save(book, audit::event::PasswordReset, QStringLiteral("usuário %1").arg(login));
    });
}

void fusuarios::Command5_Click() {
    if (!mayChange()) return;
    Book book = Accounts();
    // With no account yet, or with the value unchanged, nothing is saved and no audit entry is
    // written.
    if (book.accounts.isEmpty() || book.sessionMinutes == Spin1->value()) return;
    const int was = book.sessionMinutes;
    book.sessionMinutes = Spin1->value();
    Save(book, audit::event::SessionLimitChanged,
         QStringLiteral("%1 min → %2 min").arg(was).arg(book.sessionMinutes));
}
