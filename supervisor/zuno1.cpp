/*
 * Manages the configuration file. An unreadable file is moved aside under a free name and the
 * operator is told; otherwise the file is rewritten whole and, once the audit folder is known, the
 * write is journalled with a hash. A mark file in the prefix flags a factory password still in
 * use. The poll interval in use is also kept here and forwarded, scaled by PollSpeedup, to the
 * timer setter the main window registered.
 */
#include "supervisor/zuno1.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "audit/entry.h"
#include "audit/journal.h"
#include "platform/dialogs.h"
#include "platform/durablefile.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "supervisor/audit.h"
#include "supervisor/cycles.h"

namespace ZUNO1 {

void KeepUnreadableConfig(const QString& why) {
    // Kept under a free name beside it, as the installation it held may be needed again.
    const QString source = platform::resolvePath(kConfigPath);
    QString kept;
    QString keptCause;
    // Stops at the first rename that succeeds or fails; a failed rename ends the search instead of
    // trying the next name. For example, n=1 gives ZUNO-ILEGIVEL.CFG and n=2 gives
    // ZUNO-ILEGIVEL-2.CFG.
    for (int n = 1; kept.isEmpty() && keptCause.isEmpty(); ++n) {
        const QString name = QStringLiteral("C:\\ZUNO\\ZUNO-ILEGIVEL%1.CFG")
                                 .arg(n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QFileInfo target(platform::resolvePath(name));
        // exists() follows links, so a dangling symlink reads as absent; isSymLink() keeps such a
        // name from being taken too.
        if (target.exists() || target.isSymLink()) continue;
        QFile file(source);
        if (file.rename(target.filePath()))
            kept = name;
        else
            keptCause = file.errorString();
    }
    QString where;
    if (kept.isEmpty())
        where = QStringLiteral(
                    "O arquivo com defeito não pôde ser guardado (%1) e será "
                    "substituído.")
                    .arg(keptCause);
    else
        where = QStringLiteral("O arquivo com defeito foi guardado como %1.").arg(kept);
    platform::MsgBox(
        QStringLiteral("O arquivo de configuração %1 não pôde ser lido: %2.\n\n"
                       "Os controladores instalados, a porta serial, a senha de acesso e a pasta "
                       "dos dados voltam aos valores iniciais: nenhum controlador instalado, "
                       "senha de fábrica, pasta C:\\ZUNO\\. %3\n\n"
                       "Refaça a instalação em \"Configuração\", \"Controladores\" e escolha a "
                       "pasta dos dados em \"Configuração\", \"Caminho\".")
            .arg(kConfigPath, why, where),
        platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
}

namespace {

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

QString ConfigFileHash() {
    QFile f(platform::resolvePath(kConfigPath));
    // An absent or unopenable file gives an empty string, with no hash to compare.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return sha256(f.readAll());
}

bool GravaConfig() {
    QString cause;
    const QByteArray text = ConfigText();
    // The hash journalled below is of the bytes handed to ReplaceWhole, not of a re-read of the
    // disk.
    const bool saved = platform::ReplaceWhole(platform::resolvePath(kConfigPath), text, &cause);
    // Before the trail opens, its start line carries the hash.
    if (saved && !audit::JournalFolder().isEmpty())
        audit::Event(audit::event::ConfigWritten, 0,
                     audit::Details().add(audit::field::Sha256, sha256(text)).toString());
    if (!saved) {
        platform::MsgBox(QStringLiteral("Não foi possível gravar a configuração em %1 (%2).\n"
                                        "As alterações não foram salvas.")
                             .arg(kConfigPath, cause),
                         platform::Buttons::Ok, platform::Icon::Warning, kMainTitle);
    }
    return saved;
}

namespace {
QString factoryMark() {
    return platform::prefix() + QStringLiteral("/senha-de-fabrica");
}
}  // namespace

void MarkFactoryPassword() {
    QFile mark(factoryMark());
    // An existing mark is left as it is; if the open fails, no mark is made and nothing is
    // reported.
    if (mark.exists() || !mark.open(QIODevice::WriteOnly)) return;
    mark.write("A senha de acesso ainda é a de fábrica: o Zuno pede outra ao iniciar.\n");
}

bool FactoryPasswordPending() {
    // Both must hold: a changed password ends the request even while the mark file remains.
    return AccessPassword == kFactoryPassword && QFile::exists(factoryMark());
}

// --- poll interval ----------------------------------------------------------------

namespace {
int pollIntervalNow = 1000;
std::function<void(int)> applyPollInterval;
}  // namespace

void SetPollInterval(int ms) {
    // The unscaled value is stored, so PollInterval reports what the exchanges asked for.
    pollIntervalNow = ms;
    // With ms=1000 and PollSpeedup=4 the timer gets 250. Both max(1, …) calls keep a zero speedup
    // from dividing and the result at least 1 ms.
    if (applyPollInterval) applyPollInterval(std::max(1, ms / std::max(1, PollSpeedup)));
}

int PollInterval() {
    return pollIntervalNow;
}

void SetPollIntervalTarget(std::function<void(int)> apply) {
    // A newly handed-over timer is not set here; it takes the interval at the next
    // SetPollInterval.
    applyPollInterval = std::move(apply);
}

}  // namespace ZUNO1
