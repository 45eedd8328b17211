#include "TextLineReader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

bool IsUtf8Continuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// How many bytes a UTF-8 sequence that starts with this byte needs; 1 for
// ASCII and for every byte that cannot start a longer sequence.
int Utf8SequenceLength(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Where UTF-8 bytes can be cut so that each part decodes on its own as the
// whole would: before the last byte that starts a character, unless the
// bytes hold all of that character. A byte that starts a character cannot
// continue another, so what comes before it decodes the same without it.
qsizetype Utf8Cut(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype start = size - 1; start >= 0 && start >= size - 4; --start) {
        const uchar byte = uchar(bytes[start]);
        if (!IsUtf8Continuation(byte))
            return size - start >= Utf8SequenceLength(byte) ? size : start;
    }
    return size;
}

// The bytes at the end that begin a UTF-8 character without finishing it:
// at the end of the file they are dropped, as QTextStream's decoder drops
// them, waiting for bytes that never come.
qsizetype UnfinishedUtf8Tail(QByteArrayView bytes)
{
    const qsizetype longestTail = std::min<qsizetype>(3, bytes.size());
    for (qsizetype back = 1; back <= longestTail; ++back) {
        const uchar byte = uchar(bytes[bytes.size() - back]);
        if (!IsUtf8Continuation(byte))
            return Utf8SequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

// What QTextStream reads from its device at a time.
constexpr qsizetype QTextStreamReadSize = 16 * 1024;

int CodeUnitBytes(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// Keeps the last count bytes, moved to the front; the capacity stays.
void KeepLast(QByteArray& bytes, qsizetype count)
{
    std::memmove(bytes.data(), bytes.constData() + bytes.size() - count, size_t(count));
    bytes.truncate(count);
}

} // namespace

TextLineReader::TextLineReader(QIODevice* device, qsizetype blockSize)
    : m_device(device)
    , m_blockSize(std::max<qsizetype>(blockSize, 1))
{
}

bool TextLineReader::ReadLine(QStringView* line)
{
    do {
        const qsizetype lineBreak = QStringView(m_text).indexOf(u'\n', m_scanned);
        if (lineBreak >= 0) {
            *line = QStringView(m_text).sliced(m_lineStart, lineBreak - m_lineStart);
            m_lineStart = m_scanned = lineBreak + 1;
            return true;
        }
        m_scanned = m_text.size();
    } while (DecodeMore());

    if (m_lineStart == m_text.size())
        return false;
    *line = QStringView(m_text).sliced(m_lineStart);
    m_lineStart = m_scanned = m_text.size();
    return true;
}

// Decodes until the text grows; false at the end of the input.
bool TextLineReader::DecodeMore()
{
    DropConsumedText();
    const qsizetype textBefore = m_text.size();
    while (m_text.size() == textBefore) {
        if (m_inputDone && m_bytes.isEmpty())
            return false;
        if (!m_inputDone)
            m_inputDone = ReadBlock() == 0;
        if (!m_decoding) {
            // A byte order mark is looked for in the first four bytes.
            if (m_bytes.size() < 4 && !m_inputDone)
                continue;
            StartDecoding();
        }
        const qsizetype decodable = DecodableBytes(m_inputDone);
        Decode(QByteArrayView(m_bytes).first(decodable));
        if (m_inputDone)
            m_bytes.clear(); // the rest of a character the file never finishes
        else
            KeepLast(m_bytes, m_bytes.size() - decodable);
    }
    return true;
}

// Appends up to one block to the bytes; returns how many came.
qsizetype TextLineReader::ReadBlock()
{
    const qsizetype held = m_bytes.size();
    m_bytes.resize(held + m_blockSize);
    // As QTextStream does: the device's own text mode would drop CR bytes
    // before decoding; they are dropped as characters after it instead.
    const bool textMode = m_device->isTextModeEnabled();
    if (textMode)
        m_device->setTextModeEnabled(false);
    const qint64 read = std::max<qint64>(m_device->read(m_bytes.data() + held, m_blockSize), 0);
    if (textMode)
        m_device->setTextModeEnabled(true);
    m_bytes.truncate(held + read);
    return read;
}

void TextLineReader::StartDecoding()
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(m_bytes);
#ifdef Q_OS_WIN
    const bool systemIsUtf8 = false; // the ANSI code page, decoded by Windows
#else
    const bool systemIsUtf8 = true; // as Qt takes it to be on every other system
#endif
    m_decoding = true;
    if (marked ? *marked == QStringConverter::Utf8 : systemIsUtf8) {
        // Each part is decoded on its own, so only a mark at the very start
        // is dropped.
        m_parts = Parts::Utf8Characters;
        m_decoder = QStringDecoder(QStringConverter::Utf8,
                                   QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        if (marked)
            KeepLast(m_bytes, m_bytes.size() - 3);
        return;
    }
    const QStringConverter::Encoding encoding = marked.value_or(QStringConverter::System);
    m_decoder = QStringDecoder(encoding);
    m_unitBytes = CodeUnitBytes(encoding);
    m_parts = m_unitBytes > 1 ? Parts::CodeUnits : Parts::QTextStreamReads;
}

// How many of the bytes read can be decoded now. In UTF-8, UTF-16 and
// UTF-32 the text is then what decoding them all at once would give: no
// part ends inside a character or code unit, where Qt 6.4's decoder can lose
// the byte that follows an invalid sequence.
qsizetype TextLineReader::DecodableBytes(bool atEnd) const
{
    switch (m_parts) {
    case Parts::Utf8Characters:
        return atEnd ? m_bytes.size() - UnfinishedUtf8Tail(m_bytes) : Utf8Cut(m_bytes);
    case Parts::CodeUnits:
        return atEnd ? m_bytes.size() : m_bytes.size() - m_bytes.size() % m_unitBytes;
    case Parts::QTextStreamReads:
        return atEnd ? m_bytes.size() : m_bytes.size() - m_bytes.size() % QTextStreamReadSize;
    }
    return 0;
}

void TextLineReader::Decode(QByteArrayView bytes)
{
    // What Windows and Qt make of bytes that are invalid in a code page
    // depends on where the parts end: they end where QTextStream's reads
    // ended, so that it stays as it was.
    const qsizetype partSize = m_parts == Parts::QTextStreamReads ? QTextStreamReadSize : bytes.size();
    for (qsizetype start = 0; start < bytes.size(); start += partSize)
        DecodePart(bytes.sliced(start, std::min(partSize, bytes.size() - start)));
}

void TextLineReader::DecodePart(QByteArrayView bytes)
{
    const qsizetype start = m_text.size();
    m_text.resize(start + m_decoder.requiredSpace(bytes.size()));
    QChar* const begin = m_text.data() + start;
    QChar* end = m_decoder.appendToBuffer(begin, bytes);
    // Text mode: every CR goes, wherever it stands.
    const qsizetype firstCr = QStringView(begin, end).indexOf(u'\r');
    if (firstCr >= 0)
        end = std::remove(begin + firstCr, end, QChar(u'\r'));
    m_text.truncate(end - m_text.constData());
}

// Moves the text not yet handed out to the front; the capacity stays.
void TextLineReader::DropConsumedText()
{
    if (m_lineStart == 0)
        return;
    QChar* const text = m_text.data();
    std::copy(text + m_lineStart, text + m_text.size(), text);
    m_text.truncate(m_text.size() - m_lineStart);
    m_scanned -= m_lineStart;
    m_lineStart = 0;
}
