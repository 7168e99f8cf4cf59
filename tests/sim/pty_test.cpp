// zuno-sim driven through its pseudo-terminal, as the program sees it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

#include "frames.h"
#include "testsupport.h"

using namespace sim;

namespace {

// One zuno-sim with its link in a private folder, traced.
class SimProcess {
  public:
    // The link lives in a private temporary folder and is removed with it. Arguments from the test
    // are added after --link and --trace.
    explicit SimProcess(const QStringList& args) : link_(dir_.path() + "/dosdevices/com1") {
        proc_.setProgram(testing_support::binDir() + "/zuno-sim");
        proc_.setArguments(QStringList{"--link", link_, "--trace"} + args);
        proc_.start();
    }
    ~SimProcess() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        // Waits 5 s after terminate before killing, then 1 s more so the killed process is
        // collected.
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(1000);
    }
    QString link() const { return link_; }
    QString folder() const { return dir_.path(); }
    QProcess& process() { return proc_; }

    // Waits for a line of output starting with prefix; returns it, or empty text.
    QString waitForLine(const QString& prefix, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (proc_.canReadLine()) {
                const QString line = QString::fromLocal8Bit(proc_.readLine()).trimmed();
                if (line.startsWith(prefix)) return line;
            }
            if (deadline.hasExpired() || proc_.state() == QProcess::NotRunning) return {};
            // Waits at least 1 ms, because waitForReadyRead treats -1 as no time limit.
            proc_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        }
    }
    bool ready() { return !waitForLine("ready ").isEmpty(); }

  private:
    QTemporaryDir dir_;
    QString link_;
    QProcess proc_;
};

