// A child process for the reliability tests, so that they can kill a save
// part-way, limit its file size or measure the memory a load takes:
//   config_probe save <path> <profileCount>
//       saves a generated model of that many profiles with SaveConfigFile;
//       prints "saving" just before it starts; exits 0 when saved, 1 when not
//       (with "not saved: <reason>" on standard error)
//   config_probe load <path>
//       reads the file the way the launcher does and prints two lines,
//       "entries=<a>,<b>,<c>,<d> profiles=<p> version=<v> chars=<n>", where
//       the entries are counted per section as the model keeps them and n is
//       the number of characters of every entry's name and value and every
//       profile's name and arguments together (replacement characters left
//       out, so that a test need not know how many a broken byte sequence
//       decodes to), and
//       "peak_kib=<k>", the peak resident memory of the process (Linux's
//       VmHWM; 0 where unknown); exits 1 when the file cannot be opened

#include "ConfigFile.h"
#include "SampleConfig.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace {

int Save(const QString& path, int profileCount)
{
    const ConfigContents config = SampleConfig(profileCount);
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    QString reason;
    if (SaveConfigFile(path, config.Sections, config.Profiles, &reason))
        return 0;
    std::fputs(qPrintable(QStringLiteral("not saved: ") + reason + u'\n'), stderr);
    return 1;
}

// Read here rather than by the parent: a child's rusage also counts the
// memory of the parent it was spawned from.
qint64 PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QRegularExpression peak(QStringLiteral("^VmHWM:\\s*(\\d+) kB"), QRegularExpression::MultilineOption);
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

qint64 Characters(const QString& text)
{
    return text.size() - text.count(QChar::ReplacementCharacter);
}

int Load(const QString& path)
{
    ConfigContents contents;
    if (LoadConfigFile(path, &contents) != ConfigFileStatus::Read)
        return 1;

    QStringList counts;
    qint64 chars = 0;
    for (const ConfigSection& section : contents.Sections) {
        counts << QString::number(section.Entries.size());
        for (const ConfigEntry& entry : section.Entries)
            chars += Characters(entry.Name) + Characters(entry.Value);
    }
    for (const Profile& profile : contents.Profiles)
        chars += Characters(profile.Name) + Characters(profile.Arguments);
    const QString line = QStringLiteral("entries=%1 profiles=%2 version=%3 chars=%4\npeak_kib=%5\n")
                             .arg(counts.join(u','))
                             .arg(contents.Profiles.size())
                             .arg(contents.Version)
                             .arg(chars)
                             .arg(PeakResidentKiB());
    std::fputs(line.toUtf8().constData(), stdout);
    return 0;
}

int Usage()
{
    std::fputs("usage: config_probe save <path> <profileCount> | config_probe load <path>\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        bool ok = false;
        const int count = QByteArray(argv[3]).toInt(&ok);
        return ok && count >= 0 ? Save(QString::fromLocal8Bit(argv[2]), count) : Usage();
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return Load(QString::fromLocal8Bit(argv[2]));
    return Usage();
}
