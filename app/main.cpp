#include "DeferredWindowIcon.h"
#include "LauncherFiles.h"
#include "MainWindow.h"
#include "SingleApplication.h"
#include "TerminationSignals.h"
#include "WindowActivation.h"

int main(int argc, char* argv[])
{
    // The same window class and desktop entry whether started as MirelvaLauncher
    // or through the installed mirelva-launcher link, so that desktops match
    // the window to its menu entry and icon.
    QCoreApplication::setApplicationName(QStringLiteral("MirelvaLauncher"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrune.MirelvaLauncher"));
    // One launcher per user's Launcher.ini and session, whichever copy of the
    // program is started: two would overwrite each other's profiles.
    SingleApplication app(LauncherFilePath(LauncherFile::UserConfig), argc, argv);
    if (app.isRunning()) {
        if (app.sendMessage(singleinstance::activationTokenOfThisStart(), 5000))
            return 0;
        // A running launcher that never answered; unless it was closing and
        // has gone meanwhile, in which case this start took its place.
        if (app.isRunning())
            return 1;
    }

    // Ending the session or being told to stop saves like closing the window,
    // from here on: a signal that comes while a large file loads is handled
    // once the window exists.
    const TerminationSignals stopSignals;

    const DeferredWindowIcon windowIcon(QStringLiteral(":/icons/org.kestrune.MirelvaLauncher.png"));
    MainWindow window(nullptr);
    window.show();
    app.setActivationWindow(&window, true);

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.WriteConfig(); });
    // A signal taken inside a message box of the loading ended that box's
    // event loop; the main loop is then not started at all.
    if (stopSignals.Received())
        return 0;
    return app.exec();
}
