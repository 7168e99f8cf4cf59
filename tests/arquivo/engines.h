#pragma once
// The plant's real engines for tests and measurements: a mosquitto on a free local port
// with its own configuration, a PostgreSQL cluster in a temporary folder (under the
// postgres account when run as root), the archiver as a process, and a station's client.
// Every wait is bounded; every engine stops with its object.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <optional>

struct mosquitto;
struct pg_conn;

namespace engines {

struct Login {
    QString user, password;
};

class Broker {
  public:
    explicit Broker(bool persistence = true);
    // Only these users log in (a password file made by mosquitto_passwd), each held to the
    // ACL file given.
    Broker(bool persistence, const QList<Login>& users, const QString& aclFile);
    ~Broker();
    bool start();  // on the same port and folder as before
    void stop();
    // Its saved sessions and messages thrown away (while stopped).
    void forget();
    int port() const { return port_; }
    qint64 pid() const { return pid_; }

  private:
    QTemporaryDir dir_;
    bool persistence_;
    bool access_ = false;
    int port_ = 0;
    qint64 pid_ = 0;
};

class Cluster {
  public:
    Cluster();
    ~Cluster();
    bool ok() const { return ok_; }
    // A new empty database; its conninfo.
    QString database(const QString& name);
    QString conninfo(const QString& database) const;
    // The server stopped (fast: sessions cut) and started again on its port and folder.
    bool stop();
    bool start();

  private:
    bool run(const QStringList& command, int ms);
    QString dir_;
    int port_ = 0;
    bool ok_ = false;
};

// Queries a database: the first column of the first row as text, empty for null.
class Sql {
  public:
    explicit Sql(const QString& conninfo);
    ~Sql();
    QString value(const QString& query);
    qint64 number(const QString& query) { return value(query).toLongLong(); }

  private:
    pg_conn* conn_;
};

class Archiver {
  public:
    // A configuration for the broker and database given, in the folder given.
    Archiver(const QString& folder, int brokerPort, const QString& conninfo, int batchLines = 5000,
             int batchMs = 50, const QString& clientId = QStringLiteral("zuno-arquivo"));
    ~Archiver();
    // Logs in as this user (before start()).
    void login(const Login& login);
    bool start();   // true once it connected to the broker
    void kill();    // SIGKILL
    bool stop();    // SIGTERM; true when it left with 0
    QString log();  // standard error so far
    qint64 pid() const { return process_.processId(); }
    QString config() const { return config_; }

  private:
    void writeConfig();
    QString folder_, config_, conninfo_, clientId_;
    int brokerPort_, batchLines_, batchMs_;
    Login login_;
    QProcess process_;
    QString log_;
};

// A station's client: publishes with QoS 1 and waits for the broker's acknowledgement.
class Client {
  public:
    Client(int port, const QString& id, const Login& login = {});
    ~Client();
    bool connected() const { return connected_; }
    bool publish(const QString& topic, const QByteArray& payload, int qos = 1, bool retain = false);
    // The broker's reason code in the acknowledgement of the last publish (MQTT 5).
    int reason() const { return reason_; }

  private:
    mosquitto* m_ = nullptr;
    bool connected_ = false;
    int reason_ = 0;
};

// A client that takes what the broker delivers on its own network thread, for tests whose
// event loop must keep running meanwhile.
class Subscriber {
  public:
    struct Message {
        QString topic;
        QByteArray payload;
        int qos = 0;
        bool retain = false;
    };
    Subscriber(int port, const QString& id, const QStringList& filters, const Login& login = {});
    ~Subscriber();
    bool subscribed() const;  // the broker acknowledged every filter
    QList<Message> messages() const;

  private:
    struct Shared;
    mosquitto* m_ = nullptr;
    std::unique_ptr<Shared> shared_;
};

// What a process has used so far, from /proc: CPU (user and system) and resident memory.
struct Usage {
    qint64 ticks = 0, rssKb = 0;
    double seconds() const;
};
Usage UsageOf(qint64 pid);

// A file of the source tree, such as the shipped "arquivo/examples/zuno.acl".
QString SourceFile(const QString& relative);

// The retained confirmation of a station, waiting up to `ms` for one.
std::optional<QByteArray> Retained(int port, const QString& topic, int ms = 2000,
                                   const Login& login = {});

}  // namespace engines
