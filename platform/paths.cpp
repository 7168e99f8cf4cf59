#include "platform/paths.h"

#include "platform/component.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString prefix() {
    const QString env = qEnvironmentVariable("ZUNO_PREFIX");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.zuno");
}

static void linkPort(const QString& link, const QString& target) {
    QFileInfo info(link);
    if (info.exists() || info.isSymLink()) return;
    QFile::link(target, link);
}

void preparePrefix() {
    const QString root = prefix();
    QDir().mkpath(root + QStringLiteral("/drive_c/ZUNO"));
    QDir().mkpath(root + QStringLiteral("/dosdevices"));
    linkPort(comDevice(1), QStringLiteral("/dev/ttyS0"));
    linkPort(comDevice(2), QStringLiteral("/dev/ttyS1"));
    // As an installer would: the component libraries shipped beside the program.
    platform::registerComponentsBesideExecutable();
}

// Finds each component of a relative path below base, matching case only where the
// exact name is missing.
static QString matchCase(const QString& base, const QStringList& parts) {
    QString path = base;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QStringLiteral(".")) continue;
        const QString exact = path + '/' + part;
        if (QFileInfo::exists(exact) || part == QStringLiteral("..")) {
            path = exact;
            continue;
        }
        QString found;
        const QStringList entries =
            QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& e : entries)
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        path += '/' + (found.isEmpty() ? part : found);
    }
    return path;
}

QChar driveOf(const QString& programPath) {
    const bool drive = programPath.size() >= 2 && programPath[1] == ':' &&
                       programPath[0].toUpper() >= 'A' && programPath[0].toUpper() <= 'Z';
    return drive ? programPath[0].toUpper() : QChar();
}

QString driveLink(QChar drive) {
    return prefix() + QStringLiteral("/dosdevices/") + drive.toLower() + ':';
}

static QString driveFolder(QChar drive) {
    return drive == 'C' ? prefix() + QStringLiteral("/drive_c") : driveLink(drive);
}

bool driveAvailable(QChar drive) {
    return drive == 'C' || QFileInfo(driveLink(drive)).isDir();
}

QString resolvePath(const QString& programPath) {
    const QChar drive = driveOf(programPath);
    if (drive.isNull()) return programPath;
    const QStringList parts = programPath.mid(2).replace('\\', '/').split('/');
    const QFileInfo link(driveFolder(drive));
    // No link: a path below a file, where every open and mkdir fails (ENOTDIR). Writers
    // then keep their records and say so; nothing lands in the working folder.
    if (drive != 'C' && !link.exists() && !link.isSymLink())
        return QStringLiteral("/dev/null/") + drive + ':' + parts.join('/');
    return matchCase(link.filePath(), parts);
}

QString comDevice(int port) {
    return prefix() + QStringLiteral("/dosdevices/com") + QString::number(port);
}

}  // namespace platform
