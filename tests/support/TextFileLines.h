#pragma once

// A file's bytes read line by line the two ways the launcher has read its
// file: QTextStream in the system encoding, and TextLineReader. Header only,
// so that the fuzzer, built apart, can share it.

#include "TextLineReader.h"

#include <QBuffer>
#include <QStringList>
#include <QTextStream>

// The bytes as a file opened in text mode.
class TextFile final
{
    Q_DISABLE_COPY_MOVE(TextFile)

public:
    explicit TextFile(const QByteArray& bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    }
    QIODevice* Device() { return &m_buffer; }

private:
    QBuffer m_buffer;
};

inline QStringList QTextStreamLines(const QByteArray& bytes)
{
    TextFile file(bytes);
    QTextStream in(file.Device());
    in.setEncoding(QStringConverter::System);
    QStringList lines;
    QString line;
    while (in.readLineInto(&line))
        lines << line;
    return lines;
}

inline QStringList ReaderLines(const QByteArray& bytes, qsizetype blockSize)
{
    TextFile file(bytes);
    TextLineReader reader(file.Device(), blockSize);
    QStringList lines;
    QStringView line;
    while (reader.ReadLine(&line))
        lines << line.toString();
    return lines;
}
