/*
 * Builds a throwaway user inside one temporary folder and gives out its paths, an environment that
 * points a child program at them, and probes of the runtime folder for the first instance's lock,
 * socket or pipe. The constructor makes the folders and records whether it succeeded in m_valid,
 * so any path is only usable when IsValid() is true. Each path method derives from m_root, except
 * on Windows, where the data and runtime folders come from the profile's data location.
 * RuntimeFile underlies ServerPath and LockHolder, which give an empty string or 0 until exactly
 * one matching entry exists.
 */
#include "IsolatedUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Read, write and search for the owner only; the runtime folder gets just this, and the root also
// gets read and search for group and others.
constexpr QFile::Permissions PrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

#ifdef Q_OS_WIN
// Empties the launcher's folder in this profile's data folder, where every
// test user's files live on Windows; only in a profile made for the test.
bool StartWithoutLauncherFiles(const QString& dataDir)
{
    // Only the exact value "1" passes; an unset or different variable refuses, and the constructor
    // then marks the user invalid.
    if (qEnvironmentVariable("MIRELVA_DISPOSABLE_PROFILE") != QLatin1String("1")) {
        qWarning("Refusing to use the data folder %s of a Windows profile that is not thrown away after the test: "
                 "run the test through scripts/wine-run.sh",
                 qPrintable(dataDir));
        return false;
    }
    // A missing folder already counts as empty; a removal that fails leaves the user invalid.
    QDir kestrune(dataDir + QStringLiteral("/Kestrune"));
    return !kestrune.exists() || kestrune.removeRecursively();
}
#endif

} // namespace

IsolatedUser::IsolatedUser()
{
    // Readable by others, so that a program run as another user can reach
    // the application folder; the runtime folder stays private.
    QFile::setPermissions(m_root.path(), PrivateFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::ExeOther);
    // The chain stops at the first step that fails. The permissions are set only after the runtime
    // folder exists, because setting them on a missing path fails.
    m_valid = m_root.isValid() && QDir().mkpath(HomeDir()) && QDir().mkpath(DataDir()) && QDir().mkpath(RuntimeDir())
        && QFile::setPermissions(RuntimeDir(), PrivateFolder) && QDir().mkpath(AppDir());
#ifdef Q_OS_WIN
    // On Windows the runtime folder lies inside DataDir()/Kestrune, which the emptying has just
    // removed, so it must be made again afterwards.
    m_valid = m_valid && StartWithoutLauncherFiles(DataDir()) && QDir().mkpath(RuntimeDir());
#endif
}

QString IsolatedUser::HomeDir() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString IsolatedUser::DataDir() const
{
#ifdef Q_OS_WIN
    // This is the profile's own folder, not one under m_root, so every Windows user of a run
    // shares it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    return HomeDir() + QStringLiteral("/data");
#endif
}

QString IsolatedUser::RuntimeDir() const
{
#ifdef Q_OS_WIN
    // This places the runtime folder inside UserConfigDir(), and so inside the Kestrune folder
    // that the constructor empties.
    return UserConfigDir() + QStringLiteral("/Instances");
#else
    return m_root.filePath(QStringLiteral("runtime"));
#endif
}

QString IsolatedUser::AppDir() const
{
#ifdef Q_OS_WIN
    return m_root.filePath(QStringLiteral("app folder it's"));
#else
    return m_root.filePath(QStringLiteral("app \"folder\" it's"));
#endif
}

QString IsolatedUser::UserConfigDir() const
{
    return DataDir() + QStringLiteral("/Kestrune/MirelvaEmulator");
}

QString IsolatedUser::UserConfigPath(const QString& name) const
{
    return UserConfigDir() + u'/' + name;
}

QProcessEnvironment IsolatedUser::Environment() const
{
    // Starting from the system environment keeps variables such as PATH; insert replaces any value
    // the caller already had.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), HomeDir());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), DataDir());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), HomeDir() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), HomeDir() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

void IsolatedUser::UseInThisProcess() const
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataDir()));
}

QString IsolatedUser::InstallProgram(const QString& program, const QString& name) const
{
    const QString target = AppDir() + u'/' + name;
    // QFile::copy does not overwrite an existing target, so a second install under the same name
    // removes the first copy before copying.
    QFile::remove(target);
    return QFile::copy(program, target) ? target : QString();
}

QStringList IsolatedUser::RuntimeEntries() const
{
    // QDir::System also lists sockets and similar entries, which are neither plain files nor
    // folders.
    return QDir(RuntimeDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

QString IsolatedUser::RuntimeFile(const QString& pattern) const
{
    const QStringList names = QDir(RuntimeDir()).entryList({pattern}, QDir::Files | QDir::System);
    // No match or several matches both give an empty string; for example, two *.lock files yield
    // no lock path.
    return names.size() == 1 ? QDir(RuntimeDir()).filePath(names.first()) : QString();
}

QString IsolatedUser::ServerPath() const
{
#ifdef Q_OS_WIN
    // The name is written just before the pipe is made under it.
    const QString nameFile = RuntimeFile(QStringLiteral("*.server"));
    QFile file(nameFile);
    const QString name = !nameFile.isEmpty() && file.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(file.readAll()).trimmed()
        : QString();
    const QString pipe = QStringLiteral("\\\\.\\pipe\\") + name;
    // A 1 ms wait succeeds when a pipe instance is free; ERROR_SEM_TIMEOUT means the pipe exists
    // but every instance is busy, so it still counts as present.
    const bool exists = !name.isEmpty()
        && (WaitNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.utf16()), 1) || GetLastError() == ERROR_SEM_TIMEOUT);
    return exists ? name : QString();
#else
    return RuntimeFile(QStringLiteral("*.socket"));
#endif
}

qint64 IsolatedUser::LockHolder() const
{
    const QString path = RuntimeFile(QStringLiteral("*.lock"));
    if (path.isEmpty())
        return 0;
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    // Only the first line is read; content that is not a number also gives 0.
    return lock.readLine().trimmed().toLongLong();
}

#ifdef Q_OS_UNIX
bool IsolatedUser::HandOverTo(uint userId)
{
    // The root itself is not handed over. The user ID also serves as the group ID. A failure stops
    // the loop with the earlier folders already changed and m_owner left as it was.
    for (const QString& path : {HomeDir(), DataDir(), RuntimeDir(), AppDir()}) {
        if (::chown(QFile::encodeName(path).constData(), userId, userId) != 0)
            return false;
    }
    m_owner = userId;
    return true;
}
#endif
