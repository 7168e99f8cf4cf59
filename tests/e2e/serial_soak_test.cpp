// A soak of the serial line: the real main window, port, poll tick, reply decoder,
// display windows and minute logger against zuno-sim with every fault it injects (noise,
// a stray byte, cut replies, a silent slot, the adapter pulled out and put back), each
// simulated controller marking its values with its slot (--slot-marks: every measured
// value ends in the slot's digit), so that a value in another slot's row is seen.
//
// Test-only settings, which no operator meets: this test shortens the poll interval by
// setting the program's own NormalPollInterval after start-up (the program polls every
// 1000 ms), and zuno-sim paces its line faster (--baud). The environment variables
// ZUNO_SOAK_EXCHANGES and ZUNO_SOAK_SEED are read by this test alone: CTest runs a short
// seeded soak; scripts/soak --serial runs the long one.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "../supervisor/fixture.h"
#include "displays/displays.h"
#include "displays/forms.h"
#include "platform/clock.h"
#include "platform/component.h"
#include "platform/events.h"
#include "records/datafile.h"
#include "records/logger.h"

using namespace ZUNO1;
using testing_support::SimProcess;

namespace {

constexpr int kPollMs = 6;        // test-only poll interval
constexpr int kBaud = 115200;     // test-only line pacing, in pieces of 16 characters
constexpr int kUnplugMs = 500;    // the adapter stays out this long
constexpr int kRssMark = 1000;    // resident memory is compared with its size here
constexpr long kShortRun = 2500;  // exchanges of the CTest run
constexpr int kFailuresShown = 10;

// Bounds: no stall of the event loop, no slot unheard while it speaks and the line is
// there, the line back soon after the adapter, every reply soon after its request.
constexpr qint64 kTickGapBoundMs = 2000;
constexpr qint64 kDeafBoundMs = 3000;
constexpr long kDeafBoundPolls = 15;  // about one reply in three is spoiled or lost with it
constexpr qint64 kClosedBoundMs = kUnplugMs + 2000 + 2500;  // the port retries every 2 s
constexpr qint64 kReplyBoundMs = 1000;

// The park: every reply layout (binary with pressures, humidity or T7 in pair 4; the two
// decimal layouts).
constexpr std::array<int, 6> kModels = {KVS, PRXT, GZO1, TERMA, RT58HW, GZO2};
const QStringList kSimSlots = {"1=KVS", "2=PRX-T", "3=GZO1", "4=TERMA", "5=RT-58HW", "6=GZO2"};

long envNumber(const char* name, long fallback) {
    bool ok = false;
    const long v = qEnvironmentVariable(name).toLong(&ok);
    return ok && v > 0 ? v : fallback;
}

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

bool marked(double value, int slot) {
    const long v = std::lround(value);
    return v >= 0 && v % 10 == slot;
}

// Pair-4 and pair-5 bytes behind a pressure in bar, and behind one recorded in whole
// hundredths (floored): the one byte whose pressure falls in that hundredth.
int pressureByte(double bar, double k) {
    return int(std::lround((bar + 1) * k + 38));
}
int recordedPressureByte(qint64 hundredths, double k) {
    return int(std::ceil((double(hundredths) / 100 + 1) * k + 38 - 1e-6));
}

// Values of a slot's row that are not its own.
int rowFaults(int slot) {
    const int model = InstalledModel[slot];
    const bool decimal = model == TERMA || model == RT58HW;
    int bad = 0;
    for (const PerSlot<Integer>* t : {&Temp1, &Temp2, &Temp3, &Temp4, &Temp5, &Temp6})
        bad += !marked((*t)[slot], slot);
    const double k = TransducerScale == 1 ? 25 : 38;
    const int b4 = pressureByte(OuterPressure[slot], k);
    // Temp7 and Humidity come from the same pair as the outer pressure.
    bad += Temp7[slot] != std::lround((b4 - 38) * 100.0 / 153.0);
    if (decimal) {
        bad += !marked(ParamLow[slot], slot);  // the low pair of T6
        if (model == RT58HW) bad += !marked(Humidity[slot], slot);
    } else {
        bad += b4 % 10 != slot;
        bad += pressureByte(InnerPressure[slot], k) % 10 != slot;
        bad += std::abs(Humidity[slot] - std::min((b4 - 28) * 100.0 / 113.0, 100.0)) > 1e-9;
        bad += ParamLow[slot] != 11 * slot || ParamHigh[slot] != 11 * slot;
    }
    return bad;
}

// Values of a data file that are not its slot's: the six temperatures, the recorded
// pressures and the humidity of RT-58HW.
int recordFaults(const records::DataFile& file, long* values) {
    const int slot = file.slot.value_or(0);
    const int code = file.headerCode.value_or(0);
    const double k = TransducerScale == 1 ? 25 : 38;
    int bad = 0;
    for (const records::DataRecord& r : file.records) {
        const auto check = [&](int i, bool ok) {
            ++*values;
            bad += !ok || !r.values[std::size_t(i)];
        };
        const auto value = [&](int i) { return r.values[std::size_t(i)].value_or(-1); };
        for (int i = 0; i < 6; ++i) check(i, marked(value(i), slot));
        if (code == KVS || code == PRXT)
            check(6, recordedPressureByte(qint64(value(6)), k) % 10 == slot);
        if (code == KVS || code == PRXT || code == GZO1 || code == GZO2)
            check(7, recordedPressureByte(qint64(value(7)), k) % 10 == slot);
        if (code == RT58HW) check(6, marked(value(6), slot));
    }
    return bad;
}

struct FaultCounts {
    std::map<QString, long> byKind;  // replies, noise, garbage, cut, silent, unplugs
    long operator[](const char* kind) const {
        const auto it = byKind.find(QString::fromLatin1(kind));
        return it == byKind.end() ? -1 : it->second;
    }
};

struct Report {
    long exchanges = 0;  // request frames written on an open line
    long accepted = 0;   // replies taken into the slot table
    long refused = 0;    // whole replies the decoder refused
    long discards = 0;   // times the decoder dropped what waited (flush, short or bad reply)
    long discardedBytes = 0;
    long wrongSlot = 0;  // values found in a row, a display or a record not their slot's
    long rowsChecked = 0;
    long displayValues = 0;
    long recordValues = 0;
    int files = 0;
    int offLineMissed = 0;  // a silenced slot not shown silent
    long rssMarkKb = 0;
    long rssEndKb = 0;
    qint64 longestTickGapMs = 0;
    qint64 longestReplyMs = 0;
    qint64 longestDeafMs = 0;
    long longestDeafPolls = 0;
    qint64 longestClosedMs = 0;
    qint64 seconds = 0;
    FaultCounts faults;

