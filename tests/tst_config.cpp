/*
 * Tests the launcher configuration code: classification of single lines, parsing of entry lines,
 * encoding and decoding of profiles, the accepted version range, whole-file reads and writes,
 * saving and loading on disk, a line reader that must split bytes into lines as QTextStream does,
 * and the rules for which names, values and arguments the file can store. The helpers in the
 * anonymous namespace build the canonical model, parse text or files and write bytes, so most
 * slots compare a model with what a write followed by a read gives back. Section index 0 is the
 * Profile section and 1 to 3 are the option sections Resolution, PixelDensity and Input, the order
 * that the classifyLine rows show.
 */
#include "ConfigFile.h"
#include "ConfigReaderInternal.h"
#include "ConfigWriter.h"
#include "StorableText.h"
#include "TestFiles.h"
#include "TextFileLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
// Defined only where sys/resource.h exists; failedSaveKeepsOldFile needs setrlimit and is skipped
// without it.
#define HAVE_FILE_SIZE_LIMIT 1
#endif

namespace {

// Parses text as the UTF-8 bytes that a file on disk would hold.
ConfigContents ParseText(const QString& text)
{
    return ParseConfigBytes(text.toUtf8());
}

ConfigContents ParseFile(const QString& path)
{
    ConfigContents contents;
    // qFatal ends the whole test run, so a missing or unreadable data file stops every slot
    // instead of failing a single one.
    if (LoadConfigFile(path, &contents) != ConfigFileStatus::Read)
        qFatal("cannot read %s", qPrintable(path));
    return contents;
}

// Gives the entry names of a section in file order, for comparing a whole section with one
// QStringList.
QStringList Names(const ConfigSection& section)
{
    QStringList names;
    for (const ConfigEntry& entry : section.Entries)
        names << entry.Name;
    return names;
}

Profile MakeProfile(const QString& name, QList<qint32> indices, const QString& arguments)
{
    Profile profile;
    profile.Name = name;
    profile.Indices = indices;
    profile.Arguments = arguments;
    return profile;
}

// The model that canonical.ini holds.
ConfigContents CanonicalModel()
{
    // Sections come from EmptySections; sections 0 (Profile) and 2 (PixelDensity) get no entries
    // here and are left to FillEmptySections.
    ConfigContents model;
    model.Version = ConfigVersion;
    model.Sections = EmptySections();
    model.Sections[1].Entries = {{"Default", ""}, {"Big", " -windowsize 480x800"}};
    model.Sections[3].Entries = {{"Touch", " -input touch"}};
    FillEmptySections(model.Sections);
    // Two profiles share the name "Phone", an index is negative and the arguments hold extra
    // blanks, so a round trip has to keep duplicate names and negative indices and show how blanks
    // are normalized.
    model.Profiles = {MakeProfile("Phone", {1, 0, -1}, "  -a  -b "), MakeProfile("Phone", {0, 0, 0}, "")};
    return model;
}

// Writes only the sections and profiles; the model's Version is not passed, so the writer chooses
// the version line itself.
QByteArray Written(const ConfigContents& model)
{
    return ConfigFileBytes(model.Sections, model.Profiles);
}

bool Save(const QString& path, const ConfigContents& model, QString* reason = nullptr)
{
    return SaveConfigFile(path, model.Sections, model.Profiles, reason);
}

// Builds UTF-16 little-endian bytes behind the byte order mark FF FE. It writes each QChar code
// unit as its low byte and then its high byte, so a character outside the BMP goes out as its two
// surrogate units.
QByteArray Utf16LE(const QString& text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    return bytes;
}

} // namespace

class TestConfig final : public QObject
{
    Q_OBJECT

private slots:
    void sectionTitle_data();
    void sectionTitle();
    void classifyLine_data();
    void classifyLine();
    void entryLine_data();
    void entryLine();
    void decodeProfile_data();
    void decodeProfile();
    void versionWindow_data();
    void versionWindow();
    void readsHandwrittenFile();
    void sectionsNeverNamedGetDefault();
    void encodeProfile_data();
    void encodeProfile();
    void writesCanonicalLayout();
    void roundTripKeepsModel();
    void modelRoundTripsThroughSaveAndLoad();
    void loadTellsMissingFromUnreadable();
    void lineEndsReadTheSame();
    void linesAsQTextStreamGivesThem_data();
    void linesAsQTextStreamGivesThem();
    void storableText_data();
    void storableText();
    void argumentsWithSectionHeaders_data();
    void argumentsWithSectionHeaders();
    void textOutsideSystemEncoding_data();
    void textOutsideSystemEncoding();
    void rewritesHandOrderedProfilesCanonically();
    void saveReplacesFileWhole();
    void failedSaveKeepsOldFile();
    void saveFailsWhenFolderCannotBeMade();
};

