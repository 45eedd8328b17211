#include "MessageClient.h"

#include "MessageFrame.h"

#include <QLocalSocket>

#include <limits>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace singleinstance {

namespace {

int RemainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

#ifdef Q_OS_WIN
// The security identifier of the user a process runs as; empty when it
// cannot be read, as for another user's process.
QByteArray UserOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    QByteArray sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(static_cast<qsizetype>(size), '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<const TOKEN_USER*>(buffer.constData())->User.Sid;
        if (IsValidSid(user))
            sid = QByteArray(static_cast<const char*>(user), static_cast<qsizetype>(GetLengthSid(user)));
    }
    CloseHandle(token);
    return sid;
}

// Pipe names are machine-wide: the message goes only to a server that runs
// as this user, whatever name it listens under.
bool ServedByThisUser(const QLocalSocket& socket)
{
    ULONG serverId = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverId))
        return false;
    const HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId);
    if (!server)
        return false;
    const QByteArray theirs = UserOf(server);
    CloseHandle(server);
    const QByteArray ours = UserOf(GetCurrentProcess());
    return !ours.isEmpty() && theirs == ours;
}
#else
// The socket lies in the user's private runtime folder, where nobody else
// can create one.
bool ServedByThisUser(const QLocalSocket&)
{
    return true;
}
#endif

bool ConnectBefore(QLocalSocket& socket, const QString& server, const QDeadlineTimer& deadline)
{
    if (server.isEmpty())
        return false;
    socket.connectToServer(server);
    return socket.waitForConnected(RemainingMs(deadline)) && ServedByThisUser(socket);
}

bool WriteBefore(QLocalSocket& socket, const QByteArray& frame, const QDeadlineTimer& deadline)
{
    if (socket.write(frame) != frame.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(RemainingMs(deadline)))
            return false;
    }
    return true;
}

bool AcknowledgedBefore(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    while (socket.bytesAvailable() < frame::AcknowledgementSize) {
        if (!socket.waitForReadyRead(RemainingMs(deadline)))
            return false;
    }
    return socket.read(frame::AcknowledgementSize) == frame::Acknowledgement();
}

} // namespace

Delivery DeliverFrame(const QString& server, const QByteArray& frame, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    if (ConnectBefore(socket, server, deadline) && WriteBefore(socket, frame, deadline)
        && AcknowledgedBefore(socket, deadline))
        return Delivery::Delivered;
    socket.abort();
    return deadline.hasExpired() ? Delivery::TimedOut : Delivery::Refused;
}

} // namespace singleinstance
