#include "Instance.h"
#include "InstancePaths.h"
#include "MessageFrame.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include "VirtualDisplay.h"
#endif

namespace {

const QString Probe = QStringLiteral(SINGLEINSTANCE_PROBE);

bool WriteFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}

// The lock file of user's instance, found by starting a first instance,
// which leaves the runtime folder empty once it has quit.
QString LockFileOf(const IsolatedUser& user)
{
    Instance first(Instance::Kind::Probe, Probe, user);
    if (!first.IsFirstProbe())
        return QString();
    const QString lockPath = user.RuntimeFile(QStringLiteral("*.lock"));
    return first.Quit() && user.RuntimeEntries().isEmpty() ? lockPath : QString();
}

#ifndef Q_OS_WIN
// "NAME=value;..." with $NAME standing for the value of a placeholder.
EnvironmentChanges Changes(QString text, const QMap<QString, QString>& placeholders)
{
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it)
        text.replace(u'$' + it.key(), it.value());
    return text.split(u';', Qt::SkipEmptyParts);
}

QProcessEnvironment EnvironmentOf(const QString& text)
{
    QProcessEnvironment environment;
    for (const QString& change : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = change.indexOf(u'=');
        environment.insert(change.left(equals), change.mid(equals + 1));
    }
    return environment;
}
#endif

} // namespace

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void laterStartHandsOverItsMessage_data();
    void laterStartHandsOverItsMessage();
    void laterStartHandsOverOnlyAWellFormedToken_data();
    void laterStartHandsOverOnlyAWellFormedToken();
    void everyLaterStartIsAcknowledged();
    void stoppedFirstStartIsNotCountedAsReached();
    void killedFirstStartDoesNotBlockTheNext();
    void leftoverLockFileBlocksNoStart_data();
    void leftoverLockFileBlocksNoStart();
#ifdef Q_OS_UNIX
    void lockChangedDuringTheWaitIsKept_data();
    void lockChangedDuringTheWaitIsKept();
#endif
    void runningInstanceSurvivesBadClients_data();
    void runningInstanceSurvivesBadClients();
    void copiesInOtherFoldersHandOver_data();
    void copiesInOtherFoldersHandOver();
    void startBeforeTheSettingsFileExistsIsTheSameInstance_data();
    void startBeforeTheSettingsFileExistsIsTheSameInstance();
    void laterStartWhileTheFirstIsClosing_data();
    void laterStartWhileTheFirstIsClosing();
    void laterStartWhileTheFirstIsStarting();
#ifndef Q_OS_WIN
    void settingsFileAndSessionMakeTheInstance_data();
    void settingsFileAndSessionMakeTheInstance();
    void sessionIdentity_data();
    void sessionIdentity();
#endif
#ifdef Q_OS_WIN
    void filesLiveInLocalAppDataUnderARandomPipeName();
    void squattedPipeNameDoesNotCaptureTheHandOver();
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
    QTest::newRow("largest") << QString(int(singleinstance::frame::MaxPayloadSize / 3), QChar(0x20AC))
            + QString(int(singleinstance::frame::MaxPayloadSize % 3), QLatin1Char('x'))
                             << true;
    // Fewer characters than the cap, but more bytes in UTF-8.
    QTest::newRow("too large") << QString(int(singleinstance::frame::MaxPayloadSize / 3 + 1), QChar(0x20AC))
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

void TestSingleInstance::laterStartHandsOverOnlyAWellFormedToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("message");

    const QString usable = QStringLiteral("launcher/42_TIME1234");
    QTest::newRow("token") << usable << usable;
    QTest::newRow("blank inside") << "launcher 42" << "";
    QTest::newRow("longer than a token may be") << QString(1025, u'x') << "";
    // Longer than a message may be: the message would not go at all.
    QTest::newRow("longer than a message")
        << QString(int(singleinstance::frame::MaxPayloadSize + 1), u'x') << "";
}