// The client end of the line, raw.
class Port {
  public:
    explicit Port(const QString& path) {
        // Non-blocking, so read() relies on poll(). O_NOCTTY keeps the terminal from becoming the
        // test's controlling terminal.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        // Raw mode passes CR and control bytes through without line handling or echo.
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Port() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    void write(const std::string& bytes) {
        // The whole frame must go out in one write call. A failed ASSERT only returns from this
        // method.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until want bytes came or ms passed.
    std::string read(std::size_t want, int ms) {
        std::string got;
        QDeadlineTimer deadline(ms);
        while (got.size() < want && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout or error just loops back to the deadline check.
            if (poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // Each read takes up to 256 bytes, so the result can be longer than want.
            if (n > 0) got.append(buf, n);
        }
        return got;
    }
    // The other end went away (a hangup shows within ms).
    bool hungUp(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // True only when poll reports POLLHUP within ms. Readable data alone does not count as a
        // hangup.
        return poll(&p, 1, ms) > 0 && (p.revents & POLLHUP) != 0;
    }
    // Sends one request frame and collects its answer. By default it waits up to 1 s for a full
    // reply.
    std::string exchange(int slot, int code = 0, int value = 0, std::size_t want = kReplySize,
                         int ms = 1000) {
        write(encodeRequest(slot, code, value));
        return read(want, ms);
    }

  private:
    int fd_ = -1;
};

int status(const std::string& reply) {
    // -1 if the byte pair cannot be read.
    return pairByte(reply, 11).value_or(-1);
}
int phase(const std::string& reply) {
    return pairByte(reply, 12).value_or(-1);
}
int paramPairs(const std::string& reply) {
    // Pair 15 holds the high two digits and pair 14 the low two: 43 and 21 give 4321.
    return pairDecimal(reply, 15).value_or(-1) * 100 + pairDecimal(reply, 14).value_or(-1);
}

}  // namespace

TEST(SimPty, IdleRepliesHaveExactLayout) {
    // A KVS, a TERMA by its name in lowercase, and model 6 by its numeric code.
    SimProcess sim({"--slot", "2=KVS", "--slot", "4=terma", "--slot", "6=6"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    ASSERT_TRUE(port.isOpen());
    // 25 deg C, 0 bar, stopped (99), phase 0.
    EXPECT_EQ(port.exchange(2),
              "\x02"
              "21009191<4<491919191003600000000\r");
    EXPECT_EQ(port.exchange(4),
              "\x02"
              "44052005200520052005203600000520\r");
    EXPECT_EQ(port.exchange(6),
              "\x02"
              "66052005200520052005203600540520\r");
}

TEST(SimPty, OnlyAddressedSlotsAnswerAndFaultsShow) {
    SimProcess sim({"--slot", "2=KVS", "--slot", "3=GZO1", "--silent", "3", "--slot", "5=prx-t",
                    "--garbage-before", "5", "--slot", "6=GZO2", "--cut", "6"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    struct Case {
        int slot;
        std::size_t length;
        char first;
    };
    // Slot 1 has no controller and slot 3 is silenced, so both send nothing. Slot 2 sends a whole
    // 34-byte reply, slot 5 sends one '~' before it (35 bytes), and slot 6 is cut to 20 bytes.
    for (const Case& c : {Case{1, 0, 0}, Case{3, 0, 0}, Case{2, 34, '\x02'}, Case{5, 35, '~'},
                          Case{6, 20, '\x02'}}) {
        SCOPED_TRACE(c.slot);
        // Asks for 40 bytes within 400 ms, so any byte past the expected length would be seen.
        const std::string got = port.exchange(c.slot, 0, 0, 40, 400);
        ASSERT_EQ(got.size(), c.length);
        if (c.length) {
            EXPECT_EQ(got[0], c.first);
        }
    }
    EXPECT_FALSE(sim.waitForLine("skip slot=3 silent").isEmpty());

    // Silenced and heard again at run time.
    sim.process().write("silent 2\n");
    // The status trace line shows the command was applied before the next exchange.
    ASSERT_FALSE(sim.waitForLine("status slot=2").isEmpty());
    EXPECT_EQ(port.exchange(2, 0, 0, 34, 300), "");
    sim.process().write("speak 2\n");
    ASSERT_FALSE(sim.waitForLine("status slot=2").isEmpty());
    EXPECT_EQ(port.exchange(2).size(), kReplySize);
}

TEST(SimPty, CycleStartsAdvancesAndAborts) {
    SimProcess sim({"--slot", "2=KVS", "--speed", "100", "--phase-seconds", "20"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    EXPECT_EQ(status(port.exchange(2)), 99);
    // The start code is answered with status 1 at once, and sending it again changes nothing.
    EXPECT_EQ(status(port.exchange(2, 1)), 1);
    EXPECT_EQ(status(port.exchange(2, 1)), 1);
    int seen = 0;
    QDeadlineTimer deadline(5000);
    // With faster time and 20-second phases, phase 2 must show within 5 s of real time while
    // status stays 1.
    while (seen < 2 && !deadline.hasExpired()) {
        const std::string r = port.exchange(2);
        ASSERT_EQ(status(r), 1);
        seen = std::max(seen, phase(r));
    }
    EXPECT_GE(seen, 2);
    // Code 8 stops KVS at once, which matches KVS's immediate abort in the controller tests. Sent
    // again or followed by a poll, the status stays 99.
    EXPECT_EQ(status(port.exchange(2, 8)), 99);
    EXPECT_EQ(status(port.exchange(2, 8)), 99);
    EXPECT_EQ(status(port.exchange(2)), 99);
}

TEST(SimPty, ParameterWrittenThenReadBack) {
    SimProcess sim({"--slot", "2=KVS", "--slot", "4=TERMA"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    struct Case {
        int slot, i, value;
    };
    // Codes 10 + i write and 80 + i read parameter i. 4321 needs both decimal pairs, and the TERMA
    // case uses slot 4.
    for (const Case& c : {Case{2, 6, 121}, Case{2, 9, 4321}, Case{4, 1, 1500}}) {
        SCOPED_TRACE(c.slot * 100 + c.i);
        // Each write is sent in two frames, and the replies to them are not checked.
        port.exchange(c.slot, 10 + c.i, c.value);
        port.exchange(c.slot, 10 + c.i, c.value);
        EXPECT_EQ(paramPairs(port.exchange(c.slot, 80 + c.i)), c.value);
    }
    // Stamped on the monotonic clock this process reads too.
    const QString rx = sim.waitForLine("rx slot=4 code=11 value=1500 at=");
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Takes the milliseconds after "at=". The stamp must fall within the 10 s before now.
    const qint64 at = rx.section("at=", 1).toLongLong();
    EXPECT_LE(at, now);
    EXPECT_GT(at, now - 10000);
}

// Noise is dropped; a frame cut short by the next one and a frame with a colon where a
// digit goes are refused, traced and counted; the frames after them are answered, and
// after a reopen too.
TEST(SimPty, RefusesUnreadableFramesResyncsAndSurvivesReopen) {
    SimProcess sim({"--slot", "2=KVS"});
    ASSERT_TRUE(sim.ready());
    std::string colon = encodeRequest(2, 0, 0);
    colon[7] = ':';
    {
        Port port(sim.link());
        // The noise bytes are dropped. The broken start is completed by the next frame's bytes
        // into a twelve-byte refused frame, and that frame is still answered.
        port.write(
            "\x01xyz\x1b\x1b\x02"
            "2");  // noise and a broken frame
        EXPECT_EQ(port.exchange(2, 0, 0, 40, 400).size(), kReplySize);
        port.write(colon);
        // The colon frame is refused whole, and the poll sent after it is answered.
        EXPECT_EQ(port.exchange(2, 0, 0, 40, 400).size(), kReplySize);
    }
    // 4 bytes of the broken start plus 8 of the following frame make the twelve refused bytes.
    EXPECT_EQ(sim.waitForLine("refused "), "refused <ESC><ESC><STX>2<ESC><ESC><STX>20000");
    EXPECT_EQ(sim.waitForLine("refused "), "refused <ESC><ESC><STX>2000:000<CR>");
    Port again(sim.link());
    // After the first port is closed, a newly opened port is answered.
    EXPECT_EQ(again.exchange(2).size(), kReplySize);
    sim.process().write("counts\n");
    EXPECT_EQ(sim.waitForLine("counts "),
              "counts replies=3 noise=0 garbage=0 cut=0 silent=0 unplugs=0 refused=2");
}

TEST(SimPty, UnplugTakesTheLineAwayAndGivesANewOneBack) {
    SimProcess sim({"--slot", "2=KVS"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    ASSERT_EQ(port.exchange(2).size(), kReplySize);
    // Unplugs the line for 300 ms. The client sees a hangup and the link is gone until a new
    // terminal is given back.
    sim.process().write("unplug 300\n");
    ASSERT_FALSE(sim.waitForLine("unplugged").isEmpty());
    EXPECT_TRUE(port.hungUp(2000));
    EXPECT_FALSE(QFileInfo(sim.link()).isSymLink());
    const QString plugged = sim.waitForLine("plugged ");
    ASSERT_FALSE(plugged.isEmpty());
    // mid(8) skips "plugged " and leaves the new terminal path, where the link must now point.
    EXPECT_EQ(QFileInfo(sim.link()).symLinkTarget(), plugged.mid(8));
    Port again(sim.link());
    EXPECT_EQ(again.exchange(2).size(), kReplySize);
    sim.process().write("counts\n");
    EXPECT_EQ(sim.waitForLine("counts "),
              "counts replies=2 noise=0 garbage=0 cut=0 silent=0 unplugs=1 refused=0");
}

// With every reply spoiled, on a fast line handing replies on in pieces: each arrives
// whole behind its stray byte or cut at 20 characters, its values marked with its slot,
// and every fault is counted.
TEST(SimPty, RandomFaultsAreCountedAndRepliesKeepTheirSlotMarks) {
    // A fault rate of 1 spoils every reply, and the fixed seed repeats the same faults each run.
    // Slot marks are on, and replies go out in chunks of 5 bytes at 115200 baud.
    SimProcess sim({"--slot", "3=KVS", "--slot", "4=TERMA", "--fault-rate", "1", "--seed", "7",
                    "--slot-marks", "--baud", "115200", "--chunk", "5"});
    ASSERT_TRUE(sim.ready());
    Port port(sim.link());
    int garbage = 0, cut = 0;
    for (int i = 0; i < 12; ++i) {
        const int slot = 3 + i % 2;
        // Asks for one byte more than a reply, so a reply with a stray byte in front arrives
        // whole.
        const std::string got = port.exchange(slot, 0, 0, kReplySize + 1, 300);
        SCOPED_TRACE(printable(got));
        if (got.size() == kReplySize + 1) {
            ++garbage;
            ASSERT_EQ(got[0], '~');
            const std::string reply = got.substr(1);
            EXPECT_EQ(reply.back(), kCr);
            // TERMA's T1 is read as two decimal pairs, high pair 2 and low pair 1. KVS's T1 is
            // read from byte pair 6.
            const int t1 = slot == 4 ? pairDecimal(reply, 2).value_or(-1) * 100 +
                                           pairDecimal(reply, 1).value_or(-1)
                                     : pairByte(reply, 6).value_or(-1);
            EXPECT_EQ(t1 % 10, slot);
        } else {
            ++cut;
            // A cut reply stops at 20 bytes but still starts with STX.
            ASSERT_EQ(got.size(), 20u);
            EXPECT_EQ(got[0], kStx);
        }
    }
    sim.process().write("counts\n");
    // Every reply is counted once, as either garbage or cut, matching the tallies taken here.
    EXPECT_EQ(
        sim.waitForLine("counts "),
        QStringLiteral("counts replies=12 noise=0 garbage=%1 cut=%2 silent=0 unplugs=0 refused=0")
            .arg(garbage)
            .arg(cut));
}

TEST(SimPty, LinkReplacedAndRemovedOnTerminate) {
    QTemporaryDir dir;
    const QString link = dir.path() + "/com1";
    // Puts a dangling link where the simulator must put its own.
    ASSERT_EQ(symlink("/nonexistent", QFile::encodeName(link).constData()), 0);
    QProcess proc;
    proc.start(testing_support::binDir() + "/zuno-sim", {"--link", link, "--slot", "1=1"});
    ASSERT_TRUE(proc.waitForStarted(5000));
    QString ready;
    QDeadlineTimer deadline(10000);
    // Waits up to 1 s for each batch of output, and up to 10 s in all, for the "ready " line. Its
    // path follows the 6 characters of "ready ".
    while (ready.isEmpty() && !deadline.hasExpired() && proc.waitForReadyRead(1000)) {
        while (proc.canReadLine()) {
            const QString line = QString::fromLocal8Bit(proc.readLine()).trimmed();
            if (line.startsWith("ready ")) ready = line.mid(6);
        }
    }
    ASSERT_FALSE(ready.isEmpty());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), ready);
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(5000));
    // On terminate the simulator exits normally with code 0 and removes the link it made.
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}
