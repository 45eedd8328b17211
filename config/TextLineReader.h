#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringView>

class QIODevice;

// The lines of a text file, exactly as QTextStream::readLineInto gives them
// for a device opened in text mode with the system encoding: a byte order
// mark at the start selects UTF-8, UTF-16 or UTF-32 instead; every CR is
// dropped after decoding (text mode, whether or not the device is in it);
// lines end at LF, and a last line may lack one.
// It reads the device in large blocks and hands out views of its own buffer
// rather than a new string per line.
//
// One deliberate difference: in UTF-8, UTF-16 and UTF-32 the text is the
// same wherever the blocks end. (Qt 6.4's UTF-8 decoder drops the byte that
// follows an invalid sequence cut at the end of one of QTextStream's 16 KiB
// reads; when that byte is a line break, two lines become one.) A Windows
// code page is decoded in pieces of those 16 KiB, exactly as QTextStream
// decodes it.
//
// The match with QTextStream is checked by the configuration suite and the
// reader's fuzzer (block sizes from 1 byte to 64 KiB, every line break and
// byte order mark, valid, cut and invalid UTF-8, UTF-16 and UTF-32), and by
// the same suite under Wine, where the system encoding is code page 1252.
// No suite runs under other single-byte code pages, the double-byte ones
// (932, 936, 949, 950), where a character can straddle two 16 KiB pieces,
// or an ANSI code page of UTF-8 (65001). All of these take the code-page
// path, decoded by Windows in QTextStream's pieces, so they should match it,
// Qt's fault included for 65001.
//
// Why a reader of its own: the configuration benchmark (bench/) times
// reading files of 1,000 to 100,000 profiles with it against a bare
// QTextStream::readLine loop, and counts their instructions under callgrind.
class TextLineReader final
{
    Q_DISABLE_COPY_MOVE(TextLineReader)

public:
    static constexpr qsizetype DefaultBlockSize = 64 * 1024;

    // Reads from the device's current position; the device stays open.
    explicit TextLineReader(QIODevice* device, qsizetype blockSize = DefaultBlockSize);

    // The next line, without its line break; it stays valid until the next
    // call. False at the end of the text.
    bool ReadLine(QStringView* line);

private:
    // How the bytes are cut into the parts that are decoded one at a time.
    enum class Parts
    {
        Utf8Characters,   // UTF-8: never inside a character
        CodeUnits,        // UTF-16 or UTF-32: never inside a code unit
        QTextStreamReads, // a code page of Windows: where QTextStream cut them
    };

    bool DecodeMore();
    qsizetype ReadBlock();
    void StartDecoding();
    qsizetype DecodableBytes(bool atEnd) const;
    void Decode(QByteArrayView bytes);
    void DecodePart(QByteArrayView bytes);
    void DropConsumedText();

    QIODevice* m_device;
    qsizetype m_blockSize;
    QStringDecoder m_decoder;
    bool m_decoding = false;   // the encoding has been chosen
    Parts m_parts = Parts::Utf8Characters;
    int m_unitBytes = 1;       // the size of one code unit of the encoding
    bool m_inputDone = false;  // the device has nothing more
    QByteArray m_bytes;        // read, not yet decoded
    QString m_text;            // decoded, CRs dropped
    qsizetype m_lineStart = 0; // the first character not yet handed out
    qsizetype m_scanned = 0;   // m_text holds no LF from m_lineStart to here
};
