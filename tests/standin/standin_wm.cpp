// A window manager for tests that keeps programs from taking the focus, as desktops with strict
// focus-stealing prevention do: it maps windows where they ask, gives a new window the focus only
// when no window has it, and grants a request to activate a window (_NET_ACTIVE_WINDOW) only when
// a pager or other tool sends it for the person (source 2), never when a program asks for its own
// window (source 1). With --refuse it grants no request at all. The active window is kept in the
// root window's _NET_ACTIVE_WINDOW, as any window manager keeps it.
// Usage: standin-wm [--refuse]
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;
xcb_ewmh_connection_t ewmh {};
xcb_window_t root = XCB_NONE;
xcb_window_t active = XCB_NONE;
xcb_atom_t wmState = XCB_NONE;

void setActive(xcb_window_t window)
{
    active = window;
    if (window != XCB_NONE) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    }
    xcb_ewmh_set_active_window(&ewmh, 0, window);
}

void configure(const xcb_configure_request_event_t* request)
{
    // The values in the order of their mask bits, as the request carries them.
    std::vector<uint32_t> values;
    const uint16_t mask = request->value_mask;
    if (mask & XCB_CONFIG_WINDOW_X)
        values.push_back(uint32_t(request->x));
    if (mask & XCB_CONFIG_WINDOW_Y)
        values.push_back(uint32_t(request->y));
    if (mask & XCB_CONFIG_WINDOW_WIDTH)
        values.push_back(request->width);
    if (mask & XCB_CONFIG_WINDOW_HEIGHT)
        values.push_back(request->height);
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
        values.push_back(request->border_width);
    if (mask & XCB_CONFIG_WINDOW_SIBLING)
        values.push_back(request->sibling);
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
        values.push_back(request->stack_mode);
    xcb_configure_window(c, request->window, mask, values.data());
}

} // namespace

int main(int argc, char** argv)
{
    const bool refuse = argc > 1 && std::strcmp(argv[1], "--refuse") == 0;
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "standin-wm: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    root = screens.data->root;

    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error
        = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &events))) {
        std::fprintf(stderr, "standin-wm: another window manager runs\n");
        std::free(error);
        return 1;
    }
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return 1;
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr)) {
        wmState = reply->atom;
        std::free(reply);
    }
    xcb_atom_t supported[] = {ewmh._NET_ACTIVE_WINDOW, ewmh._NET_SUPPORTING_WM_CHECK};
    xcb_ewmh_set_supported(&ewmh, 0, 2, supported);
    setActive(XCB_NONE);
    // The check window last: whoever waits for it finds the rest in place.
    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_ewmh_set_wm_name(&ewmh, check, 10, "standin-wm");
    xcb_ewmh_set_supporting_wm_check(&ewmh, check, check);
    xcb_ewmh_set_supporting_wm_check(&ewmh, root, check);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        switch (event->response_type & ~0x80) {
        case XCB_MAP_REQUEST: {
            const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            const uint32_t state[] = {1, XCB_NONE}; // WM_STATE NormalState
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
            xcb_map_window(c, window);
            if (active == XCB_NONE)
                setActive(window);
            break;
        }
        case XCB_CONFIGURE_REQUEST:
            configure(reinterpret_cast<xcb_configure_request_event_t*>(event));
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == ewmh._NET_ACTIVE_WINDOW && !refuse && message->data.data32[0] == 2)
                setActive(message->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == active)
                setActive(XCB_NONE);
            break;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == active)
                setActive(XCB_NONE);
            break;
        default:
            break;
        }
        std::free(event);
        xcb_flush(c);
    }
    return 0;
}
