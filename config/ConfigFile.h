#pragma once

#include "ConfigReader.h"

// The configuration file as a file: opening, decoding and encoding it in the
// system's encoding, in text mode (CR LF line ends on Windows).

enum class ConfigFileStatus
{
    Read,       // the file was read; the contents hold it
    Missing,    // no file at the path
    CannotOpen, // a file is there but cannot be opened for reading
};

// Reads the file at path into contents, which stay as they were unless the
// file was read.
ConfigFileStatus LoadConfigFile(const QString& path, ConfigContents* contents);

// Writes sections and profiles in the canonical layout, the Profile section
// rebuilt from profiles, through a temporary file that replaces the old one
// only once it has been written completely and flushed to disk (fsync, or
// FlushFileBuffers on Windows): a failed write or flush leaves the previous
// file whole and renames nothing. On failure, errorString (when given)
// receives the reason.
bool SaveConfigFile(const QString& path, const QList<ConfigSection>& sections, const QList<Profile>& profiles,
                    QString* errorString = nullptr);

// The same through bytes in memory, in the system's encoding: how a load
// decodes a file's bytes (text mode: every CR is dropped), and what a save
// writes on Linux (LF line ends).
ConfigContents ParseConfigBytes(const QByteArray& bytes);
QByteArray ConfigFileBytes(const QList<ConfigSection>& sections, const QList<Profile>& profiles);
