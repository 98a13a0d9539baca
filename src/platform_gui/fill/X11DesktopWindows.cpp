#include "platform_gui/fill/X11DesktopWindows.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QCoroTimer>
#include <QSocketNotifier>

#include "platform_gui/fill/XcbConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

struct X11DesktopWindows::State : XcbClient {
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    xcb_atom_t wmClass = XCB_ATOM_WM_CLASS;
    xcb_atom_t opacity = XCB_NONE; // _NET_WM_WINDOW_OPACITY, which compositors read
    // Told of the root's events while watched: windows mapped, unmapped, moved or restacked, and
    // the root's properties (the active window, the client list) changing.
    std::function<void()> changed;
    std::unique_ptr<QSocketNotifier> readable;

    ~State()
    {
        readable.reset();
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
    }

    // Takes the events off the connection, from the socket too unless `queuedOnly` (events that
    // came in while a reply was awaited wait in xcb's queue, where the socket no longer shows
    // them), and tells of a change when one of them was an event rather than an error.
    void drain(bool queuedOnly)
    {
        if (!connection)
            return;
        bool any = false;
        while (xcb_generic_event_t* event
            = queuedOnly ? xcb_poll_for_queued_event(connection) : xcb_poll_for_event(connection)) {
            any = any || (event->response_type & 0x7f) != 0;
            std::free(event);
        }
        if (any && changed)
            changed();
    }

