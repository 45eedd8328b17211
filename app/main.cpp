#include "DeferredWindowIcon.h"
#include "LauncherFiles.h"
#include "MainWindow.h"
#include "SessionEnd.h"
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
    singleinstance::OfferStartupIdToX11();
    // One launcher per user's Launcher.ini and session, whichever copy of the
    // program is started: two would overwrite each other's profiles.
    SingleApplication app(LauncherFilePath(LauncherFile::UserConfig), argc, argv);
    if (app.isRunning()) {
        if (app.sendMessage(singleinstance::ActivationTokenOfThisStart(), 5000))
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
    singleinstance::CompleteStartup(window);
    app.setActivationWindow(&window, true);

    // The desktop session asks to save: save now, while the session waits
    // for it. Whether it really ends is known only at the end.
    SessionEnd sessionEnd(app, window);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window, &sessionEnd] {
        sessionEnd.OnSaveRequested();
        window.WriteConfig();
    });
    // A signal taken inside a message box of the loading ended that box's
    // event loop; the main loop is then not started at all.
    const int loopStatus = stopSignals.Received() ? 0 : app.exec();

    // The end: the window is saved here, not from its destructor, and a later
    // start's message can no longer bring it back. A failed save is shown
    // only to a user who closed the window, and ends the run with status 1.
    app.setActivationWindow(nullptr);
    const bool saved = window.SaveAtEnd(!stopSignals.Received() && !sessionEnd.IsEnding());
    return saved ? loopStatus : 1;
}
