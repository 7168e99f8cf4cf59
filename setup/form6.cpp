#include "setup/form6.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "supervisor/audit.h"
#include "supervisor/exchange.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace setup {

void RestartMainWindow() {
    // The restarted main window goes on with the cycles being recorded, in their files.
    const QString lastFile = Form1::loaded() ? Form1::get().Label6->text() : QString();
    Form1::unload();
    Form1& main = Form1::get();
    if (Form1::programEnded()) return;
    if (main.Label6->text().isEmpty()) main.Label6->setText(lastFile);
    main.show();
}

}  // namespace setup

QString Form6::Titulo() {
    return QStringLiteral("Escolhe Porta de Comunicação");
}

QString Form6::PortUnchangedText(int port) {
    return QStringLiteral(
               "A porta serial não foi alterada: o programa continua na porta COM%1.\n"
               "Corrija o problema e pressione \"OK\" de novo, ou \"Cancela\".")
        .arg(port);
}

Form6::Form6() {
    setWindowTitle(Titulo());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    Frame1 = new QGroupBox(QStringLiteral("Porta Serial"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Option1 = new QRadioButton(QStringLiteral("COM1"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("COM2"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2->setObjectName(QStringLiteral("Option2"));
    auto* choices = new QVBoxLayout(Frame1);
    choices->addWidget(Option1);
    choices->addWidget(Option2);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancela"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Frame1, 0, 0, 3, 1);
    grid->addWidget(Command1, 0, 1);
    grid->addWidget(Command2, 1, 1);
    grid->setRowStretch(2, 1);
    grid->setHorizontalSpacing(16);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &Form6::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form6::Command2_Click);
}

void Form6::Form_Load() {
    adjustSize();
    platform::centreOnScreen(this);
    (PortChoice != 0 ? Option2 : Option1)->setChecked(true);
}

void Form6::Command1_Click() {
    // The restart would close the port under a running exchange and cut it short unseen.
    if (RefuseWhileExchanging(Titulo())) return;
    // Records still waiting in memory: the operator may choose to stay as he is.
    if (Hooks.ConfirmPendingRecords && !Hooks.ConfirmPendingRecords(PendingNext::PortChange))
        return;

    const Integer choice = Option1->isChecked() ? 0 : 1;
    // The file names the new port; memory keeps the running one until the restart.
    const Integer running = PortChoice;
    PortChoice = choice;
    const bool saved = GravaConfig();
    PortChoice = running;
    if (!saved) {
        platform::MsgBox(PortUnchangedText(running == 0 ? 1 : 2), platform::Buttons::Ok,
                         platform::Icon::Warning, Titulo());
        return;
    }
    if (choice != running)
        audit::Event(
            audit::event::PortChanged, 0,
            QStringLiteral("COM%1 → COM%2").arg(running == 0 ? 1 : 2).arg(choice == 0 ? 1 : 2));
    // The main window is shown again before this one closes, so that no moment passes
    // without a visible window (that would end the program).
    setup::RestartMainWindow();
    close();
}

void Form6::Command2_Click() {
    close();
}
