#pragma once
// System-wide hot keys on X11: a passive grab of the key on the root window, over the
// application's own X11 connection, with NumLock and CapsLock either way; the presses arrive
// through a native event filter and each runs its action from the event loop.
#include "platform_gui/fill/InputSender.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

#include <functional>

class X11HotKeys : public QObject, public QAbstractNativeEventFilter {
public:
    // Installs the filter; needs the application's X11 connection (available() says so).
    explicit X11HotKeys(QObject* parent = nullptr);
    ~X11HotKeys() override;

    static bool available();

    // Grabs the key (an X keysym name: "v", "space") with the modifiers for the action under the
    // id. False when the key is unknown or another program holds that combination: the key is
    // then not registered and no grab of it is left behind.
    bool add(int id, const QString& keyName, KeyModifiers modifiers, std::function<void()> action);
    // Lets go of the key again.
    void remove(int id);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct HotKey {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> action;
    };
    QHash<int, HotKey> m_keys;
    quint16 m_numLock = 0;
};