void TestConfig::sectionTitle_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lowerTitle");
    // A header's title drops the brackets and puts a blank before a capital that follows a
    // lowercase letter; passing true lower-cases the whole title.
    QTest::newRow("PixelDensity") << "[PixelDensity]" << "Pixel Density" << "pixel density";
    QTest::newRow("Resolution") << "[Resolution]" << "Resolution" << "resolution";
    QTest::newRow("Input") << "[Input]" << "Input" << "input";
    QTest::newRow("Profile") << "[Profile]" << "Profile" << "profile";
    // A run of capitals stays one word: only the lower-to-upper step splits "abcDEF" into "abc
    // DEF".
    QTest::newRow("run of capitals") << "[abcDEF]" << "abc DEF" << "abc def";
    QTest::newRow("capitals only") << "[ABC]" << "ABC" << "abc";
    // The brackets are dropped even where they sit inside the text, leaving "aB", which splits
    // into "a B".
    QTest::newRow("bracket inside") << "[a]B" << "a B" << "a b";
    // A digit between the letters prevents the split.
    QTest::newRow("digit breaks word") << "[a1B]" << "a1B" << "a1b";
    // Non-ASCII letters count as lower or upper case too: the step from ß to É splits the word.
    QTest::newRow("non-ASCII") << QString::fromUtf8("[grüßÉtat]") << QString::fromUtf8("grüß État")
                               << QString::fromUtf8("grüß état");
    QTest::newRow("empty") << "" << "" << "";
}

void TestConfig::sectionTitle()
{
    QFETCH(QString, header);
    QFETCH(QString, title);
    QFETCH(QString, lowerTitle);
    QCOMPARE(SectionTitle(header, false), title);
    QCOMPARE(SectionTitle(header, true), lowerTitle);
}

void TestConfig::classifyLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("hasVersion");
    QTest::addColumn<int>("version");
    // Kinds go through the table as ints, like the field kinds of the dialog tests; section is -1
    // for every line that is not a known header.
    const int blank = int(ConfigLineKind::Blank), comment = int(ConfigLineKind::Comment),
              version = int(ConfigLineKind::Version), header = int(ConfigLineKind::Header),
              other = int(ConfigLineKind::Other);
    // Only the empty line is Blank; a line of blanks only is Other.
    QTest::newRow("empty") << "" << blank << -1 << false << 0;
    QTest::newRow("blanks only") << "  " << other << -1 << false << 0;
    QTest::newRow("comment") << "# note" << comment << -1 << false << 0;
    // A comment needs "#" in the first column and then takes the rest of the line, a header
    // included; an indented "#" is Other.
    QTest::newRow("comment glued") << "#[Input]" << comment << -1 << false << 0;
    QTest::newRow("indented comment") << " # note" << other << -1 << false << 0;
    QTest::newRow("version tab") << "$VERSION\t106" << version << -1 << true << 106;
    QTest::newRow("version blank") << "$VERSION 103" << version << -1 << true << 103;
    // Separators after $VERSION are skipped and the first number wins: "104 7" gives 104.
    QTest::newRow("version separators") << "$VERSION=, \t 104 7" << version << -1 << true << 104;
    // Words that are not whole integers are passed over: "x" and "1.5" are skipped before 105.
    QTest::newRow("version skips junk") << "$VERSION x 1.5 105" << version << -1 << true << 105;
    QTest::newRow("version negative") << "$VERSION -3" << version << -1 << true << -3;
    // A number past the int maximum gives no version at all rather than a clipped one, and a
    // leading "+" is refused too.
    QTest::newRow("version too big") << "$VERSION 2147483648" << version << -1 << false << 0;
    QTest::newRow("version int max") << "$VERSION 2147483647" << version << -1 << true << 2147483647;
    QTest::newRow("version plus") << "$VERSION +106" << version << -1 << false << 0;
    QTest::newRow("version bare") << "$VERSION" << version << -1 << false << 0;
    // $VERSION is matched case-sensitively and only in the first column.
    QTest::newRow("version lower case") << "$version 106" << other << -1 << false << 0;
    QTest::newRow("indented version") << " $VERSION 106" << other << -1 << false << 0;
    QTest::newRow("profile") << "[Profile]" << header << 0 << false << 0;
    QTest::newRow("resolution") << "[Resolution]" << header << 1 << false << 0;
    // After the closing bracket, the end of the line or a character such as "=" or "," still makes
    // a header; a letter right after the bracket does not.
    QTest::newRow("pixel density rest") << "[PixelDensity]=junk" << header << 2 << false << 0;
    QTest::newRow("input comma") << "[Input],x" << header << 3 << false << 0;
    QTest::newRow("header glued") << "[Input]x" << other << -1 << false << 0;
    // Header names match exactly: another case, a blank inside or an indent makes the line Other,
    // as does an unknown name.
    QTest::newRow("header case") << "[input]" << other << -1 << false << 0;
    QTest::newRow("header spaced") << "[Pixel Density]" << other << -1 << false << 0;
    QTest::newRow("indented header") << "\t[Input]" << other << -1 << false << 0;
    QTest::newRow("unknown header") << "[Display]" << other << -1 << false << 0;
    // Entry lines are classified as Other; ParseEntryLine reads them separately.
    QTest::newRow("entry") << "\"a\"\t\"b\"" << other << -1 << false << 0;
}

void TestConfig::classifyLine()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(int, section);
    QFETCH(bool, hasVersion);
    QFETCH(int, version);
    const ConfigLine result = ClassifyConfigLine(line);
    QCOMPARE(int(result.Kind), kind);
    QCOMPARE(result.Section, section);
    QCOMPARE(result.HasVersion, hasVersion);
    // Version is checked only when HasVersion is set, since without it the value has no meaning
    // for these rows.
    if (hasVersion)
        QCOMPARE(result.Version, version);
}

