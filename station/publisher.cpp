/*
 * Publishes the station to an MQTT broker through libmosquitto, driven from the Qt event loop.
 * Connecting runs on a detached thread; after that, socket notifiers and a 250 ms timer call the
 * library's read, write and misc steps. On connect it publishes a retained online flag, with a
 * retained offline will, subscribes to confirmations, sends each slot's state and pumps journal
 * lines from the Outbox within a window of kWindow lines. Confirmations move the outbox cursor;
 * silence rewinds and resends with growing waits, and any failed loop step goes through lost(),
 * which retries with doubling backoff.
 */
#include "station/publisher.h"

#include <mosquitto.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <cstdio>
#include <mutex>
#include <thread>

#include "audit/journal.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "records/datafile.h"
#include "supervisor/form1.h"
#include "supervisor/glance.h"
#include "supervisor/models.h"
#include "supervisor/zuno1.h"

namespace station {

// One connect: made on its thread, handed to the event loop, or destroyed there when the
// publisher is gone first.
struct Publisher::Attempt {
    // Guards the other fields between the connect thread and the event loop. abandoned is set by
    // the destructor, so the thread then destroys its own handle.
    std::mutex mutex;
    bool abandoned = false;
    mosquitto* result = nullptr;
    QString error;
};

Publisher::Publisher(const PlantConfig& config, const QString& cursorFile, QObject* parent)
    : QObject(parent), config_(config), outbox_(cursorFile, config.station) {
    // A function-local static, so the library is initialised once per process.
    static const int init = mosquitto_lib_init();
    (void)init;
    for (QTimer* t : {&retry_, &resend_}) t->setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &Publisher::attempt);
    // The wait doubles each time, capped at the larger of resendAfter_ and kLongestResend.
    // Rewinding then pumping sends everything after the cursor again.
    connect(&resend_, &QTimer::timeout, this, [this] {
        if (outbox_.inFlight() == 0) return;
        // An archive that stays silent is asked less and less often.
        resendWait_ = std::min(resendWait_ * 2, std::max(resendAfter_, kLongestResend));
        outbox_.rewind();
        pump();
    });
    misc_.setInterval(250);
    connect(&misc_, &QTimer::timeout, this, &Publisher::misc);
    connect(&slots_, &QTimer::timeout, this, &Publisher::slotsTick);
    status_.setInterval(1000);
    connect(&status_, &QTimer::timeout, this, &Publisher::refreshStatus);
    // The lines of one tick go out together.
    written_.setSingleShot(true);
    written_.setInterval(10);
    connect(&written_, &QTimer::timeout, this, &Publisher::pump);
    // Each change restarts a 10 ms single-shot timer, so a burst of writes leads to one pump.
    connect(&journal_, &QFileSystemWatcher::fileChanged, &written_, qOverload<>(&QTimer::start));
    connect(&journal_, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchJournal();
        written_.start();
    });
}

Publisher::~Publisher() {
    // Under the lock, a thread still connecting sees abandoned and destroys what it makes. A
    // result already stored but not yet taken by the queued call is destroyed here.
    if (attempt_) {
        std::lock_guard lock(attempt_->mutex);
        attempt_->abandoned = true;
        if (attempt_->result) mosquitto_destroy(attempt_->result);
        attempt_->result = nullptr;
    }
    if (m_) {
        // The notifiers go before the handle, so they stop watching its socket first.
        read_.reset();
        write_.reset();
        if (connected_) {
            // A clean leave sends no will.
            const QByteArray off = plant::OnlinePayload(false, platform::Now());
            mosquitto_publish(
                m_, nullptr,
                plant::TopicName(config_.station, plant::Topic::Online).toUtf8().constData(),
                int(off.size()), off.constData(), 0, true);
            mosquitto_disconnect(m_);
        }
        mosquitto_destroy(m_);
    }
}

void Publisher::start() {
    watchJournal();
    since_ = platform::Now();
    slots_.start(ZUNO1::PollInterval());
    status_.start();
    attempt();
    refreshStatus();
}

