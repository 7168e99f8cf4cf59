// Personal accounts through the real main window: the role table, logins, the lock after
// wrong passwords, the idle limit, the accounts file checked at start and by --verify, and
// a trail that never holds a password.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include "../supervisor/fixture.h"
#include "accounts/fentrar.h"
#include "accounts/fusuarios.h"
#include "accounts/password.h"
#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/events.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "presets/forms.h"
#include "presets/gate.h"
#include "presets/panel.h"
#include "records/datafile.h"
#include "records/form13.h"
#include "records/form3.h"
#include "records/trail.h"
#include "setup/form6.h"
#include "setup/form7.h"

using namespace accounts;
using testing_support::settle;
using testing_support::waitFor;

namespace {

const QString kAdminPassword = QStringLiteral("Adm!n-segredo1");
const QString kSupervisorPassword = QStringLiteral("superv-4521x");
const QString kOperatorPassword = QStringLiteral("operar#0987");

}  // namespace

class AccountsTest : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        // Cheap hashes for accounts made here; the lock test uses the real cost.
        SetHashCost(1, 8192);
        ASSERT_EQ(ConnectWindows(), QStringList());
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        settle(10);
        for (auto unload : {&fentrar::unload, &fusuarios::unload, &Form7::unload, &Form6::unload,
                            &Form13::unload, &form21::unload, &Form28::unload})
            unload();
        SetHashCost(kHashOps, kHashMemory);
        SupervisorTest::TearDown();
        line.reset();
    }

    Form1& startMain() {
        if (!line) line = std::make_unique<testing_support::PtyLink>(platform::comDevice(1));
        writeConfig(configText({1, 0, 0, 0, 0, 0}));
        Form1& f = Form1::get();
        f.Timer1.stop();
        f.Timer2.stop();
        f.show();
        settle(20);
        return f;
    }
    // A start as after leaving: the trail, the accounts and the main window anew.
    Form1& restart() {
        Form1::unload();
        ResetProgramState();
        return startMain();
    }

    // Three people, one of each role, as the program writes them.
    void makeAccounts() {
        Book book;
        const QDateTime now = platform::Now();
        book.accounts = {
            {"ana",
             "Ana Souza",
             Role::Administrador,
             true,
             now,
             false,
             0,
             {},
             HashPassword(kAdminPassword)},
            {"bruno",
             "Bruno Lima",
             Role::Supervisor,
             true,
             now,
             false,
             0,
             {},
             HashPassword(kSupervisorPassword)},
            {"carla",
             "Carla Dias",
             Role::Operador,
             true,
             now,
             false,
             0,
             {},
             HashPassword(kOperatorPassword)},
        };
        ASSERT_TRUE(Save(book, audit::event::AccountCreated, "usuários de teste"));
    }

    // Types into the login window shown and presses "Ok"; waits for the answer.
    void typeLogin(const QString& login, const QString& password) {
        ASSERT_TRUE(fentrar::loaded());
        fentrar& w = fentrar::get();
        if (!w.Text1->isReadOnly()) {
            w.Text1->clear();
            QTest::keyClicks(w.Text1, login);
        }
        w.Text2->clear();
        QTest::keyClicks(w.Text2, password);
        w.Command1->click();
        ASSERT_TRUE(
            waitFor([] { return !fentrar::loaded() || !fentrar::get().checking(); }, 20000));
        settle(5);
    }
    void login(const QString& login, const QString& password) {
        if (!fentrar::loaded()) fentrar::askLogin({});
        typeLogin(login, password);
        ASSERT_TRUE(CurrentSession());
        ASSERT_EQ(CurrentSession()->login, login);
    }

    QString journal() const {
        QString all;
        for (const QString& name :
             QDir(prefix.zunoDir()).entryList({"auditoria-*.log"}, QDir::Files, QDir::Name)) {
            QFile f(prefix.zunoDir() + "/" + name);
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    QStringList linesOf(const QString& event) const {
        QStringList out;
        for (const QString& l : journal().split('\n'))
            if (l.contains(" | " + event + " | ")) out << l;
        return out;
    }
    QString accountsPath() const { return prefix.zunoDir() + "/USUARIOS.CFG"; }

    std::unique_ptr<testing_support::PtyLink> line;
};

// Each role against each entry of the main window: allowed opens its window, refused is
// told and journalled with the person and the place.
TEST_F(AccountsTest, EachRoleOpensWhatItsRowAllowsAndNothingElse) {
    Form1& f = startMain();
    makeAccounts();
    struct Entry {
        const char* name;
        QString place;
        std::function<void()> press;
        std::function<bool()> opened;
        std::function<void()> close;
    };
    const auto inputShown = [this] {
        for (const auto& s : dialogs->shown)
            if (s.kind == platform::ScriptedDialogs::Shown::Input && s.title == "Caminho")
                return true;
        return false;
    };
    unsigned long exchanges = 0;
    const Entry entries[] = {
        {"cycle command", "Inicia Ciclo do controlador 1 KVS",
         [&] { exchanges = ZUNO1::Exchange::started(), ZUNO1::EnviaComando(1, 1, "Inicia Ciclo"); },
         [&] { return ZUNO1::Exchange::started() > exchanges; }, [] { ZUNO1::ResetExchanges(); }},
        {"reports", "Relatórios", [&] { f.RelGraf->trigger(); }, [] { return Form13::loaded(); },
         [] { Form13::unload(); }},
        {"presets", "Presets do controlador 1 KVS",
         [&] {
             exchanges = ZUNO1::Exchange::started();
             f.Command1->click();
         },
         [&] { return ZUNO1::Exchange::started() > exchanges; }, [] { ZUNO1::ResetExchanges(); }},
        {"installation", "Configuração → Controladores", [&] { f.Autoclaves->trigger(); },
         [] { return Form7::loaded(); },
         [] {
             // The access password opens nothing with accounts: neither shown nor asked.
             Form7& w = Form7::get();
             EXPECT_FALSE(w.Text1->isVisibleTo(&w));
             EXPECT_TRUE(w.Text1->text().isEmpty());
             w.Option32->setChecked(!w.Option32->isChecked());
             w.Command1->click();
             EXPECT_FALSE(Form7::loaded()) << "a change saved without the password";
         }},
        {"port", "Configuração → Porta Serial", [&] { f.PortaSerial->trigger(); },
         [] { return Form6::loaded(); }, [] { Form6::unload(); }},
        {"folder", "Configuração → Caminho", [&] { f.atalho->trigger(); }, inputShown, [] {}},
        {"accounts", "Configuração → Usuários", [&] { f.Usuarios->trigger(); },
         [] { return fusuarios::loaded(); }, [] { fusuarios::unload(); }},
    };
    struct Person {
        const char* login;
        QString password;
        std::array<bool, 7> allowed;  // in the order of `entries`
    };
    const Person people[] = {
        {"carla", kOperatorPassword, {true, true, false, false, false, false, false}},
        {"bruno", kSupervisorPassword, {true, true, true, false, false, false, false}},
        {"ana", kAdminPassword, {true, true, true, true, true, true, true}},
    };
    for (const Person& p : people) {
        login(p.login, p.password);
        for (std::size_t i = 0; i < std::size(entries); ++i) {
            const Entry& e = entries[i];
            SCOPED_TRACE(std::string(p.login) + " " + e.name);
            dialogs->shown.clear();
            const qsizetype refusals = linesOf(audit::event::AccessRefused).size();
            e.press();
            settle(20);
            EXPECT_FALSE(fentrar::loaded()) << "a session is open: no login asked";
            EXPECT_EQ(e.opened(), p.allowed[i]);
            const QStringList refused = linesOf(audit::event::AccessRefused);
            if (p.allowed[i]) {
                EXPECT_EQ(refused.size(), refusals);
                e.close();
            } else {
                ASSERT_EQ(refused.size(), refusals + 1);
                EXPECT_TRUE(refused.last().contains("em: " + e.place))
                    << refused.last().toStdString();
                EXPECT_TRUE(refused.last().contains(QStringLiteral("por %1").arg(p.login)));
                ASSERT_EQ(dialogs->messages().size(), 1);
                EXPECT_EQ(dialogs->messages()[0].title, "ZUNO  Acesso Negado");
                EXPECT_TRUE(dialogs->messages()[0].text.contains("não pode"));
            }
            settle(5);
        }
        f.findChild<QPushButton*>("SessionButton")->click();  // "Sair"
        ASSERT_FALSE(CurrentSession());
    }
    // Every line of a session names its person, from the login to the logout: commands,
    // read-backs, refusals, the installation and the logins and logouts themselves.
    EXPECT_EQ(linesOf(audit::event::Login).size(), 3);
    EXPECT_EQ(linesOf(audit::event::Logout).size(), 3);
    QString person;
    QStringList named;
    for (const QString& l : journal().split('\n', Qt::SkipEmptyParts)) {
        if (l.contains(" | " + audit::event::Login + " | "))
            person = QRegularExpression("por ([a-z]+) \\|").match(l).captured(1);
        if (person.isEmpty()) continue;
        EXPECT_TRUE(
            l.contains(QRegularExpression("(, | \\| )por " + person + " \\| [0-9a-f]{64}$")))
            << l.toStdString();
        named << l;
        if (l.contains(" | " + audit::event::Logout + " | ")) person.clear();
    }
    for (const QString& event : {audit::event::Login, audit::event::Logout, audit::event::Command,
                                 audit::event::CommandOutcome, audit::event::PresetsRead,
                                 audit::event::AccessRefused, audit::event::InstallationChanged})
        EXPECT_FALSE(named.filter(" | " + event + " | ").isEmpty()) << event.toStdString();
}

// No session: the command waits for a login and runs for a role that may; an idle session
// ends by itself and the next command asks again.
TEST_F(AccountsTest, ACommandWithoutSessionAsksForALoginAndIdleTimeEndsIt) {
    Form1& f = startMain();
    makeAccounts();
    auto* bar = f.findChild<QWidget*>("SessionBar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisibleTo(&f));
    EXPECT_EQ(f.findChild<QLabel*>("SessionUser")->text(), "Usuário: nenhum");

    f.PortaSerial->trigger();
    ASSERT_TRUE(fentrar::loaded());
    EXPECT_FALSE(Form6::loaded());
    EXPECT_TRUE(fentrar::get().Label0->text().contains("Configuração → Porta Serial"));
    typeLogin("ana", kAdminPassword);
    EXPECT_TRUE(Form6::loaded()) << "the command waited for the login";
    EXPECT_EQ(f.findChild<QLabel*>("SessionUser")->text(), "Usuário: Ana Souza");
    EXPECT_EQ(f.findChild<QPushButton*>("SessionButton")->text(), "Sair");
    testing_support::savePng(&f, "main-session");
    Form6::unload();

    // A cycle command without a session is not carried out: the login is asked.
    platform::setNow(QDateTime::currentDateTime().addSecs(15 * 60 + 1));
    CheckIdle();
    EXPECT_FALSE(CurrentSession());
    ASSERT_EQ(linesOf(audit::event::Logout).size(), 1);
    EXPECT_TRUE(linesOf(audit::event::Logout)[0].contains("tempo sem uso (15 min)"));
    EXPECT_TRUE(linesOf(audit::event::Logout)[0].contains(
        QRegularExpression(", por ana \\| [0-9a-f]{64}$")));
    const unsigned long before = ZUNO1::Exchange::started();
    EXPECT_FALSE(ZUNO1::EnviaComando(1, 1, "Inicia Ciclo"));
    EXPECT_EQ(ZUNO1::Exchange::started(), before);
    EXPECT_TRUE(fentrar::loaded());
    // Given up: nothing waits for the next login.
    fentrar::get().Command2->click();
    login("ana", kAdminPassword);
    EXPECT_FALSE(Form6::loaded());
}

// At the end of a session the windows that act for the person close, as their "Cancela":
// the installation, the port, the accounts and an idle preset panel. A report window stays
// to be read, but printing or exporting from it asks for a person again, and a panel kept
// open by its exchange asks again before it sends. An abort never waits for a login.
TEST_F(AccountsTest, TheEndOfASessionClosesItsWindowsAndWhatStaysAsksAgain) {
    Form1& f = startMain();
    makeAccounts();
    const QString kvs = QStringLiteral("041210A1.KVS");
    {
        QFile data(prefix.zunoDir() + "/" + kvs);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(records::headerBytes(1, ZUNO1::KVS, {}, platform::Now()) +
                   records::recordBytes({1, 2, 3, 4, 5, 6, 7, 8}));
    }
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"Sair", [&] { f.findChild<QPushButton*>("SessionButton")->click(); }},
        {"tempo sem uso",
         [] {
             platform::setNow(platform::Now().addSecs(15 * 60 + 1));
             CheckIdle();
         }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        login("ana", kAdminPassword);
        f.Command1->click();  // presets: the read-back starts and the panel shows
        ASSERT_TRUE(presets::PanelLoaded(ZUNO1::KVS));
        ZUNO1::ResetExchanges();
        ASSERT_FALSE(presets::Panel(ZUNO1::KVS)->busy());
        f.Autoclaves->trigger();
        f.Usuarios->trigger();
        ZUNO1::ReportKind = 1;
        f.RelNum->trigger();
        Form13& chooser = Form13::get();
        chooser.refreshList();
        const auto items = chooser.File1->findItems(kvs, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        chooser.File1->setCurrentItem(items.first());
        chooser.Command1->click();
        ASSERT_TRUE(Form3::loaded());
        ASSERT_TRUE(Form7::loaded() && fusuarios::loaded());
        e.end();
        settle(10);
        ASSERT_FALSE(CurrentSession());
        EXPECT_FALSE(Form7::loaded());
        EXPECT_FALSE(fusuarios::loaded());
        EXPECT_FALSE(presets::PanelLoaded(ZUNO1::KVS));
        EXPECT_FALSE(ZUNO1::PollingHeld) << "the installation gave the poll back";

        const qsizetype printed = linesOf(audit::event::ReportIssued).size();
        platform::SetSaveFileHook([](const QString&, const QString&) {
            ADD_FAILURE() << "nothing is printed nor exported without a person";
            return QString();
        });
        EXPECT_EQ(Form3::get().Command1_Click(), platform::PrintResult::NotPrinted);
        ASSERT_TRUE(fentrar::loaded());
        EXPECT_TRUE(fentrar::get().Label0->text().contains("Relatórios → Imprime"));
        fentrar::get().Command2->click();
        EXPECT_FALSE(Form3::get().Command3_Click());
        ASSERT_TRUE(fentrar::loaded());
        fentrar::get().Command2->click();
        platform::SetSaveFileHook({});
        EXPECT_EQ(linesOf(audit::event::ReportIssued).size(), printed);
        Form3::unload();
        Form13::unload();

        // The abort goes out at once, and its line says nobody was logged in.
        const unsigned long before = ZUNO1::Exchange::started();
        EXPECT_TRUE(ZUNO1::EnviaComando(ZUNO1::kAbortCode, 1, "Aborta Ciclo"));
        EXPECT_EQ(ZUNO1::Exchange::started(), before + 1);
        EXPECT_FALSE(fentrar::loaded());
        EXPECT_TRUE(linesOf(audit::event::Command).last().contains("sem usuário conectado"));
        ZUNO1::ResetExchanges();
    }

    // A panel its exchange kept open past the session asks for a person before it sends.
    login("bruno", kSupervisorPassword);
    f.Command1->click();
    ASSERT_TRUE(presets::Panel(ZUNO1::KVS)->busy());
    CloseSession("Sair");
    EXPECT_TRUE(presets::PanelLoaded(ZUNO1::KVS)) << "never closed under its exchange";
    ZUNO1::ResetExchanges();
    const unsigned long before = ZUNO1::Exchange::started();
    presets::Panel(ZUNO1::KVS)->Command3->click();
    EXPECT_EQ(ZUNO1::Exchange::started(), before);
    ASSERT_TRUE(fentrar::loaded());
    EXPECT_TRUE(fentrar::get().Label0->text().contains("Envia Presets do controlador 1"));
    fentrar::get().Command2->click();
    presets::UnloadPanel(ZUNO1::KVS);
}

// Five wrong passwords lock that account for five minutes, journalled; the right one is
// refused meanwhile without being checked. The window answers while a hash is checked, a
// second "Ok" meanwhile does nothing, and other people enter as usual.
TEST_F(AccountsTest, ABruteForcedLoginLocksOnlyItsAccount) {
    startMain();
    makeAccounts();
    SetHashCost(kHashOps, kHashMemory);
    // The real cost for the account attacked.
    Book book = Accounts();
    book.accounts[1].hash = HashPassword(kSupervisorPassword);
    ASSERT_TRUE(Save(book, audit::event::PasswordReset, "custo real"));

    fentrar::askLogin({});
    fentrar& w = fentrar::get();
    for (int attempt = 1; attempt <= kMaxFailures; ++attempt) {
        SCOPED_TRACE(attempt);
        w.Text1->setText("bruno");
        w.Text2->setText(QStringLiteral("errada-%1").arg(attempt));
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        w.Command1->click();
        ASSERT_TRUE(w.checking());
        EXPECT_FALSE(w.Command1->isEnabled());
        EXPECT_EQ(w.Label5->text(), fentrar::CheckingText());
        w.Command1_Click();  // Enter again while checking
        ASSERT_TRUE(waitFor([&] { return !w.checking(); }, 20000));
        tick.stop();
        EXPECT_GT(ticks, 3) << "the event loop ran while the hash was checked";
        EXPECT_EQ(linesOf(audit::event::LoginRefused).size(), attempt) << "one attempt a press";
    }
    EXPECT_TRUE(w.Label5->text().contains("bloqueado até")) << w.Label5->text().toStdString();
    const QStringList locked = linesOf(audit::event::AccountLocked);
    ASSERT_EQ(locked.size(), 1);
    EXPECT_TRUE(locked[0].contains("usuário bruno, 5 senhas incorretas seguidas"));

    // The right password while locked: refused at once, nothing checked.
    w.Text1->setText("bruno");
    w.Text2->setText(kSupervisorPassword);
    w.Command1->click();
    EXPECT_FALSE(w.checking());
    EXPECT_FALSE(CurrentSession());
    EXPECT_TRUE(
        linesOf(audit::event::LoginRefused).last().contains("usuário bruno, bloqueado até"));

    // Another person enters meanwhile.
    typeLogin("carla", kOperatorPassword);
    ASSERT_TRUE(CurrentSession());
    EXPECT_EQ(CurrentSession()->login, "carla");
    CloseSession("Sair");

    // Five minutes later the lock is over.
    platform::setNow(QDateTime::currentDateTime().addSecs(kLockMinutes * 60 + 1));
    login("bruno", kSupervisorPassword);
}

// Without accounts the access password guards as before and no line names anyone; the
// first administrator, made behind it, turns accounts on and the password opens nothing.
// A reset password is replaced at the next login. No password nor hash reaches the trail.
TEST_F(AccountsTest, TheFirstAdministratorTurnsAccountsOnAndNoPasswordIsJournalled) {
    Form1& f = startMain();
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(f.findChild<QWidget*>("SessionBar")->isVisibleTo(&f));
    testing_support::once([] { return form21::loaded() && form21::get().isVisible(); },
                          [] {
                              QTest::keyClicks(form21::get().Text1, "7049");
                              form21::get().Command2->click();
                          });
    f.Usuarios->trigger();
    ASSERT_TRUE(fusuarios::loaded());
    fusuarios& u = fusuarios::get();
    EXPECT_EQ(u.Label0->text(), fusuarios::FirstText());
    EXPECT_FALSE(u.Combo1->isEnabled());
    EXPECT_EQ(u.Combo1->currentText(), "administrador");

    // Refused before any hash: a short password, the login as password, two that differ.
    struct Case {
        const char *login, *password, *again, *told;
    };
    const Case refusals[] = {
        {"ana", "curta1", "curta1", "pelo menos 8 caracteres"},
        {"anasouza", "AnaSouza", "AnaSouza", "igual ao usuário"},
        {"ana", "segredo-longo", "segredo-longo2", "diferentes"},
        {"Ana Souza", "segredo-longo", "segredo-longo", "de 2 a 20 caracteres"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.login);
        u.Text1->setText(c.login);
        u.Text2->setText("Ana Souza");
        u.Text3->setText(c.password);
        u.Text4->setText(c.again);
        u.Command1->click();
        EXPECT_FALSE(u.checking());
        EXPECT_TRUE(u.Label7->text().contains(c.told)) << u.Label7->text().toStdString();
    }
    const QString before = journal();
    EXPECT_FALSE(before.contains(", por ")) << "without accounts no line names anyone";
    u.Text1->setText("ana");
    u.Text2->setText("Ana Souza");
    u.Text3->setText(kAdminPassword);
    u.Text4->setText(kAdminPassword);
    u.Command1->click();
    ASSERT_TRUE(waitFor([] { return fentrar::loaded(); }, 20000));
    EXPECT_TRUE(Enabled());
    ASSERT_EQ(linesOf(audit::event::AccountsOn).size(), 1);
    EXPECT_TRUE(f.findChild<QWidget*>("SessionBar")->isVisibleTo(&f));
    testing_support::savePng(&fentrar::get(), "fentrar");
    typeLogin("ana", kAdminPassword);
    ASSERT_TRUE(CurrentSession());

    // An operator, then a reset of her password: she chooses another at her next login.
    u.Text1->setText("carla");
    u.Text2->setText("Carla Dias");
    u.Combo1->setCurrentIndex(u.Combo1->findText("operador"));
    u.Text3->setText(kOperatorPassword);
    u.Text4->setText(kOperatorPassword);
    u.Command1->click();
    ASSERT_TRUE(waitFor([&] { return !u.checking(); }, 20000));
    ASSERT_TRUE(Find("carla"));
    u.select("carla");
    u.Text3->setText("provisoria-123");
    u.Text4->setText("provisoria-123");
    u.Command4->click();
    ASSERT_TRUE(waitFor([&] { return !u.checking(); }, 20000));
    EXPECT_TRUE(Find("carla")->mustChange);
    u.show();
    settle(20);
    testing_support::savePng(&u, "fusuarios");
    // The last administrator stays one.
    u.select("ana");
    u.Command3->click();
    EXPECT_TRUE(Find("ana")->active);
    CloseSession("Sair");

    // The access password alone opens nothing now: the installation asks for a login.
    f.Autoclaves->trigger();
    EXPECT_FALSE(form21::loaded());
    ASSERT_TRUE(fentrar::loaded());
    typeLogin("carla", "provisoria-123");
    ASSERT_TRUE(fentrar::loaded()) << "a new password is asked first";
    fentrar& w = fentrar::get();
    EXPECT_TRUE(w.Text3->isVisible());
    w.Text3->setText("nova-senha-da-carla");
    w.Text4->setText("nova-senha-da-carla");
    w.Command1->click();
    ASSERT_TRUE(waitFor([] { return !fentrar::loaded(); }, 20000));
    ASSERT_TRUE(CurrentSession());
    EXPECT_FALSE(Find("carla")->mustChange);
    EXPECT_FALSE(Form7::loaded()) << "an operator does not open the installation";
    EXPECT_EQ(linesOf(audit::event::AccessRefused).size(), 1);

    const QString trail = journal();
    for (const QString& secret :
         {kAdminPassword, kOperatorPassword, QStringLiteral("provisoria-123"),
          QStringLiteral("nova-senha-da-carla"), QStringLiteral("curta1"),
          QStringLiteral("segredo-longo"), QStringLiteral("$argon2")})
        EXPECT_FALSE(trail.contains(secret)) << secret.toStdString();
    for (const char* event : {"usuário criado", "senha de usuário redefinida",
                              "senha de usuário alterada", "entrada de usuário"})
        EXPECT_FALSE(linesOf(event).isEmpty()) << event;
}

// An accounts file changed outside the program: --verify names it, the next start refuses
// it (told, kept aside, journalled) and takes back the last state the trail holds; with no
// such state nobody enters, and the access password still opens nothing.
TEST_F(AccountsTest, AnAccountsFileEditedOutsideIsCaughtByVerifyAndAtStart) {
    struct Case {
        const char* name;
        std::function<void(const QString& file)> harm;
        bool taken;  // the last state comes back
    };
    const Case cases[] = {
        {"an operator made administrator",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QByteArray text = f.readAll();
             f.close();
             text.replace("\"operador\"", "\"administrador\"");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(text);
         },
         true},
        {"the file removed", [](const QString& file) { QFile::remove(file); }, true},
        {"the file and its copy removed",
         [](const QString& file) {
             QFile::remove(file);
             QFile::remove(QFileInfo(file).path() + "/USUARIOS-CONFERIDO.CFG");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMain();
        makeAccounts();
        const QByteArray sound = [&] {
            QFile f(accountsPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        {
            QString text;
            QTextStream out(&text);
            EXPECT_EQ(records::VerifyCommand({}, out), 0) << text.toStdString();
            EXPECT_TRUE(text.contains("OK USUARIOS.CFG")) << text.toStdString();
        }
        c.harm(accountsPath());
        {
            QString text;
            QTextStream out(&text);
            EXPECT_EQ(records::VerifyCommand({}, out), 1);
            EXPECT_TRUE(text.contains("ALTERADO USUARIOS.CFG")) << text.toStdString();
        }
        dialogs->shown.clear();
        Form1& f = restart();
        const QStringList told = messageTexts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains("foi alterado fora do programa")) << told[0].toStdString();
        ASSERT_EQ(linesOf(audit::event::AccountsChangedOutside).size(), 1);
        EXPECT_TRUE(Enabled());
        if (c.taken) {
            QFile back(accountsPath());
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), sound);
            EXPECT_EQ(Find("carla")->role, Role::Operador);
        } else {
            EXPECT_TRUE(Accounts().accounts.isEmpty());
            EXPECT_TRUE(told[0].contains("nenhum usuário pode entrar"));
        }
        if (QString(c.name).startsWith("an operator")) {
            EXPECT_TRUE(QFile::exists(prefix.zunoDir() + "/USUARIOS-ALTERADO.CFG"));
        }
        // Sound again, as the program stands by it (or nobody at all).
        {
            QString text;
            QTextStream out(&text);
            EXPECT_EQ(records::VerifyCommand({}, out), c.taken ? 0 : 1) << text.toStdString();
        }
        f.PortaSerial->trigger();
        EXPECT_FALSE(form21::loaded());
        EXPECT_TRUE(fentrar::loaded());
        if (!c.taken) {
            typeLogin("ana", kAdminPassword);
            EXPECT_FALSE(CurrentSession());
        }
        fentrar::unload();
        QThreadPool::globalInstance()->waitForDone();
        Form1::unload();
        ResetProgramState();
        QDir(prefix.zunoDir()).removeRecursively();
        QDir().mkpath(prefix.zunoDir());
    }
}
