#include "ConfigMerge.h"

#include "ConfigReaderInternal.h"

#include <QHash>

#include <array>

bool operator==(const ItemKey& a, const ItemKey& b)
{
    return a.Occurrence == b.Occurrence && a.Name == b.Name;
}

size_t qHash(const ItemKey& key, size_t seed)
{
    return qHashMulti(seed, key.Name, key.Occurrence);
}

namespace {

// The keys of a list of named items, and where each key stands.
struct KeyedList
{
    QList<ItemKey> Keys;
    QHash<ItemKey, qsizetype> Places;

    qsizetype Find(const ItemKey& key) const { return Places.value(key, -1); }
};

template <typename Item>
KeyedList KeysOf(const QList<Item>& items)
{
    KeyedList list;
    list.Keys.reserve(items.size());
    list.Places.reserve(items.size());
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        ItemKey key{items[i].Name, seen[items[i].Name]++};
        list.Places.insert(key, i);
        list.Keys.append(std::move(key));
    }
    return list;
}

enum Side
{
    Base,
    Ours,
    Theirs,
    SideCount,
};

// One configuration with the keys of its profiles and entries.
struct KeyedConfig
{
    explicit KeyedConfig(const ConfigContents& contents)
        : Contents(contents)
        , Profiles(KeysOf(contents.Profiles))
    {
        for (int k = 1; k <= OptionSectionCount; ++k)
            Entries[k - 1] = KeysOf(contents.Sections[k].Entries);
    }

    const ConfigContents& Contents;
    KeyedList Profiles;
    std::array<KeyedList, OptionSectionCount> Entries;
};

// What a profile's index chooses in option section k: the key of the entry
// it names, or, when it names none, the index itself.
struct Choice
{
    bool NamesEntry = false;
    ItemKey Entry;
    qint32 Index = 0;
};

bool operator==(const Choice& a, const Choice& b)
{
    return a.NamesEntry == b.NamesEntry && (a.NamesEntry ? a.Entry == b.Entry : a.Index == b.Index);
}

Choice ChoiceOf(const KeyedConfig& config, const Profile& profile, int k)
{
    const qint32 index = profile.Indices[k - 1];
    const QList<ItemKey>& keys = config.Entries[k - 1].Keys;
    if (index >= 0 && index < keys.size())
        return {true, keys[index], index};
    return {false, {}, index};
}

// Whether two profiles of two versions would launch the same way: the same
// entries chosen and the same arguments as the file keeps them.
bool SameProfile(const KeyedConfig& a, qsizetype i, const KeyedConfig& b, qsizetype j)
{
    const Profile& first = a.Contents.Profiles[i];
    const Profile& second = b.Contents.Profiles[j];
    for (int k = 1; k <= OptionSectionCount; ++k) {
        if (!(ChoiceOf(a, first, k) == ChoiceOf(b, second, k)))
            return false;
    }
    return first.Arguments.simplified() == second.Arguments.simplified();
}

// One item of a merged list: the side it is taken from and its place there.
struct Pick
{
    Side From;
    qsizetype Place;
};

struct ListMerge
{
    QList<Pick> Picks;
    bool Conflict = false;
};

// Merges three versions of one list, items matched by key. Ours keeps its
// order; an item only theirs added follows the item it follows in theirs.
// same(sideA, placeA, sideB, placeB) compares two items' contents.
template <typename Same>
ListMerge MergeList(const std::array<const KeyedList*, SideCount>& lists, Same same)
{
    const KeyedList& base = *lists[Base];
    const KeyedList& ours = *lists[Ours];
    const KeyedList& theirs = *lists[Theirs];
    ListMerge merge;
    QList<qsizetype> pickOfTheirs(theirs.Keys.size(), -1);

    for (qsizetype o = 0; o < ours.Keys.size(); ++o) {
        const qsizetype b = base.Find(ours.Keys[o]);
        const qsizetype t = theirs.Find(ours.Keys[o]);
        const bool oursChanged = b < 0 || !same(Ours, o, Base, b);
        if (t < 0) {
            // Theirs removed what ours kept as it was: gone. Ours changed
            // it: kept, over theirs' removal.
            if (oursChanged) {
                merge.Conflict |= b >= 0;
                merge.Picks.append({Ours, o});
            }
            continue;
        }
        const bool theirsChanged = b < 0 || !same(Theirs, t, Base, b);
        const bool takeTheirs = theirsChanged && !oursChanged;
        merge.Conflict |= oursChanged && theirsChanged && !same(Ours, o, Theirs, t);
        pickOfTheirs[t] = merge.Picks.size();
        merge.Picks.append({takeTheirs ? Theirs : Ours, takeTheirs ? t : o});
    }

    // What only theirs has: added there, or removed by ours.
    QHash<qsizetype, QList<qsizetype>> addedAfter; // the pick each follows (-1: none) -> theirs' places
    qsizetype anchor = -1;
    for (qsizetype t = 0; t < theirs.Keys.size(); ++t) {
        if (pickOfTheirs[t] >= 0) {
            anchor = pickOfTheirs[t];
            continue;
        }
        const qsizetype b = base.Find(theirs.Keys[t]);
        if (b < 0)
            addedAfter[anchor].append(t);
        else // ours removed it; a change of theirs to it is the conflict
            merge.Conflict |= !same(Theirs, t, Base, b);
    }
    if (addedAfter.isEmpty())
        return merge;

    QList<Pick> picks;
    picks.reserve(merge.Picks.size() + theirs.Keys.size());
    const auto appendAddedAfter = [&](qsizetype pick) {
        for (const qsizetype t : addedAfter.value(pick))
            picks.append({Theirs, t});
    };
    appendAddedAfter(-1);
    for (qsizetype p = 0; p < merge.Picks.size(); ++p) {
        picks.append(merge.Picks[p]);
        appendAddedAfter(p);
    }
    merge.Picks = std::move(picks);
    return merge;
}

