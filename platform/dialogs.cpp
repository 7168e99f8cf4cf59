/*
 * Routes message boxes, input boxes and the beep through one process-wide service, held by a
 * function-local pointer that is created as the Qt dialogs on first use. MsgBox, InputBox and Beep
 * always go through dialogs(), so installing a ScriptedDialogs replaces every dialog of the
 * program with queued answers and a record of what was shown. Both services use AppTitle when a
 * caller passes no title.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

// Mutable, so a program can set its own name; titleOr reads it for each dialog, so a change
// applies from the next one shown.
QString AppTitle = QStringLiteral("ZUNO");

namespace {

// The static is filled on the first call, so a service exists before anything asks for one;
// setDialogService writes through the returned reference.
std::unique_ptr<DialogService>& current() {
    static std::unique_ptr<DialogService> service;
    if (!service) service = std::make_unique<QtDialogs>();
    return service;
}

QString titleOr(const QString& title) {
    return title.isEmpty() ? AppTitle : title;
}

}  // namespace

Answer QtDialogs::message(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    QMessageBox box;
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    switch (icon) {
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::None:
            break;
    }
    // Portuguese whatever the system language.
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    switch (buttons) {
        case Buttons::Ok:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            break;
        case Buttons::OkCancel:
            ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
            break;
        case Buttons::YesNo:
            yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
            // Escape then clicks No, so the box still reports a clicked button.
            box.setEscapeButton(no);
            break;
    }
    box.exec();
    // clickedButton is null when the box closed without a button; the clicked test also keeps a
    // button pointer that was never added, and so is still null, from matching a null click.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == yes) return Answer::Yes;
    if (clicked && clicked == no) return Answer::No;
    if (clicked && clicked == ok) return Answer::Ok;
    if (clicked && clicked == cancel) return Answer::Cancel;
    // With no button clicked, the answer is the negative one the box offers: No for Yes/No, Cancel
    // for OK/Cancel and OK for a lone OK box.
    return buttons == Buttons::YesNo ? Answer::No
           : buttons == Buttons::Ok  ? Answer::Ok
                                     : Answer::Cancel;
}

QString QtDialogs::input(const QString& prompt, const QString& title, const QString& defaultText) {
    QInputDialog dlg;
    dlg.setWindowTitle(titleOr(title));
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Cancelar"));
    // Clears NoButtons so the OK and Cancel buttons are shown.
    dlg.setOption(QInputDialog::NoButtons, false);
    // The first label child is the prompt; wrapping stops a long prompt from widening the dialog.
    if (QLabel* l = dlg.findChild<QLabel*>()) l->setWordWrap(true);
    // A cancelled dialog gives empty text, the same as an accepted empty entry.
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.textValue();
}

void QtDialogs::beep() {
    QApplication::beep();
}

Answer ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon,
                                const QString& title) {
    shown.append({Shown::Message, text, titleOr(title), icon, buttons, {}});
    if (whileShown) {
        // Copied before the call so a handler that reassigns whileShown does not destroy the
        // function while it runs.
        const auto during = whileShown;  // it may replace itself
        during(shown.last());
    }
    // Queued answers are taken front first, one per message, whatever buttons that message has.
    if (!answers.isEmpty()) return answers.takeFirst();
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
            return Answer::Cancel;
    }
    return Answer::Ok;
}

QString ScriptedDialogs::input(const QString& prompt, const QString& title,
                               const QString& defaultText) {
    // The default text is recorded but never returned: with no queued input the result is empty,
    // as for Cancel.
    shown.append(
        {Shown::Input, prompt, titleOr(title), Icon::None, Buttons::OkCancel, defaultText});
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

void ScriptedDialogs::beep() {
    shown.append({Shown::Beep, {}, {}, Icon::None, Buttons::Ok, {}});
}

// Only message boxes, in the order shown, leaving out input boxes and beeps.
QList<ScriptedDialogs::Shown> ScriptedDialogs::messages() const {
    QList<Shown> out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Message) out.append(s);
    return out;
}

void setDialogService(std::unique_ptr<DialogService> service) {
    // Moving in the new service destroys the old one, so any reference to it from dialogs() or
    // useScriptedDialogs() dangles afterwards.
    current() = service ? std::move(service) : std::make_unique<QtDialogs>();
}

DialogService& dialogs() {
    return *current();
}

// The returned reference stays valid until the next setDialogService or useScriptedDialogs call
// replaces the service.
ScriptedDialogs& useScriptedDialogs() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& ref = *scripted;
    setDialogService(std::move(scripted));
    return ref;
}

// Each call asks dialogs() anew, so a service installed later applies to the next box.
Answer MsgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    return dialogs().message(text, buttons, icon, title);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    return dialogs().input(prompt, title, defaultText);
}

void Beep() {
    dialogs().beep();
}

}  // namespace platform
