#pragma once

// Runs the launcher's window in a child process that has an application
// folder and a data folder of its own (see loadsequence_child.cpp).

#include "IsolatedUser.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

// One launcher start: an application folder holding the child program and
// maybe a default configuration, and a data folder maybe holding a user file.
class LauncherRun
{
public:
    LauncherRun()
    {
        QDir().mkpath(UserDir());
        m_program = m_user.InstallProgram(QStringLiteral(LOADSEQUENCE_CHILD), QStringLiteral("loadsequence_child"));
    }

    QString AppDir() const { return m_user.AppDir(); }
    QString UserDir() const { return m_user.UserConfigDir(); }
    QString UserFile(const QString& name = QStringLiteral("Launcher.ini")) const { return m_user.UserConfigPath(name); }

    void SetDefault(const QByteArray& content)
    {
        if (!WriteWholeFile(AppDir() + QStringLiteral("/LauncherDefault.ini"), content))
            qFatal("cannot write the default file");
    }
    void SetUser(const QByteArray& content, const QString& name = QStringLiteral("Launcher.ini"))
    {
        if (!WriteWholeFile(UserFile(name), content))
            qFatal("cannot write %s", qPrintable(name));
    }

    // Runs the child, as another "uid:gid" when asUser is set (root only).
    bool Run(const QStringList& arguments = {}, const QString& asUser = QString())
    {
        QProcess process;
        process.setProcessEnvironment(m_user.Environment());
        if (asUser.isEmpty())
            process.start(m_program, arguments);
        else
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=") + asUser.section(u':', 0, 0), QStringLiteral("--regid=") + asUser.section(u':', 1),
                           QStringLiteral("--clear-groups"), m_program} + arguments);
        return Finish(process);
    }

    // Starts the child without waiting for it. Given a runtime folder of its
    // own, it is a launcher of another machine sharing this data folder.
    void Start(QProcess& process, const QStringList& arguments, const QString& runtimeDir = QString()) const
    {
        QProcessEnvironment environment = m_user.Environment();
        if (!runtimeDir.isEmpty())
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        process.setProcessEnvironment(environment);
        process.start(m_program, arguments);
    }

    // Waits for a started child and takes its exit code and report.
    bool Finish(QProcess& process)
    {
        // Lines end in CR LF on Windows.
        process.setTextModeEnabled(true);
        if (!process.waitForFinished(30000))
            return false;
        ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        Lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return true;
    }

    // Puts the recording stand-in emulator where the launcher starts it.
    void InstallEmulator()
    {
        m_user.InstallProgram(QStringLiteral(RECORDING_EMULATOR), QStringLiteral("MirelvaEmu.exe"));
    }

    // The argument lists the stand-in emulator was started with, waiting for
    // the detached starts to get there.
    QList<QStringList> Launches(int expected) const
    {
        QList<QStringList> launches;
        QDeadlineTimer deadline(10000);
        do {
            launches.clear();
            const QByteArray recorded = ReadWholeFile(AppDir() + QStringLiteral("/launches.txt"));
            const QList<QByteArray> lines = recorded.split('\n');
            for (const QByteArray& line : lines.mid(0, lines.size() - 1))
                launches << QString::fromLocal8Bit(line).split(u'\x1f');
            if (launches.size() >= expected)
                break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return launches;
    }

    QStringList Boxes() const { return Lines.filter(QRegularExpression(QStringLiteral("^box:"))); }
    QString ProfilesLine() const
    {
        const QStringList found = Lines.filter(QRegularExpression(QStringLiteral("^profiles:")));
        return found.isEmpty() ? QString() : found.constFirst();
    }

    int ExitCode = -1;
    QStringList Lines;

private:
    IsolatedUser m_user;
    QString m_program;
};

