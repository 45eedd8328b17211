#include "WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#ifdef MIRELVA_X11_ACTIVATION
#include <xcb/xcb.h>
#endif

namespace singleinstance {
namespace {

constexpr qsizetype MaximumTokenLength = 1024;
const char WaylandTokenVariable[] = "XDG_ACTIVATION_TOKEN";
const char X11StartupIdVariable[] = "DESKTOP_STARTUP_ID";

QString TokenInEnvironment()
{
    const QString token = qEnvironmentVariable(WaylandTokenVariable);
    return token.isEmpty() ? qEnvironmentVariable(X11StartupIdVariable) : token;
}

// Before main() runs, and so before the application object connects to the
// display (see ActivationTokenOfThisStart()).
const QString TokenAtStart = TokenInEnvironment();

bool IsUsableToken(const QString& token)
{
    if (token.isEmpty() || token.size() > MaximumTokenLength)
        return false;
    for (const QChar character : token) {
        if (character.unicode() <= u' ' || character.unicode() > u'~')
            return false;
    }
    return true;
}

void ActivateOnWayland(QWidget& window, const QString& token)
{
    // A token left in the environment (the one this launcher was itself
    // started with, say) would otherwise stand in for a missing one.
    if (token.isEmpty())
        qunsetenv(WaylandTokenVariable);
    else
        qputenv(WaylandTokenVariable, token.toLatin1());
    window.activateWindow();
    qunsetenv(WaylandTokenVariable);
}

#ifdef MIRELVA_X11_ACTIVATION
template<typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The time of the click that launched the start, from the "_TIME<timestamp>"
// that startup ids end with.
std::optional<xcb_timestamp_t> StartupTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    bool valid = false;
    const uint time = QStringView(startupId).mid(at + 5).toUInt(&valid);
    if (!valid || time == 0)
        return std::nullopt;
    return time;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Tells the desktop that the start it launched is complete ("remove"), so
// that its launch feedback (a busy cursor, say) ends now: the later start,
// which shows no window, never does. The message goes in 20-byte pieces, the
// first of type _NET_STARTUP_INFO_BEGIN, to the root window.
void SendStartupRemove(xcb_connection_t* connection, xcb_window_t root, const QString& startupId)
{
    QByteArray id = startupId.toLatin1();
    id.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=" + id;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    constexpr qsizetype PieceSize = 20;
    // The terminating zero byte ends the message.
    const qsizetype length = message.size() + 1;
    for (qsizetype sent = 0; sent < length; sent += PieceSize) {
        xcb_client_message_event_t piece{};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = root;
        piece.type = sent == 0 ? begin : more;
        std::memcpy(piece.data.data8, message.constData() + sent, static_cast<size_t>(qMin(length - sent, PieceSize)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&piece));
    }
}

// Asks the window manager to activate the window at the time of the click,
// as an application (source 1) does after the user asked for it.
void RequestActivation(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_timestamp_t time)
{
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = activeWindow;
    request.data.data32[0] = 1;
    request.data.data32[1] = time;
    request.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
}

// Marks the window with the startup id, asks for its activation at the
// click's time where the id has one, and completes the startup.
void ActivateForStartup(xcb_connection_t* connection, xcb_window_t window, const QString& startupId)
{
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree)
        return;
    const QByteArray id = startupId.toLatin1();
    const xcb_atom_t startupIdAtom = atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
    if (startupIdAtom != XCB_ATOM_NONE && utf8String != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupIdAtom, utf8String, 8,
                            static_cast<uint32_t>(id.size()), id.constData());
    if (const std::optional<xcb_timestamp_t> time = StartupTime(startupId))
        RequestActivation(connection, tree->root, window, *time);
    SendStartupRemove(connection, tree->root, startupId);
    xcb_flush(connection);
}
#endif

void ActivateOnX11([[maybe_unused]] QWidget& window, [[maybe_unused]] const QString& startupId)
{
    window.activateWindow();
#ifdef MIRELVA_X11_ACTIVATION
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && !startupId.isEmpty())
        ActivateForStartup(x11->connection(), static_cast<xcb_window_t>(window.winId()), startupId);
#endif
}

} // namespace

QString ActivationTokenOfThisStart()
{
    // What BringToFront() would not use could only make the message fail
    // (too long to be sent, say) and is not sent.
    return IsUsableToken(TokenAtStart) ? TokenAtStart : QString();
}

void OfferStartupIdToX11()
{
    if (qEnvironmentVariableIsEmpty(X11StartupIdVariable) && !qEnvironmentVariableIsEmpty(WaylandTokenVariable))
        qputenv(X11StartupIdVariable, qgetenv(WaylandTokenVariable));
}

void CompleteStartup(QWidget& window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && IsUsableToken(TokenAtStart))
        ActivateOnWayland(window, TokenAtStart);
    qunsetenv(WaylandTokenVariable);
    qunsetenv(X11StartupIdVariable);
}

void BringToFront(QWidget& window, const QString& token)
{
    const QString proof = IsUsableToken(token) ? token : QString();
    // Only the minimised flag goes, so that a maximised window stays so.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        ActivateOnWayland(window, proof);
    else if (platform == QLatin1String("xcb"))
        ActivateOnX11(window, proof);
    else
        window.activateWindow();
}

} // namespace singleinstance
