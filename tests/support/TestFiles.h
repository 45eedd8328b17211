#pragma once

#include <QByteArray>
#include <QString>

// The whole content of a file; an empty array when it cannot be read.
QByteArray ReadWholeFile(const QString& path);

// The same with the line ends as LF, read in text mode: the CR LF that the
// launcher writes on Windows becomes LF.
QByteArray ReadWholeTextFile(const QString& path);

// Writes content as the whole file, making its folder first; false when that fails.
bool WriteWholeFile(const QString& path, const QByteArray& content);
