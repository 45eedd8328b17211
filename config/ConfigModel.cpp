/*
 * Maps section headers to their SectionIndex and back, turns a header into display text, and gives
 * the model types equality and debug output. SectionHeader and SectionOfHeader both read the one
 * Headers table, so its order must follow SectionIndex.
 */
#include "ConfigModel.h"

#include <QDebug>

#include <cstring>

namespace {

// In SectionIndex order.
constexpr QStringView Headers[SectionCount] = {u"[Profile]", u"[Resolution]", u"[PixelDensity]", u"[Input]"};

} // namespace

QString SectionHeader(SectionIndex section)
{
    const int s = int(section);
    // A value outside 0 to SectionCount - 1 gives an empty string.
    return s >= 0 && s < SectionCount ? Headers[s].toString() : QString();
}

int SectionOfHeader(QStringView text)
{
    // Every header starts with '[', so other text is rejected before any comparison.
    if (text.isEmpty() || text.front() != u'[')
        return -1;
    for (int s = 0; s < SectionCount; ++s) {
        const QStringView header = Headers[s];
        // The size check comes first so memcmp never reads past text; the match is exact, case
        // included.
        if (text.size() == header.size()
            && std::memcmp(text.utf16(), header.utf16(), size_t(header.size()) * sizeof(char16_t)) == 0)
            return s;
    }
    return -1;
}

QString SectionTitle(const QString& header, bool lowerCase)
{
    QString title;
    title.reserve(header.size() + 2);
    bool previousWasLower = false;
    for (const QChar c : header) {
        if (c == u'[' || c == u']')
            continue;
        const bool isUpper = c.category() == QChar::Letter_Uppercase;
        // A blank goes only between a lowercase and an uppercase letter: "[PixelDensity]" gives
        // "Pixel Density", or "pixel density" with lowerCase.
        if (previousWasLower && isUpper)
            title += u' ';
        // Tested on the letter as read, before any lowering.
        previousWasLower = c.category() == QChar::Letter_Lowercase;
        title += (lowerCase && isUpper) ? c.toLower() : c;
    }
    return title;
}

bool operator==(const ConfigEntry& a, const ConfigEntry& b)
{
    return a.Name == b.Name && a.Value == b.Value;
}

bool operator==(const ConfigSection& a, const ConfigSection& b)
{
    // ComboBox counts by pointer, not by what the box shows.
    return a.Header == b.Header && a.Entries == b.Entries && a.ComboBox == b.ComboBox;
}

bool operator==(const Profile& a, const Profile& b)
{
    return a.Name == b.Name && a.Arguments == b.Arguments && a.Indices == b.Indices;
}

QDebug operator<<(QDebug debug, const ConfigEntry& entry)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ConfigEntry(" << entry.Name << ", " << entry.Value << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ConfigSection& section)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "ConfigSection(" << section.Header << ", " << section.Entries;
    // The pointer is printed only when a box is set.
    if (section.ComboBox)
        debug << ", combo box " << static_cast<const void*>(section.ComboBox);
    debug << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Profile& profile)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "Profile(" << profile.Name << ", " << profile.Arguments << ", " << profile.Indices << ')';
    return debug;
}