    // A window manager that follows EWMH says so on the root window.
    bool managed()
    {
        xcb_window_t check = 0;
        return ewmhReady
            && xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root), &check, nullptr)
            && check != 0;
    }

    // The requests that describe one window. All of a window's, and all of every window's in a
    // list, are sent before any reply is read: the server answers them in one round trip, where
    // asking one and waiting would take a round trip each, the main thread waiting through them.
    struct Asked {
        xcb_window_t window = 0;
        xcb_get_window_attributes_cookie_t attributes {};
        xcb_get_geometry_cookie_t geometry {};
        xcb_translate_coordinates_cookie_t origin {};
        xcb_get_property_cookie_t pid {}, extents {}, states {}, opacity {}, windowClass {};
    };

    Asked ask(xcb_window_t window)
    {
        Asked a;
        a.window = window;
        a.attributes = xcb_get_window_attributes(connection, window);
        a.geometry = xcb_get_geometry(connection, window);
        a.origin = xcb_translate_coordinates(connection, window, root, 0, 0);
        if (ewmhReady) {
            a.pid = xcb_ewmh_get_wm_pid(&ewmh, window);
            a.extents = xcb_ewmh_get_frame_extents(&ewmh, window);
            a.states = xcb_ewmh_get_wm_state(&ewmh, window);
        }
        if (opacity)
            a.opacity = xcb_get_property(connection, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 1);
        a.windowClass = xcb_get_property(connection, 0, window, wmClass, XCB_ATOM_STRING, 0, 256);
        return a;
    }

    // One window as filling sees it; none when it is gone or not on screen. Every reply asked for
    // is taken, so that none is left waiting on the connection.
    std::optional<DesktopWindow> describe(const Asked& a)
    {
        auto attributes = xcbOwned(xcb_get_window_attributes_reply(connection, a.attributes, nullptr));
        auto geometry = xcbOwned(xcb_get_geometry_reply(connection, a.geometry, nullptr));
        auto origin = xcbOwned(xcb_translate_coordinates_reply(connection, a.origin, nullptr));
        uint32_t pid = 0;
        bool hasPid = false;
        xcb_ewmh_get_extents_reply_t extents {};
        bool hasExtents = false;
        bool above = false;
        if (ewmhReady) {
            hasPid = xcb_ewmh_get_wm_pid_reply(&ewmh, a.pid, &pid, nullptr);
            hasExtents = xcb_ewmh_get_frame_extents_reply(&ewmh, a.extents, &extents, nullptr);
            xcb_ewmh_get_atoms_reply_t states;
            if (xcb_ewmh_get_wm_state_reply(&ewmh, a.states, &states, nullptr)) {
                for (uint32_t i = 0; i < states.atoms_len; ++i)
                    above = above || states.atoms[i] == ewmh._NET_WM_STATE_ABOVE;
                xcb_ewmh_get_atoms_reply_wipe(&states);
            }
        }
        std::optional<quint32> alpha;
        if (opacity) {
            auto reply = xcbOwned(xcb_get_property_reply(connection, a.opacity, nullptr));
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
                alpha = *static_cast<quint32*>(xcb_get_property_value(reply.get()));
        }
        auto classReply = xcbOwned(xcb_get_property_reply(connection, a.windowClass, nullptr));
        // Toolkits keep tiny windows of their own mapped (1 × 1, for their own ends).
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || geometry->width < 2 || geometry->height < 2)
            return std::nullopt;
        DesktopWindow out;
        out.id = a.window;
        QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (hasPid)
            out.pid = pid;
        if (hasExtents)
            frame.adjust(-int(extents.left), -int(extents.top), int(extents.right), int(extents.bottom));
        out.frame = frame;
        if (alpha)
            out.alpha = double(*alpha) / double(0xFFFFFFFFu);
        out.layer = DesktopWindows::layerOf(above, attributes->override_redirect);
        if (classReply) {
            const int length = xcb_get_property_value_length(classReply.get());
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(classReply.get())), length);
            // "instance\0class\0": the class is the second half.
            const QList<QByteArray> parts = value.split('\0');
            if (parts.size() >= 2)
                out.windowClass = QString::fromLocal8Bit(parts.at(1));
        }
        return out;
    }

    std::optional<DesktopWindow> describe(xcb_window_t window) { return describe(ask(window)); }

    // The root's viewable children, top first (the server keeps them bottom first).
    QList<xcb_window_t> rootChildren(bool overrideRedirectOnly)
    {
        QList<xcb_window_t> out;
        auto tree = xcbOwned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> asked(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            asked[size_t(i)] = xcb_get_window_attributes(connection, children[i]);
        for (int i = count - 1; i >= 0; --i) {
            auto attributes = xcbOwned(xcb_get_window_attributes_reply(connection, asked[size_t(i)], nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            if (overrideRedirectOnly && !attributes->override_redirect)
                continue;
            out.append(children[i]);
        }
        return out;
    }

    QList<DesktopWindow> stack()
    {
        QList<DesktopWindow> out;
        if (!connection)
            return out;
        // Menus, prompts and lock screens lie over every managed window.
        const bool wm = managed();
        std::optional<xcb_get_property_cookie_t> clientsAsked;
        if (wm)
            clientsAsked = xcb_ewmh_get_client_list_stacking(&ewmh, 0);
        QList<xcb_window_t> windows = rootChildren(wm);
        if (clientsAsked) {
            xcb_ewmh_get_windows_reply_t clients;
            if (xcb_ewmh_get_client_list_stacking_reply(&ewmh, *clientsAsked, &clients, nullptr)) {
                for (int i = int(clients.windows_len) - 1; i >= 0; --i)
                    windows.append(clients.windows[i]);
                xcb_ewmh_get_windows_reply_wipe(&clients);
            }
        }
        std::vector<Asked> asked;
        asked.reserve(size_t(windows.size()));
        for (xcb_window_t window : std::as_const(windows))
            asked.push_back(ask(window));
        for (const Asked& a : asked)
            if (auto described = describe(a))
                out.append(*described);
        return out;
    }

    // The top-level window that holds a window: the child of the root above it, or itself.
    xcb_window_t topLevel(xcb_window_t window)
    {
        for (int depth = 0; depth < 64 && window && window != root; ++depth) {
            auto tree = xcbOwned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree || tree->parent == root)
                return window;
            window = tree->parent;
        }
        return window;
    }

    std::optional<DesktopWindow> active()
    {
        if (!connection)
            return std::nullopt;
        if (managed()) {
            xcb_window_t window = 0;
            if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, 0), &window, nullptr)
                || !window)
                return std::nullopt;
            return describe(window);
        }
        auto focus = xcbOwned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root)
            return std::nullopt;
        return describe(topLevel(focus->focus));
    }
};

