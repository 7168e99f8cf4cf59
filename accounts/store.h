#pragma once
// The accounts file, beside the configuration (C:\ZUNO\USUARIOS.CFG): every account ever
// made (disabled, never deleted) and the session's time limit, written whole and durably.
// Each write is a trail line with the file's SHA-256; at start the file must be the one the
// trail last names, or it is refused.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "accounts/roles.h"

namespace accounts {

constexpr int kDefaultSessionMinutes = 15;
constexpr int kMaxFailures = 5;  // wrong passwords in a row before the lock
constexpr int kLockMinutes = 5;

struct Account {
    QString login;  // lower case, [a-z0-9._-]
    QString name;   // full name, as printed
    Role role = Role::Operador;
    bool active = true;
    QDateTime passwordSet;
    bool mustChange = false;  // a reset by an administrator: a new password at the next login
    int failures = 0;         // wrong passwords in a row
    QDateTime lockedUntil;    // invalid: not locked
    QByteArray hash;          // crypto_pwhash_str; never shown, never journalled

    bool locked(const QDateTime& now) const { return lockedUntil.isValid() && now < lockedUntil; }
};

struct Book {
    QList<Account> accounts;
    int sessionMinutes = kDefaultSessionMinutes;
};

// The accounts in force (read from the file on first use).
const Book& Accounts();
std::optional<Account> Find(const QString& login);
// Accounts are on: one exists, or the file was refused with no sound state to take back
// (nobody enters until it is restored). Off: the access password, as without accounts.
bool Enabled();

// Why a login is refused for a new account; empty when it is taken.
QString LoginRefusal(const QString& login);

// Writes `book` whole in place of the file and journals `event` with `details` and the
// file's SHA-256. On failure the operator is told, the file and the accounts stay as they were.
bool Save(const Book& book, const QString& event, const QString& details);
// A line of the accounts' vocabulary, with the file's SHA-256 as it stands.
void JournalAccounts(const QString& event, const QString& details = {});
// The same details, for a line written elsewhere (a signature in its data file's folder).
QString AccountsDetails(const QString& details);

// At the program's start, once the trail is open: the file against the trail's last state
// of it. Another file (edited, replaced, removed) is refused: put aside, told, journalled,
// and the last sound state taken back from the program's own copy when it is there.
void CheckAtStart();
// The trail of a data folder just taken learns the file's state.
void JournalStateHere();

// The file's text for a book, and a book from a file's text (nothing for another text).
QByteArray FileText(const Book& book);
std::optional<Book> ParseFile(const QByteArray& text);

// Forgets what was read (tests, program start).
void ResetStore();

// Said whenever the accounts or the session change.
class Notifier : public QObject {
    Q_OBJECT
  signals:
    void changed();
};
Notifier& Changes();

}  // namespace accounts
