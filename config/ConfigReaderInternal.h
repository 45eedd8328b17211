#pragma once

// The steps of reading a configuration text, one line at a time, which only
// ConfigReader.cpp, its tests and the fuzzer use; the program goes through
// ConfigReader.h.

#include "ConfigReader.h"

#include <QStringView>

class QTextStream;

inline constexpr int OldestCurrentConfigVersion = 103;

// How the reader classifies one line of a configuration file. Whether an
// Other line becomes an entry depends on whether a section is current.
enum class ConfigLineKind
{
    Blank,
    Comment,
    Version,
    Header,
    Other,
};

struct ConfigLine
{
    ConfigLineKind Kind = ConfigLineKind::Other;
    int Section = -1;        // the section a Header line opens
    bool HasVersion = false; // whether a Version line carries a number
    qint32 Version = 0;
};

ConfigLine ClassifyConfigLine(QStringView line);

// Reads the name and value of an entry line. Returns false when the line adds
// nothing (it consists of double quotes only).
bool ParseEntryLine(QStringView line, ConfigEntry* entry);

// Reads an entry line of the Profile section straight into the profile it
// describes: the entry's name and its decoded value. Returns false when the
// line adds nothing.
bool ParseProfileLine(QStringView line, Profile* profile);

// A whole base-10 integer in the signed 32-bit range, optional leading minus.
bool ParseInt32(QStringView text, qint32* value);

// The four sections with their headers and no entries.
QList<ConfigSection> EmptySections();

// Gives every option section without entries one entry named "Default".
void FillEmptySections(QList<ConfigSection>& sections);

// Fills the empty option sections and gives a model without profiles one
// named "Default", as every model read from a file has.
void CompleteConfig(ConfigContents& contents);

Profile DecodeProfile(const ConfigEntry& entry);

// ParseConfig for text already decoded: the fuzzer's reference for what the
// line reader must give.
ConfigContents ParseConfig(QTextStream& text);
