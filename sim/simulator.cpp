/*
 * Stands in for the controllers on a pseudo-terminal that the program opens as its serial line.
 * onReadable feeds incoming bytes to a RequestParser. onFrame lets the slot's Controller act on
 * each request and builds its reply, adding noise, a garbage byte or a cut on demand or at random.
 * schedule queues the reply in pieces timed like a serial line, and flushDue writes each piece
 * when it is due. Commands arrive as lines on standard input, and every report goes to standard
 * output one line at a time.
 */
#include "simulator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Bits per character: start, 8 data, stop.
constexpr double kBitsPerChar = 10.0;
// Time a controller takes before it starts to answer, in character times (3 ms at 9600).
constexpr double kTurnaroundChars = 3.0;
// A cut reply stops after this many characters.
constexpr int kCutLength = 20;
constexpr char kGarbageByte = '~';
// How long "unplug" keeps the line away unless told.
constexpr int kUnplugMs = 1000;

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

// A fixed seed repeats the same noise and faults on every run. The timer is single-shot because it
// only ever waits for the front of the queue, and flushDue arms it again.
Simulator::Simulator(Options options, QObject* parent) : QObject(parent), opt_(std::move(options)) {
    rng_.seed(opt_.seeded ? opt_.seed : std::random_device{}());
    for (const auto& [slot, model] : opt_.slotModels)
        controllers_[slot] = std::make_unique<Controller>(*model, opt_.phaseSeconds);
    txTimer_ = new QTimer(this);
    txTimer_->setSingleShot(true);
    txTimer_->setTimerType(Qt::PreciseTimer);
    connect(txTimer_, &QTimer::timeout, this, &Simulator::flushDue);
}

Simulator::~Simulator() {
    shutdown();
}

// The clock starts first so simulated time counts from here. Standard input is watched only when
// F_GETFL shows it is an open descriptor. "ready" comes after the slot lines.
bool Simulator::start(QString* error) {
    clock_.start();
    if (!openLine(error)) return false;
    if (fcntl(STDIN_FILENO, F_GETFL) != -1) {
        stdinNotifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(stdinNotifier_, &QSocketNotifier::activated, this, &Simulator::onStdin);
    }
    for (const auto& [slot, c] : controllers_) {
        say(QStringLiteral("slot %1 model=%2 %3%4")
                .arg(slot)
                .arg(c->model().code)
                .arg(QLatin1String(c->model().name))
                .arg(opt_.silent.count(slot) ? QStringLiteral(" silent") : QString()));
    }
    say(QStringLiteral("ready %1").arg(device_));
    return true;
}

// The simulator keeps the slave open itself and sets it raw at 9600, so the program finds the line
// ready. The master is made non-blocking so onReadable's loop ends instead of waiting.
bool Simulator::openLine(QString* error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = errnoText("cannot open a pseudo-terminal");
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *error = errnoText("cannot name the pseudo-terminal");
        return false;
    }
    device_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        *error = errnoText("cannot open the pseudo-terminal slave");
        return false;
    }
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    if (!opt_.link.isEmpty()) {
        const QByteArray link = QFile::encodeName(opt_.link);
        struct stat st {};
        // A regular file or directory under that name is refused; only an existing link is
        // replaced.
        if (lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(opt_.link);
            return false;
        }
        QDir().mkpath(QFileInfo(opt_.link).absolutePath());
        // Made aside and renamed over the old link, so the name never dangles.
        const QByteArray temp = link + ".new-" + QByteArray::number(getpid());
        ::unlink(temp.constData());
        if (symlink(name, temp.constData()) != 0 ||
            rename(temp.constData(), link.constData()) != 0) {
            *error = errnoText("cannot make the link");
            ::unlink(temp.constData());
            return false;
        }
        linked_ = true;
    }

    rxNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(rxNotifier_, &QSocketNotifier::activated, this, &Simulator::onReadable);
    return true;
}

