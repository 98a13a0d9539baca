#include "platform_gui/fill/X11InputSender.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QList>
#include <QTimer>

#include "platform_gui/fill/XcbConnection.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

// Only for turning key names into keysyms; no Xlib connection is made.
#include <X11/Xlib.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr quint32 noSymbol = 0;
// How many spare key codes characters may hold at once: no key code is lent to a second
// character while another spare one is free (see keepBorrowedMs).
constexpr int borrowedKept = 64;
// How long a click of the sender's own waits for the server to have taken it in.
constexpr int ownPressWaitMs = 500;

quint32 keysymOf(char32_t codePoint)
{
    if (codePoint == U'\n' || codePoint == U'\r')
        return 0xff0d; // Return
    if (codePoint == U'\t')
        return 0xff09; // Tab
    if (codePoint == U'\b')
        return 0xff08; // BackSpace
    // Latin-1 keysyms are the code points themselves; everything else has a Unicode keysym.
    if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff))
        return quint32(codePoint);
    return 0x01000000u | quint32(codePoint);
}

struct Press {
    xcb_keycode_t keycode = 0;
    bool shift = false;
};

} // namespace

struct X11InputSender::State : XcbClient {
    bool xtest = false;
    xcb_keycode_t minKeycode = 8;
    xcb_keycode_t maxKeycode = 255;
    int perKeycode = 0;
    QList<quint32> keymap; // perKeycode keysyms for each key code from minKeycode
    QList<xcb_keycode_t> spare; // key codes with nothing on them
    QHash<quint32, xcb_keycode_t> borrowed; // keysym → key code lent to it
    int lent = 0; // key codes lent since the sender was made
    QList<xcb_keycode_t> lentOrder; // least recently lent first
    QHash<xcb_keycode_t, qint64> lentAt; // key code → clock reading when it was lent
    QElapsedTimer clock;
    QTimer restoreTimer;
    bool pointerHeld = false;
    std::optional<QPoint> pressed; // the first press while the pointer was held
    // Every press of the desktop's pointer reaches this connection as a raw event (XInput 2),
    // held or not: those while nothing is held went to a program, and those this sender made
    // itself are counted off as their raw events come back.
    uint8_t inputOpcode = 0;
    int ownPresses = 0;
    int freePresses = 0; // presses by someone else since the pointer was last let go of
    // The person's keys come from their keyboards, ours from the server's test keyboard: every key
    // press reaches this connection as a raw event naming the keyboard it came from. While the
    // pointer is held, the person's keyboards are held too (a grab of a keyboard unhooks it from
    // the desktop's keyboard for as long as it lasts, so their keys reach no program while ours
    // still do), and their keys come here as events of the grab.
    QSet<uint16_t> testDevices; // the test keyboards and pointers, ours and any other client's
    QList<uint16_t> keyboards; // the person's keyboards, as last listed
    QList<uint16_t> heldKeyboards;
    int personKeys = 0; // the person's keys since the pointer was let go of or watching began

    ~State()
    {
        restore();
    }