    void print(long seed) const {
        const double growth =
            rssMarkKb ? 100.0 * double(rssEndKb - rssMarkKb) / double(rssMarkKb) : 0;
        std::printf(
            "serial soak: seed %ld, %lld s; test-only poll interval %d ms, line %d baud\n"
            "exchanges: %ld (replies accepted %ld)\n"
            "faults injected: noise %ld, stray byte %ld, cut %ld, silent slot %ld frames "
            "unanswered, adapter unplugged %ld times (of %ld replies sent)\n"
            "values refused: %ld replies (refused whole %ld, dropped from the input %ld times, "
            "%ld bytes)\n"
            "wrong-slot values: %ld (rows checked %ld, display values %ld, recorded values %ld "
            "in %d files); silenced slot not shown silent: %d\n"
            "memory (VmRSS): %ld kB after %d exchanges, %ld kB at the end (%+.1f %%)\n"
            "longest: tick gap %lld ms, reply %lld ms, speaking slot unheard %ld polls (%lld "
            "ms), port closed %lld ms\n",
            seed, (long long)seconds, kPollMs, kBaud, exchanges, accepted, faults["noise"],
            faults["garbage"], faults["cut"], faults["silent"], faults["unplugs"],
            faults["replies"], refused + discards, refused, discards, discardedBytes, wrongSlot,
            rowsChecked, displayValues, recordValues, files, offLineMissed, rssMarkKb, kRssMark,
            rssEndKb, growth, (long long)longestTickGapMs, (long long)longestReplyMs,
            longestDeafPolls, (long long)longestDeafMs, (long long)longestClosedMs);
        std::fflush(stdout);
    }
};

class SerialSoak : public SupervisorTest {
  protected:
    void SetUp() override {
        SupervisorTest::SetUp();
        platform::registerComponentsBesideExecutable();
        InstallDisplayOpeners();
        records::ResetLogger();
        Hooks.MinuteTick = RecordMinute;
        Hooks.LoggerStatus = records::Status;
        platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(8, 0)));
    }
    void TearDown() override {
        for (int model = 1; model <= 7; ++model) displays::UnloadDisplay(model);
        SupervisorTest::TearDown();
        sim.reset();
        records::ResetLogger();
        platform::setNow({});
    }

    Report run(long exchanges, long seed);

    std::unique_ptr<SimProcess> sim;

  private:
    void afterTick();
    void decode();
    void act();
    void checkDisplay(displays::DisplayWindow& w);
    // Values found in the wrong slot; the first few are told in full.
    void wrong(int values, const QString& what);
    void checkFiles();
    bool speaking(int slot) const { return slot != silenced; }

    Report r;
    long target = 0;
    std::mt19937 rng;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 closedSince = -1;
    std::array<bool, 7> heard{};
    std::array<qint64, 7> requestAt{};
    std::array<qint64, 7> heardAt{};   // last accepted reply
    std::array<qint64, 7> resumeAt{};  // the slot was made to speak or the line came back
    std::array<long, 7> unanswered{};  // polls since the last accepted reply or the resume
    int silenced = 0;
    int failures = 0;
    QList<QPointer<displays::DisplayWindow>> watched;
};

