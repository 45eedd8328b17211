/*
 * Checks the three-way merge of launcher configurations. Each row of merge_data gives base, ours
 * and theirs as short text, the expected merged text and the expected outcome. Each text goes
 * through FileOf, which builds a ConfigContents, writes it with ConfigFileBytes and may rewrite
 * the version line; Config then parses those bytes, so every version reaches MergeConfig as
 * reading a file would give it. merge() compares the outcome by name and the merged model through
 * StoredText. resultCarriesCurrentVersion checks the merged Version separately, since StoredText
 * never writes it.
 */
#include "ConfigFile.h"
#include "ConfigMerge.h"
#include "ConfigReaderInternal.h"

#include <QTest>

namespace {

// A configuration in a few words, read through the launcher's own writer and
// reader as the file would give it. Groups are separated by '|', each opened
// by its section's letter (R, D, I for the option lists, P for profiles, V
// for the file's version), their items by ';':
//   option entry: Name value...          (the value gets the usual leading blank)
//   profile:      Name r d i arguments... (r, d, i: its three indices)
// An empty text stands for an empty file.
QByteArray FileOf(const QString& text)
{
    // An empty text gives empty bytes, so the parser sees an empty file, as the row "theirs empty"
    // needs.
    if (text.isEmpty())
        return {};
    // Sections starts as EmptySections(), so entries are appended to sections that already exist;
    // a letter the text never names leaves its section empty.
    ConfigContents model;
    model.Sections = EmptySections();
    QString version;
    for (const QString& group : text.split(u'|')) {
        const QString trimmed = group.trimmed();
        // Every '|' group must hold at least its letter, since front() is taken without a check.
        const QChar letter = trimmed.front();
        const int section = QStringLiteral("PRDI").indexOf(letter);
        // mid(1) drops the letter, and skipping empty parts lets a trailing ';' pass. For example,
        // "R Default; Big -big" gives the items "Default" and " Big -big".
        for (const QString& item : trimmed.mid(1).split(u';', Qt::SkipEmptyParts)) {
            // Splitting on blanks drops the blank after ';', so " Big -big" becomes ["Big",
            // "-big"].
            const QStringList words = item.split(u' ', Qt::SkipEmptyParts);
            if (letter == u'V') {
                // Only the first word of a V item is kept; if there are several V items, the last
                // one wins.
                version = words.front();
            } else if (section == int(SectionIndex::Profile)) {
                Profile profile;
                profile.Name = words[0];
                // "Phone 1 0 0 -a" gives the indices {1, 0, 0}. In "Tab 0 0 -1", the third index
                // is -1, which chooses no input.
                profile.Indices = {words[1].toInt(), words[2].toInt(), words[3].toInt()};
                // The words after the name and the three indices are rejoined with single blanks;
                // with none left, Arguments is empty.
                profile.Arguments = words.mid(4).join(u' ');
                model.Profiles.append(profile);
            } else {
                // "Big -big" gives the value " -big", and "Default" alone gives an empty value
                // with no blank.
                const QString value = words.size() > 1 ? u' ' + words.mid(1).join(u' ') : QString();
                model.Sections[section].Entries.append(ConfigEntry{words[0], value});
            }
        }
    }
    // The launcher's writer puts in its own current version line.
    QByteArray bytes = ConfigFileBytes(model.Sections, model.Profiles);
    if (!version.isEmpty())
        bytes.replace("$VERSION\t" + QByteArray::number(ConfigVersion), "$VERSION\t" + version.toUtf8());
    return bytes;
}

ConfigContents Config(const QString& text)
{
    // Parsing gives what reading the file at start would, including a "Default" profile when the
    // file holds none.
    return ParseConfigBytes(FileOf(text));
}

// The file a model makes: what the launcher writes of it, read back and
// written once more, so that blanks the file does not keep compare equal.
QString StoredText(const ConfigContents& model)
{
    // Version is not passed to ConfigFileBytes, so the models' versions play no part in this
    // comparison.
    const ConfigContents read = ParseConfigBytes(ConfigFileBytes(model.Sections, model.Profiles));
    return QString::fromUtf8(ConfigFileBytes(read.Sections, read.Profiles));
}

// Outcomes are compared by name, so a failing QCOMPARE prints a readable value; any value outside
// the three gives "?".
const char* OutcomeName(ConfigMergeOutcome outcome)
{
    switch (outcome) {
    case ConfigMergeOutcome::Clean:
        return "Clean";
    case ConfigMergeOutcome::Conflict:
        return "Conflict";
    case ConfigMergeOutcome::TheirsUnusable:
        return "TheirsUnusable";
    }
    return "?";
}

} // namespace

