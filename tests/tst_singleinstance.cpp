#include "Instance.h"
#include "InstancePaths.h"
#include "MessageFrame.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

const QString Probe = QStringLiteral(SINGLEINSTANCE_PROBE);

} // namespace

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void laterStartHandsOverItsMessage_data();
    void laterStartHandsOverItsMessage();
    void everyLaterStartIsAcknowledged();
    void stoppedFirstStartIsNotCountedAsReached();
    void killedFirstStartDoesNotBlockTheNext();
    void leftoverLockFileBlocksAtMostOneStart_data();
    void leftoverLockFileBlocksAtMostOneStart();
    void runningInstanceSurvivesBadClients_data();
    void runningInstanceSurvivesBadClients();
#ifdef Q_OS_WIN
    void filesLiveInLocalAppDataPerSession();
    void pathIsComparedAsWindowsDoes_data();
    void pathIsComparedAsWindowsDoes();
#endif
};

void TestSingleInstance::laterStartHandsOverItsMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("text") << QStringLiteral("--open /roms/Zelda – Ω (Ü).sfc") << true;
    // Exactly the cap in UTF-8, in few enough characters for a Windows
    // command line (at most 32767).
    QTest::newRow("largest") << QString(int(singleinstance::frame::maxPayloadSize / 3), QChar(0x20AC))
            + QString(int(singleinstance::frame::maxPayloadSize % 3), QLatin1Char('x'))
                             << true;
    // Fewer characters than the cap, but more bytes in UTF-8.
    QTest::newRow("too large") << QString(int(singleinstance::frame::maxPayloadSize / 3 + 1), QChar(0x20AC))
                               << false;
}

void TestSingleInstance::laterStartHandsOverItsMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, delivered);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());

    const Finished later = RunLaterStart(Probe, folders, {message});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, delivered ? 0 : 1);
    if (!delivered) {
        QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("next")}).ExitCode, 0);
        message = QStringLiteral("next");
    }

    QByteArray windowState;
    QCOMPARE(first.NextMessage(&windowState), message);
    QCOMPARE(windowState, QByteArray("visible maximized"));
    QVERIFY(first.Quit());
    QCOMPARE(folders.RuntimeEntries(), QStringList());
}

// The acknowledgement must reach every later start before the running
// instance closes its end; on Windows, closing a pipe's server end early
// discards it, and about one later start in fifteen then exited 1.
void TestSingleInstance::everyLaterStartIsAcknowledged()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());
    for (int i = 0; i < 15; ++i) {
        const QString message = QString::number(i);
        QCOMPARE(RunLaterStart(Probe, folders, {message}).ExitCode, 0);
        QCOMPARE(first.NextMessage(), message);
    }
}

void TestSingleInstance::stoppedFirstStartIsNotCountedAsReached()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());

    first.Stop();
    const Finished blocked = RunLaterStart(Probe, folders, {QStringLiteral("while stopped")});
    first.Continue();
    QCOMPARE(blocked.Output, QByteArray());
    QCOMPARE(blocked.ExitCode, 1);
    QVERIFY2(blocked.ElapsedMs >= 4000 && blocked.ElapsedMs <= 7000, QByteArray::number(blocked.ElapsedMs));

    // Still the first: its lock survived, and it answers again.
    const Finished later = RunLaterStart(Probe, folders, {QStringLiteral("after resuming")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QVERIFY(first.WaitForMessage(QStringLiteral("after resuming")));
}

void TestSingleInstance::killedFirstStartDoesNotBlockTheNext()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance killed(Instance::Kind::Probe, Probe, folders);
    QVERIFY(killed.IsFirstProbe());
    killed.Kill();
    QVERIFY(killed.WaitUntilKilled());
    QVERIFY(!folders.RuntimeFile(QStringLiteral("*.lock")).isEmpty());
#ifdef Q_OS_UNIX
    QVERIFY(!folders.RuntimeFile(QStringLiteral("*.socket")).isEmpty());
#endif

    Instance next(Instance::Kind::Probe, Probe, folders);
    QVERIFY(next.IsFirstProbe());
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
    QCOMPARE(next.NextMessage(), QStringLiteral("hello"));
}

void TestSingleInstance::leftoverLockFileBlocksAtMostOneStart_data()
{
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a lock\n\x01\x02\xff\n", 15);
}

