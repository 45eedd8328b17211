/*
 * Runs the programs of the single-instance tests as child processes and reads what they print.
 * SetUpProgram builds each child's environment and command line, and ReadOutputLine and
 * WaitUntilFinished bound every read and wait by ProcessTimeoutMs. RunLaterStart runs one short
 * later start to its end, and WaitUntilServing repeats it until one is answered. Instance owns one
 * long-running child. It keeps the child's pid so it can stop, continue, signal or kill it, and
 * its destructor resumes the child before ending it.
 */
#include "Instance.h"

#include "MessageFrame.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <signal.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Stops or resumes every thread of a process, as SIGSTOP and SIGCONT do;
// ntdll's calls, which Windows has no documented equivalent of.
bool SuspendOrResume(qint64 pid, const char* call)
{
    using Function = LONG(NTAPI*)(HANDLE);
    // GetProcAddress gives null when ntdll has no such call, which the check below turns into a
    // false result.
    const auto function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), call)));
    const HANDLE process = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, static_cast<DWORD>(pid));
    if (!function || !process)
        return false;
    // The call returns an NTSTATUS, whose non-negative values mean success.
    const bool done = function(process) >= 0;
    CloseHandle(process);
    return done;
}
#endif

} // namespace

void SetUpProgram(QProcess& process, const IsolatedUser& user, const QString& program, const QStringList& arguments,
                  const EnvironmentChanges& changes)
{
    QProcessEnvironment environment = user.Environment();
    for (const QString& change : changes) {
        // An entry "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the
        // first '=', so "A=b=c" sets A to "b=c".
        const qsizetype equals = change.indexOf(u'=');
        if (equals < 0)
            environment.remove(change);
        else
            environment.insert(change.left(equals), change.mid(equals + 1));
    }
    process.setProcessEnvironment(environment);
    // Standard error goes straight to the test's own output, leaving standard output to the line
    // readers.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProgram(program);
    process.setArguments(arguments);
#ifdef Q_OS_UNIX
    // Only when the user has an owner id does the child run as that id, used for both the real
    // user and group. The program then becomes setpriv's argument.
    if (!user.Owner())
        return;
    const QString id = QString::number(*user.Owner());
    process.setProgram(QStringLiteral("setpriv"));
    process.setArguments(QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                     QStringLiteral("--clear-groups"), program}
                         + arguments);
#endif
}

