#include "InstancePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace singleinstance {

namespace {

#ifdef Q_OS_WIN
// Runtime files go into the user's local application data, in the user's
// profile, which by default only the user, administrators and the system can
// open; its permissions are not checked here. Qt's RuntimeLocation on
// Windows is the home folder itself, which is no place for them.
QString RuntimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return QString();
    const QString ours = folder + QStringLiteral("/" MIRELVA_USER_FOLDER "/Instances");
    return QDir().mkpath(ours) ? ours : QString();
}

// The letter case that Windows compares names in, independently of the
// user's language.
QString UpperCase(const QString& path)
{
    const std::wstring text = path.toStdWString();
    std::wstring upper(text.size(), L'\0');
    const int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), int(text.size()),
                                     upper.data(), int(upper.size()), nullptr, nullptr, 0);
    return mapped > 0 ? QString::fromStdWString(upper) : path;
}

// Windows finds the same file under its short (8.3) name and in any letter
// case: the long form, upper-cased. The path must be an existing one, given
// in full, for its long form to be found.
QString LongUpperCasePath(const QString& path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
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
    return UpperCase(QDir::fromNativeSeparators(QString::fromStdWString(longForm)));
}
#else
QString RuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// "host:display.screen": the screen is left out, as every screen of a
// display is the same desktop, and "unix:" is the local host spelt out.
QString X11Display(QString display)
{
    if (display.startsWith(QLatin1String("unix:")))
        display.remove(0, 4);
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.indexOf(u'.', colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return display;
}

// As Wayland clients find the socket: WAYLAND_DISPLAY, "wayland-0" when it is
// not set, relative to the runtime folder unless it is an absolute path.
QString WaylandSocket(const QProcessEnvironment& environment)
{
    QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        display = QStringLiteral("wayland-0");
    if (!QDir::isAbsolutePath(display))
        display = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + u'/' + display;
    return QDir::cleanPath(display);
}
#endif

// QStandardPaths already insists on ownership and mode 0700 and otherwise
// falls back to a folder of its own; this is the last word on whether the
// folder we got is one that nobody else could have prepared for us.
bool IsPrivateFolder(const QString& path)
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

// Where saving to path writes: QSaveFile follows symbolic links, to the same
// depth, even to a target that does not exist yet.
QString WrittenFile(const QString& path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.absoluteFilePath();
}

QString InstanceKey(const QString& sharedFile, const QString& session)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(ComparableFilePath(sharedFile).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(session.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

QString ComparableFilePath(const QString& path)
{
    // The file itself need not exist yet (nor its folder, on a first start):
    // the part that exists is resolved, the rest appended as that part would
    // be resolved once it exists, without looking it up, so that a start made
    // before the file is first written and one made after it compare alike.
    QString existing = QDir::cleanPath(WrittenFile(path));
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0 || slash == existing.size() - 1)
            break;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
#ifdef Q_OS_WIN
    return LongUpperCasePath(existing) + UpperCase(rest);
#else
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return (resolved.isEmpty() ? existing : resolved) + rest;
#endif
}

QString SessionIdentity([[maybe_unused]] const QString& platformName,
                        [[maybe_unused]] const QProcessEnvironment& environment)
{
#ifdef Q_OS_WIN
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return QString();
    return QStringLiteral("windows-session:") + QString::number(session);
#else
    const bool wayland = platformName.startsWith(QLatin1String("wayland"));
    if (wayland || platformName == QLatin1String("xcb")) {
        if (wayland || environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
            return QStringLiteral("wayland:") + WaylandSocket(environment);
        return QStringLiteral("x11:") + X11Display(environment.value(QStringLiteral("DISPLAY")));
    }
    const QString login = environment.value(QStringLiteral("XDG_SESSION_ID"));
    return login.isEmpty() ? QString() : QStringLiteral("login:") + login;
#endif
}

std::optional<InstancePaths> FindInstancePaths(const QString& sharedFile, const QString& session)
{
    const QString folder = RuntimeFolder();
    if (!IsPrivateFolder(folder))
        return std::nullopt;

    const QString base = QDir(folder).filePath(QStringLiteral("instance-") + InstanceKey(sharedFile, session));
#ifdef Q_OS_WIN
    return InstancePaths{base + QStringLiteral(".lock"), base + QStringLiteral(".server")};
#else
    return InstancePaths{base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
#endif
}

#ifdef Q_OS_WIN
namespace {

constexpr qint64 MaxServerNameSize = 256;

} // namespace

QString ServerToConnectTo(const InstancePaths& paths)
{
    QFile file(paths.ServerNameFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(MaxServerNameSize)).trimmed();
}

QString ServerToListenOn(const InstancePaths& paths)
{
    // Pipe names are machine-wide, and anybody may create a pipe under a
    // name nobody holds yet. 128 random bits make a name that another user
    // cannot have taken first; later starts read it from the user's folder.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QString name = QFileInfo(paths.LockFile).completeBaseName() + u'-'
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());

    // Written in place, not renamed over the old file: a later start may
    // have that open, which would make the rename fail. One that reads half
    // a name finds no pipe under it and reads the name again.
    QFile file(paths.ServerNameFile);
    const QByteArray bytes = name.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return QString();
    return name;
}

void ForgetServer(const InstancePaths& paths)
{
    QFile::remove(paths.ServerNameFile);
}
#else
QString ServerToConnectTo(const InstancePaths& paths)
{
    return paths.Server;
}

QString ServerToListenOn(const InstancePaths& paths)
{
    return paths.Server;
}

void ForgetServer(const InstancePaths&)
{
    // Closing the server removed the socket.
}
#endif

} // namespace singleinstance
