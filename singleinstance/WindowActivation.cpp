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

QString tokenInEnvironment()
{
    const QString token = qEnvironmentVariable(WaylandTokenVariable);
    return token.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : token;
}

// Before main() runs, and so before the application object connects to the
// display (see activationTokenOfThisStart()).
const QString tokenAtStart = tokenInEnvironment();

bool isUsableToken(const QString& token)
{
    if (token.isEmpty() || token.size() > MaximumTokenLength)
        return false;
    for (const QChar character : token) {
        if (character.unicode() <= u' ' || character.unicode() > u'~')
            return false;
    }
    return true;
}

void activateOnWayland(QWidget& window, const QString& token)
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
std::optional<xcb_timestamp_t> startupTime(const QString& startupId)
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

// Marks the window with the startup id and asks the window manager to
// activate it at the time of the click, as an application (source 1) would
// after the user asked for it.
void activateAtStartupTime(xcb_connection_t* connection, xcb_window_t window, const QString& startupId,
                           xcb_timestamp_t time)
{
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    if (!tree || activeWindow == XCB_ATOM_NONE)
        return;

    const QByteArray id = startupId.toLatin1();
    const xcb_atom_t startupIdAtom = atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8String = atom(connection, "UTF8_STRING");
    if (startupIdAtom != XCB_ATOM_NONE && utf8String != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupIdAtom, utf8String, 8,
                            static_cast<uint32_t>(id.size()), id.constData());

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = activeWindow;
    request.data.data32[0] = 1;
    request.data.data32[1] = time;
    request.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
}
#endif

void activateOnX11([[maybe_unused]] QWidget& window, [[maybe_unused]] const QString& startupId)
{
    window.activateWindow();
#ifdef MIRELVA_X11_ACTIVATION
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const std::optional<xcb_timestamp_t> time = startupTime(startupId);
    if (x11 && time)
        activateAtStartupTime(x11->connection(), static_cast<xcb_window_t>(window.winId()), startupId, *time);
#endif
}

} // namespace

QString activationTokenOfThisStart()
{
    return tokenAtStart;
}

void bringToFront(QWidget& window, const QString& token)
{
    const QString proof = isUsableToken(token) ? token : QString();
    // Only the minimised flag goes, so that a maximised window stays so.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        activateOnWayland(window, proof);
    else if (platform == QLatin1String("xcb"))
        activateOnX11(window, proof);
    else
        window.activateWindow();
}

} // namespace singleinstance