void TestConfig::entryLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("adds");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The name is the text in the first pair of quotes and the value the text in the second, with
    // the TAB between them skipped.
    QTest::newRow("written") << "\"Phone\"\t\" -ppi 240\"" << true << "Phone" << " -ppi 240";
    // A line without quotes becomes an entry whose name is the whole line and whose value is
    // empty.
    QTest::newRow("no quotes") << "plain line" << true << "plain line" << "";
    QTest::newRow("touching") << "\"a\"\"b\"" << true << "a" << "";
    // The rows record what the parser gives for touching and empty quote pairs, e.g. an empty name
    // yields the name "\t" and an empty value.
    QTest::newRow("empty name") << "\"\"\t\"v\"" << true << "\t" << "";
    QTest::newRow("empty value") << "\"a\"\t\"\"" << true << "a" << "";
    QTest::newRow("quote in value") << "\"a\"\t\"x\"y\"" << true << "a" << "x";
    // Only the first two quoted pieces are used; a third is ignored.
    QTest::newRow("extra pieces") << "\"a\"\t\"b\"\t\"c\"" << true << "a" << "b";
    // In a name, backslash-t becomes a TAB; in a value it is kept as the two characters. Only
    // lower-case t is read this way.
    QTest::newRow("backslash t") << "\"a\\tb\"\t\"c\\td\"" << true << "a\tb" << "c\\td";
    QTest::newRow("backslash T") << "\"a\\Tb\"\t\"\"" << true << "a\\Tb" << "";
    // Four quotes and nothing else add no entry, and the parser returns false.
    QTest::newRow("quotes only") << "\"\"\"\"" << false << "" << "";
}

void TestConfig::entryLine()
{
    QFETCH(QString, line);
    QFETCH(bool, adds);
    QFETCH(QString, name);
    QFETCH(QString, value);
    ConfigEntry entry;
    QCOMPARE(ParseEntryLine(line, &entry), adds);
    if (!adds)
        return;
    QCOMPARE(entry.Name, name);
    QCOMPARE(entry.Value, value);
}

void TestConfig::decodeProfile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<qint32>>("indices");
    QTest::addColumn<QString>("arguments");
    using L = QList<qint32>;
    // Each option header followed by an integer sets that section's index, stored in the order
    // Resolution, PixelDensity, Input; any index left unset stays 0.
    QTest::newRow("canonical") << "[Resolution] 2 [PixelDensity] 0 [Input] 1" << L{2, 0, 1} << "";
    QTest::newRow("other order") << "[Input] 1 [Resolution] 2" << L{2, 0, 1} << "";
    // The words that are not header-and-number pairs become the arguments, joined by single
    // blanks, each with a blank in front: "-a" and "-b" give " -a -b".
    QTest::newRow("arguments around") << "-a [Resolution] 3 -b" << L{3, 0, 0} << " -a -b";
    // A header with no number after it is dropped, and the word that follows stays an argument.
    QTest::newRow("header without number") << "[Resolution] x [Input] 1" << L{0, 0, 1} << " x";
    QTest::newRow("header last") << "[Resolution]" << L{0, 0, 0} << "";
    QTest::newRow("later wins") << "[Resolution] 1 [Resolution] 2" << L{2, 0, 0} << "";
    QTest::newRow("negative") << "[Resolution] -1" << L{-1, 0, 0} << "";
    // [Profile] is not an option section, so it and its number stay arguments.
    QTest::newRow("profile is no option") << "[Profile] 4" << L{0, 0, 0} << " [Profile] 4";
    QTest::newRow("empty") << "" << L{0, 0, 0} << "";
    // Runs of blanks, TABs and line breaks all count as one separator.
    QTest::newRow("white space runs") << "\t-x \t  -y\n" << L{0, 0, 0} << " -x -y";
    // A header followed straight by another header is dropped, and the second one takes the
    // number.
    QTest::newRow("header then header") << "[Input] [PixelDensity] 5" << L{0, 5, 0} << "";
    // 2147483648 does not fit an int, so the header is dropped and the number stays as an
    // argument.
    QTest::newRow("out of range") << "[Input] 2147483648" << L{0, 0, 0} << " 2147483648";
}

void TestConfig::decodeProfile()
{
    QFETCH(QString, value);
    QFETCH(QList<qint32>, indices);
    QFETCH(QString, arguments);
    const Profile profile = DecodeProfile(ConfigEntry{"Name", value});
    QCOMPARE(profile.Name, QString("Name"));
    QCOMPARE(profile.Indices, indices);
    QCOMPARE(profile.Arguments, arguments);
}

void TestConfig::versionWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("current");
    // Versions 103 to 106 count as current; 102 and 107 do not.
    QTest::newRow("106 tab") << "$VERSION\t106\n" << true;
    QTest::newRow("103 blank") << "$VERSION 103\n" << true;
    QTest::newRow("102") << "$VERSION 102\n" << false;
    QTest::newRow("107") << "$VERSION 107\n" << false;
    QTest::newRow("no number") << "$VERSION\n" << false;
    QTest::newRow("none") << "[Input]\n\"a\"\t\"b\"\n" << false;
    QTest::newRow("empty file") << "" << false;
    // The last $VERSION line that has a number decides, so 99 after 104 makes the file old.
    QTest::newRow("last wins") << "$VERSION 104\n$VERSION 99\n" << false;
    // A $VERSION line with no number leaves the earlier 104 in place.
    QTest::newRow("unparsed keeps") << "$VERSION 104\n$VERSION x\n" << true;
    // The version line may come after headers.
    QTest::newRow("after headers") << "[Input]\n$VERSION 105\n" << true;
    // A CR before the line break does not disturb the version.
    QTest::newRow("crlf") << "$VERSION\t106\r\n" << true;
}

