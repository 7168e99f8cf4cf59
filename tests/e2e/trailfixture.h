#pragma once
// The audit trail as the program leaves it on disk: the journal files of a folder read
// back line by line, each as "event | subject | details" (time and hash left off).
#include <QDir>
#include <QFile>
#include <QStringList>
#include <string>

#include "platform/journal.h"
#include "platform/paths.h"

namespace trail {

inline QStringList lines(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("auditoria-*.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.isEmpty()) continue;
            const QString line = QString::fromUtf8(raw);
            const qsizetype first = line.indexOf(QLatin1String(" | "));
            const qsizetype last = line.lastIndexOf(QLatin1String(" | "));
            out << line.mid(first + 3, last - first - 3);
        }
    }
    return out;
}

// The folder the program journals to now.
inline QString folder() {
    return QDir::cleanPath(platform::resolvePath(platform::JournalFolder()));
}

inline QStringList lines() {
    return lines(folder());
}

// Lines one a row, as a failed comparison shows them.
inline std::string text(const QStringList& lines) {
    return ("\n" + lines.join('\n')).toStdString();
}

}  // namespace trail
