#include "supervisor/form1.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "accounts/roles.h"
#include "accounts/session.h"
#include "accounts/sessionbar.h"
#include "accounts/store.h"
#include "audit/entry.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/durablefile.h"
#include "platform/folderlock.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/widgets.h"
#include "supervisor/access.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"
#include "supervisor/exchange.h"
#include "supervisor/glance.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

QLabel* makeLabel(QWidget* parent, int left, int top, int width, int height) {
    auto* l = new QLabel(parent);
    platform::setTwipsGeometry(l, left, top, width, height);
    return l;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, int left, int top) {
    auto* b = new QPushButton(caption, parent);
    platform::setTwipsGeometry(b, left, top, 1215, 375);
    return b;
}

// The row's columns right of the status, in twips: left and width.
constexpr int kStateLeft = 5895, kStateWidth = 1320;
constexpr int kPhaseLeft = 7275, kPhaseWidth = 1980;
constexpr int kTempLeft = 9375, kTempWidth = 1080;
constexpr int kPressureLeft = 10515, kPressureWidth = 1260;
constexpr int kFileLeft = 12015, kFileWidth = 1560;
constexpr int kClientWidth = kFileLeft + kFileWidth + 120;
// A status showing the silence alarm covers its row's state and phase, which it tells.
constexpr int kAlarmWidth = kPhaseLeft + kPhaseWidth - 4440;
// Right edge of the buttons, which a display window must leave free.
constexpr int kButtonsRight = 3120 + 1215;

QString portName(int choice) {
    return choice == 0 ? QStringLiteral("COM1") : QStringLiteral("COM2");
}

// The data folder as the logger uses it: the journal lies beside the data files.
QString dataFolder(const QString& path = DataPath) {
    return path.isEmpty() ? QStringLiteral("C:\\ZUNO\\") : path;
}

// The folder a program path leads to (the lock's and the journal's key).
QString realFolder(const QString& programFolder) {
    return QDir::cleanPath(platform::resolvePath(programFolder));
}

QString inUseText(const QString& programFolder, const platform::FolderHolder& holder) {
    return QStringLiteral(
               "A pasta de dados %1 está em uso %2.\nDois programas gravando na mesma "
               "pasta corrompem os registros e a trilha de auditoria um do outro: "
               "este Zuno não grava nela.")
        .arg(programFolder, platform::HolderText(holder));
}

const QString kFolderInUseTitle = QStringLiteral("Pasta de dados em uso");

// The trail of a program start: the last run's spilled lines taken back, a stop it did
// not journal, a configuration other than the trail last held (`found`: the file's hash
// before the program wrote anything), the start with the installation and the hash of the
// configuration in force.
void journalStart(const QString& found) {
    cycles::Reset();
    const int taken = audit::TakeBackSpilledJournal();
    audit::FlushJournal();
    // Lines spilled at an exit end with its stop; while they still wait the folder's own
    // last line says nothing of that exit.
    if (taken == 0 || audit::JournalPending() == 0) audit::JournalUncleanStop();
    using audit::field::Sha256;
    const auto last =
        audit::LastEntryOf({audit::event::ProgramStarted, audit::event::ConfigWritten});
    if (const auto held = last ? last->details.find(Sha256) : std::nullopt; held && *held != found)
        audit::Event(
            audit::event::ConfigChangedOutside, 0,
            audit::Details()
                .add(Sha256, *held + QStringLiteral(" → ") +
                                 (found.isEmpty() ? QStringLiteral("nenhum arquivo") : found))
                .toString());
    QStringList installed;
    for (int slot = 1; slot <= kSlots; ++slot)
        if (isModel(InstalledModel[slot]))
            installed << QStringLiteral("%1 %2").arg(slot).arg(
                installCaption(InstalledModel[slot]));
    audit::Event(
        audit::event::ProgramStarted, 0,
        audit::Details::text(installed.isEmpty() ? QStringLiteral("nenhum controlador instalado")
                                                 : QStringLiteral("controladores ") +
                                                       installed.join(QStringLiteral(", ")))
            .add(Sha256, ConfigFileHash())
            .toString());
}

// The program leaves: running cycles end, the stop is journaled, and what the folder
// still refuses goes to the spill file.
void journalStop() {
    cycles::EndAll();
    audit::Event(audit::event::ProgramStopped);
    audit::FlushJournal();
    audit::SpillJournal();
}

// A slot's silence alarm; kept by the program, not the window.
struct Alarm {
    bool standing = false;  // shown, until acknowledged with its cause ended
    bool cause = false;
    bool acknowledged = false;
};
std::array<Alarm, 6> alarms_{};

// The status of a slot's row, right of its buttons.
void placeStatus(QLabel* status, int slot) {
    platform::setTwipsGeometry(status, 4440, 360 + 600 * (slot - 1), 1215, 375);
}

}  // namespace

