// The setup windows: "OK" of the port selection (configuration write and main-window
// restart on a pseudo-terminal) against the configuration write alone; one tick of the
// about box's animation.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "setup/form6.h"
#include "setup/fsobre.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace {

// COM1 and COM2 both lead to one pseudo-terminal nobody answers on.
struct Line {
    // The master opens before the constructor body. grantpt and unlockpt must come before the
    // slave can be opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    int slave = -1;
    Line() {
        grantpt(master);
        unlockpt(master);
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        // Each old link is removed first because QFile::link does not overwrite an existing path.
        for (int port : {1, 2}) {
            QFile::remove(platform::comDevice(port));
            QFile::link(QString::fromLocal8Bit(ptsname(master)), platform::comDevice(port));
        }
    }
    ~Line() {
        ::close(slave);
        ::close(master);
    }
};

// Shared set-up: slot table reset, defaults, the installed models, one configuration write and the
// main window. Each benchmark that calls it unloads Form1 at its end.
void start() {
    resetSlotTable();
    ApplyDefaults();
    InstalledModel = {0, 1, 2, 3, 4, 6, 7};
    GravaConfig();
    Form1::get();
}

void BM_ConfigWrite(benchmark::State& state) {
    start();
    // Only the write is timed; the main window already exists.
    for (auto _ : state) benchmark::DoNotOptimize(GravaConfig());
    Form1::unload();
}
BENCHMARK(BM_ConfigWrite)->Unit(benchmark::kMicrosecond);

void BM_PortOkRestart(benchmark::State& state) {
    start();
    int port = 0;
    // Fetching Form6 and checking an option are left out of the timing. port 0 checks Option2,
    // port 1 checks Option1, alternating after that.
    for (auto _ : state) {
        state.PauseTiming();
        Form6& w = Form6::get();
        (port++ % 2 ? w.Option1 : w.Option2)->setChecked(true);
        state.ResumeTiming();
        w.Command1_Click();
        // Runs the events the click queued, so the restart's work falls inside the timing.
        QCoreApplication::processEvents();
    }
    Form1::unload();
}
BENCHMARK(BM_PortOkRestart)->Unit(benchmark::kMicrosecond);

void BM_AboutTick(benchmark::State& state) {
    fsobre& w = fsobre::get();
    // Stopped so that only the explicit ticks below advance the animation.
    w.Timer1.stop();
    w.show();
    for (auto _ : state) {
        w.Timer1_Timer();
        QCoreApplication::processEvents();
    }
    fsobre::unload();
}
BENCHMARK(BM_AboutTick)->Unit(benchmark::kMicrosecond);

}  // namespace

// An existing QT_QPA_PLATFORM is kept. Line is built after preparePrefix and lives until main
// returns, so both port links stay for every benchmark.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir prefix;
    qputenv("ZUNO_PREFIX", prefix.path().toLocal8Bit());
    QApplication app(argc, argv);
    platform::preparePrefix();
    platform::useScriptedDialogs();
    Line line;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
