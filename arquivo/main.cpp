// zuno-arquivo: keeps every station's audit trail in the plant's PostgreSQL archive.
// The broker's socket is read, and its messages parsed, on the main thread while a writer
// thread commits the batch before; a batch is handed on when it holds batch_lines lines or
// its first message waited batch_ms.
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "arquivo/store.h"
#include "plant/wire.h"

#ifndef ZUNO_ARQUIVO_MIGRATIONS
// The default folder for the numbered migration files, used unless the build defines another one;
// the archive/migrations setting overrides both.
#define ZUNO_ARQUIVO_MIGRATIONS "/usr/share/zuno-arquivo/migrations"
#endif

namespace {

// Written only by onSignal and polled by the main loop, pause and the startup connect loop;
// volatile sig_atomic_t is the type a signal handler may store to.
volatile sig_atomic_t stopping = 0;
void onSignal(int) {
    stopping = 1;
}

// Each default stands when the ini file lacks its key; user, password, TLS files and conninfo
// default to empty.
struct Config {
    QString host = QStringLiteral("localhost");
    int port = 1883;
    QString clientId = QStringLiteral("zuno-arquivo");
    QString user, password;
    QString caFile, certFile, keyFile;
    QString conninfo;
    int batchLines = 5000;
    int batchMs = 100;
    int maxPending = 200000;  // lines held while the archive refuses; more wait at the stations
    QString migrations = QStringLiteral(ZUNO_ARQUIVO_MIGRATIONS);
};

// Returns false with *error set, so error must point to a string; on success every key present in
// the file has replaced its default in c.
bool readConfig(const QString& path, Config& c, QString* error) {
    if (!QFile::exists(path)) {
        *error = QStringLiteral("%1: arquivo não encontrado").arg(path);
        return false;
    }
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        *error = QStringLiteral("%1: não pôde ser lido").arg(path);
        return false;
    }
    c.host = s.value("broker/host", c.host).toString();
    c.port = s.value("broker/port", c.port).toInt();
    c.clientId = s.value("broker/client_id", c.clientId).toString();
    c.user = s.value("broker/user").toString();
    c.caFile = s.value("broker/ca_file").toString();
    c.certFile = s.value("broker/cert_file").toString();
    c.keyFile = s.value("broker/key_file").toString();
    c.conninfo = s.value("postgresql/conninfo").toString();
    c.batchLines = s.value("archive/batch_lines", c.batchLines).toInt();
    c.batchMs = s.value("archive/batch_ms", c.batchMs).toInt();
    c.maxPending = s.value("archive/max_pending_lines", c.maxPending).toInt();
    c.migrations = s.value("archive/migrations", c.migrations).toString();
    // Only the first line of the password file is used, trimmed of surrounding whitespace.
    if (const QString file = s.value("broker/password_file").toString(); !file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(file, f.errorString());
            return false;
        }
        c.password = QString::fromUtf8(f.readLine()).trimmed();
    }
    // Checked after all keys are read: a non-numeric port or batch size converts to 0 and is
    // refused here, as is an empty client_id.
    if (c.port < 1 || c.port > 65535 || c.batchLines < 1 || c.batchMs < 1 || c.clientId.isEmpty()) {
        *error = QStringLiteral("%1: porta, client_id, batch_lines ou batch_ms inválido").arg(path);
        return false;
    }
    return true;
}

