/*
 * Turns key names into key codes, grabs them on the root window and matches incoming presses
 * against the table of grabbed keys. Adding, removing and filtering all rely on the same NumLock
 * bit, found once at construction: the grabs cover it set and clear, and the filter strips it
 * before comparing. The table holds a key only once all its grabs succeeded, so a matching entry
 * has an action to queue.
 */
#include "platform_gui/fill/X11HotKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace {

xcb_connection_t* appConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

quint16 maskOf(KeyModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & KeyModifier::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyModifier::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyModifier::alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & KeyModifier::super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit that NumLock sets on this keyboard (Mod2 on most).
quint16 numLockMask(xcb_connection_t* connection)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* numLock = symbols ? xcb_key_symbols_get_keycode(symbols, 0xff7f /* Num_Lock */) : nullptr;
    quint16 mask = 0;
    auto* reply = numLock ? xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr)
                          : nullptr;
    if (reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        // The reply is eight rows of key codes, Shift, Lock, Control, then Mod1 to Mod5, with
        // zeros in unused places. NumLock found in row 4 gives 1 << 4 = 0x10, which is Mod2.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int k = 0; k < reply->keycodes_per_modifier; ++k) {
                const xcb_keycode_t code = codes[modifier * reply->keycodes_per_modifier + k];
                for (xcb_keycode_t* n = numLock; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        mask = quint16(1u << modifier);
                }
            }
        }
        std::free(reply);
    }
    std::free(numLock);
    if (symbols)
        xcb_key_symbols_free(symbols);
    return mask ? mask : quint16(XCB_MOD_MASK_2);
}

} // namespace

X11HotKeys::X11HotKeys(QObject* parent)
    : QObject(parent)
{
    if (xcb_connection_t* connection = appConnection())
        m_numLock = numLockMask(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    // A copy of the ids, since remove() erases from m_keys during the loop.
    const QList<int> ids = m_keys.keys();
    for (int id : ids)
        remove(id);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HotKeys::available()
{
    return appConnection() != nullptr;
}

bool X11HotKeys::add(int id, const QString& keyName, KeyModifiers modifiers, std::function<void()> action)
{
    xcb_connection_t* connection = appConnection();
    if (!connection)
        return false;
    // The id's earlier key is let go of first, so it stays gone even when the new one cannot be
    // grabbed.
    remove(id);
    const KeySym keysym = XStringToKeysym(keyName.toLatin1().constData());
    if (keysym == NoSymbol)
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = symbols ? xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(keysym)) : nullptr;
    const xcb_keycode_t keycode = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    if (keycode == XCB_NO_SYMBOL)
        return false;

    const xcb_window_t root = rootOf(connection);
    // A grab matches its exact modifiers, so each lock state needs its own. Control and Shift give
    // 0x05; with NumLock on 0x10 the four grabs are 0x05, 0x07, 0x15 and 0x17.
    const quint16 mask = maskOf(modifiers);
    // The press counts whether or not NumLock or CapsLock is on.
    const quint16 locks[] = { 0, quint16(XCB_MOD_MASK_LOCK), m_numLock, quint16(XCB_MOD_MASK_LOCK | m_numLock) };
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(connection, 1, root, mask | locks[i], keycode, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    // All four requests went out before the first wait. The loop goes on after a failure so that
    // every error is collected and freed.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        // Another program holds the combination: give back what was grabbed.
        for (quint16 lock : locks)
            xcb_ungrab_key(connection, keycode, root, mask | lock);
        xcb_flush(connection);
        return false;
    }
    m_keys.insert(id, HotKey { keycode, mask, std::move(action) });
    return true;
}

void X11HotKeys::remove(int id)
{
    const auto it = m_keys.constFind(id);
    if (it == m_keys.constEnd())
        return;
    if (xcb_connection_t* connection = appConnection()) {
        const xcb_window_t root = rootOf(connection);
        const quint16 locks[] = { 0, quint16(XCB_MOD_MASK_LOCK), m_numLock, quint16(XCB_MOD_MASK_LOCK | m_numLock) };
        // The same four combinations as in add(), or a grab would stay behind on the server.
        for (quint16 lock : locks)
            xcb_ungrab_key(connection, it->keycode, root, it->modifiers | lock);
        xcb_flush(connection);
    }
    m_keys.erase(it);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_keys.isEmpty())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by a client, so it is masked off to get the type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Leaves just the bits maskOf() can set, dropping locks and held mouse buttons: Control, Shift
    // and NumLock arrive as 0x15 and become 0x05, which equals the stored modifiers.
    const quint16 state = press->state & quint16(~(XCB_MOD_MASK_LOCK | m_numLock))
        & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        if (it->keycode == press->detail && it->modifiers == state) {
            // From the event loop, never inside the X event dispatch.
            QMetaObject::invokeMethod(this, it->action, Qt::QueuedConnection);
            // True ends the handling of this press, so Qt does not also deliver it as an ordinary
            // key.
            return true;
        }
    }
    return false;
}
