// zuno-doc-pictures: the README's pictures, taken from the program itself on a demo
// park: the main window with a display open, and a graph of a recorded cycle.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/wiring.h"
#include "demodata.h"
#include "displays/forms.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "records/form13.h"
#include "records/graphforms.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

namespace {

using namespace std::chrono_literals;

// The demo's park, as scripts/run sets it up.
const QByteArray kConfig =
    "0\r\n1\r\n2\r\n3\r\n4\r\n6\r\n7\r\n65\r\n65\r\n65\r\n65\r\n65\r\n65\r\n"
    "C:\\ZUNO\\DADOS\\\r\n0\r\n49688401\r\n";
// Each entry becomes a --slot argument of zuno-sim; slot 1's KVS is the controller whose cycle is
// started below.
const QStringList kSlots = {"1=KVS", "2=PRX-T", "3=GZO1", "4=TERMA", "5=RT-58HW", "6=GZO NEO"};
// Fast enough to reach a KVS plateau within seconds.
constexpr const char* kSpeed = "100";

// Reports why with the program's name and gives exit status 1, so each failing step of main ends
// in one return.
int fail(const char* what) {
    std::fprintf(stderr, "zuno-doc-pictures: %s\n", what);
    return 1;
}

// Windows as they stand on the screen, over a plain desktop.
QImage desktop(const QList<QWidget*>& windows) {
    // The picture spans the union of every window's rectangle widened by kMargin on each side:
    // windows covering 0..800 by 0..600 give an 824 x 624 image.
    constexpr int kMargin = 12;
    QRect area;
    for (QWidget* w : windows) area |= w->geometry();
    area.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter p(&image);
    for (QWidget* w : windows) {
        // Geometry is in screen coordinates; moving it by the area's top-left places each window
        // in the image, margin included.
        const QRect r = w->geometry().translated(-area.topLeft());
        // Windows are painted in list order, so a later one covers an earlier one where they
        // overlap; the dark rectangle drawn one pixel outside each grab frames it.
        p.drawPixmap(r.topLeft(), w->grab());
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& name) {
    // The path is printed only after the save succeeds, so standard output lists only the pictures
    // written.
    const QString path = QDir(folder).absoluteFilePath(name);
    if (!image.save(path)) return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuno-doc-pictures FOLDER\n");
        return 2;
    }
    // Set before QApplication is built, so without a display the offscreen platform renders; a
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir prefix;
    // The program's paths resolve into this temporary prefix, which is removed when prefix goes
    // out of scope at the end of main.
    qputenv("ZUNO_PREFIX", prefix.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZUNO"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QDir().mkpath(out);
    // Boxes the program shows are collected here and printed at the end.
    platform::ScriptedDialogs& dialogs = platform::useScriptedDialogs();
    platform::preparePrefix();

    // The configuration must exist before WriteDemoCycles, which reads installation, scale and
    // data folder from it.
    QFile config(platform::resolvePath(ZUNO1::kConfigPath));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) != kConfig.size())
        return fail("cannot write the configuration");
    config.close();
    const sim::DemoCycles recorded =
        sim::WriteDemoCycles(QDateTime(QDate::currentDate().addDays(-1), QTime(7, 0)));
    if (recorded.outcome != sim::DemoCycles::Written) return fail(qPrintable(recorded.why));

    QProcess park;
    // The simulator's pty is linked at the path the program opens for COM port 1.
    QStringList args{"--link", platform::comDevice(1), "--speed", kSpeed};
    for (const QString& s : kSlots) args << "--slot" << s;
    park.start(QCoreApplication::applicationDirPath() + "/zuno-sim", args);
    // Waits up to 10 s for zuno-sim's "ready" line on its standard output.
    const bool ready = platform::WaitUntil(
        [&] {
            while (park.canReadLine())
                if (park.readLine().startsWith("ready ")) return true;
            return false;
        },
        10s);
    if (!ready) return fail("zuno-sim did not start");

    ZUNO1::resetSlotTable();
    if (!ConnectWindows().isEmpty()) return 1;
    Form1& main = Form1::get();
    if (Form1::programEnded()) return fail("the main window did not open");
    main.show();
    // On line means every slot has no missed poll and a nonzero first temperature.
    const bool online = platform::WaitUntil(
        [] {
            for (int s = 1; s <= ZUNO1::kSlots; ++s)
                if (ZUNO1::MissedPolls[s] != 0 || ZUNO1::Temp1[s] == 0) return false;
            return true;
        },
        20s);
    if (!online) return fail("the controllers did not come on line");

    // "Estado" of the KVS, a cycle started at the controller, its plateau on the display.
    park.write("start 1 1\n");
    main.estadoButton(1)->click();
    Form8& display = Form8::get();
    if (!platform::WaitUntil([&] { return display.Label26->text() == "Esterilizando"; }, 60s))
        return fail("the KVS cycle did not reach its plateau");
    // Moved aside, as an operator would, so the six slots of the main window show.
    display.move(main.geometry().topLeft() + QPoint(main.width() * 4 / 5, main.height() / 5));
    // The condition is never true, so this waits the whole second.
    platform::WaitUntil([] { return false; }, 1s);  // a refresh of every value
    if (!save(desktop({&main, &display}), out, "main-window.png"))
        return fail("cannot save the main window");

    // "&Grafico": the recorded KVS cycle's temperatures.
    main.RelGraf->trigger();
    Form13& choose = Form13::get();
    // The file list shows bare names, so only the part after the last backslash of the recorded
    // path is selected.
    if (!choose.select(recorded.files.first().section(QLatin1Char('\\'), -1)))
        return fail("the recorded file is not listed");
    choose.Command1->click();
    if (!Form11::loaded()) return fail("the graph did not open");
    if (!save(Form11::get().grab().toImage(), out, "graph.png"))
        return fail("cannot save the graph");

    for (const auto& shown : dialogs.messages())
        std::fprintf(stderr, "zuno-doc-pictures: shown: %s\n", qPrintable(shown.text));
    Form11::unload();
    Form13::unload();
    Form8::unload();
    Form1::unload();
    // zuno-sim gets up to 3 s to finish after "quit".
    park.write("quit\n");
    park.waitForFinished(3000);
    return 0;
}