// The archive's writer: one batch at a time on a thread of its own, so that the broker's
// messages are read and parsed while PostgreSQL works on the batch before.
class Writer {
  public:
    // thread_ is the last member declared, so the mutex, condition variable and optionals are all
    // constructed before run() starts on the new thread.
    Writer(arquivo::Store& store, const QString& conninfo)
        : store_(store), conninfo_(conninfo), thread_([this] { run(); }) {}
    // Setting leaving_ under the lock and notifying lets run() return; if a batch was still
    // handed, run() writes it first, so join can wait for a whole commit.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            leaving_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // True from hand() until take() or wait() collects the outcome, so handOn never hands a second
    // batch while an earlier outcome is still unread.
    bool busy() {
        std::lock_guard lock(mutex_);
        return handed_.has_value() || done_.has_value();
    }
    // Replaces any batch already handed; callers check busy() first, so only one batch is ever in
    // flight.
    void hand(QList<arquivo::Incoming> batch) {
        {
            std::lock_guard lock(mutex_);
            handed_ = std::move(batch);
        }
        wake_.notify_all();
    }
    // The outcome of the batch handed, once it is known.
    std::optional<arquivo::BatchOutcome> take() {
        std::lock_guard lock(mutex_);
        std::optional<arquivo::BatchOutcome> out;
        // The swap leaves done_ empty, so each outcome is returned exactly once, and busy() turns
        // false once it has been taken.
        out.swap(done_);
        return out;
    }
    // Waits up to ms for the batch handed.
    std::optional<arquivo::BatchOutcome> wait(int ms) {
        std::unique_lock lock(mutex_);
        // Returns early as soon as run() stores an outcome; after ms without one the result is
        // empty and the batch stays in flight.
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_.has_value(); });
        std::optional<arquivo::BatchOutcome> out;
        out.swap(done_);
        return out;
    }

  private:
    // Holds the lock only while waiting and while exchanging state: the batch is copied out and
    // the lock dropped for the commit, so busy() and take() on the main thread never block for the
    // length of a write.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return leaving_ || handed_.has_value(); });
            if (!handed_) return;
            const QList<arquivo::Incoming> batch = *handed_;
            lock.unlock();
            arquivo::BatchOutcome outcome;
            QString error;
            // A connection lost since the last batch is reopened here; if that fails, the error
            // becomes the batch's outcome, and finished() then schedules a retry.
            if (!store_.connected() && !store_.connect(conninfo_, &error)) {
                outcome.error = error;
            } else {
                outcome = store_.commit(batch);
            }
            lock.lock();
            // handed_ is cleared only together with done_ being set, so busy() stays true for the
            // whole write.
            handed_.reset();
            done_ = std::move(outcome);
            wake_.notify_all();
        }
    }

    // After the Writer is built, only its thread uses the store; main calls connect and migrate
    // before that.
    arquivo::Store& store_;
    const QString conninfo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<QList<arquivo::Incoming>> handed_;
    std::optional<arquivo::BatchOutcome> done_;
    bool leaving_ = false;
    std::thread thread_;
};

// All of the archiver's state, used only on the main thread: the mosquitto callbacks run inside
// mosquitto_loop, which main calls, so queue and writing need no lock.
struct Archiver {
    Config config;
    arquivo::Store store;
    std::unique_ptr<Writer> writer;
    mosquitto* mosq = nullptr;
    QList<arquivo::Incoming> queue;  // received, not yet handed to the writer
    // Lines in queue: a trail batch counts its lines, and any other message (a refusal) counts as
    // one.
    qint64 queuedLines = 0;
    QElapsedTimer firstQueued;
    QList<arquivo::Incoming> writing;  // handed, or refused and to be tried again
    qint64 writingLines = 0;
    // Set one second ahead when a batch fails; handOn does not hand the refused batch again before
    // it expires.
    QDeadlineTimer retryAt;
    // Makes the cap's warning appear once per run of refused messages; the first accepted message
    // clears it.
    bool dropping = false;
    bool connected = false;
    bool archiveLost = false;

    // Only the Trail topic is archived; other topics, and topics that do not parse, are ignored.
    void received(const mosquitto_message* m) {
        const auto topic = plant::ParseTopic(QByteArrayView(m->topic, qsizetype(strlen(m->topic))));
        if (!topic || topic->topic != plant::Topic::Trail) return;
        const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
        arquivo::Incoming in = arquivo::Receive(topic->station, payload);
        const auto* read = std::get_if<plant::TrailBatch>(&in.read);
        const qint64 lines = read ? read->lines.size() : 1;
        // Cap on lines held in memory. With maxPending 200000, 150000 queued, 45000 in writing and
        // a message of 6000 lines, 201000 exceeds the cap, so the message is not queued.
        if (queuedLines + writingLines + lines > config.maxPending) {
            if (!dropping)
                qWarning(
                    "mensagens recusadas: %lld linhas aguardam o banco; as estações as reenviarão",
                    queuedLines + writingLines);
            dropping = true;
            return;
        }
        dropping = false;
        // The timer starts only when an empty queue gets its first message, so batchMs counts from
        // the oldest waiting message.
        if (queue.isEmpty()) firstQueued.start();
        queue.append(std::move(in));
        queuedLines += lines;
    }

    // Example with batchLines 5000 and batchMs 100: 300 lines waiting 120 ms are due, and so are
    // 6000 lines waiting 10 ms; 300 lines waiting 50 ms are not.
    bool due() const {
        return !queue.isEmpty() &&
               (queuedLines >= config.batchLines || firstQueued.elapsed() >= config.batchMs);
    }

