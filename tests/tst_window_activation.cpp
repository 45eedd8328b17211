// A later start brings the running launcher's window to the front, on real
// desktops running headless: sway (Wayland, run as a user other than root, as
// it must be) with the launcher running natively on Qt's Wayland plugin, and
// Xvfb with openbox (X11). Another program's window takes the focus first, as
// a window the user turned to would.
// A first start ends the desktop's startup sequence as its window shows,
// whichever of the two variables the desktop set, on GNOME's compositor
// (mutter, headless) and on X11, and leaves neither variable to the emulator
// started from its window.

#include "Instance.h"
#include "IsolatedUser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

constexpr uint NobodyId = 65534;
const QString LauncherAppId = QStringLiteral("org.kestrune.MirelvaLauncher");
const QString WaylandToken = QStringLiteral("XDG_ACTIVATION_TOKEN");
const QString X11StartupId = QStringLiteral("DESKTOP_STARTUP_ID");
// Debian's own, which has python3-gi.
const QString Python = QStringLiteral("/usr/bin/python3");

// The environment of a program shown on the given display, without the
// activation proofs of the test's own start.
QProcessEnvironment DisplayEnvironment(const IsolatedUser& user, const QString& platform)
{
    QProcessEnvironment environment = user.Environment();
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return environment;
}

// A program run for user (as that user when the folders were handed over)
// in environment; ended when this goes.
class Program final
{
public:
    Program(const IsolatedUser& user, const QProcessEnvironment& environment, const QString& program,
            const QStringList& arguments = {})
    {
        SetUpProgram(m_process, user, program, arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (m_process.waitForStarted(ProcessTimeoutMs))
            m_pid = m_process.processId();
    }
    Q_DISABLE_COPY_MOVE(Program)
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(ProcessTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // setpriv runs the program in its own process, so this is the program's.
    qint64 Pid() const { return m_pid; }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }
    QProcess& Process() { return m_process; }
    QByteArray Errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

// Runs a program to its end; its exit code and standard output.
Finished RunToEnd(const IsolatedUser& user, const QProcessEnvironment& environment, const QString& program,
                  const QStringList& arguments = {})
{
    QProcess process;
    SetUpProgram(process, user, program, arguments);
    process.setProcessEnvironment(environment);
    process.start();
    process.closeWriteChannel();
    return WaitUntilFinished(process);
}

// Asks until answer gives a value or the time is up.
template<typename Answer>
auto WaitFor(Answer answer, int timeoutMs = ProcessTimeoutMs) -> decltype(answer())
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        auto value = answer();
        if (value || deadline.hasExpired())
            return value;
        QThread::msleep(50);
    }
}

// Puts the launcher in the user's application folder with its default file
// and the recording stand-in emulator; the launcher's path, empty when that
// fails.
QString InstallLauncherWithEmulator(const IsolatedUser& user)
{
    const QString launcher = user.InstallProgram(QStringLiteral(MIRELVA_LAUNCHER), QStringLiteral("MirelvaLauncher"));
    const bool installed = !launcher.isEmpty()
        && !user.InstallProgram(QStringLiteral(RECORDING_EMULATOR), QStringLiteral("MirelvaEmu.exe")).isEmpty()
        && QFile::copy(QStringLiteral(MIRELVA_APP_DIR "/LauncherDefault.ini"),
                       user.AppDir() + QStringLiteral("/LauncherDefault.ini"));
    return installed ? launcher : QString();
}

// Whether the emulator has been started from the window.
bool EmulatorStarted(const IsolatedUser& user)
{
    return QFileInfo(user.AppDir() + QStringLiteral("/launches.txt")).size() > 0;
}

// The activation variables in the environment of the latest emulator started
// from the window.
QByteArrayList ActivationVariablesOfEmulator(const IsolatedUser& user)
{
    QFile file(user.AppDir() + QStringLiteral("/environment.txt"));
    QByteArrayList found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& variable : file.readAll().split('\n')) {
        if (variable.startsWith(WaylandToken.toLatin1() + '=') || variable.startsWith(X11StartupId.toLatin1() + '='))
            found.append(variable);
    }
    return found;
}

