#pragma once
// Files that take whole records and keep them through a power cut: what a write adds
// is on the disk entirely, or not at all.
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// One such file as its writer knows it.
struct DurableFile {
    QString path;          // on the disk
    bool created = false;  // made by this writer (and not found gone since)
    qint64 size = 0;       // bytes of this writer's, synced to the disk
};

enum class DurableResult {
    Written,    // every byte synced; size grew by them
    NameTaken,  // creating: a file of that name is there already, left alone
    Vanished,   // the file made earlier is gone, or its folder is: nothing written,
                // `created` cleared, `size` still tells what the lost file held
    Failed,     // nothing counted; the file holds no byte of this write
};

// Adds bytes at the end of what the file holds. A file not yet created is created
// with its missing folders, never in place of an existing one. Bytes beyond `size`
// (a record cut short by an earlier failure) are cut off first. The file is synced,
// and while it holds nothing counted yet, so is its folder. On any failure the file
// is cut back and `size` stays. A folder this program wants and another holds
// (folderlock.h) fails every write.
DurableResult AppendDurable(DurableFile& file, const QByteArray& bytes);

// Replaces the file at `path` whole: the bytes go to a new file beside it, synced, which
// then takes the name, and the folder is synced. A power cut or a full disk leaves the old
// file or the new one, never a mix; the folders missing are made. On failure `cause` says
// why, in the system's words ("File too large").
bool ReplaceWhole(const QString& path, const QByteArray& bytes, QString* cause = nullptr);
// The same last steps for a file already written beside its name (a printed PDF).
bool PutInPlace(const QString& written, const QString& path, QString* cause = nullptr);

// Takes back what the file holds beyond `size` (bytes of this writer's that must not stay),
// synced; false when the file could not be cut.
bool CutDurable(DurableFile& file, qint64 size);

// Whether a folder takes files: made with its missing folders, then a file created in it,
// written, synced and removed. Empty when it does; otherwise why not (the system's words).
QString ProbeFolder(const QString& folder);

// The steps of a write, for tests that act out a disk failing between two of them.
enum class DurableStep { MakeFolder, Create, Cut, Write, SyncFile, SyncFolder };
// Called before each step; true makes it fail (a failing Write puts half of the bytes
// down first, as a full disk does). An empty function restores normal running.
void SetDurableFault(std::function<bool(DurableStep)> fault);

}  // namespace platform
