// The seven display windows over the real main window and port, held still on request so
// that a screen-reader check can read them from outside.
//
// Standard input, one command a line:
//   show N  press "Estado" of slot N, open every display window, let the line run until
//           slot N has answered, then stop every timer and print one line
//           "values <json>": per window its title and each value's caption and shown text;
//   quit
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>

#include "displays/displays.h"
#include "displays/forms.h"
#include "platform/component.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

namespace {

constexpr int kModels = 7;

void runTimers(bool on) {
    Form1& main = Form1::get();
    on ? main.Timer1.start() : main.Timer1.stop();
    for (int model = 1; model <= kModels; ++model)
        if (displays::DisplayLoaded(model)) {
            QTimer& t = displays::Display(model)->Timer1;
            on ? t.start() : t.stop();
        }
}

QByteArray shownValues() {
    QJsonArray windows;
    for (int model = 1; model <= kModels; ++model) {
        displays::DisplayWindow* w = displays::Display(model);
        w->Timer1_Timer();
        QJsonArray values;
        for (const displays::DisplayWindow::Value& v : w->values())
            values.append(QJsonObject{{"caption", v.caption->text()}, {"shown", v.shown}});
        windows.append(QJsonObject{{"title", w->windowTitle()}, {"values", values}});
    }
    return QJsonDocument(QJsonObject{{"windows", windows}}).toJson(QJsonDocument::Compact);
}

void show(int slot) {
    using namespace ZUNO1;
    Form1& main = Form1::get();
    runTimers(true);
    Temp1[slot] = 0;
    CycleStatus[slot] = 99;
    main.estadoButton(slot)->click();
    for (int model = 1; model <= kModels; ++model) Hooks.DisplayOpeners[std::size_t(model)](slot);
    // Until the slot has answered, at least one poll round.
    QElapsedTimer since;
    since.start();
    platform::WaitUntil([&] { return since.elapsed() > 2500 && Temp1[slot] != 0; },
                        std::chrono::milliseconds(15000));
    main.Timer1.stop();
    platform::WaitUntil([] { return false; }, std::chrono::milliseconds(400));  // last reply
    runTimers(false);
    std::printf("values %s\n", shownValues().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuno-access-host"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    platform::preparePrefix();
    ZUNO1::resetSlotTable();
    platform::registerComponentsBesideExecutable();
    InstallDisplayOpeners();
    Form1& main = Form1::get();
    if (Form1::programEnded()) return 1;
    main.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return QApplication::quit();
        pending.append(buf, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("show ")) {
                input.setEnabled(false);
                show(line.mid(5).toInt());
                input.setEnabled(true);
            } else if (line == "quit") {
                QApplication::quit();
            }
        }
    });
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
