/*
 * Maps each launcher file kind to a path. The user's configuration goes under the writable generic
 * data location, in the folder named by MIRELVA_USER_FOLDER, and the other kinds sit beside the
 * executable. The enum overload forwards to the int overload.
 */
#include "LauncherFiles.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

QString InApplicationDir(const QString& fileName)
{
    return QCoreApplication::applicationDirPath() + u'/' + fileName;
}

} // namespace

QString LauncherFilePath(int kind)
{
    switch (kind) {
    case int(LauncherFile::UserConfig):
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/" MIRELVA_USER_FOLDER "/Launcher.ini");
    case int(LauncherFile::DefaultConfig):
        return InApplicationDir(QStringLiteral("LauncherDefault.ini"));
    case int(LauncherFile::HelpPage):
        return InApplicationDir(QStringLiteral("LauncherHelp.html"));
    case int(LauncherFile::Emulator):
        return InApplicationDir(QStringLiteral("MirelvaEmu.exe"));
    // An int that matches none of the four kinds gets an empty path rather than a guess.
    default:
        return QString();
    }
}

QString LauncherFilePath(LauncherFile kind)
{
    return LauncherFilePath(int(kind));
}
