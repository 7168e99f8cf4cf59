#pragma once
// One writer per data folder. The program that writes records and the trail into a folder
// holds the file zuno.lock in it while it runs: made with O_CREAT|O_EXCL (atomic on a local
// disk and on network shares alike), holding who took it, and kept open with an
// open-file-description lock on it. The lock file's time is renewed every minute.
//
// A lock file found in place belongs to a live program, unless
// - its fcntl lock can be taken (not proof on its own: some shares grant every lock), and
// - it was made on this machine (machine id) in an earlier boot, or by a process that is
//   gone (pid absent, or reused by a process started at another time); or it was made on
//   another machine and not renewed for kStaleAfterSeconds by the share's own clock (the
//   time of a file just written there), as a station that crashed or lost the share.
// A stale file is moved aside under a name of its own, checked to be the file judged, and
// removed; then the folder is taken as a free one.
//
// While a folder is wanted but not held (taken by another station, or its lock file could
// not be made), AppendDurable refuses files in it: records and trail lines wait in memory,
// as for a folder that refuses writes, and the lock is tried again every minute.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// Who holds a folder, as its lock file says.
struct FolderHolder {
    QString station;  // host name
    QString prefix;   // the program's prefix folder there
    qint64 pid = 0;
    QDateTime since;  // invalid when the file said nothing readable
    QString machine, boot;
    qint64 processStart = 0;  // clock ticks after boot, from /proc/<pid>/stat
};

enum class LockOutcome {
    Held,    // this program holds the folder (now or already)
    Busy,    // another program holds it: `holder` says which
    Failed,  // no lock file could be made or read: `cause` says why
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::Failed;
    FolderHolder holder;
    QString cause;
    // A stale lock file moved aside on the way: whose it was.
    std::optional<FolderHolder> takenOver;
};

inline constexpr int kStaleAfterSeconds = 300;
inline const QString kFolderLockName = QStringLiteral("zuno.lock");

// Wants the folder (a real path) and tries to take it. The folder is made when missing.
// Wanted and not held, it refuses writes and is tried again every minute.
LockAttempt LockFolder(const QString& folder);
// Gives the folder up: its lock file is removed when it is still ours.
void UnlockFolder(const QString& folder);
void UnlockAllFolders();
bool FolderHeld(const QString& folder);
// Whether files may be written in the folder: false while it is wanted and not held.
bool FolderWritable(const QString& folder);
// Renews every folder held and tries again every folder wanted (the minute timer does it;
// tests call it).
void RefreshFolderLocks();
// Called when a folder wanted turns out held by another program (at a retry or when a
// renewal finds its lock file replaced).
void SetFolderTakenNotice(std::function<void(const QString& folder, const FolderHolder&)> notice);

// "pelo Zuno da estação PC-2 (prefixo /home/ana/.zuno, processo 4711), desde 13/12/26 10:04"
QString HolderText(const FolderHolder& holder);

// This program as a lock file names it.
FolderHolder ThisProgram();

}  // namespace platform
