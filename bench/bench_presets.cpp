// A full read-back and a full send of the GZO2 panel (13 parameters) against zuno-sim,
// with the GZO2 alone on the line and with six controllers polled: wall time as a ratio
// to the line's own limit (two 46-character exchanges per parameter at 9600 baud) and the
// program's CPU time meanwhile.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "presets/forms.h"
#include "presets/presets.h"
#include "supervisor/form1.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace {

constexpr int kParams = 13;
// Request (12) and reply (34) characters of 10 bits at 9600 baud, twice per parameter.
constexpr double kLineLimitS = kParams * 2 * 46 * 10 / 9600.0;

QString prefixDir;
platform::ScriptedDialogs* dialogs = nullptr;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// GZO2 at slot 1; with six, the other slots hold the rest of the park.
void startMain(bool six) {
    Form1::unload();
    resetSlotTable();
    QFile cfg(prefixDir + "/drive_c/ZUNO/ZUNO.CFG");
    cfg.open(QIODevice::WriteOnly);
    QByteArray t = "0\r\n5\r\n";
    for (int m : {1, 2, 3, 4, 6}) t += QByteArray::number(six ? m : 0) + "\r\n";
    for (int i = 0; i < 6; ++i) t += "65\r\n";
    cfg.write(t + "C:\\ZUNO\\\r\n0\r\n49688401\r\n");
    cfg.close();
    Form1::get();
    platform::WaitUntil([] { return MissedPolls[1] == 0 && Temp1[1] > 0; },
                        std::chrono::seconds(10));
    SelectedSlot = 1;
}

void report(benchmark::State& state, double wall, double cpu) {
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["line_limit_s"] = kLineLimitS;
    state.counters["x_line_limit"] = wall / kLineLimitS;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_share"] = cpu / wall;
}

// Arg: 1 alone on the line, 6 with six controllers polled.
void BM_ReadBackGzo2(benchmark::State& state) {
    startMain(state.range(0) == 6);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = cpuSeconds();
        LeParametros();
        report(state, double(clock.nsecsElapsed()) / 1e9, cpuSeconds() - cpu0);
    }
    if (Form17::get().shown(3) != QStringLiteral("-0,65")) state.SkipWithError("not read");
}
BENCHMARK(BM_ReadBackGzo2)
    ->Arg(1)
    ->Arg(6)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_SendGzo2(benchmark::State& state) {
    startMain(state.range(0) == 6);
    LeParametros();
    presets::PresetPanel& w = Form17::get();
    w.field(QStringLiteral("Text1"))->setText(QStringLiteral("56"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = cpuSeconds();
        w.Command3_Click();
        report(state, double(clock.nsecsElapsed()) / 1e9, cpuSeconds() - cpu0);
    }
    if (!dialogs->messages().isEmpty()) state.SkipWithError("send refused");
}
BENCHMARK(BM_SendGzo2)->Arg(1)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir prefix;
    prefixDir = prefix.path();
    qputenv("ZUNO_PREFIX", prefixDir.toLocal8Bit());
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    platform::preparePrefix();
    dialogs = &platform::useScriptedDialogs();

    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + "/zuno-sim",
              {"--link", platform::comDevice(1), "--slot", "1=GZO2", "--slot", "2=KVS", "--slot",
               "3=PRX-T", "--slot", "4=GZO1", "--slot", "5=TERMA", "--slot", "6=RT-58HW"});
    QByteArray out;
    platform::WaitUntil(
        [&] {
            out += sim.readAllStandardOutput();
            return out.contains("ready ");
        },
        std::chrono::seconds(10));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form1::unload();
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
