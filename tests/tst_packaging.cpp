// The product as it is installed: `cmake --install` into a temporary DESTDIR,
// the layout and the command link, the launcher started through the link, the
// Debian package made by `cpack -G DEB` (contents, control fields, maintainer
// scripts, lintian), the desktop entry and metainfo validators, the icons, and
// the Windows icon resource. Linux only.

#include <QtTest>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

const QString AppId = QStringLiteral("org.kestrune.MirelvaLauncher");
const QString AppDir = QStringLiteral("usr/lib/mirelva-emulator");
const QString DebianSourceDir = QStringLiteral(MIRELVA_SOURCE_DIR "/packaging/debian");
const QString EmulatorLink = QStringLiteral("/usr/lib/mirelva-emulator/MirelvaEmu.exe");
const QString EmulatorAlternative = QStringLiteral("mirelva-emulator");
const QList<int> HicolorSizes = {16, 24, 32, 48, 64, 128, 256};
const QList<int> WindowsIconSizes = {16, 32, 48, 64, 128, 256};

struct RunResult
{
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Output;
};

RunResult Run(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    RunResult result;
    result.Finished = process.waitForFinished(240000) && process.exitStatus() == QProcess::NormalExit;
    result.ExitCode = process.exitCode();
    result.Output = process.readAll();
    return result;
}

QString Describe(const RunResult& result)
{
    return QStringLiteral("exit code %1, output:\n%2").arg(result.ExitCode).arg(QString::fromLocal8Bit(result.Output));
}

// The files, links included, under a folder, relative to it and sorted.
QStringList FilesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of a Debian control file, continuation lines joined to their field.
QHash<QString, QString> ControlFields(const QByteArray& control)
{
    QHash<QString, QString> fields;
    QString current;
    for (const QByteArray& line : control.split('\n')) {
        if (line.startsWith(' ') && !current.isEmpty()) {
            fields[current] += u'\n' + QString::fromUtf8(line.mid(1));
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        current = QString::fromUtf8(line.left(colon));
        fields.insert(current, QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return fields;
}

// The package names of a relationship field such as Depends, without versions.
QStringList PackageNames(const QString& relationships)
{
    QStringList names;
    for (const QString& relationship : relationships.split(u',', Qt::SkipEmptyParts))
        names.append(relationship.trimmed().section(u' ', 0, 0));
    return names;
}

// The version of the newest entry of debian/changelog, e.g. "1.0.0-1".
QString ChangelogVersion()
{
    const QByteArray firstLine = ReadAll(DebianSourceDir + QStringLiteral("/changelog")).split('\n').value(0);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^mirelva-launcher \\(([^)]+)\\)")).match(QString::fromUtf8(firstLine));
    return match.captured(1);
}

// The link's own text, as readlink(2) gives it.
QString ReadLink(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

// One image of an icon directory (ICO file, or RT_GROUP_ICON resource).
struct IconEntry
{
    int Width = 0;
    int Height = 0;
    quint32 Bytes = 0;
    quint32 OffsetOrId = 0; // a file offset in an ICO file, a resource id in a group
};

// Reads the ICONDIR header and its entries: 6 bytes of header, then 16 bytes
// per image in an ICO file or 14 in an RT_GROUP_ICON resource. A width or
// height byte of 0 means 256.
std::optional<QList<IconEntry>> ParseIconDirectory(const QByteArray& data, bool isResourceGroup)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 6 || qFromLittleEndian<quint16>(bytes) != 0 || qFromLittleEndian<quint16>(bytes + 2) != 1)
        return std::nullopt;
    const int count = qFromLittleEndian<quint16>(bytes + 4);
    const int entrySize = isResourceGroup ? 14 : 16;
    if (data.size() < 6 + count * entrySize)
        return std::nullopt;
    QList<IconEntry> entries;
    for (int i = 0; i < count; ++i) {
        const uchar* entry = bytes + 6 + i * entrySize;
        IconEntry icon;
        icon.Width = entry[0] == 0 ? 256 : entry[0];
        icon.Height = entry[1] == 0 ? 256 : entry[1];
        icon.Bytes = qFromLittleEndian<quint32>(entry + 8);
        icon.OffsetOrId = isResourceGroup ? qFromLittleEndian<quint16>(entry + 12) : qFromLittleEndian<quint32>(entry + 12);
        entries.append(icon);
    }
    return entries;
}

// The width and height that an icon image itself states: from its PNG
// header, or from its BITMAPINFOHEADER (whose height counts the mask too).
QSize IconImageSize(const QByteArray& image)
{
    const auto* bytes = reinterpret_cast<const uchar*>(image.constData());
    if (image.startsWith("\x89PNG\r\n\x1a\n") && image.size() >= 24)
        return QSize(int(qFromBigEndian<quint32>(bytes + 16)), int(qFromBigEndian<quint32>(bytes + 20)));
    if (image.size() >= 40 && qFromLittleEndian<quint32>(bytes) == 40)
        return QSize(qFromLittleEndian<qint32>(bytes + 4), qFromLittleEndian<qint32>(bytes + 8) / 2);
    return QSize();
}

// A resource of a compiled .res file, named by ordinal or by string.
struct Resource
{
    int Type = 0;      // an ordinal such as 3 (RT_ICON) or 14 (RT_GROUP_ICON); 0 when named
    int Id = -1;       // the ordinal name, or -1 when named by a string
    QString Name;      // the string name, if any
    QByteArray Data;
};

// Reads one type or name field of a resource header: 0xFFFF then an ordinal,
// or a zero-terminated UTF-16 string.
bool ReadResourceName(const QByteArray& data, qsizetype& at, qsizetype end, int& ordinal, QString& name)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (at + 2 > end)
        return false;
    if (qFromLittleEndian<quint16>(bytes + at) == 0xFFFF) {
        if (at + 4 > end)
            return false;
        ordinal = qFromLittleEndian<quint16>(bytes + at + 2);
        at += 4;
        return true;
    }
    ordinal = -1;
    for (; at + 2 <= end; at += 2) {
        const char16_t c = qFromLittleEndian<quint16>(bytes + at);
        if (c == 0) {
            at += 2;
            return true;
        }
        name.append(QChar(c));
    }
    return false;
}