// sway on the headless back end, without input devices, for user: it runs
// as that user in the user's runtime folder. It focuses a window that asks
// to be activated with a valid token, as desktops that honour activation do
// (sway's default only marks it urgent).
class HeadlessSway final
{
public:
    explicit HeadlessSway(const IsolatedUser& user)
        : m_user(user)
    {
        const QString config = user.FilePath(QStringLiteral("sway.config"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write("xwayland disable\nfocus_on_window_activation focus\n") < 0 || !file.flush())
            return;
        QProcessEnvironment environment = DisplayEnvironment(user, QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_sway = std::make_unique<Program>(user, environment, QStringLiteral("sway"),
                                           QStringList{QStringLiteral("-c"), config});
        m_ready = WaitFor([this] {
            return !m_sway->IsRunning() || (!Socket(QStringLiteral("wayland-?")).isEmpty()
                                            && !Socket(QStringLiteral("sway-ipc.*.sock")).isEmpty());
        }) && m_sway->IsRunning();
    }

    bool IsReady() const { return m_ready; }
    QByteArray Errors() { return m_sway ? m_sway->Errors() : QByteArray("cannot write its configuration"); }

    // The environment of a native Wayland client of this compositor.
    QProcessEnvironment ClientEnvironment() const
    {
        QProcessEnvironment environment = DisplayEnvironment(m_user, QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QFileInfo(Socket(QStringLiteral("wayland-?"))).fileName());
        environment.insert(QStringLiteral("SWAYSOCK"), Socket(QStringLiteral("sway-ipc.*.sock")));
        return environment;
    }

    // The process ID behind the focused window, 0 when none has the focus;
    // nullopt when sway does not answer.
    std::optional<qint64> FocusedPid() const
    {
        const Finished tree = RunToEnd(m_user, ClientEnvironment(), QStringLiteral("swaymsg"),
                                       {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (tree.ExitCode != 0)
            return std::nullopt;
        return FocusedPidUnder(QJsonDocument::fromJson(tree.Output).object());
    }

    bool WaitUntilFocused(qint64 pid, int timeoutMs = ProcessTimeoutMs) const
    {
        return WaitFor([this, pid] { return FocusedPid() == pid; }, timeoutMs);
    }

private:
    static qint64 FocusedPidUnder(const QJsonObject& node)
    {
        if (node.value(QLatin1String("focused")).toBool())
            return node.value(QLatin1String("pid")).toInteger();
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
                if (const qint64 pid = FocusedPidUnder(child.toObject()))
                    return pid;
            }
        }
        return 0;
    }

    QString Socket(const QString& pattern) const
    {
        const QDir runtime(m_user.RuntimeDir());
        const QStringList names = runtime.entryList({pattern}, QDir::System);
        return names.isEmpty() ? QString() : runtime.filePath(names.first());
    }

    const IsolatedUser& m_user;
    std::unique_ptr<Program> m_sway;
    bool m_ready = false;
};

// Xvfb with openbox, for user.
class X11Desktop final
{
public:
    explicit X11Desktop(const IsolatedUser& user)
        : m_user(user)
    {
        m_server = std::make_unique<Program>(
            user, user.Environment(), QStringLiteral("Xvfb"),
            QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x900x24")});
        const QByteArray number = ReadOutputLine(m_server->Process()).trimmed();
        if (number.isEmpty())
            return;
        m_display = u':' + QString::fromLatin1(number);
        m_windowManager = std::make_unique<Program>(user, ClientEnvironment(), QStringLiteral("openbox"));
        m_ready = X11Window({QStringLiteral("wm"), QStringLiteral("30")}).ExitCode == 0;
    }

    bool IsReady() const { return m_ready; }
    QByteArray Errors() { return m_server->Errors() + (m_windowManager ? m_windowManager->Errors() : QByteArray()); }

    QProcessEnvironment ClientEnvironment() const
    {
        QProcessEnvironment environment = DisplayEnvironment(m_user, QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }

    // scripts/x11-window.py on this display.
    Finished X11Window(const QStringList& arguments) const
    {
        return RunToEnd(m_user, ClientEnvironment(), QStringLiteral(X11_WINDOW_SCRIPT), arguments);
    }

    qint64 ActivePid() const { return X11Window({QStringLiteral("active")}).Output.trimmed().toLongLong(); }

    bool WaitUntilActive(qint64 pid, int timeoutMs = ProcessTimeoutMs) const
    {
        return WaitFor([this, pid] { return ActivePid() == pid; }, timeoutMs);
    }

private:
    const IsolatedUser& m_user;
    std::unique_ptr<Program> m_server;
    std::unique_ptr<Program> m_windowManager;
    QString m_display;
    bool m_ready = false;
};

// GNOME's compositor, mutter, headless with one virtual monitor and without
// Xwayland, for user, on a session bus of its own, where it serves its
// remote-desktop interface. It logs what becomes of the desktop's startup
// sequences, which the busy cursor follows, and which window has the focus.
class HeadlessMutter final
{
public:
    explicit HeadlessMutter(const IsolatedUser& user)
        : m_user(user)
    {
        const QString busPath = user.RuntimeDir() + QStringLiteral("/bus");
        m_bus = std::make_unique<Program>(
            user, DisplayEnvironment(user, QStringLiteral("wayland")), QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:path=") + busPath});
        m_busAddress = QString::fromLatin1(ReadOutputLine(m_bus->Process()).trimmed());
        if (m_busAddress.isEmpty())
            return;
        QProcessEnvironment environment = DisplayEnvironment(user, QStringLiteral("wayland"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        environment.insert(QStringLiteral("MUTTER_DEBUG"), QStringLiteral("startup,focus"));
        m_mutter = std::make_unique<Program>(
            user, environment, QStringLiteral("mutter"),
            QStringList{QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                        QStringLiteral("--wayland-display=") + DisplayName, QStringLiteral("--virtual-monitor"),
                        QStringLiteral("1024x768")});
        m_ready = WaitFor([this] {
            return !m_mutter->IsRunning() || QFileInfo::exists(m_user.RuntimeDir() + u'/' + DisplayName);
        }) && m_mutter->IsRunning();
    }

    bool IsReady() const { return m_ready; }
    QByteArray Errors()
    {
        return m_bus->Errors() + (m_mutter ? m_mutter->Errors() : QByteArray("the session bus did not start"));
    }

    QProcessEnvironment ClientEnvironment() const
    {
        QProcessEnvironment environment = DisplayEnvironment(m_user, QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), DisplayName);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        return environment;
    }

    // A startup token for the application, as GNOME's dock asks for one when
    // the user starts a program: mutter opens a startup sequence for it. The
    // checks below expect one such sequence in mutter's life.
    QByteArray NewStartupToken(const QString& appId)
    {
        const Finished token
            = RunToEnd(m_user, ClientEnvironment(), QStringLiteral(WAYLAND_ACTIVATION_TOKEN), {appId});
        return token.ExitCode == 0 ? token.Output.trimmed() : QByteArray();
    }

    // Waits for the end of the startup sequence of the token: true
    // when a window completed it, false when mutter gave up on it after its
    // 15 seconds, nullopt when neither came.
    std::optional<bool> WaitUntilStartupEnds(const QByteArray& token)
    {
        // The busy cursor goes once no sequence is left.
        const bool ended = WaitForLog([](const QByteArray& log) {
            const qsizetype busy = log.indexOf("Setting busy cursor");
            return busy >= 0 && log.indexOf("Setting default cursor", busy) >= 0;
        });
        if (!ended)
            return std::nullopt;
        return !Log().contains("Timed out sequence " + token);
    }

    // Waits until a window has the keyboard focus, which comes after the
    // sequence ends: keys typed before would reach no window.
    bool WaitUntilAWindowIsFocused()
    {
        return WaitForLog([](const QByteArray& log) { return log.contains("* Focus --> W"); });
    }

    QByteArray Log() const { return m_log; }

private:
    static constexpr QLatin1String DisplayName{"wayland-mirelva"};

    // Waits until the log holds what found looks for; false when mutter
    // ended or the time is up first.
    template<typename Found>
    bool WaitForLog(Found found)
    {
        const QDeadlineTimer deadline(2 * ProcessTimeoutMs);
        for (;;) {
            m_log += m_mutter->Errors();
            if (found(m_log))
                return true;
            if (deadline.hasExpired() || !m_mutter->IsRunning())
                return false;
            m_mutter->Process().waitForReadyRead(100);
        }
    }

    const IsolatedUser& m_user;
    std::unique_ptr<Program> m_bus;
    std::unique_ptr<Program> m_mutter;
    QString m_busAddress;
    QByteArray m_log;
    bool m_ready = false;
};

// Mutter's remote-desktop keyboard (tests/mutter_keyboard.py), to type as
// the user does.
class RemoteKeyboard final
{
public:
    static constexpr const char* Shift = "ffe1";
    static constexpr const char* Alt = "ffe9";
    static constexpr const char* L = "6c";

    RemoteKeyboard(const IsolatedUser& user, const QProcessEnvironment& environment)
        : m_typist(user, environment, Python, {QStringLiteral(MUTTER_KEYBOARD)})
    {
        m_ready = ReadOutputLine(m_typist.Process()) == "ready";
    }

    bool IsReady() const { return m_ready; }
    QByteArray Errors() { return m_typist.Errors(); }

    // Presses the keys together, as a shortcut is typed.
    bool Press(const QByteArrayList& keys)
    {
        m_typist.Process().write(keys.join(' ') + '\n');
        return ReadOutputLine(m_typist.Process()) == "pressed";
    }

private:
    Program m_typist;
    bool m_ready = false;
};

} // namespace

class TestWindowActivation : public QObject
{
    Q_OBJECT

private slots:
    void waylandLaterStartBringsTheWindowToTheFront_data();
    void waylandLaterStartBringsTheWindowToTheFront();
    void x11LaterStartBringsTheWindowToTheFront_data();
    void x11LaterStartBringsTheWindowToTheFront();
    void gnomeFirstStartCompletesItsStartup_data();
    void gnomeFirstStartCompletesItsStartup();
    void x11FirstStartCompletesItsStartup_data();
    void x11FirstStartCompletesItsStartup();

private:
    void checkToolsAreInstalled(const QStringList& tools);
    void checkTokenClientIsBuilt();
};

void TestWindowActivation::checkToolsAreInstalled(const QStringList& tools)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QFAIL(qPrintable(tool + QStringLiteral(" is missing: scripts/install-dependencies.sh test installs it")));
    }
}

void TestWindowActivation::checkTokenClientIsBuilt()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(WAYLAND_ACTIVATION_TOKEN)),
             "the token client was not built: scripts/install-dependencies.sh test installs libwayland-dev and "
             "wayland-protocols");
}

