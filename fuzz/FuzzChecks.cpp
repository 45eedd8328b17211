/*
 * Checks properties of parsed configuration contents and aborts the process at the first one that
 * fails, naming it on stderr. RequireWellFormed checks the shape: canonical headers, a Profile
 * section whose lines are held only as profiles, option sections with entries, storable names and
 * values, and one index per option section in each profile. RequireStableRewriting maps lone
 * surrogates as UTF-8 writing does, writes the contents, parses them back and requires the
 * entries, profiles and bytes to stay the same.
 */
#include "FuzzChecks.h"

#include "ConfigFile.h"
#include "StorableText.h"

#include <cstdio>
#include <cstdlib>

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void RequireWellFormed(const ConfigContents& contents)
{
    Require(contents.Sections.size() == SectionCount, "four sections");
    for (int s = 0; s < SectionCount; ++s) {
        const ConfigSection& section = contents.Sections[s];
        Require(section.Header == SectionHeader(static_cast<SectionIndex>(s)), "canonical headers");
        if (s == int(SectionIndex::Profile)) {
            // A Profile section's lines are held in Profiles, never as Entries.
            Require(section.Entries.isEmpty(), "the Profile section's lines kept as profiles only");
            continue;
        }
        Require(!section.Entries.isEmpty(), "no option section without entries");
        for (const ConfigEntry& entry : section.Entries) {
            Require(NameCanBeStored(entry.Name), "every name read can be stored");
            Require(ValueCanBeStored(entry.Value), "every value read can be stored");
        }
    }
    Require(!contents.Profiles.isEmpty(), "at least one profile");
    for (const Profile& profile : contents.Profiles) {
        Require(NameCanBeStored(profile.Name), "every profile name read can be stored");
        Require(ValueCanBeStored(profile.Arguments), "every profile's arguments can be stored");
        Require(profile.Indices.size() == OptionSectionCount, "one index per option section");
    }
}

QString ThroughUtf8(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair is stepped over as one code point; each lone surrogate becomes
        // U+FFFD, so "a", U+D800, "b" becomes "a", U+FFFD, "b".
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

ConfigContents ThroughUtf8(ConfigContents contents)
{
    for (ConfigSection& section : contents.Sections) {
        for (ConfigEntry& entry : section.Entries)
            entry = ConfigEntry{ThroughUtf8(entry.Name), ThroughUtf8(entry.Value)};
    }
    for (Profile& profile : contents.Profiles) {
        profile.Name = ThroughUtf8(profile.Name);
        profile.Arguments = ThroughUtf8(profile.Arguments);
    }
    return contents;
}

void RequireStableRewriting(const ConfigContents& read)
{
    // A UTF-16 or UTF-32 file can hold a lone surrogate, which the system's
    // UTF-8 cannot carry: the rules judge the text as a save keeps it.
    const ConfigContents first = ThroughUtf8(read);
    RequireWellFormed(first);
    // Written from read itself, not from first: the next check requires both to give the same
    // bytes.
    const QByteArray firstWritten = ConfigFileBytes(read.Sections, read.Profiles);
    Require(ConfigFileBytes(first.Sections, first.Profiles) == firstWritten, "written as UTF-8 carries it");
    const ConfigContents second = ParseConfigBytes(firstWritten);
    RequireWellFormed(second);
    Require(second.Version == ConfigVersion, "the current version written");
    // Starts at 1, so the first section's entries are left out; profiles are compared whole below.
    for (int s = 1; s < SectionCount; ++s)
        Require(first.Sections[s].Entries == second.Sections[s].Entries, "option entries kept");
    Require(first.Profiles == second.Profiles, "profiles kept");
    // Writing what was read back gives the same bytes, so a second round of writing and reading
    // changes nothing.
    Require(ConfigFileBytes(second.Sections, second.Profiles) == firstWritten, "second writing identical");
}
