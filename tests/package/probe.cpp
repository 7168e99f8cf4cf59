// Preloaded into an installed zuno (LD_PRELOAD) to check it from inside without a
// build of its own. Once the main window is up:
// - $ZUNO_PROBE_SLOT=N: it presses "Estado" of slot N, waits until that display's LED
//   panels show what the controller sends, prints them and the LED library the process
//   loaded, and ends the program. Exit status 0 when the panels showed values, 1
//   otherwise. A message box on the way (a missing library, a port that will not open)
//   is printed and counts as failure. $ZUNO_PROBE_PNG, when set, is where the display
//   window is saved.
// - $ZUNO_PROBE_LEAVE=1: once the serial port is open, it prints the port's lock file,
//   chooses "Sai&r", answers "Sim" and lets the program end on its own.
// - $ZUNO_PROBE_ANSWER=sim|não: prints every message box as it shows ("probe: message
//   <title>: <text>") and answers it with that button (or its only one); the program
//   runs on otherwise.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finish(int status, const QString& text) {
    std::printf("probe: %s\n", qPrintable(text));
    std::fflush(stdout);
    std::_Exit(status);  // the program's own shutdown is not under test here
}

QString loadedLedLibrary() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("libvantaled"))
            return QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    return {};
}

template <typename T>
T* findShown(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* w = top->findChild<T*>(name); w && w->isVisible()) return w;
    }
    return nullptr;
}

// Panels Led1_0, Led1_1, ... of the shown display; empty until all are there.
QStringList ledTexts() {
    QStringList texts;
    for (int i = 0;; ++i) {
        QWidget* led = findShown<QWidget>(QStringLiteral("Led1_%1").arg(i));
        if (!led) break;
        texts << led->accessibleName();
    }
    return texts;
}

// Every panel shows a number, and the temperatures are not the placed "0.0".
bool showValues(const QStringList& texts) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (texts.isEmpty()) return false;
    int changed = 0;
    for (const QString& t : texts) {
        if (!number.match(t).hasMatch()) return false;
        if (t != QLatin1String("0.0") && t != QLatin1String("0")) ++changed;
    }
    return changed >= texts.size() - 1;  // the humidity may read 0
}

// The lock file of a port this process holds: UUCP style, our process id on its first line.
QString heldPortLock() {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    for (const char* dir : {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                            "/var/spool/uucp", "/tmp", "/var/tmp"}) {
        const QDir d(QString::fromLatin1(dir));
        for (const QString& name : d.entryList({QStringLiteral("LCK..*")}, QDir::Files)) {
            QFile f(d.filePath(name));
            if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == pid) return f.fileName();
        }
    }
    return {};
}

void leave() {
    auto* deadline = new QDeadlineTimer(std::chrono::seconds(40));
    auto* tick = new QTimer(qApp);
    QObject::connect(tick, &QTimer::timeout, [=] {
        static bool chosen = false;
        if (!chosen) {
            QAction* exit = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && !exit)
                    exit = top->findChild<QAction*>(QStringLiteral("exit"));
            const QString lock = heldPortLock();
            if (exit && !lock.isEmpty()) {
                std::printf("probe: lock %s\n", qPrintable(lock));
                std::fflush(stdout);
                chosen = true;
                QTimer::singleShot(0, exit, &QAction::trigger);  // its question runs a loop
            } else if (deadline->hasExpired()) {
                finish(1, QStringLiteral("timed out: main window or port lock not seen"));
            }
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::YesRole) b->click();
        if (deadline->hasExpired()) finish(1, QStringLiteral("timed out: the program did not end"));
    });
    tick->start(100);
}

void answer(const QString& choice) {
    const QMessageBox::ButtonRole role =
        choice == QStringLiteral("sim") ? QMessageBox::YesRole : QMessageBox::NoRole;
    auto* tick = new QTimer(qApp);
    QObject::connect(tick, &QTimer::timeout, [=] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            std::printf("probe: message %s: %s\n", qPrintable(box->windowTitle()),
                        qPrintable(box->text().replace('\n', ' ')));
            std::fflush(stdout);
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* b : buttons)
                if (buttons.size() == 1 || box->buttonRole(b) == role) {
                    b->click();
                    break;
                }
        }
    });
    tick->start(100);
}

void start() {
    if (const QString choice = qEnvironmentVariable("ZUNO_PROBE_ANSWER"); !choice.isEmpty()) {
        answer(choice);
        return;
    }
    if (qEnvironmentVariableIntValue("ZUNO_PROBE_LEAVE") == 1) {
        leave();
        return;
    }
    const int slot = qEnvironmentVariableIntValue("ZUNO_PROBE_SLOT");
    const QString estado =
        QStringList{"Command2", "Command4", "Command6", "Command8", "Command9", "Command12"}.value(
            slot - 1, QStringLiteral("Command9"));
    auto* deadline = new QDeadlineTimer(std::chrono::seconds(40));
    auto* tick = new QTimer(qApp);
    QObject::connect(tick, &QTimer::timeout, [=] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                finish(1, QStringLiteral("message: ") + box->text().replace('\n', ' '));
        static bool pressed = false;
        if (!pressed) {
            if (auto* button = findShown<QAbstractButton>(estado)) {
                pressed = true;
                button->click();
            }
        }
        const QStringList texts = ledTexts();
        if (showValues(texts)) {
            const QString png = qEnvironmentVariable("ZUNO_PROBE_PNG");
            if (!png.isEmpty())
                findShown<QWidget>(QStringLiteral("Led1_0"))->window()->grab().save(png);
            finish(0, QStringLiteral("leds %1\nprobe: library %2")
                          .arg(texts.join(' '), loadedLedLibrary()));
        }
        if (deadline->hasExpired())
            finish(1, QStringLiteral("timed out; display %1, leds [%2], library %3")
                          .arg(pressed ? "opened" : "not opened", texts.join(' '),
                               loadedLedLibrary()));
    });
    tick->start(100);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
