#pragma once

#include "ConfigModel.h"

// Reading the configuration file's text into the model: what the program
// calls. The steps the reader is made of, for its tests and the fuzzer, are
// in ConfigReaderInternal.h.

class TextLineReader;

inline constexpr int ConfigVersion = 106;

bool IsCurrentConfigVersion(int version);

struct ConfigContents
{
    // The Profile section keeps no entries: each is decoded into Profiles as
    // it is read, and the writer encodes them again from Profiles.
    QList<ConfigSection> Sections;
    QList<Profile> Profiles;
    qint32 Version = 0;
};

bool operator==(const ConfigContents& a, const ConfigContents& b);
inline bool operator!=(const ConfigContents& a, const ConfigContents& b) { return !(a == b); }
QDebug operator<<(QDebug debug, const ConfigContents& contents);

// Reads a whole configuration text. The result always holds four sections,
// each option section with at least one entry, and one profile per entry of
// the Profile section (one named "Default" when it has none); the caller
// decides what an out-of-date Version means.
ConfigContents ParseConfig(TextLineReader& lines);

// What an out-of-date default file leaves: every option section reduced to
// its "Default" entry and a single "Default" profile.
ConfigContents DefaultOnlyConfig(qint32 version);