    void sync()
    {
        xcbOwned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Reads the key map afresh whenever the server told of a change since it was read (the person
    // switched layouts, or this sender lent a key code), rather than at every character: a round
    // trip of a few kilobytes that a busy desktop makes slow.
    void refreshKeymap()
    {
        if (drainEvents() || keymap.isEmpty())
            readKeymap();
    }

    // Takes in the events that came to this connection: whether the key map changed, and the
    // first button press while the pointer is held.
    bool drainEvents()
    {
        bool changed = false;
        while (auto event = xcbOwned(xcb_poll_for_event(connection))) {
            const uint8_t type = event->response_type & 0x7f;
            changed = changed || type == XCB_MAPPING_NOTIFY;
            if (type == XCB_BUTTON_PRESS && pointerHeld && !pressed) {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
                pressed = QPoint(press->root_x, press->root_y);
            }
            if (type == XCB_GE_GENERIC && inputOpcode) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
                if (generic->extension == inputOpcode)
                    takeInput(event.get(), generic->event_type);
            }
        }
        return changed;
    }

    void takeInput(const xcb_generic_event_t* event, uint16_t kind)
    {
        if (kind == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
            // The wheel's buttons scroll and move no focus.
            const bool wheel = raw->detail >= 4 && raw->detail <= 7;
            if (wheel)
                return;
            if (ownPresses > 0)
                --ownPresses;
            else if (!pointerHeld)
                ++freePresses;
        } else if (kind == XCB_INPUT_RAW_KEY_PRESS) {
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            if (testDevices.contains(raw->sourceid))
                return;
            ++personKeys;
        } else if (kind == XCB_INPUT_KEY_PRESS) {
            ++personKeys; // only a held keyboard sends this connection its key events
        }
    }

    // Lists the desktop's keyboards: the test ones by the name the server gives them.
    void readDevices()
    {
        auto reply = xcbOwned(xcb_input_xi_query_device_reply(
            connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
        if (!reply)
            return;
        testDevices.clear();
        keyboards.clear();
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            if (name.contains("XTEST"))
                testDevices.insert(it.data->deviceid);
            else if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD)
                keyboards.append(it.data->deviceid);
        }
    }

    void holdKeyboards()
    {
        if (!inputOpcode)
            return;
        readDevices();
        const uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
        QList<xcb_input_xi_grab_device_cookie_t> asked;
        for (const uint16_t device : std::as_const(keyboards))
            asked.append(xcb_input_xi_grab_device(connection, root, XCB_CURRENT_TIME, XCB_NONE, device,
                XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &mask));
        heldKeyboards.clear();
        for (qsizetype i = 0; i < asked.size(); ++i) {
            auto reply = xcbOwned(xcb_input_xi_grab_device_reply(connection, asked.at(i), nullptr));
            if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
                heldKeyboards.append(keyboards.at(i));
        }
    }

    // The person's keys while held are not given afterwards, as a held-back click is: a key means
    // something only where the focus is when it lands, and an Enter or a letter after a part of a
    // password would act on what Rariv left half typed.
    void letGoOfKeyboards()
    {
        for (const uint16_t device : std::as_const(heldKeyboards))
            xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, device);
        heldKeyboards.clear();
    }

    void watchPresses()
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (!extension || !extension->present)
            return;
        auto version = xcbOwned(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
        if (!version || version->major_version < 2)
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } select {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
        xcb_input_xi_select_events(connection, root, 1, &select.head);
        readDevices();
        sync();
        inputOpcode = extension->major_opcode;
    }

