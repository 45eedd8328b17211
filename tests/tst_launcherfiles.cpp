/*
 * Checks where LauncherFilePath puts each launcher file, that kinds outside the known ones give an
 * empty path, and that the shipped LauncherDefault.ini loads at the current version with
 * consistent contents. The user file lies under the data folder, and the other three lie beside
 * the test program.
 */
#include "ConfigFile.h"
#include "LauncherFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLauncherFiles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paths_data();
    void paths();
    void outsideKindsAreEmpty();
    void shippedDefaultIsCurrent();

private:
    QTemporaryDir m_data;
};

void TestLauncherFiles::initTestCase()
{
    // This is set before any test asks for a path, so on platforms that follow XDG the user file
    // lands in this temporary folder and not in the real data folder.
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
}

void TestLauncherFiles::paths_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
#ifdef Q_OS_WIN
    // The user's local application data folder, as Windows names it.
    const QString dataDir = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
#else
    // The temporary folder set above.
    const QString dataDir = m_data.path();
#endif
    // The application folder is where the build put this test program.
    QTest::newRow("user") << int(LauncherFile::UserConfig) << dataDir + "/Kestrune/MirelvaEmulator/Launcher.ini";
    QTest::newRow("default") << int(LauncherFile::DefaultConfig) << TEST_PROGRAM_DIR "/LauncherDefault.ini";
    QTest::newRow("help") << int(LauncherFile::HelpPage) << TEST_PROGRAM_DIR "/LauncherHelp.html";
    QTest::newRow("emulator") << int(LauncherFile::Emulator) << TEST_PROGRAM_DIR "/MirelvaEmu.exe";
}

void TestLauncherFiles::paths()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QCOMPARE(LauncherFilePath(kind), expected);
}

void TestLauncherFiles::outsideKindsAreEmpty()
{
    // A kind just past the last one and a negative kind both give an empty path.
    QVERIFY(LauncherFilePath(4).isEmpty());
    QVERIFY(LauncherFilePath(-1).isEmpty());
}

void TestLauncherFiles::shippedDefaultIsCurrent()
{
    // The build copies the shipped files into the application folder.
    ConfigContents contents;
    QCOMPARE(LoadConfigFile(MIRELVA_APP_DIR "/LauncherDefault.ini", &contents), ConfigFileStatus::Read);
    QCOMPARE(contents.Version, ConfigVersion);
    QVERIFY(contents.Profiles.size() >= 2);
    // Section 0 holds the profiles. Each option section from 1 up must offer at least two entries,
    // and each entry's value must begin with a blank.
    for (int s = 1; s < SectionCount; ++s) {
        QVERIFY(contents.Sections[s].Entries.size() >= 2);
        for (const ConfigEntry& entry : contents.Sections[s].Entries)
            QVERIFY2(entry.Value.startsWith(u' '), qPrintable(entry.Name));
    }
    for (const Profile& profile : contents.Profiles) {
        // A profile's index k refers to section k + 1, so every shipped profile must name an entry
        // that exists.
        for (int k = 0; k < OptionSectionCount; ++k)
            QVERIFY(profile.Indices[k] >= 0 && profile.Indices[k] < contents.Sections[k + 1].Entries.size());
    }
    QVERIFY(QFile::exists(QStringLiteral(MIRELVA_APP_DIR "/LauncherHelp.html")));
}

QTEST_GUILESS_MAIN(TestLauncherFiles)
#include "tst_launcherfiles.moc"
