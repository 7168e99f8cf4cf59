/*
 * Runs the equipment installation window, where the operator picks a controller model for each
 * slot, the transducer scale and, without accounts, the access password. The constructor builds
 * one frame per slot with a radio button for every model row, and records each button's model code
 * in choices_. Form_Load holds polling and checks the buttons that match InstalledModel,
 * TransducerScale and AccessPassword. "Ok" copies the checked buttons into those globals and saves
 * them with GravaConfig, rolling everything back if the save fails. On success it audits the
 * differences and rebuilds the controllers. Form_Unload releases polling however the window
 * closes.
 */
#include "setup/form7.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "accounts/store.h"
#include "platform/dialogs.h"
#include "setup/setup.h"
#include "supervisor/audit.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace {

// Option button number of each slot (row) and model code (column): the names of the
// window's controls.
constexpr int kOptionNumber[6][8] = {
    {4, 3, 2, 1, 17, 33, 39, 45},     {8, 7, 6, 5, 18, 34, 40, 46},
    {12, 11, 10, 9, 19, 35, 41, 47},  {16, 15, 14, 13, 20, 36, 42, 48},
    {22, 23, 24, 25, 21, 37, 43, 49}, {27, 28, 29, 30, 26, 38, 44, 50},
};

// 0 for a model the window was not drawn with: its button has no number.
int optionNumber(int slot, int code) {
    // Slot is 1-based, and the callers here pass only 1..kSlots. For example, optionNumber(2, 4)
    // reads the row {8, 7, 6, 5, 18, …} at column 4 and gives 18.
    const auto& numbers = kOptionNumber[slot - 1];
    // A negative code, or one of 8 and above, has no column and gives 0.
    return code >= 0 && std::size_t(code) < std::size(numbers) ? numbers[std::size_t(code)] : 0;
}

QString modelName(int code) {
    // A code that findModel does not know still gets a readable name, e.g. 12 gives "modelo 12".
    return findModel(code) ? installCaption(code) : QStringLiteral("modelo %1").arg(code);
}

QString scaleName(int scale) {
    // Any nonzero scale reads as 5 bar, the same test Form_Load uses to pick Option32.
    return scale != 0 ? QStringLiteral("5 bar") : QStringLiteral("3 bar");
}

// What the installation changed, for the audit trail; the password only as changed.
QString installationChanges(const PerSlot<Integer>& models, Integer scale, double password) {
    QStringList changes;
    // The caller passes the kept values as the first argument and the globals already hold the new
    // ones, so each line reads old → new.
    for (int slot = 1; slot <= kSlots; ++slot)
        if (models[std::size_t(slot)] != InstalledModel[std::size_t(slot)])
            changes << QStringLiteral("controlador %1: %2 → %3")
                           .arg(slot)
                           .arg(modelName(models[std::size_t(slot)]),
                                modelName(InstalledModel[std::size_t(slot)]));
    if (scale != TransducerScale)
        changes << QStringLiteral("escala do transdutor: %1 → %2")
                       .arg(scaleName(scale), scaleName(TransducerScale));
    // The password is compared but never written into the trail.
    if (password != AccessPassword) changes << QStringLiteral("senha alterada");
    // Empty when nothing changed, and Command1_Click then logs no event.
    return changes.join(QStringLiteral(", "));
}

}  // namespace

QString Form7::Titulo() {
    return QStringLiteral("Instalação de Equipamentos");
}

QString Form7::WrongPasswordText() {
    return QStringLiteral(
        "A senha de acesso deve ter de 1 a 4 algarismos (0 a 9), sem letras, sinais ou "
        "vírgula.\nDigite a senha e pressione \"Ok\" de novo.");
}

QString Form7::InstallationUnchangedText() {
    return QStringLiteral(
        "A instalação não foi alterada: os controladores, a escala do transdutor e a senha "
        "continuam como estavam.\nCorrija o problema e pressione \"Ok\" de novo, ou "
        "\"Cancela\".");
}

