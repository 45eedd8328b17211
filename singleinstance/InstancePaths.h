#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace singleinstance {

// Where the instances of one user's session meet: a lock file that the first
// instance holds and the server it listens on. Both live in a folder of the
// user's: the runtime folder, checked to be the user's and writable by no
// one else; on Windows the local application data, left to the profile's
// default permissions (the user, administrators and the system). They are
// named after a short hash of the instance key, which keeps the
// socket path short. The key is the file the instances would otherwise both
// write (whichever copy of the program runs), the user and the session, so
// that every copy of the program hands over to the one running in the same
// session and each session of the user gets its own.
//
// On Windows the pipe of the first instance carries a random part besides
// the key, which it keeps in ServerNameFile; another user who is not an
// administrator can neither guess that name nor read it from that folder.
struct InstancePaths
{
    QString LockFile;
#ifdef Q_OS_WIN
    QString ServerNameFile;
#else
    QString Server; // the socket
#endif
};

// A path in the form that tells files apart: the file a save would write
// (symbolic links to it followed), with symbolic links resolved as far as the
// path exists; on Windows also the long form, upper-cased, since Windows
// finds a file under its short name and in any letter case. The same before
// and after the file is first written.
QString ComparableFilePath(const QString& path);

// The desktop session the instance shows on, as it goes into the key.
// Where the platform shows windows on a desktop, the desktop's display is the
// session: the Wayland display where there is one (an X11 program there runs
// on the same desktop through Xwayland), or else the X11 display, screen
// number aside. Without a display (offscreen and the like) it is the login
// session, XDG_SESSION_ID, or the user's whole runtime folder where that is
// not set. XDG_SESSION_ID is not used beside a display: programs started by
// the user's service manager (which serves every session of the user) lack
// it, so it would split one desktop in two. On Windows the arguments are
// ignored: it is the login session's number.
QString SessionIdentity(const QString& platformName, const QProcessEnvironment& environment);

// Empty when there is no runtime folder that only this user can write to
// (on Windows: when the local application data cannot be had or its folder
// made); the program then runs without single-instance support.
std::optional<InstancePaths> FindInstancePaths(const QString& sharedFile, const QString& session);

// Where a later start finds the running instance: the socket, or on Windows
// the pipe name the first instance wrote; empty when there is none (yet).
QString ServerToConnectTo(const InstancePaths& paths);

// In the first instance, which holds the lock: the server to listen on. On
// Windows a fresh pipe name, written for later starts to find; empty when
// that cannot be written.
QString ServerToListenOn(const InstancePaths& paths);

// In the first instance, once it has stopped listening.
void ForgetServer(const InstancePaths& paths);

} // namespace singleinstance