void TestConfig::versionWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, current);
    // Only the Version field of the parse is tested, through IsCurrentConfigVersion.
    QCOMPARE(IsCurrentConfigVersion(ParseText(text).Version), current);
}

void TestConfig::readsHandwrittenFile()
{
    const ConfigContents read = ParseFile(MIRELVA_TEST_DATA_DIR "/handwritten.ini");
    QCOMPARE(read.Version, 104);
    QCOMPARE(read.Sections.size(), 4);
    // An indented comment is not a comment for the reader, so it becomes an entry of the Input
    // section.
    QCOMPARE(Names(read.Sections[3]),
             QStringList({"Touch", " # indented comment becomes an entry"}));
    QCOMPARE(Names(read.Sections[1]), QStringList({"Phone\tHD", "No quotes at all", "Touching", "\t",
                                                   "Cut", "[Display]", "Tablet"}));
    // Values keep backslash-t as written; only names turn it into a TAB.
    QCOMPARE(read.Sections[1].Entries[0].Value, QString(" -windowsize 720x1280\\t"));
    QCOMPARE(read.Sections[1].Entries[2].Value, QString());
    QCOMPARE(read.Sections[1].Entries[4].Value, QString("value "));
    QCOMPARE(Names(read.Sections[2]), QStringList({"Default"}));
    QCOMPARE(read.Sections[2].Entries[0].Value, QString());

    // The profile written by hand comes back as one Profile, with its indices and its normalized
    // arguments.
    QCOMPARE(read.Profiles.size(), 1);
    QCOMPARE(read.Profiles[0].Name, QString("Hand"));
    QCOMPARE(read.Profiles[0].Indices, QList<qint32>({2, 0, 1}));
    QCOMPARE(read.Profiles[0].Arguments, QString(" -x -y"));
    // The Profile section's lines are kept only as the profiles they describe.
    QVERIFY(read.Sections[0].Entries.isEmpty());
}

void TestConfig::sectionsNeverNamedGetDefault()
{
    // A file holding only a version line and DefaultOnlyConfig(0) must give the same model, so
    // each is checked with the same loop.
    for (const ConfigContents& read : {ParseText("$VERSION 106\n"), DefaultOnlyConfig(0)}) {
        QCOMPARE(read.Sections.size(), 4);
        QVERIFY(read.Sections[0].Entries.isEmpty());
        // Each option section that no line fills gets one "Default" entry with an empty value.
        for (const ConfigSection& section : read.Sections.mid(1)) {
            QCOMPARE(section.Entries.size(), 1);
            QCOMPARE(section.Entries[0].Name, QString("Default"));
            QCOMPARE(section.Entries[0].Value, QString());
        }
        QCOMPARE(read.Profiles.size(), 1);
        QCOMPARE(read.Profiles[0].Name, QString("Default"));
        QCOMPARE(read.Profiles[0].Indices, QList<qint32>({0, 0, 0}));
        QCOMPARE(read.Profiles[0].Arguments, QString());
    }
}

void TestConfig::encodeProfile_data()
{
    QTest::addColumn<QList<qint32>>("indices");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("value");
    using L = QList<qint32>;
    // The three headers are always written in the order Resolution, PixelDensity, Input, each with
    // its index, then a blank and the arguments; with no arguments the trailing blank stays.
    QTest::newRow("no arguments") << L{0, 0, 0} << "" << "[Resolution] 0 [PixelDensity] 0 [Input] 0 ";
    // Arguments are trimmed at both ends, but their inner blanks are kept as given.
    QTest::newRow("trimmed") << L{2, 1, 0} << "  abc  " << "[Resolution] 2 [PixelDensity] 1 [Input] 0 abc";
    QTest::newRow("inner blanks") << L{3, 0, 1} << "abc   def"
                                  << "[Resolution] 3 [PixelDensity] 0 [Input] 1 abc   def";
    // Negative indices and the int maximum are written as plain decimals, and a TAB or line break
    // at either end is trimmed away.
    QTest::newRow("negative") << L{-1, 7, 2147483647} << "\t-x\n"
                              << "[Resolution] -1 [PixelDensity] 7 [Input] 2147483647 -x";
}

void TestConfig::encodeProfile()
{
    QFETCH(QList<qint32>, indices);
    QFETCH(QString, arguments);
    QFETCH(QString, value);
    QCOMPARE(EncodeProfile(EmptySections(), MakeProfile("p", indices, arguments)), value);
}

void TestConfig::writesCanonicalLayout()
{
    // The written bytes must match the data file byte for byte, which fixes the layout, order,
    // quoting and line ends of the writer.
    QCOMPARE(Written(CanonicalModel()), ReadWholeFile(MIRELVA_TEST_DATA_DIR "/canonical.ini"));
}

void TestConfig::roundTripKeepsModel()
{
    // Reads the file, writes the result and reads that again; both reads must agree.
    const ConfigContents first = ParseFile(MIRELVA_TEST_DATA_DIR "/canonical.ini");
    const QByteArray written = Written(first);
    const ConfigContents second = ParseConfigBytes(written);
    QCOMPARE(second.Profiles, first.Profiles);
    // Only the option sections are compared as sections; the profiles are compared through
    // Profiles.
    QCOMPARE(second.Sections.mid(1), first.Sections.mid(1));
    QCOMPARE(second.Version, first.Version);
    // The extra blanks of "  -a  -b " come back as " -a -b", and the negative index survives.
    QCOMPARE(second.Profiles[0].Arguments, QString(" -a -b"));
    QCOMPARE(second.Profiles[0].Indices, QList<qint32>({1, 0, -1}));
    QCOMPARE(second.Profiles[1].Name, QString("Phone"));
    // A second write gives the same bytes, so the layout is stable after one pass.
    QCOMPARE(Written(second), written);
}