// The notifier goes before the descriptors so it never watches a closed one. readlink adds no
// terminating null, so only its first n bytes are compared with the device name.
void Simulator::closeLine() {
    delete rxNotifier_;
    rxNotifier_ = nullptr;
    if (linked_) {
        // Only our own link: another instance may have taken the name since.
        const QByteArray link = QFile::encodeName(opt_.link);
        char target[256];
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, n) == QFile::encodeName(device_))
            ::unlink(link.constData());
        linked_ = false;
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

void Simulator::shutdown() {
    delete stdinNotifier_;
    stdinNotifier_ = nullptr;
    closeLine();
}

// A second unplug while one is pending does nothing. Resetting the parser and lineFreeUs_ keeps
// half a request or the last reply's timing from carrying over. The reopened device is printed
// because its name may differ; if reopening fails, closeLine releases whatever was half opened.
void Simulator::unplug(int ms) {
    if (unplugged_) return;
    // The program's end sees a hangup, as when a USB adapter is pulled out; whatever
    // was on its way is lost with it.
    closeLine();
    txTimer_->stop();
    queue_.clear();
    lineFreeUs_ = 0;
    parser_ = RequestParser{};
    unplugged_ = true;
    ++counts_.unplugs;
    say(QStringLiteral("unplugged"));
    QTimer::singleShot(ms, this, [this] {
        unplugged_ = false;
        QString error;
        if (!openLine(&error)) {
            closeLine();
            say(QStringLiteral("error %1").arg(error));
            return;
        }
        say(QStringLiteral("plugged %1").arg(device_));
    });
}

// Real seconds times speed: at speed 60, 2 s of real time is 120 s of cycle time. nowUs stays
// real, because line timing is not sped up.
double Simulator::now() const {
    return double(clock_.nsecsElapsed()) / 1e9 * opt_.speed;
}

qint64 Simulator::nowUs() const {
    return clock_.nsecsElapsed() / 1000;
}

void Simulator::say(const QString& line) const {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reads until the master has nothing left. Refused frames are drained and counted each round, and
// complete requests are handled in arrival order.
void Simulator::onReadable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            const std::vector<Request> frames = parser_.feed(std::string_view(buf, n));
            for (const std::string& f : parser_.takeRefused()) {
                ++counts_.refused;
                if (opt_.trace)
                    say(QStringLiteral("refused %1").arg(QString::fromLatin1(printable(f))));
            }
            for (const Request& r : frames) onFrame(r);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Paused for 200 ms and re-enabled only if closeLine has not deleted the notifier
        // meanwhile.
        if (n < 0 && errno == EIO) {
            // No slave open (cannot happen while we hold one); do not spin on the hangup.
            rxNotifier_->setEnabled(false);
            QTimer::singleShot(200, this, [this] {
                if (rxNotifier_) rxNotifier_->setEnabled(true);
            });
        }
        return;
    }
}

void Simulator::onFrame(const Request& req) {
    const int slot = req.slot;
    if (opt_.trace) {
        // On the machine's monotonic clock, so a reader there can set frames beside its own
        // events.
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        say(QStringLiteral("rx slot=%1 code=%2 value=%3 at=%4")
                .arg(slot)
                .arg(req.code)
                .arg(req.value)
                .arg(qint64(at.count())));
    }
    const auto it = controllers_.find(slot);
    if (it == controllers_.end()) {
        if (opt_.trace) say(QStringLiteral("skip slot=%1 absent").arg(slot));
        return;
    }
    if (opt_.silent.count(slot)) {
        ++counts_.silent;
        if (opt_.trace) say(QStringLiteral("skip slot=%1 silent").arg(slot));
        return;
    }
    Controller& c = *it->second;
    const double t = now();
    c.command(req.code, req.value, t);
    Reply r = c.reply(slot, t, opt_.kPerBar);
    if (opt_.slotMarks) markForSlot(r, req.code > kReadBase);
    logEvents(slot, c);

    const std::string reply = encodeReply(r);
    QByteArray out;
    // About one reply in eight gets 1 to 3 random bytes in front of it.
    if (opt_.noise && rng_() % 8 == 0) {
        const int n = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < n; ++i) out += static_cast<char>(rng_() % 256);
        ++counts_.noise;
    }
    bool garbage = opt_.garbage.count(slot) > 0;
    bool cut = opt_.cut.count(slot) > 0;
    // With faultRate N, about one reply in N gets a garbage byte or a cut, decided by a coin toss.
    // A slot listed for either one keeps it whatever the toss.
    if (opt_.faultRate > 0 && rng_() % static_cast<unsigned>(opt_.faultRate) == 0)
        (rng_() % 2 ? garbage : cut) = true;
    if (garbage) {
        out += kGarbageByte;
        ++counts_.garbage;
    }
    out += QByteArray(reply.data(), static_cast<qsizetype>(reply.size()));
    if (cut) {
        // Chops from the end the amount by which the reply exceeds kCutLength, so bytes put in
        // front remain and the reply keeps its first kCutLength characters.
        out.chop(static_cast<qsizetype>(reply.size()) - kCutLength);
        ++counts_.cut;
    }
    ++counts_.replies;
    if (opt_.trace) {
        say(QStringLiteral("tx slot=%1 status=%2 phase=%3 %4")
                .arg(slot)
                .arg(r.status)
                .arg(r.phase)
                .arg(QString::fromLatin1(printable(std::string_view(out.data(), out.size())))));
    }
    schedule(out);
}

