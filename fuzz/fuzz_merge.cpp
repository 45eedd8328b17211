// libFuzzer target over the three-way merge of the configuration.
//
// The input is three files' bytes, base, ours and theirs, separated by 0x1E
// bytes; a file left out is the base. Items are known by their name and
// occurrence: the k-th entry of a name in an option list, the k-th profile
// of a name. Against the base, a side added an item it has and the base has
// not, removed one the base has and it has not, and changed one whose
// contents differ: an entry's value; a profile's arguments as the file keeps
// them (blank runs as one) or, in any list, the entry it chooses (by name
// and occurrence; its index where it names none).
//
// What the merge promises, when theirs is of a current version:
//   - an item both sides have is there, with theirs' contents where only
//     theirs changed it and ours' otherwise;
//   - an item only one side has is there when that side added it, or when
//     it is ours and ours changed it; otherwise the other side removed it
//     and it is gone;
//   - nothing else is there (an option list left empty gets "Default", a
//     configuration left without profiles a "Default" profile);
//   - every profile chooses, in each list, the entry it chose on the side it
//     comes from; where that entry is gone, it chooses the first entry and
//     its arguments end with the gone entry's value; where it chose none, it
//     chooses none;
//   - the outcome is a conflict exactly when an item was changed on both
//     sides differently, or changed on one side and removed on the other.
// When theirs is of no current version, the result is ours. Either way the
// result is well formed, written and read back it is itself (each profile as
// the file keeps it, text as UTF-8 carries it), and it rewrites stably.

#include "ConfigFile.h"
#include "ConfigMerge.h"
#include "ConfigReaderInternal.h"
#include "ConfigWriter.h"
#include "FuzzChecks.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Where each item of a list of named items stands, by its key.
template <typename Item>
QHash<ItemKey, qsizetype> PlacesByKey(const QList<Item>& items)
{
    QHash<ItemKey, qsizetype> places;
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < items.size(); ++i)
        places.insert(ItemKey{items[i].Name, seen[items[i].Name]++}, i);
    return places;
}

template <typename Item>
QList<ItemKey> KeysOf(const QList<Item>& items)
{
    QList<ItemKey> keys;
    QHash<QString, int> seen;
    for (const Item& item : items)
        keys.append(ItemKey{item.Name, seen[item.Name]++});
    return keys;
}

enum Side
{
    Base,
    Ours,
    Theirs,
};

struct KeyedSide
{
    explicit KeyedSide(const ConfigContents& contents)
        : Contents(contents)
        , ProfilePlaces(PlacesByKey(contents.Profiles))
    {
        for (int k = 1; k <= OptionSectionCount; ++k) {
            EntryPlaces[k - 1] = PlacesByKey(contents.Sections[k].Entries);
            EntryKeys[k - 1] = KeysOf(contents.Sections[k].Entries);
        }
    }

    const ConfigContents& Contents;
    QHash<ItemKey, qsizetype> ProfilePlaces;
    std::array<QHash<ItemKey, qsizetype>, OptionSectionCount> EntryPlaces;
    std::array<QList<ItemKey>, OptionSectionCount> EntryKeys;
};

// The key of the entry a profile chooses in list k; none (an empty name,
// which no entry read has) with the index where it names no entry.
ItemKey ChosenKey(const KeyedSide& side, const Profile& profile, int k)
{
    const qint32 index = profile.Indices[k - 1];
    const QList<ItemKey>& keys = side.EntryKeys[k - 1];
    if (index >= 0 && index < keys.size())
        return keys[index];
    return ItemKey{QString(), index};
}

bool SameEntry(const KeyedSide& a, qsizetype i, const KeyedSide& b, qsizetype j, int k)
{
    return a.Contents.Sections[k].Entries[i].Value == b.Contents.Sections[k].Entries[j].Value;
}

bool SameProfile(const KeyedSide& a, qsizetype i, const KeyedSide& b, qsizetype j)
{
    const Profile& first = a.Contents.Profiles[i];
    const Profile& second = b.Contents.Profiles[j];
    for (int k = 1; k <= OptionSectionCount; ++k) {
        if (!(ChosenKey(a, first, k) == ChosenKey(b, second, k)))
            return false;
    }
    return first.Arguments.simplified() == second.Arguments.simplified();
}