// The resources of a .res file: a sequence of headers (data size, header
// size, type, name, ...), each followed by its data, all aligned to 4 bytes.
std::optional<QList<Resource>> ParseResFile(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    QList<Resource> resources;
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const quint32 dataSize = qFromLittleEndian<quint32>(bytes + at);
        const quint32 headerSize = qFromLittleEndian<quint32>(bytes + at + 4);
        const qsizetype headerEnd = at + headerSize;
        if (headerSize < 16 || quint64(headerEnd) + dataSize > quint64(data.size()))
            return std::nullopt;
        Resource resource;
        QString typeName;
        qsizetype field = at + 8;
        if (!ReadResourceName(data, field, headerEnd, resource.Type, typeName)
            || !ReadResourceName(data, field, headerEnd, resource.Id, resource.Name))
            return std::nullopt;
        resource.Data = data.mid(headerEnd, dataSize);
        if (dataSize > 0) // the first, empty entry only marks a 32-bit .res file
            resources.append(resource);
        at = (headerEnd + dataSize + 3) & ~qsizetype(3);
    }
    return resources;
}

QList<int> Widths(const QList<IconEntry>& entries)
{
    QList<int> widths;
    for (const IconEntry& entry : entries)
        widths.append(entry.Width);
    std::sort(widths.begin(), widths.end());
    return widths;
}

} // namespace

class PackagingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void commandLink();
    void noRpathIntoTheBuildTree();
    void launcherStartedThroughTheLinkFindsItsFiles();
    void debianPackageHoldsTheInstallAndItsDebianFiles();
    void debianControlFields();
    void debianMaintainerScripts_data();
    void debianMaintainerScripts();
    void maintainerScriptsManageTheEmulatorAlternative();
    void noEmulatorChoiceCannotBeStarted();
    void lintianFindsNothingUnexplained();
    void desktopEntryValidates();
    void metainfoValidates();
    void hicolorIcons();
    void windowsIconFile();
    void windowsResourceCompiles();

