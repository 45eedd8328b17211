#pragma once

#include "InstancePaths.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;
class QWidget;

namespace singleinstance {
class MessageServer;
}

// Three calls keep the lowerCamel names of the Qt-style single-application
// interface this class stands in for: isRunning, sendMessage and
// setActivationWindow. Everything else is named as in the rest of the program.
//
// An application object that knows whether another instance is already
// running in the same session of the same user, and lets a later start hand
// that instance a message instead of opening a second window.
//
// What makes two starts one instance is the file they would both write (the
// user's settings), whichever copy of the program, in whichever folder, is
// started; and the session: the desktop's display, or the login session
// where there is none (see singleinstance::SessionIdentity). Each session of
// a user gets an instance of its own.
//
// The first start holds a lock file and, once its event loop first has
// nothing to do (on Windows, once its window has been painted), listens on a
// local socket (on Windows a named pipe under a random name), both in the
// user's own private folder.
// A later start connects, sends its message and counts it delivered only once
// the running instance has acknowledged it. The running instance stops
// listening as soon as it starts to close (the event loop has ended) and holds
// the lock until it has gone. A later start that finds nobody listening
// tries again within its time: it is handed over once the first start
// listens, or becomes the first once the lock is free.
class SingleApplication final : public QApplication
{
    Q_OBJECT

public:
    // sharedFile is the file that instances would otherwise both write: every
    // start naming the same file in the same session is the same instance.
    // Decides isRunning() at once; the first start never waits.
    SingleApplication(const QString& sharedFile, int& argc, char** argv);
    Q_DISABLE_COPY_MOVE(SingleApplication)
    ~SingleApplication() override;

    // True when another instance holds the lock, so this start is a later one.
    bool isRunning() const;

    // From a later start: delivers message to the running instance within
    // timeout milliseconds, covering connecting, writing and the answer.
    // Returns true only when the running instance acknowledged the message.
    // When the running instance closes meanwhile, or the lock turns out to
    // have been left behind (see singleinstance::LockFileSighting), this start
    // takes its place: it returns false and isRunning() turns false, so the
    // caller goes on as the first instance.
    bool sendMessage(const QString& message, int timeout = 5000);

    // In the running instance: the window to bring to the front whenever a
    // message arrives, if activateOnMessage is set.
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);

signals:
    void MessageReceived(const QString& message);

private:
    bool TryToBecomeFirst();
    void ListenForLaterStarts();
    void StartListening();
    void StopListening();
    void HandleMessage(const QString& message);

    std::optional<singleinstance::InstancePaths> m_paths;
    // Declared before the server so that the server is closed, and its socket
    // file removed, before the lock is released for the next instance.
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<singleinstance::MessageServer> m_server;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
    bool m_running = false;
    // Set once closing has started: the server is not opened after that.
    bool m_closing = false;
};