void TestSingleInstance::leftoverLockFileBlocksAtMostOneStart()
{
    QFETCH(QByteArray, contents);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    QString lockPath;
    {
        Instance first(Instance::Kind::Probe, Probe, folders);
        QVERIFY(first.IsFirstProbe());
        lockPath = folders.RuntimeFile(QStringLiteral("*.lock"));
        QVERIFY(first.Quit());
    }
    QVERIFY(!lockPath.isEmpty());
    QCOMPARE(folders.RuntimeEntries(), QStringList());

    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QCOMPARE(lock.write(contents), contents.size());
    lock.close();

#ifdef Q_OS_WIN
    // Windows keeps a live holder's lock file undeletable, so one that can be
    // deleted is taken over at once: it blocks no start at all.
#else
    const Finished blocked = RunLaterStart(Probe, folders, {QStringLiteral("nobody listens")});
    QCOMPARE(blocked.Output, QByteArray());
    QCOMPARE(blocked.ExitCode, 1);
#endif

    Instance next(Instance::Kind::Probe, Probe, folders);
    QVERIFY(next.IsFirstProbe());
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
    QCOMPARE(next.NextMessage(), QStringLiteral("hello"));
}

void TestSingleInstance::runningInstanceSurvivesBadClients_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("clients");

    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << 1;
    QTest::newRow("4 GiB announced") << FrameHeader(0xffffffffU) << 1;
    QTest::newRow("silent") << QByteArray() << 1;
    QTest::newRow("cut short") << FrameHeader(100) + "abc" << 1;
    QTest::newRow("invalid UTF-8") << FrameHeader(2) + "\xc3\x28" << 1;
    QTest::newRow("UTF-8 cut short") << FrameHeader(2) + "\xe2\x82" << 1;
    QTest::newRow("more silent than the cap") << QByteArray() << 40;
}

void TestSingleInstance::runningInstanceSurvivesBadClients()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, clients);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());
    const QString serverPath = folders.ServerPath();
    QVERIFY(!serverPath.isEmpty());

    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(serverPath);
        QVERIFY(socket->waitForConnected(ProcessTimeoutMs));
        QCOMPARE(socket->write(bytes), bytes.size());
        QVERIFY(bytes.isEmpty() || socket->waitForBytesWritten(ProcessTimeoutMs));
        sockets.push_back(std::move(socket));
    }

    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("meanwhile")}).ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("meanwhile"));

    for (const auto& socket : sockets) {
        QVERIFY(socket->state() == QLocalSocket::UnconnectedState
                || socket->waitForDisconnected(ProcessTimeoutMs));
        QCOMPARE(socket->readAll(), QByteArray());
    }
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("afterwards")}).ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("afterwards"));
    QVERIFY(first.IsRunning());
}

#ifdef Q_OS_WIN
void TestSingleInstance::filesLiveInLocalAppDataPerSession()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());

    // Not in the home folder, Qt's runtime location on Windows, but in the
    // user's local application data; named for this login session.
    DWORD session = 0;
    QVERIFY(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    const QFileInfo lock(folders.RuntimeFile(QStringLiteral("*.lock")));
    QCOMPARE(lock.absolutePath(), QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"))
                                      + QStringLiteral("/Kestrune/MirelvaEmulator/Instances"));
    QVERIFY2(lock.fileName().startsWith(QStringLiteral("instance-"))
                 && lock.fileName().endsWith(QStringLiteral("-s%1.lock").arg(session)),
             qPrintable(lock.fileName()));
    QCOMPARE(QDir::home().entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden), QStringList());

    // The named pipe carries the same name.
    QLocalSocket socket;
    socket.connectToServer(lock.completeBaseName());
    QVERIFY(socket.waitForConnected(ProcessTimeoutMs));
    socket.abort();
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("hello"));
}

void TestSingleInstance::pathIsComparedAsWindowsDoes_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("upper case") << "upper";
    QTest::newRow("lower case") << "lower";
    QTest::newRow("backslashes") << "native";
    QTest::newRow("short (8.3) name") << "short";
}

// The same program reached under another spelling of its path is the same
// launcher: Windows finds a file in any letter case and under its short name.
void TestSingleInstance::pathIsComparedAsWindowsDoes()
{
    QFETCH(QString, form);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QString program = folders.InstallProgram(Probe, QStringLiteral("Probe With A Long Name.exe"));
    QVERIFY(!program.isEmpty());

    QString other = program;
    if (form == QLatin1String("upper"))
        other = program.toUpper();
    else if (form == QLatin1String("lower"))
        other = program.toLower();
    else if (form == QLatin1String("native"))
        other = QDir::toNativeSeparators(program);
    else {
        wchar_t shortName[MAX_PATH] = {};
        const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(program).utf16()),
                                               shortName, MAX_PATH);
        QVERIFY(length > 0 && length < MAX_PATH);
        other = QString::fromWCharArray(shortName, int(length));
    }
    QVERIFY(other != program);
    QCOMPARE(singleinstance::comparableProgramPath(other), singleinstance::comparableProgramPath(program));

    Instance first(Instance::Kind::Probe, program, folders);
    QVERIFY(first.IsFirstProbe());
    const Finished later = RunLaterStart(other, folders, {form});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QCOMPARE(first.NextMessage(), form);
}
#endif

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