private:
    QString Installed(const QString& relative) const { return m_destDir.filePath(relative); }
    QString MakeDebianPackage();

    QTemporaryDir m_destDir;
    QTemporaryDir m_packageDir;
    QString m_missingDebianTool;    // a tool without which there is no package to check
    QString m_debianPackageProblem; // what else went wrong making it
    QString m_debianPackage;        // the .deb that cpack made
    QString m_debianControlDir;     // its control files, extracted
};

// Skips a test of the Debian package when a tool that makes it is missing,
// and fails it when making the package failed.
#define REQUIRE_DEBIAN_PACKAGE()                                                                            \
    do {                                                                                                    \
        if (!m_missingDebianTool.isEmpty())                                                                 \
            QSKIP(qPrintable(m_missingDebianTool + QStringLiteral(" is not installed (scripts/install-dependencies.sh test)"))); \
        QVERIFY2(m_debianPackageProblem.isEmpty(), qPrintable(m_debianPackageProblem));                     \
    } while (false)

void PackagingTest::initTestCase()
{
    QVERIFY(m_destDir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_destDir.path());
    const RunResult install = Run(QStringLiteral(MIRELVA_CMAKE_COMMAND),
                                  {QStringLiteral("--install"), QStringLiteral(MIRELVA_BUILD_DIR),
                                   QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                  environment);
    QVERIFY2(install.Finished && install.ExitCode == 0, qPrintable(Describe(install)));

    QVERIFY(m_packageDir.isValid());
    m_debianPackageProblem = MakeDebianPackage();
}

// Makes the Debian package of the build as the README says, `cpack -G DEB`,
// into a temporary folder, and extracts its control files. Returns what went
// wrong, or an empty string.
QString PackagingTest::MakeDebianPackage()
{
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_missingDebianTool = QString::fromLatin1(tool);
            return QString();
        }
    }
    const RunResult cpack = Run(QStringLiteral(MIRELVA_CPACK_COMMAND),
                                {QStringLiteral("-G"), QStringLiteral("DEB"),
                                 QStringLiteral("--config"), QStringLiteral(MIRELVA_BUILD_DIR "/CPackConfig.cmake"),
                                 QStringLiteral("-B"), m_packageDir.path()});
    if (!cpack.Finished || cpack.ExitCode != 0)
        return QStringLiteral("cpack failed: ") + Describe(cpack);
    const QStringList packages = QDir(m_packageDir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    if (packages.size() != 1)
        return QStringLiteral("cpack made %1 packages: %2").arg(packages.size()).arg(packages.join(u' '));
    m_debianPackage = m_packageDir.filePath(packages.first());

    m_debianControlDir = m_packageDir.filePath(QStringLiteral("control"));
    const RunResult control = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), m_debianPackage, m_debianControlDir});
    if (!control.Finished || control.ExitCode != 0)
        return QStringLiteral("dpkg-deb --control failed: ") + Describe(control);
    return QString();
}


// Exactly these files, and neither the emulator nor its stand-in.
void PackagingTest::layout()
{
    QStringList expected = {
        QStringLiteral("usr/bin/mirelva-launcher"),
        AppDir + QStringLiteral("/MirelvaLauncher"),
        AppDir + QStringLiteral("/LauncherDefault.ini"),
        AppDir + QStringLiteral("/LauncherHelp.html"),
        QStringLiteral("usr/share/applications/%1.desktop").arg(AppId),
        QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(AppId),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(AppId),
        QStringLiteral("usr/share/man/man1/mirelva-launcher.1.gz"),
        QStringLiteral("usr/share/doc/mirelva-launcher/copyright"),
    };
    for (int size : HicolorSizes)
        expected.append(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
    expected.sort();
    QCOMPARE(FilesUnder(m_destDir.path()), expected);

    QVERIFY(QFileInfo(Installed(AppDir + QStringLiteral("/MirelvaLauncher"))).isExecutable());
    for (const QString& name : {QStringLiteral("LauncherDefault.ini"), QStringLiteral("LauncherHelp.html")}) {
        QFile shipped(QStringLiteral(MIRELVA_SOURCE_DIR "/data/") + name);
        QFile installed(Installed(AppDir + u'/' + name));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), shipped.readAll());
    }
}