void TestConfig::modelRoundTripsThroughSaveAndLoad()
{
    // Non-ASCII names and a TAB inside arguments are added so that the trip through the disk has
    // to keep both.
    ConfigContents model = CanonicalModel();
    model.Sections[2].Entries.append({QString::fromUtf8("Dichte ü €"), " -ppi 320"});
    model.Profiles.append(MakeProfile(QString::fromUtf8("Grüße"), {2, 1, 0}, " -x\t-y"));
    QTemporaryDir dir;
    const QString path = dir.filePath("Launcher.ini");
    QVERIFY(Save(path, model));

    ConfigContents loaded;
    QCOMPARE(LoadConfigFile(path, &loaded), ConfigFileStatus::Read);
    // What comes back: arguments as blank-separated pieces.
    ConfigContents expected = model;
    // Builds the expected arguments: simplified() turns "  -a  -b " into "-a -b" and the blank in
    // front gives " -a -b"; a TAB run becomes one blank the same way.
    for (Profile& profile : expected.Profiles)
        profile.Arguments = profile.Arguments.simplified().prepend(u' ');
    // The second canonical profile has empty arguments, which would become " " above, but an empty
    // argument list comes back empty.
    expected.Profiles[1].Arguments.clear();
    QCOMPARE(loaded, expected);
}

void TestConfig::loadTellsMissingFromUnreadable()
{
    QTemporaryDir dir;
    ConfigContents untouched = CanonicalModel();
    ConfigContents contents = untouched;
    // A path that does not exist is Missing, while a directory in the file's place is CannotOpen;
    // neither failure changes the contents passed in.
    QCOMPARE(LoadConfigFile(dir.filePath("none.ini"), &contents), ConfigFileStatus::Missing);
    QVERIFY(QDir(dir.path()).mkpath("folder.ini"));
    QCOMPARE(LoadConfigFile(dir.filePath("folder.ini"), &contents), ConfigFileStatus::CannotOpen);
    QCOMPARE(contents, untouched);

    // A load replaces everything, the combo boxes the window set included.
    int widget = 0;
    // Any non-null pointer will do as a combo box here; the check is only that the load sets it
    // back to null.
    for (ConfigSection& section : contents.Sections)
        section.ComboBox = reinterpret_cast<QComboBox*>(&widget);
    QCOMPARE(LoadConfigFile(MIRELVA_TEST_DATA_DIR "/canonical.ini", &contents), ConfigFileStatus::Read);
    QCOMPARE(contents, ParseConfigBytes(ReadWholeFile(MIRELVA_TEST_DATA_DIR "/canonical.ini")));
    for (const ConfigSection& section : contents.Sections)
        QVERIFY(!section.ComboBox);
}

void TestConfig::lineEndsReadTheSame()
{
    const QByteArray lf = ReadWholeFile(MIRELVA_TEST_DATA_DIR "/canonical.ini");
    QByteArray crlf = lf;
    // Every LF becomes CR LF, and both the file read and the byte parse must give the same model
    // as the LF original.
    crlf.replace("\n", "\r\n");
    QTemporaryDir dir;
    QVERIFY(WriteWholeFile(dir.filePath("crlf.ini"), crlf));
    const ConfigContents expected = ParseFile(MIRELVA_TEST_DATA_DIR "/canonical.ini");
    QCOMPARE(ParseFile(dir.filePath("crlf.ini")), expected);
    QCOMPARE(ParseConfigBytes(crlf), expected);
    // Text mode drops a CR wherever it stands, so no name can keep one.
    QCOMPARE(Names(ParseConfigBytes("[Input]\n\"a\rb\"\t\"v\"\r\r\n").Sections[3]), QStringList("ab"));
}

