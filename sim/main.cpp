// zuno-sim: simulated controllers answering request frames on a pseudo-terminal.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <cstdio>

#include "models.h"
#include "simulator.h"

namespace {

// The signal handler writes to end 1 and the event loop watches end 0, so a signal is handled
// outside the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Only write is called here, which a signal handler may call; the byte's value does not
    // matter, and a failed write is ignored since a handler has nothing else to do.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

[[noreturn]] void usageError(const QString& text) {
    // Status 2 marks usage errors, apart from status 1 when serving fails in run.
    std::fprintf(stderr, "zuno-sim: %s\nTry 'zuno-sim --help'.\n", qPrintable(text));
    std::exit(2);
}

// "3", "3,4": slots 1..6.
std::set<int> slotList(const QStringList& values, const QString& option) {
    std::set<int> out;
    for (const QString& v : values) {
        // Comma lists and repeated options both add to the set, so duplicates collapse; empty
        // parts are skipped, and one bad part ends the program.
        for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int s = part.trimmed().toInt(&ok);
            if (!ok || s < 1 || s > 6)
                usageError(QStringLiteral("--%1: bad slot '%2'").arg(option, part));
            out.insert(s);
        }
    }
    return out;
}

double positive(const QCommandLineParser& p, const QString& option, double fallback) {
    // An unset option returns the fallback unchecked, which lets --phase-seconds default to 0.
    if (!p.isSet(option)) return fallback;
    bool ok = false;
    const double v = p.value(option).toDouble(&ok);
    // !(v > 0) also rejects NaN, which v <= 0 would let through.
    if (!ok || !(v > 0)) usageError(QStringLiteral("--%1 needs a number above 0").arg(option));
    return v;
}

int wholePositive(const QCommandLineParser& p, const QString& option) {
    // 0 stands for an unset option, since every accepted value is at least 1.
    if (!p.isSet(option)) return 0;
    bool ok = false;
    const int v = p.value(option).toInt(&ok);
    if (!ok || v < 1) usageError(QStringLiteral("--%1 needs a whole number above 0").arg(option));
    return v;
}

QString description() {
    // The help text is built from the model table, so it lists each model's parameters and cycles.
    QString text = QStringLiteral(
        "Simulated controllers on a pseudo-terminal, answering request frames like a\n"
        "9600-baud line.\n\n"
        "Models (by code or by name, any case, blanks and dashes optional) and the\n"
        "command codes they obey besides 8 (abort), 10+i (write parameter i) and\n"
        "80+i (read parameter i):\n");
    for (const sim::Model& m : sim::models()) {
        text += QStringLiteral("  %1 %2: %3 parameters; start")
                    .arg(m.code)
                    .arg(QLatin1String(m.name))
                    .arg(m.params.size());
        // Each cycle is listed by its start code, its name and its length rounded to whole
        // minutes.
        for (const sim::Cycle& c : m.cycles)
            text += QStringLiteral(" %1 \"%2\" (%3 min)")
                        .arg(c.startCode)
                        .arg(QLatin1String(c.name))
                        .arg(std::lround(c.minutes()));
        text += QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\nPrints 'ready <device>' once the link exists. With --trace, read its output:\n"
        "the lines are written as they come. Commands on standard input:\n"
        "silent N, speak N, start N [CODE], abort N, status [N], quit;\n"
        "unplug [MS] takes the line away as a pulled-out adapter (the device and its link\n"
        "vanish) and gives a new one back under the link after MS ms (default 1000);\n"
        "counts prints the replies sent, the faults injected and the frames refused so far.");
    return text;
}