void PackagingTest::commandLink()
{
    const QString link = Installed(QStringLiteral("usr/bin/mirelva-launcher"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadLink(link), QStringLiteral("../lib/mirelva-emulator/MirelvaLauncher"));
    QCOMPARE(QFileInfo(link).canonicalFilePath(),
             QFileInfo(Installed(AppDir + QStringLiteral("/MirelvaLauncher"))).canonicalFilePath());
}

void PackagingTest::noRpathIntoTheBuildTree()
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        QSKIP("readelf (binutils) is not installed");
    const RunResult dynamic = Run(readelf, {QStringLiteral("--dynamic"), Installed(AppDir + QStringLiteral("/MirelvaLauncher"))});
    QVERIFY2(dynamic.Finished && dynamic.ExitCode == 0, qPrintable(Describe(dynamic)));
    for (const QByteArray& line : dynamic.Output.split('\n')) {
        if (!line.contains("(RPATH)") && !line.contains("(RUNPATH)"))
            continue;
        QVERIFY2(!line.contains(MIRELVA_BUILD_DIR) && !line.contains(MIRELVA_SOURCE_DIR), line.constData());
    }
}

// Started through the link, the launcher finds the LauncherDefault.ini of the
// installed application folder (a new user has no file of their own): told to
// stop, it saves the default's profiles as the user's Launcher.ini. Had it
// found no default, it would have nothing to save.
void PackagingTest::launcherStartedThroughTheLinkFindsItsFiles()
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    QVERIFY(data.isValid() && runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString command = Installed(QStringLiteral("usr/bin/mirelva-launcher"));

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(command, QStringList());
    QVERIFY2(launcher.waitForStarted(10000), qPrintable(launcher.errorString()));
    const auto stop = qScopeGuard([&launcher] {
        launcher.kill();
        launcher.waitForFinished(10000);
    });

    // Once the first holds its lock in the runtime folder, a second start is
    // a later one; it is acknowledged once the first runs its event loop, by
    // then ready to save on SIGTERM.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).isEmpty() || launcher.state() != QProcess::Running, 20000);
    RunResult second;
    QElapsedTimer timer;
    timer.start();
    do {
        second = Run(command, QStringList(), environment);
        QVERIFY2(launcher.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the launcher ended with exit code %1:\n%2")
                                .arg(launcher.exitCode())
                                .arg(QString::fromLocal8Bit(launcher.readAll()))));
        if (!(second.Finished && second.ExitCode == 0))
            QTest::qWait(100);
    } while (!(second.Finished && second.ExitCode == 0) && timer.elapsed() < 30000);
    QVERIFY2(second.Finished && second.ExitCode == 0, qPrintable(Describe(second)));

    launcher.terminate();
    QVERIFY(launcher.waitForFinished(20000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);

    QFile saved(data.filePath(QStringLiteral("Kestrune/MirelvaEmulator/Launcher.ini")));
    QVERIFY2(saved.open(QIODevice::ReadOnly | QIODevice::Text), "the launcher saved no Launcher.ini");
    const QByteArray contents = saved.readAll();
    for (const char* profile : {"\"Phone\"", "\"Tablet\"", "\"Small phone with mouse\""})
        QVERIFY2(contents.contains(profile), contents.constData());
}

// The package holds what `cmake --install` lays out, and besides only the
// Debian changelog and the lintian overrides: no emulator, no stand-in.
void PackagingTest::debianPackageHoldsTheInstallAndItsDebianFiles()
{
    REQUIRE_DEBIAN_PACKAGE();
    QTemporaryDir contents;
    QVERIFY(contents.isValid());
    const RunResult extract = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_debianPackage, contents.path()});
    QVERIFY2(extract.Finished && extract.ExitCode == 0, qPrintable(Describe(extract)));

    const QString changelog = QStringLiteral("usr/share/doc/mirelva-launcher/changelog.Debian.gz");
    const QString overrides = QStringLiteral("usr/share/lintian/overrides/mirelva-launcher");
    QStringList expected = FilesUnder(m_destDir.path());
    expected << changelog << overrides;
    expected.sort();
    QCOMPARE(FilesUnder(contents.path()), expected);

    const RunResult unpacked = Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), contents.filePath(changelog)});
    QVERIFY2(unpacked.Finished && unpacked.ExitCode == 0, qPrintable(Describe(unpacked)));
    QCOMPARE(unpacked.Output, ReadAll(DebianSourceDir + QStringLiteral("/changelog")));
    QCOMPARE(ReadAll(contents.filePath(overrides)), ReadAll(DebianSourceDir + QStringLiteral("/lintian-overrides")));
}