// The slot frames fill two rows of three: slot 4 goes to row 1, column 0. The scale and password
// column spans both rows in column 3, and the buttons run across row 2.
Form7::Form7() {
    setWindowTitle(Titulo());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* grid = new QGridLayout(this);
    for (int slot = 1; slot <= kSlots; ++slot) {
        auto* frame = new QGroupBox(QStringLiteral("Controlador %1").arg(slot), this);
        frame->setObjectName(QStringLiteral("Frame%1").arg(slot));
        auto* column = new QVBoxLayout(frame);
        column->setSpacing(2);
        // One button a model, from the top of the frame down in the order of the rows.
        for (const ModelRow& model : models()) {
            auto* b = new QRadioButton(QString::fromUtf8(model.installCaption), frame);
            // Only models with a number get a name and an options_ entry. Every button still goes
            // into choices_, so option() and Command1_Click see it.
            if (const int n = optionNumber(slot, model.code)) {
                b->setObjectName(QStringLiteral("Option%1").arg(n));
                options_[std::size_t(n)] = b;
            }
            choices_[std::size_t(slot - 1)].push_back({model.code, b});
            column->addWidget(b);
        }
        frames_[std::size_t(slot - 1)] = frame;
        grid->addWidget(frame, (slot - 1) / 3, (slot - 1) % 3);
    }

    auto* scale = new QGroupBox(QStringLiteral("Escala Transdutor"), this);
    scale->setObjectName(QStringLiteral("Frame7"));
    // frames_ is 0-based, so this is Frame(7).
    frames_[6] = scale;
    Option31 = new QRadioButton(QStringLiteral("3 bar"), scale);
    Option32 = new QRadioButton(QStringLiteral("5 bar"), scale);
    Option31->setObjectName(QStringLiteral("Option31"));
    Option32->setObjectName(QStringLiteral("Option32"));
    options_[31] = Option31;
    options_[32] = Option32;
    auto* scaleColumn = new QVBoxLayout(scale);
    scaleColumn->addWidget(Option31);
    scaleColumn->addWidget(Option32);

    Label10 = new QLabel(QStringLiteral("Senha Atual :"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    // The current password is shown in clear here, unlike the masked boxes of the new-password
    // window.
    Text1->setEchoMode(QLineEdit::Normal);
    TakeAccessPasswordDigits(Text1);
    Label10->setBuddy(Text1);
    Label11 = new QLabel(QStringLiteral("Máximo 4 numeros !"), this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Text1->setAccessibleDescription(Label11->text());  // the hint is read with the box

    auto* right = new QVBoxLayout;
    right->addWidget(scale);
    right->addSpacing(12);
    right->addWidget(Label10);
    right->addWidget(Text1);
    right->addWidget(Label11);
    right->addStretch(1);
    grid->addLayout(right, 0, 3, 2, 1);

    Command2 = new QPushButton(QStringLiteral("Cancela"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    grid->addLayout(buttons, 2, 0, 1, 4);
    // Together with the fixed-size window hint, the layout stops the user from resizing the
    // dialog.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command1, &QPushButton::clicked, this, &Form7::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form7::Command2_Click);
}

// Linear search of the slot's buttons. Returns nullptr for a slot outside 1..kSlots or a code
// without a button.
QRadioButton* Form7::option(int slot, int code) const {
    if (slot < 1 || slot > kSlots) return nullptr;
    for (const auto& [model, button] : choices_[std::size_t(slot - 1)])
        if (model == code) return button;
    return nullptr;
}

void Form7::Form_Load() {
    adjustSize();
    platform::centreOnScreen(this);
    // Paired with Form_Unload, which releases the hold.
    Form1::setPollingHeld(true);
    // With accounts the access password opens nothing: neither shown nor changed here.
    const bool withPassword = !accounts::Enabled();
    for (QWidget* w : {static_cast<QWidget*>(Label10), static_cast<QWidget*>(Text1),
                       static_cast<QWidget*>(Label11)})
        w->setVisible(withPassword);
    // A password that does not fit the box is not shown cut: the operator types one.
    const QString password = QString::number(AccessPassword, 'f', 0);
    // Formatted without decimals. A value like 12345 or a negative one leaves the box empty, so
    // the operator must type a new one.
    Text1->setText(withPassword && password.size() <= 4 && AccessPassword >= 0 ? password
                                                                               : QString());
    (TransducerScale != 0 ? Option32 : Option31)->setChecked(true);
    for (int slot = 1; slot <= kSlots; ++slot)
        if (QRadioButton* b = option(slot, InstalledModel[slot])) b->setChecked(true);
}

void Form7::Form_Unload() {
    Form1::setPollingHeld(false);  // "Cancela", "Ok" and the window frame alike
}

void Form7::Command1_Click() {
    const bool withPassword = !accounts::Enabled();
    const QString typed = Text1->text();
    // With accounts the box is hidden and its text is ignored.
    if (withPassword && !IsAccessPassword(typed)) {
        platform::MsgBox(WrongPasswordText(), platform::Buttons::Ok, platform::Icon::Warning,
                         Titulo());
        Text1->setFocus();
        return;
    }

    // The copies serve both the rollback and the audit diff.
    const auto keptModels = InstalledModel;
    const Integer keptScale = TransducerScale;
    const double keptPassword = AccessPassword;

    TransducerScale = Option31->isChecked() ? 0 : 1;
    for (int slot = 1; slot <= kSlots; ++slot)
        for (const auto& [model, button] : choices_[std::size_t(slot - 1)])
            if (button->isChecked()) InstalledModel[slot] = model;
    // The text has passed IsAccessPassword, so toInt sees 1 to 4 digits: "0042" stores 42.
    if (withPassword) AccessPassword = typed.toInt();

    // Restoring all three keeps the running program in step with the file it failed to write.
    if (!GravaConfig()) {
        // The file keeps the old installation; so does the running program.
        InstalledModel = keptModels;
        TransducerScale = keptScale;
        AccessPassword = keptPassword;
        platform::MsgBox(InstallationUnchangedText(), platform::Buttons::Ok,
                         platform::Icon::Warning, Titulo());
        return;
    }

    if (const QString changes = installationChanges(keptModels, keptScale, keptPassword);
        !changes.isEmpty())
        audit::Event(audit::event::InstallationChanged, 0, changes);
    // Polling starts again from slot 1 under the new installation.
    PollSlot = 1;
    if (Form1::loaded()) Form1::get().clearStatusLabels();
    close();
    // Runs after close(), and only if the main window exists to hold the controllers.
    if (Form1::loaded()) MontaControladores();
}

void Form7::Command2_Click() {
    // Nothing is written back, and polling resumes through Form_Unload.
    close();
}
