#include "ConfigFile.h"

#include "ConfigWriter.h"
#include "TextLineReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

bool Failed(QString* errorString, const QString& reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

// Text mode's line ends: CR LF on Windows.
QByteArray WithNativeLineEnds(QByteArray bytes)
{
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

bool WriteWhole(QFileDevice& file, const QByteArray& bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

ConfigFileStatus LoadConfigFile(const QString& path, ConfigContents* contents)
{
    QFile file(path);
    if (!file.exists())
        return ConfigFileStatus::Missing;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ConfigFileStatus::CannotOpen;
    TextLineReader lines(&file);
    *contents = ParseConfig(lines);
    return ConfigFileStatus::Read;
}

bool SaveConfigFile(const QString& path, const QList<ConfigSection>& sections, const QList<Profile>& profiles,
                    QString* errorString)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failed(errorString, QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder)));
    // Unbuffered, and written whole: a buffered QSaveFile can lose a failed
    // write and commit a shortened file, and a short write carries no reason
    // until the next one fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failed(errorString, file.errorString());
    if (!WriteWhole(file, WithNativeLineEnds(ConfigFileBytes(sections, profiles)))) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failed(errorString, reason);
    }
    if (!file.commit())
        return Failed(errorString, file.errorString());
    return true;
}

ConfigContents ParseConfigBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    TextLineReader lines(&buffer);
    return ParseConfig(lines);
}

QByteArray ConfigFileBytes(const QList<ConfigSection>& sections, const QList<Profile>& profiles)
{
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    out.setEncoding(QStringConverter::System);
    WriteConfigText(out, sections, profiles);
    out.flush();
    return bytes;
}
