/*
 * Turns a message into one frame and reassembles one frame from a stream. Encode writes the magic,
 * the big-endian payload length and the UTF-8 payload. A Decoder first gathers the 8 header bytes,
 * checks them in CheckHeader to learn the payload size, then gathers exactly that many bytes and
 * converts them in FinishPayload.
 */
#include "MessageFrame.h"

#include <QStringDecoder>
#include <QtEndian>

namespace singleinstance::frame {

namespace {

constexpr char FrameMagic[] = "MLSI";
constexpr char AcknowledgementMagic[] = "MLOK";

} // namespace

std::optional<QByteArray> Encode(const QString& message)
{
    const QByteArray payload = message.toUtf8();
    if (payload.size() > MaxPayloadSize)
        return std::nullopt;

    QByteArray bytes;
    bytes.reserve(HeaderSize + payload.size());
    bytes.append(FrameMagic, 4);
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    bytes.append(length, 4);
    bytes.append(payload);
    return bytes;
}

QByteArray Acknowledgement()
{
    return QByteArray(AcknowledgementMagic, AcknowledgementSize);
}

qsizetype Decoder::BytesWanted() const
{
    if (m_state != State::Incomplete)
        return 0;
    // While the header is unread, m_payloadSize is -1; afterwards a 5-byte payload asks for 13
    // bytes, less what is already buffered.
    if (m_payloadSize < 0)
        return HeaderSize - m_buffer.size();
    return HeaderSize + m_payloadSize - m_buffer.size();
}

Decoder::State Decoder::Consume(QByteArrayView bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    // Bytes beyond this frame stay with the caller, and the buffer never grows past HeaderSize
    // plus the cap.
    m_buffer.append(bytes.first(qMin(bytes.size(), BytesWanted())));
    if (m_payloadSize < 0 && m_buffer.size() == HeaderSize)
        m_state = CheckHeader();
    // An empty payload completes in the same call that checks the header.
    if (m_state == State::Incomplete && BytesWanted() == 0)
        m_state = FinishPayload();
    return m_state;
}

Decoder::State Decoder::CheckHeader()
{
    if (!m_buffer.startsWith(QByteArrayView(FrameMagic, 4)))
        return State::Malformed;
    const quint32 announced = qFromBigEndian<quint32>(m_buffer.constData() + 4);
    // Checked before reserving, so a large announced length cannot claim memory.
    if (announced > static_cast<quint32>(MaxPayloadSize))
        return State::Malformed;
    m_payloadSize = static_cast<qsizetype>(announced);
    m_buffer.reserve(HeaderSize + m_payloadSize);
    return State::Incomplete;
}

Decoder::State Decoder::FinishPayload()
{
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_message = toUtf16(QByteArrayView(m_buffer).sliced(HeaderSize));
    m_buffer.clear();
    // Invalid UTF-8 makes the frame malformed.
    return toUtf16.hasError() ? State::Malformed : State::Complete;
}

} // namespace singleinstance::frame
