#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QDebug;

class QComboBox;

// One named choice of a section: one entry line of the configuration file.
struct ConfigEntry
{
    QString Name;
    QString Value;
};

// One bracketed section of the configuration file.
struct ConfigSection
{
    QString Header;             // exactly as in the file, brackets included
    QList<ConfigEntry> Entries;
    QComboBox* ComboBox = nullptr; // the option list showing the entries; not owned
};

// One launch profile. Indices hold the chosen entry of the Resolution,
// PixelDensity and Input sections, in that order; an index that names no
// entry means "no choice".
struct Profile
{
    QString Name;
    QString Arguments;
    QList<qint32> Indices{0, 0, 0};
};

// Lists of these move by realloc rather than element by element, so that
// growing a long list does not hold the old and the new array at once.
Q_DECLARE_TYPEINFO(ConfigEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ConfigSection, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Profile, Q_RELOCATABLE_TYPE);

enum class SectionIndex : int
{
    Profile = 0,
    Resolution = 1,
    PixelDensity = 2,
    Input = 3,
};

inline constexpr int SectionCount = 4;
inline constexpr int OptionSectionCount = SectionCount - 1;

bool operator==(const ConfigEntry& a, const ConfigEntry& b);
bool operator==(const ConfigSection& a, const ConfigSection& b);
bool operator==(const Profile& a, const Profile& b);
inline bool operator!=(const ConfigEntry& a, const ConfigEntry& b) { return !(a == b); }
inline bool operator!=(const ConfigSection& a, const ConfigSection& b) { return !(a == b); }
inline bool operator!=(const Profile& a, const Profile& b) { return !(a == b); }

QDebug operator<<(QDebug debug, const ConfigEntry& entry);
QDebug operator<<(QDebug debug, const ConfigSection& section);
QDebug operator<<(QDebug debug, const Profile& profile);

// The header of each section, in SectionIndex order.
QString SectionHeader(SectionIndex section);

// The section whose header the text is, exactly (case included), or -1.
int SectionOfHeader(QStringView text);

// Turns a header such as "[PixelDensity]" into display text ("Pixel Density").
QString SectionTitle(const QString& header, bool lowerCase);
