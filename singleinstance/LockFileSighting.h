#pragma once

#include <QString>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace singleinstance {

// The instance lock file as a later start found it when it began to wait for
// the running instance: which file it was and when it last changed.
//
// A lock file that names no owner (empty, or garbled) cannot be judged by
// QLockFile, which takes the lock for a live one. It was left behind if it
// stayed the very same file, unchanged and held by nobody, through the later
// start's whole wait; a start that is creating its lock just then made a new
// file, or is about to write its own into it.
class LockFileSighting final
{
public:
    explicit LockFileSighting(const QString& lockFile);

    // Removes the lock file when it named no owner when sighted, is still that
    // very file, unchanged, and nobody holds it; true when it did. Only where
    // a live holder's lock can be taken away by removing it: Windows keeps a
    // live holder's lock file undeletable, and a lock file that can be
    // deleted there is taken over at once (see SingleApplication).
    bool RemoveIfLeftBehind() const;

private:
    QString m_lockFile;
#ifdef Q_OS_UNIX
    std::optional<struct stat> m_ownerless;
#endif
};

} // namespace singleinstance