// Which side's version of one item the result holds, if any.
struct Verdict
{
    int From = -1; // Ours, Theirs, or -1: gone
    bool Conflict = false;
};

// places: the item's place on each side, -1 where it has none.
// same(sideA, placeA, sideB, placeB): whether two versions are alike.
template <typename Same>
Verdict Decide(const std::array<qsizetype, 3>& places, Same same)
{
    const bool inBase = places[Base] >= 0;
    const bool inOurs = places[Ours] >= 0;
    const bool inTheirs = places[Theirs] >= 0;
    const bool oursChanged = inOurs && (!inBase || !same(Ours, places[Ours], Base, places[Base]));
    const bool theirsChanged = inTheirs && (!inBase || !same(Theirs, places[Theirs], Base, places[Base]));
    if (inOurs && inTheirs) {
        const bool differ = !same(Ours, places[Ours], Theirs, places[Theirs]);
        return {theirsChanged && !oursChanged ? Theirs : Ours, oursChanged && theirsChanged && differ};
    }
    if (inOurs)
        return {oursChanged ? Ours : -1, inBase && oursChanged};
    if (inTheirs)
        return {inBase ? -1 : Theirs, inBase && theirsChanged};
    return {};
}

// Every key either side has, ours' first.
QList<ItemKey> KeysOfEitherSide(const QHash<ItemKey, qsizetype>& ours, const QHash<ItemKey, qsizetype>& theirs)
{
    QList<ItemKey> keys = ours.keys();
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        if (!ours.contains(it.key()))
            keys.append(it.key());
    }
    return keys;
}

using Description = QStringList;

Description Described(const ConfigEntry& entry)
{
    return {entry.Name, entry.Value};
}

// A profile as the promise speaks of it: its name, in each list the entry
// it chooses (or none), and its arguments as the file keeps them.
Description Described(const QString& name, const std::array<const ConfigEntry*, OptionSectionCount>& chosen,
                      const QString& arguments)
{
    Description description{name, arguments.simplified()};
    for (const ConfigEntry* entry : chosen)
        description << (entry ? QStringLiteral("1") : QStringLiteral("0")) << (entry ? Described(*entry) : Description{"", ""});
    return description;
}

QList<Description> Sorted(QList<Description> descriptions)
{
    std::sort(descriptions.begin(), descriptions.end());
    return descriptions;
}