void Publisher::attempt() {
    auto a = std::make_shared<Attempt>();
    attempt_ = a;
    const PlantConfig c = config_;
    const QByteArray will = plant::OnlinePayload(false, {});
    std::thread([a, c, will, self = this] {
        // self is the library's userdata, through which the static callbacks find the publisher.
        const QByteArray id = ("zuno-" + c.station).toUtf8();
        mosquitto* m = mosquitto_new(id.constData(), true, self);
        int rc = m ? MOSQ_ERR_SUCCESS : MOSQ_ERR_NOMEM;
        const QByteArray online = plant::TopicName(c.station, plant::Topic::Online).toUtf8();
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_will_set(m, online.constData(), int(will.size()), will.constData(), 1,
                                    true);
        if (rc == MOSQ_ERR_SUCCESS && !c.user.isEmpty())
            rc = mosquitto_username_pw_set(
                m, c.user.toUtf8().constData(),
                c.password.isEmpty() ? nullptr : c.password.toUtf8().constData());
        if (rc == MOSQ_ERR_SUCCESS && !c.caFile.isEmpty())
            rc = mosquitto_tls_set(m, c.caFile.toUtf8().constData(), nullptr,
                                   c.certFile.isEmpty() ? nullptr : c.certFile.toUtf8().constData(),
                                   c.keyFile.isEmpty() ? nullptr : c.keyFile.toUtf8().constData(),
                                   nullptr);
        if (rc == MOSQ_ERR_SUCCESS) {
            mosquitto_connect_callback_set(m, &Publisher::onConnect);
            mosquitto_message_callback_set(m, &Publisher::onMessage);
            // Keep-alive of 30 seconds; a failure up to here gives the library's error text and no
            // handle.
            rc = mosquitto_connect(m, c.host.toUtf8().constData(), c.port, 30);
        }
        std::lock_guard lock(a->mutex);
        if (rc != MOSQ_ERR_SUCCESS) {
            a->error = QString::fromUtf8(mosquitto_strerror(rc));
            if (m) mosquitto_destroy(m);
            m = nullptr;
        }
        // With the publisher gone, the handle is destroyed on this thread and nothing is queued.
        if (a->abandoned) {
            if (m) mosquitto_destroy(m);
            return;
        }
        a->result = m;
        // Queued to the publisher's thread. The swap under the lock takes the result, so this call
        // and the destructor never both destroy it.
        QMetaObject::invokeMethod(
            self,
            [self, a] {
                mosquitto* got = nullptr;
                {
                    std::lock_guard held(a->mutex);
                    std::swap(got, a->result);
                }
                self->attached(got);
            },
            Qt::QueuedConnection);
    }).detach();
}

void Publisher::attached(mosquitto* m) {
    attempt_.reset();
    // A failed connect goes through lost(), which schedules the next attempt.
    if (!m) {
        lost();
        return;
    }
    m_ = m;
    const int fd = mosquitto_socket(m_);
    read_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    write_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(read_.get(), &QSocketNotifier::activated, this, &Publisher::readable);
    connect(write_.get(), &QSocketNotifier::activated, this, &Publisher::writable);
    watchWrite();
    misc_.start();
}

// Called from the event loop, never from inside a library call, because it destroys the handle.
void Publisher::lost() {
    read_.reset();
    write_.reset();
    misc_.stop();
    resend_.stop();
    if (m_) mosquitto_destroy(m_);
    m_ = nullptr;
    // since_ keeps the time of the first loss, so the status shows how long the connection has
    // been down.
    if (connected_ || !since_.isValid()) since_ = platform::Now();
    connected_ = false;
    outbox_.rewind();
    // Clearing the last states makes the first tick after a reconnect publish every slot again.
    state_.fill({});
    // The retry waits the current backoff, which then doubles up to kLongestRetry; onConnect
    // resets it to 1000 ms.
    retry_.start(backoff_);
    // Attempts never overlap, and a refused one costs the broker nothing: a broker back after
    // an outage is found within seconds, so the stations' backlogs drain at once.
    backoff_ = std::min(backoff_ * 2, kLongestRetry);
    refreshStatus();
}

void Publisher::readable() {
    if (!m_) return;
    if (mosquitto_loop_read(m_, 1) != MOSQ_ERR_SUCCESS) return lost();
    // Each step re-checks whether the library has output queued, so the write notifier fires only
    // while there is something to send.
    watchWrite();
}

void Publisher::writable() {
    if (!m_) return;
    if (mosquitto_loop_write(m_, 1) != MOSQ_ERR_SUCCESS) return lost();
    watchWrite();
}