template <typename Item, typename Field>
QList<Item> PickedItems(const QList<Pick>& picks, const std::array<const ConfigContents*, SideCount>& sides, Field field)
{
    QList<Item> items;
    items.reserve(picks.size());
    for (const Pick& pick : picks)
        items.append(field(*sides[pick.From])[pick.Place]);
    return items;
}

// Points a merged profile's indices at its entries' places in the merged
// lists. An entry that is gone leaves the first entry chosen and its value
// in the arguments.
void PointAtMergedEntries(Profile& profile, const KeyedConfig& from,
                          const std::array<KeyedList, OptionSectionCount>& merged)
{
    const Profile original = profile;
    for (int k = 1; k <= OptionSectionCount; ++k) {
        const Choice choice = ChoiceOf(from, original, k);
        qint32& index = profile.Indices[k - 1];
        if (!choice.NamesEntry) {
            // Still no choice, even where the merged list grew past it.
            if (index >= 0 && index < merged[k - 1].Keys.size())
                index = -1;
            continue;
        }
        const qsizetype place = merged[k - 1].Find(choice.Entry);
        if (place >= 0) {
            index = qint32(place);
            continue;
        }
        index = 0;
        if (!profile.Arguments.isEmpty())
            profile.Arguments += u' ';
        profile.Arguments += from.Contents.Sections[k].Entries[choice.Index].Value;
    }
}

} // namespace

ConfigMergeResult MergeConfig(const ConfigContents& base, const ConfigContents& ours, const ConfigContents& theirs)
{
    ConfigMergeResult result;
    result.Merged = ours;
    result.Merged.Version = ConfigVersion;
    if (!IsCurrentConfigVersion(theirs.Version)) {
        result.Outcome = ConfigMergeOutcome::TheirsUnusable;
        return result;
    }

    const std::array<const ConfigContents*, SideCount> contents{&base, &ours, &theirs};
    const std::array<KeyedConfig, SideCount> keyed{KeyedConfig(base), KeyedConfig(ours), KeyedConfig(theirs)};
    bool conflict = false;

    std::array<KeyedList, OptionSectionCount> mergedEntries;
    for (int k = 1; k <= OptionSectionCount; ++k) {
        const auto sameEntry = [&](Side a, qsizetype i, Side b, qsizetype j) {
            return contents[a]->Sections[k].Entries[i].Value == contents[b]->Sections[k].Entries[j].Value;
        };
        const ListMerge merge = MergeList(
            {&keyed[Base].Entries[k - 1], &keyed[Ours].Entries[k - 1], &keyed[Theirs].Entries[k - 1]}, sameEntry);
        conflict |= merge.Conflict;
        result.Merged.Sections[k].Entries = PickedItems<ConfigEntry>(
            merge.Picks, contents, [k](const ConfigContents& side) -> const QList<ConfigEntry>& { return side.Sections[k].Entries; });
        KeyedList& keys = mergedEntries[k - 1];
        for (const Pick& pick : merge.Picks) {
            const ItemKey& key = keyed[pick.From].Entries[k - 1].Keys[pick.Place];
            keys.Places.insert(key, keys.Keys.size());
            keys.Keys.append(key);
        }
    }

    const auto sameProfile = [&](Side a, qsizetype i, Side b, qsizetype j) {
        return SameProfile(keyed[a], i, keyed[b], j);
    };
    const ListMerge profiles = MergeList(
        {&keyed[Base].Profiles, &keyed[Ours].Profiles, &keyed[Theirs].Profiles}, sameProfile);
    conflict |= profiles.Conflict;
    result.Merged.Profiles = PickedItems<Profile>(
        profiles.Picks, contents, [](const ConfigContents& side) -> const QList<Profile>& { return side.Profiles; });
    for (qsizetype p = 0; p < profiles.Picks.size(); ++p)
        PointAtMergedEntries(result.Merged.Profiles[p], keyed[profiles.Picks[p].From], mergedEntries);

    CompleteConfig(result.Merged);
    result.Outcome = conflict ? ConfigMergeOutcome::Conflict : ConfigMergeOutcome::Clean;
    return result;
}
