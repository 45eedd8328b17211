#pragma once

#include "ConfigReader.h"

#include <QDateTime>
#include <QStringList>

// The user's configuration file as other programs may change it while the
// launcher runs: an editor, a sync tool, a launcher on another machine that
// shares the home folder. It keeps the file as the launcher last read or
// wrote it, the base against which the window's model and the file's newer
// contents are merged (see ConfigMerge.h), and never lets a save write over
// a change it has not merged. Where the file's version of an item loses to
// the window's, that version of the file is kept beside it.
class SharedConfigFile final
{
public:
    // What the file looked like at one moment: enough to tell, without
    // reading it, that it is the one read or written last.
    struct Stamp
    {
        bool Exists = false;
        qint64 Size = -1;
        QDateTime Modified;

        bool operator==(const Stamp& other) const;
        bool operator!=(const Stamp& other) const { return !(*this == other); }
    };

    enum class FollowResult
    {
        Unchanged, // nothing new to merge
        Merged,    // the model now holds the file's changes
        TryLater,  // the file could not be read whole just now
    };

    explicit SharedConfigFile(QString path);

    const QString& Path() const { return m_path; }
    Stamp CurrentStamp() const;

    // The model the launcher started with, and the file's stamp taken before
    // it was read: the contents of the file, or, when the launcher started
    // from elsewhere (the default file), what it started from.
    void SetBase(const ConfigContents& contents, const Stamp& readAt);

    // Reads the file when it changed since it was last read or written and
    // merges model with it. Takes no lock, so it never waits; a file that
    // is gone or of no current version is left for the save.
    FollowResult Follow(ConfigContents* model);

    // Writes model to the file, merged first with whatever changed in the
    // file since it was last read or written; model becomes what was
    // written. Runs under a lock file beside the configuration file that
    // other launchers, on this machine or another sharing the folder, take
    // too. On failure, errorString (when given) receives the reason.
    bool Save(ConfigContents* model, QString* errorString = nullptr);

    // The copies kept of the file's versions that lost to the window's, in
    // the order they were made.
    const QStringList& KeptCopies() const { return m_keptCopies; }

private:
    struct DiskFile;

    DiskFile ReadDisk() const;
    static bool IsUsable(const DiskFile& disk);
    bool KeepCopy(const QByteArray& bytes, const QString& why, QString* errorString);
    bool Merge(const DiskFile& disk, ConfigContents* model, QString* errorString);

    QString m_path;
    ConfigContents m_base;
    Stamp m_seen; // the file's stamp when it was last read, written or found unusable
    QStringList m_keptCopies;
};

// A free name beside the configuration file at path for a copy of it:
// Launcher.<tag>.ini, or Launcher.<tag>.<k>.ini when that is taken.
QString FreeConfigCopyPath(const QString& path, const QString& tag);