Form1::Form1() {
    setWindowTitle(kMainTitle);
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->setFixedSize(platform::px(kClientWidth), platform::px(4680));

    // Row n at top 360 + 600 (n - 1): name, "Presets", "Estado", status.
    for (int slot = 1; slot <= kSlots; ++slot) {
        const int top = 360 + 600 * (slot - 1);
        names_[slot - 1] = makeLabel(client, 240, top, 1380, 375);  // "Não Instalado" whole
        names_[slot - 1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        presets_[slot - 1] = makeButton(client, QStringLiteral("Presets"), 1680, top);
        estados_[slot - 1] = makeButton(client, QStringLiteral("Estado"), 3120, top);
        Label5[slot - 1] = new QLabel(client);
        placeStatus(Label5[slot - 1], slot);
        Label5[slot - 1]->setAlignment(Qt::AlignCenter);
        Label5[slot - 1]->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold;"));
        Label5[slot - 1]->setObjectName(QStringLiteral("Label5_%1").arg(slot - 1));
        Label5[slot - 1]->installEventFilter(this);  // a click acknowledges a silence alarm
        connect(presets_[slot - 1], &QPushButton::clicked, this,
                [this, slot] { PresetsClick(slot); });
        connect(estados_[slot - 1], &QPushButton::clicked, this,
                [this, slot] { EstadoClick(slot); });
    }
    Label1 = names_[0], Label2 = names_[1], Label3 = names_[2];
    Label4 = names_[3], Label8 = names_[4], Label9 = names_[5];
    Command1 = presets_[0], Command3 = presets_[1], Command5 = presets_[2];
    Command7 = presets_[3], Command10 = presets_[4], Command11 = presets_[5];
    Command2 = estados_[0], Command4 = estados_[1], Command6 = estados_[2];
    Command8 = estados_[3], Command9 = estados_[4], Command12 = estados_[5];
    const char* names[] = {"Label1", "Label2", "Label3", "Label4", "Label8", "Label9"};
    const char* presetNames[] = {"Command1", "Command3",  "Command5",
                                 "Command7", "Command10", "Command11"};
    const char* estadoNames[] = {"Command2", "Command4", "Command6",
                                 "Command8", "Command9", "Command12"};
    for (int i = 0; i < kSlots; ++i) {
        names_[i]->setObjectName(names[i]);
        presets_[i]->setObjectName(presetNames[i]);
        estados_[i]->setObjectName(estadoNames[i]);
    }

    // The rows' columns, under their headings.
    const struct {
        std::array<QLabel*, 6>* cells;
        const char* name;
        const char* heading;
        int left, width;
        Qt::Alignment align;
    } columns[] = {
        {&RowState, "RowState", "Estado", kStateLeft, kStateWidth, Qt::AlignLeft},
        {&RowPhase, "RowPhase", "Fase", kPhaseLeft, kPhaseWidth, Qt::AlignLeft},
        {&RowTemp, "RowTemp", "Temperatura", kTempLeft, kTempWidth, Qt::AlignRight},
        {&RowPressure, "RowPressure", "Pressão", kPressureLeft, kPressureWidth, Qt::AlignRight},
        {&RowFile, "RowFile", "Arquivo do ciclo", kFileLeft, kFileWidth, Qt::AlignLeft},
    };
    for (std::size_t c = 0; c < std::size(columns); ++c) {
        const auto& col = columns[c];
        QLabel* heading = makeLabel(client, col.left, 105, col.width, 240);
        heading->setText(QString::fromUtf8(col.heading));
        heading->setObjectName(QStringLiteral("RowHeading_%1").arg(c));
        heading->setAlignment(col.align | Qt::AlignBottom);
        heading->setStyleSheet(QStringLiteral("color: #505050;"));
        heading->setFont(platform::scaledFont(heading->font(), 0.85));
        RowHeading[c] = heading;
        for (int slot = 1; slot <= kSlots; ++slot) {
            QLabel* cell = makeLabel(client, col.left, 360 + 600 * (slot - 1), col.width, 375);
            cell->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(col.name)).arg(slot - 1));
            cell->setAlignment(col.align | Qt::AlignVCenter);
            (*col.cells)[std::size_t(slot - 1)] = cell;
        }
    }

    Label7 = makeLabel(client, 4080, 0, 1695, 225);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setAlignment(Qt::AlignCenter);
    Label7->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label7->setStyleSheet(QStringLiteral("background: #C0C0C0; font-size: 8pt;"));

    Label6 = makeLabel(client, 120, 3960, 3375, 495);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setStyleSheet(QStringLiteral("background: #C0C0C0;"));
    Label6->hide();

    LogWarning = makeLabel(client, 120, 3960, 5580, 600);
    LogWarning->setObjectName(QStringLiteral("LogWarning"));
    LogWarning->setWordWrap(true);
    LogWarning->setStyleSheet(QStringLiteral(
        "background: #FFF2B3; color: #A00000; border: 1px solid #A00000; padding: 2px;"));
    LogWarning->hide();

    PlantStatus = makeLabel(client, 120, 3960, 5580, 285);
    PlantStatus->setObjectName(QStringLiteral("PlantStatus"));
    PlantStatus->setWordWrap(true);
    PlantStatus->setStyleSheet(QStringLiteral("background: #E8E8E8; padding: 2px;"));
    PlantStatus->setText(plantStatus_);
    PlantStatus->setAccessibleName(plantStatus_);
    PlantStatus->setVisible(!plantStatus_.isEmpty());
    if (!plantStatus_.isEmpty()) layOutWarnings();

    buildMenus();

    Comm1.RThreshold = kReplyThreshold;
    Comm1.InputLen = 1;
    connect(&Comm1, &platform::Comm::OnComm, this, &Form1::Comm1_OnComm);
    connect(&Comm1, &platform::Comm::Lost, this, [this] {
        if (ended_) return;
        audit::Event(audit::event::PortLost, 0,
                     QStringLiteral("COM%1: %2").arg(Comm1.CommPort).arg(Comm1.error()));
        cycles::Suspend(cycles::Suspension::PortClosed);
    });
    connect(&Comm1, &platform::Comm::Back, this, [this] {
        if (ended_) return;
        audit::Event(audit::event::PortBack, 0, QStringLiteral("COM%1").arg(Comm1.CommPort));
        cycles::Resume(cycles::Suspension::PortClosed);
    });
    connect(&Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    AlarmBeep.setInterval(5000);
    connect(&AlarmBeep, &QTimer::timeout, this, &Form1::AlarmBeep_Timer);
    connect(&Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
    Timer2.setInterval(60000);
}

void Form1::buildMenus() {
    file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    SetImp = file->addAction(QStringLiteral("&Configurar Impressora"), this, &Form1::SetImp_Click);
    exit = file->addAction(QStringLiteral("Sai&r"), this, &Form1::exit_Click);

    Rel = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    RelGraf = Rel->addAction(QStringLiteral("&Grafico"), this, [] {
        ReportKind = 0;
        if (Hooks.OpenReportSelection) Hooks.OpenReportSelection();
    });
    RelNum = Rel->addAction(QStringLiteral("&Numerico"), this, [] {
        ReportKind = 1;
        if (Hooks.OpenReportSelection) Hooks.OpenReportSelection();
    });

    Config = menuBar()->addMenu(QStringLiteral("&Configuração"));
    Autoclaves = Config->addAction(QStringLiteral("Con&troladores"), this, [] {
        if (Hooks.OpenInstallation) Hooks.OpenInstallation();
    });
    PortaSerial = Config->addAction(QStringLiteral("&Porta Serial"), this, [] {
        if (Hooks.OpenPortSelection) Hooks.OpenPortSelection();
    });
    atalho = Config->addAction(QStringLiteral("&Caminho"), this, [this] {
        accounts::Require(accounts::Action::DataFolder, QStringLiteral("Configuração → Caminho"),
                          [self = QPointer<Form1>(this)] {
                              if (self) self->atalho_Click();
                          });
    });
    Usuarios = Config->addAction(QStringLiteral("&Usuários…"), this, &ZUNO1::OpenUsers);
    statusBar()->addWidget(new accounts::SessionBar(statusBar()), 1);

    help = menuBar()->addMenu(QStringLiteral("&?"));
    Ajuda = help->addAction(QStringLiteral("&Ajuda"), this, [] {
        if (Hooks.OpenHelp) Hooks.OpenHelp();
    });
    About = help->addAction(QStringLiteral("&Sobre"), this, [] {
        if (Hooks.OpenAbout) Hooks.OpenAbout();
    });

    // Items whose windows are not part of this build stay visible but greyed.
    RelGraf->setEnabled(bool(Hooks.OpenReportSelection));
    RelNum->setEnabled(bool(Hooks.OpenReportSelection));
    Autoclaves->setEnabled(bool(Hooks.OpenInstallation));
    PortaSerial->setEnabled(bool(Hooks.OpenPortSelection));
    Ajuda->setEnabled(bool(Hooks.OpenHelp));
    About->setEnabled(bool(Hooks.OpenAbout));

    file->setObjectName(QStringLiteral("file"));
    Rel->setObjectName(QStringLiteral("Rel"));
    Config->setObjectName(QStringLiteral("Config"));
    help->setObjectName(QStringLiteral("help"));
    const std::pair<QAction*, const char*> named[] = {
        {SetImp, "SetImp"},         {exit, "exit"},
        {RelGraf, "RelGraf"},       {RelNum, "RelNum"},
        {Autoclaves, "Autoclaves"}, {PortaSerial, "PortaSerial"},
        {atalho, "atalho"},         {Usuarios, "Usuarios"},
        {Ajuda, "Ajuda"},           {About, "About"}};
    for (const auto& [action, name] : named) action->setObjectName(QString::fromLatin1(name));
}

void Form1::askPort() {
    const Answer a =
        platform::MsgBox(QStringLiteral("Autoclaves ligadas na porta serial COM1 ?"),
                         Buttons::YesNo, Icon::Question, QStringLiteral("Seleção da porta serial"));
    const Integer was = PortChoice;
    PortChoice = a == Answer::Yes ? 0 : 1;
    if (GravaConfig() && PortChoice != was)
        audit::Event(audit::event::PortChanged, 0,
                     portName(was) + QStringLiteral(" → ") + portName(PortChoice));
}

bool Form1::openPort() {
    Comm1.setPortOpen(false);
    Comm1.CommPort = PortChoice == 0 ? 1 : 2;
    Comm1.Settings = QStringLiteral("9600,n,8,1");
    Comm1.Handshaking = 0;
    return Comm1.setPortOpen(true);
}

void Form1::Form_Load() {
    Exchange::resetEnding();
    NormalPollInterval = 1000;
    SetPollIntervalTarget([this](int ms) { Timer1.setInterval(ms); });
    SetPollInterval(NormalPollInterval);
    NewLine = QStringLiteral("\r\n");
    adjustSize();
    platform::placeOnScreen(this, 0.1);

    const QString configFound = ConfigFileHash();
    QString unreadable;
    const bool configRead = ReadConfig(&unreadable);
    if (!configRead) {
        if (!unreadable.isEmpty()) KeepUnreadableConfig(unreadable);
        ApplyDefaults();
        GravaConfig();
        MarkFactoryPassword();
    }
    // A restart on another port goes on with the program's trail.
    const bool starting = audit::JournalFolder().isEmpty();
    // Nothing goes into a folder another program writes: not even this start's lines.
    const QString configured = dataFolder();
    if (starting && !holdDataFolder()) {
        endProgram();
        return;
    }
    audit::SetJournalFolder(dataFolder());
    if (starting) {
        journalStart(configFound);
        accounts::CheckAtStart();
        if (dataFolder() != configured)
            audit::Event(audit::event::FolderChanged, 0,
                         configured + QStringLiteral(" → ") + dataFolder() +
                             QStringLiteral(" (a anterior estava em uso por outro programa)"));
        platform::SetFolderTakenNotice(
            [](const QString& folder, const platform::FolderHolder& holder) {
                // Told after the renewal, not inside it.
                QTimer::singleShot(0, [folder, holder] {
                    platform::MsgBox(
                        inUseText(folder, holder) +
                            QStringLiteral("\nOs registros e a trilha ficam na memória até que a "
                                           "pasta seja liberada ou outra pasta seja escolhida em "
                                           "Configuração → Caminho."),
                        Buttons::Ok, Icon::Warning, kFolderInUseTitle);
                });
            });
    }
    // Not the reason: it may quote the file's password line.
    if (!unreadable.isEmpty())
        audit::Event(audit::event::InstallationChanged, 0,
                     QStringLiteral("arquivo de configuração ilegível: valores iniciais"));
    if (!configRead) askPort();
    while (!openPort()) {
        if (!starting && !Timer2.isActive()) {
            // A restart: the cycles being followed go on minute by minute, unheard, while
            // the operator looks for a port.
            cycles::Suspend(cycles::Suspension::PortClosed);
            Timer2.start();
        }
        const QString text =
            QStringLiteral("Porta serial COM%1 não disponivel ! Selecionar outra ?")
                .arg(PortChoice == 0 ? 1 : 2);
        if (platform::MsgBox(text, Buttons::YesNo, Icon::Question,
                             QStringLiteral("Programa Gerenciador de Autoclaves")) != Answer::Yes) {
            endProgram();
            return;
        }
        askPort();
    }
    audit::Event(audit::event::PortOpened, 0, portName(PortChoice));
    cycles::Resume(cycles::Suspension::PortClosed);
    PollSlot = 1;
    // A restart keeps the running cycles in their own files.
    if (starting)
        for (int s = 1; s <= kSlots; ++s) {
            LoggingActive[s] = 0;
            CycleStatus[s] = 99;
        }
    MontaControladores();
    showLoggerStatus();
    // Over the main window, once it shows.
    if (starting && FactoryPasswordPending() && Hooks.AskNewPassword)
        QTimer::singleShot(0, this, [] {
            if (Hooks.AskNewPassword) Hooks.AskNewPassword();
        });
    if (!PollingHeld) Timer1.start();
    Timer2.start();
}

// Takes the data folder for this program. Held elsewhere: the operator chooses another
// folder or leaves. A folder whose lock file cannot be made now is kept wanted: its
// records wait as for a folder that refuses writes, and the lock is tried each minute.
bool Form1::holdDataFolder() {
    for (;;) {
        const QString folder = realFolder(dataFolder());
        const platform::LockAttempt lock = platform::LockFolder(folder);
        if (lock.outcome != platform::LockOutcome::Busy) return true;
        platform::UnlockFolder(folder);
        const QString text = inUseText(dataFolder(), lock.holder) +
                             QStringLiteral(
                                 "\n\nEscolher outra pasta para os dados ? (Não: o "
                                 "programa será encerrado)");
        if (platform::MsgBox(text, Buttons::YesNo, Icon::Warning, kFolderInUseTitle) !=
                Answer::Yes ||
            ended_)
            return false;
        const QString chosen = chooseFolder();
        if (chosen.isEmpty()) continue;
        const QString kept = DataPath;
        DataPath = chosen;
        if (!GravaConfig()) DataPath = kept;
    }
}

void Form1::setPollingHeld(bool held) {
    if (held != PollingHeld)
        held ? cycles::Suspend(cycles::Suspension::PollingHeld)
             : cycles::Resume(cycles::Suspension::PollingHeld);
    PollingHeld = held;
    if (!loaded()) return;
    if (held)
        get().Timer1.stop();
    else
        get().Timer1.start();
}

void Form1::Form_Unload() {
    Exchange::endAll();  // the port closes: a running exchange ends now, not at its time limit
    Timer1.stop();
    Timer2.stop();
    Comm1.setPortOpen(false);
    SetPollIntervalTarget({});
    // A restart: the cycles go on being followed on the new port.
    audit::FlushJournal();
}

void Form1::endProgram() {
    const bool first = !ended_;
    ended_ = true;
    Exchange::endAll();
    Timer1.stop();
    Timer2.stop();
    // A start refused its folder journals nothing.
    if (first && !audit::JournalFolder().isEmpty()) journalStop();
    if (first) platform::UnlockAllFolders();
    QCoreApplication::exit(0);
}

void Form1::leaveOnSignal() {
    if (ended_) return;
    if (Hooks.ConfirmPendingRecords) Hooks.ConfirmPendingRecords(PendingNext::Unattended);
    endProgram();
}

bool Form1::confirmExit() {
    if (platform::MsgBox(QStringLiteral("Sair do programa , para o registro de dados dos "
                                        "controladores ! Voce deseja continuar ?"),
                         Buttons::YesNo, Icon::Question,
                         QStringLiteral("Programa Gerenciador de Controladores ")) != Answer::Yes)
        return false;
    if (!Hooks.ConfirmPendingRecords) return true;
    const bool leave = Hooks.ConfirmPendingRecords(PendingNext::Exit);
    showLoggerStatus();  // the last try may have written them
    return leave;
}

void Form1::exit_Click() {
    if (confirmExit()) endProgram();
}

void Form1::closeEvent(QCloseEvent* e) {
    if (ended_ || confirmExit()) {
        endProgram();
        SingleForm::closeEvent(e);
    } else {
        e->ignore();
    }
}

void Form1::SetImp_Click() {
    platform::ShowPrinterSetup(this);
}

namespace {

// Why "&Caminho" refuses a path; empty when it is taken.
QString caminhoRecusado(const QString& path) {
    // A line end would split the configuration file's line and make it unreadable.
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral(
                "O caminho não pode conter quebras de linha, tabulações "
                "ou outros caracteres de controle.");
    // The configuration reader ends a quoted text at the next quote.
    if (path.contains(QLatin1Char('"')))
        return QStringLiteral("O caminho não pode conter aspas (\").");
    // The configuration file is 8-bit: a character beyond it would come back as another
    // folder at the next start.
    QString lost;
    for (const QChar c : path)
        if (c.unicode() > 0xFF && !lost.contains(c)) lost += c;
    if (!lost.isEmpty())
        return QStringLiteral("O caminho não pode conter os caracteres %1 .").arg(lost);
    // A relative path would follow the folder the program happened to start in.
    const QChar drive = platform::driveOf(path);
    if (drive.isNull() && !path.startsWith(QLatin1Char('/')))
        return QStringLiteral(
            "O caminho deve começar pela unidade (por exemplo "
            "C:\\DADOS\\) ou por / .");
    if (!drive.isNull() && !platform::driveAvailable(drive))
        return QStringLiteral(
                   "A unidade %1: não está disponível neste computador. Para usá-la, o "
                   "técnico deve criar o atalho %2 apontando para a pasta da unidade.")
            .arg(drive)
            .arg(platform::driveLink(drive));
    return {};
}

}  // namespace

// Asks for a data folder and checks it; empty when none was taken (the operator told why).
QString Form1::chooseFolder() {
    const QString answer = platform::InputBox(
        QStringLiteral("Entre o caminho para armazenar os dados .     Só realizar esta operação "
                       "com as autoclaves paradas , caso contrario os dados serão perdidos !"),
        QStringLiteral("Caminho"), DataPath);
    if (answer.isEmpty()) return {};
    if (const QString refused = caminhoRecusado(answer); !refused.isEmpty()) {
        platform::MsgBox(
            refused + QStringLiteral(" O caminho anterior foi mantido:\n%1").arg(DataPath),
            Buttons::Ok, Icon::Warning, QStringLiteral("Caminho"));
        return {};
    }
    // Records go there only once the folder is known to take files.
    if (const QString why = platform::ProbeFolder(platform::resolvePath(answer)); !why.isEmpty()) {
        const QString shown =
            answer.size() > 80 ? answer.left(50) + QStringLiteral("…") + answer.right(25) : answer;
        platform::MsgBox(QStringLiteral("A pasta %1 não pôde ser criada ou não aceita gravação "
                                        "(%2). O caminho anterior foi mantido:\n%3")
                             .arg(shown, why, DataPath),
                         Buttons::Ok, Icon::Warning, QStringLiteral("Caminho"));
        return {};
    }
    return answer;
}

void Form1::atalho_Click() {
    const QString answer = chooseFolder();
    if (answer.isEmpty()) return;
    const QString keptFolder = dataFolder();
    const QString from = realFolder(audit::JournalFolder()), to = realFolder(answer);
    const bool moves = from != to;
    // One writer per folder: a folder another program holds is refused. One whose lock
    // file cannot be made now is taken as wanted, as at the start.
    if (moves) {
        const platform::LockAttempt lock = platform::LockFolder(to);
        if (lock.outcome == platform::LockOutcome::Busy) {
            platform::UnlockFolder(to);
            platform::MsgBox(
                inUseText(answer, lock.holder) +
                    QStringLiteral(" O caminho anterior foi mantido:\n%1").arg(DataPath),
                Buttons::Ok, Icon::Warning, QStringLiteral("Caminho"));
            return;
        }
    }
    // The file keeps the old folder; so do the records of the running program.
    const QString kept = DataPath;
    DataPath = answer;
    if (!GravaConfig()) {
        DataPath = kept;
        if (moves) platform::UnlockFolder(to);
        platform::MsgBox(QStringLiteral("O caminho não foi alterado: os dados continuam sendo "
                                        "gravados em %1 .\nCorrija o problema e repita a operação.")
                             .arg(kept),
                         Buttons::Ok, Icon::Warning, QStringLiteral("Caminho"));
        return;
    }
    if (answer == keptFolder) return;
    // Told in both trails: where the one ends and where the other begins.
    const QString change = keptFolder + QStringLiteral(" → ") + answer;
    audit::Event(audit::event::FolderChanged, 0, change);
    audit::SetJournalFolder(dataFolder());
    if (!moves) return;
    audit::Event(audit::event::FolderChanged, 0, change);
    accounts::JournalStateHere();
    // The folder left is given up once nothing is owed to it; otherwise at the end.
    const bool owed = audit::JournalWaitingFolders().contains(keptFolder) ||
                      (Hooks.LoggerStatus && !Hooks.LoggerStatus().warning.isEmpty());
    if (!owed) platform::UnlockFolder(from);
}

void Form1::EstadoClick(int slot) {
    // SelectedSlot belongs to the running exchange until it ends.
    if (RefuseWhileExchanging(kMainTitle)) return;
    SelectedSlot = Integer(slot);
    CommandCode[slot] = 0;
    const ModelRow* model = findModel(InstalledModel[slot]);
    if (!model || model->display == DisplayKind::None) return;
    const auto& open = Hooks.DisplayOpeners[std::size_t(model->display)];
    if (!open) return;
    // A window this click shows for the first time is placed; one already open stays
    // where the operator left it.
    QSet<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.insert(w);
    open(slot);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && !shown.contains(w) && !w->inherits("QMenu")) {
            placeDisplay(w);
            break;
        }
}