X11DesktopWindows::X11DesktopWindows()
    : d(std::make_unique<State>())
{
    if (!d->connect())
        return;
    xcb_connection_t* connection = d->connection;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &d->ewmh);
    d->ewmhReady = cookies && xcb_ewmh_init_atoms_replies(&d->ewmh, cookies, nullptr);
    static const char opacityName[] = "_NET_WM_WINDOW_OPACITY";
    auto atom = xcbOwned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(opacityName) - 1, opacityName), nullptr));
    if (atom)
        d->opacity = atom->atom;
}

X11DesktopWindows::~X11DesktopWindows() = default;

bool X11DesktopWindows::connected() const
{
    return d->connection != nullptr;
}

QCoro::Task<QList<DesktopWindow>> X11DesktopWindows::windows()
{
    QList<DesktopWindow> out = d->stack();
    d->drain(true);
    co_return out;
}

QCoro::Task<std::optional<DesktopWindow>> X11DesktopWindows::front()
{
    std::optional<DesktopWindow> out = d->active();
    d->drain(true);
    co_return out;
}

bool X11DesktopWindows::watchChanges(std::function<void()> changed)
{
    if (!d->connection)
        return false;
    d->changed = std::move(changed);
    if (!d->readable) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(d->connection, d->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(d->connection);
        d->readable = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
        QObject::connect(d->readable.get(), &QSocketNotifier::activated, [state = d.get()] { state->drain(false); });
    }
    return true;
}

QCoro::Task<bool> X11DesktopWindows::activate(qint64 pid)
{
    if (!d->connection || pid <= 0)
        co_return false;
    std::optional<xcb_window_t> target;
    const QList<DesktopWindow> stack = d->stack();
    for (const DesktopWindow& window : stack) {
        if (window.pid == pid && window.layer == 0) {
            target = xcb_window_t(window.id);
            break;
        }
    }
    if (!target)
        co_return false;
    const xcb_window_t window = *target;
    if (d->managed()) {
        const std::optional<DesktopWindow> current = d->active();
        // Source 2: a pager or other tool acting for the person, which window managers obey.
        xcb_ewmh_request_change_active_window(&d->ewmh, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
            XCB_CURRENT_TIME, current ? xcb_window_t(current->id) : XCB_NONE);
        xcb_flush(d->connection);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::optional<DesktopWindow> now = d->active();
            d->drain(true);
            if (now && now->id == window)
                co_return true;
            co_await QCoro::sleepFor(std::chrono::milliseconds(25));
        }
        co_return false;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(d->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(d->connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    auto sync = xcbOwned(xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
    co_return sync && d->topLevel(sync->focus) == window;
}

QCoro::Task<QString> X11DesktopWindows::program(qint64 pid)
{
    if (pid <= 0)
        co_return QString();
    QString out = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    co_return out;
}

void X11DesktopWindows::keepOnEveryDesktop(quint64 windowId)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !windowId)
        return;
    xcb_ewmh_connection_t ewmh {};
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr))
        return;
    const auto window = xcb_window_t(windowId);
    // As properties for a window not shown yet, and as requests to the window manager for one
    // already on screen.
    xcb_ewmh_set_wm_desktop(&ewmh, window, 0xFFFFFFFFu);
    xcb_atom_t states[] = { ewmh._NET_WM_STATE_ABOVE, ewmh._NET_WM_STATE_STICKY };
    xcb_ewmh_set_wm_state(&ewmh, window, 2, states);
    xcb_ewmh_request_change_wm_desktop(&ewmh, 0, window, 0xFFFFFFFFu, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_ewmh_request_change_wm_state(&ewmh, 0, window, XCB_EWMH_WM_STATE_ADD, ewmh._NET_WM_STATE_ABOVE,
        ewmh._NET_WM_STATE_STICKY, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(connection);
    xcb_ewmh_connection_wipe(&ewmh);
}