void PackagingTest::debianControlFields()
{
    REQUIRE_DEBIAN_PACKAGE();
    const QHash<QString, QString> fields = ControlFields(ReadAll(m_debianControlDir + QStringLiteral("/control")));
    QCOMPARE(fields.value(QStringLiteral("Package")), QStringLiteral("mirelva-launcher"));
    QVERIFY(!ChangelogVersion().isEmpty());
    QCOMPARE(fields.value(QStringLiteral("Version")), ChangelogVersion());
    const RunResult architecture = Run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QCOMPARE(fields.value(QStringLiteral("Architecture")), QString::fromLatin1(architecture.Output.trimmed()));

    // dpkg-shlibdeps reads the libraries off the launcher; Help needs xdg-open,
    // a Wayland desktop Qt's Wayland plugin.
    const QStringList depends = PackageNames(fields.value(QStringLiteral("Depends")));
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6"})
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(fields.value(QStringLiteral("Depends"))));
    QCOMPARE(fields.value(QStringLiteral("Recommends")), QStringLiteral("xdg-utils, qt6-wayland"));
    QVERIFY(fields.value(QStringLiteral("Description")).contains(EmulatorAlternative));
}

void PackagingTest::debianMaintainerScripts_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("postinst") << QStringLiteral("postinst");
    QTest::newRow("prerm") << QStringLiteral("prerm");
}

// Shipped as written, executable, and no other maintainer script.
void PackagingTest::debianMaintainerScripts()
{
    REQUIRE_DEBIAN_PACKAGE();
    QFETCH(QString, name);
    const QFileInfo script(m_debianControlDir + u'/' + name);
    QVERIFY(script.exists());
    QCOMPARE(ReadAll(script.filePath()), ReadAll(DebianSourceDir + u'/' + name));
    QCOMPARE(script.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                     | QFile::ExeOther),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                 | QFile::ReadOther | QFile::ExeOther);
    for (const char* other : {"preinst", "postrm", "config"})
        QVERIFY2(!QFileInfo::exists(m_debianControlDir + u'/' + QLatin1String(other)), other);
}