void Form1::PresetsClick(int slot) {
    if (Hooks.PresetsButton) Hooks.PresetsButton(slot);
}

void Form1::Timer2_Timer() {
    const QPointer<Form1> self(this);  // a message box inside the tick lets events run
    if (Hooks.MinuteTick) Hooks.MinuteTick();
    if (self) showLoggerStatus();
}

QString Form1::SilentWhileRunningText() {
    return QStringLiteral("Sem Comunicação – Ciclo em Andamento");
}

QString Form1::SilenceEndedText() {
    return QStringLiteral("Comunicação Restabelecida – Alarme Não Reconhecido");
}

bool Form1::silenceAlarm(int slot) const {
    return alarms_[std::size_t(slot - 1)].standing;
}

bool Form1::alarmAcknowledged(int slot) const {
    return alarms_[std::size_t(slot - 1)].acknowledged;
}

void Form1::setSilenceAlarm(int slot, bool silent) {
    Alarm& a = alarms_[std::size_t(slot - 1)];
    if (a.cause == silent) return;
    a.cause = silent;
    if (silent && !a.standing) {
        a = {.standing = true, .cause = true, .acknowledged = false};
        platform::Beep();
    } else if (!silent && a.acknowledged) {
        a = {};
    }
    showAlarm(slot);
}

