// Stopping the launcher with a signal ends it the way closing its window
// does: the profiles are written and the exit status is 0, whenever the
// signal comes once the launcher knows it is the first.

#include "ConfigFile.h"
#include "Instance.h"
#include "SampleConfig.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

const QString Launcher = QStringLiteral(MIRELVA_LAUNCHER);

// Hand-written in an older format: any save rewrites it canonically.
const QByteArray SmallOldFormat = "$VERSION 104\n[Profile]\n\"Mine\"\t\"[Input] 0 -x\"\n";

bool WaitForFile(const QString& path, const QProcess& process)
{
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        QThread::usleep(500);
    }
    return true;
}

// Whether the process has a handler for the signal (Linux's SigCgt mask).
bool Catches(qint64 pid, int signal)
{
    const QList<QByteArray> lines = ReadWholeFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class TestSignals final : public QObject
{
    Q_OBJECT

private slots:
    void signalSaves_data();
    void signalSaves();
    void signalWhileLoadingSaves_data();
    void signalWhileLoadingSaves();
};

void TestSignals::signalSaves_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignals::signalSaves()
{
    QFETCH(int, signal);
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    QVERIFY(WriteWholeFile(user.UserConfigPath(), SmallOldFormat));

    QProcess launcher;
    SetUpProgram(launcher, user, Launcher);
    launcher.start();
    QVERIFY(launcher.waitForStarted());
    QVERIFY(WaitUntilServing(Launcher, user));
    ::kill(pid_t(launcher.processId()), signal);
    QVERIFY(launcher.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);

    const QByteArray content = ReadWholeFile(user.UserConfigPath());
    QVERIFY(content.contains("$VERSION\t106\n"));
    QVERIFY(content.contains("\"Mine\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 0 -x\"\n"));
}

void TestSignals::signalWhileLoadingSaves_data()
{
    QTest::addColumn<bool>("outOfDate");
    // Sent the moment the handler exists, while a file of 100,000 profiles loads.
    QTest::newRow("large file") << false;
    // Sent while the out-of-date warning waits for an answer.
    QTest::newRow("out-of-date warning") << true;
}

void TestSignals::signalWhileLoadingSaves()
{
    QFETCH(bool, outOfDate);
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    const ConfigContents large = SampleConfig(100000);
    QByteArray content = outOfDate ? QByteArray("$VERSION 102\n") : ConfigFileBytes(large.Sections, large.Profiles);
    // An older version that is still read, so that the save shows.
    content.replace("$VERSION\t106", "$VERSION\t104");
    QVERIFY(WriteWholeFile(user.UserConfigPath(), content));
    if (outOfDate)
        QVERIFY(WriteWholeFile(user.AppDir() + "/LauncherDefault.ini", SmallOldFormat));
    const QString launcher = user.InstallProgram(Launcher, "MirelvaLauncher");
    QVERIFY(!launcher.isEmpty());

    QProcess process;
    SetUpProgram(process, user, launcher);
    process.start();
    QVERIFY(process.waitForStarted());
    // The out-of-date file is moved aside just before its warning is shown.
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!Catches(process.processId(), SIGTERM) && !deadline.hasExpired())
        QThread::usleep(200);
    if (outOfDate)
        QVERIFY(WaitForFile(user.UserConfigPath("Launcher.102.ini"), process));
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    // Building the window for many profiles takes long under the sanitizers.
    QVERIFY(process.waitForFinished(4 * ProcessTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    ConfigContents saved;
    QCOMPARE(LoadConfigFile(user.UserConfigPath(), &saved), ConfigFileStatus::Read);
    QCOMPARE(saved.Version, ConfigVersion);
    if (outOfDate) {
        QCOMPARE(saved.Profiles.size(), 1);
        QCOMPARE(saved.Profiles[0].Name, QString("Mine"));
    } else {
        QCOMPARE(saved.Profiles.size(), large.Profiles.size());
        QCOMPARE(saved.Profiles.constLast().Name, large.Profiles.constLast().Name);
    }
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