void TestWindowActivation::waylandLaterStartBringsTheWindowToTheFront_data()
{
    QTest::addColumn<bool>("withToken");
    // The control: the compositor keeps the focus where it is for a start
    // that brings no token, which shows that the check can fail.
    QTest::newRow("without a token: the other window keeps the focus") << false;
    QTest::newRow("with the token the desktop gave the later start") << true;
}

// Fails on a launcher that sends an empty message: without the token it
// cannot take the focus, and the other window keeps it.
void TestWindowActivation::waylandLaterStartBringsTheWindowToTheFront()
{
    QFETCH(bool, withToken);
    checkToolsAreInstalled({QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("setpriv")});
    checkTokenClientIsBuilt();
    IsolatedUser user;
    QVERIFY(user.IsValid());
    // wlroots refuses to run as root; the compositor and its clients run as
    // another user, who owns the runtime folder they share.
    if (::geteuid() == 0)
        QVERIFY(user.HandOverTo(NobodyId));
    HeadlessSway sway(user);
    if (!sway.IsReady())
        QSKIP(qPrintable(QStringLiteral("sway cannot start on the headless back end here: ")
                         + QString::fromLocal8Bit(sway.Errors().right(600))));
    const QProcessEnvironment wayland = sway.ClientEnvironment();

    Program launcher(user, wayland, QStringLiteral(MIRELVA_LAUNCHER));
    QVERIFY2(sway.WaitUntilFocused(launcher.Pid()), launcher.Errors().constData());
    Program other(user, wayland, QStringLiteral(OTHER_WINDOW));
    QVERIFY2(sway.WaitUntilFocused(other.Pid()), other.Errors().constData());

    QProcessEnvironment laterStart = wayland;
    if (withToken) {
        // As a desktop's launcher does: it asks for a token naming the
        // program it starts, and starts it with the token in its environment.
        const Finished token = RunToEnd(user, wayland, QStringLiteral(WAYLAND_ACTIVATION_TOKEN), {LauncherAppId});
        QCOMPARE(token.ExitCode, 0);
        QVERIFY(!token.Output.trimmed().isEmpty());
        laterStart.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token.Output.trimmed()));
    }
    QCOMPARE(RunToEnd(user, laterStart, QStringLiteral(MIRELVA_LAUNCHER)).ExitCode, 0);

    if (withToken) {
        QVERIFY(sway.WaitUntilFocused(launcher.Pid()));
    } else {
        // Nothing comes to say that a refused request was handled: give it
        // time to arrive and be refused.
        QVERIFY(!sway.WaitUntilFocused(launcher.Pid(), 3000));
        QCOMPARE(sway.FocusedPid(), std::optional<qint64>(other.Pid()));
    }
    QVERIFY(launcher.IsRunning());
}