void Form1::acknowledgeAlarm(int slot) {
    Alarm& a = alarms_[std::size_t(slot - 1)];
    if (!a.standing || a.acknowledged) return;
    a.acknowledged = true;
    audit::Event(audit::event::AlarmAcknowledged, slot, audit::alarm::Silent);
    if (!a.cause) a = {};
    showAlarm(slot);
}

void Form1::resetAlarms() {
    alarms_.fill({});
}

QString Form1::NoReplyText() {
    return QStringLiteral("Sem resposta");
}

QString Form1::WaitingText() {
    return QStringLiteral("Aguardando");
}

void Form1::resetRows() {
    heard_.fill({});
    offLine_.fill(false);
    phase_.fill({});
}

namespace {

// A row's cell: its text, the value a screen reader names; what it is, whose and how old
// in its description.
void setCell(QLabel* cell, const QString& text, const QString& what, const QString& row,
             const QString& note = {}) {
    if (cell->text() != text) cell->setText(text);
    if (cell->accessibleName() != text) cell->setAccessibleName(text);
    QString description = what + QStringLiteral(" do ") + row;
    if (!note.isEmpty()) description += QStringLiteral(" (") + note + QLatin1Char(')');
    if (cell->accessibleDescription() != description) cell->setAccessibleDescription(description);
    cell->setToolTip(note);
}

void setColour(QLabel* cell, const QString& style) {
    if (cell->styleSheet() != style) cell->setStyleSheet(style);
}

const QString kBlue = QStringLiteral("color: #0000FF; font-weight: bold;");
const QString kRed = QStringLiteral("color: #FF0000; font-weight: bold;");
const QString kDarkRed = QStringLiteral("color: #A00000; font-weight: bold;");
const QString kPlain = QStringLiteral("color: #000000;");
const QString kOld = QStringLiteral("color: #707070; font-style: italic;");

QString heardText(const QDateTime& when) {
    return when.date() == platform::Now().date() ? when.toString(QStringLiteral("HH:mm:ss"))
                                                 : when.toString(QStringLiteral("dd/MM/yy HH:mm"));
}

}  // namespace

