#pragma once
// The station's publisher: libmosquitto driven from the event loop through its socket
// (a QSocketNotifier each way, the library's read, write and misc calls), the journal as
// its outbox (outbox.h), the slots' state and values, and the main window's status line.
//
// Resolving the broker's name and the TCP (and TLS) connect are the only blocking calls:
// each attempt runs them on a thread of its own that does nothing else and hands the
// connected client to the event loop, which alone touches it from then on.
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <memory>

#include "plant/wire.h"
#include "station/outbox.h"
#include "station/plantfile.h"

struct mosquitto;
struct mosquitto_message;

namespace station {

class Publisher : public QObject {
    Q_OBJECT
  public:
    // Lines sent and not yet confirmed, at most.
    static constexpr int kWindow = 1000;
    static constexpr int kLinesPerMessage = 250;
    // Between two connection attempts at most (ms).
    static constexpr int kLongestRetry = 3000;
    static constexpr int kLongestResend = 60000;

    Publisher(const PlantConfig& config, const QString& cursorFile, QObject* parent = nullptr);
    ~Publisher() override;

    void start();
    bool connected() const { return connected_; }
    Outbox& outbox() { return outbox_; }
    // "Planta: conectada", "Planta: sem conexão desde hh:mm (n eventos aguardando)".
    QString statusText();
    // Without a confirmation for this long, what is in flight is sent again (ms); each
    // further silence doubles the wait, up to a minute, until the archive answers. Messages
    // published while no archiver is subscribed are dropped by the broker, so the first
    // wait is short.
    void setResendAfter(int ms) { resendAfter_ = resendWait_ = ms; }

  signals:
    void statusChanged(const QString& text);
    // The archive confirmed every line up to `line` of `journal`; the cursor moved there.
    void confirmed(const QString& journal, qint64 line);

  private:
    struct Attempt;
    void attempt();
    void attached(mosquitto* m);
    void lost();
    void pump();
    void readable();
    void writable();
    void misc();
    void watchWrite();
    void slotsTick();
    void watchJournal();
    void publishState(int slot, bool always);
    void refreshStatus();
    void publish(const QString& topic, const QByteArray& payload, int qos, bool retain);

    static void onConnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* m);

    PlantConfig config_;
    Outbox outbox_;
    mosquitto* m_ = nullptr;
    std::shared_ptr<Attempt> attempt_;
    std::unique_ptr<QSocketNotifier> read_, write_;
    QTimer misc_, retry_, resend_, slots_, status_;
    // Lines go out as the journal takes them, not at the next tick.
    QFileSystemWatcher journal_;
    QTimer written_;
    int backoff_ = 1000;
    int resendAfter_ = 5000, resendWait_ = 5000;
    bool connected_ = false;
    QDateTime since_;  // without a connection since
    QString shown_;
    std::array<QByteArray, 7> state_{};  // last published, without its time
    std::array<QDateTime, 7> heard_{};
};

// The program's plant: reads the plant file at start. No file: nothing, no socket. A file
// that is wrong is told once (the status line and standard error) and the program goes on
// as a single station.
void StartPlant();
void StopPlant();
Publisher* ThePublisher();

}  // namespace station
