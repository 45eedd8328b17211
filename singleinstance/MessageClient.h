#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace singleinstance {

enum class Delivery {
    // The running instance acknowledged the frame.
    Delivered,
    // Nobody of ours listens at the server (none there, or on Windows one run
    // by another user), or the connection closed unanswered: the running
    // instance has stopped listening because it is closing, or has not
    // started to listen yet. Worth another try while time is left.
    Refused,
    // The deadline passed first: a running instance that does not answer.
    TimedOut,
};

// Hands one encoded frame to the running instance listening at server:
// connects once, writes and waits for the acknowledgement, all before the
// deadline. Blocking, for a later start that has no event loop running.
Delivery DeliverFrame(const QString& server, const QByteArray& frame, const QDeadlineTimer& deadline);

} // namespace singleinstance
