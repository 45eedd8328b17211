#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A user of one test's own: temporary home, data and runtime folders, an
// application folder, and the environment that points a child program at
// them, so that nothing a test runs reaches the real user's files.
//
// Windows takes the data folder from the user's profile, not from the
// environment, so there the data and runtime folders are the profile's own,
// emptied of the launcher's files when a user is made; that is allowed only
// in a profile that is thrown away after the test (scripts/wine-run.sh makes
// one for every run), and only one such user exists at a time.
class IsolatedUser final
{
public:
    IsolatedUser();
    Q_DISABLE_COPY_MOVE(IsolatedUser)

    bool IsValid() const { return m_valid; }

    // A path inside this user's own temporary folder, beside the folders below.
    QString FilePath(const QString& relative) const { return m_root.filePath(relative); }
    QString HomeDir() const;
    QString DataDir() const;    // XDG_DATA_HOME; on Windows %LOCALAPPDATA%
    QString RuntimeDir() const; // XDG_RUNTIME_DIR, private to its owner as it must be; on Windows the launcher's own
    // Blanks, double quotes (where file names may hold them) and an
    // apostrophe: paths made from it must reach the system as they are,
    // never taken apart as command text.
    QString AppDir() const;
    QString UserConfigDir() const; // where the launcher keeps Launcher.ini
    QString UserConfigPath(const QString& name = QStringLiteral("Launcher.ini")) const;

    // The system environment with the folders above and the offscreen platform.
    QProcessEnvironment Environment() const;
    // Points this process's own data location at the folders above.
    void UseInThisProcess() const;

    // Copies a program into the application folder under the given name
    // and returns its new path; empty when that fails.
    QString InstallProgram(const QString& program, const QString& name) const;

    // The entries of the runtime folder, and the one matching pattern (or
    // an empty string when there is none or more than one).
    QStringList RuntimeEntries() const;
    QString RuntimeFile(const QString& pattern) const;
    // Where the first instance listens: its socket in the runtime folder, or
    // on Windows the named pipe whose name it wrote beside its lock file;
    // empty while there is no such socket or pipe.
    QString ServerPath() const;
    // The process ID written in the instance lock; 0 while there is none.
    qint64 LockHolder() const;

#ifdef Q_OS_UNIX
    // Hands the home, runtime and application folders over to another user,
    // who then owns them; programs run as that user (see SetUpProgram) use
    // them.
    bool HandOverTo(uint userId);
    std::optional<uint> Owner() const { return m_owner; }
#endif

private:
    QTemporaryDir m_root;
    std::optional<uint> m_owner;
    bool m_valid = false;
};
