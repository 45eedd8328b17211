#include "InstancePaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace singleinstance {

namespace {

QString userName()
{
#ifdef Q_OS_UNIX
    const uid_t uid = geteuid();
    if (const passwd* const entry = getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

#ifdef Q_OS_WIN
// One launcher per login session: a user signed in twice (at the console and
// remotely, say) gets one in each. Named pipes are visible machine-wide, so
// the session goes into the names.
QString sessionSuffix()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return QString();
    return QStringLiteral("-s") + QString::number(session);
}

// Runtime files go into the user's local application data, a folder of the
// user's own profile that other users cannot reach. Qt's RuntimeLocation on
// Windows is the home folder itself, which is no place for them.
QString runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return QString();
    const QString ours = folder + QStringLiteral("/Kestrune/MirelvaEmulator/Instances");
    return QDir().mkpath(ours) ? ours : QString();
}
#else
QString sessionSuffix()
{
    // The runtime folder already belongs to one login session.
    return QString();
}

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
#endif

// QStandardPaths already insists on ownership and mode 0700 and otherwise
// falls back to a folder of its own; this is the last word on whether the
// folder we got is one that nobody else could have prepared for us.
bool isPrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    return QFileInfo(path).isDir();
#endif
}

QString instanceKey()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(comparableProgramPath(QCoreApplication::applicationFilePath()).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(userName().toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

QString comparableProgramPath(const QString& path)
{
#ifdef Q_OS_WIN
    // Windows finds the same file under its short (8.3) name and in any
    // letter case: compare the long form, upper-cased as the file system
    // does, independently of the user's language.
    const std::wstring native = QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    std::wstring longForm(MAX_PATH, L'\0');
    DWORD length = GetLongPathNameW(native.c_str(), longForm.data(), DWORD(longForm.size()));
    if (length >= longForm.size()) {
        longForm.resize(length);
        length = GetLongPathNameW(native.c_str(), longForm.data(), DWORD(longForm.size()));
    }
    if (length == 0 || length >= longForm.size())
        longForm = native;
    else
        longForm.resize(length);

    std::wstring upper(longForm.size(), L'\0');
    const int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, longForm.c_str(), int(longForm.size()),
                                     upper.data(), int(upper.size()), nullptr, nullptr, 0);
    return QString::fromStdWString(mapped > 0 ? upper : longForm);
#else
    return path;
#endif
}

std::optional<InstancePaths> instancePathsForThisProcess()
{
    const QString folder = runtimeFolder();
    if (!isPrivateFolder(folder))
        return std::nullopt;

    const QString name = QStringLiteral("instance-") + instanceKey() + sessionSuffix();
    const QString base = QDir(folder).filePath(name);
#ifdef Q_OS_WIN
    // Local sockets are named pipes here, which live in a machine-wide
    // namespace of their own; the key tells users apart, the suffix sessions.
    const QString server = name;
#else
    const QString server = base + QStringLiteral(".socket");
#endif
    return InstancePaths{base + QStringLiteral(".lock"), server};
}

} // namespace singleinstance