void Publisher::misc() {
    if (!m_) return;
    // Keep-alive; and what a TLS layer already decrypted, which the socket no longer shows.
    if (mosquitto_loop_misc(m_) != MOSQ_ERR_SUCCESS) return lost();
    if (!config_.caFile.isEmpty() && mosquitto_loop_read(m_, 1) != MOSQ_ERR_SUCCESS) return lost();
    watchWrite();
}

void Publisher::watchWrite() {
    if (m_ && write_) write_->setEnabled(mosquitto_want_write(m_));
}

void Publisher::publish(const QString& topic, const QByteArray& payload, int qos, bool retain) {
    if (!m_) return;
    mosquitto_publish(m_, nullptr, topic.toUtf8().constData(), int(payload.size()),
                      payload.constData(), qos, retain);
    watchWrite();
}

// Runs inside a loop step on the event loop's thread, because the library's loop is only ever
// driven from there.
void Publisher::onConnect(mosquitto* m, void* self, int rc) {
    auto* p = static_cast<Publisher*>(self);
    if (rc != 0) {
        std::fprintf(stderr, "zuno: planta: o broker recusou a conexão: %s\n",
                     mosquitto_connack_string(rc));
        // Ended outside the library's call.
        QMetaObject::invokeMethod(p, &Publisher::lost, Qt::QueuedConnection);
        return;
    }
    p->connected_ = true;
    // A successful connect resets the backoff.
    p->backoff_ = 1000;
    p->publish(plant::TopicName(p->config_.station, plant::Topic::Online),
               plant::OnlinePayload(true, platform::Now()), 1, true);
    mosquitto_subscribe(
        m, nullptr,
        plant::TopicName(p->config_.station, plant::Topic::Confirmed).toUtf8().constData(), 1);
    // always is true, so every slot's state is published whatever was sent before.
    for (int slot = 1; slot <= 6; ++slot) p->publishState(slot, true);
    p->resendWait_ = p->resendAfter_;
    // Lines in flight on the old connection are sent again.
    p->outbox_.rewind();
    p->pump();
    p->refreshStatus();
}

void Publisher::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* p = static_cast<Publisher*>(self);
    const auto c = plant::ReadConfirmation(
        QByteArrayView(static_cast<const char*>(m->payload), m->payloadlen));
    // Any payload that is not a confirmation is ignored.
    if (!std::holds_alternative<plant::Confirmation>(c)) return;
    const auto& got = std::get<plant::Confirmation>(c);
    const bool moved = p->outbox_.confirm({got.journal, got.line});
    // Progress resets the resend wait and stops the resend timer; pump then refills the window.
    if (moved) {
        p->resend_.stop();
        p->resendWait_ = p->resendAfter_;
    }
    p->pump();
    if (moved) emit p->confirmed(got.journal, got.line);
}

// Does nothing until connected. The folder is re-read first, so moved() reflects the folder now in
// use.
void Publisher::pump() {
    if (!connected_) return;
    if (const QString folder = audit::JournalFolder(); !folder.isEmpty())
        outbox_.setFolder(platform::resolvePath(folder));
    if (outbox_.moved()) refreshStatus();
    // Each batch asks for at most kLinesPerMessage lines and no more than the window has free, so
    // in-flight lines never exceed kWindow.
    while (outbox_.inFlight() < kWindow) {
        const auto batch = outbox_.next(
            config_.station, int(std::min<qint64>(kLinesPerMessage, kWindow - outbox_.inFlight())));
        if (!batch) break;
        publish(plant::TopicName(config_.station, plant::Topic::Trail), plant::TrailPayload(*batch),
                1, false);
    }
    // While lines are outstanding, a resend is armed after the current wait.
    if (outbox_.inFlight() > 0 && !resend_.isActive()) resend_.start(resendWait_);
}

// Watches the resolved journal folder and its last journal file. When the folder changes, every
// old path is removed first.
void Publisher::watchJournal() {
    const QString folder = audit::JournalFolder();
    if (folder.isEmpty()) return;
    const QString real = QDir::cleanPath(platform::resolvePath(folder));
    if (!journal_.directories().contains(real) && QFileInfo(real).isDir()) {
        for (const QStringList& watched : {journal_.files(), journal_.directories()})
            if (!watched.isEmpty()) journal_.removePaths(watched);
        journal_.addPath(real);
    }
    const QStringList files = audit::JournalFiles(real);
    if (files.isEmpty()) return;
    const QString last = real + QLatin1Char('/') + files.last();
    if (!journal_.files().contains(last)) journal_.addPath(last);
}

