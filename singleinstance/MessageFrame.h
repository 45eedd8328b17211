#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One message travels from a later start to the running instance as a frame:
// a 4-byte magic, the UTF-8 length as a 4-byte big-endian number, then the
// UTF-8 bytes. The running instance answers a well-formed frame with a fixed
// 4-byte acknowledgement.
namespace singleinstance::frame {

inline constexpr qsizetype HeaderSize = 8;
inline constexpr qsizetype MaxPayloadSize = 64 * 1024;
inline constexpr qsizetype AcknowledgementSize = 4;

// Empty when the message is longer than MaxPayloadSize once encoded.
std::optional<QByteArray> Encode(const QString& message);

QByteArray Acknowledgement();

// Reassembles one frame from the bytes of a stream, asking only for as many
// bytes as the frame still needs, so that memory stays bounded by the cap.
class Decoder final
{
public:
    enum class State { Incomplete, Complete, Malformed };

    Decoder() = default;
    Q_DISABLE_COPY_MOVE(Decoder)

    // How many more bytes the frame needs; 0 once it is complete or malformed.
    qsizetype BytesWanted() const;
    // Takes at most BytesWanted() bytes.
    State Consume(QByteArrayView bytes);
    State CurrentState() const { return m_state; }
    // The message of a complete frame.
    QString Message() const { return m_message; }

private:
    State CheckHeader();
    State FinishPayload();

    QByteArray m_buffer;
    qsizetype m_payloadSize = -1;
    QString m_message;
    State m_state = State::Incomplete;
};

} // namespace singleinstance::frame
