#include "ConfigFileWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Long enough for an editor's save (write, flush, rename) to be over.
constexpr int SettleMs = 200;
constexpr int CheckAgainMs = 1000;

// The file's folder, or while that does not exist yet, the nearest folder
// above it that does: its creation is how the folder's appears.
QString NearestExistingFolder(const QString& path)
{
    QDir folder = QFileInfo(path).absoluteDir();
    while (!folder.exists() && !folder.isRoot() && folder.cdUp())
        ;
    return folder.absolutePath();
}

} // namespace

ConfigFileWatcher::ConfigFileWatcher(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, SIGNAL(timeout()), this, SIGNAL(Changed()));
    connect(&m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(OnPathChanged()));
    connect(&m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(OnPathChanged()));
    WatchExistingPaths();
}

void ConfigFileWatcher::CheckAgainLater()
{
    m_settle.start(CheckAgainMs);
}

void ConfigFileWatcher::OnPathChanged()
{
    WatchExistingPaths();
    m_settle.start(SettleMs);
}

void ConfigFileWatcher::WatchExistingPaths()
{
    // The file is watched anew each time: after a rename over it, a watch
    // may still follow the replaced file.
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    const QString folder = NearestExistingFolder(m_path);
    m_watcher.addPath(folder);
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}