// The package's postinst and prerm, run as dpkg runs them, against a scratch
// root that update-alternatives works in (DPKG_ROOT): installing makes the
// emulator link point to /dev/null, an emulator registered with a higher
// priority takes over and stays through an upgrade, and removing the package
// leaves no link, no alternative and no record of it.
void PackagingTest::maintainerScriptsManageTheEmulatorAlternative()
{
    REQUIRE_DEBIAN_PACKAGE();
    const QString updateAlternatives = QStandardPaths::findExecutable(QStringLiteral("update-alternatives"));
    QVERIFY2(!updateAlternatives.isEmpty(), "update-alternatives (dpkg) is not installed");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir rootDir(root.path());
    for (const char* folder : {"usr/lib/mirelva-emulator", "etc/alternatives", "var/lib/dpkg/alternatives", "dev", "opt/emulator"})
        QVERIFY(rootDir.mkpath(QLatin1String(folder)));
    // update-alternatives only asks whether a choice exists, inside the root.
    for (const char* file : {"dev/null", "opt/emulator/MirelvaEmu"}) {
        QFile placeholder(rootDir.filePath(QLatin1String(file)));
        QVERIFY(placeholder.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DPKG_ROOT"), root.path());
    const auto maintainerScript = [&](const QString& name, const QStringList& arguments) {
        const RunResult result = Run(m_debianControlDir + u'/' + name, arguments, environment);
        return result.Finished && result.ExitCode == 0 ? QString() : name + u' ' + Describe(result);
    };
    const QString link = rootDir.filePath(EmulatorLink.mid(1));
    const QString alternative = rootDir.filePath(QStringLiteral("etc/alternatives/") + EmulatorAlternative);
    const QString record = rootDir.filePath(QStringLiteral("var/lib/dpkg/alternatives/") + EmulatorAlternative);

    QString problem = maintainerScript(QStringLiteral("postinst"), {QStringLiteral("configure")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(ReadLink(link), QStringLiteral("/etc/alternatives/") + EmulatorAlternative);
    QCOMPARE(ReadLink(alternative), QStringLiteral("/dev/null"));

    const RunResult registered = Run(updateAlternatives,
                                     {QStringLiteral("--install"), EmulatorLink, EmulatorAlternative,
                                      QStringLiteral("/opt/emulator/MirelvaEmu"), QStringLiteral("50")},
                                     environment);
    QVERIFY2(registered.Finished && registered.ExitCode == 0, qPrintable(Describe(registered)));
    QCOMPARE(ReadLink(alternative), QStringLiteral("/opt/emulator/MirelvaEmu"));

    const QString version = ChangelogVersion();
    problem = maintainerScript(QStringLiteral("prerm"), {QStringLiteral("upgrade"), version});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = maintainerScript(QStringLiteral("postinst"), {QStringLiteral("configure"), version});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(ReadLink(alternative), QStringLiteral("/opt/emulator/MirelvaEmu"));

    problem = maintainerScript(QStringLiteral("prerm"), {QStringLiteral("remove")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    QVERIFY(!QFileInfo(alternative).isSymLink() && !QFileInfo::exists(alternative));
    QVERIFY(!QFileInfo::exists(record));
    QVERIFY(QDir(rootDir.filePath(AppDir)).isEmpty());

    // Once more, as after a removal that failed later on: nothing to remove is no failure.
    problem = maintainerScript(QStringLiteral("prerm"), {QStringLiteral("remove")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// What the launcher starts when no emulator is registered: a link to
// /dev/null, which no one can execute, root included, so Launch reports
// that the emulator did not start.
void PackagingTest::noEmulatorChoiceCannotBeStarted()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString emulator = folder.filePath(QStringLiteral("MirelvaEmu.exe"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), emulator));
    QVERIFY(!QProcess::startDetached(emulator, {QStringLiteral("-windowsize"), QStringLiteral("480x800")}));
}

// lintian at every level, experimental and pedantic tags included: no error
// and no warning, each override in debian/lintian-overrides in use, and, in
// a build with Debian's hardening flags, no hardening tag that is not overridden.
void PackagingTest::lintianFindsNothingUnexplained()
{
    REQUIRE_DEBIAN_PACKAGE();
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed (scripts/install-dependencies.sh test)");
    const RunResult result = Run(lintian,
                                 {QStringLiteral("--display-info"), QStringLiteral("--pedantic"),
                                  QStringLiteral("--display-experimental"), QStringLiteral("--show-overrides"),
                                  m_debianPackage});
    const QString output = QString::fromLocal8Bit(result.Output);
    QVERIFY2(result.Finished, qPrintable(Describe(result)));

    QStringList overridden;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString tag = line.section(u' ', 2, 2);
        if (line.startsWith(QLatin1String("O: ")))
            overridden.append(tag);
        QVERIFY2(!line.startsWith(QLatin1String("E: ")) && !line.startsWith(QLatin1String("W: ")), qPrintable(output));
        if (MIRELVA_DEBIAN_BUILD_FLAGS_APPLIED)
            QVERIFY2(!tag.startsWith(QLatin1String("hardening-")) || line.startsWith(QLatin1String("O: ")), qPrintable(output));
    }
    QCOMPARE(result.ExitCode, 0);

    for (const QByteArray& line : ReadAll(DebianSourceDir + QStringLiteral("/lintian-overrides")).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString tag = QString::fromUtf8(line).section(u' ', 1, 1);
        QVERIFY2(overridden.contains(tag), qPrintable(QStringLiteral("override %1 not used:\n%2").arg(tag, output)));
    }
}

void PackagingTest::desktopEntryValidates()
{
    const QString path = Installed(QStringLiteral("usr/share/applications/%1.desktop").arg(AppId));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArrayList lines = file.readAll().split('\n');
    QVERIFY(lines.contains("Exec=mirelva-launcher"));
    QVERIFY(lines.contains("Icon=" + AppId.toUtf8()));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    const RunResult result = Run(validator, {path});
    QVERIFY2(result.Finished && result.ExitCode == 0 && !result.Output.contains("error:"),
             qPrintable(Describe(result)));
}

void PackagingTest::metainfoValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli (appstream) is not installed");
    const RunResult result = Run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             Installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(AppId))});
    QVERIFY2(result.Finished && result.ExitCode == 0, qPrintable(Describe(result)));
}

void PackagingTest::hicolorIcons()
{
    for (int size : HicolorSizes) {
        QImageReader reader(Installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId)));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
    }
    QFile svg(Installed(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(AppId)));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
}

