// The end of a run on a real X display (an Xvfb started here): when the
// user closes the window and the save fails, the warning comes once the
// window has gone, a later start meanwhile brings nothing back and takes the
// launcher's place once it has gone, and the launcher ends with status 1 once
// the warning is answered, or at once when it is told to stop while the
// warning waits.

#include "Instance.h"
#include "VirtualDisplay.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

const QString Launcher = QStringLiteral(MIRELVA_LAUNCHER);
const QString WindowScript = QStringLiteral(X11_WINDOW_SCRIPT);
const QString Python = QStringLiteral("/usr/bin/python3");

// Runs scripts/x11-window.py on the display; whether it succeeded, and what
// it printed.
bool WindowTool(const QString& display, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(Python, QStringList{WindowScript} + arguments);
    if (!tool.waitForFinished(ProcessTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput().trimmed();
    return true;
}

// The id of the shown window of that title; empty when none showed in time.
QByteArray FindWindow(const QString& display, const QString& title, double seconds)
{
    QByteArray id;
    WindowTool(display, {QStringLiteral("find"), title, QString::number(seconds)}, &id);
    return id;
}

bool CloseWindow(const QString& display, const QByteArray& id)
{
    return WindowTool(display, {QStringLiteral("close"), QString::fromLatin1(id)});
}

} // namespace

class TestExitWarning final : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveWarnsAfterTheWindowHasGone_data();
    void failedSaveWarnsAfterTheWindowHasGone();
};

void TestExitWarning::failedSaveWarnsAfterTheWindowHasGone_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("answered") << false;
    QTest::newRow("SIGTERM while it waits") << true;
}

void TestExitWarning::failedSaveWarnsAfterTheWindowHasGone()
{
    QFETCH(bool, stopped);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-dependencies.sh test installs it)");
    if (QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import Xlib")}) != 0)
        QSKIP("python3-xlib is not installed (scripts/install-dependencies.sh test installs it)");
    const VirtualDisplay display;
    QVERIFY2(!display.Name().isEmpty(), "Xvfb did not start");

    const IsolatedUser user;
    QVERIFY(user.IsValid());
    QVERIFY(QDir().mkpath(user.UserConfigPath())); // a folder where the file must go
    // Later starts on the same display belong to the launcher's session.
    const EnvironmentChanges onDisplay{QStringLiteral("DISPLAY=") + display.Name(),
                                       QStringLiteral("QT_QPA_PLATFORM=xcb")};
    QProcess launcher;
    SetUpProgram(launcher, user, Launcher, {}, onDisplay);
    launcher.start();
    QVERIFY(launcher.waitForStarted());
    QVERIFY(WaitUntilServing(Launcher, user, onDisplay));

    const QByteArray window = FindWindow(display.Name(), QStringLiteral("Mirelva Emulator"), 30);
    QVERIFY2(!window.isEmpty(), "the launcher's window did not show");
    QVERIFY(CloseWindow(display.Name(), window));
    const QByteArray warning = FindWindow(display.Name(), QStringLiteral("Mirelva Emulator Launcher Warning"), 30);
    QVERIFY2(!warning.isEmpty(), "no warning of the failed save");
    QCOMPARE(launcher.state(), QProcess::Running);

    // A later start while the warning waits finds the closing launcher no
    // longer listening: it brings back no half-ended window, waits, and takes
    // the launcher's place once that has gone.
    QProcess laterStart;
    SetUpProgram(laterStart, user, Launcher, {}, onDisplay);
    laterStart.start();
    QVERIFY(laterStart.waitForStarted());
    QVERIFY2(FindWindow(display.Name(), QStringLiteral("Mirelva Emulator"), 1).isEmpty(),
             "a later start brought the closed window back");
    QCOMPARE(laterStart.state(), QProcess::Running);

    if (stopped)
        ::kill(pid_t(launcher.processId()), SIGTERM);
    else
        QVERIFY(CloseWindow(display.Name(), warning));
    QVERIFY(launcher.waitForFinished(ProcessTimeoutMs));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 1);

    const QByteArray reopened = FindWindow(display.Name(), QStringLiteral("Mirelva Emulator"), 30);
    QVERIFY2(!reopened.isEmpty() && reopened != window, "the later start did not take the closed launcher's place");
    laterStart.kill();
    laterStart.waitForFinished();
    QVERIFY(QFileInfo(user.UserConfigPath()).isDir());
}

QTEST_GUILESS_MAIN(TestExitWarning)
#include "tst_exitwarning.moc"