// The command line as options; a usage error ends the program with status 2.
sim::Options parseOptions(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(description());
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("link"),
         QStringLiteral("Make <path> a symlink to the pty (removed on exit)."),
         QStringLiteral("path")},
        {QStringLiteral("slot"),
         QStringLiteral("Put a controller of <model> at slot N (repeatable)."),
         QStringLiteral("N=model")},
        {QStringLiteral("speed"), QStringLiteral("Run cycles F times faster (default 1)."),
         QStringLiteral("F")},
        {QStringLiteral("phase-seconds"),
         QStringLiteral("For tests: every step of a cycle lasts S seconds at speed 1 (default: "
                        "each model's own lengths, listed above)."),
         QStringLiteral("S")},
        {QStringLiteral("scale"), QStringLiteral("Pressure transducer: 3 or 5 bar (default 3)."),
         QStringLiteral("bar")},
        {QStringLiteral("silent"), QStringLiteral("Slot N never answers (repeatable, or N,M)."),
         QStringLiteral("N")},
        {QStringLiteral("garbage-before"),
         QStringLiteral("A stray '~' precedes every reply of slot N."), QStringLiteral("N")},
        {QStringLiteral("cut"), QStringLiteral("Replies of slot N stop after 20 characters."),
         QStringLiteral("N")},
        {QStringLiteral("noise"), QStringLiteral("Random bytes before some replies (1 in 8).")},
        {QStringLiteral("fault-rate"),
         QStringLiteral("About one reply in N, of any slot, gets a stray '~' before it or stops "
                        "after 20 characters."),
         QStringLiteral("N")},
        {QStringLiteral("slot-marks"),
         QStringLiteral("For tests: every measured value ends in its slot's digit and the "
                        "parameter pairs carry 1111 x slot, so a value in another slot's row "
                        "shows.")},
        {QStringLiteral("baud"),
         QStringLiteral("For tests: pace replies like a line of B baud (default 9600)."),
         QStringLiteral("B")},
        {QStringLiteral("chunk"),
         QStringLiteral("Hand replies on in pieces of N characters, each when its last character "
                        "is due, as a USB adapter does (default: whole)."),
         QStringLiteral("N")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the noise and of the random faults."),
         QStringLiteral("n")},
        {{QStringLiteral("verbose"), QStringLiteral("trace")},
         QStringLiteral("Print every frame received (with its time: 'at=' ms on the monotonic "
                        "clock) and sent, every frame refused as unreadable, and cycle events.")},
    });
    // Unknown options and missing option values end here with status 2.
    if (!p.parse(arguments)) usageError(p.errorText());
    // showHelp prints the help and exits with status 0.
    if (p.isSet(QStringLiteral("help"))) p.showHelp(0);
    if (!p.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first()));

    sim::Options opt;
    opt.link = p.value(QStringLiteral("link"));
    for (const QString& slotArg : p.values(QStringLiteral("slot"))) {
        // The eq < 0 test is needed: left(-1) returns the whole text, so "3" alone would pass as
        // slot 3.
        const qsizetype eq = slotArg.indexOf(QLatin1Char('='));
        bool ok = false;
        const int slot = slotArg.left(eq).trimmed().toInt(&ok);
        if (eq < 0 || !ok || slot < 1 || slot > 6)
            usageError(
                QStringLiteral("--slot wants N=model with N in 1..6, not '%1'").arg(slotArg));
        // A later --slot for the same N replaces the earlier model.
        const sim::Model* m = sim::modelByName(slotArg.mid(eq + 1).toStdString());
        if (!m) usageError(QStringLiteral("unknown model in '%1'").arg(slotArg));
        opt.slotModels[slot] = m;
    }
    // No slot is allowed, as a line where nothing answers.
    if (opt.slotModels.empty())
        std::fprintf(stderr, "zuno-sim: no --slot given; nothing will answer\n");
    opt.speed = positive(p, QStringLiteral("speed"), 1.0);
    // The fallback 0 means each step keeps its model's own length.
    opt.phaseSeconds = positive(p, QStringLiteral("phase-seconds"), 0);
    if (p.isSet(QStringLiteral("scale"))) {
        const QString s = p.value(QStringLiteral("scale"));
        // Only 3 and 5 are accepted; without --scale, kPerBar keeps the value Options starts with.
        if (s == QLatin1String("3"))
            opt.kPerBar = 38;
        else if (s == QLatin1String("5"))
            opt.kPerBar = 25;
        else
            usageError(QStringLiteral("--scale is 3 or 5"));
    }
    opt.silent = slotList(p.values(QStringLiteral("silent")), QStringLiteral("silent"));
    opt.garbage =
        slotList(p.values(QStringLiteral("garbage-before")), QStringLiteral("garbage-before"));
    opt.cut = slotList(p.values(QStringLiteral("cut")), QStringLiteral("cut"));
    opt.noise = p.isSet(QStringLiteral("noise"));
    opt.faultRate = wholePositive(p, QStringLiteral("fault-rate"));
    opt.slotMarks = p.isSet(QStringLiteral("slot-marks"));
    opt.baud = positive(p, QStringLiteral("baud"), 9600);
    opt.chunk = wholePositive(p, QStringLiteral("chunk"));
    if (p.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // Any unsigned number, 0 included, is a valid seed, so seeded records that one was given.
        opt.seed = p.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) usageError(QStringLiteral("--seed needs a whole number"));
        opt.seeded = true;
    }
    // "verbose" and "trace" name the same option, so either sets it.
    opt.trace = p.isSet(QStringLiteral("verbose"));
    return opt;
}

// Serves the line until a signal or "quit".
int run(QCoreApplication& app, const sim::Options& opt) {
    // Signals end the event loop, so the link is removed on the way out.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    // SA_RESTART lets calls interrupted by these signals resume instead of failing.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed peer returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // A byte on the pair ends the event loop, so exec returns and shutdown runs.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    sim::Simulator simulator(opt);
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "zuno-sim: %s\n", qPrintable(error));
        // shutdown runs after a failed start as after a normal exit.
        simulator.shutdown();
        return 1;
    }
    const int rc = app.exec();
    simulator.shutdown();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuno-sim"));
    // Options are parsed before anything is served, so a usage error ends the program before the
    // simulator starts.
    return run(app, parseOptions(app.arguments()));
}
