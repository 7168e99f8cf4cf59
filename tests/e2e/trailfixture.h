#pragma once
// The audit trail as the program leaves it on disk: the journal files of a folder read
// back line by line, each as "event | subject | details" (time and hash left off).
#include <QDir>
#include <QFile>
#include <QStringList>
#include <string>

#include "audit/entry.h"
#include "audit/journal.h"
#include "audit/verify.h"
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
            const auto p = audit::Parse(raw);
            out << (p ? p->entry.event + QLatin1String(" | ") + p->entry.subject +
                            QLatin1String(" | ") + p->entry.details.toString()
                      : QStringLiteral("(linha ilegível) ") + QString::fromUtf8(raw));
        }
    }
    return out;
}

// The folder the program journals to now.
inline QString folder() {
    return QDir::cleanPath(platform::resolvePath(audit::JournalFolder()));
}

inline QStringList lines() {
    return lines(folder());
}

// Lines one a row, as a failed comparison shows them.
inline std::string text(const QStringList& lines) {
    return ("\n" + lines.join('\n')).toStdString();
}

}  // namespace trail