    // Hands what waits to the writer when it is free: a refused batch again once its pause
    // is over, with what came meanwhile, or a due batch.
    void handOn() {
        // A refused batch stays in writing and is handed again whole, with the queue appended
        // behind it, so each station's lines keep their order across retries.
        if (writer->busy()) return;
        if (!writing.isEmpty()) {
            if (!retryAt.hasExpired()) return;
        } else if (!due()) {
            return;
        }
        writing += std::exchange(queue, {});
        writingLines += std::exchange(queuedLines, 0);
        // The writer gets its own copy, and writing keeps the batch until finished() learns it was
        // committed.
        writer->hand(writing);
    }

    // On failure, writing and writingLines stay as they are and the next try waits for retryAt. On
    // success, each station in the outcome gets its confirmation published before writing is
    // cleared.
    void finished(const arquivo::BatchOutcome& r) {
        if (!r.ok) {
            qWarning("PostgreSQL: lote não gravado: %s", qUtf8Printable(r.error));
            archiveLost = true;
            retryAt.setRemainingTime(1000);
            return;
        }
        if (archiveLost) qInfo("PostgreSQL: conectado de novo");
        archiveLost = false;
        for (const arquivo::Committed& c : r.confirmations) {
            const QByteArray topic = plant::TopicName(c.station, plant::Topic::Confirmed).toUtf8();
            const QByteArray payload = plant::ConfirmationPayload(c.confirmation);
            // QoS 1 and retained, so the broker keeps each station's latest confirmation and
            // delivers it to the station when it subscribes again.
            mosquitto_publish_v5(mosq, nullptr, topic.constData(), int(payload.size()),
                                 payload.constData(), 1, true, nullptr);
        }
        writing.clear();
        writingLines = 0;
    }
};

// Subscribes again on every successful connect; a refused connect only logs the reason, and the
// main loop keeps calling mosquitto_loop.
void onConnect(mosquitto* m, void* self, int rc, int, const mosquitto_property*) {
    auto* a = static_cast<Archiver*>(self);
    if (rc != 0) {
        qWarning("broker recusou a conexão: %s", mosquitto_reason_string(rc));
        return;
    }
    a->connected = true;
    qInfo("broker %s:%d: conectado", qUtf8Printable(a->config.host), a->config.port);
    mosquitto_subscribe_v5(m, nullptr, plant::kArchiverSubscription, 1, 0, nullptr);
}

void onDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
    auto* a = static_cast<Archiver*>(self);
    // Warns only when an established connection drops outside a shutdown; the flag is cleared
    // either way.
    if (a->connected && !stopping) qWarning("broker: conexão perdida (%s)", mosquitto_strerror(rc));
    a->connected = false;
}

void onMessage(mosquitto*, void* self, const mosquitto_message* msg, const mosquitto_property*) {
    static_cast<Archiver*>(self)->received(msg);
}

// A pause that ends at a signal.
void pause(int ms) {
    // Sleeps in 50 ms steps, so a SIGTERM or SIGINT ends the pause within about 50 ms.
    const QDeadlineTimer until(ms);
    while (!stopping && !until.hasExpired()) QThread::msleep(50);
}

}  // namespace

