#pragma once
// Small helpers for the X11 sides of filling that keep a connection of their own: opening it on
// $DISPLAY and owning the replies xcb hands back.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> xcbOwned(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

// The connection of one of them and the root window of its display's default screen. It is closed
// when dropped, after the destructor of whatever holds it has run.
struct XcbClient {
    xcb_connection_t* connection = nullptr; // null until connect() reaches $DISPLAY
    xcb_window_t root = 0;

    XcbClient() = default;
    XcbClient(const XcbClient&) = delete;
    XcbClient& operator=(const XcbClient&) = delete;
    ~XcbClient()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // Connects to $DISPLAY and finds the root window of its default screen; false when $DISPLAY
    // does not answer.
    bool connect()
    {
        int screenNumber = 0;
        xcb_connection_t* made = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        connection = made;
        root = screens.data->root;
        return true;
    }
};
