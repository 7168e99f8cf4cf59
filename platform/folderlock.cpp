/*
 * Keeps, for each folder this program wants, a lock file made exclusively in it and held open, and
 * answers whether writes there are allowed. LockFolder enters the folder in the wanted table and
 * calls take, which creates the lock file or reads the one found, judges it through lockedByOther,
 * stale and folderNow, and moves a stale one aside before trying again. A minute timer calls
 * RefreshFolderLocks, which touches each held file while it is still the one opened and retries
 * every folder not held, telling the notice of each new holder once. UnlockFolder and
 * UnlockAllFolders remove files still ours and stop the timer once nothing is wanted.
 */
#include "platform/folderlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <QTimer>
#include <cerrno>

#include "platform/paths.h"

namespace platform {

namespace {

// One entry of the wanted table; fd and held move together: take sets both, while release and a
// renewal that finds its file replaced clear both.
struct Wanted {
    QString folder;  // as given, cleaned
    // Filled by take after the folder is made, so it stays empty for an entry never tried;
    // LockFolder and FolderWritable match other paths to the same folder against it.
    QString real;    // canonical when the folder exists
    int fd = -1;     // the lock file, open while held
    bool held = false;
    // RefreshFolderLocks compares the holder text against this, so the same holder is not told
    // again each minute; take clears it once the folder is held.
    QString toldBusy;  // the holder last told, so that a retry tells each one once
};

// Keys come from clean, so "/data/./x/" and "/data/x" share one entry; paths through links are
// told apart only by `real`.
QHash<QString, Wanted> wanted;  // by the folder as given, cleaned
std::function<void(const QString&, const FolderHolder&)> takenNotice;
// Parented to the application object, made once by startTimer and afterwards only started and
// stopped.
QTimer* minuteTimer = nullptr;

// Made absolute, then cleaned, without resolving links: "rel/../d" seen from /home becomes
// "/home/d".
QString clean(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString lockPath(const QString& folder) {
    return folder + QLatin1Char('/') + kFolderLockName;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Ticks after boot at which a process started (field 22 of /proc/<pid>/stat); 0 unknown.
qint64 processStart(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');  // the name may hold blanks
    if (close < 0) return 0;
    // Skipping the parenthesis and the blank after it starts the list at field 3, so index 19 is
    // field 3 + 19 = 22; a shorter line gives 0.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toLongLong() : 0;  // field 22 of the whole line
}

// parse splits the file at '\n', so a value holding one would end its field early and start a
// bogus line.
QString oneLine(QString s) {
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// One "key=value" line per field, in UTF-8; the keys are the ones parse looks for, and a key
// changed in only one of the two leaves that field at its default when read.
QByteArray contentOf(const FolderHolder& h) {
    QString text;
    const auto field = [&text](const char* key, const QString& value) {
        text += QString::fromUtf8(key) + QLatin1Char('=') + oneLine(value) + QLatin1Char('\n');
    };
    field("estação", h.station);
    field("prefixo", h.prefix);
    field("processo", QString::number(h.pid));
    field("início do processo", QString::number(h.processStart));
    field("máquina", h.machine);
    field("boot", h.boot);
    // Written with its own UTC offset, so a station in another zone reads the same instant; parse
    // turns it back to local time.
    field("desde", h.since.toOffsetFromUtc(h.since.offsetFromUtc()).toString(Qt::ISODate));
    return text.toUtf8();
}

// Each line is split at its first '=', so a value may hold '='; lines without one and unknown keys
// are skipped, and a missing field keeps its default (pid 0, since invalid), which stale and
// HolderText treat as unknown.
FolderHolder parse(const QByteArray& bytes) {
    FolderHolder h;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QStringLiteral("estação"))
            h.station = value;
        else if (key == QStringLiteral("prefixo"))
            h.prefix = value;
        else if (key == QStringLiteral("processo"))
            h.pid = value.toLongLong();
        else if (key == QStringLiteral("início do processo"))
            h.processStart = value.toLongLong();
        else if (key == QStringLiteral("máquina"))
            h.machine = value;
        else if (key == QStringLiteral("boot"))
            h.boot = value;
        else if (key == QStringLiteral("desde"))
            h.since = QDateTime::fromString(value, Qt::ISODate).toLocalTime();
    }
    return h;
}

// A lock of a live program on the file, as the file system reports it.
bool lockedByOther(int fd) {
    // A zero-initialised flock has start and length 0, which asks about the whole file; a fresh
    // descriptor is passed, so a lock found belongs to some other open of the file.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;  // no evidence either way
    return fl.l_type != F_UNLCK;
}

// Now by the folder's own clock (a share's server stamps its files): the time of a file
// just made there; this machine's clock when none can be made.
qint64 folderNow(const QString& folder) {
    // mkstemp replaces the XXXXXX with a name of its own and creates that file, so its
    // modification time is stamped by the same clock that stamps the lock file.
    QByteArray name = encoded(folder + QStringLiteral("/.zuno-relogio-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return QDateTime::currentSecsSinceEpoch();
    struct stat st {};
    const bool stamped = ::fstat(fd, &st) == 0;
    ::close(fd);
    ::unlink(name.constData());
    return stamped ? qint64(st.st_mtime) : QDateTime::currentSecsSinceEpoch();
}

// Whether the program a lock file names is gone.
bool stale(const QString& folder, const FolderHolder& h, qint64 fileTime) {
    // On the same machine the pid decides: another boot id, our own pid and start time, a pid with
    // no process, or a pid now started at another time make it stale. Without a machine id, or
    // with pid 0, the time rule decides: with the folder's clock at 1000 and the file stamped at
    // 650, 350 > 300 is stale, while 900 gives 100 and stays alive.
    const FolderHolder me = ThisProgram();
    if (!h.machine.isEmpty() && h.machine == me.machine) {
        if (!h.boot.isEmpty() && h.boot != me.boot) return true;
        if (h.pid > 0) {
            if (h.pid == me.pid && h.processStart == me.processStart)
                return true;  // ours, no longer held: left by an earlier call
            // Signal 0 only tests for the process; EPERM means one exists under another user, so
            // only ESRCH counts as gone.
            if (::kill(pid_t(h.pid), 0) != 0 && errno == ESRCH) return true;
            const qint64 started = processStart(h.pid);
            // A start time unknown on either side (0) keeps the file alive: recorded 5000 against
            // 7200 is stale, while an unreadable /proc entry gives 0 and the holder is taken as
            // live.
            return h.processStart != 0 && started != 0 && started != h.processStart;
        }
    }
    // Another machine (or a file cut short): alive while its time is renewed.
    return folderNow(folder) - fileTime > kStaleAfterSeconds;
}

// Makes a created or removed directory entry durable; a failure is ignored, so it never undoes a
// lock already written.
void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves a lock file judged stale out of the way; another program may have done it first,
// and may have made a fresh one since: that one is put back.
void moveAside(const QString& folder, const QByteArray& judged) {
    // With the pid it gives each aside name its own number, so two moves by this process never
    // collide.
    static int serial = 0;
    const QString aside = folder + QStringLiteral("/%1.%2-%3.velho")
                                       .arg(kFolderLockName)
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(++serial);
    const QByteArray from = encoded(lockPath(folder)), to = encoded(aside);
    // The rename is atomic: when another program moved the file first, it fails and nothing else
    // is done.
    if (::rename(from.constData(), to.constData()) != 0) return;
    QFile moved(aside);
    // Reads the same 4096 bytes take judged; a difference means a fresh lock file made after the
    // judgement, which link puts back under the lock name (link refuses when a newer file holds it
    // already). The aside name is removed either way.
    const bool same = moved.open(QIODevice::ReadOnly) && moved.read(4096) == judged;
    moved.close();
    if (!same) [[maybe_unused]]
        const int back = ::link(to.constData(), from.constData());
    ::unlink(to.constData());
}

// qt_error_string gives the system's text for the errno.
LockAttempt failed(int error) {
    LockAttempt a;
    a.outcome = LockOutcome::Failed;
    a.cause = qt_error_string(error);
    return a;
}

// O_EXCL settles a race, as only one of the programs trying at once creates the file. Its content
// is written and synced before the fcntl lock and the folder sync, and on a write or sync failure
// the file is removed so no half-written lock stays. Each of at most four rounds makes the file,
// reports Busy, or moves a stale file aside and tries again.
LockAttempt take(Wanted& w) {
    LockAttempt a;
    // mkpath may fail without setting errno; EACCES is then reported.
    errno = 0;
    if (!QDir().mkpath(w.folder)) return failed(errno != 0 ? errno : EACCES);
    // Taken after mkpath, when the folder exists and can be resolved.
    w.real = QFileInfo(w.folder).canonicalFilePath();
    const QByteArray path = encoded(lockPath(w.folder));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            FolderHolder me = ThisProgram();
            me.since = QDateTime::currentDateTime();
            const QByteArray content = contentOf(me);
            // A short write counts as a failure, like an error.
            if (::write(fd, content.constData(), size_t(content.size())) != content.size() ||
                ::fsync(fd) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(path.constData());
                return failed(error);
            }
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &fl);  // a share without locks still has the file
            syncFolder(w.folder);
            w.fd = fd;
            w.held = true;
            w.toldBusy.clear();
            a.outcome = LockOutcome::Held;
            return a;
        }
        if (errno != EEXIST) return failed(errno);
        const int rfd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (rfd < 0) {
            if (errno == ENOENT) continue;  // removed meanwhile
            return failed(errno);
        }
        QByteArray bytes;
        {
            QFile reader;
            // DontCloseHandle leaves rfd open for fstat and lockedByOther below, though the reader
            // ends with the block.
            if (reader.open(rfd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                bytes = reader.read(4096);
        }
        struct stat st {};
        const bool statted = ::fstat(rfd, &st) == 0;
        const bool live = lockedByOther(rfd);
        ::close(rfd);
        a.holder = parse(bytes);
        // Taking over needs all three: no live fcntl lock, a known modification time of the file
        // read, and stale.
        if (live || !statted || !stale(w.folder, a.holder, qint64(st.st_mtime))) {
            a.outcome = LockOutcome::Busy;
            return a;
        }
        // a.holder keeps the same holder too, even when a later round ends Held.
        a.takenOver = a.holder;
        moveAside(w.folder, bytes);
    }
    a.outcome = LockOutcome::Busy;  // taken and left again and again meanwhile
    return a;
}

// Unlinks only while the name still leads to the file this program opened (same device and inode),
// so a lock file another program made after judging ours stale is left; the descriptor is closed
// either way.
void release(Wanted& w) {
    if (w.fd < 0) return;
    struct stat mine {
    }, there{};
    const QByteArray path = encoded(lockPath(w.folder));
    if (::fstat(w.fd, &mine) == 0 && ::stat(path.constData(), &there) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlink(path.constData());
    ::close(w.fd);  // the fcntl lock goes with it
    w.fd = -1;
    w.held = false;
}

// Without an application object there is no parent, so no timer and no retries every minute.
void startTimer() {
    if (minuteTimer || !QCoreApplication::instance()) return;
    minuteTimer = new QTimer(QCoreApplication::instance());
    minuteTimer->setInterval(60000);
    QObject::connect(minuteTimer, &QTimer::timeout, [] { RefreshFolderLocks(); });
}

}  // namespace

// since stays invalid here; take sets it just before writing.
FolderHolder ThisProgram() {
    FolderHolder me;
    me.station = QSysInfo::machineHostName();
    me.prefix = prefix();
    me.pid = QCoreApplication::applicationPid();
    me.processStart = processStart(me.pid);
    me.machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    me.boot = QString::fromLatin1(QSysInfo::bootUniqueId());
    return me;
}

LockAttempt LockFolder(const QString& folder) {
    // The canonical path is empty when the folder does not exist, and then no other entry is
    // matched. A match answers Held without entering the path.
    const QString key = clean(folder);
    // The folder already held by this program under another path.
    if (const QString real = QFileInfo(key).canonicalFilePath(); !real.isEmpty())
        for (const Wanted& other : std::as_const(wanted))
            if (other.held && other.real == real && other.folder != key) {
                LockAttempt a;
                a.outcome = LockOutcome::Held;
                return a;
            }
    // The entry is added before take, so a Busy or Failed first try still leaves the folder wanted
    // and its writes refused.
    Wanted& w = wanted[key];
    w.folder = key;
    startTimer();
    if (minuteTimer && !minuteTimer->isActive()) minuteTimer->start();
    if (w.held) {
        LockAttempt a;
        a.outcome = LockOutcome::Held;
        return a;
    }
    LockAttempt a = take(w);
    // Recording the holder told now keeps the next retry from telling the notice of it again.
    if (a.outcome == LockOutcome::Busy) w.toldBusy = HolderText(a.holder);
    return a;
}

// Only the cleaned path given to LockFolder finds the entry; another path to the same folder does
// nothing.
void UnlockFolder(const QString& folder) {
    const auto it = wanted.find(clean(folder));
    if (it == wanted.end()) return;
    release(*it);
    wanted.erase(it);
    if (wanted.isEmpty() && minuteTimer) minuteTimer->stop();
}

void UnlockAllFolders() {
    for (Wanted& w : wanted) release(w);
    wanted.clear();
    if (minuteTimer) minuteTimer->stop();
}

bool FolderHeld(const QString& folder) {
    const auto it = wanted.constFind(clean(folder));
    return it != wanted.constEnd() && it->held;
}

// Nothing wanted allows every folder. A wanted path answers by its held flag, another path to a
// wanted folder by the entry it resolves to (with /data linked to a wanted, unheld /mnt/x, /data
// gives false), and a folder not wanted is writable.
bool FolderWritable(const QString& folder) {
    if (wanted.isEmpty()) return true;
    const QString key = clean(folder);
    if (const auto it = wanted.constFind(key); it != wanted.constEnd()) return it->held;
    // The same folder reached by another path (a drive's link, a link in the path).
    const QString real = QFileInfo(key).canonicalFilePath();
    if (real.isEmpty()) return true;
    // Only entries tried at least once have `real`; the first match decides.
    for (const Wanted& w : wanted)
        if (w.real == real) return w.held;
    return true;
}

// Notices are gathered and called after the loop, so the table is not being iterated while a
// notice runs.
void RefreshFolderLocks() {
    QList<std::pair<QString, FolderHolder>> told;
    for (Wanted& w : wanted) {
        if (w.held) {
            struct stat mine {
            }, there{};
            const QByteArray path = encoded(lockPath(w.folder));
            // The same check as release; futimens with null sets the file's times to now, which
            // keeps it from going stale.
            if (::fstat(w.fd, &mine) == 0 && ::stat(path.constData(), &there) == 0 &&
                mine.st_dev == there.st_dev && mine.st_ino == there.st_ino) {
                ::futimens(w.fd, nullptr);  // now, by the folder's clock on a share
                continue;
            }
            // Removed, or replaced by another program judging ours stale.
            ::close(w.fd);
            // The file is no longer ours; closing dropped the fcntl lock, and take below tries at
            // once to get the folder back.
            w.fd = -1;
            w.held = false;
        }
        // Held and Failed are not told; a Busy is told only when its holder text differs from the
        // last one told.
        const LockAttempt a = take(w);
        if (a.outcome != LockOutcome::Busy) continue;
        const QString text = HolderText(a.holder);
        if (text == w.toldBusy) continue;
        w.toldBusy = text;
        told.append({w.folder, a.holder});
    }
    if (takenNotice)
        for (const auto& [folder, holder] : told) takenNotice(folder, holder);
}

void SetFolderTakenNotice(std::function<void(const QString&, const FolderHolder&)> notice) {
    takenNotice = std::move(notice);
}

// With neither station nor pid known the holder is unnamed; a missing station or prefix shows as
// "?", and since only when valid.
QString HolderText(const FolderHolder& h) {
    if (h.station.isEmpty() && h.pid == 0) return QStringLiteral("por outro programa");
    QString text = QStringLiteral("pelo Zuno da estação %1 (prefixo %2, processo %3)")
                       .arg(h.station.isEmpty() ? QStringLiteral("?") : h.station,
                            h.prefix.isEmpty() ? QStringLiteral("?") : h.prefix)
                       .arg(h.pid);
    if (h.since.isValid())
        text +=
            QStringLiteral(", desde %1").arg(h.since.toString(QStringLiteral("dd/MM/yy hh:mm")));
    return text;
}

}  // namespace platform
