// The launcher's start-up load sequence and its save at exit, run in child
// processes that each get their own application folder and data folder.

#include "LauncherRun.h"

#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// OutdatedBox fills this with the path the outdated user file was renamed to, so each row checks
// the exact name chosen.
const QString Outdated = QStringLiteral(
    "Your Launcher.ini configuration file is out of date and will not be used. "
    "It has been renamed to %1 to make place for a new configuration file.");
const QString WarningTitle = QStringLiteral("Mirelva Emulator Launcher Warning");

// Version 105 is still read as current. The first test expects this profile to be kept and the
// file saved as version 106, with the indices the profile lacks written as 0 and each missing
// section filled with a Default entry.
const QByteArray UserConfig = "$VERSION\t105\n[Profile]\n\"Mine\"\t\"[Input] 1 -x\"\n"
                              "[Resolution]\n\"Small\"\t\" -windowsize 480x800\"\n";
// Both profiles have empty values, so the saved file shows every index written as 0 and the
// arguments left empty.
const QByteArray DefaultConfig = "$VERSION\t106\n[Profile]\n\"Shipped\"\t\"\"\n\"Second\"\t\"\"\n";

// Gives the first line of text that begins with start, without its line break, or an empty array
// when no line does. It picks single profiles out of a saved file whatever their order.
QByteArray LineStarting(const QByteArray& text, const QByteArray& start)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(start))
            return line;
    }
    return {};
}

QString OutdatedBox(const QString& renamedTo)
{
    // A box line has the form box:title|text|informative text. The outdated warning has no
    // informative text, so it ends in a bare separator.
    return QStringLiteral("box:") + WarningTitle + u'|' + Outdated.arg(renamedTo) + u'|';
}

} // namespace

class TestLoadSequence final : public QObject
{
    Q_OBJECT

private slots:
    void readsUserFileAndSavesCanonically();
    void firstStartUsesDefaultSilently();
    void outdatedUserFileMovesAside_data();
    void outdatedUserFileMovesAside();
    void outdatedDefaultLeavesDefaults();
    void nothingReadableExitsWithOne();
    void unmovableUserFileIsReportedTruthfully();
    void failedSaveIsReported();
    void launchersSharingTheFolderKeepBothChanges_data();
    void launchersSharingTheFolderKeepBothChanges();
};

// The user file is read in preference to the default. The save at exit writes the canonical form:
// a comment line first, the version after a tab, and a blank line after each section.
void TestLoadSequence::readsUserFileAndSavesCanonically()
{
    LauncherRun run;
    run.SetUser(UserConfig);
    run.SetDefault(DefaultConfig);
    QVERIFY(run.Run());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Boxes(), QStringList());
    QCOMPARE(run.ProfilesLine(), QString("profiles:Mine"));
    // The raw bytes are kept for the byte-for-byte comparison after the second run, and the text
    // is used for the content checks.
    const QByteArray written = ReadWholeFile(run.UserFile());
    const QByteArray lines = ReadWholeTextFile(run.UserFile());
    QVERIFY(lines.startsWith("# A configuration out for the Mirelva Launcher.\n"));
    QVERIFY(lines.contains("\n$VERSION\t106\n\n[Profile]\n\"Mine\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 1 -x\"\n\n"
                             "[Resolution]\n\"Small\"\t\" -windowsize 480x800\"\n\n"
                             "[PixelDensity]\n\"Default\"\t\"\"\n\n[Input]\n\"Default\"\t\"\"\n\n"));
    QVERIFY(lines.endsWith("[Input]\n\"Default\"\t\"\"\n\n"));

    // The written file reads back the same and is rewritten byte for byte.
    QVERIFY(run.Run());
    QCOMPARE(run.ProfilesLine(), QString("profiles:Mine"));
    // Saving what the first save wrote must not change a single byte.
    QCOMPARE(ReadWholeFile(run.UserFile()), written);
}

// With no user file the default is read without any box. Its profiles are saved in full, so
// Second's empty value becomes all three indices at 0 and a trailing blank.
void TestLoadSequence::firstStartUsesDefaultSilently()
{
    LauncherRun run;
    run.SetDefault(DefaultConfig);
    QVERIFY(run.Run());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Boxes(), QStringList());
    QCOMPARE(run.ProfilesLine(), QString("profiles:Shipped,Second"));
    QVERIFY(ReadWholeTextFile(run.UserFile()).contains("\"Second\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 0 \"\n"));
}

// Each row gives the user file's content, the names already taken in the user folder, and the name
// the outdated file must get. That name is built from the version read (0 when it is missing),
// then .1, .2 and so on past every taken name.
void TestLoadSequence::outdatedUserFileMovesAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("102") << QByteArray("$VERSION 102\n[Profile]\n\"Old\"\t\"\"\n") << QStringList()
                         << "Launcher.102.ini";
    QTest::newRow("107") << QByteArray("$VERSION 107\n") << QStringList() << "Launcher.107.ini";
    QTest::newRow("negative") << QByteArray("$VERSION -5\n") << QStringList() << "Launcher.-5.ini";
    QTest::newRow("empty") << QByteArray() << QStringList() << "Launcher.0.ini";
    QTest::newRow("no number") << QByteArray("$VERSION\n[Profile]\n\"Old\"\t\"\"\n") << QStringList()
                               << "Launcher.0.ini";
    QTest::newRow("taken") << QByteArray("$VERSION 102\n") << QStringList{"Launcher.102.ini"}
                           << "Launcher.102.1.ini";
    QTest::newRow("taken twice") << QByteArray("$VERSION 102\n")
                                 << QStringList{"Launcher.102.ini", "Launcher.102.1.ini"}
                                 << "Launcher.102.2.ini";
}

