/*
 * Starts real MQTT, PostgreSQL and archiver processes for tests, plus small clients that drive
 * them. Broker forks mosquitto with a configuration written into its temporary folder. Cluster
 * runs initdb and pg_ctl in a folder named after the process id and port, through runuser when
 * root. Archiver writes its configuration and runs the binary under QProcess, gathering standard
 * error into a log. Client and Retained drive the mosquitto loop on the calling thread, while
 * Subscriber lets the library's own thread append to state guarded by a mutex. A broker and a
 * cluster must exist first, since the archiver's configuration names their port and conninfo.
 */
#include "engines.h"

#include <libpq-fe.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "testsupport.h"

namespace engines {

namespace {

// Listening on port 0 lets the system choose an unused port. The server closes on return, leaving
// the number free for an engine to bind later. If listen fails, serverPort() gives 0.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Readiness test for the broker: true once a TCP connection to the port completes within 200 ms.
bool accepting(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// Checks done before looking at the deadline, so a condition that is already true succeeds even
// with ms 0. After that it polls every 20 ms, so 5000 ms allows about 250 further checks.
bool until(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

// Replaces the whole file. If it cannot be opened, nothing is written and nothing is reported.
void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
}

// An absolute path, so PATH does not decide which tool runs.
QString pgBin(const QString& tool) {
    return QStringLiteral("/usr/lib/postgresql/15/bin/") + tool;
}

}  // namespace

// The port is chosen once and kept across stop() and start(), so clients reconnect to the same
// address. The temporary folder is removed with the object.
Broker::Broker(bool persistence) : persistence_(persistence), port_(freePort()) {}

Broker::Broker(bool persistence, const QList<Login>& users, const QString& aclFile)
    : Broker(persistence) {
    // Makes start() write allow_anonymous false plus the password and ACL file lines.
    access_ = true;
    const QString passwords = dir_.filePath("passwd");
    // mosquitto_passwd -b adds to an existing file, so an empty one is made first. Each user is
    // then added in turn, and their exit codes are not checked.
    write(passwords, {});
    for (const Login& l : users)
        QProcess::execute("mosquitto_passwd", {"-b", passwords, l.user, l.password});
    // The broker's own copy, readable by its owner only, as it wants its files.
    QFile::copy(aclFile, dir_.filePath("acl"));
    // Both files end up readable and writable by their owner only.
    for (const QString& f : {passwords, dir_.filePath("acl")})
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
// Stopping here means no broker child outlives its object.
Broker::~Broker() {
    stop();
}

bool Broker::start() {
    // Binds to the loopback address only, on the port fixed at construction.
    QByteArray conf = "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
    if (access_)
        conf += "allow_anonymous false\npassword_file " + dir_.filePath("passwd").toUtf8() +
                "\nacl_file " + dir_.filePath("acl").toUtf8() + "\n";
    else
        conf += "allow_anonymous true\n";
    // Run as root, it keeps to root: the folder is root's.
    conf += "user root\nlog_dest stderr\nlog_type error\nmax_queued_messages 0\n";
    // Saves mosquitto.db into the folder every second. A restart therefore keeps sessions and
    // queued messages until forget() deletes the file.
    if (persistence_)
        conf += "persistence true\npersistence_location " + dir_.path().toUtf8() +
                "/\nautosave_interval 1\n";
    // The file is rewritten on every start, so settings follow the object's current fields.
    write(dir_.filePath("mosquitto.conf"), conf);
    // The child sends its stderr to mosquitto.log in append mode, so restarts add to one log. It
    // exits 126 if the log cannot be opened and 127 if exec fails.
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray c = dir_.filePath("mosquitto.conf").toUtf8();
        const QByteArray log = dir_.filePath("mosquitto.log").toUtf8();
        if (!freopen(log.constData(), "a", stderr)) _exit(126);
        execl("/usr/sbin/mosquitto", "mosquitto", "-c", c.constData(), nullptr);
        _exit(127);
    }
    // Keeping the pid lets stop() signal and reap the child even when start() reports failure.
    pid_ = pid;
    // Success means the port accepted a connection within 5 s. A child that died early makes this
    // time out and return false.
    return until([this] { return accepting(port_); }, 5000);
}

// Sends SIGTERM and reaps with WNOHANG for up to 5 s, then falls back to SIGKILL and a blocking
// wait. A zero pid means nothing is running, so repeated calls do nothing.
void Broker::stop() {
    if (!pid_) return;
    ::kill(pid_t(pid_), SIGTERM);
    int status = 0;
    if (!until([&] { return waitpid(pid_t(pid_), &status, WNOHANG) == pid_t(pid_); }, 5000)) {
        ::kill(pid_t(pid_), SIGKILL);
        waitpid(pid_t(pid_), &status, 0);
    }
    // Clearing the pid keeps the destructor's stop() from signalling a reused pid.
    pid_ = 0;
}

// mosquitto would save the file again if it were still running, so this only takes effect while
// stopped.
void Broker::forget() {
    QFile::remove(dir_.filePath("mosquitto.db"));
}

// The folder name joins pid and port, so parallel test processes and several clusters in one
// process never share a folder.
Cluster::Cluster() : port_(freePort()) {
    // The postgres account must reach the folder; the server refuses root.
    dir_ = QDir::tempPath() + QStringLiteral("/zuno-pg-") + QString::number(getpid()) +
           QLatin1Char('-') + QString::number(port_);
    QDir().mkpath(dir_);
    // Owner has full access, group and others read and search, so the postgres account can reach
    // the folder.
    QFile::setPermissions(dir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther | QFileDevice::ExeGroup |
                                    QFileDevice::ReadGroup);
    // The trailing colon in "postgres:" also sets the group to that account's login group. This is
    // done only as root; otherwise the current user runs the server.
    if (getuid() == 0) QProcess::execute("chown", {"postgres:", dir_});
    // ok_ is true only when initdb and the first start both succeed. Trust authentication lets
    // conninfo() carry no password.
    ok_ = run({pgBin("initdb"), "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
               "--no-sync", "--no-instructions"},
              60000) &&
          start();
}

// pg_ctl -w waits up to 30 s for the server, inside run()'s own 40 s bound. With listen_addresses
// empty the server opens no TCP port, only its Unix socket in the folder given by -k. fsync and
// full_page_writes are off for speed.
bool Cluster::start() {
    return run(
        {pgBin("pg_ctl"), "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "30", "-o",
         QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off -c full_page_writes=off")
             .arg(dir_)
             .arg(port_),
         "start"},
        40000);
}

// Fast mode cuts sessions and shuts down cleanly. A later start() reuses the same data folder and
// port.
bool Cluster::stop() {
    return run({pgBin("pg_ctl"), "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "20", "stop"},
               30000);
}

// Immediate mode skips the shutdown checkpoint before the folder is deleted. It runs even when ok_
// is false.
Cluster::~Cluster() {
    run({pgBin("pg_ctl"), "-D", dir_ + "/data", "-m", "immediate", "-w", "-t", "20", "stop"},
        30000);
    QDir(dir_).removeRecursively();
}

// As root, the command is wrapped to run as postgres. For example, {pg_ctl, stop} becomes runuser
// -u postgres -- pg_ctl stop.
bool Cluster::run(const QStringList& command, int ms) {
    QProcess p;
    QStringList args = command;
    QString program = args.takeFirst();
    if (getuid() == 0) {
        args.prepend(program);
        args = QStringList{"-u", "postgres", "--"} + args;
        program = "runuser";
    }
    p.setWorkingDirectory(dir_);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // pg_ctl's server keeps the channel open: read only what the tool itself wrote.
    const bool done = p.waitForFinished(ms);
    // A timed-out tool is killed so it cannot linger past the test.
    if (!done) p.kill();
    // Output is printed only on timeout or a nonzero exit.
    if (!done || p.exitCode() != 0) fprintf(stderr, "%s\n", p.readAll().constData());
    return done && p.exitCode() == 0;
}

// libpq treats a host that is an absolute path as the Unix socket folder, which matches the -k
// given at start().
QString Cluster::conninfo(const QString& database) const {
    return QStringLiteral("host=%1 port=%2 user=postgres dbname=%3")
        .arg(dir_)
        .arg(port_)
        .arg(database);
}

QString Cluster::database(const QString& name) {
    // The name goes into the SQL unquoted, so PostgreSQL folds it to lower case. It should be a
    // lower-case identifier so the returned conninfo names the same database. On failure, value()
    // prints the error and the conninfo is still returned.
    Sql(conninfo("postgres")).value("CREATE DATABASE " + name);
    return conninfo(name);
}

// The connection is not checked here. A failed one shows up as printed errors on each query.
Sql::Sql(const QString& conninfo) : conn_(PQconnectdb(conninfo.toUtf8().constData())) {}
Sql::~Sql() {
    PQfinish(conn_);
}

// Returns the first column of the first row. The result is empty for null, for no rows, for
// commands without rows and for errors; only errors are printed. For example, SELECT count(*) on a
// three-row table gives "3", and number() turns it into 3, or 0 when empty.
QString Sql::value(const QString& query) {
    PGresult* r = PQexec(conn_, query.toUtf8().constData());
    QString out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
        fprintf(stderr, "sql: %s: %s\n", qPrintable(query), PQerrorMessage(conn_));
    // Each result is released before returning, so repeated queries do not accumulate memory.
    PQclear(r);
    return out;
}

// The configuration is written at once, so config() names a real file even before start().
// Separate channels let log() read standard error alone.
Archiver::Archiver(const QString& folder, int brokerPort, const QString& conninfo, int batchLines,
                   int batchMs, const QString& clientId)
    : folder_(folder),
      config_(folder + "/arquivo.conf"),
      conninfo_(conninfo),
      clientId_(clientId),
      brokerPort_(brokerPort),
      batchLines_(batchLines),
      batchMs_(batchMs) {
    writeConfig();
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

// The process reads its configuration only when it starts, so this must come before start().
void Archiver::login(const Login& login) {
    login_ = login;
    writeConfig();
}

// The password goes to its own file beside the configuration, which names only that file. The
// conninfo is quoted because it holds spaces and '=' signs.
void Archiver::writeConfig() {
    const QString migrations = QStringLiteral(ZUNO_SOURCE_DIR "/arquivo/migrations");
    QString broker =
        QStringLiteral("host=127.0.0.1\nport=%1\nclient_id=%2\n").arg(brokerPort_).arg(clientId_);
    if (!login_.user.isEmpty()) {
        const QString secret = folder_ + "/senha-arquivo";
        write(secret, login_.password.toUtf8() + '\n');
        broker += QStringLiteral("user=%1\npassword_file=%2\n").arg(login_.user, secret);
    }
    write(config_, QStringLiteral("[broker]\n%1[postgresql]\nconninfo=\"%2\"\n"
                                  "[archive]\nbatch_lines=%3\nbatch_ms=%4\nmigrations=%5\n")
                       .arg(broker, conninfo_)
                       .arg(batchLines_)
                       .arg(batchMs_)
                       .arg(migrations)
                       .toUtf8());
}

// Only a running process is killed. Otherwise QProcess's own destructor is left to handle it.
Archiver::~Archiver() {
    if (process_.state() != QProcess::NotRunning) kill();
}

// Polls the log for up to 15 s for "conectado" and stops early if the process exits. The result is
// true only if the process is still running; only then, through the comma expression, does it wait
// a further 150 ms before returning.
bool Archiver::start() {
    process_.start(testing_support::binDir() + "/zuno-arquivo", {"--config", config_});
    if (!process_.waitForStarted(5000)) return false;
    return until(
               [this] {
                   return log().contains("conectado") || process_.state() == QProcess::NotRunning;
               },
               15000) &&
           process_.state() == QProcess::Running && (QThread::msleep(150), true);
}

// Waits for the exit and then drains stderr into log_, so the last output is kept.
void Archiver::kill() {
    process_.kill();
    process_.waitForFinished(5000);
    log();
}

// Escalates to kill() after 10 s. The result is true only for a normal exit with code 0, so a
// timeout or a death by signal gives false.
bool Archiver::stop() {
    process_.terminate();
    const bool done = process_.waitForFinished(10000);
    if (!done) kill();
    log();
    return done && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

// waitForReadyRead(0) pulls pending pipe data without blocking. QProcess drops what it has
// returned, so the text is gathered in log_ and the whole history is returned.
QString Archiver::log() {
    process_.waitForReadyRead(0);
    log_ += QString::fromUtf8(process_.readAllStandardError());
    return log_;
}

// MQTT 5 is needed for the publish callback to carry a reason code. The connection is made
// synchronously with a 30 s keepalive, and no network loop runs until publish().
Client::Client(int port, const QString& id, const Login& login) {
    mosquitto_lib_init();
    m_ = mosquitto_new(id.toUtf8().constData(), true, this);
    mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!login.user.isEmpty())
        mosquitto_username_pw_set(m_, login.user.toUtf8().constData(),
                                  login.password.toUtf8().constData());
    connected_ = mosquitto_connect(m_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS;
}

Client::~Client() {
    mosquitto_disconnect(m_);
    mosquitto_destroy(m_);
}

// Points the library's user data at a local Done for the callback to fill in. The mosquitto loop
// then runs in 50 ms steps until the callback reports this message id or 5 s pass. For example,
// publishing id 3 loops until done.mid == 3. User data is then pointed back at this object.
bool Client::publish(const QString& topic, const QByteArray& payload, int qos, bool retain) {
    int mid = 0;
    struct Done {
        // -1 never equals the positive id the library assigns, so a stale value cannot end the
        // wait.
        int mid = -1, reason = 0;
    } done;
    mosquitto_user_data_set(m_, &done);
    mosquitto_publish_v5_callback_set(
        m_, [](mosquitto*, void* d, int sent, int reason, const mosquitto_property*) {
            static_cast<Done*>(d)->mid = sent;
            static_cast<Done*>(d)->reason = reason;
        });
    if (mosquitto_publish(m_, &mid, topic.toUtf8().constData(), int(payload.size()),
                          payload.constData(), qos, retain) != MOSQ_ERR_SUCCESS)
        return false;
    const QDeadlineTimer deadline(5000);
    while (done.mid != mid && !deadline.hasExpired())
        if (mosquitto_loop(m_, 50, 1) != MOSQ_ERR_SUCCESS) return false;
    mosquitto_user_data_set(m_, this);
    // After a timeout this is the initial 0, not a broker code.
    reason_ = done.reason;
    return done.mid == mid;
}

// Both the network thread's callbacks and the caller use this state, always under the mutex. It is
// held on the heap so the address handed to the library stays fixed.
struct Subscriber::Shared {
    mutable std::mutex mutex;
    QList<Message> messages;
    // acknowledged counts SUBACKs; wanted is the number of filters requested.
    int acknowledged = 0, wanted = 0;
};

// Each filter is a separate QoS 1 subscription. If the connection fails, no thread starts and
// subscribed() stays false, except with an empty filter list, where 0 equals 0.
Subscriber::Subscriber(int port, const QString& id, const QStringList& filters, const Login& login)
    : shared_(std::make_unique<Shared>()) {
    mosquitto_lib_init();
    shared_->wanted = int(filters.size());
    m_ = mosquitto_new(id.toUtf8().constData(), true, shared_.get());
    if (!login.user.isEmpty())
        mosquitto_username_pw_set(m_, login.user.toUtf8().constData(),
                                  login.password.toUtf8().constData());
    // The topic and payload are copied, since the library's message exists only during the
    // callback.
    mosquitto_message_callback_set(m_, [](mosquitto*, void* d, const mosquitto_message* msg) {
        auto* s = static_cast<Shared*>(d);
        std::lock_guard lock(s->mutex);
        s->messages.append({QString::fromUtf8(msg->topic),
                            QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen),
                            msg->qos, msg->retain});
    });
    mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* d, int, int, const int*) {
        auto* s = static_cast<Shared*>(d);
        std::lock_guard lock(s->mutex);
        ++s->acknowledged;
    });
    if (mosquitto_connect(m_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return;
    for (const QString& f : filters) mosquitto_subscribe(m_, nullptr, f.toUtf8().constData(), 1);
    mosquitto_loop_start(m_);
    // The wait's result is not kept. Callers check subscribed() themselves.
    until([this] { return subscribed(); }, 5000);
}

// loop_stop joins the network thread before destroy, so no callback can touch Shared once the
// object is gone.
Subscriber::~Subscriber() {
    mosquitto_disconnect(m_);
    mosquitto_loop_stop(m_, true);
    mosquitto_destroy(m_);
}

bool Subscriber::subscribed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->acknowledged == shared_->wanted;
}

// A copy is returned so the caller can iterate it without the lock while the thread keeps
// appending.
QList<Subscriber::Message> Subscriber::messages() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->messages;
}

QString SourceFile(const QString& relative) {
    return QStringLiteral(ZUNO_SOURCE_DIR "/") + relative;
}

// A client with a library-chosen id subscribes, and the loop runs until the first message arrives
// or ms pass. A broker sends a retained message right after a subscription, so the result is that
// payload, or nullopt if none comes in time.
std::optional<QByteArray> Retained(int port, const QString& topic, int ms, const Login& login) {
    struct Got {
        std::optional<QByteArray> payload;
    } got;
    mosquitto* m = mosquitto_new(nullptr, true, &got);
    if (!login.user.isEmpty())
        mosquitto_username_pw_set(m, login.user.toUtf8().constData(),
                                  login.password.toUtf8().constData());
    std::optional<QByteArray> out;
    if (mosquitto_connect(m, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS) {
        // The callback is set before the loop first runs, so the first delivery cannot be missed.
        mosquitto_message_callback_set(m, [](mosquitto*, void* d, const mosquitto_message* msg) {
            static_cast<Got*>(d)->payload =
                QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen);
        });
        mosquitto_subscribe(m, nullptr, topic.toUtf8().constData(), 1);
        const QDeadlineTimer deadline(ms);
        while (!got.payload && !deadline.hasExpired())
            if (mosquitto_loop(m, 50, 1) != MOSQ_ERR_SUCCESS) break;
        out = got.payload;
        mosquitto_disconnect(m);
    }
    mosquitto_destroy(m);
    return out;
}

// Converts clock ticks to seconds. For example, 250 ticks at 100 ticks per second gives 2.5 s.
double Usage::seconds() const {
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

Usage UsageOf(qint64 pid) {
    Usage u;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        // The command name in parentheses may hold spaces, so splitting starts two characters past
        // the last ')'. Index 0 is then the state field.
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        // Indexes 11 and 12 are utime and stime, the 14th and 15th fields of /proc/pid/stat, both
        // in clock ticks. A missing process leaves zeros.
        if (f.size() > 13) u.ticks = f[11].toLongLong() + f[12].toLongLong();
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                u.rssKb = line.mid(6).trimmed().split(' ')[0].toLongLong();
    return u;
}

}  // namespace engines