    void readKeymap()
    {
        const int count = maxKeycode - minKeycode + 1;
        auto reply = xcbOwned(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, minKeycode, count), nullptr));
        keymap.clear();
        spare.clear();
        if (!reply)
            return;
        perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        for (int i = 0; i < length; ++i)
            keymap.append(syms[i]);
        // Spare key codes from the top down, where keyboards leave them empty; those lent stay spare.
        for (int code = maxKeycode; code >= minKeycode; --code) {
            bool empty = true;
            for (int column = 0; column < perKeycode && empty; ++column)
                empty = at(xcb_keycode_t(code), column) == noSymbol;
            if (empty || lentOrder.contains(xcb_keycode_t(code)))
                spare.append(xcb_keycode_t(code));
        }
    }

    quint32 at(xcb_keycode_t code, int column) const
    {
        const qsizetype index = qsizetype(code - minKeycode) * perKeycode + column;
        return index >= 0 && index < keymap.size() ? keymap.at(index) : noSymbol;
    }

    std::optional<Press> find(quint32 keysym) const
    {
        if (perKeycode == 0)
            return std::nullopt;
        for (int code = minKeycode; code <= maxKeycode; ++code) {
            if (at(xcb_keycode_t(code), 0) == keysym)
                return Press { xcb_keycode_t(code), false };
        }
        if (perKeycode > 1) {
            for (int code = minKeycode; code <= maxKeycode; ++code) {
                if (at(xcb_keycode_t(code), 1) == keysym)
                    return Press { xcb_keycode_t(code), true };
            }
        }
        return std::nullopt;
    }

    void setKey(xcb_keycode_t code, quint32 keysym)
    {
        QList<xcb_keysym_t> row(perKeycode, keysym);
        xcb_change_keyboard_mapping(connection, 1, code, quint8(perKeycode), row.constData());
        for (int column = 0; column < perKeycode; ++column)
            keymap[qsizetype(code - minKeycode) * perKeycode + column] = keysym;
    }

    // A key code that types the keysym, lent from the spare ones (the longest lent first).
    std::optional<Press> borrow(quint32 keysym)
    {
        if (const auto it = borrowed.constFind(keysym); it != borrowed.constEnd()) {
            lentOrder.removeOne(*it);
            lentOrder.append(*it);
            return Press { *it, false };
        }
        xcb_keycode_t code = 0;
        const int limit = std::min<int>(borrowedKept, int(spare.size()));
        if (lentOrder.size() < limit) {
            for (xcb_keycode_t candidate : std::as_const(spare)) {
                if (!lentOrder.contains(candidate)) {
                    code = candidate;
                    break;
                }
            }
        } else if (!lentOrder.isEmpty()) {
            code = lentOrder.takeFirst();
            for (auto it = borrowed.begin(); it != borrowed.end(); ++it) {
                if (*it == code) {
                    borrowed.erase(it);
                    break;
                }
            }
        }
        if (!code)
            return std::nullopt;
        setKey(code, keysym);
        borrowed.insert(keysym, code);
        ++lent;
        lentOrder.append(code);
        lentAt.insert(code, clock.elapsed());
        sync();
        return Press { code, false };
    }

    void restore()
    {
        if (!connection || borrowed.isEmpty())
            return;
        for (xcb_keycode_t code : std::as_const(lentOrder))
            setKey(code, noSymbol);
        borrowed.clear();
        lentOrder.clear();
        lentAt.clear();
        sync();
    }

    xcb_keycode_t modifierKey(KeyModifier modifier) const
    {
        quint32 keysym = 0;
        switch (modifier) {
        case KeyModifier::shift: keysym = 0xffe1; break; // Shift_L
        case KeyModifier::control: keysym = 0xffe3; break; // Control_L
        case KeyModifier::alt: keysym = 0xffe9; break; // Alt_L
        case KeyModifier::super: keysym = 0xffeb; break; // Super_L
        }
        const auto press = find(keysym);
        return press ? press->keycode : 0;
    }

    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
    {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
            x, y, 0);
    }

    bool type(Press press, KeyModifiers modifiers)
    {
        if (press.shift)
            modifiers |= KeyModifier::shift;
        QList<xcb_keycode_t> held;
        for (KeyModifier modifier : { KeyModifier::shift, KeyModifier::control, KeyModifier::alt, KeyModifier::super }) {
            if (!(modifiers & modifier))
                continue;
            const xcb_keycode_t code = modifierKey(modifier);
            if (!code)
                return false;
            held.append(code);
        }
        for (xcb_keycode_t code : std::as_const(held))
            fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_PRESS, press.keycode);
        fake(XCB_KEY_RELEASE, press.keycode);
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
        sync();
        return !xcb_connection_has_error(connection);
    }

    // The key that types the keysym, lent to it when no key carries it.
    std::optional<Press> pressFor(quint32 keysym)
    {
        if (!xtest)
            return std::nullopt;
        refreshKeymap();
        std::optional<Press> press = find(keysym);
        if (!press)
            press = borrow(keysym);
        if (!borrowed.isEmpty())
            restoreTimer.start();
        return press;
    }

    // How long the key code has yet to settle before it is pressed.
    int unsettledMs(xcb_keycode_t code) const
    {
        const auto at = lentAt.constFind(code);
        if (at == lentAt.constEnd())
            return 0;
        return int(std::max<qint64>(0, *at + X11InputSender::settleMs - clock.elapsed()));
    }

    bool pressKey(Press press, KeyModifiers modifiers)
    {
        const bool done = type(press, modifiers);
        if (!borrowed.isEmpty())
            restoreTimer.start();
        return done;
    }
};

X11InputSender::X11InputSender()
    : d(std::make_unique<State>())
{
    if (!d->connect())
        return;
    xcb_connection_t* connection = d->connection;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    d->minKeycode = setup->min_keycode;
    d->maxKeycode = setup->max_keycode;
    auto version = xcbOwned(xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 2), nullptr));
    d->xtest = version != nullptr;
    d->readKeymap();
    d->watchPresses();
    d->clock.start();
    d->restoreTimer.setSingleShot(true);
    d->restoreTimer.setInterval(keepBorrowedMs);
    QObject::connect(&d->restoreTimer, &QTimer::timeout, [state = d.get()] { state->restore(); });
}

