#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Tells when the configuration file may have changed on disk. The file and
// its folder are both watched: editors, sync tools and the launcher itself
// replace the file by renaming a new one over it, which ends a watch on the
// file alone. Changes that come in a burst are told once, a moment after the
// last; whoever is told decides whether anything changed.
class ConfigFileWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigFileWatcher)

public:
    ConfigFileWatcher(const QString& path, QObject* parent);

    // Tells Changed again after a while, as when the file could not be read
    // whole or the window cannot take a change just now.
    void CheckAgainLater();

signals:
    void Changed();

private slots:
    void OnPathChanged();

private:
    void WatchExistingPaths();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
