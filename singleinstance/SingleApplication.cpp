#include "SingleApplication.h"

#include "InstancePaths.h"
#include "LockFileSighting.h"
#include "MessageClient.h"
#include "MessageFrame.h"
#include "MessageServer.h"
#include "WindowActivation.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>
#include <QWidget>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// How long a later start pauses between looking for a server to hand over to
// and for a free lock.
constexpr qint64 RetryMs = 25;

// Windows only lets a process take the foreground if the foreground process
// allows it, so the later start passes its right on before sending.
void AllowRunningInstanceToActivate([[maybe_unused]] const QLockFile& lock)
{
#ifdef Q_OS_WIN
    qint64 pid = 0;
    QString hostName;
    QString appName;
    const bool known = lock.getLockInfo(&pid, &hostName, &appName) && pid > 0;
    AllowSetForegroundWindow(known ? static_cast<DWORD>(pid) : ASFW_ANY);
#endif
}

// Windows keeps a lock file open, and so undeletable, for as long as its
// holder lives: a lock file that can be deleted was left by a launcher that
// has gone, even when a process of the same name now has its process ID
// (which QLockFile would take for the holder).
bool TakeOverAbandonedLock([[maybe_unused]] QLockFile& lock)
{
#ifdef Q_OS_WIN
    return lock.error() == QLockFile::LockFailedError && lock.removeStaleLockFile() && lock.tryLock(0);
#else
    return false;
#endif
}

} // namespace

SingleApplication::SingleApplication(const QString& sharedFile, int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Decided once the platform is up, as its name tells which display the
    // windows will show on.
    m_paths = singleinstance::FindInstancePaths(
        sharedFile, singleinstance::SessionIdentity(platformName(), QProcessEnvironment::systemEnvironment()));
    if (!m_paths) {
        qWarning("SingleApplication: no private runtime folder; running without single-instance support");
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_paths->LockFile);
    // Age alone never makes the lock stale: only a holder that has died.
    m_lock->setStaleLockTime(0);
    if (TryToBecomeFirst())
        return;
    m_running = m_lock->error() == QLockFile::LockFailedError;
    if (!m_running)
        qWarning("SingleApplication: cannot create %ls; running without single-instance support",
                 qUtf16Printable(m_paths->LockFile));
}

SingleApplication::~SingleApplication()
{
    StopListening();
}

bool SingleApplication::isRunning() const
{
    return m_running;
}

bool SingleApplication::sendMessage(const QString& message, int timeout)
{
    if (!m_running)
        return false;
    const QDeadlineTimer deadline(qMax(timeout, 0));
    const singleinstance::LockFileSighting lockAtStart(m_paths->LockFile);
    const std::optional<QByteArray> frame = singleinstance::frame::Encode(message);
    if (!frame)
        return false;

    AllowRunningInstanceToActivate(*m_lock);
    for (;;) {
        const singleinstance::Delivery delivery =
            singleinstance::DeliverFrame(singleinstance::ServerToConnectTo(*m_paths), *frame, deadline);
        if (delivery == singleinstance::Delivery::Delivered)
            return true;
        // Nobody listens: the running instance is closing (or still starting).
        // Once it has gone, its lock is free for this start.
        if (delivery == singleinstance::Delivery::Refused && TryToBecomeFirst()) {
            m_running = false;
            return false;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(qMin(RetryMs, deadline.remainingTime())));
    }
    // Nobody answered for the whole time. A lock file that names no owner and
    // stayed the same, held by nobody, all along was left behind: this start
    // removes it and becomes the first. Any other lock may be a live one
    // (QLockFile itself takes over those whose owner has died), or a new one
    // that another start has just created and not yet locked.
    if (lockAtStart.RemoveIfLeftBehind() && TryToBecomeFirst())
        m_running = false;
    return false;
}

void SingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

bool SingleApplication::TryToBecomeFirst()
{
    if (!m_lock->tryLock(0) && !TakeOverAbandonedLock(*m_lock))
        return false;
    ListenForLaterStarts();
    return true;
}

void SingleApplication::ListenForLaterStarts()
{
    // Opening the server costs tens of milliseconds on Windows (a named pipe
    // that only this user may reach), more than the rest of the start before
    // the window shows. So it waits until the event loop first has nothing
    // left to do: with a window shown, on Windows that is once the window has
    // been painted and its pixels handed on, since the system hands out the
    // paint message before it lets the queue run empty. Later starts made
    // meanwhile find nobody listening and try again within their time, as
    // they do while a launcher is closing.
    connect(eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock, this, &SingleApplication::StartListening,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Closing starts when the event loop ends; what follows (saving, above
    // all) may take a while. A later start must not take a server that no
    // longer answers for a running instance: it waits for the lock instead.
    connect(this, &QCoreApplication::aboutToQuit, this, &SingleApplication::StopListening, Qt::UniqueConnection);
}

void SingleApplication::StartListening()
{
    // Closing may have started before the event loop ever had nothing to do.
    if (m_closing || m_server)
        return;
    const QString serverName = singleinstance::ServerToListenOn(*m_paths);
    auto server = std::make_unique<singleinstance::MessageServer>();
    if (serverName.isEmpty() || !server->Listen(serverName)) {
        qWarning("SingleApplication: cannot listen on %ls (%ls); running without single-instance support",
                 qUtf16Printable(serverName), qUtf16Printable(server->ErrorString()));
        singleinstance::ForgetServer(*m_paths);
        // Held without a listener, the lock would only make later starts wait.
        m_lock->unlock();
        return;
    }
    connect(server.get(), &singleinstance::MessageServer::MessageReceived, this, &SingleApplication::HandleMessage);
    m_server = std::move(server);
}

void SingleApplication::StopListening()
{
    m_closing = true;
    if (!m_server)
        return;
    m_server.reset();
    singleinstance::ForgetServer(*m_paths);
}

void SingleApplication::HandleMessage(const QString& message)
{
    emit MessageReceived(message);
    // The launcher's later starts send their activation token or startup id
    // (empty when they had none); BringToFront() ignores what is not one.
    if (m_activateOnMessage && m_activationWindow)
        singleinstance::BringToFront(*m_activationWindow, message);
}
