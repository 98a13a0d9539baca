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

struct XcbDisplay {
    xcb_connection_t* connection = nullptr; // null when $DISPLAY does not answer
    xcb_window_t root = 0;
};

// Connects to $DISPLAY and finds the root window of its default screen.
inline XcbDisplay xcbConnect()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    return {connection, screens.data->root};
}