void TestConfig::linesAsQTextStreamGivesThem_data()
{
    // Each row gives the bytes and the lines they must split into, as UTF-8 decoding makes them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("asQTextStream"); // whether this Qt's QTextStream gives them too
    const QString bad(QChar::ReplacementCharacter);
    // An empty file has no lines, one line break gives one empty line, and text after the last
    // line break still forms a line.
    QTest::newRow("empty file") << QByteArray() << QStringList() << true;
    QTest::newRow("one line break") << QByteArray("\n") << QStringList{""} << true;
    QTest::newRow("no final line break") << QByteArray("a\nbc") << QStringList{"a", "bc"} << true;
    QTest::newRow("empty lines") << QByteArray("\n\na\n\n") << QStringList{"", "", "a", ""} << true;
    QTest::newRow("NUL lines") << QByteArray("\0\n\0\0\n\0", 6)
                               << QStringList{QString(1, QChar::Null), QString(2, QChar::Null), QString(1, QChar::Null)}
                               << true;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << true;
    QTest::newRow("lone CR at the end") << QByteArray("a\r\nb\r") << QStringList{"a", "b"} << true;
    // CRs are dropped wherever they stand, so a file that holds only a CR has no lines and "a\rb"
    // reads as "ab".
    QTest::newRow("only a CR") << QByteArray("\r") << QStringList() << true;
    QTest::newRow("CRs anywhere") << QByteArray("a\rb\r\r\n\r\n\rc") << QStringList{"ab", "", "c"} << true;
    QTest::newRow("multibyte characters") << QByteArray("\xE2\x82\xAC\n\xF0\x9F\x98\x80\xC3\xA9")
                                          << QStringList{QString::fromUtf8("\u20AC"), QString::fromUtf8("\U0001F600\u00E9")}
                                          << true;
    QTest::newRow("invalid byte before a line break")
        << QByteArray("Caf\xE9\nNext\n") << QStringList{"Caf" + bad, "Next"} << true;
    QTest::newRow("cut sequences before line breaks")
        << QByteArray("\xE2\x82\nx\xF0\x9F\x98\r\ny") << QStringList{bad + bad, "x" + bad + bad + bad, "y"} << true;
    QTest::newRow("cut sequence before a character")
        << QByteArray("\xE2\x82" "a\xC3\n") << QStringList{bad + bad + "a" + bad} << true;
    QTest::newRow("unfinished sequences in a row")
        << QByteArray("\xF8\xDD\xDF\xD2\x88\x96\n") << QStringList{bad + bad + bad + QChar(0x0488) + bad} << true;
    QTest::newRow("stray continuation bytes")
        << QByteArray("\x80\xBF\xC0\xAF\n") << QStringList{bad + bad + bad + bad} << true;
    // An unfinished sequence at the very end waits for bytes that never come.
    QTest::newRow("cut sequence at the end") << QByteArray("a\nb\xF0\x9F\x98") << QStringList{"a", "b"} << true;
    // A byte order mark at the very start chooses the decoding and is not part of the first line.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF" "a\n") << QStringList{"a"} << true;
    // Utf16LE supplies the bytes; CR LF and LF both end lines there too.
    QTest::newRow("UTF-16 with CR LF") << Utf16LE("a\r\n\u20AC\nb") << QStringList{"a", QString::fromUtf8("\u20AC"), "b"}
                                       << true;
    // A UTF-16 file with a lone last byte drops that byte.
    QTest::newRow("UTF-16 odd last byte") << Utf16LE("a\n").append('b') << QStringList{"a"} << true;
    QTest::newRow("UTF-32") << QByteArray("\xFF\xFE\0\0" "a\0\0\0\n\0\0\0\r\0\0\0\n\0\0\0", 20)
                            << QStringList{"a", ""} << true;
    // A byte order mark that comes later is only bytes, decoded like any others.
    QTest::newRow("byte order mark after the start") << QByteArray("a\n\xFF\xFE") << QStringList{"a", bad + bad}
                                                     << true;
    // Qt 6.4's decoder drops the byte after an invalid sequence cut at the end
    // of one of QTextStream's 16 KiB reads: there, the line break.
    const qsizetype blockEnd = TextLineReader::DefaultBlockSize;
    // The invalid byte is placed as the last byte of the first default-sized block, with the line
    // break as the first byte of the next.
    QTest::newRow("invalid byte at the end of a block")
        << QByteArray(blockEnd - 1, 'x') + "\xE9\nNext" << QStringList{QString(blockEnd - 1, u'x') + bad, "Next"}
        << false;
}

void TestConfig::linesAsQTextStreamGivesThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(bool, asQTextStream);
#ifdef Q_OS_WIN
    // The rows give the lines that UTF-8, the system encoding elsewhere,
    // makes of the bytes; here the system encoding is the ANSI code page, and
    // the reader must give what QTextStream gives in it.
    if (!asQTextStream)
        QSKIP("the row shows a fault of Qt's UTF-8 decoder; the system encoding here is the ANSI code page");
    // On Windows the expected lines are whatever QTextStream gives in the ANSI code page, so the
    // table's lines serve only the other systems.
    lines = QTextStreamLines(bytes);
#endif
    // Blocks of every size up to the whole file for the short ones: the
    // blocks end at every byte.
    QList<qsizetype> blockSizes{1, 2, 3, 5, 4096, TextLineReader::DefaultBlockSize};
    // For inputs up to 63 bytes, every block size from 4 to one past the file's length is added as
    // well, so a block boundary falls after each byte.
    for (qsizetype size = 4; size <= 64 && size <= bytes.size() + 1; ++size)
        blockSizes << size;
    // The reader must give the same lines whatever its block size.
    for (const qsizetype blockSize : std::as_const(blockSizes))
        QVERIFY2(ReaderLines(bytes, blockSize) == lines, qPrintable(QString("block size %1").arg(blockSize)));
    // Rows marked false are still checked against the reader, just not against QTextStream.
    if (asQTextStream)
        QCOMPARE(QTextStreamLines(bytes), lines);
}

void TestConfig::storableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asName");
    QTest::addColumn<bool>("asValue");
    QTest::addColumn<QStringList>("nameParts");
    // These phrases are the parts that the Unstorable*Parts functions list; the dialog turns them
    // into its refusal text.
    const QString quote = "a double quote (\")", lineBreak = "a line break",
                  backslashT = "a backslash followed by t (\\t)";
    QTest::newRow("plain") << "Phone 480x800" << true << true << QStringList();
    // A name must not be empty, while a value may be.
    QTest::newRow("empty") << "" << false << true << QStringList();
    QTest::newRow("blanks") << "  " << true << true << QStringList();
    QTest::newRow("TAB") << "a\tb" << true << true << QStringList();
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße €") << true << true << QStringList();
    // Inside a line the reader keeps a byte order mark, so it is text like any other.
    QTest::newRow("byte order mark") << QString::fromUtf8("\xEF\xBB\xBFP") << true << true << QStringList();
    QTest::newRow("double quote") << "say \"hi\"" << false << false << QStringList{quote};
    QTest::newRow("LF") << "Odd\nname" << false << false << QStringList{lineBreak};
    QTest::newRow("CR") << "Odd\rname" << false << false << QStringList{lineBreak};
    QTest::newRow("CR LF") << "Odd\r\nname" << false << false << QStringList{lineBreak};
    // Names refuse backslash-t because reading turns it into a TAB in names; values keep it as
    // written, so they accept it.
    QTest::newRow("backslash t") << "a\\tb" << false << true << QStringList{backslashT};
    QTest::newRow("backslash T") << "a\\Tb" << true << true << QStringList();
    QTest::newRow("lone backslash") << "a\\" << true << true << QStringList();
    // A text with every refused part lists each part once, in the order quote, line break,
    // backslash-t.
    QTest::newRow("all") << "\"\n\\t" << false << false << QStringList{quote, lineBreak, backslashT};

}

