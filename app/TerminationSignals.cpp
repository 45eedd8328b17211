#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

int signalSockets[2] = {-1, -1};

void WriteSignalByte(int)
{
    // The interrupted code may be about to read errno.
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking: when the socket is full, a byte is waiting anyway.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

bool MakeNonBlocking(int socket)
{
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void CloseSignalSockets()
{
    for (int& socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

} // namespace
#endif

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    if (!MakeNonBlocking(signalSockets[0]) || !MakeNonBlocking(signalSockets[1])) {
        CloseSignalSockets();
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnSignal);

    struct sigaction action {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) != 0 || found.sa_handler == SIG_IGN)
            continue;
        if (sigaction(signal, &action, nullptr) == 0)
            m_saved[m_savedCount++] = Saved{signal, found};
    }
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (int k = 0; k < m_savedCount; ++k)
        sigaction(m_saved[k].Signal, &m_saved[k].Action, nullptr);
    CloseSignalSockets();
#endif
}

void TerminationSignals::OnSignal()
{
#ifdef Q_OS_UNIX
    // Every byte that has come, so that the notifier does not fire again for
    // signals already handled here.
    char bytes[64];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
#endif
    m_received = true;
    // Not quit(), which does nothing before the main event loop runs: this
    // also ends the loop of a message box shown while the window is built.
    QCoreApplication::exit(0);
}
