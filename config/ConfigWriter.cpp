/*
 * Writes the model back as configuration text: a fixed comment block, the current version line,
 * then each section's header and its lines of quoted name, TAB, quoted value. Profile lines take
 * their value from EncodeProfile, which the reader's profile decoding reads back.
 */
#include "ConfigWriter.h"

#include "ConfigReader.h"

#include <QTextStream>

QString EncodeProfile(const QList<ConfigSection>& sections, const Profile& profile)
{
    QString text;
    // Each option section adds its header and the profile's index, as in "[Resolution] 2
    // [PixelDensity] 0 [Input] -1 ", which the reader takes as header then number; sections needs
    // at least four items.
    for (int k = 1; k <= OptionSectionCount; ++k) {
        text += sections[k].Header;
        text += u' ';
        text += QString::number(profile.Indices[k - 1]);
        text += u' ';
    }
    // Trimmed, since the reader starts each run of arguments with a blank.
    text += profile.Arguments.trimmed();
    return text;
}

namespace {

void WriteEntry(QTextStream& out, const QString& name, const QString& value)
{
    out << '"' << name << "\"\t\"" << value << "\"\n";
}

} // namespace

void WriteConfigText(QTextStream& out, const QList<ConfigSection>& sections, const QList<Profile>& profiles)
{
    out << "# A configuration out for the Mirelva Launcher.\n"
           "# It makes it easy to start multiple instances with various command line\n"
           "# options.\n"
           "#\n"
           "# Note that the arguments are just concatenated together, so start new\n"
           "# arguments with a space in the string to avoid errors.\n"
           "\n"
           "$VERSION\t"
        << ConfigVersion << "\n\n";
    for (int s = 0; s < sections.size(); ++s) {
        out << sections[s].Header << '\n';
        // Profiles come from the profiles list, not from the section's Entries.
        if (s == int(SectionIndex::Profile)) {
            for (const Profile& profile : profiles)
                WriteEntry(out, profile.Name, EncodeProfile(sections, profile));
        } else {
            for (const ConfigEntry& entry : sections[s].Entries)
                WriteEntry(out, entry.Name, entry.Value);
        }
        // A blank line ends each section.
        out << '\n';
    }
}