void Form1::showRow(int slot) {
    const std::size_t i = std::size_t(slot - 1);
    const QString row =
        QStringLiteral("controlador %1 (%2)").arg(slot).arg(mainCaption(InstalledModel[slot]));
    QLabel *state = RowState[i], *phase = RowPhase[i], *temp = RowTemp[i],
           *pressure = RowPressure[i], *fileCell = RowFile[i];
    const QString stateWhat = QStringLiteral("Estado"), phaseWhat = QStringLiteral("Fase"),
                  tempWhat = QStringLiteral("Temperatura"),
                  pressureWhat = QStringLiteral("Pressão"),
                  fileWhat = QStringLiteral("Arquivo do ciclo");
    if (!isModel(InstalledModel[slot])) {
        for (QLabel* cell : {state, phase, temp, pressure, fileCell}) cell->setVisible(false);
        return;
    }
    const GlanceValues v = glanceValues(slot);
    const bool heard = heard_[i].isValid();
    // A poll went unanswered: what the row shows is the last reply's.
    const bool silent = offLine_[i] || MissedPolls[slot] >= 2;
    const QString since =
        heard ? QStringLiteral("última resposta às ") + heardText(heard_[i]) : QString();
    if (v.running && !v.phase.isEmpty()) phase_[i] = v.phase;
    if (!v.running) phase_[i].clear();

    // The alarm's status covers the state and phase, which it tells.
    const bool alarm = silenceAlarm(slot);
    state->setVisible(!alarm);
    phase->setVisible(!alarm);
    for (QLabel* cell : {temp, pressure, fileCell}) cell->setVisible(true);
    if (silent || !heard) {
        const QString said = offLine_[i] ? QStringLiteral("Off Line")
                             : silent    ? NoReplyText()
                                         : WaitingText();
        setCell(state, said, stateWhat, row);
        setColour(state, heard || silent ? kDarkRed : kOld);
        setCell(phase, heard ? QStringLiteral("desde ") + heardText(heard_[i]) : QString(),
                phaseWhat, row);
        setColour(phase, kDarkRed);
    } else {
        setCell(state, v.running ? kRunningText : kStoppedText, stateWhat, row);
        setColour(state, v.running ? kBlue : kRed);
        setCell(phase, v.running ? phase_[i] : QString(), phaseWhat, row);
        setColour(phase, kPlain);
    }
    const QString note = silent ? since : QString();
    // The display's caption: "T1", or the chamber's temperature named in full.
    const QString tempCaption = v.temperatureCaption.startsWith(tempWhat)
                                    ? v.temperatureCaption
                                    : tempWhat + QStringLiteral(" ") + v.temperatureCaption;
    setCell(temp, heard ? v.temperature : QString(), tempCaption, row, note);
    setCell(pressure, heard ? v.pressure : QString(),
            v.pressureCaption.isEmpty() ? pressureWhat : v.pressureCaption, row, note);
    setColour(temp, silent ? kOld : kPlain);
    setColour(pressure, silent ? kOld : kPlain);

    const QString path = LoggingActive[slot] != 0 ? DataFileName[slot] : QString();
    const QString name = path.mid(
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
    setCell(fileCell, name, fileWhat, row, path);
}

void Form1::placeDisplay(QWidget* window) {
    const QScreen* shownOn = this->screen();
    const QRect screen = shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect main = frameGeometry();
    const QSize size = window->frameGeometry().size();
    // Windows placed before and still open: the new one goes below and right of them.
    std::erase_if(displays_, [window](const QPointer<QWidget>& w) {
        return !w || !w->isVisible() || w == window;
    });
    const int step = platform::px(450) * int(displays_.size());
    const QPoint candidates[] = {
        {main.right() + 1, main.top()},            // right of the main window
        {main.left(), main.bottom() + 1},          // below it
        {main.left() - size.width(), main.top()},  // left of it
    };
    QPoint at;
    bool placed = false;
    for (const QPoint& c : candidates) {
        const QRect r(c + QPoint(step, step), size);
        if (screen.contains(r)) {
            at = r.topLeft();
            placed = true;
            break;
        }
    }
    if (!placed) {
        // Over the row's columns right of the buttons, as far right as the screen allows.
        const int buttons =
            centralWidget()->mapToGlobal(QPoint(platform::px(kButtonsRight) + 4, 0)).x();
        at.setX(std::max(buttons + step, screen.right() + 1 - size.width()));
        at.setY(std::clamp(main.top() + step, screen.top(),
                           std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    window->move(at);
    displays_.push_back(window);
}

void Form1::clearStatusLabels() {
    for (int slot = 1; slot <= kSlots; ++slot)
        if (!silenceAlarm(slot)) Label5[std::size_t(slot - 1)]->setText(QString());
}

void Form1::showAlarm(int slot) {
    const Alarm& a = alarms_[std::size_t(slot - 1)];
    QLabel* status = Label5[std::size_t(slot - 1)];
    const bool laidOut = status->wordWrap();  // for an alarm
    if (a.standing && !laidOut) {
        // The whole text within the row, over its state and phase, which it tells.
        status->setWordWrap(true);
        status->setFont(platform::scaledFont(status->font(), 0.85));
        status->setGeometry(status->x(), status->y() - platform::px(105), platform::px(kAlarmWidth),
                            platform::px(585));
        status->raise();
        status->setCursor(Qt::PointingHandCursor);
        status->setFocusPolicy(Qt::StrongFocus);  // Space or Enter acknowledges
    } else if (!a.standing && laidOut) {
        status->setWordWrap(false);
        status->setFont(QFont());
        placeStatus(status, slot);
        status->unsetCursor();
        status->setFocusPolicy(Qt::NoFocus);
        status->setText(QString());
    }
    if (a.standing) {
        status->setText(a.cause ? SilentWhileRunningText() : SilenceEndedText());
        status->setToolTip(a.acknowledged ? QString()
                           : a.cause      ? QStringLiteral("Clique para silenciar o alarme")
                                          : QStringLiteral("Clique para reconhecer o alarme"));
    } else {
        status->setToolTip(QString());
    }
    const bool ringing = std::any_of(alarms_.begin(), alarms_.end(),
                                     [](const Alarm& x) { return x.standing && !x.acknowledged; });
    if (!ringing)
        AlarmBeep.stop();
    else if (!AlarmBeep.isActive())
        AlarmBeep.start();
    showRow(slot);
}

void Form1::AlarmBeep_Timer() {
    for (const Alarm& a : alarms_)
        if (a.standing && !a.acknowledged) return platform::Beep();
    AlarmBeep.stop();
}

bool Form1::eventFilter(QObject* watched, QEvent* e) {
    const auto it = std::find(Label5.begin(), Label5.end(), watched);
    if (it != Label5.end()) {
        const int slot = int(it - Label5.begin()) + 1;
        const bool press = e->type() == QEvent::MouseButtonRelease ||
                           (e->type() == QEvent::KeyPress &&
                            QList<int>{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}.contains(
                                static_cast<QKeyEvent*>(e)->key()));
        if (press && silenceAlarm(slot)) {
            acknowledgeAlarm(slot);
            return true;
        }
    }
    return platform::SingleForm<Form1, QMainWindow>::eventFilter(watched, e);
}

void Form1::showLoggerStatus() {
    if (!Hooks.LoggerStatus) return;
    const LoggerState state = Hooks.LoggerStatus();
    Label6->setText(state.lastFile);
    for (int slot = 1; slot <= kSlots; ++slot) showRow(slot);
    LogWarning->setText(state.warning);
    LogWarning->setVisible(!state.warning.isEmpty());
    layOutWarnings();
}

void Form1::showPlantStatus(const QString& text) {
    plantStatus_ = text;
    if (!loaded()) return;
    Form1& f = get();
    if (f.PlantStatus->text() == text) return;
    f.PlantStatus->setText(text);
    f.PlantStatus->setAccessibleName(text);
    f.PlantStatus->setVisible(!text.isEmpty());
    f.layOutWarnings();
}

void Form1::layOutWarnings() {
    // The window grows downwards as far as the warning's and the plant's texts need.
    int bottom = 0;
    const int height = std::max(platform::px(600), LogWarning->heightForWidth(LogWarning->width()));
    LogWarning->resize(LogWarning->width(), height);
    if (LogWarning->isVisibleTo(this)) bottom = LogWarning->y() + height + platform::px(120);
    if (PlantStatus->isVisibleTo(this)) {
        const int top = bottom ? bottom - platform::px(60) : LogWarning->y();
        const int h =
            std::max(platform::px(285), PlantStatus->heightForWidth(PlantStatus->width()));
        PlantStatus->setGeometry(PlantStatus->x(), top, PlantStatus->width(), h);
        bottom = top + h + platform::px(120);
    }
    centralWidget()->setFixedHeight(std::max(platform::px(4680), bottom));
    adjustSize();
}

namespace ZUNO1 {

void MontaControladores() {
    Form1& f = Form1::get();
    for (int slot = 1; slot <= kSlots; ++slot) {
        const int model = InstalledModel[slot];
        if (!findModel(model)) continue;
        f.nameLabel(slot)->setText(mainCaption(model));
        // Read alone, a row's buttons and status say which controller they belong to.
        const QString row = QStringLiteral("Controlador %1 (%2)").arg(slot).arg(mainCaption(model));
        for (QWidget* w : {static_cast<QWidget*>(f.presetsButton(slot)),
                           static_cast<QWidget*>(f.estadoButton(slot)),
                           static_cast<QWidget*>(f.Label5[std::size_t(slot - 1)])})
            w->setAccessibleDescription(row);
        if (model == 0) {
            f.setSilenceAlarm(slot, false);  // no longer polled
            if (cycles::Running(slot)) cycles::Silent(slot);
        }
        f.showAlarm(slot);  // a main window loaded anew shows the alarms standing
        f.presetsButton(slot)->setEnabled(model != 0);
        f.estadoButton(slot)->setEnabled(model != 0);
    }
}

}  // namespace ZUNO1
