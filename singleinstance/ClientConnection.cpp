#include "ClientConnection.h"

#include <QLocalSocket>

namespace singleinstance {

ClientConnection::ClientConnection(QLocalSocket* socket, int idleTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    // Bytes beyond one frame are never needed; this stops the socket from
    // buffering whatever else a misbehaving client sends.
    m_socket->setReadBufferSize(frame::HeaderSize + frame::MaxPayloadSize);

    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &ClientConnection::Drop);
    connect(m_socket, &QLocalSocket::readyRead, this, &ClientConnection::ReadAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &ClientConnection::Finish);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &ClientConnection::Drop);
    m_idleTimer.start();

    // The client may have written its frame before the connection was
    // picked up; no further readyRead would announce those bytes.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &ClientConnection::ReadAvailable);
}

ClientConnection::~ClientConnection()
{
    m_socket->disconnect(this);
}

void ClientConnection::Drop()
{
    if (m_finished)
        return;
    m_socket->abort();
    Finish();
}

void ClientConnection::ReadAvailable()
{
    if (m_finished || m_decoder.CurrentState() != frame::Decoder::State::Incomplete)
        return;
    m_idleTimer.start();
    while (m_decoder.CurrentState() == frame::Decoder::State::Incomplete && m_socket->bytesAvailable() > 0)
        m_decoder.Consume(m_socket->read(m_decoder.BytesWanted()));

    switch (m_decoder.CurrentState()) {
    case frame::Decoder::State::Incomplete:
        return;
    case frame::Decoder::State::Malformed:
        Drop();
        return;
    case frame::Decoder::State::Complete:
        Acknowledge();
        return;
    }
}

void ClientConnection::Acknowledge()
{
    m_socket->write(frame::Acknowledgement());
    // Out before the message is handed on, which may take a while.
    m_socket->flush();
#ifdef Q_OS_WIN
    // Closing the server's end of a named pipe discards what the client has
    // not read yet, the acknowledgement included. The client closes as soon
    // as it has read it; Finish() follows on disconnected(), or on the idle
    // timer should the client never close.
    m_idleTimer.start();
#else
    // Closes once the acknowledgement is written; Finish() follows on
    // disconnected(), or on the idle timer should the peer stop reading.
    m_socket->disconnectFromServer();
#endif
    emit MessageReceived(m_decoder.Message());
}

void ClientConnection::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_idleTimer.stop();
    emit Finished();
}

} // namespace singleinstance