void Publisher::slotsTick() {
    watchJournal();  // the folder may have changed
    if (slots_.interval() != ZUNO1::PollInterval()) slots_.setInterval(ZUNO1::PollInterval());
    pump();
    if (!connected_) return;
    for (int slot = 1; slot <= 6; ++slot) {
        publishState(slot, false);
        const QDateTime heard = Form1::lastReply(slot);
        const int model = ZUNO1::InstalledModel[slot];
        // Values are published only when a slot with a known model has a new last reply; they go
        // out with QoS 0 and are not retained.
        if (!heard.isValid() || heard == heard_[slot] || !ZUNO1::isModel(model)) continue;
        heard_[slot] = heard;
        QList<std::optional<qint64>> written;
        for (qint64 v : records::recordValues(slot, model)) written.append(v);
        publish(plant::TopicName(config_.station, plant::Topic::Values, slot),
                plant::ValuesPayload(slot, heard, ValuesOf(records::headerCode(model), written)), 0,
                false);
    }
}

void Publisher::publishState(int slot, bool always) {
    const int model = ZUNO1::InstalledModel[slot];
    if (!connected_ || !ZUNO1::isModel(model) || !Form1::loaded()) return;
    const Form1& f = Form1::get();
    const std::size_t i = std::size_t(slot - 1);
    plant::SlotState s;
    s.model = ZUNO1::mainCaption(model);
    s.state = f.RowState[i]->text();
    s.onLine = s.state == ZUNO1::kRunningText || s.state == ZUNO1::kStoppedText;
    s.phase = f.RowPhase[i]->text();
    s.silenceAlarm = f.silenceAlarm(slot);
    s.dataFile = f.RowFile[i]->text();
    // The payload without a time is compared with the last one, so an unchanged state publishes
    // nothing. The one sent carries the current time and is retained with QoS 1.
    const QByteArray bare = plant::StatePayload(slot, s, {});
    if (!always && bare == state_[std::size_t(slot)]) return;
    state_[std::size_t(slot)] = bare;
    publish(plant::TopicName(config_.station, plant::Topic::State, slot),
            plant::StatePayload(slot, s, platform::Now()), 1, true);
}

QString Publisher::statusText() {
    const QString folder = audit::JournalFolder();
    if (!folder.isEmpty()) outbox_.setFolder(platform::resolvePath(folder));
    if (outbox_.moved())
        return QStringLiteral(
                   "Planta: a pasta de dados mudou para %1; sua trilha só é enviada com outro "
                   "nome de estação em planta.conf")
            .arg(folder);
    if (connected_) return QStringLiteral("Planta: conectada");
    // Lines after the outbox cursor plus the journal's own pending count.
    return QStringLiteral("Planta: sem conexão desde %1 (%2 eventos aguardando)")
        .arg(since_.toString(QStringLiteral("hh:mm")))
        .arg(outbox_.waiting() + audit::JournalPending());
}

void Publisher::refreshStatus() {
    const QString text = statusText();
    // The form and the signal see a status only when its text changes.
    if (text == shown_) return;
    shown_ = text;
    Form1::showPlantStatus(text);
    emit statusChanged(text);
}

namespace {
Publisher* thePublisher = nullptr;
}

void StartPlant() {
    // Any earlier publisher is removed first. A missing plant file leaves none; a wrong one is
    // reported and the program stays a single station.
    StopPlant();
    const PlantFile file = ReadPlantFile(platform::resolvePath(kPlantFile));
    if (!file.present) return;
    if (!file.config) {
        std::fprintf(stderr, "zuno: %s\n", qUtf8Printable(file.error));
        Form1::showPlantStatus(
            QStringLiteral("Planta: %1; o Zuno segue como estação única").arg(file.error));
        return;
    }
    thePublisher = new Publisher(*file.config, platform::resolvePath(kCursorFile));
    thePublisher->start();
}

void StopPlant() {
    // Deleting null does nothing, so StopPlant can be called without a publisher.
    delete thePublisher;
    thePublisher = nullptr;
    Form1::showPlantStatus({});
}

Publisher* ThePublisher() {
    return thePublisher;
}

}  // namespace station