Report SerialSoak::run(long exchanges, long seed) {
    target = exchanges;
    rng.seed(unsigned(seed));
    writeConfig(configText(kModels, "C:\\ZUNO\\DADOS\\"));
    QStringList args = {
        "--slot-marks",         "--noise", "--fault-rate", "25",     "--baud",
        QString::number(kBaud), "--chunk", "16",           "--seed", QString::number(seed),
        "--phase-seconds",      "1"};
    for (const QString& s : kSimSlots) args << "--slot" << s;
    sim = std::make_unique<SimProcess>(platform::comDevice(1), args);
    if (!sim->ready()) {
        ADD_FAILURE() << "zuno-sim did not start";
        return r;
    }

    Form1& f = Form1::get();
    if (!f.Comm1.PortOpen()) {
        ADD_FAILURE() << "the port did not open";
        return r;
    }
    // Test-only: a poll every kPollMs instead of every second.
    PollSpeedup = 1000 / kPollMs;
    SetPollInterval(NormalPollInterval);
    f.Timer2.stop();  // minute ticks come with the clock moved on, by act()
    // The decoder runs in the port's own event; the soak looks before and after it.
    QObject::disconnect(&f.Comm1, &platform::Comm::OnComm, &f, &Form1::Comm1_OnComm);
    QObject::connect(&f.Comm1, &platform::Comm::OnComm, &f, [this] { decode(); });
    QObject::connect(&f.Timer1, &QTimer::timeout, &f, [this] { afterTick(); });

    clock.start();
    const qint64 limitMs = exchanges * kPollMs * 4 + 120000;
    platform::WaitUntil([this] { return r.exchanges >= target; },
                        std::chrono::milliseconds(limitMs));
    r.rssEndKb = residentKb();
    r.seconds = clock.elapsed() / 1000;
    f.Timer1.stop();
    EXPECT_GE(r.exchanges, target) << "the soak did not finish within " << limitMs << " ms";

    sim->command("counts");
    QString counts;
    platform::WaitUntil(
        [&] {
            for (const QString& l : sim->lines())
                if (l.startsWith("counts ")) counts = l;
            return !counts.isEmpty();
        },
        std::chrono::seconds(5));
    for (const QString& pair : counts.mid(7).split(' ', Qt::SkipEmptyParts))
        r.faults.byKind[pair.section('=', 0, 0)] = pair.section('=', 1).toLong();
    checkFiles();
    return r;
}