QByteArray ReadOutputLine(QProcess& process)
{
    // One deadline covers the whole line, so a child printing a line in many small pieces cannot
    // stretch the wait. On a time-out the result is a null array, which WaitForMessage checks for.
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
    // canReadLine guarantees a newline in the buffer, so the last byte read is '\n'.
    QByteArray line = process.readLine().chopped(1);
    // Windows programs end their lines in CR LF.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray FrameHeader(quint32 announcedSize)
{
    // An empty message is encoded only to get a well-formed header. The four bytes from offset 4
    // are then overwritten, so a test can announce a size that no payload follows.
    QByteArray header = singleinstance::frame::Encode(QString()).value();
    qToBigEndian(announcedSize, header.data() + 4);
    return header;
}

Finished WaitUntilFinished(QProcess& process)
{
    // waitForFinished() fails for a process that has already finished.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(ProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash or a kill by signal counts as -1. A time-out returns the default Finished instead.
    const int exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {exitCode, process.readAllStandardOutput()};
}

Finished RunLaterStart(const QString& program, const IsolatedUser& user, const QStringList& arguments,
                       const EnvironmentChanges& changes)
{
    QProcess process;
    SetUpProgram(process, user, program, arguments, changes);
    QElapsedTimer clock;
    clock.start();
    process.start();
    // With its input closed, a later start that goes on as the first instance quits at once, as
    // the probe does when stdin ends.
    process.closeWriteChannel();
    Finished finished = WaitUntilFinished(process);
    // The time runs from the start to the exit, or to the kill on a time-out.
    finished.ElapsedMs = clock.elapsed();
    return finished;
}

bool WaitUntilServing(const QString& launcher, const IsolatedUser& user, const EnvironmentChanges& changes)
{
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!deadline.hasExpired()) {
        // A later start that is not answered in time exits 1: try again.
        if (user.LockHolder() != 0 && RunLaterStart(launcher, user, {}, changes).ExitCode == 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

Instance::Instance(Kind kind, const QString& program, const IsolatedUser& user, const EnvironmentChanges& changes)
    : m_kind(kind)
    , m_user(user)
{
    SetUpProgram(m_process, user, program, {}, changes);
    m_clock.start();
    m_process.start();
    // Kept, as QProcess forgets the ID once the process has finished.
    if (m_process.waitForStarted(ProcessTimeoutMs))
        m_pid = m_process.processId();
}

Instance::~Instance()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped child could not act on closed input or a terminate request, so it is resumed
    // first.
    Continue();
    // The probe quits when its input closes; the launcher saves and quits
    // on SIGTERM (on Windows, when asked to close its window).
    if (m_kind == Kind::Probe)
        m_process.closeWriteChannel();
    else
        m_process.terminate();
    if (!m_process.waitForFinished(ProcessTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

#ifdef Q_OS_UNIX
void Instance::SendSignal(int number)
{
    // Only while QProcess still reports the child running, so the kept pid is not signalled after
    // the child has exited.
    if (m_pid > 0 && IsRunning())
        ::kill(static_cast<pid_t>(m_pid), number);
}
#endif

void Instance::Stop()
{
#ifdef Q_OS_WIN
    if (m_pid > 0 && IsRunning())
        SuspendOrResume(m_pid, "NtSuspendProcess");
#else
    SendSignal(SIGSTOP);
#endif
}

void Instance::Continue()
{
#ifdef Q_OS_WIN
    if (m_pid > 0 && IsRunning())
        SuspendOrResume(m_pid, "NtResumeProcess");
#else
    SendSignal(SIGCONT);
#endif
}

void Instance::Kill()
{
#ifdef Q_OS_WIN
    m_process.kill();
#else
    SendSignal(SIGKILL);
#endif
}

bool Instance::IsFirstProbe()
{
    // Only the child's first line of output is read and compared.
    return ReadOutputLine(m_process) == "first";
}

bool Instance::WaitUntilFirst()
{
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!deadline.hasExpired()) {
        // The lock comes first, the socket right after it (on Windows a named
        // pipe, which leaves no file).
        if (m_pid > 0 && m_user.LockHolder() == m_pid && !m_user.ServerPath().isEmpty()) {
            m_firstAfterMs = m_clock.elapsed();
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // A 10 ms pause that also returns early when the child exits.
        m_process.waitForFinished(10);
    }
    return false;
}

bool Instance::Quit()
{
    m_process.closeWriteChannel();
    // True only for a normal exit with code 0 within the time-out.
    return m_process.waitForFinished(ProcessTimeoutMs) && m_process.exitStatus() == QProcess::NormalExit
        && m_process.exitCode() == 0;
}

bool Instance::StartClosing()
{
    m_process.closeWriteChannel();
    return ReadOutputLine(m_process) == "closing";
}

int Instance::ExitCode()
{
    return WaitUntilFinished(m_process).ExitCode;
}

bool Instance::WaitUntilKilled()
{
    // QProcess reports death by a signal or by TerminateProcess as CrashExit.
    return m_process.waitForFinished(ProcessTimeoutMs) && m_process.exitStatus() == QProcess::CrashExit;
}

QString Instance::NextMessage(QByteArray* windowState)
{
    // The probe prints a message line followed by a window line. A missing or malformed line
    // leaves an empty state and the "<no message>" text.
    const QByteArray line = ReadOutputLine(m_process);
    const QByteArray window = ReadOutputLine(m_process);
    if (windowState)
        *windowState = window.startsWith("window:") ? window.mid(7) : QByteArray();
    return line.startsWith("message:") ? QString::fromUtf8(line.mid(8)) : QStringLiteral("<no message>");
}

bool Instance::WaitForMessage(const QString& text)
{
    // Every line is read within the output time-out, or this ends.
    for (;;) {
        // Lines that are not the wanted message are skipped, so earlier messages do not end the
        // wait.
        const QByteArray line = ReadOutputLine(m_process);
        if (line.isNull())
            return false;
        if (line == "message:" + text.toUtf8())
            return true;
    }
}
