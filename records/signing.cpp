/*
 * Puts three signature buttons on a report window and turns a click into a signed line in the data
 * file's audit trail. A click goes through sign, which checks the session's role and what the
 * cycle's trail allows before any password is asked. It then hands a callback to
 * accounts::AskSignature. That callback, through journalSignature, reads the trail again, checks
 * it again with the signer's login, hashes the file's bytes with SHA-256 and writes the Signed
 * entry at once. Refusals are journaled, flushed and then shown to the operator; only after a
 * written entry does the window reread its trail and run signedNow.
 */
#include "records/signing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "accounts/session.h"
#include "accounts/store.h"
#include "audit/events.h"
#include "audit/journal.h"
#include "audit/verify.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/paths.h"

namespace records {

// Any meaning other than Released or Conferred is worded as "reprovado".
QString RefusedText(const QString& meaning, const QString& why) {
    const QString what =
        meaning == audit::signature::Released
            ? QStringLiteral("liberado")
            : (meaning == audit::signature::Conferred ? QStringLiteral("conferido")
                                                      : QStringLiteral("reprovado"));
    return QStringLiteral("O ciclo não pode ser %1: %2.").arg(what, why);
}

QString SignatureNotWrittenText(const QString& programPath) {
    return QStringLiteral(
               "A assinatura não pôde ser gravada na trilha de auditoria da pasta de %1.\n"
               "O ciclo não foi assinado.")
        .arg(programPath);
}

namespace {

// The folder of a data file, where its trail is kept.
QString folderOf(const QString& programPath) {
    // folderOf and nameOf both go through platform::resolvePath before QFileInfo, so the folder
    // and the name come from the same resolved path.
    return QFileInfo(platform::resolvePath(programPath)).absolutePath();
}

QString nameOf(const QString& programPath) {
    return QFileInfo(platform::resolvePath(programPath)).fileName();
}

// Why the signature may not be made now; empty when it may. `signer` empty: before the
// password, what the cycle alone decides.
QString refusal(const QString& meaning, const CycleTrail& trail, const QString& signer) {
    // With an empty signer, a release is checked only against the cycle; once a login is known,
    // the overload that also applies the rules on who conferred is used. A rejection passes every
    // test here and is given an empty reason.
    if (meaning == audit::signature::Released)
        return signer.isEmpty() ? ReleaseRefusal(trail) : ReleaseRefusal(trail, signer);
    // A record still growing cannot be vouched for by a signature over its bytes now.
    if (meaning == audit::signature::Conferred && trail.outcome == kCycleRunning)
        return QStringLiteral("o ciclo ainda está em andamento");
    return {};
}

// The refusal line carries the meaning, the file name and the reason. It is flushed before the
// modal warning box opens.
void refuse(const QString& meaning, const QString& programPath, const QString& why) {
    audit::JournalLaterIn(folderOf(programPath), audit::event::SignatureRefused, {},
                          audit::Details()
                              .value(meaning)
                              .add(audit::field::File, nameOf(programPath))
                              .value(why)
                              .toString());
    audit::FlushJournal();
    platform::MsgBox(RefusedText(meaning, why), platform::Buttons::Ok, platform::Icon::Warning,
                     kSignatureTitle);
}

// The signature's line, written before anything says it was made.
bool journalSignature(const QString& meaning, const QString& programPath,
                      const accounts::Signer& signer) {
    // The trail is read again after the password, because the cycle may have changed while the
    // dialog was open. The signer's login is now known, so a release is checked against who
    // conferred the cycle.
    const CycleTrail trail = ReadCycleTrail(programPath);
    if (const QString why = refusal(meaning, trail, signer.login); !why.isEmpty()) {
        refuse(meaning, programPath, why);
        return false;
    }
    QFile f(platform::resolvePath(programPath));
    // A file that cannot be opened is refused, journaled and shown like any other refusal.
    if (!f.open(QIODevice::ReadOnly)) {
        refuse(meaning, programPath, QStringLiteral("o arquivo não pôde ser lido"));
        return false;
    }
    const QByteArray bytes = f.readAll();
    audit::Signature s;
    s.meaning = meaning;
    s.file = nameOf(programPath);
    // The hash and the byte count cover the whole file exactly as it was read at this moment.
    s.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    s.bytes = bytes.size();
    s.login = signer.login;
    s.name = signer.name;
    s.comment = signer.comment;
    const QString details = accounts::AccountsDetails(audit::SignatureDetails(s).toString());
    // The result of JournalAtOnce decides success. If the line is not written, the operator sees a
    // critical message, and false keeps the callback from rereading the trail or running
    // signedNow.
    if (!audit::JournalAtOnce(folderOf(programPath), {{audit::event::Signed, {}, details}})) {
        platform::MsgBox(SignatureNotWrittenText(programPath), platform::Buttons::Ok,
                         platform::Icon::Critical, kSignatureTitle);
        return false;
    }
    return true;
}

}  // namespace

// Both the buttons and this object are children of window. Each button is 1215 twips wide with a
// 120-twip gap, so with left = 0 the buttons start at 0, 1335 and 2670.
SignButtons::SignButtons(QWidget* window, int left, int top, ReportSource& source,
                         std::function<void()> signedNow)
    : QObject(window), source_(source), signedNow_(std::move(signedNow)) {
    Conferir = new QPushButton(QStringLiteral("Conferir"), window);
    Liberar = new QPushButton(QStringLiteral("Liberar"), window);
    Reprovar = new QPushButton(QStringLiteral("Reprovar"), window);
    int x = left;
    for (QPushButton* b : {Conferir, Liberar, Reprovar}) {
        platform::setTwipsGeometry(b, x, top, 1215, kHeight);
        x += 1215 + 120;
    }
    connect(Conferir, &QPushButton::clicked, this, &SignButtons::Conferir_Click);
    connect(Liberar, &QPushButton::clicked, this, &SignButtons::Liberar_Click);
    connect(Reprovar, &QPushButton::clicked, this, &SignButtons::Reprovar_Click);
    // Visibility follows account changes; the update() call below sets the first state.
    connect(&accounts::Changes(), &accounts::Notifier::changed, this, &SignButtons::update);
    update();
}

void SignButtons::update() {
    const bool on = accounts::Enabled();
    const auto session = accounts::CurrentSession();
    // Without a session the signature asks who signs, and the role is checked then.
    const bool releases =
        on && (!session || accounts::Allowed(session->role, accounts::Action::Release));
    Conferir->setVisible(on);
    Liberar->setVisible(releases);
    Reprovar->setVisible(releases);
}

void SignButtons::Conferir_Click() {
    sign(audit::signature::Conferred, accounts::Action::Confer);
}

void SignButtons::Liberar_Click() {
    sign(audit::signature::Released, accounts::Action::Release);
}

// A rejection needs the same Release right as a release.
void SignButtons::Reprovar_Click() {
    sign(audit::signature::Rejected, accounts::Action::Release);
}

void SignButtons::sign(const QString& meaning, accounts::Action action) {
    const QString file = source_.file;
    const QString place = QStringLiteral("%1 %2").arg(meaning, nameOf(file));
    const auto session = accounts::CurrentSession();
    // A session whose role lacks the action stops here through accounts::Refuse, before the trail
    // is read.
    if (session && !accounts::Allowed(session->role, action))
        return accounts::Refuse(action, place);
    // Told before the password is asked: nobody signs what will be refused. The session's
    // person is who signs.
    if (const QString why =
            refusal(meaning, ReadCycleTrail(file), session ? session->login : QString());
        !why.isEmpty())
        return refuse(meaning, file, why);
    // QPointer becomes null if this object is destroyed while the signature dialog is open; the
    // callback checks it before touching the window.
    QPointer<SignButtons> self(this);
    accounts::AskSignature(action, meaning, place,
                           [self, meaning, file](const accounts::Signer& signer) {
                               // The path is captured by value, so the signature goes to the file
                               // shown at click time even if the window has moved on.
                               if (!journalSignature(meaning, file, signer)) return;
                               // The window may be gone, or show another file by now.
                               if (!self || self->source_.file != file) return;
                               RereadTrail(self->source_);
                               if (self->signedNow_) self->signedNow_();
                           });
}

}  // namespace records
