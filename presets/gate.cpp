/*
 * Asks for the access password before an action and reports a wrong one. CheckPassword shows the
 * password window and runs the event loop until the window leaves an answer in the shared
 * GateResult (2 for Ok, 1 for Cancela, a frame close or the time-out) and in EnteredPassword. Only
 * an entry equal to AccessPassword runs the action. A wrong password that was typed and confirmed
 * is audited by place and brings up the notice window, which closes itself after its time. The
 * wait also ends when the exchange layer reports it is ending, and the window is then closed.
 */
#include "presets/gate.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "audit/entry.h"
#include "platform/events.h"
#include "presets/presets.h"
#include "supervisor/audit.h"
#include "supervisor/exchange.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

form21::form21() {
    setObjectName(QStringLiteral("form21"));
    setWindowTitle(QStringLiteral("Digite Senha de Acesso"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    Label1 = new QLabel(QStringLiteral("Senha :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 88; }"));  // "X"
    Text1->setMinimumWidth(150);
    // The filter below turns Return or Enter into Ok and drops typed non-digit characters.
    Text1->installEventFilter(this);
    Label1->setBuddy(Text1);
    Command2 = new QPushButton(QStringLiteral("Ok"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("Cancela"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    for (QPushButton* b : {Command2, Command1}) {
        // No button takes Return; the field's event filter handles it instead.
        b->setAutoDefault(false);
        b->setMinimumSize(96, 30);
    }
    setTabOrder(Text1, Command2);
    setTabOrder(Command2, Command1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 16, 18, 14);
    v->setSpacing(12);
    auto* entry = new QHBoxLayout;
    entry->addWidget(Label1);
    entry->addWidget(Text1, 1);
    v->addLayout(entry);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    v->addLayout(buttons);
    setFixedSize(sizeHint());

    // One minute after loading, the timer answers as Cancela.
    Timer1.setSingleShot(true);
    Timer1.setInterval(kTimeoutMs);
    connect(&Timer1, &QTimer::timeout, this, &form21::Timer1_Timer);
    connect(Command2, &QPushButton::clicked, this, &form21::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &form21::Command1_Click);
}

void form21::Form_Load() {
    platform::centreOnScreen(this);
    // Cleared on each load, so CheckPassword waits for this window's answer and not for an earlier
    // one.
    GateResult = 0;
    Timer1.start();
    Text1->setFocus();
}

double form21::entryValue(const QString& text) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    // An empty entry counts as 0, the same as "0".
    if (text.isEmpty()) return 0;
    for (QChar c : text)
        if (c < '0' || c > '9') return kNone;
    qsizetype first = 0;
    while (first < text.size() - 1 && text[first] == '0') ++first;
    if (text.size() - first > kMaxDigits) return kNone;
    return text.mid(first).toDouble();
}

void form21::Command2_Click() {
    EnteredPassword = entryValue(Text1->text());
    // 2 tells CheckPassword the entry was confirmed; close() then ends the window.
    GateResult = 2;
    close();
}

void form21::Command1_Click() {
    EnteredPassword = 0;
    // 1 means no password was given, so CheckPassword returns without the wrong-password notice.
    GateResult = 1;
    close();
}

void form21::Timer1_Timer() {
    // Audited, then answered as a cancel.
    audit::Event(audit::event::PasswordTimeout);
    Command1_Click();
}

void form21::closeEvent(QCloseEvent* e) {
    // Closed from its frame: an answer like "Cancela", so the waiting gate ends.
    if (GateResult == 0 && loaded() && &get() == this) {
        EnteredPassword = 0;
        GateResult = 1;
    }
    // The timer stops on every close, so a closed window never answers late.
    Timer1.stop();
    SingleForm::closeEvent(e);
}

bool form21::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Text1 || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Command2_Click();
        return true;
    }
    // Typed characters other than digits are dropped; editing keys and shortcuts pass.
    const QString text = key->text();
    if (text.size() == 1 && text[0].isPrint() && (text[0] < '0' || text[0] > '9')) return true;
    return false;
}

Form28::Form28() {
    setObjectName(QStringLiteral("Form28"));
    setWindowTitle(QStringLiteral("ZUNO  Acesso Negado"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    Label1 = new QLabel(QStringLiteral("Senha Incorreta !"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    Label1->setFont(f);
    Label1->setStyleSheet(QStringLiteral("color: #C00000;"));
    Label1->setAlignment(Qt::AlignCenter);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 24, 40, 24);
    v->addWidget(Label1);
    setMinimumWidth(300);
    // At least 300 px wide, otherwise as wide as its text needs.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    Timer1.setSingleShot(true);
    Timer1.setInterval(kLifeMs);
    connect(&Timer1, &QTimer::timeout, this, &Form28::Timer1_Timer);
}

void Form28::Form_Load() {
    platform::centreOnScreen(this);
    Timer1.start();
}

void Form28::Timer1_Timer() {
    close();
}

void Form28::showGate() {
    Form28& f = get();
    f.Timer1.start();
    f.show();
}

namespace ZUNO1 {

void CheckPassword(const QString& place, const std::function<void()>& action) {
    // Nothing is asked while the exchange layer is ending.
    if (Exchange::ending()) return;
    form21& f = form21::get();  // a window already open keeps its answer pending
    f.show();
    // Lets the window appear before the wait begins.
    platform::DoEvents();
    // The window's own time-out bounds the wait; each step sleeps until an event comes.
    while (GateResult == 0 && !Exchange::ending())
        platform::WaitUntil([] { return GateResult != 0 || Exchange::ending(); },
                            std::chrono::milliseconds(form21::kTimeoutMs));
    // An ending overrides any answer already given: the window goes and the action does not run.
    if (Exchange::ending()) {
        if (form21::loaded()) form21::get().close();
        return;
    }
    // A NaN entry equals no password, so letters or overlong digit strings never pass.
    if (EnteredPassword == AccessPassword) {
        action();
        return;
    }
    // Cancela, a frame close or the time-out end here without audit or notice.
    if (GateResult != 2) return;
    // Where, never what was typed.
    audit::Event(audit::event::WrongPassword, 0,
                 audit::Details().add(audit::field::Place, place).toString());
    Form28::showGate();
}

}  // namespace ZUNO1
