// Six slots recording a two-day cycle (2881 minute ticks) through the minute tick on a
// set clock: time per tick, and open files and resident memory before and after. The
// audit trail: the tick with its journal against the same tick without, and the auditor's
// check of a month of six controllers recording around the clock.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>

#include "audit/journal.h"
#include "audit/verify.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "records/logger.h"
#include "records/trail.h"
#include "supervisor/audit.h"
#include "supervisor/zuno1.h"

using namespace ZUNO1;

namespace {

// Counts the entries of /proc/self/fd, one per descriptor this process holds open.
double openFiles() {
    return double(QDir("/proc/self/fd")
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                      .size());
}

// kB
double residentMemory() {
    // Reads the VmRSS line of /proc/self/status, whose value is in kB; -1 when the file cannot be
    // opened or has no such line.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// Each iteration is one minute: readings are varied, RecordMinute alone is timed for the slowest
// figure, then the set clock moves 60 s; 2881 iterations are 2 × 1440 minutes plus one.
void SixSlotsTwoDays(benchmark::State& state) {
    QTemporaryDir prefix;
    qputenv("ZUNO_PREFIX", prefix.path().toLocal8Bit());
    platform::preparePrefix();
    resetSlotTable();
    records::ResetLogger();
    DataPath = QStringLiteral("C:\\ZUNO\\");
    // Every slot's file letter starts at 'A'.
    FileLetter.fill('A');
    const Integer models[] = {KVS, PRXT, GZO1, TERMA, GZO2, GZONEO};
    for (int slot = 1; slot <= kSlots; ++slot) {
        InstalledModel[slot] = models[slot - 1];
        CycleStatus[slot] = 1;
    }
    // A set clock keeps file names and timestamps the same from run to run.
    platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(8, 0)));