// At 9600 baud a character takes 10 × 1e6 / 9600 ≈ 1041.7 µs, and the turnaround is ceil(3 ×
// 1041.7) = 3125 µs. On a free line, a 30-byte reply with no chunking is due 3125 + 31250 µs from
// now. With chunk 8 it goes out as 8, 8, 8 and 6 bytes. Starting no earlier than lineFreeUs_ keeps
// it from overlapping the previous reply.
void Simulator::schedule(QByteArray bytes) {
    if (bytes.isEmpty()) return;
    // Each piece leaves when its last character is due, as an adapter hands them on.
    const double charUs = kBitsPerChar * 1e6 / opt_.baud;
    const qint64 now = nowUs();
    const qint64 begin =
        std::max(now + static_cast<qint64>(std::ceil(kTurnaroundChars * charUs)), lineFreeUs_);
    const qsizetype piece = opt_.chunk > 0 ? opt_.chunk : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype end = std::min(at + piece, bytes.size());
        queue_.push_back({begin + static_cast<qint64>(std::ceil(double(end) * charUs)),
                          bytes.mid(at, end - at)});
    }
    lineFreeUs_ = queue_.back().dueUs;
    // Due times never decrease, so a running timer already waits for a piece at or before these.
    if (!txTimer_->isActive()) armTxTimer(now);
}

// Rounded up to whole milliseconds so the timer never fires early: 1500 µs becomes 2 ms.
void Simulator::armTxTimer(qint64 now) {
    const qint64 waitUs = std::max<qint64>(queue_.front().dueUs - now, 0);
    txTimer_->start(static_cast<int>((waitUs + 999) / 1000));
}

// Each due piece is written once and popped whether or not all of it went out. While unplugged the
// descriptor is -1, so the bytes are lost.
void Simulator::flushDue() {
    const qint64 now = nowUs();
    while (!queue_.empty() && queue_.front().dueUs <= now) {
        const QByteArray& b = queue_.front().bytes;
        const ssize_t n = master_ >= 0 ? ::write(master_, b.constData(), b.size()) : -1;
        if (n != b.size() && opt_.trace)
            say(QStringLiteral("tx dropped %1 of %2 bytes")
                    .arg(b.size() - std::max<ssize_t>(n, 0))
                    .arg(b.size()));
        queue_.pop_front();
    }
    if (!queue_.empty()) armTxTimer(now);
}

// Drains the events on every command, traced or not, so they never build up.
void Simulator::logEvents(int slot, Controller& c) {
    for (const std::string& e : c.takeEvents()) {
        if (opt_.trace)
            say(QStringLiteral("event slot=%1 %2").arg(slot).arg(QString::fromStdString(e)));
    }
}

