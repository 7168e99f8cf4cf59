#pragma once
// Passwords: Argon2id through libsodium's crypto_pwhash_str, nothing of our own. A hash
// costs about half a second, so the windows run it on a pool thread and take the answer on
// theirs.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>

namespace accounts {

// The cost of a new hash; a stored hash carries its own. Three passes over 128 MiB took
// 0.40-0.50 s on the development machine (two cores); the library's interactive limits
// (2, 64 MiB) took 0.25 s.
constexpr unsigned long long kHashOps = 3;
constexpr std::size_t kHashMemory = std::size_t(128) << 20;
// Tests may make new hashes cheaper; the program never does.
void SetHashCost(unsigned long long ops, std::size_t memory);

constexpr int kMinPasswordLength = 8;

// Why a new password is refused, for the operator; empty when it is taken.
QString PasswordRefusal(const QString& login, const QString& password);

// Blocking: never on the window thread.
QByteArray HashPassword(const QString& password);  // empty on failure (no memory)
bool VerifyPassword(const QByteArray& hash, const QString& password);

// On a pool thread; `done` runs on `context`'s thread, not at all once it is gone. An empty
// hash verifies against a hash of nothing known, which takes as long as a real one.
void HashLater(QObject* context, const QString& password, std::function<void(QByteArray)> done);
void VerifyLater(QObject* context, const QByteArray& hash, const QString& password,
                 std::function<void(bool)> done);

}  // namespace accounts
