// Starts like the launcher does, with a bare window, for tst_singleinstance.
//
// A later start sends its first argument (or its start's token) and exits 0
// when it was delivered, 1 otherwise; when the running instance closes
// meanwhile, it goes on as the first instead. The first start takes
// PROBE_STARTING_MS milliseconds before it shows its window, as the launcher
// does while it reads a large file, then prints "first",
// then for every message "message:<text>" followed by "window:<state>", the
// state of its window once the message has been handled. It quits when stdin
// closes: it prints "closing" once its event loop has ended, then, as the
// launcher does while it saves, takes PROBE_CLOSING_MS milliseconds to exit.

#include "LauncherFiles.h"
#include "SingleApplication.h"
#include "WindowActivation.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <cstdio>

#ifdef Q_OS_WIN
#include <thread>
#else
#include <unistd.h>
#endif

namespace {

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray describe(const QWidget& window)
{
    QByteArrayList words{window.isVisible() ? "visible" : "hidden"};
    if (window.isMinimized())
        words.append("minimized");
    if (window.isMaximized())
        words.append("maximized");
    return words.join(' ');
}

} // namespace

int main(int argc, char* argv[])
{
    SingleApplication app(LauncherFilePath(LauncherFile::UserConfig), argc, argv);
    // Without an argument, what the launcher sends: the activation token this
    // process was started with.
    const QStringList arguments = app.arguments();
    const QString message =
        arguments.size() > 1 ? arguments.at(1) : singleinstance::ActivationTokenOfThisStart();
    if (app.isRunning() && app.sendMessage(message, 5000))
        return 0;
    if (app.isRunning())
        return 1;

    QThread::msleep(qEnvironmentVariableIntValue("PROBE_STARTING_MS"));
    QWidget window(nullptr);
    // Minimised on top of maximised, to see that a message restores the
    // window to maximised.
    window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    window.show();
    app.setActivationWindow(&window, true);

    // Queued, so that the window is described after it was brought forward.
    QObject::connect(
        &app, &SingleApplication::MessageReceived, &app,
        [&window](const QString& text) {
            printLine("message:" + text.toUtf8());
            printLine("window:" + describe(window));
        },
        Qt::QueuedConnection);

#ifdef Q_OS_WIN
    // A pipe tells no event loop here that it has data: a thread waits for
    // the end of the input instead.
    std::thread([&app] {
        while (std::fgetc(stdin) != EOF) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
#else
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
#endif

    printLine("first");
    const int status = app.exec();
    printLine("closing");
    QThread::msleep(qEnvironmentVariableIntValue("PROBE_CLOSING_MS"));
    return status;
}
