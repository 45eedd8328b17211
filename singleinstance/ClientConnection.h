#pragma once

#include "MessageFrame.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

namespace singleinstance {

// The running instance's side of one connection from a later start: reads a
// single frame as it arrives, acknowledges it and reports the message. A
// connection that stays silent too long or sends anything but a well-formed
// frame is dropped without an answer.
class ClientConnection final : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the connected socket.
    explicit ClientConnection(QLocalSocket* socket, int idleTimeoutMs, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ClientConnection)
    ~ClientConnection() override;

    // Drops the connection at once; emits finished() unless it already has.
    void Drop();

signals:
    void MessageReceived(const QString& message);
    // Emitted once, when the connection is done with, whatever the reason.
    void Finished();

private:
    void ReadAvailable();
    void Acknowledge();
    void Finish();

    QLocalSocket* const m_socket;
    QTimer m_idleTimer;
    frame::Decoder m_decoder;
    bool m_finished = false;
};

} // namespace singleinstance
