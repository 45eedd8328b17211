#include "ConfigFile.h"

#include "ConfigWriter.h"
#include "TextLineReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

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

// Makes the written bytes durable before the file replaces the old one.
// QSaveFile::commit() syncs too but ignores a failure, and on a network home
// folder (NFS, CIFS) or after an I/O error the failure shows only here.
bool FlushToDisk(QFileDevice& file, QString* reason)
{
    const int handle = file.handle();
#ifdef Q_OS_WIN
    // Qt opens the file with a Win32 HANDLE and hands out a C runtime file
    // descriptor made from it (_open_osfhandle), owned by Qt's file engine;
    // _get_osfhandle turns it back. That holds only while Qt and this code
    // share one C runtime: the DLL runtime, msvcrt.dll with MinGW or the
    // UCRT with MSVC's /MD; a statically linked runtime of either side would
    // have a descriptor table of its own.
    const auto native = handle < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    const bool flushed = native != INVALID_HANDLE_VALUE && ::FlushFileBuffers(native);
#else
    int result;
    do
        result = ::fsync(handle);
    while (result != 0 && errno == EINTR);
    const bool flushed = result == 0;
#endif
    if (!flushed) // qt_error_string() reads errno, or GetLastError() on Windows
        *reason = QStringLiteral("The file could not be flushed to disk: %1").arg(qt_error_string());
    return flushed;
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
    QString reason;
    if (!FlushToDisk(file, &reason)) {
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
