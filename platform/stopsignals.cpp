/*
 * Turns SIGTERM, SIGHUP and SIGINT into calls on the Qt event loop. The handler writes each signal
 * number as one byte into a socket pair; a notifier on the other end wakes the loop, which reads
 * up to 16 waiting bytes and calls the stored function once per byte. Only the first successful
 * call sets up the pair and the handlers; later calls replace the function alone.
 */
#include "platform/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>

namespace platform {

namespace {

int pair[2] = {-1, -1};
std::function<void(int)> onLeave;

void handler(int signal) {
    // write can change errno, and restoring it keeps the interrupted code from seeing a value it
    // did not cause.
    const int saved = errno;
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(pair[1], &c, 1);  // full: one is waiting already
    errno = saved;
}

}  // namespace

void OnLeaveSignal(std::function<void(int)> leave) {
    onLeave = std::move(leave);
    if (pair[0] >= 0) return;
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    auto* notifier =
        new QSocketNotifier(pair[0], QSocketNotifier::Read, QCoreApplication::instance());
    // Read through Qt's file engine: the signal numbers waiting, without blocking.
    auto* end = new QFile(notifier);
    end->open(pair[0], QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    QObject::connect(notifier, &QSocketNotifier::activated, [end] {
        const QByteArray got = end->read(16);
        for (const char s : got)
            if (onLeave) onLeave(s);
    });
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &sa, nullptr);
}

}  // namespace platform