void TestWindowActivation::x11LaterStartBringsTheWindowToTheFront_data()
{
    QTest::addColumn<bool>("withStartupId");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("without a startup id") << false << false;
    QTest::newRow("with the startup id the desktop gave the later start") << true << false;
    QTest::newRow("minimised, with a startup id") << true << true;
}

// openbox activates a window that asks, with or without a startup id, and
// brings a minimised one back: the window comes to the front either way, as
// it did before startup ids were passed on. Window managers that keep focus from being stolen compare the
// request's time with the user's last use of the focused window, so with a
// startup id the request must carry the time of the click that started the
// later start; and the desktop's launch feedback for that start ends. Fails
// on a launcher that sends an empty message: no request carries that time.
void TestWindowActivation::x11LaterStartBringsTheWindowToTheFront()
{
    QFETCH(bool, withStartupId);
    QFETCH(bool, minimised);
    checkToolsAreInstalled({QStringLiteral("Xvfb"), QStringLiteral("openbox")});
    IsolatedUser user;
    QVERIFY(user.IsValid());
    X11Desktop desktop(user);
    if (!desktop.IsReady())
        QSKIP(qPrintable(QStringLiteral("Xvfb with openbox cannot start here: ")
                         + QString::fromLocal8Bit(desktop.Errors().right(600))));
    const QProcessEnvironment x11 = desktop.ClientEnvironment();

    Program launcher(user, x11, QStringLiteral(MIRELVA_LAUNCHER));
    QVERIFY2(desktop.WaitUntilActive(launcher.Pid()), launcher.Errors().constData());
    Program other(user, x11, QStringLiteral(OTHER_WINDOW));
    QVERIFY2(desktop.WaitUntilActive(other.Pid()), other.Errors().constData());
    const QStringList launcherShown{QStringLiteral("shown"), QString::number(launcher.Pid())};
    if (minimised) {
        QCOMPARE(desktop.X11Window({QStringLiteral("iconify"), QString::number(launcher.Pid())}).ExitCode, 0);
        QVERIFY(WaitFor([&] { return desktop.X11Window(launcherShown).Output.trimmed() == "0"; }));
    }

    Program requests(user, x11, QStringLiteral(X11_WINDOW_SCRIPT), {QStringLiteral("requests"), QStringLiteral("20")});
    QCOMPARE(ReadOutputLine(requests.Process()), QByteArray("ready"));
    QProcessEnvironment laterStart = x11;
    const QByteArray clickTime = desktop.X11Window({QStringLiteral("time")}).Output.trimmed();
    QVERIFY(clickTime.toUInt() > 0);
    // Long enough to take several pieces of a startup message.
    const QByteArray startupId = "mirelva-launcher-test-host-4242-0-desktop-launcher_TIME" + clickTime;
    if (withStartupId)
        laterStart.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
    QCOMPARE(RunToEnd(user, laterStart, QStringLiteral(MIRELVA_LAUNCHER)).ExitCode, 0);

    QVERIFY(desktop.WaitUntilActive(launcher.Pid()));
    QCOMPARE(desktop.X11Window(launcherShown).Output.trimmed(), QByteArray("1"));
    if (withStartupId) {
        // The request at the click's time, and the end of the desktop's
        // launch feedback for that start.
        QByteArrayList expected{QByteArray::number(launcher.Pid()) + " 1 " + clickTime,
                                "startup remove: ID=" + startupId};
        QByteArrayList seen;
        while (!expected.isEmpty()) {
            const QByteArray line = ReadOutputLine(requests.Process());
            QVERIFY2(!line.isNull(), qPrintable("still missing: " + expected.join(", ") + "; seen: " + seen.join(", ")));
            expected.removeOne(line);
            seen.append(line);
        }
    }
    QVERIFY(launcher.IsRunning());
}

