/*
 * Accepts local connections, wraps each in a ClientConnection and forwards their messages. The
 * list is kept oldest first and capped at MaxConnections; a connection leaves it when it finishes
 * or when it is dropped to make room.
 */
#include "MessageServer.h"

#include "ClientConnection.h"

#include <QLocalSocket>

namespace singleinstance {

MessageServer::MessageServer(QObject* parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &MessageServer::AcceptPending);
}

MessageServer::~MessageServer()
{
    // Finished signals arriving while this object is destroyed must not reach Forget.
    for (ClientConnection* const connection : std::as_const(m_connections))
        connection->disconnect(this);
    // The connections are children of this object and go with it; the server
    // closes (and removes its socket file) when m_server is destroyed.
}

bool MessageServer::Listen(const QString& path)
{
    // A socket file left at path would make listen fail.
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void MessageServer::AcceptPending()
{
    while (QLocalSocket* const socket = m_server.nextPendingConnection())
        Accept(socket);
}

void MessageServer::Accept(QLocalSocket* socket)
{
    // With 32 open, the 33rd drops the first.
    while (m_connections.size() >= MaxConnections) {
        ClientConnection* const oldest = m_connections.takeFirst();
        oldest->Drop();
        oldest->deleteLater();
    }

    auto* const connection = new ClientConnection(socket, IdleTimeoutMs, this);
    m_connections.append(connection);
    connect(connection, &ClientConnection::MessageReceived, this, &MessageServer::MessageReceived);
    connect(connection, &ClientConnection::Finished, this, [this, connection] { Forget(connection); });
}

void MessageServer::Forget(ClientConnection* connection)
{
    m_connections.removeOne(connection);
    // Deferred, as this runs from the connection's own signal.
    connection->deleteLater();
}

} // namespace singleinstance
