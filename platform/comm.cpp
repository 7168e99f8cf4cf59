/*
 * Gives a serial port the shape of a property-driven control. Callers set the public fields, then
 * open with setPortOpen(true), which applies Settings and Handshaking. Bytes arriving on readyRead
 * pile up in buffer_. Input() drains them, and raiseThreshold emits OnComm while enough bytes
 * wait. When the device goes away, the port is dropped and a timer retries every two seconds until
 * it opens again (Back) or the caller closes it. wantOpen_ tells a deliberate close from a loss.
 */
#include "platform/comm.h"

#include <QFileInfo>
#include <QSerialPort>

#include "platform/paths.h"

namespace platform {

namespace {

constexpr int kReopenIntervalMs = 2000;

struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Reads "baud,parity,data,stop" and falls back field by field. For example, "19200,E,7,2" gives
// 19200 baud, even parity, 7 data bits and two stop bits. Only the first letter of parity counts,
// so "even" also works.
LineSettings parseSettings(const QString& text) {
    LineSettings s;
    const QStringList f = text.split(',');
    if (f.size() > 0 && f[0].trimmed().toInt() > 0) s.baud = f[0].trimmed().toInt();
    if (f.size() > 1) {
        const QString pt = f[1].trimmed().toLower();
        const QChar p = pt.isEmpty() ? QChar('n') : pt[0];
        s.parity = p == 'e'   ? QSerialPort::EvenParity
                   : p == 'o' ? QSerialPort::OddParity
                   : p == 'm' ? QSerialPort::MarkParity
                   : p == 's' ? QSerialPort::SpaceParity
                              : QSerialPort::NoParity;
    }
    if (f.size() > 2) {
        const int bits = f[2].trimmed().toInt();
        if (bits >= 5 && bits <= 8) s.dataBits = QSerialPort::DataBits(bits);
    }
    if (f.size() > 3) {
        const QString stop = f[3].trimmed();
        s.stopBits = stop == "2"     ? QSerialPort::TwoStop
                     : stop == "1.5" ? QSerialPort::OneAndHalfStop
                                     : QSerialPort::OneStop;
    }
    return s;
}

}  // namespace

Comm::Comm(QObject* parent) : QObject(parent) {
    reopenTimer_.setInterval(kReopenIntervalMs);
    connect(&reopenTimer_, &QTimer::timeout, this, &Comm::tryReopen);
}

Comm::~Comm() {
    setPortOpen(false);
}

QString Comm::devicePath() const {
    return comDevice(CommPort);
}

// Closing clears wantOpen_ and stops the timer, so a pending retry cannot reopen the port. Opening
// an already open port returns true without applying the settings again.
bool Comm::setPortOpen(bool open) {
    if (!open) {
        wantOpen_ = false;
        reopenTimer_.stop();
        if (port_) {
            port_->close();
            delete port_;
            port_ = nullptr;
        }
        buffer_.clear();
        return true;
    }
    if (PortOpen()) return true;
    // canonicalFilePath resolves links and is empty when nothing exists at the path, which gives a
    // clearer error than a failed open.
    const QString path = QFileInfo(devicePath()).canonicalFilePath();
    if (path.isEmpty()) {
        error_ = QStringLiteral("no device at %1").arg(devicePath());
        return false;
    }
    auto* port = new QSerialPort(this);
    port->setPortName(path);
    if (!port->open(QIODevice::ReadWrite)) {
        error_ = port->errorString();
        delete port;
        return false;
    }
    const LineSettings s = parseSettings(Settings);
    port->setBaudRate(s.baud);
    port->setParity(s.parity);
    port->setDataBits(s.dataBits);
    port->setStopBits(s.stopBits);
    // 0 means no flow control and 2 means hardware. Any other value selects software flow control.
    port->setFlowControl(Handshaking == 0   ? QSerialPort::NoFlowControl
                         : Handshaking == 2 ? QSerialPort::HardwareControl
                                            : QSerialPort::SoftwareControl);
    port_ = port;
    wantOpen_ = true;
    buffer_.clear();
    connect(port_, &QSerialPort::readyRead, this, &Comm::readArrived);
    connect(port_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { portError(int(e)); });
    return true;
}

bool Comm::PortOpen() const {
    return port_ && port_->isOpen();
}

QString Comm::Input() {
    // With 10 bytes waiting and InputLen 4, four characters are returned and six stay. Latin-1
    // maps each byte to one character.
    const qsizetype n = InputLen <= 0 ? buffer_.size() : qMin<qsizetype>(InputLen, buffer_.size());
    const QByteArray out = buffer_.left(n);
    buffer_.remove(0, n);
    return QString::fromLatin1(out);
}

bool Comm::Output(const QString& text) {
    if (!PortOpen()) return false;
    const QByteArray bytes = text.toLatin1();
    return port_->write(bytes) == bytes.size();
}

void Comm::readArrived() {
    if (!port_) return;
    buffer_.append(port_->readAll());
    raiseThreshold();
}

void Comm::raiseThreshold() {
    if (raising_ || RThreshold <= 0) return;
    // Handlers may run the event loop; one raise at a time, repeated while whole
    // replies wait and each raise consumes something.
    raising_ = true;
    // With RThreshold 5 and 12 bytes waiting, a handler that takes 5 each time is raised twice.
    // The loop then stops at 2 bytes. A handler that takes nothing also ends the loop.
    while (buffer_.size() >= RThreshold) {
        const qsizetype before = buffer_.size();
        emit OnComm();
        if (buffer_.size() >= before) break;
    }
    raising_ = false;
}

void Comm::portError(int error) {
    if (error == QSerialPort::NoError || !port_) return;
    if (error == QSerialPort::ResourceError || error == QSerialPort::PermissionError ||
        error == QSerialPort::DeviceNotFoundError) {
        // Device gone (adapter unplugged): close once, retry quietly.
        error_ = port_->errorString();
        // The port is disconnected before it is closed so that closing sends no further signals
        // here. It is deleted later because this runs inside one of its own signals.
        port_->disconnect(this);
        port_->close();
        port_->deleteLater();
        port_ = nullptr;
        buffer_.clear();
        // The timer is started only if the port was wanted open. Lost is emitted after the state
        // is reset, so handlers already see a closed port.
        if (wantOpen_) reopenTimer_.start();
        emit Lost();
    } else {
        port_->clearError();
    }
}

void Comm::tryReopen() {
    if (!wantOpen_) {
        reopenTimer_.stop();
        return;
    }
    // A failed attempt leaves the timer running for the next try. Back is emitted only after a
    // successful reopen.
    if (!setPortOpen(true)) return;
    reopenTimer_.stop();
    emit Back();
}

}  // namespace platform