void TestWindowActivation::gnomeFirstStartCompletesItsStartup_data()
{
    QTest::addColumn<bool>("launcher");
    QTest::addColumn<QStringList>("variables");
    // The control, first: Qt completes the sequence of a plain window given
    // XDG_ACTIVATION_TOKEN, which shows that mutter takes the token and that
    // the check sees the sequence end before mutter's timeout.
    QTest::newRow("the control: a plain window given XDG_ACTIVATION_TOKEN") << false << QStringList{WaylandToken};
    QTest::newRow("given XDG_ACTIVATION_TOKEN") << true << QStringList{WaylandToken};
    QTest::newRow("given only DESKTOP_STARTUP_ID, as GNOME's dock does") << true << QStringList{X11StartupId};
    QTest::newRow("given both") << true << QStringList{WaylandToken, X11StartupId};
}

// A start from GNOME's dock: a key press, then a token for the launcher and
// the launcher started with it. Fails on a launcher that leaves a token
// given only as DESKTOP_STARTUP_ID unused (mutter's busy cursor then stays
// for its 15 seconds), and on one that leaves either variable to the
// emulator started from its window (with Alt+L).
void TestWindowActivation::gnomeFirstStartCompletesItsStartup()
{
    QFETCH(bool, launcher);
    QFETCH(QStringList, variables);
    checkToolsAreInstalled({QStringLiteral("mutter"), QStringLiteral("dbus-daemon"), Python,
                            QStringLiteral("setpriv")});
    checkTokenClientIsBuilt();
    IsolatedUser user;
    QVERIFY(user.IsValid());
    const QString launcherPath = InstallLauncherWithEmulator(user);
    QVERIFY(!launcherPath.isEmpty());
    // As on a desktop, the compositor runs as the user, not as root.
    if (::geteuid() == 0)
        QVERIFY(user.HandOverTo(NobodyId));
    HeadlessMutter mutter(user);
    if (!mutter.IsReady())
        QSKIP(qPrintable(QStringLiteral("mutter cannot start headless here: ")
                         + QString::fromLocal8Bit(mutter.Errors().right(600))));
    const QProcessEnvironment wayland = mutter.ClientEnvironment();
    RemoteKeyboard keyboard(user, wayland);
    QVERIFY2(keyboard.IsReady(), keyboard.Errors().constData());
    QVERIFY(keyboard.Press({RemoteKeyboard::Shift}));

    const QByteArray token = mutter.NewStartupToken(LauncherAppId);
    QVERIFY(!token.isEmpty());
    QProcessEnvironment start = wayland;
    for (const QString& variable : variables)
        start.insert(variable, QString::fromLatin1(token));
    QElapsedTimer sinceStart;
    sinceStart.start();
    Program started(user, start, launcher ? launcherPath : QStringLiteral(OTHER_WINDOW));
    const std::optional<bool> completed = mutter.WaitUntilStartupEnds(token);
    QVERIFY2(completed.has_value(), (mutter.Log() + started.Errors()).constData());
    qInfo("the startup sequence ended %lld ms after the start", sinceStart.elapsed());
    QVERIFY2(*completed, "mutter timed the startup sequence out: nothing completed it");
    if (!launcher)
        return;

    QVERIFY2(mutter.WaitUntilAWindowIsFocused(), mutter.Log().constData());
    // Typed again while no emulator starts: keys typed while the window is
    // still being made active can be lost.
    QVERIFY2(WaitFor([&] {
                 return keyboard.Press({RemoteKeyboard::Alt, RemoteKeyboard::L})
                     && WaitFor([&user] { return EmulatorStarted(user); }, 1000);
             }),
             started.Errors().constData());
    const QByteArrayList inherited = ActivationVariablesOfEmulator(user);
    QVERIFY2(inherited.isEmpty(), inherited.join(", ").constData());
    QVERIFY(started.IsRunning());
}

