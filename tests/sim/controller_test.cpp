/*
 * Tests the simulated autoclave controller without a serial line, driving it with command() and
 * reading it with reply() at given times in seconds. Phases last kPhaseSeconds here, or the
 * model's own lengths where the constructor gets no length. The tests cover every model's cycles,
 * the plateau temperature and pressure, how long cycles and holds last, how repeated start and
 * abort codes are handled, and parameter writes and read-back in both reply layouts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "controller.h"

using namespace sim;

namespace {

constexpr double kPhaseSeconds = 20;
constexpr double k3Bar = 38;

// Turns the reply's pair5 value back into bar on the scale given to reply(). With k3Bar = 38, a
// pair5 of 95 gives (95 - 38) / 38 - 1 = 0.5.
double innerBar(const Reply& r) {
    return (r.pair5 - 38) / k3Bar - 1;
}

// Phase codes the display windows have a name for.
std::set<int> namedPhases(int model) {
    // An empty set turns the phase-name check off for that model, so only codes 1 to 6 are
    // checked.
    switch (model) {
        case 1:
            return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        case 2:
        case 3:
        case 5:
            return {0, 1, 2, 3, 4, 5, 6, 7, 8};
        case 4:
            return {0, 1, 2};
        case 6:
            return {0, 1, 2, 3};
        default:
            return {};  // GZO NEO names every code
    }
}

// Result of one runCycle. A phase is appended only when it differs from the previous entry, so a
// return to an earlier phase is recorded again.
struct CycleRun {
    std::vector<int> phases;  // distinct phases in order
    double seconds = 0;       // until status 99 again
    bool wellFormed = true;
};

// Drives one cycle as the program does: the start code in two frames, then polls.
CycleRun runCycle(Controller& c, int startCode) {
    CycleRun run;
    double t = 0;
    // The two start frames are both sent at t = 0, so no simulated time passes before polling
    // starts.
    for (int i = 0; i < 2; ++i) c.command(startCode, 0, t);
    // The 3600-second cap stops a cycle that never reaches kStopped. In that case seconds is 3600
    // and the length check below fails.
    while (t < 3600) {
        c.command(0, 0, t);
        const Reply r = c.reply(1, t, k3Bar);
        const std::string bytes = encodeReply(r);
        // Checks reply bytes 3 to 32 one by one, and a single byte outside '0'..'?' clears
        // wellFormed for the whole run.
        for (std::size_t i = 3; i < 33; ++i) run.wellFormed &= bytes[i] >= '0' && bytes[i] <= '?';
        if (r.status == kStopped) break;
        if (run.phases.empty() || run.phases.back() != r.phase) run.phases.push_back(r.phase);
        t += 1;
    }
    run.seconds = t;
    return run;
}

}  // namespace

// For every model and every one of its cycles: the reply bytes stay in range, at least three
// distinct phases pass, and the cycle lasts 60 to 600 seconds with 20-second phases. The
// controller must end in phase 0.
TEST(SimController, EveryCycleRunsNamedPhasesAndEndsStopped) {
    for (const Model& m : models()) {
        for (const Cycle& cycle : m.cycles) {
            SCOPED_TRACE(std::string(m.name) + " start code " + std::to_string(cycle.startCode));
            Controller c(m, kPhaseSeconds);
            const CycleRun run = runCycle(c, cycle.startCode);
            EXPECT_TRUE(run.wellFormed);
            EXPECT_GE(run.phases.size(), 3u);
            EXPECT_GE(run.seconds, 60);  // a few minutes at speed 1
            EXPECT_LE(run.seconds, 600);
            const std::set<int> named = namedPhases(m.code);
            for (int p : run.phases) {
                if (!named.empty()) {
                    EXPECT_TRUE(named.count(p)) << "phase " << p;
                }
            }
            // Checked after runCycle has seen kStopped, so phase 0 must hold once the cycle is
            // over.
            EXPECT_EQ(c.phase(), 0);
        }
    }
}

TEST(SimController, PlateauReachesWorkingTemperatureAndSteamPressure) {
    struct Case {
        const char* model;
        int startCode;
        int plateauPhase;
        int sensor;  // index into T1..T6
        int temp;    // in the layout's unit
        double innerBar;
    };
    const Case cases[] = {
        {"KVS", 1, 7, 0, 134, 2.03},   {"PRX-T", 2, 7, 0, 121, 1.04},  {"GZO1", 1, 6, 0, 55, -0.4},
        {"TERMA", 1, 2, 0, 1800, NAN}, {"RT-58HW", 1, 2, 0, 850, NAN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        Controller c(*modelByName(k.model), kPhaseSeconds);
        // Unlike runCycle, the start code is sent only once and with no polling code 0 after it.
        // Each reply() call moves the simulation on.
        c.command(k.startCode, 0, 0);
        Reply last;
        for (double t = 0; t < 3600 && c.running(); t += 1) {
            const Reply r = c.reply(1, t, k3Bar);
            // Keeps the last reply seen in the plateau phase, which is its value just before the
            // next phase begins.
            if (r.phase == k.plateauPhase) last = r;
        }
        // The allowed error is 1 % of the target. For TERMA, 1800 allows 18.
        EXPECT_NEAR(last.temps[k.sensor], k.temp, k.temp / 100.0);
        // A NAN innerBar marks models whose pressure is not checked.
        if (!std::isnan(k.innerBar)) {
            EXPECT_NEAR(innerBar(last), k.innerBar, 0.06);
        }
    }
}

// At the models' own lengths: cycles as long as real ones, with a hold at the working
// temperature long enough to show between minute records.
TEST(SimController, OwnLengthsAreThoseOfTheirKind) {
    struct Case {
        const char* model;
        int startCode;
        double minMinutes, maxMinutes;
        int holdPhase;
        double holdMinutes;  // at least, T1 within 1 % of the working temperature
    };
    const Case cases[] = {
        {"KVS", 1, 30, 45, 7, 18},     {"PRX-T", 2, 30, 45, 7, 18},
        {"GZO1", 1, 300, 480, 6, 120}, {"GZO NEO", 1, 300, 480, 6, 120},
        {"TERMA", 1, 90, 180, 2, 45},  {"RT-58HW", 1, 45, 120, 2, 15},
    };
    // Polls only every 30 seconds, so held time and cycle length are measured to the nearest poll.
    constexpr double kPoll = 30;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        const Model& m = *modelByName(k.model);
        Controller c(m);
        c.command(k.startCode, 0, 0);
        // setpoint() is scaled by 10 for decimal-layout models so that it matches the unit of the
        // reply's temps.
        const double setpoint = c.setpoint() * (m.decimalLayout ? 10 : 1);
        double t = 0, held = 0;
        // The loop ends at the first 30-second step where running() is false, so t can exceed the
        // true length by up to one poll. That is the tolerance used in the last check.
        for (; t < 24 * 3600 && c.running(); t += kPoll) {
            const Reply r = c.reply(1, t, k3Bar);
            if (r.phase == k.holdPhase && std::abs(r.temps[0] - setpoint) <= setpoint / 100)
                held += kPoll;
        }
        EXPECT_GE(t / 60, k.minMinutes);
        EXPECT_LE(t / 60, k.maxMinutes);
        EXPECT_GE(held / 60, k.holdMinutes);
        EXPECT_NEAR(m.cycleFor(k.startCode)->minutes(), t / 60, kPoll / 60);
    }
}

TEST(SimController, RepeatedStartDoesNotRestart) {
    // The name is given in lowercase here, while other tests use "KVS".
    Controller c(*modelByName("kvs"), kPhaseSeconds);
    c.command(1, 0, 0);
    // At t = 25 with 20-second phases the cycle is in phase 1. Phase 1 after this command shows
    // that the cycle was neither restarted nor switched.
    c.command(2, 0, 25);  // another cycle button while running
    EXPECT_EQ(c.phase(), 1);
    // The code repeated past the end of the cycle does not start another one.
    for (double t = 30; t <= 1000; t += 10) c.command(1, 0, t);
    EXPECT_EQ(c.status(), kStopped);
    c.command(0, 0, 1000);
    // A start code that follows a 0 starts a new cycle from phase 0.
    c.command(1, 0, 1001);
    EXPECT_EQ(c.status(), kRunning);
    EXPECT_EQ(c.phase(), 0);
}

TEST(SimController, AbortStopsWithTheModelsAbortPhase) {
    struct Case {
        const char* model;
        int abortPhase;  // -1: stopped at once
    };
    for (const Case& k :
         {Case{"KVS", -1}, Case{"GZO1", 8}, Case{"GZO NEO", 12}, Case{"TERMA", -1}}) {
        SCOPED_TRACE(k.model);
        Controller c(*modelByName(k.model), kPhaseSeconds);
        c.command(1, 0, 0);
        c.command(0, 0, 30);
        c.command(kAbortCode, 0, 40);
        c.command(kAbortCode, 0, 41);  // repeats are harmless
        if (k.abortPhase >= 0) {
            EXPECT_EQ(c.status(), kRunning);
            EXPECT_EQ(c.phase(), k.abortPhase);
            // The abort frame at 40 + kPhaseSeconds = 60 gives the abort phase one phase length
            // and then finds the controller stopped.
            c.command(kAbortCode, 0, 40 + kPhaseSeconds);
        }
        EXPECT_EQ(c.status(), kStopped);
        // Aborting a stopped controller keeps it stopped.
        c.command(kAbortCode, 0, 200);
        EXPECT_EQ(c.status(), kStopped);
    }
}

TEST(SimController, ParametersWriteAndReadBack) {
    // Parameter counts per model. The ASSERT stops this model's checks if the model's parameter
    // list has a different size.
    const std::map<std::string, int> counts = {{"KVS", 9},     {"PRX-T", 8}, {"GZO1", 11},
                                               {"TERMA", 3},   {"GZO2", 13}, {"RT-58HW", 8},
                                               {"GZO NEO", 11}};
    for (const auto& [name, n] : counts) {
        SCOPED_TRACE(name);
        const Model& m = *modelByName(name);
        ASSERT_EQ(static_cast<int>(m.params.size()), n);
        Controller c(m, kPhaseSeconds);
        auto read = [&](int i) {
            c.command(kReadBase + i, 0, 0);
            const Reply r = c.reply(1, 0, k3Bar);
            // Decimal-layout models show a read-back parameter in T6 (temps[5]), not in param.
            return m.decimalLayout ? r.temps[5] : r.param;
        };
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(read(i), m.params[i - 1].value) << "default " << i;
            // A distinct value per index: i = 1 writes 9007, i = 2 writes 9014.
            const int v = 9000 + i * 7;
            c.command(kWriteBase + i, v, 0);
            // The write is sent in two frames, as runCycle does with start codes.
            c.command(kWriteBase + i, v, 0);
            EXPECT_EQ(read(i), v) << "written " << i;
        }
        // n + 1 is one past the last parameter, so param(n + 1) stays 0.
        c.command(kWriteBase + n + 1, 1234, 0);  // beyond the panel: ignored
        EXPECT_EQ(c.param(n + 1), 0);
    }
}

TEST(SimController, DecimalLayoutShowsT6UnlessAParameterIsRead) {
    Controller c(*modelByName("terma"), kPhaseSeconds);
    c.command(kReadBase + 4, 0, 0);  // left standing after a read-back of 3
    // Read index 4 is past TERMA's three parameters, so T6 shows the sensor's own reading of 250.
    EXPECT_EQ(c.reply(4, 0, k3Bar).temps[5], 250);
    c.command(kReadBase + 1, 0, 0);
    // A valid read of parameter 1 replaces T6 with its default of 1800, which is TERMA's plateau
    // temperature in the test above.
    EXPECT_EQ(c.reply(4, 0, k3Bar).temps[5], 1800);
}

TEST(SimController, WrittenSetpointDrivesThePlateau) {
    Controller c(*modelByName("TERMA"), kPhaseSeconds);
    // The setpoint is written before the cycle starts. The plateau must then settle within 1 %
    // (15) of 1500 and not at the default 1800.
    c.command(kWriteBase + 1, 1500, 0);
    c.command(1, 0, 1);
    int t1 = 0;
    for (double t = 1; t < 3600 && c.running(); t += 1) {
        const Reply r = c.reply(4, t, k3Bar);
        if (r.phase == 2) t1 = r.temps[0];
    }
    EXPECT_NEAR(t1, 1500, 15);
}