void TestLoadSequence::outdatedUserFileMovesAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    LauncherRun run;
    run.SetUser(content);
    // These files already hold the names the rename would take, and each must keep its content.
    for (const QString& name : taken)
        run.SetUser("taken " + name.toUtf8(), name);
    run.SetDefault(DefaultConfig);
    QVERIFY(run.Run());
    QCOMPARE(run.ExitCode, 0);
    // Only the outdated warning appears, and it names the full path the file went to. The
    // default's profiles are then used and saved as the new user file.
    QCOMPARE(run.Boxes(), QStringList(OutdatedBox(run.UserFile(expected))));
    QCOMPARE(run.ProfilesLine(), QString("profiles:Shipped,Second"));
    // The file is moved aside unchanged.
    QCOMPARE(ReadWholeFile(run.UserFile(expected)), content);
    for (const QString& name : taken)
        QCOMPARE(ReadWholeFile(run.UserFile(name)), "taken " + name.toUtf8());
    QVERIFY(ReadWholeFile(run.UserFile()).contains("\"Shipped\""));
}

void TestLoadSequence::outdatedDefaultLeavesDefaults()
{
    LauncherRun run;
    // A default below the current version is not used at all: neither Shipped nor Touch reaches
    // the model.
    run.SetDefault("$VERSION 99\n[Profile]\n\"Shipped\"\t\"\"\n[Input]\n\"Touch\"\t\" -t\"\n");
    QVERIFY(run.Run());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Boxes(), QStringList("box:" + WarningTitle + "|Config file is out of date|"));
    // Only the Default profile is left, and every section is saved with one Default entry that has
    // an empty value.
    QCOMPARE(run.ProfilesLine(), QString("profiles:Default"));
    const QByteArray written = ReadWholeTextFile(run.UserFile());
    QVERIFY(written.contains("[Profile]\n\"Default\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 0 \"\n\n"
                             "[Resolution]\n\"Default\"\t\"\"\n\n[PixelDensity]\n\"Default\"\t\"\"\n\n"
                             "[Input]\n\"Default\"\t\"\"\n\n"));
}

void TestLoadSequence::nothingReadableExitsWithOne()
{
    const QString fatal = QStringLiteral(
        "box:Mirelva Emulator|Unable to start Mirelva Emulator Launcher|Unable to read configuration file.");
    {
        LauncherRun run;
        // With neither a user file nor a default, the launcher shows the fatal box, exits with 1
        // and writes no user file.
        QVERIFY(run.Run());
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Boxes(), QStringList(fatal));
        QCOMPARE(run.ProfilesLine(), QString());
        QVERIFY(!QFileInfo::exists(run.UserFile()));
    }
    {
        LauncherRun run;
        // Version 1 is outdated, so the user file is moved aside before the default is tried, and
        // the boxes come in that order.
        run.SetUser("$VERSION 1\n");
        // A folder at the default's path cannot be read as a file.
        QVERIFY(QDir().mkpath(run.AppDir() + "/LauncherDefault.ini")); // unreadable: a folder
        QVERIFY(run.Run());
        QCOMPARE(run.ExitCode, 1);
        QCOMPARE(run.Boxes(), QStringList({OutdatedBox(run.UserFile("Launcher.1.ini")), fatal}));
        QVERIFY(!QFileInfo::exists(run.UserFile()));
    }
}

void TestLoadSequence::unmovableUserFileIsReportedTruthfully()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows has no read-only folder to keep the file from being moved: the read-only attribute of a "
          "folder does not protect the files in it");
