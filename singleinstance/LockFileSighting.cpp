#include "LockFileSighting.h"

#include <QFile>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace singleinstance {

#ifdef Q_OS_UNIX
namespace {

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Every write, and every change of the file's attributes, sets the change
// time; a file newly created under the same inode number gets a new one.
bool Unchanged(const struct stat& before, const struct stat& now)
{
    return SameFile(before, now) && before.st_size == now.st_size && before.st_ctim.tv_sec == now.st_ctim.tv_sec
        && before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

} // namespace

LockFileSighting::LockFileSighting(const QString& lockFile)
    : m_lockFile(lockFile)
{
    struct stat seen {};
    if (::stat(QFile::encodeName(lockFile).constData(), &seen) != 0)
        return;
    // Read after the file was looked at: should another file have taken its
    // place meanwhile, the one looked at is no longer there to be removed.
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!QLockFile(lockFile).getLockInfo(&pid, &hostName, &appName))
        m_ownerless = seen;
}

bool LockFileSighting::RemoveIfLeftBehind() const
{
    if (!m_ownerless)
        return false;
    const QByteArray path = QFile::encodeName(m_lockFile);
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // QLockFile holds this lock from just after creating the file for as long
    // as the file is its lock, and takes it before it removes a stale lock
    // file of another's: while this process holds it, nobody else removes
    // the file, so the name still names it when it is removed below.
    struct stat now {};
    struct stat named {};
    const bool removed = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &now) == 0
        && Unchanged(*m_ownerless, now) && ::stat(path.constData(), &named) == 0 && SameFile(named, now)
        && ::unlink(path.constData()) == 0;
    ::close(descriptor);
    return removed;
}
#else
LockFileSighting::LockFileSighting(const QString& lockFile)
    : m_lockFile(lockFile)
{
}

bool LockFileSighting::RemoveIfLeftBehind() const
{
    return false;
}
#endif

} // namespace singleinstance