// icons/MirelvaLauncher.ico: six square images of 16 to 256 px, each within
// the file and stating the size its directory entry gives.
void PackagingTest::windowsIconFile()
{
    QFile file(QStringLiteral(MIRELVA_SOURCE_DIR "/icons/MirelvaLauncher.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    const std::optional<QList<IconEntry>> entries = ParseIconDirectory(ico, false);
    QVERIFY2(entries.has_value(), "not an ICO file");
    QCOMPARE(Widths(*entries), WindowsIconSizes);
    for (const IconEntry& entry : *entries) {
        QCOMPARE(entry.Height, entry.Width);
        QVERIFY(quint64(entry.OffsetOrId) + entry.Bytes <= quint64(ico.size()));
        QCOMPARE(IconImageSize(ico.mid(entry.OffsetOrId, entry.Bytes)), QSize(entry.Width, entry.Height));
    }
}

// app/MirelvaLauncher.rc compiles with the MinGW resource compiler, from
// another folder as in a build, into the icon group IDI_ICON1 holding the
// six images of the .ico file.
void PackagingTest::windowsResourceCompiles()
{
    // windres preprocesses with the MinGW gcc ("gcc -E -xc -DRC_INVOKED"),
    // which also brings the Windows headers the file includes; the host's
    // preprocessor cannot read those headers.
    const QString windres = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-windres"));
    const QString gcc = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-gcc"));
    QVERIFY2(!windres.isEmpty() && !gcc.isEmpty(),
             "x86_64-w64-mingw32-windres and -gcc are missing: scripts/install-dependencies.sh test installs them");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QStringList arguments{QStringLiteral("--output-format=res"), QStringLiteral(MIRELVA_SOURCE_DIR "/app/MirelvaLauncher.rc"),
                                work.filePath(QStringLiteral("MirelvaLauncher.res"))};
    const RunResult compile = Run(windres, arguments, QProcessEnvironment::systemEnvironment(), work.path());
    QVERIFY2(compile.Finished && compile.ExitCode == 0, qPrintable(Describe(compile)));

    QFile file(work.filePath(QStringLiteral("MirelvaLauncher.res")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<QList<Resource>> resources = ParseResFile(file.readAll());
    QVERIFY2(resources.has_value(), "not a .res file");

    std::optional<QList<IconEntry>> group;
    QHash<int, QByteArray> images;
    for (const Resource& resource : *resources) {
        if (resource.Type == 14 && resource.Name == QLatin1String("IDI_ICON1"))
            group = ParseIconDirectory(resource.Data, true);
        else if (resource.Type == 3)
            images.insert(resource.Id, resource.Data);
    }
    QVERIFY2(group.has_value(), "no icon group IDI_ICON1");
    QCOMPARE(Widths(*group), WindowsIconSizes);
    for (const IconEntry& entry : *group) {
        QVERIFY(images.contains(int(entry.OffsetOrId)));
        QCOMPARE(IconImageSize(images.value(int(entry.OffsetOrId))), QSize(entry.Width, entry.Height));
    }
}

QTEST_GUILESS_MAIN(PackagingTest)
#include "tst_packaging.moc"