// End of input switches the watcher off but the line is still served. A partial line over 4096
// bytes is discarded rather than left to grow.
void Simulator::onStdin() {
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        stdinNotifier_->setEnabled(false);  // end of input: keep running
        return;
    }
    stdinBuffer_.append(buf, n);
    qsizetype eol;
    while ((eol = stdinBuffer_.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(stdinBuffer_.left(eol)).trimmed();
        stdinBuffer_.remove(0, eol + 1);
        if (!line.isEmpty()) runCommand(line);
    }
    if (stdinBuffer_.size() > 4096) stdinBuffer_.clear();
}

// The second word is parsed as a number for every verb: a slot for most, milliseconds for unplug,
// which defaults to 1000. "status" alone runs once per slot. "start" sends code 1 unless another
// is given, and "abort" sends kAbortCode, each between two zero commands. Every slot command,
// including silent and speak, ends with a status line.
void Simulator::runCommand(const QString& line) {
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = w.value(0).toLower();
    bool ok = false;
    const int slot = w.value(1).toInt(&ok);
    if (verb == QLatin1String("quit") || verb == QLatin1String("exit")) {
        QCoreApplication::quit();
        return;
    }
    if (verb == QLatin1String("help")) {
        say(
            QStringLiteral("commands: silent N | speak N | start N [CODE] | abort N | status [N] | "
                           "unplug [MS] | counts | quit"));
        return;
    }
    if (verb == QLatin1String("unplug")) {
        const int ms = w.size() > 1 ? slot : kUnplugMs;
        if ((w.size() > 1 && !ok) || ms < 0) {
            say(QStringLiteral("error unplug wants milliseconds, not '%1'").arg(w.value(1)));
            return;
        }
        unplug(ms);
        return;
    }
    if (verb == QLatin1String("counts")) {
        say(QStringLiteral(
                "counts replies=%1 noise=%2 garbage=%3 cut=%4 silent=%5 unplugs=%6 refused=%7")
                .arg(counts_.replies)
                .arg(counts_.noise)
                .arg(counts_.garbage)
                .arg(counts_.cut)
                .arg(counts_.silent)
                .arg(counts_.unplugs)
                .arg(counts_.refused));
        return;
    }
    if (verb == QLatin1String("status") && w.size() == 1) {
        for (const auto& [s, c] : controllers_) runCommand(QStringLiteral("status %1").arg(s));
        return;
    }
    const auto it = ok ? controllers_.find(slot) : controllers_.end();
    if (it == controllers_.end()) {
        say(QStringLiteral("error no controller in slot '%1'").arg(w.value(1)));
        return;
    }
    Controller& c = *it->second;
    const double t = now();
    if (verb == QLatin1String("silent")) {
        opt_.silent.insert(slot);
    } else if (verb == QLatin1String("speak")) {
        opt_.silent.erase(slot);
    } else if (verb == QLatin1String("start") || verb == QLatin1String("abort")) {
        const int code =
            verb == QLatin1String("abort") ? kAbortCode : w.value(2, QStringLiteral("1")).toInt();
        // A fresh command, then cleared, as the program sends one.
        c.command(0, 0, t);
        c.command(code, 0, t);
        c.command(0, 0, t);
        logEvents(slot, c);
    } else if (verb != QLatin1String("status")) {
        say(QStringLiteral("error unknown command '%1'").arg(verb));
        return;
    }
    const Values v = c.values(t);
    say(QStringLiteral("status slot=%1 model=%2 status=%3 phase=%4 temp=%5 inner=%6 outer=%7 "
                       "humidity=%8 setpoint=%9%10")
            .arg(slot)
            .arg(c.model().code)
            .arg(c.status())
            .arg(c.phase())
            .arg(v.temp, 0, 'f', 1)
            .arg(v.inner, 0, 'f', 2)
            .arg(v.outer, 0, 'f', 2)
            .arg(v.humidity, 0, 'f', 0)
            .arg(c.setpoint(), 0, 'f', 1)
            .arg(opt_.silent.count(slot) ? QStringLiteral(" silent") : QString()));
}

}  // namespace sim
