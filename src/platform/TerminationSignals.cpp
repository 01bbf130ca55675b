// The self-pipe: a signal handler may do next to nothing, so it writes one byte to a socket
// whose other end the event loop watches; everything else happens there.

#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

namespace {

int theWriteEnd = -1;

extern "C" void HandOver(int) {
    const int saved = errno;
    const char byte = 1;
    // A full socket already holds a request to end; a byte lost then changes nothing.
    const ssize_t written = ::write(theWriteEnd, &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

void EndOnTerminationSignals() {
    int ends[2];
    if (theWriteEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    theWriteEnd = ends[0];
    const int readEnd = ends[1];
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        // Not quit(): that closes the windows first, and a window closed under its own
        // open sheet is deleted while the sheet still runs.
        QCoreApplication::exit(0);
    });

    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = HandOver;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace platform