void TestConfig::storableText()
{
    QFETCH(QString, text);
    QFETCH(bool, asName);
    QFETCH(bool, asValue);
    QFETCH(QStringList, nameParts);
    QCOMPARE(NameCanBeStored(text), asName);
    QCOMPARE(ValueCanBeStored(text), asValue);
    QCOMPARE(UnstorableNameParts(text), nameParts);
    // Values have no empty-text rule, so an empty part list matches ValueCanBeStored in every row.
    QCOMPARE(UnstorableValueParts(text).isEmpty(), asValue);

    // What the rules let through comes back from the file unchanged.
    if (!asName || !asValue)
        return;
    // Each accepted text is used as an entry's name and value and as a profile's name, then
    // written and read back.
    ConfigContents model = CanonicalModel();
    model.Sections[3].Entries.append({text, text});
    model.Profiles.append(MakeProfile(text, {0, 0, 0}, ""));
    const ConfigContents read = ParseConfigBytes(Written(model));
    QCOMPARE(read.Sections[3].Entries.constLast(), ConfigEntry({text, text}));
    QCOMPARE(read.Profiles.constLast().Name, text);
}

void TestConfig::argumentsWithSectionHeaders_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("parts");
    // An option header standing as its own word in arguments is refused, because reading the
    // profile would take it, and the number after it, as a choice.
    QTest::newRow("a header and its number") << "-a [Input] 1" << QStringList{"[Input] as a word of its own"};
    QTest::newRow("after a TAB, at the end") << "-a\t[Resolution]" << QStringList{"[Resolution] as a word of its own"};
    // Each header is listed once, in the order of its first appearance, even when it stands twice.
    QTest::newRow("two, one twice") << "[PixelDensity] x [Input] [Input]"
                                    << QStringList{"[PixelDensity] as a word of its own", "[Input] as a word of its own"};
    // A header glued to other characters is not a word of its own, and [Profile] is no option, so
    // both are kept.
    QTest::newRow("inside a word") << "-a [Input]1 x[Input]" << QStringList();
    QTest::newRow("the Profile section's") << "[Profile] 4" << QStringList();
    // A double quote is listed before the header, whatever their order in the arguments.
    QTest::newRow("and a double quote") << "\"[Input]\" [Input]"
                                        << QStringList{"a double quote (\")", "[Input] as a word of its own"};
}

// The file reads an option section's header, standing as a word in a
// profile's value, as a choice: arguments holding one would lose it. Option
// values are not read that way, so they may hold it.
void TestConfig::argumentsWithSectionHeaders()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, parts);
    QCOMPARE(UnstorableArgumentsParts(arguments), parts);
    // Only accepted arguments get the round trip; rows with refused parts end after the part
    // check.
    if (!parts.isEmpty())
        return;
    ConfigContents model = CanonicalModel();
    model.Profiles.append(MakeProfile("P", {0, 0, 0}, arguments));
    model.Sections[3].Entries.append(ConfigEntry{"With headers", "[Input] 1 [Resolution]"});
    const ConfigContents read = ParseConfigBytes(Written(model));
    // Arguments are compared after simplified(), since reading normalizes their blanks.
    QCOMPARE(read.Profiles.constLast().Arguments.simplified(), arguments.simplified());
    // An option value with headers comes back verbatim: only profile values are decoded.
    QCOMPARE(read.Sections[3].Entries.constLast().Value, QString("[Input] 1 [Resolution]"));
}

void TestConfig::textOutsideSystemEncoding_data()
{
    QTest::addColumn<QString>("text");
    // What code page 1252 (Western European, the one scripts/wine-run.sh
    // gives Windows programs) cannot hold; UTF-8 holds everything.
    QTest::addColumn<QString>("lostIn1252");
    QTest::newRow("Western European") << QString::fromUtf8("Café Crème € ÿ") << QString();
    QTest::newRow("Cyrillic") << QString::fromUtf8("Телефон") << QString::fromUtf8("Т, е, л, ф, о, н");
    QTest::newRow("CJK") << QString::fromUtf8("電話 2") << QString::fromUtf8("電, 話");
    // Code page 1252 would write it as a plain A.
    QTest::newRow("look-alike") << QString::fromUtf8("Ārt") << QString::fromUtf8("Ā");
    QTest::newRow("outside the BMP") << QString::fromUtf8("Phone 📱") << QString::fromUtf8("📱");
    // When more than eight characters are lost, the first eight are listed and then "...".
    QTest::newRow("many") << QString::fromUtf8("абвгдежзий") << QString::fromUtf8("а, б, в, г, д, е, ж, з, ...");
}

