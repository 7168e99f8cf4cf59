/*
 * Hashes and verifies passwords with libsodium's crypto_pwhash_str, and can run either step on
 * Qt's global thread pool, handing the answer back on a context object's thread. ready()
 * initialises libsodium once, and Secret wipes each password's UTF-8 copy. ops and memory hold the
 * cost of new hashes; they are atomic because pool threads read them while SetHashCost may write
 * them.
 */
#include "accounts/password.h"

#include <sodium.h>

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <mutex>

namespace accounts {

namespace {

std::atomic<unsigned long long> ops{kHashOps};
std::atomic<std::size_t> memory{kHashMemory};

bool ready() {
    // A function-local static is initialised once even when pool threads arrive together; a failed
    // sodium_init makes every hash empty and every check false.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The bytes of a password, wiped when they go.
struct Secret {
    explicit Secret(const QString& text) : bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes.data(), std::size_t(bytes.size())); }
    QByteArray bytes;
};

// A hash of 32 random bytes in hex, made once per process, gives an empty stored hash something to
// verify against at the same cost; if hashing fails it stays empty and verification answers false.
const QByteArray& unknownHash() {
    static std::once_flag made;
    static QByteArray hash;
    std::call_once(made, [] {
        QByteArray random(32, '\0');
        randombytes_buf(random.data(), std::size_t(random.size()));
        hash = HashPassword(QString::fromLatin1(random.toHex()));
    });
    return hash;
}

template <class T>
void later(QObject* context, std::function<T()> work, std::function<void(T)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)] {
        T result = work();
        // The guard is tested after the work and again on the context's thread, because the object
        // can be destroyed between posting and running.
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, result] {
                if (guard) done(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

void SetHashCost(unsigned long long o, std::size_t m) {
    ops = o;
    memory = m;
}

QString PasswordRefusal(const QString& login, const QString& password) {
    // Length counts the QString's UTF-16 units; the comparison with the login ignores case.
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("A senha deve ter pelo menos %1 caracteres.").arg(kMinPasswordLength);
    if (password.compare(login, Qt::CaseInsensitive) == 0)
        return QStringLiteral("A senha não pode ser igual ao usuário.");
    return {};
}

QByteArray HashPassword(const QString& password) {
    if (!ready()) return {};
    const Secret secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.bytes.constData(),
                          static_cast<unsigned long long>(secret.bytes.size()), ops.load(),
                          memory.load()) != 0)
        return {};
    return QByteArray(out);
}

bool VerifyPassword(const QByteArray& hash, const QString& password) {
    if (!ready()) return false;
    const Secret secret(password);
    const QByteArray& stored = hash.isEmpty() ? unknownHash() : hash;
    if (stored.isEmpty()) return false;
    const bool ok =
        crypto_pwhash_str_verify(stored.constData(), secret.bytes.constData(),
                                 static_cast<unsigned long long>(secret.bytes.size())) == 0;
    // A match against the unknown hash still answers false.
    return ok && !hash.isEmpty();
}

void HashLater(QObject* context, const QString& password, std::function<void(QByteArray)> done) {
    later<QByteArray>(
        context, [password] { return HashPassword(password); }, std::move(done));
}

void VerifyLater(QObject* context, const QByteArray& hash, const QString& password,
                 std::function<void(bool)> done) {
    later<bool>(
        context, [hash, password] { return VerifyPassword(hash, password); }, std::move(done));
}

}  // namespace accounts
