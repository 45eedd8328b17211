#pragma once

#include <QString>

class QWidget;

// Bringing the running launcher's window to the front for a later start.
//
// Desktops only let a window take the focus from another program when the
// request proves that the user asked for it just now. The proof is what the
// desktop gave the later start it launched: an activation token on Wayland
// (XDG_ACTIVATION_TOKEN, xdg-activation-v1) or a startup id on X11
// (DESKTOP_STARTUP_ID, whose "_TIME<timestamp>" part is the time of the click
// that started it). The later start hands it to the running launcher as its
// message, and the running launcher activates its window with it:
// - on Wayland it passes the token to Qt's Wayland plugin, which reads
//   XDG_ACTIVATION_TOKEN when the window asks to be activated; the variable
//   is set for that one request only, so that no later request reuses a token
//   the compositor has already spent;
// - on X11 it marks the window with the startup id (_NET_STARTUP_ID), asks
//   the window manager to activate it (_NET_ACTIVE_WINDOW) at the click's
//   time, which window managers that keep focus from being stolen compare
//   with the time the user last used the focused window, and tells the
//   desktop that the start is complete (the startup notification "remove"
//   message), which the later start, showing no window, never does; the
//   desktop's launch feedback then ends at once.
// Whatever the message, even empty, the window is also un-minimised, raised
// and activated as before, which is enough where no focus-stealing prevention
// stands in the way (Windows, and X11 window managers such as openbox).
namespace singleinstance {

// The activation token or startup id this process was started with, for its
// message as a later start: XDG_ACTIVATION_TOKEN where set, otherwise
// DESKTOP_STARTUP_ID; empty when neither is, or when it is not a token that
// BringToFront() would use. Read as the program loads, since Qt's X11 plugin
// takes DESKTOP_STARTUP_ID out of the environment when it connects to the
// display.
QString ActivationTokenOfThisStart();

// Qt's X11 plugin reads only DESKTOP_STARTUP_ID, as it connects to the
// display, and with it completes the desktop's startup sequence once the
// window is shown. A desktop may set only XDG_ACTIVATION_TOKEN (a Wayland
// desktop starting a program that runs under Xwayland): the startup id then
// takes its value. Called before the application object is made.
void OfferStartupIdToX11();

// Completes the desktop's startup sequence for the window just shown, so
// that its launch feedback (a busy cursor, say) ends at once: on Wayland the
// window is activated with the proof this process was started with, from
// whichever variable the desktop set, since Qt's Wayland plugin reads only
// XDG_ACTIVATION_TOKEN and GNOME's dock sets only DESKTOP_STARTUP_ID; on X11
// Qt's plugin has done it as the window was shown. Both variables are then
// taken out of the environment, so that programs started from the window do
// not inherit a proof this start has spent.
void CompleteStartup(QWidget& window);

// Un-minimises (keeping a maximised window maximised), shows, raises and
// activates window, with token as the proof described above when it is one:
// printable ASCII without blanks, at most 1024 characters. Anything else is
// ignored, as a message from another program of the user may hold anything.
void BringToFront(QWidget& window, const QString& token);

} // namespace singleinstance