X11InputSender::~X11InputSender() = default;

bool X11InputSender::connected() const
{
    return d->connection && d->xtest;
}

void X11InputSender::restoreKeyboard()
{
    d->restoreTimer.stop();
    d->restore();
}

int X11InputSender::borrowedKeys() const
{
    return int(d->borrowed.size());
}

int X11InputSender::keysLent() const
{
    return d->lent;
}

QCoro::Task<void> X11InputSender::prepare(QString text)
{
    for (const char32_t codePoint : text.toStdU32String())
        d->pressFor(keysymOf(codePoint));
    co_return;
}

QCoro::Task<void> X11InputSender::ready(QString characters)
{
    int wait = 0;
    for (const char32_t codePoint : characters.toStdU32String()) {
        if (const std::optional<Press> press = d->pressFor(keysymOf(codePoint)))
            wait = std::max(wait, d->unsettledMs(press->keycode));
    }
    if (wait > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
}

QCoro::Task<bool> X11InputSender::holdPointer()
{
    if (!connected())
        co_return false;
    auto reply = xcbOwned(xcb_grab_pointer_reply(d->connection,
        xcb_grab_pointer(d->connection, 0, d->root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    d->pointerHeld = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    d->pressed.reset();
    if (d->pointerHeld)
        d->holdKeyboards();
    co_return d->pointerHeld;
}

bool X11InputSender::keyedSinceLetGo() const
{
    if (!d->connection)
        return false;
    d->sync();
    if (d->drainEvents())
        d->readKeymap();
    return d->personKeys > 0;
}

void X11InputSender::watchFromNow()
{
    if (!d->connection)
        return;
    d->sync();
    if (d->drainEvents())
        d->readKeymap();
    d->freePresses = 0;
    d->personKeys = 0;
}

int X11InputSender::heldKeyboards() const
{
    return int(d->heldKeyboards.size());
}

std::optional<QPoint> X11InputSender::pressedWhileHeld() const
{
    if (!d->connection || !d->pointerHeld)
        return std::nullopt;
    if (d->drainEvents())
        d->readKeymap();
    return d->pressed;
}

QCoro::Task<void> X11InputSender::letGoOfPointer()
{
    if (!d->connection)
        co_return;
    if (d->pointerHeld) {
        if (d->drainEvents())
            d->readKeymap();
        d->letGoOfKeyboards();
        xcb_ungrab_pointer(d->connection, XCB_CURRENT_TIME);
        d->sync();
        d->pointerHeld = false;
        // The person's click was held back while keys went out; given now, it lands where they
        // meant it, after the last key.
        if (const std::optional<QPoint> point = std::exchange(d->pressed, std::nullopt)) {
            const bool clicked = co_await click(*point);
            Q_UNUSED(clicked);
        }
    }
    // Presses from here on are the ones pressedSinceLetGo tells of.
    d->sync();
    if (d->drainEvents())
        d->readKeymap();
    d->freePresses = 0;
    d->personKeys = 0;
}

bool X11InputSender::pressedSinceLetGo() const
{
    if (!d->connection)
        return false;
    // A round trip, so that every press the server took in before now has come in.
    d->sync();
    if (d->drainEvents())
        d->readKeymap();
    return d->freePresses > 0;
}

QCoro::Task<bool> X11InputSender::typeKeysym(quint32 keysym, KeyModifiers modifiers)
{
    const std::optional<Press> press = d->pressFor(keysym);
    if (!press)
        co_return false;
    if (const int wait = d->unsettledMs(press->keycode); wait > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
    co_return d->pressKey(*press, modifiers);
}

QCoro::Task<bool> X11InputSender::character(char32_t codePoint, KeyModifiers modifiers)
{
    const bool done = co_await typeKeysym(keysymOf(codePoint), modifiers);
    co_return done;
}

QCoro::Task<bool> X11InputSender::key(QString name, KeyModifiers modifiers)
{
    const KeySym keysym = XStringToKeysym(name.toLatin1().constData());
    if (keysym == NoSymbol)
        co_return false;
    const bool done = co_await typeKeysym(quint32(keysym), modifiers);
    co_return done;
}

QCoro::Task<bool> X11InputSender::click(QPoint point)
{
    if (!connected())
        co_return false;
    // Presses that came before this one are someone else's; this one comes back as ours.
    if (d->drainEvents())
        d->readKeymap();
    if (d->inputOpcode)
        ++d->ownPresses;
    d->fake(XCB_MOTION_NOTIFY, 0, int16_t(point.x()), int16_t(point.y()));
    d->fake(XCB_BUTTON_PRESS, 1);
    d->fake(XCB_BUTTON_RELEASE, 1);
    d->sync();
    // The server takes faked input in when it gets round to it, not always before answering the
    // next request: the press is ours once its raw event is back. One that never comes back is
    // given up on, so that a later press counts as someone else's (a stop, never a missed click).
    QElapsedTimer waited;
    waited.start();
    while (d->inputOpcode && d->ownPresses > 0 && !xcb_connection_has_error(d->connection)) {
        if (d->drainEvents())
            d->readKeymap();
        if (d->ownPresses == 0)
            break;
        if (waited.elapsed() > ownPressWaitMs) {
            d->ownPresses = 0;
            break;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        d->sync();
    }
    co_return !xcb_connection_has_error(d->connection);
}

QCoro::Task<std::optional<QPoint>> X11InputSender::pointer()
{
    if (!d->connection)
        co_return std::nullopt;
    auto reply = xcbOwned(xcb_query_pointer_reply(d->connection, xcb_query_pointer(d->connection, d->root), nullptr));
    if (!reply || !reply->same_screen)
        co_return std::nullopt;
    co_return QPoint(reply->root_x, reply->root_y);
}

QCoro::Task<bool> X11InputSender::movePointer(QPoint point)
{
    if (!connected())
        co_return false;
    d->fake(XCB_MOTION_NOTIFY, 0, int16_t(point.x()), int16_t(point.y()));
    d->sync();
    co_return !xcb_connection_has_error(d->connection);
}

QCoro::Task<HeldInput> X11InputSender::held()
{
    HeldInput out;
    if (!d->connection)
        co_return out;
    auto reply = xcbOwned(xcb_query_pointer_reply(d->connection, xcb_query_pointer(d->connection, d->root), nullptr));
    if (!reply)
        co_return out;
    const uint16_t mask = reply->mask;
    if (mask & XCB_MOD_MASK_SHIFT)
        out.modifiers |= KeyModifier::shift;
    if (mask & XCB_MOD_MASK_CONTROL)
        out.modifiers |= KeyModifier::control;
    if (mask & XCB_MOD_MASK_1)
        out.modifiers |= KeyModifier::alt;
    if (mask & XCB_MOD_MASK_4)
        out.modifiers |= KeyModifier::super;
    out.button = mask
        & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5);
    co_return out;
}

QCoro::Task<void> X11InputSender::release(KeyModifiers modifiers)
{
    if (!connected())
        co_return;
    // Every key down that carries one of those modifiers, left and right alike.
    QList<quint32> keysyms;
    if (modifiers & KeyModifier::shift)
        keysyms << 0xffe1 << 0xffe2;
    if (modifiers & KeyModifier::control)
        keysyms << 0xffe3 << 0xffe4;
    if (modifiers & KeyModifier::alt)
        keysyms << 0xffe9 << 0xffea << 0xffe7 << 0xffe8 << 0xfe03; // Alt, Meta, ISO_Level3_Shift
    if (modifiers & KeyModifier::super)
        keysyms << 0xffeb << 0xffec;
    auto keys = xcbOwned(xcb_query_keymap_reply(d->connection, xcb_query_keymap(d->connection), nullptr));
    if (!keys)
        co_return;
    for (int code = d->minKeycode; code <= d->maxKeycode; ++code) {
        const bool down = keys->keys[code / 8] & (1u << (code % 8));
        if (down && keysyms.contains(d->at(xcb_keycode_t(code), 0)))
            d->fake(XCB_KEY_RELEASE, uint8_t(code));
    }
    d->sync();
}