void SerialSoak::afterTick() {
    Form1& f = Form1::get();
    const qint64 now = clock.elapsed();
    if (lastTick >= 0) r.longestTickGapMs = std::max(r.longestTickGapMs, now - lastTick);
    lastTick = now;
    if (!f.Comm1.PortOpen()) {
        if (closedSince < 0) closedSince = now;
        r.longestClosedMs = std::max(r.longestClosedMs, now - closedSince);
        return;
    }
    if (closedSince >= 0) {  // the line is back
        closedSince = -1;
        resumeAt.fill(now);
        unanswered.fill(0);
    }
    if (r.exchanges >= target) return;
    const int polled = PollSlot - 1;  // the tick has moved PollSlot on
    requestAt[std::size_t(polled)] = now;
    if (speaking(polled)) {
        // The poll before this one had its time to be answered.
        r.longestDeafPolls = std::max(r.longestDeafPolls, unanswered[std::size_t(polled)]);
        ++unanswered[std::size_t(polled)];
    }
    for (int s = 1; s <= kSlots; ++s) {
        if (!speaking(s)) continue;
        const qint64 since = std::max(heardAt[std::size_t(s)], resumeAt[std::size_t(s)]);
        r.longestDeafMs = std::max(r.longestDeafMs, now - since);
    }
    ++r.exchanges;
    if (r.exchanges == kRssMark) r.rssMarkKb = residentKb();
    act();
}

void SerialSoak::decode() {
    Form1& f = Form1::get();
    const int waiting = f.Comm1.InBufferCount();
    ReplySlot = -1;  // the decoder names a slot (or 0) only when it took a whole reply
    f.Comm1_OnComm();
    const int slot = ReplySlot;
    if (slot < 0) {
        ++r.discards;
        r.discardedBytes += waiting - f.Comm1.InBufferCount();
    } else if (slot == 0) {
        ++r.refused;
    } else {
        ++r.accepted;
        const qint64 now = clock.elapsed();
        r.longestReplyMs = std::max(r.longestReplyMs, now - requestAt[std::size_t(slot)]);
        heard[std::size_t(slot)] = true;
        heardAt[std::size_t(slot)] = now;
        unanswered[std::size_t(slot)] = 0;
    }
    // Whatever the decoder did, every row heard from holds its own slot's values.
    for (int s = 1; s <= kSlots; ++s) {
        if (!heard[std::size_t(s)]) continue;
        ++r.rowsChecked;
        if (const int bad = rowFaults(s))
            wrong(bad, QStringLiteral("row %1 holds %2 values of another slot").arg(s).arg(bad));
    }
}

void SerialSoak::wrong(int values, const QString& what) {
    r.wrongSlot += values;
    if (++failures <= kFailuresShown) ADD_FAILURE() << what.toStdString();
}

