// The launcher read as a screen reader reads it and used by keys alone, on a
// virtual display with an accessibility bus of its own: the walk itself is
// tests/accessibility/screen_reader_walk.py (AT-SPI through python3-gi);
// this test gives it an isolated user, the real launcher and a recording
// emulator, and checks what the walk left in the file and what it launched.

#include "ConfigFile.h"
#include "IsolatedUser.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
constexpr int SkipStatus = 77;
constexpr int WalkTimeoutMs = 240000;

QStringList Names(const QList<ConfigEntry>& entries)
{
    QStringList names;
    for (const ConfigEntry& entry : entries)
        names << entry.Name;
    return names;
}

} // namespace

class TestAccessibility final : public QObject
{
    Q_OBJECT

private slots:
    void screenReaderWalk();
};

void TestAccessibility::screenReaderWalk()
{
    if (!QFileInfo(Python).isExecutable())
        QSKIP("no /usr/bin/python3 to run the walk");
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    const QString launcher = user.InstallProgram(QStringLiteral(MIRELVA_LAUNCHER), QStringLiteral("MirelvaLauncher"));
    QVERIFY(!launcher.isEmpty());
    QVERIFY(!user.InstallProgram(QStringLiteral(RECORDING_EMULATOR), QStringLiteral("MirelvaEmu.exe")).isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(MIRELVA_APP_DIR "/LauncherDefault.ini"), user.AppDir() + "/LauncherDefault.ini"));

    // The walk starts its own display and buses; none of the caller's may leak in.
    QProcessEnvironment environment = user.Environment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                             "AT_SPI_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    QProcess walk;
    walk.setProcessEnvironment(environment);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(Python, {QStringLiteral(SCREEN_READER_WALK), launcher});
    QVERIFY(walk.waitForStarted());
    if (!walk.waitForFinished(WalkTimeoutMs)) {
        walk.terminate();
        walk.waitForFinished(10000);
    }
    const QString output = QString::fromUtf8(walk.readAll());
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
        qInfo().noquote() << line;
    if (walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == SkipStatus)
        QSKIP("a tool the walk needs is missing (see above; scripts/install-dependencies.sh test)");
    QCOMPARE(walk.exitStatus(), QProcess::NormalExit);
    QCOMPARE(walk.exitCode(), 0);

    // What the keys did, as the launcher saved it when its window closed.
    ConfigContents saved;
    QCOMPARE(LoadConfigFile(user.UserConfigPath(), &saved), ConfigFileStatus::Read);
    QStringList profiles;
    for (const Profile& profile : std::as_const(saved.Profiles))
        profiles << profile.Name;
    QCOMPARE(profiles, (QStringList{"Phone", "Small phone with mouse", "Keys only"}));
    const Profile& added = saved.Profiles.last();
    QCOMPARE(added.Indices, (QList<qint32>{5, 3, 1}));
    // The file keeps the blank between the indices and the arguments, and
    // reading gives it back with them.
    QCOMPARE(added.Arguments, QString(" -fast"));
    const QList<ConfigEntry>& resolutions = saved.Sections[int(SectionIndex::Resolution)].Entries;
    QVERIFY(!Names(resolutions).contains("Large tablet (1600x2560)"));
    QVERIFY(resolutions.last() == (ConfigEntry{"Square", " -windowsize 800x800"}));
    const QList<ConfigEntry>& densities = saved.Sections[int(SectionIndex::PixelDensity)].Entries;
    QVERIFY(!Names(densities).contains("Extra extra high (480 ppi)"));
    QVERIFY(densities.last() == (ConfigEntry{"Dense", " -ppi 400"}));

    // What Launch started.
    const QByteArray launches = ReadWholeFile(user.AppDir() + "/launches.txt");
    QCOMPARE(launches, QByteArray("-windowsize\x1f" "800x800\x1f-ppi\x1f" "400\x1f-input\x1fmouse\x1f-fast\n"));
}

QTEST_GUILESS_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