// Checks the merged result against the promise in the file comment.
void RequireMergePromise(const std::array<KeyedSide, 3>& sides, const ConfigMergeResult& result)
{
    const ConfigContents& merged = result.Merged;
    bool conflict = false;

    // The entries each list must hold, by key.
    std::array<QHash<ItemKey, const ConfigEntry*>, OptionSectionCount> kept;
    for (int k = 1; k <= OptionSectionCount; ++k) {
        const auto same = [&](int a, qsizetype i, int b, qsizetype j) { return SameEntry(sides[a], i, sides[b], j, k); };
        QList<Description> expected;
        for (const ItemKey& key : KeysOfEitherSide(sides[Ours].EntryPlaces[k - 1], sides[Theirs].EntryPlaces[k - 1])) {
            std::array<qsizetype, 3> places;
            for (int s = Base; s <= Theirs; ++s)
                places[s] = sides[s].EntryPlaces[k - 1].value(key, -1);
            const Verdict verdict = Decide(places, same);
            conflict |= verdict.Conflict;
            if (verdict.From < 0)
                continue;
            const ConfigEntry& entry = sides[verdict.From].Contents.Sections[k].Entries[places[verdict.From]];
            kept[k - 1].insert(key, &entry);
            expected.append(Described(entry));
        }
        if (expected.isEmpty())
            expected.append(Description{QStringLiteral("Default"), QString()});
        QList<Description> actual;
        for (const ConfigEntry& entry : merged.Sections[k].Entries)
            actual.append(Described(entry));
        Require(Sorted(actual) == Sorted(expected), "every entry either side kept, and no other");
    }

    const auto same = [&](int a, qsizetype i, int b, qsizetype j) { return SameProfile(sides[a], i, sides[b], j); };
    QList<Description> expected;
    for (const ItemKey& key : KeysOfEitherSide(sides[Ours].ProfilePlaces, sides[Theirs].ProfilePlaces)) {
        std::array<qsizetype, 3> places;
        for (int s = Base; s <= Theirs; ++s)
            places[s] = sides[s].ProfilePlaces.value(key, -1);
        const Verdict verdict = Decide(places, same);
        conflict |= verdict.Conflict;
        if (verdict.From < 0)
            continue;
        const KeyedSide& from = sides[verdict.From];
        const Profile& profile = from.Contents.Profiles[places[verdict.From]];
        std::array<const ConfigEntry*, OptionSectionCount> chosen{};
        QString arguments = profile.Arguments;
        for (int k = 1; k <= OptionSectionCount; ++k) {
            const ItemKey entry = ChosenKey(from, profile, k);
            if (entry.Name.isNull())
                continue;
            chosen[k - 1] = kept[k - 1].value(entry, nullptr);
            if (chosen[k - 1])
                continue;
            chosen[k - 1] = &merged.Sections[k].Entries.front();
            arguments += u' ' + from.Contents.Sections[k].Entries[profile.Indices[k - 1]].Value;
        }
        expected.append(Described(profile.Name, chosen, arguments));
    }
    if (expected.isEmpty()) {
        std::array<const ConfigEntry*, OptionSectionCount> first;
        for (int k = 1; k <= OptionSectionCount; ++k)
            first[k - 1] = &merged.Sections[k].Entries.front();
        expected.append(Described(QStringLiteral("Default"), first, QString()));
    }
    QList<Description> actual;
    for (const Profile& profile : merged.Profiles) {
        std::array<const ConfigEntry*, OptionSectionCount> chosen{};
        for (int k = 1; k <= OptionSectionCount; ++k) {
            const qint32 index = profile.Indices[k - 1];
            if (index >= 0 && index < merged.Sections[k].Entries.size())
                chosen[k - 1] = &merged.Sections[k].Entries[index];
        }
        actual.append(Described(profile.Name, chosen, profile.Arguments));
    }
    Require(Sorted(actual) == Sorted(expected), "every profile either side kept, choosing what it chose, and no other");

    Require(result.Outcome == (conflict ? ConfigMergeOutcome::Conflict : ConfigMergeOutcome::Clean),
            "a conflict exactly where both sides changed an item differently");
}

// Written and read back, the result is itself, each profile as the file
// keeps it: its encoding decoded. That is not always the profile: the file
// has no escape for a section's header in the arguments, which a removed
// entry's value can bring there, and reads it and the number after it as a
// choice.
void RequireReadsBackAsItself(const ConfigContents& merged)
{
    const ConfigContents written = ThroughUtf8(merged);
    const ConfigContents read = ParseConfigBytes(ConfigFileBytes(merged.Sections, merged.Profiles));
    for (int k = 1; k <= OptionSectionCount; ++k)
        Require(read.Sections[k].Entries == written.Sections[k].Entries, "merged entries read back");
    Require(read.Profiles.size() == written.Profiles.size(), "merged profiles read back");
    for (qsizetype p = 0; p < read.Profiles.size(); ++p) {
        const Profile& profile = written.Profiles[p];
        const Profile kept = DecodeProfile(ConfigEntry{profile.Name, EncodeProfile(written.Sections, profile)});
        Require(read.Profiles[p] == kept, "merged profiles read back as the file keeps them");
    }
    RequireStableRewriting(read);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> files = bytes.split('\x1E');
    while (files.size() < 3)
        files.append(files.front());
    const ConfigContents base = ParseConfigBytes(files[Base]);
    const ConfigContents ours = ParseConfigBytes(files[Ours]);
    const ConfigContents theirs = ParseConfigBytes(files[Theirs]);

    const ConfigMergeResult result = MergeConfig(base, ours, theirs);
    RequireWellFormed(ThroughUtf8(result.Merged));
    Require(result.Merged.Version == ConfigVersion, "the merge carries the current version");
    if (IsCurrentConfigVersion(theirs.Version)) {
        RequireMergePromise({KeyedSide(base), KeyedSide(ours), KeyedSide(theirs)}, result);
    } else {
        Require(result.Outcome == ConfigMergeOutcome::TheirsUnusable, "theirs of no current version unusable");
        Require(result.Merged.Sections == ours.Sections && result.Merged.Profiles == ours.Profiles,
                "ours, where theirs is unusable");
    }
    RequireReadsBackAsItself(result.Merged);
    return 0;
}