#else
    LauncherRun run;
    run.SetUser("$VERSION 102\n");
    run.SetDefault(DefaultConfig);
    // The user's folder is read-only to the launcher, so nothing can move.
    QString user;
    // Root is not held back by folder permissions, so under root the launcher runs as user and
    // group 65534. Otherwise it runs as the test's own user.
    if (geteuid() == 0)
        user = QStringLiteral("65534:65534"); // nobody:nogroup
    const QString kestrune = QFileInfo(run.UserDir()).path();
    // The user folder, the Kestrune folder above it and the folder above that all lose write
    // permission, so nothing along the path can be created or renamed.
    const QStringList dirs = {run.UserDir(), kestrune, QFileInfo(kestrune).path()};
    for (const QString& dir : dirs)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                       | QFile::ReadOther | QFile::ExeOther);
    // This lets another user, such as 65534 under root, enter the application folder and start the
    // launcher.
    QFile::setPermissions(run.AppDir(), QFile::permissions(run.AppDir()) | QFile::ReadOther | QFile::ExeOther);
    const bool ran = run.Run({}, user);
    // Write permission is restored before any check, so a failing check cannot leave read-only
    // folders behind.
    for (const QString& dir : dirs)
        QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOwner);
    QVERIFY(ran);
    QCOMPARE(run.ExitCode, 1);
    const QStringList boxes = run.Boxes();
    QCOMPARE(boxes.size(), 2);
    // The first box says that the rename failed and that the file will be replaced at close; it
    // does not claim the file was moved.
    QCOMPARE(boxes[0], "box:" + WarningTitle
                           + "|Your Launcher.ini configuration file is out of date and will not be used. "
                             "It could not be renamed, so it will be replaced by a new configuration file "
                             "when the launcher closes.|");
    // The reason, as the file system gave it, is the box's informative text.
    QCOMPARE(boxes[1], "box:" + WarningTitle + "|Unable to save the launcher configuration to "
                           + run.UserFile() + ".|Existing file " + run.UserFile() + " is not writable");
    // Neither the rename nor the save changed the file.
    QCOMPARE(ReadWholeFile(run.UserFile()), QByteArray("$VERSION 102\n"));
#endif
}

void TestLoadSequence::failedSaveIsReported()
{
    LauncherRun run;
    run.SetDefault(DefaultConfig);
    // A folder sits at the user file's path. It is not treated as an outdated file, so the default
    // is read and only the save fails.
    QVERIFY(QDir().mkpath(run.UserFile())); // a folder where the file must go
    QVERIFY(run.Run());
    QCOMPARE(run.ExitCode, 1); // a failure is never reported as success
    QCOMPARE(run.ProfilesLine(), QString("profiles:Shipped,Second"));
    // The path appears with native separators, and the informative text gives the file system's
    // reason.
    QCOMPARE(run.Boxes(), QStringList("box:" + WarningTitle + "|Unable to save the launcher configuration to "
                                      + QDir::toNativeSeparators(run.UserFile()) + ".|Filename refers to a directory"));
    QVERIFY(QFileInfo(run.UserFile()).isDir());
}

void TestLoadSequence::launchersSharingTheFolderKeepBothChanges_data()
{
    // When false, the first launcher exits before the second is released. When true, one close
    // file releases both.
    QTest::addColumn<bool>("together");
    QTest::newRow("closed in turn") << false;
    QTest::newRow("closed in the same instant") << true;
}

// Two launchers of one user on two machines sharing the home folder, each
// with a runtime folder of its own: both read the file and each stores a
// change. Closed in turn, the second finds the file changed at its save (no
// notice comes from another machine) and merges; closed together, the lock
// beside the file makes one save wait for the other.
void TestLoadSequence::launchersSharingTheFolderKeepBothChanges()
{
    QFETCH(bool, together);
    LauncherRun run;
    run.SetUser("$VERSION\t106\n[Profile]\n\"New\"\t\"\"\n\"One\"\t\"\"\n\"Two\"\t\"\"\n");
    QTemporaryDir otherMachine;
    QVERIFY(otherMachine.isValid());
    QVERIFY(QDir().mkpath(otherMachine.filePath("runtime")));
    const QString firstRead = otherMachine.filePath("first-read");
    const QString secondRead = otherMachine.filePath("second-read");
    const QString close = otherMachine.filePath("close");

    QProcess first;
    QProcess second;
    // The first launcher edits row 1, marks that it has read the file, and waits until the second
    // has done the same. Closed in turn it then exits; closed together it also waits for close.
    run.Start(first, {"row=1", "args=-first", "update", "touch=" + firstRead, "waitfor=" + secondRead,
                      "waitfor=" + (together ? close : secondRead)});
    // The second starts only after the first has read the file, so both read the same content
    // before either saves. It edits row 2 and holds until close appears.
    run.Start(second, {"waitfor=" + firstRead, "row=2", "args=-second", "update", "touch=" + secondRead,
                       "waitfor=" + close},
              otherMachine.filePath("runtime"));
    if (together)
        QVERIFY(WriteWholeFile(close, {}));
    QVERIFY(run.Finish(first));
    QCOMPARE(run.ExitCode, 0);
    // Closed in turn, this releases the second only after the first has exited and saved. Closed
    // together, the file already exists and writing it again changes nothing.
    QVERIFY(WriteWholeFile(close, {}));
    QVERIFY(run.Finish(second));
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Boxes(), QStringList());

    const QByteArray saved = ReadWholeTextFile(run.UserFile());
    // Both changes survive: One, the profile at row 1, has -first, and Two, at row 2, has -second.
    QCOMPARE(LineStarting(saved, "\"One\""), QByteArray("\"One\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 0 -first\""));
    QCOMPARE(LineStarting(saved, "\"Two\""), QByteArray("\"Two\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 0 -second\""));
    // Only the configuration remains in the user folder, so the lock beside it is gone after both
    // saves.
    QCOMPARE(QDir(run.UserDir()).entryList(QDir::Files), QStringList("Launcher.ini"));
}

QTEST_GUILESS_MAIN(TestLoadSequence)
#include "tst_loadsequence.moc"
