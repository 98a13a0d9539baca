#include "platform_gui/WindowForward.h"

#include "platform_gui/fill/XcbConnection.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <xcb/xcb_ewmh.h>

namespace WindowForward {

namespace {

// The X server's time now: the time stamp of a change to a window of our own. Window managers
// weigh an activation request by its time against the person's last input, and a request that
// says "now" (0) is the one they refuse first.
xcb_timestamp_t serverTime(const XcbClient& client)
{
    xcb_connection_t* c = client.connection;
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, client.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // The private connection hears only of the probe, and the change is reported at once.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool found = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return time;
}

std::optional<xcb_window_t> active(xcb_ewmh_connection_t& ewmh)
{
    xcb_window_t window = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, 0), &window, nullptr))
        return std::nullopt;
    return window;
}

} // namespace

QCoro::Task<bool> bring(QPointer<QWidget> window, int waitMs)
{
    if (!window)
        co_return false;
    QWidget* top = window->window();
    top->raise();
    top->activateWindow();
    const auto step = std::chrono::milliseconds(25);
    const int steps = qMax(1, waitMs / 25);
    XcbClient client;
    const bool x11 = qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>() && client.connect();
    if (!x11) {
        for (int i = 0; i < steps && window && !window->isActiveWindow(); ++i)
            co_await QCoro::sleepFor(step);
        co_return window && window->isActiveWindow();
    }
    xcb_ewmh_connection_t ewmh {};
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(client.connection, &ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr))
        co_return false;
    const auto id = xcb_window_t(top->winId());
    const std::optional<xcb_window_t> before = active(ewmh);
    // Source 2: a pager or other tool acting for the person.
    xcb_ewmh_request_change_active_window(&ewmh, 0, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, serverTime(client),
        before.value_or(XCB_NONE));
    xcb_flush(client.connection);
    bool forward = false;
    for (int i = 0; i < steps && window; ++i) {
        const std::optional<xcb_window_t> now = active(ewmh);
        // Without a window manager (no active window to read) the focus itself tells.
        if ((now && *now == id) || (!now && window->isActiveWindow())) {
            forward = true;
            break;
        }
        co_await QCoro::sleepFor(step);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    co_return forward;
}

} // namespace WindowForward
