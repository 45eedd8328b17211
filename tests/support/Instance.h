#pragma once

// Real programs started as single instances for one isolated user: the
// single-instance probe (which reports on its standard output) or the
// launcher itself.

#include "IsolatedUser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

// Generous, for a loaded machine; only the stopped-instance tests measure time.
constexpr int ProcessTimeoutMs = 30000;

// Variables set for one program on top of the user's environment, as
// "NAME=value"; a bare "NAME" removes the variable.
using EnvironmentChanges = QStringList;

// Sets a process up to run program with arguments for user: as that user
// through setpriv when the user's folders were handed to another.
void SetUpProgram(QProcess& process, const IsolatedUser& user, const QString& program,
                  const QStringList& arguments = {}, const EnvironmentChanges& changes = {});

// The next line of output without its newline; a null array when none came.
QByteArray ReadOutputLine(QProcess& process);

// A frame header announcing announcedSize bytes of message.
QByteArray FrameHeader(quint32 announcedSize);

struct Finished
{
    int ExitCode = -1; // -1 when it crashed or did not finish in time
    QByteArray Output;
    qint64 ElapsedMs = 0;
};

// Waits for a started process to end; kills it when it does not in time.
Finished WaitUntilFinished(QProcess& process);

// Runs a later start of program to its end. The probe, which quits when its
// input closes, then quits at once when it wrongly took the first role.
Finished RunLaterStart(const QString& program, const IsolatedUser& user, const QStringList& arguments = {},
                       const EnvironmentChanges& changes = {});

// Waits until the launcher that was started for user serves later starts:
// a later start that exits 0 was handed over to it. Only starts once the
// first holds the lock, so that no later start can take the first role.
// The later starts get the same changes as the launcher, so that they belong
// to its session (its display, say).
bool WaitUntilServing(const QString& launcher, const IsolatedUser& user, const EnvironmentChanges& changes = {});

// A started program meant to become the first instance. It is ended when
// this goes, even one that was stopped.
class Instance final
{
public:
    enum class Kind { Probe, Launcher };

    Instance(Kind kind, const QString& program, const IsolatedUser& user, const EnvironmentChanges& changes = {});
    Q_DISABLE_COPY_MOVE(Instance)
    ~Instance();

    qint64 Pid() const { return m_pid; }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }
#ifdef Q_OS_UNIX
    void SendSignal(int number);
#endif
    // Stops every thread of the process (SIGSTOP), lets it go on (SIGCONT),
    // or ends it at once (SIGKILL); on Windows through the system's calls
    // of the same effect.
    void Stop();
    void Continue();
    void Kill();

    // The probe only: whether it reported that it took the first role.
    bool IsFirstProbe();
    // True once this process holds the instance lock and its socket is
    // there; false when it exited (see ExitCode()) or did not get that far
    // in time.
    bool WaitUntilFirst();
    // From the start of the process until WaitUntilFirst() saw it first.
    qint64 FirstAfterMs() const { return m_firstAfterMs; }

    // The probe quits when its input closes; true once it exited cleanly.
    bool Quit();
    // The probe only: closes its input and returns once it reported that its
    // event loop has ended; it exits in its own time (see ExitCode()).
    bool StartClosing();
    int ExitCode();
    bool WaitUntilKilled();

    // The probe only: the text of the next message it received; sets
    // windowState to the state of its window after handling it.
    QString NextMessage(QByteArray* windowState = nullptr);
    // The probe only: skips the messages it received until this one.
    bool WaitForMessage(const QString& text);

private:
    const Kind m_kind;
    const IsolatedUser& m_user;
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_pid = 0;
    qint64 m_firstAfterMs = -1;
};
