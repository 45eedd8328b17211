// Stopping the launcher with a signal ends it the way closing its window
// does: the profiles are written and the exit status is 0, whenever the
// signal comes once the launcher knows it is the first. A save that fails
// then ends it with status 1 and asks nothing; a signal that was ignored
// when the launcher started stays ignored; and a flood of signals cannot
// block it.

#include "ConfigFile.h"
#include "Instance.h"
#include "SampleConfig.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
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

// Whether the process's signal mask of that name (Linux's /proc status
// lines SigCgt: handled, SigIgn: ignored) holds the signal.
bool InMask(qint64 pid, const QByteArray& mask, int signal)
{
    const QList<QByteArray> lines = ReadWholeFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(mask + ':'))
            return (line.mid(mask.size() + 1).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

bool Catches(qint64 pid, int signal)
{
    return InMask(pid, "SigCgt", signal);
}

bool Ignores(qint64 pid, int signal)
{
    return InMask(pid, "SigIgn", signal);
}

// Waits until the launcher handles SIGTERM, which it does from before its
// window is built.
bool WaitUntilCatching(const QProcess& process)
{
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!Catches(process.processId(), SIGTERM)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        QThread::usleep(200);
    }
    return true;
}

// A launcher whose file of many profiles, in an older version that is still
// read, takes a while to load and shows when it has been saved.
QString PrepareLargeOldFile(const IsolatedUser& user, const ConfigContents& large)
{
    QByteArray content = ConfigFileBytes(large.Sections, large.Profiles);
    content.replace("$VERSION\t106", "$VERSION\t104");
    if (!WriteWholeFile(user.UserConfigPath(), content))
        return QString();
    return user.InstallProgram(Launcher, "MirelvaLauncher");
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
    void failedSaveAsksNothing_data();
    void failedSaveAsksNothing();
    void inheritedIgnoreIsKept_data();
    void inheritedIgnoreIsKept();
    void signalFloodDoesNotBlock();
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

void TestSignals::failedSaveAsksNothing_data()
{
    signalSaves_data();
}

// Nobody may be there to answer: a warning would keep the process, and a
// desktop session's end, waiting.
void TestSignals::failedSaveAsksNothing()
{
    QFETCH(int, signal);
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    QVERIFY(QDir().mkpath(user.UserConfigPath())); // a folder where the file must go

    QProcess launcher;
    SetUpProgram(launcher, user, Launcher);
    launcher.start();
    QVERIFY(launcher.waitForStarted());
    QVERIFY(WaitUntilServing(Launcher, user));
    ::kill(pid_t(launcher.processId()), signal);
    QVERIFY2(launcher.waitForFinished(ProcessTimeoutMs), "the launcher waits for something after the signal");
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 1);
    QVERIFY(QFileInfo(user.UserConfigPath()).isDir());
}

void TestSignals::inheritedIgnoreIsKept_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGHUP, as under nohup") << int(SIGHUP);
    QTest::newRow("SIGINT, as for a script's background job") << int(SIGINT);
}

void TestSignals::inheritedIgnoreIsKept()
{
    QFETCH(int, signal);
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    QVERIFY(WriteWholeFile(user.UserConfigPath(), SmallOldFormat));

    QProcess launcher;
    SetUpProgram(launcher, user, Launcher);
    // Inherited through exec as nohup, or a shell's background job, leaves it.
    launcher.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
    launcher.start();
    QVERIFY(launcher.waitForStarted());
    QVERIFY(WaitUntilServing(Launcher, user));
    const qint64 pid = launcher.processId();
    ::kill(pid_t(pid), signal);
    QVERIFY2(!launcher.waitForFinished(500), "the ignored signal ended the launcher");
    QVERIFY(WaitUntilServing(Launcher, user));
    QVERIFY(Ignores(pid, signal));
    QVERIFY(!Catches(pid, signal));
    QVERIFY(Catches(pid, SIGTERM));
    QCOMPARE(ReadWholeFile(user.UserConfigPath()), SmallOldFormat); // not saved yet

    // SIGTERM still ends it as closing the window does.
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(launcher.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
    QVERIFY(ReadWholeFile(user.UserConfigPath()).contains("$VERSION\t106\n"));
}

// Signals that come faster than the event loop takes them, here while a
// large file loads and no loop runs, fill the signal socket: a handler that
// blocked on it would stop the only thread for good.
void TestSignals::signalFloodDoesNotBlock()
{
    const IsolatedUser user;
    QVERIFY(user.IsValid());
    const ConfigContents large = SampleConfig(100000);
    const QString program = PrepareLargeOldFile(user, large);
    QVERIFY(!program.isEmpty());

    QProcess process;
    SetUpProgram(process, user, program);
    process.start();
    QVERIFY(process.waitForStarted());
    QVERIFY(WaitUntilCatching(process));
    // A burst far shorter than the load, so that none comes once the handler
    // is gone (SIGTERM would then end the process at once).
    const pid_t pid = pid_t(process.processId());
    int sent = 0;
    for (; sent < 2000 && process.state() == QProcess::Running; ++sent) {
        ::kill(pid, SIGTERM);
        QThread::usleep(20);
    }
    QVERIFY(sent >= 2000);
    QVERIFY2(process.waitForFinished(4 * ProcessTimeoutMs), "the launcher is stuck in its signal handler");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    ConfigContents saved;
    QCOMPARE(LoadConfigFile(user.UserConfigPath(), &saved), ConfigFileStatus::Read);
    QCOMPARE(saved.Version, ConfigVersion);
    QCOMPARE(saved.Profiles.size(), large.Profiles.size());
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