// A later start of the launcher passes on the activation token it was
// started with; one that the running instance would not use anyway goes as
// an empty message, which still brings the window forward.
void TestSingleInstance::laterStartHandsOverOnlyAWellFormedToken()
{
    QFETCH(QString, token);
    QFETCH(QString, message);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());

    const Finished later = RunLaterStart(Probe, folders, {},
                                         {QStringLiteral("XDG_ACTIVATION_TOKEN=") + token,
                                          QStringLiteral("DESKTOP_STARTUP_ID")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QByteArray windowState;
    QCOMPARE(first.NextMessage(&windowState), message);
    QCOMPARE(windowState, QByteArray("visible maximized"));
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
    QVERIFY(killed.WaitUntilFirst());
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

void TestSingleInstance::leftoverLockFileBlocksNoStart_data()
{
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a lock\n\x01\x02\xff\n", 15);
}

// A lock file that names no owner, left by a launcher that died while it
// created it (or garbled since), is nobody's: the next start becomes the
// first. On Windows at once, as such a file can be deleted; elsewhere once
// it has stayed the same, held by nobody, through the start's whole wait.
void TestSingleInstance::leftoverLockFileBlocksNoStart()
{
    QFETCH(QByteArray, contents);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QString lockPath = LockFileOf(folders);
    QVERIFY(!lockPath.isEmpty());
    QVERIFY(WriteFile(lockPath, contents));

    Instance next(Instance::Kind::Probe, Probe, folders);
    QVERIFY(next.IsFirstProbe());
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
    QCOMPARE(next.NextMessage(), QStringLiteral("hello"));
}

#ifdef Q_OS_UNIX
void TestSingleInstance::lockChangedDuringTheWaitIsKept_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QByteArray>("contents");

    // Another start creates its lock file before it locks and fills it.
    QTest::newRow("replaced by a new empty lock") << true << QByteArray();
    QTest::newRow("written again") << false << QByteArray("garbage, again");
}

// A later start waits for the running instance, which never answers here,
// while the leftover lock it found is replaced or written again. At the end
// of its wait the lock is no longer the one it found: it may be another
// start's, just created, so it stays, and the later start gives up.
void TestSingleInstance::lockChangedDuringTheWaitIsKept()
{
    QFETCH(bool, replaced);
    QFETCH(QByteArray, contents);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QString lockPath = LockFileOf(folders);
    QVERIFY(!lockPath.isEmpty());
    QVERIFY(WriteFile(lockPath, "leftover"));
    QString socketPath = lockPath;
    socketPath.replace(QLatin1String(".lock"), QLatin1String(".socket"));
    QLocalServer silent;
    QVERIFY(silent.listen(socketPath));

    QProcess later;
    SetUpProgram(later, folders, Probe, {QStringLiteral("hello")});
    later.start();
    later.closeWriteChannel();
    // Connected, so waiting, with the leftover lock seen.
    QVERIFY(silent.waitForNewConnection(ProcessTimeoutMs));
    const std::unique_ptr<QLocalSocket> connection(silent.nextPendingConnection());
    if (replaced)
        QVERIFY(QFile::remove(lockPath));
    QVERIFY(WriteFile(lockPath, contents));

    const Finished finished = WaitUntilFinished(later);
    QCOMPARE(finished.Output, QByteArray());
    QCOMPARE(finished.ExitCode, 1);
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), contents);
}
#endif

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
    QVERIFY(first.WaitUntilFirst());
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

void TestSingleInstance::copiesInOtherFoldersHandOver_data()
{
    QTest::addColumn<QString>("firstCopy");
    QTest::addColumn<QString>("laterCopy");

    QTest::newRow("build folder, then installed copy") << "build/probe" << "installed/probe";
    QTest::newRow("two versions") << "version 1.0/probe" << "version 1.1/Probe Copy";
}