void TestWindowActivation::x11FirstStartCompletesItsStartup_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("given DESKTOP_STARTUP_ID, as X11 desktops do") << QStringList{X11StartupId};
    QTest::newRow("given only XDG_ACTIVATION_TOKEN, as Wayland desktops may under Xwayland")
        << QStringList{WaylandToken};
    QTest::newRow("given both") << QStringList{WaylandToken, X11StartupId};
}

// The desktop's launch feedback for the first start ends with the message
// that removes its startup id, once the window shows. Fails on a launcher
// that leaves a proof given only as XDG_ACTIVATION_TOKEN unused, and on one
// that leaves either variable to the emulator started from its window.
void TestWindowActivation::x11FirstStartCompletesItsStartup()
{
    QFETCH(QStringList, variables);
    checkToolsAreInstalled({QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xdotool")});
    IsolatedUser user;
    QVERIFY(user.IsValid());
    const QString launcherPath = InstallLauncherWithEmulator(user);
    QVERIFY(!launcherPath.isEmpty());
    X11Desktop desktop(user);
    if (!desktop.IsReady())
        QSKIP(qPrintable(QStringLiteral("Xvfb with openbox cannot start here: ")
                         + QString::fromLocal8Bit(desktop.Errors().right(600))));
    const QProcessEnvironment x11 = desktop.ClientEnvironment();

    Program requests(user, x11, QStringLiteral(X11_WINDOW_SCRIPT), {QStringLiteral("requests"), QStringLiteral("20")});
    QCOMPARE(ReadOutputLine(requests.Process()), QByteArray("ready"));
    const QByteArray startupId
        = "mirelva-launcher-test-first-start_TIME" + desktop.X11Window({QStringLiteral("time")}).Output.trimmed();
    QProcessEnvironment start = x11;
    for (const QString& variable : variables)
        start.insert(variable, QString::fromLatin1(startupId));
    Program launcher(user, start, launcherPath);
    const QByteArray removed = "startup remove: ID=" + startupId;
    QByteArrayList seen;
    while (!seen.contains(removed)) {
        const QByteArray line = ReadOutputLine(requests.Process());
        QVERIFY2(!line.isNull(), qPrintable("no removal of the startup id; seen: " + seen.join(", ")));
        seen.append(line);
    }

    QVERIFY2(desktop.WaitUntilActive(launcher.Pid()), launcher.Errors().constData());
    QCOMPARE(RunToEnd(user, x11, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+l")}).ExitCode,
             0);
    QVERIFY2(WaitFor([&user] { return EmulatorStarted(user); }), launcher.Errors().constData());
    const QByteArrayList inherited = ActivationVariablesOfEmulator(user);
    QVERIFY2(inherited.isEmpty(), inherited.join(", ").constData());
    QVERIFY(launcher.IsRunning());
}

QTEST_GUILESS_MAIN(TestWindowActivation)
#include "tst_window_activation.moc"