// Exit codes: 2 for bad usage or an unreadable config, 1 when the schema, the MQTT client or TLS
// cannot be set up, 0 after a signal or a normal stop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("zuno-arquivo: %{message}"));
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1] != QLatin1String("--config")) {
        std::fprintf(stderr, "uso: zuno-arquivo --config ARQUIVO\n");
        return 2;
    }
    Archiver a;
    QString error;
    if (!readConfig(args[2], a.config, &error)) {
        qCritical("%s", qUtf8Printable(error));
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed socket returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // The archive first: nothing is taken from the broker that could not be kept.
    while (!stopping && !a.store.connect(a.config.conninfo, &error)) {
        // Retried every two seconds until the archive answers or a signal arrives; nothing is
        // taken from the broker meanwhile.
        qWarning("PostgreSQL: %s", qUtf8Printable(error));
        pause(2000);
    }
    // A signal during the connect loop ends the program before the schema is touched.
    if (stopping) return 0;
    if (!a.store.migrate(a.config.migrations, &error)) {
        qCritical("esquema não aplicado: %s", qUtf8Printable(error));
        return 1;
    }

    mosquitto_lib_init();
    // clean_session false with a fixed client id keeps the subscription and the QoS 1 messages
    // queued at the broker while the archiver is away.
    a.mosq = mosquitto_new(a.config.clientId.toUtf8().constData(), false, &a);
    if (!a.mosq) {
        qCritical("cliente MQTT não criado");
        return 1;
    }
    // MQTT 5 is needed for the session-expiry property and the _v5 callbacks set below.
    mosquitto_int_option(a.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Without a user, no credentials are sent; an empty password is passed as null.
    if (!a.config.user.isEmpty())
        mosquitto_username_pw_set(
            a.mosq, a.config.user.toUtf8().constData(),
            a.config.password.isEmpty() ? nullptr : a.config.password.toUtf8().constData());
    if (!a.config.caFile.isEmpty()) {
        const QByteArray ca = a.config.caFile.toUtf8(), cert = a.config.certFile.toUtf8(),
                         key = a.config.keyFile.toUtf8();
        // A CA file turns TLS on; the client certificate and key are optional and passed as null
        // when empty.
        const int rc = mosquitto_tls_set(a.mosq, ca.constData(), nullptr,
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            qCritical("TLS: %s", mosquitto_strerror(rc));
            return 1;
        }
    }
    mosquitto_connect_v5_callback_set(a.mosq, onConnect);
    mosquitto_disconnect_v5_callback_set(a.mosq, onDisconnect);
    mosquitto_message_v5_callback_set(a.mosq, onMessage);
    // The session, and what the broker holds for it, outlives a restart by a week.
    mosquitto_property* props = nullptr;
    // 7 * 24 * 3600 = 604800 seconds, one week.
    mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 7 * 24 * 3600);
    // Keepalive of 30 seconds. A failure here is only logged; the loop below retries with
    // mosquitto_reconnect every second.
    int rc = mosquitto_connect_bind_v5(a.mosq, a.config.host.toUtf8().constData(), a.config.port,
                                       30, nullptr, props);
    if (rc != MOSQ_ERR_SUCCESS)
        qWarning("broker %s:%d: %s", qUtf8Printable(a.config.host), a.config.port,
                 mosquitto_strerror(rc));

    // Created only after the store is connected and migrated, so the writer thread never uses it
    // before the schema exists.
    a.writer = std::make_unique<Writer>(a.store, a.config.conninfo);
    while (!stopping) {
        if (rc != MOSQ_ERR_SUCCESS) {
            pause(1000);
            if (stopping) break;
            // After a failed connect or a failed loop turn, the loop only reconnects, once a
            // second, until the broker accepts again.
            rc = mosquitto_reconnect(a.mosq);
            continue;
        }
        // Short turns while the writer works, to hand on its outcome soon.
        const int wait = a.writer->busy() || !a.writing.isEmpty() ? 20
                         : a.queue.isEmpty()
                             ? 500
                             : int(std::max<qint64>(1, a.config.batchMs - a.firstQueued.elapsed()));
        // How long one loop turn may wait. It is 20 ms while a batch is in flight or refused, and
        // 500 ms when nothing is queued. Otherwise it is the time left before the batch is due:
        // with batchMs 100 and the first message 70 ms old, the wait is 30 ms, never less than 1.
        // A failing return sends the next turn to reconnect.
        rc = mosquitto_loop(a.mosq, wait, 1);
        // The outcome is taken before handOn, so a finished batch frees the writer for the next
        // one in the same turn.
        if (auto outcome = a.writer->take()) a.finished(*outcome);
        a.handOn();
    }
    // The batch being written ends; what was received and not yet committed is sent again
    // by the stations.
    if (a.writer->busy())
        if (auto outcome = a.writer->wait(130000)) a.finished(*outcome);
    // The 130 s wait outlasts the 120 s statement_timeout that Store::connect sets, so a running
    // commit normally reports its outcome before the thread is joined.
    a.writer.reset();
    // One more loop turn after the disconnect request lets the DISCONNECT packet go out before the
    // client is destroyed.
    mosquitto_disconnect_v5(a.mosq, 0, nullptr);
    mosquitto_loop(a.mosq, 100, 1);
    mosquitto_property_free_all(&props);
    mosquitto_destroy(a.mosq);
    mosquitto_lib_cleanup();
    qInfo("encerrado");
    return 0;
}