// Both would write the same Launcher.ini: whichever copy is started, a later
// start hands over to the copy that runs.
void TestSingleInstance::copiesInOtherFoldersHandOver()
{
    QFETCH(QString, firstCopy);
    QFETCH(QString, laterCopy);
#ifdef Q_OS_WIN
    firstCopy += QStringLiteral(".exe");
    laterCopy += QStringLiteral(".exe");
#endif
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    QString copies[2];
    for (const int i : {0, 1}) {
        const QString name = i == 0 ? firstCopy : laterCopy;
        QVERIFY(QDir(folders.AppDir()).mkpath(QFileInfo(name).path()));
        copies[i] = folders.InstallProgram(Probe, name);
        QVERIFY(!copies[i].isEmpty());
    }

    Instance first(Instance::Kind::Probe, copies[0], folders);
    QVERIFY(first.IsFirstProbe());
    const Finished later = RunLaterStart(copies[1], folders, {QStringLiteral("from the other copy")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("from the other copy"));
}

void TestSingleInstance::startBeforeTheSettingsFileExistsIsTheSameInstance_data()
{
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("settings file") << false;
#ifdef Q_OS_UNIX
    QTest::newRow("settings file through a symbolic link") << true;
#endif
}

// On a fresh account the first launcher starts before Launcher.ini exists;
// a launcher started once it has been written is the same instance.
void TestSingleInstance::startBeforeTheSettingsFileExistsIsTheSameInstance()
{
    QFETCH(bool, throughLink);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QString settings = folders.UserConfigPath();
    QString written = settings;
    if (throughLink) {
        written = folders.FilePath(QStringLiteral("elsewhere/Launcher.ini"));
        QVERIFY(QDir().mkpath(folders.UserConfigDir()) && QDir().mkpath(QFileInfo(written).path()));
        QVERIFY(QFile::link(written, settings));
    }
    QVERIFY(!QFileInfo::exists(settings));
    const QString comparableBefore = singleinstance::ComparableFilePath(settings);
    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());

    QVERIFY(QDir().mkpath(QFileInfo(written).path()));
    QVERIFY(WriteFile(written, "[General]\n"));
    QVERIFY(QFileInfo::exists(settings));
    QCOMPARE(singleinstance::ComparableFilePath(settings), comparableBefore);
    const Finished later = RunLaterStart(Probe, folders, {QStringLiteral("hello")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("hello"));
}

void TestSingleInstance::laterStartWhileTheFirstIsClosing_data()
{
    QTest::addColumn<int>("closingMs");
    QTest::addColumn<bool>("becomesFirst");

    QTest::newRow("closes within the later start's time") << 1500 << true;
    QTest::newRow("closes too slowly") << 7000 << false;
}

// The first has ended its event loop and takes its time to exit, as the
// launcher does while it writes its file. A start made meanwhile must not
// take it for a running instance that does not answer: it waits, within its
// 5 seconds, and becomes the first once the other has gone.
void TestSingleInstance::laterStartWhileTheFirstIsClosing()
{
    QFETCH(int, closingMs);
    QFETCH(bool, becomesFirst);
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance closing(Instance::Kind::Probe, Probe, folders,
                     {QStringLiteral("PROBE_CLOSING_MS=") + QString::number(closingMs)});
    QVERIFY(closing.IsFirstProbe());
    QVERIFY(closing.StartClosing());

    if (!becomesFirst) {
        const Finished later = RunLaterStart(Probe, folders, {QStringLiteral("too early")});
        QCOMPARE(later.Output, QByteArray());
        QCOMPARE(later.ExitCode, 1);
        QVERIFY2(later.ElapsedMs >= 4000 && later.ElapsedMs < closingMs, QByteArray::number(later.ElapsedMs));
        QCOMPARE(closing.ExitCode(), 0);
        return;
    }
    Instance reopened(Instance::Kind::Probe, Probe, folders);
    QVERIFY(reopened.IsFirstProbe());
    QCOMPARE(closing.ExitCode(), 0);
    QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
    QCOMPARE(reopened.NextMessage(), QStringLiteral("hello"));
}

// The first holds its lock from its very start but listens only once its
// window is up. A start made in between must not take it for a running
// instance that does not answer: it tries again, within its 5 seconds, and
// is handed over, its window brought forward.
void TestSingleInstance::laterStartWhileTheFirstIsStarting()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    Instance starting(Instance::Kind::Probe, Probe, folders, {QStringLiteral("PROBE_STARTING_MS=1500")});
    QTRY_COMPARE_WITH_TIMEOUT(folders.LockHolder(), starting.Pid(), ProcessTimeoutMs);
    QCOMPARE(folders.ServerPath(), QString());

    const Finished later = RunLaterStart(Probe, folders, {QStringLiteral("while starting")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QVERIFY(starting.IsFirstProbe());
    QByteArray windowState;
    QCOMPARE(starting.NextMessage(&windowState), QStringLiteral("while starting"));
    QCOMPARE(windowState, QByteArray("visible maximized"));
}

#ifndef Q_OS_WIN
void TestSingleInstance::settingsFileAndSessionMakeTheInstance_data()
{
    QTest::addColumn<QString>("firstEnvironment");
    QTest::addColumn<QString>("laterEnvironment");
    QTest::addColumn<bool>("handedOver");

    // The settings file is what instances would fight over, however its
    // path is spelt.
    QTest::newRow("settings reached through a symbolic link") << "XDG_SESSION_ID=4"
                                                              << "XDG_SESSION_ID=4;XDG_DATA_HOME=$LINK" << true;
    QTest::newRow("other settings") << "XDG_SESSION_ID=4" << "XDG_SESSION_ID=4;XDG_DATA_HOME=$OTHER" << false;
    // Without a display the login session tells sessions apart.
    QTest::newRow("same login session") << "XDG_SESSION_ID=4" << "XDG_SESSION_ID=4" << true;
    QTest::newRow("another login session") << "XDG_SESSION_ID=4" << "XDG_SESSION_ID=5" << false;
    // On a display the display does: that is where the window shows.
    const QString x11 = QStringLiteral("QT_QPA_PLATFORM=xcb;WAYLAND_DISPLAY;");
    QTest::newRow("another X11 display") << x11 + "DISPLAY=$A;XDG_SESSION_ID=4" << x11 + "DISPLAY=$B;XDG_SESSION_ID=5"
                                         << false;
    QTest::newRow("another X11 display, same login session")
        << x11 + "DISPLAY=$A;XDG_SESSION_ID=4" << x11 + "DISPLAY=$B;XDG_SESSION_ID=4" << false;
    QTest::newRow("same X11 display, screen named") << x11 + "DISPLAY=$A;XDG_SESSION_ID=4"
                                                    << x11 + "DISPLAY=$A.0;XDG_SESSION_ID=4" << true;
    // A program started by the user's service manager has no XDG_SESSION_ID.
    QTest::newRow("same X11 display, login session not known to one")
        << x11 + "DISPLAY=$A;XDG_SESSION_ID=4" << x11 + "DISPLAY=$A;XDG_SESSION_ID" << true;
}

void TestSingleInstance::settingsFileAndSessionMakeTheInstance()
{
    QFETCH(QString, firstEnvironment);
    QFETCH(QString, laterEnvironment);
    QFETCH(bool, handedOver);
    QString displays[2];
    std::unique_ptr<VirtualDisplay> servers[2];
    if (firstEnvironment.contains(QLatin1String("DISPLAY="))) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (scripts/install-dependencies.sh test)");
        for (const int i : {0, 1}) {
            servers[i] = std::make_unique<VirtualDisplay>();
            displays[i] = servers[i]->Name();
            QVERIFY2(!displays[i].isEmpty(), "Xvfb did not start");
        }
    }
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    const QMap<QString, QString> placeholders{{QStringLiteral("A"), displays[0]},
                                              {QStringLiteral("B"), displays[1]},
                                              {QStringLiteral("LINK"), folders.FilePath(QStringLiteral("data link"))},
                                              {QStringLiteral("OTHER"), folders.FilePath(QStringLiteral("other data"))}};
    QVERIFY(QFile::link(folders.DataDir(), placeholders.value(QStringLiteral("LINK"))));
    QVERIFY(QDir().mkpath(placeholders.value(QStringLiteral("OTHER"))));
    Instance first(Instance::Kind::Probe, Probe, folders, Changes(firstEnvironment, placeholders));
    QVERIFY(first.IsFirstProbe());

    const Finished later =
        RunLaterStart(Probe, folders, {QStringLiteral("hello")}, Changes(laterEnvironment, placeholders));
    // A later start that became a first instance of its own quits at once,
    // as its input is closed.
    QCOMPARE(later.Output, handedOver ? QByteArray() : QByteArray("first\nclosing\n"));
    QCOMPARE(later.ExitCode, 0);
    if (handedOver)
        QCOMPARE(first.NextMessage(), QStringLiteral("hello"));
    QVERIFY(first.Quit());
}

void TestSingleInstance::sessionIdentity_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("otherPlatform");
    QTest::addColumn<QString>("otherEnvironment");
    QTest::addColumn<bool>("same");

    QTest::newRow("X11 screens of one display") << "xcb" << "DISPLAY=:1" << "xcb" << "DISPLAY=:1.1" << true;
    QTest::newRow("X11 local host spelt out") << "xcb" << "DISPLAY=:1" << "xcb" << "DISPLAY=unix:1.0" << true;
    QTest::newRow("two X11 displays") << "xcb" << "DISPLAY=:1" << "xcb" << "DISPLAY=:10" << false;
    QTest::newRow("X11 display forwarded from elsewhere") << "xcb" << "DISPLAY=:10" << "xcb"
                                                          << "DISPLAY=localhost:10.0" << false;
    QTest::newRow("X11 display, login session not known to one")
        << "xcb" << "DISPLAY=:1;XDG_SESSION_ID=3" << "xcb" << "DISPLAY=:1" << true;
    QTest::newRow("Xwayland and Wayland of one desktop")
        << "xcb" << "DISPLAY=:0;WAYLAND_DISPLAY=wayland-1" << "wayland" << "WAYLAND_DISPLAY=wayland-1" << true;
    QTest::newRow("Wayland's default socket") << "wayland" << "" << "wayland-egl" << "WAYLAND_DISPLAY=wayland-0"
                                              << true;
    QTest::newRow("Wayland socket by its path")
        << "wayland" << "XDG_RUNTIME_DIR=/run/user/1000;WAYLAND_DISPLAY=wayland-1" << "wayland"
        << "XDG_RUNTIME_DIR=/run/user/1000;WAYLAND_DISPLAY=/run/user/1000/wayland-1" << true;
    QTest::newRow("two Wayland desktops") << "wayland" << "WAYLAND_DISPLAY=wayland-0" << "wayland"
                                          << "WAYLAND_DISPLAY=wayland-1" << false;
    QTest::newRow("Wayland and X11 desktops") << "wayland" << "WAYLAND_DISPLAY=wayland-0;DISPLAY=:0" << "xcb"
                                              << "DISPLAY=:0" << false;
    QTest::newRow("no display, one login session") << "offscreen" << "XDG_SESSION_ID=3;DISPLAY=:0" << "offscreen"
                                                   << "XDG_SESSION_ID=3;DISPLAY=:1" << true;
    QTest::newRow("no display, two login sessions") << "offscreen" << "XDG_SESSION_ID=3" << "minimal"
                                                    << "XDG_SESSION_ID=4" << false;
}