// What an operator and the world around the line do, by the count of exchanges; the
// first thousand do each once, so that memory is measured with everything in use.
void SerialSoak::act() {
    Form1& f = Form1::get();
    const long n = r.exchanges;
    if (n % 100 == 50) {  // a minute passes: records, and a new cycle where one ended
        platform::advanceNow(60);
        f.Timer2_Timer();
        for (int s = 1; s <= kSlots; ++s)
            if (heard[std::size_t(s)] && CycleStatus[s] == 99)
                sim->command(QStringLiteral("start %1").arg(s));
        sim->lines();  // read as it comes
    }
    if (n % 150 == 0) {  // "Estado" of a slot: slots 1..6 first, then at random
        const int slot = n <= 900 ? int(n / 150) : int(rng() % kSlots) + 1;
        f.estadoButton(slot)->click();
        if (displays::DisplayWindow* w = displays::Display(InstalledModel[slot]);
            !watched.contains(w)) {
            watched << w;
            QObject::connect(&w->Timer1, &QTimer::timeout, w, [this, w] { checkDisplay(*w); });
        }
    }
    if (n % 5000 == 300) {  // a controller falls silent for 60 of its polls
        // The operator has acknowledged the alarms so far (cut replies raise some).
        for (int s = 1; s <= kSlots; ++s) f.acknowledgeAlarm(s);
        silenced = int(rng() % kSlots) + 1;
        sim->command(QStringLiteral("silent %1").arg(silenced));
    }
    if (n % 5000 == 300 + 60 * kSlots && silenced != 0) {
        // Silent within a cycle: the alarm in place of "Off Line".
        const QString silent = CycleStatus[silenced] != 99 ? Form1::SilentWhileRunningText()
                                                           : QStringLiteral("Off Line");
        if (f.Label5[std::size_t(silenced - 1)]->text() != silent) {
            ++r.offLineMissed;
            ADD_FAILURE() << "silent slot " << silenced << " is not shown " << silent.toStdString();
        }
        sim->command(QStringLiteral("speak %1").arg(silenced));
        resumeAt[std::size_t(silenced)] = clock.elapsed();
        unanswered[std::size_t(silenced)] = 0;
        silenced = 0;
    }
    if (n % 10000 == 700) sim->command(QStringLiteral("unplug %1").arg(kUnplugMs));
}

// A display window shows the slot in "Controlador :" and that slot's temperatures.
void SerialSoak::checkDisplay(displays::DisplayWindow& w) {
    const int slot = w.Label1->text().toInt();
    if (slot < 1 || slot > kSlots || !heard[std::size_t(slot)]) return;
    for (const displays::FieldDesc& field : w.description().fields) {
        if (field.source < displays::Source::Temp1 || field.source > displays::Source::Temp6)
            continue;
        const QString text = w.shown(QString::fromLatin1(field.name));
        if (text.isEmpty()) continue;  // an LED panel the library did not give
        ++r.displayValues;
        if (text.back() != QChar('0' + slot))
            wrong(1, QStringLiteral("display of slot %1 shows %2 in %3")
                         .arg(slot)
                         .arg(text, QLatin1String(field.name)));
    }
}

void SerialSoak::checkFiles() {
    const QDir folder(prefix.zunoDir() + "/DADOS");
    // The data files, not the audit trail beside them.
    const QStringList data = {"*.KVS", "*.PRX", "*.GZO", "*.TER", "*.HW"};
    for (const QString& name : folder.entryList(data, QDir::Files, QDir::Name)) {
        const auto file = records::readDataFile(folder.absoluteFilePath(name));
        if (!file) continue;
        ++r.files;
        if (const int bad = recordFaults(*file, &r.recordValues))
            wrong(bad, QStringLiteral("%1 holds %2 values of another slot").arg(name).arg(bad));
    }
}

}  // namespace

TEST_F(SerialSoak, EveryValueStaysInItsSlotThroughEveryLineFault) {
    const long seed = envNumber("ZUNO_SOAK_SEED", 1);
    const Report report = run(envNumber("ZUNO_SOAK_EXCHANGES", kShortRun), seed);
    report.print(seed);
    EXPECT_EQ(report.wrongSlot, 0);
    EXPECT_EQ(report.offLineMissed, 0);
    EXPECT_GT(report.rowsChecked, 0);
    EXPECT_GT(report.displayValues, 0);
    EXPECT_GT(report.recordValues, 0);
    for (const char* kind : {"noise", "garbage", "cut", "silent", "unplugs"})
        EXPECT_GT(report.faults[kind], 0) << kind << " was not injected";
    EXPECT_LE(report.longestTickGapMs, kTickGapBoundMs);
    EXPECT_LE(report.longestReplyMs, kReplyBoundMs);
    EXPECT_LE(report.longestDeafMs, kDeafBoundMs);
    EXPECT_LE(report.longestDeafPolls, kDeafBoundPolls);
    EXPECT_LE(report.longestClosedMs, kClosedBoundMs);
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer holds freed memory in quarantine
    EXPECT_LE(report.rssEndKb, report.rssMarkKb * 11 / 10)
        << "resident memory grew by more than 10 %";
#endif
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().value(0).text.toStdString();
}
