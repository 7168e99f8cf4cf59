/*
 * Keeps the accounts book in a file-local State, read once on first use or set by CheckAtStart at
 * program start. Save writes the file whole with owner-only permissions, writes a second copy,
 * records the bytes' SHA-256 as the sound state and journals that hash. At start, the file's hash
 * is compared with the hash in the trail's last accounts event; a mismatch moves the file aside
 * and takes back the copy when its hash matches, or else locks everyone out. Enabled is on when
 * any account exists or that lockout holds, and observers hear of every change through the
 * Changes() notifier.
 */
#include "accounts/store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "audit/entry.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/durablefile.h"
#include "platform/paths.h"

namespace accounts {

namespace {

// The last state the program wrote, kept for a file found altered.
const QString kSoundCopy = QStringLiteral("C:\\ZUNO\\USUARIOS-CONFERIDO.CFG");
const QString kTitle = QStringLiteral("Usuários");

struct State {
    // Once true, ensureRead never reads the file again until State is reset.
    bool read = false;
    Book book;
    bool lockedOut = false;
    QString sound;  // SHA-256 of the file as the program last wrote or took it; empty: none
} state;

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<QByteArray> readFile(const QString& programPath) {
    QFile f(platform::resolvePath(programPath));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

QString timeText(const QDateTime& t) {
    return t.isValid() ? audit::TimeText(t) : QString();
}

void ensureRead() {
    if (state.read) return;
    state.read = true;
    // A missing or unparsable file leaves an empty book and no sound hash, so Enabled() is false
    // unless locked out.
    if (const auto bytes = readFile(audit::kAccountsFile))
        if (const auto book = ParseFile(*bytes)) {
            state.book = *book;
            state.sound = sha256(*bytes);
        }
}

bool writeOwnerOnly(const QString& programPath, const QByteArray& bytes, QString* cause) {
    const QString path = platform::resolvePath(programPath);
    if (!platform::ReplaceWhole(path, bytes, cause)) return false;
    // The result reflects the write alone, not the permission change.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// Moves the file aside under a free name; the name as the program says it, empty when
// it could not be moved.
QString putAside() {
    const QString source = platform::resolvePath(audit::kAccountsFile);
    // Names tried: USUARIOS-ALTERADO.CFG for n = 1, then USUARIOS-ALTERADO-2.CFG up to -999;
    // existing files and symlinks, even dangling ones, are skipped.
    for (int n = 1; n < 1000; ++n) {
        const QString name = QStringLiteral("C:\\ZUNO\\USUARIOS-ALTERADO%1.CFG")
                                 .arg(n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QFileInfo target(platform::resolvePath(name));
        if (target.exists() || target.isSymLink()) continue;
        // The first free name decides: a failed rename returns empty without trying the next name.
        return QFile::rename(source, target.filePath()) ? name : QString();
    }
    return {};
}

}  // namespace

Notifier& Changes() {
    static Notifier n;
    return n;
}

const Book& Accounts() {
    ensureRead();
    return state.book;
}

std::optional<Account> Find(const QString& login) {
    for (const Account& a : Accounts().accounts)
        if (a.login == login) return a;
    return std::nullopt;
}

bool Enabled() {
    // lockedOut keeps accounts on with an empty book, so no login can succeed.
    return !Accounts().accounts.isEmpty() || state.lockedOut;
}

QString LoginRefusal(const QString& login) {
    // Example: "op.1" passes; "Op" fails on the capital letter, "o" on length.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9._-]{2,20}$"));
    if (!valid.match(login).hasMatch())
        return QStringLiteral(
            "O usuário deve ter de 2 a 20 caracteres: letras minúsculas sem acento, "
            "números, ponto, hífen ou sublinhado.");
    // Checked after the format, so a malformed login gets the format message even if it exists.
    if (Find(login)) return QStringLiteral("Já existe o usuário %1.").arg(login);
    return {};
}

// Invalid times become empty strings and the hash is written as Latin-1 text; Save hashes exactly
// the bytes returned here.
QByteArray FileText(const Book& book) {
    QJsonArray list;
    for (const Account& a : book.accounts)
        list.append(QJsonObject{
            {QStringLiteral("usuario"), a.login},
            {QStringLiteral("nome"), a.name},
            {QStringLiteral("papel"), RoleName(a.role)},
            {QStringLiteral("estado"),
             a.active ? QStringLiteral("ativo") : QStringLiteral("desativado")},
            {QStringLiteral("senha_definida_em"), timeText(a.passwordSet)},
            {QStringLiteral("trocar_senha"), a.mustChange},
            {QStringLiteral("tentativas_erradas"), a.failures},
            {QStringLiteral("bloqueado_ate"), timeText(a.lockedUntil)},
            {QStringLiteral("senha"), QString::fromLatin1(a.hash)},
        });
    const QJsonObject root{{QStringLiteral("sessao_minutos"), book.sessionMinutes},
                           {QStringLiteral("contas"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Book> ParseFile(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    Book book;
    book.sessionMinutes = root.value(QStringLiteral("sessao_minutos")).toInt(0);
    // A missing or non-numeric sessao_minutos reads as 0 and rejects the whole file.
    if (book.sessionMinutes < 1) return std::nullopt;
    for (const QJsonValue& v : root.value(QStringLiteral("contas")).toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.login = o.value(QStringLiteral("usuario")).toString();
        a.name = o.value(QStringLiteral("nome")).toString();
        const auto role = RoleFromName(o.value(QStringLiteral("papel")).toString());
        // One account without a login or with an unknown role rejects the whole file rather than
        // being skipped.
        if (a.login.isEmpty() || !role) return std::nullopt;
        a.role = *role;
        // Any other value, including a missing one, reads as disabled.
        a.active = o.value(QStringLiteral("estado")).toString() == QStringLiteral("ativo");
        a.passwordSet = audit::ParseTime(o.value(QStringLiteral("senha_definida_em")).toString());
        a.mustChange = o.value(QStringLiteral("trocar_senha")).toBool();
        // A missing count reads as 0.
        a.failures = o.value(QStringLiteral("tentativas_erradas")).toInt();
        a.lockedUntil = audit::ParseTime(o.value(QStringLiteral("bloqueado_ate")).toString());
        a.hash = o.value(QStringLiteral("senha")).toString().toLatin1();
        book.accounts.append(a);
    }
    return book;
}

bool Save(const Book& book, const QString& event, const QString& details) {
    const QByteArray bytes = FileText(book);
    QString cause;
    if (!writeOwnerOnly(audit::kAccountsFile, bytes, &cause)) {
        platform::MsgBox(QStringLiteral("Não foi possível gravar os usuários em %1 (%2).\n"
                                        "As alterações não foram salvas.")
                             .arg(audit::kAccountsFile, cause),
                         platform::Buttons::Ok, platform::Icon::Warning, kTitle);
        return false;
    }
    // A copy that did not take leaves the older one: the file itself is sound.
    writeOwnerOnly(kSoundCopy, bytes, nullptr);
    // State changes only after the main write succeeded, so a failure leaves the book in memory as
    // it was.
    state.read = true;
    state.book = book;
    // A successful save ends a lockout.
    state.lockedOut = false;
    state.sound = sha256(bytes);
    // The journalled hash is the one CheckAtStart will compare with the file at the next start.
    audit::Journal(
        event, {},
        audit::Details::text(details).add(audit::field::Sha256, sha256(bytes)).toString());
    emit Changes().changed();
    return true;
}

QString AccountsDetails(const QString& details) {
    // The state the program stands by, never what the disk holds now: an edit made while it
    // runs must not enter the trail as sound.
    ensureRead();
    audit::Details d = audit::Details::text(details);
    // Without a sound hash (no file read or taken), the details carry no hash at all.
    if (!state.sound.isEmpty()) d.add(audit::field::Sha256, state.sound);
    return d.toString();
}

void JournalAccounts(const QString& event, const QString& details) {
    audit::Journal(event, {}, AccountsDetails(details));
}

void JournalStateHere() {
    ensureRead();
    // Nothing is journalled when there is no sound state.
    if (!state.sound.isEmpty()) JournalAccounts(audit::event::AccountsHere);
}

void CheckAtStart() {
    // Everything is reset, then marked read, so a later Accounts() never rereads a file this check
    // may refuse.
    state = State{};
    state.read = true;
    const std::optional<QByteArray> bytes = readFile(audit::kAccountsFile);
    const QString found = bytes ? sha256(*bytes) : QString();
    const auto last = audit::LastEntryOf(audit::kAccountEvents);
    const std::optional<QString> held =
        last ? last->details.find(audit::field::Sha256) : std::nullopt;
    // Neither a file nor a recorded hash: nothing is journalled or shown.
    if (!held && !bytes) return;  // no accounts, as ever
    // A matching file whose text does not parse still counts as sound, with an empty book.
    if (held && bytes && *held == found) {
        if (const auto book = ParseFile(*bytes)) state.book = *book;
        state.sound = found;
        // The copy is rewritten when missing or different, so it always mirrors the sound file.
        if (readFile(kSoundCopy) != bytes) writeOwnerOnly(kSoundCopy, *bytes, nullptr);
        return;
    }
    // Not the file the program last wrote: kept for whoever looks into it, never used.
    const QString aside = bytes ? putAside() : QString();
    bool restored = false;
    if (held) {
        const std::optional<QByteArray> copy = readFile(kSoundCopy);
        // The copy is used only if its hash equals the trail's, and it is written back as the main
        // file before being parsed.
        if (copy && sha256(*copy) == *held && writeOwnerOnly(audit::kAccountsFile, *copy, nullptr))
            if (const auto book = ParseFile(*copy)) {
                state.book = *book;
                restored = true;
            }
        // A recorded hash without a restore locks everyone out; with no recorded hash the file is
        // refused but accounts simply stay off.
        state.lockedOut = !restored;
        // The trail's hash stays the sound state even during a lockout, so later journal lines
        // keep naming it.
        state.sound = *held;
    }
    audit::Details d;
    // The state stood by; none when the trail never had one.
    if (held) d.add(audit::field::Sha256, *held);
    d.value(QStringLiteral("encontrado: ") + (bytes ? found : QStringLiteral("nenhum arquivo")));
    if (!aside.isEmpty()) d.add(audit::field::SetAside, aside);
    // Three outcomes: copy restored; hash recorded but no usable copy, so nobody enters; no hash
    // ever recorded, so accounts are not used.
    d.value(restored ? QStringLiteral("último estado registrado retomado")
            : held   ? QStringLiteral("nenhum estado registrado disponível: ninguém entra")
                     : QStringLiteral("sem registro na trilha: contas não usadas"));
    audit::Journal(audit::event::AccountsChangedOutside, {}, d.toString());

    QString text = QStringLiteral(
                       "O arquivo de usuários %1 foi alterado fora do programa e "
                       "não será usado.")
                       .arg(audit::kAccountsFile);
    if (!aside.isEmpty()) text += QStringLiteral(" Ele foi guardado como %1.").arg(aside);
    if (restored)
        text += QStringLiteral(
            "\n\nOs usuários voltam ao último estado registrado na trilha de "
            "auditoria.");
    else if (held)
        text += QStringLiteral(
            "\n\nNão há cópia do último estado registrado: nenhum usuário pode "
            "entrar até que o técnico restaure o arquivo.");
    else
        text += QStringLiteral(
            "\n\nA trilha de auditoria não registra usuários: o programa "
            "continua com a senha de acesso.");
    platform::MsgBox(text, platform::Buttons::Ok, platform::Icon::Warning, kTitle);
    // Listeners such as the session bar refresh to show the outcome.
    emit Changes().changed();
}

void ResetStore() {
    // The next Accounts() call reads the file again.
    state = State{};
}

}  // namespace accounts