void TestSingleInstance::sessionIdentity()
{
    QFETCH(QString, platform);
    QFETCH(QString, environment);
    QFETCH(QString, otherPlatform);
    QFETCH(QString, otherEnvironment);
    QFETCH(bool, same);
    const QString identity = singleinstance::SessionIdentity(platform, EnvironmentOf(environment));
    const QString other = singleinstance::SessionIdentity(otherPlatform, EnvironmentOf(otherEnvironment));
    QCOMPARE(identity == other, same);
}
#endif

#ifdef Q_OS_WIN
void TestSingleInstance::filesLiveInLocalAppDataUnderARandomPipeName()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    QString firstPipe;
    for (int start = 0; start < 2; ++start) {
        Instance first(Instance::Kind::Probe, Probe, folders);
        QVERIFY(first.IsFirstProbe());
        QVERIFY(first.WaitUntilFirst());

        // Not in the home folder, Qt's runtime location on Windows, but in
        // the user's local application data.
        const QFileInfo lock(folders.RuntimeFile(QStringLiteral("*.lock")));
        QCOMPARE(lock.absolutePath(), QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"))
                                          + QStringLiteral("/Kestrune/MirelvaEmulator/Instances"));
        QVERIFY2(lock.fileName().startsWith(QStringLiteral("instance-")), qPrintable(lock.fileName()));
        QCOMPARE(QDir::home().entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden), QStringList());

        // The pipe's name is the lock's and 128 random bits, new at every
        // first start: nothing another user could work out beforehand.
        const QString pipe = folders.ServerPath();
        QVERIFY2(pipe.startsWith(lock.completeBaseName() + u'-') && pipe.size() == lock.completeBaseName().size() + 33,
                 qPrintable(pipe));
        QVERIFY(pipe != firstPipe);
        firstPipe = pipe;
        QLocalSocket socket;
        socket.connectToServer(pipe);
        QVERIFY(socket.waitForConnected(ProcessTimeoutMs));
        socket.abort();
        QCOMPARE(RunLaterStart(Probe, folders, {QStringLiteral("hello")}).ExitCode, 0);
        QCOMPARE(first.NextMessage(), QStringLiteral("hello"));
        QVERIFY(first.Quit());
        QCOMPARE(folders.RuntimeEntries(), QStringList());
    }
}

