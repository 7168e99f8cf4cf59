/*
 * Asks for a new access password, typed twice, to replace the factory one. Command1_Click refuses
 * a bad format, two different entries or the factory value, and otherwise stores it in
 * AccessPassword and saves it with GravaConfig. If the save fails the old value is put back and
 * the window stays open. A successful change is audited without its value.
 */
#include "setup/fsenha.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "setup/setup.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace {

// Masked, and limited to the same digits as the installation window's box. The caption becomes the
// box's accessible description.
QLineEdit* passwordBox(QWidget* parent, const QString& caption) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    TakeAccessPasswordDigits(box);
    box->setAccessibleDescription(caption);
    return box;
}

}  // namespace

QString fsenha::Titulo() {
    return QStringLiteral("Nova Senha");
}

QString fsenha::ReasonText() {
    return QStringLiteral(
        "A senha de acesso ainda é a de fábrica (7049), que está em todos os manuais.\n"
        "Escolha a senha desta instalação: ela abre \"Presets\" e \"Controladores\".");
}

QString fsenha::WrongText() {
    return QStringLiteral("A senha deve ter de 1 a 4 números.");
}

QString fsenha::MismatchText() {
    return QStringLiteral("As duas senhas digitadas são diferentes. Digite-as novamente.");
}

QString fsenha::FactoryText() {
    return QStringLiteral("Escolha uma senha diferente da senha de fábrica.");
}

fsenha::fsenha() {
    setWindowTitle(Titulo());
    // Blocks the rest of the program until the window is answered or closed.
    setWindowModality(Qt::ApplicationModal);
    Label1 = new QLabel(ReasonText(), this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Nova senha :"), this);
    Text1 = passwordBox(this, Label2->text());
    Label2->setBuddy(Text1);
    Label3 = new QLabel(QStringLiteral("Repita a senha :"), this);
    Text2 = passwordBox(this, Label3->text());
    Label3->setBuddy(Text2);
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancela"), this);

    auto* fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(Text2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // The bool result is dropped, both for the button and for Enter.
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &fsenha::Command2_Click);
    // Enter in the first box moves to the second, and Enter there submits.
    connect(Text1, &QLineEdit::returnPressed, Text2, qOverload<>(&QWidget::setFocus));
    connect(Text2, &QLineEdit::returnPressed, this, [this] { Command1_Click(); });
}

void fsenha::Form_Load() {
    adjustSize();
    platform::centreOnScreen(this);
}

bool fsenha::Command1_Click() {
    const QString typed = Text1->text();
    QString refusal;
    // Format is checked first, then equality, then the factory value: "7049" typed twice gets
    // FactoryText, and an empty first box gets WrongText.
    if (!IsAccessPassword(typed))
        refusal = WrongText();
    else if (Text2->text() != typed)
        refusal = MismatchText();
    else if (typed.toInt() == kFactoryPassword)
        refusal = FactoryText();
    if (!refusal.isEmpty()) {
        platform::MsgBox(refusal, platform::Buttons::Ok, platform::Icon::Warning, Titulo());
        // Both boxes are cleared on any refusal, so both must be typed again.
        Text1->clear();
        Text2->clear();
        Text1->setFocus();
        return false;
    }
    const double kept = AccessPassword;
    // The digits are compared with kFactoryPassword as a number, so leading zeros do not change
    // the result.
    AccessPassword = typed.toInt();
    // GravaConfig tells a failure; the factory password stays, and is asked again.
    if (!GravaConfig()) {
        AccessPassword = kept;
        return false;
    }
    // Only that the password changed goes into the trail.
    audit::Event(audit::event::InstallationChanged, 0, QStringLiteral("senha alterada"));
    close();
    return true;
}

void fsenha::Command2_Click() {
    close();
}