// QTest::addColumn and QFETCH need ConfigMergeOutcome registered as a metatype.
Q_DECLARE_METATYPE(ConfigMergeOutcome)

class TestConfigMerge final : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void resultCarriesCurrentVersion();
};

// In base, Phone's first index 1 chooses Big, and most rows are written as edits of it.
void TestConfigMerge::merge_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<ConfigMergeOutcome>("outcome");

    constexpr auto clean = ConfigMergeOutcome::Clean;
    constexpr auto conflict = ConfigMergeOutcome::Conflict;
    constexpr auto unusable = ConfigMergeOutcome::TheirsUnusable;
    // Phone chooses Big, Tab chooses no input.
    const QString base = "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1";
    // Compared with base, Phone's resolution index drops from 1 to 0 and its arguments become "-a
    // -big".
    const QString bigRemoved = "R Default | I Touch -t | P Phone 0 0 0 -a -big; Tab 0 0 -1";

    QTest::newRow("nothing changed") << base << base << base << base << clean;

    // Profiles.
    QTest::newRow("ours adds a profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0" << base
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0" << clean;
    // The merged list puts theirs' Pad where theirs put it, between Phone and Tab.
    QTest::newRow("theirs adds a profile, in its place")
        << base << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Pad 0 0 0; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Pad 0 0 0; Tab 0 0 -1" << clean;
    // Both additions keep their places: theirs' Watch goes before Phone, and ours' Pad goes at the
    // end.
    QTest::newRow("each side adds a profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0"
        << "R Default; Big -big | I Touch -t | P Watch 0 0 0; Phone 1 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Watch 0 0 0; Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0" << clean;
    QTest::newRow("both add one profile alike")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0" << clean;
    // The same name added with different content is a conflict, and the merged file keeps ours'
    // Pad.
    QTest::newRow("both add one profile differently")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0 -x"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 1 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0 -x" << conflict;
    QTest::newRow("ours removes a profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a" << base
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a" << clean;
    QTest::newRow("theirs removes a profile")
        << base << base << "R Default; Big -big | I Touch -t | P Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Tab 0 0 -1" << clean;
    // In a conflict the merged file follows ours, here by leaving out the removed Tab.
    QTest::newRow("ours removes a profile theirs changed")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1 -z"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a" << conflict;
    // Here ours kept and changed Tab, so the merged file holds ours' Tab.
    QTest::newRow("theirs removes a profile ours changed")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 0" << conflict;
    QTest::newRow("ours changes a profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1" << base
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1" << clean;
    QTest::newRow("theirs changes a profile")
        << base << base << "R Default; Big -big | I Touch -t | P Phone 0 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 0 0 0 -a; Tab 0 0 -1" << clean;
    QTest::newRow("both change one profile alike")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1" << clean;
    QTest::newRow("both change one profile differently")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 0 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1" << conflict;
    // Changes to different profiles do not collide, so both are taken.
    QTest::newRow("each side changes another profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 0" << clean;

    // Option entries, and the profiles that choose them.
    QTest::newRow("ours adds a resolution")
        << base << "R Default; Big -big; Small -s | I Touch -t | P Phone 1 0 0 -a; Tab 2 0 -1" << base
        << "R Default; Big -big; Small -s | I Touch -t | P Phone 1 0 0 -a; Tab 2 0 -1" << clean;
    QTest::newRow("theirs changes an entry's value")
        << base << base << "R Default; Big -huge | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -huge | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1" << clean;
    QTest::newRow("both change an entry differently")
        << base << "R Default; Big -large | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -huge | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -large | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1" << conflict;
    // Theirs inserts Mid at 1, so Big moves from 1 to 2 and ours' Small lands at 3. Tab's index
    // therefore goes from 2 to 3, Phone takes theirs' 2, and theirs' Pad keeps 1, which is Mid.
    QTest::newRow("each side adds an entry and chooses it")
        << base << "R Default; Big -big; Small -s | I Touch -t | P Phone 1 0 0 -a; Tab 2 0 -1"
        << "R Default; Mid -m; Big -big | I Touch -t | P Phone 2 0 0 -a; Tab 0 0 -1; Pad 1 0 0"
        << "R Default; Mid -m; Big -big; Small -s | I Touch -t | P Phone 2 0 0 -a; Tab 3 0 -1; Pad 1 0 0" << clean;
    // Theirs' Phone 2 still points at Big in its new place, while ours' argument change is kept.
    QTest::newRow("theirs inserts above the chosen entry: no change to the profile")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Mid -m; Big -big | I Touch -t | P Phone 2 0 0 -a; Tab 0 0 -1"
        << "R Default; Mid -m; Big -big | I Touch -t | P Phone 2 0 0 -b; Tab 0 0 -1" << clean;
    QTest::newRow("ours inserts above the entry theirs' changed profile chooses")
        << base << "R Default; Mid -m; Big -big | I Touch -t | P Phone 2 0 0 -a; Tab 0 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1"
        << "R Default; Mid -m; Big -big | I Touch -t | P Phone 2 0 0 -b; Tab 0 0 -1" << clean;
    // An editor inserting a line leaves the indices as they were: the file
    // now chooses the inserted entry, as reading it at start would.
    QTest::newRow("theirs inserts above the chosen entry, indices unchanged")
        << base << base << "R Default; Mid -m; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1"
        << "R Default; Mid -m; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1" << clean;
    // Theirs swapped Default and Big and renumbered Phone to 0 and Tab to 1, so both still choose
    // what they chose in base. Nothing changes except ours' "-x" on Tab.
    QTest::newRow("theirs reorders the entries: ours' order kept")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1 -x"
        << "R Big -big; Default | I Touch -t | P Phone 0 0 0 -a; Tab 1 0 -1"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1 -x" << clean;
    // Removing an entry in the window chooses the first entry instead and
    // keeps the removed entry's value in the arguments.
    QTest::newRow("theirs removes the chosen entry") << base << base << bigRemoved << bigRemoved << clean;
    QTest::newRow("ours removes the chosen entry") << base << bigRemoved << base << bigRemoved << clean;
    QTest::newRow("theirs removes the chosen entry of a profile ours changed")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1" << bigRemoved
        << "R Default | I Touch -t | P Phone 0 0 0 -b -big; Tab 0 0 -1" << conflict;
    // Ours' Tab chose Big, which theirs removed, so Tab falls back to 0 and gets "-big". This
    // stays clean because theirs did not touch Tab.
    QTest::newRow("theirs removes the entry ours newly chose")
        << base << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 1 0 -1" << bigRemoved
        << "R Default | I Touch -t | P Phone 0 0 0 -a -big; Tab 0 0 -1 -big" << clean;
    // Ours' changed entry Big -huge is kept, while Phone follows theirs' removal.
    QTest::newRow("theirs removes an entry ours changed")
        << base << "R Default; Big -huge | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1" << bigRemoved
        << "R Default; Big -huge | I Touch -t | P Phone 0 0 0 -a -big; Tab 0 0 -1" << conflict;
    QTest::newRow("ours removes an entry theirs changed")
        << base << bigRemoved << "R Default; Big -huge | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1"
        << bigRemoved << conflict;

    // Equal names: the k-th of each version with the k-th of the others.
    const QString twoPhones = "R Default; Big -big | P Phone 1 0 0 -a; Phone 0 0 0";
    QTest::newRow("second of two equal profile names changed")
        << twoPhones << "R Default; Big -big | P Phone 1 0 0 -b; Phone 0 0 0"
        << "R Default; Big -big | P Phone 1 0 0 -a; Phone 0 0 0 -z"
        << "R Default; Big -big | P Phone 1 0 0 -b; Phone 0 0 0 -z" << clean;
    QTest::newRow("second of two equal profile names removed")
        << twoPhones << "R Default; Big -big | P Phone 1 0 0 -b; Phone 0 0 0"
        << "R Default; Big -big | P Phone 1 0 0 -a"
        << "R Default; Big -big | P Phone 1 0 0 -b" << clean;
    // Two different third Phones collide like any profile added differently, and ours' third one
    // is kept.
    QTest::newRow("third profile of a name added on each side")
        << twoPhones << "R Default; Big -big | P Phone 1 0 0 -a; Phone 0 0 0; Phone 0 0 0 -o"
        << "R Default; Big -big | P Phone 1 0 0 -a; Phone 0 0 0; Phone 0 0 0 -t"
        << "R Default; Big -big | P Phone 1 0 0 -a; Phone 0 0 0; Phone 0 0 0 -o" << conflict;
    const QString twoBigs = "R Default; Big -a; Big -b | P Phone 2 0 0";
    // Matching by position among equal names pairs theirs' -c with base's second Big and leaves
    // ours' -d as an addition.
    QTest::newRow("second of two equal entry names changed, a third added")
        << twoBigs << "R Default; Big -a; Big -b; Big -d | P Phone 2 0 0"
        << "R Default; Big -a; Big -c | P Phone 2 0 0"
        << "R Default; Big -a; Big -c; Big -d | P Phone 2 0 0" << clean;
    // Removing the first of two equal names makes the second the first: to
    // the merge, the first changed its value and the second went, so the
    // profile that follows it looks changed on both sides.
    QTest::newRow("first of two equal entry names removed under a chosen second")
        << twoBigs << "R Default; Big -a; Big -b | P Phone 2 0 0 -x"
        << "R Default; Big -b | P Phone 1 0 0"
        << "R Default; Big -b | P Phone 0 0 0 -x -b" << conflict;

    // A file that holds no current configuration changes nothing.
    const QString oursChanged = "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1";
    // For an unusable theirs, the merged file equals ours.
    QTest::newRow("theirs empty") << base << oursChanged << "" << oursChanged << unusable;
    // By the row names, version 102 is too old and 107 too new, while 103 is the oldest one still
    // accepted.
    QTest::newRow("theirs out of date")
        << base << oursChanged << "V 102 | R Default | P Old 0 0 0" << oursChanged << unusable;
    QTest::newRow("theirs of a later version")
        << base << oursChanged << "V 107 | R Default | P New 0 0 0" << oursChanged << unusable;
    // Once theirs is accepted, its Pad joins ours' changed Phone.
    QTest::newRow("theirs of the oldest current version")
        << base << oursChanged << "V 103 | R Default; Big -big | I Touch -t | P Phone 1 0 0 -a; Tab 0 0 -1; Pad 0 0 0"
        << "R Default; Big -big | I Touch -t | P Phone 1 0 0 -b; Tab 0 0 -1; Pad 0 0 0" << clean;
    // Reading a file without profiles gives one named "Default", as at start.
    QTest::newRow("theirs without profiles")
        << base << base << "R Default; Big -big | I Touch -t"
        << "R Default; Big -big | I Touch -t | P Default 0 0 0" << clean;
}

void TestConfigMerge::merge()
{
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(ConfigMergeOutcome, outcome);

    // MergeConfig takes base, ours and theirs in that order.
    const ConfigMergeResult result = MergeConfig(Config(base), Config(ours), Config(theirs));

    QCOMPARE(OutcomeName(result.Outcome), OutcomeName(outcome));
    // Both sides are normalised by StoredText, so only what the file keeps is compared.
    QCOMPARE(StoredText(result.Merged), StoredText(Config(merged)));
}

void TestConfigMerge::resultCarriesCurrentVersion()
{
    ConfigContents ours = Config("R Default | P Phone 0 0 0");
    // Ours is given OldestCurrentConfigVersion, and the merged Version must still come out as
    // ConfigVersion.
    ours.Version = OldestCurrentConfigVersion;
    const ConfigContents theirs = Config("V 102 | R Default | P Phone 0 0 0");
    // Theirs is unusable here, yet the result still carries the current version.
    QCOMPARE(MergeConfig(ours, ours, theirs).Merged.Version, ConfigVersion);
    // Even when all three inputs are equal, the result gets ConfigVersion.
    QCOMPARE(MergeConfig(ours, ours, ours).Merged.Version, ConfigVersion);
}

// Runs under a QCoreApplication, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestConfigMerge)
#include "tst_configmerge.moc"