void TestConfig::textOutsideSystemEncoding()
{
    QFETCH(QString, text);
    QFETCH(QString, lostIn1252);
#ifdef Q_OS_WIN
    // The rows describe code page 1252, so another ANSI code page skips the test rather than
    // failing.
    if (GetACP() != 1252)
        QSKIP("the rows describe code page 1252, which scripts/wine-run.sh sets; this system uses another");
    const QString lost = lostIn1252;
#else
    // Elsewhere the system encoding is UTF-8, so nothing is lost and every row must be accepted.
    const QString lost;
#endif
    // The part text puts the lost characters, in their given order and comma-separated, inside the
    // fixed sentence.
    const QStringList parts =
        lost.isEmpty() ? QStringList() : QStringList("characters that the system's code page cannot hold (" + lost + ")");
    QCOMPARE(UnstorableNameParts(text), parts);
    QCOMPARE(UnstorableValueParts(text), parts);
    QCOMPARE(NameCanBeStored(text), lost.isEmpty());
    QCOMPARE(ValueCanBeStored(text), lost.isEmpty());

    // What is let through comes back from a saved file unchanged.
    if (!lost.isEmpty())
        return;
    QTemporaryDir dir;
    ConfigContents model = CanonicalModel();
    model.Sections[3].Entries.append({text, text});
    model.Profiles.append(MakeProfile(text, {0, 0, 0}, ""));
    // Goes through a real file, not through ParseConfigBytes, since only the file is written and
    // read in the system encoding.
    QVERIFY(Save(dir.filePath("Launcher.ini"), model));
    const ConfigContents read = ParseFile(dir.filePath("Launcher.ini"));
    QCOMPARE(read.Sections[3].Entries.constLast(), ConfigEntry({text, text}));
    QCOMPARE(read.Profiles.constLast().Name, text);
}

void TestConfig::rewritesHandOrderedProfilesCanonically()
{
    const QString written = QString::fromUtf8(Written(ParseFile(MIRELVA_TEST_DATA_DIR "/handwritten.ini")));
    // The writer puts out version 106 whatever the file that was read held, here 104.
    QVERIFY(written.contains("$VERSION\t106\n"));
    // The profile written by hand is rewritten with its headers in canonical order and its
    // arguments after them.
    QVERIFY(written.contains("\"Hand\"\t\"[Resolution] 2 [PixelDensity] 0 [Input] 1 -x -y\"\n"));
    // Unknown lines and comments in the read file are not written back.
    QVERIFY(!written.contains("stray"));
    QVERIFY(!written.contains("# comment"));
}

void TestConfig::saveReplacesFileWhole()
{
    QTemporaryDir dir;
    // Neither folder exists yet, so the save must create both.
    const QString path = dir.filePath("a/b/Launcher.ini");
    QVERIFY(Save(path, CanonicalModel()));
    QByteArray expected = ReadWholeFile(MIRELVA_TEST_DATA_DIR "/canonical.ini");
#ifdef Q_OS_WIN
    // Text mode: every line ends in CR LF.
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(ReadWholeFile(path), expected);
    // After the save the folder holds only the new file, with no leftover file from the write.
    QCOMPARE(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList("Launcher.ini"));
}

void TestConfig::failedSaveKeepsOldFile()
{
#ifndef HAVE_FILE_SIZE_LIMIT
    QSKIP("no file size limit on this system to make a write fail part-way");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath("Launcher.ini");
    QVERIFY(Save(path, CanonicalModel()));
    const QByteArray old = ReadWholeFile(path);

    ConfigContents big = CanonicalModel();
    // 5000 entries make a file far larger than the 4096-byte limit set below, so the write fails
    // part-way.
    for (int i = 0; i < 5000; ++i)
        big.Sections[1].Entries.append({QString("Resolution %1").arg(i), " -windowsize 480x800"});

    // A file size limit makes the write fail part-way, as a full disk would;
    // it works for root too.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString reason;
    const bool saved_ok = Save(path, big, &reason);
    // The limit and the signal handler are restored before the checks, since a failing QVERIFY
    // returns at once and would leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved_ok);
    // The reason given is the system's message for EFBIG.
    QCOMPARE(reason, QString::fromLocal8Bit(strerror(EFBIG)));
    // The old file is unchanged, and no half-written or temporary file remains next to it.
    QCOMPARE(ReadWholeFile(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("Launcher.ini"));
#endif
}

void TestConfig::saveFailsWhenFolderCannotBeMade()
{
    QTemporaryDir dir;
    // A plain file where the first folder must go makes creating the path fail.
    QVERIFY(WriteWholeFile(dir.filePath("Kestrune"), "a file where a folder must go"));
    QString reason;
    QVERIFY(!Save(dir.filePath("Kestrune/MirelvaEmulator/Launcher.ini"), CanonicalModel(), &reason));
    // The reason names the deepest folder that the save tried to create, with native separators.
    QCOMPARE(reason, "The folder " + QDir::toNativeSeparators(dir.filePath("Kestrune/MirelvaEmulator"))
                 + " cannot be created.");

    // A directory standing at the file's own path makes the save fail with the reason shown.
    QVERIFY(QDir(dir.path()).mkpath("Folder/Launcher.ini"));
    QVERIFY(!Save(dir.filePath("Folder/Launcher.ini"), CanonicalModel(), &reason));
    QCOMPARE(reason, QString("Filename refers to a directory"));
}

// QTEST_GUILESS_MAIN runs without a GUI application; these tests create no widgets and only store
// combo box pointers.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
