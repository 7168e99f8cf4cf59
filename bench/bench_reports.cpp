// Reports on a generated two-day KVS file (2881 records) and one ten times longer.
// Baselines in the same run: a plain read of the same bytes, awk printing its columns
// and, when installed, gnuplot drawing the same seven curves to a PNG. Each report
// benchmark carries its time as a ratio to those baselines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <map>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/seqfile.h"
#include "records/form13.h"
#include "records/form3.h"
#include "records/graphforms.h"
#include "records/reports.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;
using Clock = std::chrono::steady_clock;

namespace {

// One temporary directory for the whole run, made on first call; main points ZUNO_PREFIX at it,
// and dataFile writes the generated files under its drive_c tree.
QTemporaryDir& prefixDir() {
    static QTemporaryDir dir;
    return dir;
}

// Program path of a generated file of n records, written once.
QString dataFile(int n) {
    // Only 2881 gets the A1 name; any other count, here only 28810, writes the B1 file.
    const QString name =
        n == 2881 ? QStringLiteral("041210A1.KVS") : QStringLiteral("041210B1.KVS");
    const QString path = prefixDir().path() + "/drive_c/ZUNO/" + name;
    // Written only when missing, so the first benchmark of each size pays for the write and later
    // ones read the same bytes. After a header of two number lines and a date line, each record is
    // eight number lines: for k = 1 they are 27, 40, 53, 66, 79, 92, then 101 and -89.
    if (!QFile::exists(path)) {
        QByteArray bytes = platform::NumberLine(1) + platform::NumberLine(1) +
                           platform::TextLine(QStringLiteral("10/12/2004 08:00:00"));
        for (int k = 0; k < n; ++k) {
            for (int t = 0; t < 6; ++t) bytes += platform::NumberLine(20 + (k * 7 + t * 13) % 115);
            bytes += platform::NumberLine(100 + k % 150);
            bytes += platform::NumberLine(-90 + k % 300);
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // The program's own form of the path. Benchmarks that open the file themselves pass it through
    // platform::resolvePath.
    return "C:\\ZUNO\\" + name;
}

// Seconds per iteration of each benchmark, by name and size, for the ratios.
std::map<std::pair<std::string, int>, double>& seconds() {
    // Filled by timed as each benchmark ends, so a ratio appears only when its baseline already
    // ran earlier in the same process.
    static std::map<std::pair<std::string, int>, double> s;
    return s;
}

// Times the body with its own steady clock and keeps the mean per iteration. That mean is stored
// and then divided by each baseline already recorded for the same size: 0.012 s against a
// plain_read of 0.0004 s gives x_plain_read = 30.
template <class F>
void timed(benchmark::State& state, const char* name, F&& body) {
    const int n = int(state.range(0));
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        body();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
    }
    // The max keeps a run with no iterations from dividing by zero.
    const double mine = total / double(std::max<int64_t>(runs, 1));
    seconds()[{name, n}] = mine;
    for (const char* base : {"plain_read", "awk", "gnuplot"})
        if (auto it = seconds().find({base, n}); it != seconds().end() && std::string(base) != name)
            state.counters[std::string("x_") + base] = mine / it->second;
    // Only the longer file gets x_two_day, its time over the same benchmark's 2881 time. For
    // example, 0.12 s against 0.012 s gives 10. Registration puts 2881 first, so that entry
    // already exists.
    if (n != 2881)
        if (auto it = seconds().find({name, 2881}); it != seconds().end())
            state.counters["x_two_day"] = mine / it->second;
}

void PlainRead(benchmark::State& state) {
    const QString path = platform::resolvePath(dataFile(int(state.range(0))));
    timed(state, "plain_read", [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll());
    });
}

void Awk(benchmark::State& state) {
    const QString path = platform::resolvePath(dataFile(int(state.range(0))));
    // Skipping before timed records no "awk" time, so later benchmarks show no x_awk.
    if (QStandardPaths::findExecutable("awk").isEmpty()) return state.SkipWithError("no awk");
    timed(state, "awk", [&] {
        QProcess p;
        // Output goes to the null device. The measured time is awk's start, its pass over the file
        // and its exit, with a line break after every eighth value.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("awk", {"{ printf \"%s\\t\", $1; if (NR % 8 == 0) print \"\" }", path});
        p.waitForFinished(-1);
    });
}

// The row file and the script are built before timed, so only the gnuplot run itself is measured.
void Gnuplot(benchmark::State& state) {
    const QString path = platform::resolvePath(dataFile(int(state.range(0))));
    if (QStandardPaths::findExecutable("gnuplot").isEmpty())
        return state.SkipWithError("gnuplot not installed");
    // Records as rows of eight columns, then seven curves against the record number.
    const QString rowsPath = path + ".rows";
    {
        QFile in(path), out(rowsPath);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        const QList<QByteArray> lines = in.readAll().split('\n');
        QByteArray rows;
        // Starts at index 3 to pass the three header lines. v counts every line from there, so
        // each eighth value (v % 8 == 7) ends a row.
        for (qsizetype i = 3, v = 0; i < lines.size(); ++i, ++v) {
            if (lines[i].trimmed().isEmpty()) continue;
            rows += lines[i].trimmed() + ((v % 8 == 7) ? "\n" : " ");
        }
        out.write(rows);
    }
    const QString png = path + ".png";
    // "using 0:c" plots column c against the row number. Only columns 1 to 7 are drawn, and the
    // last one takes no trailing comma.
    QString script =
        QStringLiteral("set terminal png size 633,393; set output '%1'; plot ").arg(png);
    for (int c = 1; c <= 7; ++c)
        script += QStringLiteral("'%1' using 0:%2 with lines%3")
                      .arg(rowsPath)
                      .arg(c)
                      .arg(c < 7 ? ", " : "");
    timed(state, "gnuplot", [&] {
        QProcess p;
        p.start("gnuplot", {"-e", script});
        p.waitForFinished(-1);
    });
}

// Loads from the program path, builds the report text into the shared ReportText, and touches its
// size so the build is kept.
void LoadAndNumericReport(benchmark::State& state) {
    const QString path = dataFile(int(state.range(0)));
    timed(state, "numeric", [&] {
        records::LoadReport(path);
        ReportText = records::BuildReport();
        benchmark::DoNotOptimize(ReportText.size());
    });
}

// "Ok" in the file selection to the numeric report painted.
void OkToNumericPaint(benchmark::State& state) {
    const QString path = dataFile(int(state.range(0)));
    Form13& f13 = Form13::get();
    f13.refreshList();
    f13.select(QFileInfo(platform::resolvePath(path)).fileName());
    ReportKind = 1;
    timed(state, "numeric_paint", [&] {
        f13.Command1_Click();
        Form3& f = Form3::get();
        f.repaint();
        // Unloading inside the loop puts the window's teardown into every iteration.
        Form3::unload();
    });
}

// "Ok" in the file selection to the first paint of the temperature graph.
void OkToGraphPaint(benchmark::State& state) {
    const QString path = dataFile(int(state.range(0)));
    Form13& f13 = Form13::get();
    f13.refreshList();
    f13.select(QFileInfo(platform::resolvePath(path)).fileName());
    ReportKind = 0;
    timed(state, "graph", [&] {
        f13.Command1_Click();
        Form11& f = Form11::get();
        f.repaint();
        records::CloseGraphs();
    });
}

}  // namespace

// Registration order is run order: the three baselines run first so their times are in seconds()
// when the reports run.
BENCHMARK(PlainRead)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);
BENCHMARK(Awk)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);
BENCHMARK(Gnuplot)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndNumericReport)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);
BENCHMARK(OkToNumericPaint)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);
BENCHMARK(OkToGraphPaint)->Arg(2881)->Arg(28810)->Unit(benchmark::kMillisecond);

// The platform variable is set before QApplication exists. ZUNO_PREFIX, the prefix, the scripted
// dialogs, the slot table and DataPath are all ready before any benchmark runs.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("ZUNO_PREFIX", prefixDir().path().toLocal8Bit());
    platform::preparePrefix();
    platform::useScriptedDialogs();
    resetSlotTable();
    DataPath = QStringLiteral("C:\\ZUNO\\");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
