/*
 * Writes files so that whatever is reported written has reached the disk: each write path syncs
 * the file and, where a name may be new, its folder. AppendDurable grows a file tracked by a
 * DurableFile, ReplaceWhole writes a sibling file and renames it over the target through
 * PutInPlace, CutDurable shortens a file, and ProbeFolder tests whether a folder accepts synced
 * writes. SetDurableFault installs a hook consulted at each DurableStep, letting tests fail any
 * step as a real error would.
 */
#include "platform/durablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "platform/folderlock.h"

namespace platform {

namespace {

// Empty by default, so fails() returns false and every step runs for real.
std::function<bool(DurableStep)> injectedFault;

bool fails(DurableStep step) {
    return injectedFault && injectedFault(step);
}

// A new name in a folder reaches the disk with the folder. Some file systems cannot
// sync a folder; that is no failure.
bool syncFolder(const QString& folder) {
    if (fails(DurableStep::SyncFolder)) return false;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may not be opened for reading counts as synced rather than failed.
    if (fd < 0) return errno == EACCES;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return ok;
}

// Makes the missing folders of a path, each one synced into its parent.
bool makeFolders(const QString& folder) {
    QStringList missing;
    // Walks up until an existing folder or the root; prepending keeps the missing list top-down,
    // e.g. a/b/c with only a present gives a/b, then a/b/c.
    for (QString d = QDir::cleanPath(folder); !QFileInfo::exists(d);) {
        missing.prepend(d);
        const QString up = QFileInfo(d).absolutePath();
        if (up == d) break;
        d = up;
    }
    for (const QString& d : missing) {
        if (fails(DurableStep::MakeFolder)) return false;
        // EEXIST is accepted because another process may make the same folder in between.
        if (::mkdir(QFile::encodeName(d).constData(), 0777) != 0 && errno != EEXIST) return false;
        if (!syncFolder(QFileInfo(d).absolutePath())) return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // An injected Write fault writes half the bytes first, so the file is left torn as after a
    // real failed write.
    if (fails(DurableStep::Write)) {
        [[maybe_unused]] const ssize_t n = ::write(fd, p, size_t(left / 2));
        return false;
    }
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

// Writes at the end recorded in file.size rather than at the file's own end, so bytes left by an
// earlier failed append are overwritten.
DurableResult AppendDurable(DurableFile& file, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(file.path);
    const QString folder = QFileInfo(file.path).absolutePath();
    // A folder held by another program takes nothing from this one.
    if (!FolderWritable(folder)) return DurableResult::Failed;
    int fd = -1;
    if (!file.created) {
        if (!makeFolders(folder) || fails(DurableStep::Create)) return DurableResult::Failed;
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // An existing name gives NameTaken so the caller can choose another; the folders were
        // already made.
        if (fd < 0) return errno == EEXIST ? DurableResult::NameTaken : DurableResult::Failed;
        file.created = true;
        file.size = 0;
    } else {
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            // ENOENT: the file or a folder above it is gone. A file in a folder's place
            // (ENOTDIR) or a refusal is waited out.
            if (errno != ENOENT) return DurableResult::Failed;
            // Clearing created makes the next call create the file afresh.
            file.created = false;
            return DurableResult::Vanished;
        }
    }

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return DurableResult::Failed;
    }
    // Ours ends at `size`, or earlier if someone cut the file.
    const qint64 base = std::min<qint64>(st.st_size, file.size);
    bool ok = true;
    if (st.st_size > base) ok = !fails(DurableStep::Cut) && ::ftruncate(fd, base) == 0;
    ok = ok && ::lseek(fd, base, SEEK_SET) == base && writeAll(fd, bytes) &&
         !fails(DurableStep::SyncFile) && ::fsync(fd) == 0;
    // Writing from offset zero may follow a new name, so the folder is synced too.
    if (ok && base == 0) ok = syncFolder(folder);
    if (!ok) {
        // A failed append is cut back to base so no torn tail stays, and file.size is left
        // unchanged.
        if (!fails(DurableStep::Cut) && ::ftruncate(fd, base) == 0) ::fsync(fd);
        ::close(fd);
        return DurableResult::Failed;
    }
    // Closing after fsync loses nothing; a failure here still leaves the bytes synced.
    ::close(fd);
    file.size = base + bytes.size();
    return DurableResult::Written;
}

namespace {

bool failedWith(int error, QString* cause) {
    // An error of zero becomes EIO so the cause never reads as success.
    if (cause) *cause = qt_error_string(error != 0 ? error : EIO);
    return false;
}

}  // namespace

bool ReplaceWhole(const QString& path, const QByteArray& bytes, QString* cause) {
    // The new bytes go to a sibling file first, so the target keeps its old content until the
    // rename.
    const QString fresh = path + QStringLiteral(".novo");
    const QByteArray freshName = QFile::encodeName(fresh);
    if (!makeFolders(QFileInfo(path).absolutePath())) return failedWith(errno, cause);
    ::unlink(freshName.constData());  // left by a crash
    if (fails(DurableStep::Create)) return failedWith(EIO, cause);
    const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failedWith(errno, cause);
    // Cleared so a failure that sets no errno, such as an injected fault, reaches failedWith as
    // zero and is reported as EIO.
    errno = 0;
    const bool written = writeAll(fd, bytes) && !fails(DurableStep::SyncFile) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(freshName.constData());
        return failedWith(error, cause);
    }
    if (PutInPlace(fresh, path, cause)) return true;
    ::unlink(freshName.constData());
    return false;
}

bool PutInPlace(const QString& written, const QString& path, QString* cause) {
    const QByteArray from = QFile::encodeName(written);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failedWith(errno, cause);
    // Synced here as well, so a file written by any caller is on disk before its name replaces the
    // target.
    const bool synced = !fails(DurableStep::SyncFile) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) return failedWith(error, cause);
    if (::rename(from.constData(), QFile::encodeName(path).constData()) != 0)
        return failedWith(errno, cause);
    // The new name reaches the disk with its folder; the file is in place either way.
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

bool CutDurable(DurableFile& file, qint64 size) {
    if (fails(DurableStep::Cut)) return false;
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool cut = ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // The record only shrinks: cutting beyond the recorded end leaves file.size as it was.
    if (cut) file.size = std::min(file.size, size);
    return cut;
}

QString ProbeFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (!makeFolders(clean)) return qt_error_string(errno);
    // mkstemp fills the X's with a unique suffix, so probes running at once do not collide.
    QByteArray name = QFile::encodeName(clean + QStringLiteral("/.zuno-prova-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return qt_error_string(errno);
    static const QByteArray kProbe("zuno\r\n");
    const bool written = writeAll(fd, kProbe) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    const bool removed = ::unlink(name.constData()) == 0;
    const int removeError = errno;
    // Removal is tried whatever the write did; a write error is reported ahead of a removal error.
    if (!written) return qt_error_string(writeError);
    if (!removed) return qt_error_string(removeError);
    // Empty text means the folder took a new name, synced data and a removal.
    if (!syncFolder(clean)) return qt_error_string(errno);
    return {};
}

void SetDurableFault(std::function<bool(DurableStep)> fault) {
    // An empty function turns injection off.
    injectedFault = std::move(fault);
}

}  // namespace platform
