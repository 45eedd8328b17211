#include "SharedConfigFile.h"

#include "ConfigFile.h"
#include "ConfigMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace {

// Long enough for another launcher to read, merge and write a large file;
// a lock still held after that (its launcher hung, or it was left on
// another machine) does not stop the save.
constexpr int LockWaitMs = 10000;
// A file being written in place, or held open by another program for a
// moment, is read again a few times before the save gives up on reading it.
constexpr int ReadAttempts = 5;
constexpr int ReadRetryMs = 200;

bool Failed(QString* errorString, const QString& reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    file.remove();
    return false;
}

} // namespace

struct SharedConfigFile::DiskFile
{
    enum class State
    {
        Missing,
        Unreadable, // cannot be opened, or changed while it was read
        Read,
    };

    State Status = State::Missing;
    QByteArray Bytes;
    ConfigContents Contents;
    SharedConfigFile::Stamp ReadAt;
};

bool SharedConfigFile::Stamp::operator==(const Stamp& other) const
{
    return Exists == other.Exists && Size == other.Size && Modified == other.Modified;
}

SharedConfigFile::SharedConfigFile(QString path)
    : m_path(std::move(path))
{
}

SharedConfigFile::Stamp SharedConfigFile::CurrentStamp() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void SharedConfigFile::SetBase(const ConfigContents& contents, const Stamp& readAt)
{
    m_base = contents;
    m_seen = readAt;
}

SharedConfigFile::DiskFile SharedConfigFile::ReadDisk() const
{
    DiskFile disk;
    disk.ReadAt = CurrentStamp();
    if (!disk.ReadAt.Exists)
        return disk;
    disk.Status = DiskFile::State::Unreadable;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return disk;
    disk.Bytes = file.readAll();
    // A file still being written in place is read again later.
    if (file.error() != QFileDevice::NoError || CurrentStamp() != disk.ReadAt)
        return disk;
    disk.Status = DiskFile::State::Read;
    disk.Contents = ParseConfigBytes(disk.Bytes);
    return disk;
}

bool SharedConfigFile::KeepCopy(const QByteArray& bytes, const QString& why, QString* errorString)
{
    // Another launcher may take the same free name at the same moment: the
    // copy is only ever made as a new file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString copy = FreeConfigCopyPath(m_path, why);
        if (WriteNewFile(copy, bytes)) {
            m_keptCopies.append(copy);
            return true;
        }
        if (!QFileInfo::exists(copy))
            break;
    }
    return Failed(errorString, QStringLiteral("The changed file could not be kept beside %1.")
                                   .arg(QDir::toNativeSeparators(m_path)));
}

// Whether the file can be merged: of a current version, ending its last
// line as every writer does (a file cut short while it is written does
// not), and holding more than the parts every model has (a file holding
// nothing else would remove every profile).
bool SharedConfigFile::IsUsable(const DiskFile& disk)
{
    static const ConfigContents bare = DefaultOnlyConfig(ConfigVersion);
    return IsCurrentConfigVersion(disk.Contents.Version) && disk.Bytes.endsWith('\n')
        && (disk.Contents.Sections != bare.Sections || disk.Contents.Profiles != bare.Profiles);
}

// Merges the file's contents into model, keeping the file's bytes beside it
// first where the merge leaves out any of the file's changes.
bool SharedConfigFile::Merge(const DiskFile& disk, ConfigContents* model, QString* errorString)
{
    if (disk.Contents == m_base)
        return true;
    if (!IsUsable(disk)) {
        // An emptied file holds nothing to keep, and one found out of date
        // at start is replaced, as the launcher said then. Any other goes
        // beside the file: one out of date where one found at start goes.
        if (disk.Bytes.trimmed().isEmpty() || disk.ReadAt == m_seen)
            return true;
        const bool outOfDate = !IsCurrentConfigVersion(disk.Contents.Version);
        return KeepCopy(disk.Bytes,
                        outOfDate ? QString::number(disk.Contents.Version) : QStringLiteral("incomplete"),
                        errorString);
    }
    const ConfigMergeResult merge = MergeConfig(m_base, *model, disk.Contents);
    if (merge.Outcome == ConfigMergeOutcome::Conflict && !KeepCopy(disk.Bytes, QStringLiteral("conflict"), errorString))
        return false;
    *model = merge.Merged;
    return true;
}

SharedConfigFile::FollowResult SharedConfigFile::Follow(ConfigContents* model)
{
    if (CurrentStamp() == m_seen)
        return FollowResult::Unchanged;
    const DiskFile disk = ReadDisk();
    switch (disk.Status) {
    case DiskFile::State::Unreadable:
        return FollowResult::TryLater;
    case DiskFile::State::Missing:
        m_seen = disk.ReadAt;
        return FollowResult::Unchanged;
    case DiskFile::State::Read:
        break;
    }
    // Half written, emptied or of an older launcher: left for the save to
    // keep, and read again at its next change.
    if (!IsUsable(disk))
        return FollowResult::Unchanged;
    m_seen = disk.ReadAt;
    if (disk.Contents == m_base)
        return FollowResult::Unchanged;
    const ConfigContents before = *model;
    if (!Merge(disk, model, nullptr)) {
        m_seen = {};
        return FollowResult::TryLater;
    }
    m_base = disk.Contents;
    return *model == before ? FollowResult::Unchanged : FollowResult::Merged;
}

bool SharedConfigFile::Save(ConfigContents* model, QString* errorString)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failed(errorString, QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(LockWaitMs);

    DiskFile disk = ReadDisk();
    for (int attempt = 1; attempt < ReadAttempts && disk.Status == DiskFile::State::Unreadable
                          && QFileInfo(m_path).isFile();
         ++attempt) {
        QThread::msleep(ReadRetryMs);
        disk = ReadDisk();
    }
    switch (disk.Status) {
    case DiskFile::State::Missing:
        break;
    case DiskFile::State::Unreadable: {
        // A file is rather moved aside whole than written over; anything
        // else in its place makes the save fail.
        const QString aside = FreeConfigCopyPath(m_path, QStringLiteral("unreadable"));
        if (QFileInfo(m_path).isFile() && QFile::rename(m_path, aside))
            m_keptCopies.append(aside);
        break;
    }
    case DiskFile::State::Read:
        if (!Merge(disk, model, errorString))
            return false;
        break;
    }
    if (!SaveConfigFile(m_path, model->Sections, model->Profiles, errorString))
        return false;
    // The model stands for what the file now holds: merging compares
    // arguments and choices as the file keeps them.
    m_base = *model;
    for (ConfigSection& section : m_base.Sections)
        section.ComboBox = nullptr;
    m_seen = CurrentStamp();
    return true;
}

QString FreeConfigCopyPath(const QString& path, const QString& tag)
{
    const QString stem = path.chopped(3) + tag;
    QString candidate = stem + QStringLiteral(".ini");
    for (int k = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++k)
        candidate = stem + u'.' + QString::number(k) + QStringLiteral(".ini");
    return candidate;
}