// Another user can create a pipe under any name nobody holds yet. Under the
// name that is all there is to know beforehand (the lock's, made from the
// user's settings file and session), a squatter must neither keep the first
// start from listening nor receive a later start's message.
void TestSingleInstance::squattedPipeNameDoesNotCaptureTheHandOver()
{
    const IsolatedUser folders;
    QVERIFY(folders.IsValid());
    QString guessable;
    {
        Instance first(Instance::Kind::Probe, Probe, folders);
        QVERIFY(first.IsFirstProbe());
        guessable = QFileInfo(folders.RuntimeFile(QStringLiteral("*.lock"))).completeBaseName();
        QVERIFY(first.Quit());
    }
    QVERIFY(!guessable.isEmpty());

    QProcess squatter;
    squatter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    squatter.start(QStringLiteral(SINGLEINSTANCE_SQUATTER), {guessable});
    QCOMPARE(ReadOutputLine(squatter), QByteArray("squatting"));

    Instance first(Instance::Kind::Probe, Probe, folders);
    QVERIFY(first.IsFirstProbe());
    const Finished later = RunLaterStart(Probe, folders, {QStringLiteral("hello")});
    QCOMPARE(later.Output, QByteArray());
    QCOMPARE(later.ExitCode, 0);
    QCOMPARE(first.NextMessage(), QStringLiteral("hello"));

    squatter.kill();
    squatter.waitForFinished();
    QCOMPARE(squatter.readAllStandardOutput(), QByteArray());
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
    QCOMPARE(singleinstance::ComparableFilePath(other), singleinstance::ComparableFilePath(program));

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