    const double filesBefore = openFiles();
    const double memoryBefore = residentMemory();
    double memoryAfter100 = 0;
    double slowest = 0;
    int tick = 0;
    for (auto _ : state) {
        for (int slot = 1; slot <= kSlots; ++slot) {
            // Values move with tick and slot: at tick 5, slot 2 gets Temp1 1007, Temp7 5, inner
            // pressure −0.75, outer 0.05 and humidity 5.
            Temp1[slot] = Integer(1000 + (tick + slot) % 400);
            Temp7[slot] = Integer(tick % 90);
            InnerPressure[slot] = -0.8 + (tick % 300) * 0.01;
            OuterPressure[slot] = 0.01 * (tick % 250);
            Humidity[slot] = tick % 100;
        }
        const auto start = std::chrono::steady_clock::now();
        RecordMinute();
        slowest = std::max(slowest, std::chrono::duration<double, std::micro>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        platform::advanceNow(60);
        // Memory after the first 100 ticks, to tell start-up growth from steady growth; it stays 0
        // in shorter runs.
        if (++tick == 100) memoryAfter100 = residentMemory();
    }
    state.counters["files_open_before"] = filesBefore;
    state.counters["files_open_after"] = openFiles();
    state.counters["rss_kB_before"] = memoryBefore;
    state.counters["rss_kB_after_100"] = memoryAfter100;
    state.counters["rss_kB_after"] = residentMemory();
    state.counters["slowest_tick_us"] = slowest;
    // What the logger still holds unwritten when the run ends.
    state.counters["pending"] = records::PendingCount();
    const auto written = records::readDataFile(DataFileName[1]);
    // -1 when slot 1's data file cannot be read back.
    state.counters["records_slot1"] = written ? double(written->records.size()) : -1;
    platform::setNow({});
}

BENCHMARK(SixSlotsTwoDays)->Iterations(2881)->Unit(benchmark::kMicrosecond);

// One model per slot, slots 1 to 6 in this order, indexed by slot − 1.
const Integer kSixModels[] = {KVS, PRXT, GZO1, TERMA, GZO2, GZONEO};

// The same slot setup as SixSlotsTwoDays, without a new prefix or clock.
void startSixCycles() {
    resetSlotTable();
    records::ResetLogger();
    DataPath = QStringLiteral("C:\\ZUNO\\");
    FileLetter.fill('A');
    for (int slot = 1; slot <= kSlots; ++slot) {
        InstalledModel[slot] = kSixModels[slot - 1];
        CycleStatus[slot] = 1;
    }
}

// Six cycles recording: the first half of the ticks with no journal folder at all (what
// they journal dropped untimed), the second with the journal in the data folder. Reports
// each mean and the journal's share.
void JournalPerTick(benchmark::State& state) {
    QTemporaryDir prefix;
    qputenv("ZUNO_PREFIX", prefix.path().toLocal8Bit());
    platform::preparePrefix();
    startSixCycles();
    platform::setNow(QDateTime(QDate(2004, 12, 10), QTime(8, 0)));
    audit::ResetJournal();
    using Micro = std::chrono::duration<double, std::micro>;
    // With 1200 iterations half is 600: ticks 0 to 599 run with no journal folder, 600 to 1199
    // with it.
    const int half = int(state.max_iterations / 2);
    double with = 0, without = 0, slowestWith = 0;
    int tick = 0, lines = 0;
    for (auto _ : state) {
        const bool journal = tick >= half;
        // The folder is set once, at the first journaled tick, and stays for the rest.
        if (tick == half) audit::SetJournalFolder(DataPath);
        for (int slot = 1; slot <= kSlots; ++slot)
            Temp1[slot] = Integer(1000 + (tick + slot) % 400);
        const auto start = std::chrono::steady_clock::now();
        RecordMinute();
        const double us = Micro(std::chrono::steady_clock::now() - start).count();
        (journal ? with : without) += us;
        if (journal) slowestWith = std::max(slowestWith, us);
        // Counting and dropping the unflushed journal lines and moving the clock stay outside the
        // measured time.
        state.PauseTiming();
        if (!journal) {
            // lines counts only the first half, so lines_per_tick is what a tick queued when
            // nothing was written.
            lines += audit::JournalPending();
            audit::ResetJournal();  // no folder: what the tick journaled is dropped
        }
        platform::advanceNow(60);
        ++tick;
        state.ResumeTiming();
    }
    // tick equals the iteration count here, so tick − half is the number of journaled ticks.
    state.counters["tick_us_with_journal"] = with / (tick - half);
    state.counters["tick_us_without"] = without / half;
    state.counters["journal_extra_us"] = with / (tick - half) - without / half;
    // 0 when no time was measured without the journal.
    state.counters["ratio"] = without > 0 ? (with / (tick - half)) / (without / half) : 0;
    state.counters["slowest_with_us"] = slowestWith;
    state.counters["lines_per_tick"] = double(lines) / half;
    platform::setNow({});
    audit::ResetJournal();
}

BENCHMARK(JournalPerTick)->Iterations(1200)->Unit(benchmark::kMillisecond);

// A month (30 days) of six controllers recording around the clock, 90-minute cycles back
// to back: data files as the logger writes them and the journal through its own writer,
// one sync an hour (the set-up, untimed).
struct Month {
    QTemporaryDir prefix;
    QString folder;
    // records counts records over all slots, files every data file opened, midMonthFile the first
    // slot 1 file begun in the second half of the month.
    qint64 records = 0;
    int files = 0;
    QString midMonthFile;
};

Month& month() {
    // Built once on first use and never deleted, so its temporary folder stays for every benchmark
    // that reads it.
    static Month* const made = [] {
        auto* m = new Month;
        qputenv("ZUNO_PREFIX", m->prefix.path().toLocal8Bit());
        platform::preparePrefix();
        resetSlotTable();
        for (int slot = 1; slot <= kSlots; ++slot) InstalledModel[slot] = kSixModels[slot - 1];
        m->folder = m->prefix.path() + "/drive_c/ZUNO";
        audit::ResetJournal();
        audit::SetJournalFolder(QStringLiteral("C:\\ZUNO\\"));
        const QDateTime first(QDate(2004, 12, 1), QTime(0, 0));
        platform::setNow(first);
        // 30 × 24 × 60 = 43200 minutes in 90-minute cycles.
        constexpr int kMinutes = 30 * 24 * 60, kCycle = 90;
        std::array<QFile, kSlots + 1> files;
        std::array<QString, kSlots + 1> names;
        std::array<qint64, kSlots + 1> size{};
        std::array<int, kSlots + 1> record{}, letter{};
        for (int minute = 0; minute < kMinutes; ++minute) {
            const QDateTime now = platform::Now();
            // File letters restart at 'A' each day.
            if (minute % (24 * 60) == 0) letter.fill(0);
            for (int slot = 1; slot <= kSlots; ++slot) {
                const int model = kSixModels[slot - 1];
                // Each slot's cycles begin a quarter of an hour after the slot before.
                if ((minute + slot * 15) % kCycle == 0 || minute == 0) {
                    // A cycle starts where minute + 15 × slot is a multiple of 90, or at minute 0
                    // for every slot: slot 1 at 0, 75, 165, slot 6 at 0, 90, 180; an open file is
                    // closed first and its end journaled.
                    if (files[slot].isOpen()) {
                        files[slot].close();
                        audit::JournalLater(audit::event::CycleEnded, audit::Subject(slot),
                                            audit::outcome::Completed + ", arquivo " + names[slot]);
                    }
                    names[slot] =
                        records::dataFileBaseName(now, QChar('A' + letter[slot]++), slot, model);
                    files[slot].setFileName(m->folder + "/" + names[slot]);
                    files[slot].open(QIODevice::WriteOnly);
                    ++m->files;
                    // The first slot 1 file begun at or after minute 21600, half the month.
                    if (minute >= kMinutes / 2 && slot == 1 && m->midMonthFile.isEmpty())
                        m->midMonthFile = names[slot];
                    audit::JournalLater(audit::event::CycleStarted, audit::Subject(slot),
                                        QStringLiteral("estado 1, fase 1"));
                    // The header is journaled as record 0 at offset 0; record number and byte
                    // offset restart with each file.
                    const QByteArray head = records::headerBytes(slot, model, {}, now);
                    files[slot].write(head);
                    audit::JournalLater(audit::event::Recorded, audit::Subject(slot),
                                        audit::RecordedBytesDetails(names[slot], 0, 0, head));
                    size[slot] = head.size();
                    record[slot] = 0;
                }
                QList<qint64> values;
                // One value per field of the model's record length, each 100 + (minute + 7i) mod
                // 300, so from 100 to 399.
                for (int i = 0; i < records::recordLength(records::headerCode(model)); ++i)
                    values << 100 + (minute + i * 7) % 300;
                const QByteArray bytes = records::recordBytes(values);
                files[slot].write(bytes);
                ++m->records;
                // Each record's journal line carries its number, counting from 1, and its offset,
                // the file size before it.
                audit::JournalLater(
                    audit::event::Recorded, audit::Subject(slot),
                    audit::RecordedBytesDetails(names[slot], ++record[slot], size[slot], bytes));
                size[slot] += bytes.size();
            }
            // At minute 59 of each hour data files and journal are flushed together.
            if (minute % 60 == 59) {
                for (int slot = 1; slot <= kSlots; ++slot) files[slot].flush();
                audit::FlushJournal();
            }
            platform::advanceNow(60);
        }
        for (int slot = 1; slot <= kSlots; ++slot) files[slot].close();
        audit::FlushJournal();
        // Falls back to slot 1's last file when none began in the second half.
        if (m->midMonthFile.isEmpty()) m->midMonthFile = names[1];
        platform::setNow({});
        return m;
    }();
    return *made;
}

// zuno --verify of that folder.
void VerifyMonth(benchmark::State& state) {
    Month& m = month();
    int status = -1;
    qsizetype lines = 0;
    for (auto _ : state) {
        QString text;
        QTextStream out(&text);
        // Status and output are kept from the last iteration; the verdict line count is the number
        // of newlines in the text.
        status = records::VerifyCommand(m.folder, out);
        lines = text.count('\n');
    }
    state.counters["records"] = double(m.records);
    state.counters["data_files"] = m.files;
    // Size of the month's journal in MB of 10^6 bytes.
    state.counters["journal_MB"] =
        double(QFileInfo(m.folder + "/auditoria-2004-12.log").size()) / 1e6;
    state.counters["verdict_lines"] = double(lines);
    state.counters["exit_status"] = status;
}

BENCHMARK(VerifyMonth)->Iterations(3)->Unit(benchmark::kSecond);

// The trail of one file of that month as a report window reads it when it opens.
void ReportTrailInThatMonth(benchmark::State& state) {
    Month& m = month();
    QString verification;
    // The trail's lines are joined with " / " and shown as the run's label.
    for (auto _ : state)
        verification = records::ReadCycleTrail(m.folder + "/" + m.midMonthFile).lines().join(" / ");
    state.SetLabel(verification.toStdString());
}

BENCHMARK(ReportTrailInThatMonth)->Iterations(3)->Unit(benchmark::kMillisecond);

// Its share that checks the file's bytes against the journal lines naming it.
void DataFileCheckInThatMonth(benchmark::State& state) {
    // Checks the same mid-month file that ReportTrailInThatMonth reads.
    Month& m = month();
    for (auto _ : state)
        benchmark::DoNotOptimize(audit::VerifyDataFile(m.folder + "/" + m.midMonthFile));
}

BENCHMARK(DataFileCheckInThatMonth)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// Only scripted dialogs are set up here; each benchmark sets its own prefix.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::useScriptedDialogs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
