#pragma once

#include "ConfigReader.h"

#include <optional>

// Bringing together two configurations that both went on from one common
// base: the window's model (ours) and the file as another program left it
// (theirs), the base being the file as the launcher last read or wrote it.
//
// Profiles are matched by name and the entries of each option list by name,
// the k-th of several equal names with the k-th. A profile's choices are
// compared by the entries they name, not by their positions, and its
// arguments as the file carries them (blank runs are one blank there). An
// item changed, added or removed on one side only takes that side's
// change. Where both sides changed one item differently, ours is kept and
// the merge is a conflict: the caller keeps theirs elsewhere.

enum class ConfigMergeOutcome
{
    Clean,      // every change of either side is in the result
    Conflict,   // both sides changed an item differently; ours was kept
    TheirsUnusable, // theirs is not of a current version (an empty file
                    // included): the result is ours, theirs taken as no change
};

struct ConfigMergeResult
{
    ConfigContents Merged; // ours' sections (headers, combo boxes) with merged entries
    ConfigMergeOutcome Outcome = ConfigMergeOutcome::Clean;
};

// An item of a list (a profile, an option entry) by what a merge keeps of
// it: its name, and which of the items of that name it is (0 for the first
// "Foo", 1 for the second...). Positions move when lists merge; keys do not.
struct ItemKey
{
    QString Name;
    int Occurrence = 0;
};

bool operator==(const ItemKey& a, const ItemKey& b);
size_t qHash(const ItemKey& key, size_t seed = 0);

// The key of items[index], or none when index is out of range.
template <typename Item>
std::optional<ItemKey> KeyAt(const QList<Item>& items, qsizetype index)
{
    if (index < 0 || index >= items.size())
        return std::nullopt;
    ItemKey key{items[index].Name, 0};
    for (qsizetype i = 0; i < index; ++i)
        key.Occurrence += items[i].Name == key.Name;
    return key;
}

// Where the item of that key stands in items; -1 when it is not there.
template <typename Item>
qsizetype IndexOfKey(const QList<Item>& items, const std::optional<ItemKey>& key)
{
    int seen = 0;
    for (qsizetype i = 0; key && i < items.size(); ++i) {
        if (items[i].Name == key->Name && seen++ == key->Occurrence)
            return i;
    }
    return -1;
}

// Merges ours and theirs against base. Every profile's indices are pointed
// again at its entries' places in the merged lists; a profile whose entry
// is gone from the merged list chooses the first entry and keeps the gone
// entry's value as extra arguments, as removing a value in the window does.
// The result carries the current version.
ConfigMergeResult MergeConfig(const ConfigContents& base, const ConfigContents& ours, const ConfigContents& theirs);
