#pragma once
// Synthetic keyboard and pointer input to whatever program has the focus (XTest on X11). Keys are
// pressed and released in one call; the caller paces them. Points are device pixels with the
// origin at the top-left corner of the primary screen.
#include <QFlags>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <optional>

enum class KeyModifier : quint32 {
    shift = 1u << 0,
    control = 1u << 1,
    alt = 1u << 2,
    super = 1u << 3,
};
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyModifiers)

// What the person holds down right now.
struct HeldInput {
    KeyModifiers modifiers;
    bool button = false; // any pointer button
    bool operator==(const HeldInput&) const = default;
};

class InputSender {
public:
    virtual ~InputSender() = default;

    // Makes ready, ahead of typing the text, whatever its characters need (nothing by default).
    virtual QCoro::Task<void> prepare(QString text);
    // Makes the next characters typeable at once and waits until they are: whatever changes the
    // desktop (a key map entry lent to a character) happens here, before the typing guard is
    // asked, never between the guard and the key.
    virtual QCoro::Task<void> ready(QString characters);
    // While typing, the pointer is held by the typist, so that a click cannot move the focus
    // inside a program between the guard's look and the key it lets through: the click comes to
    // the typist instead, which stops. False when another program holds the pointer (nothing held).
    virtual QCoro::Task<bool> holdPointer();
    // Where the person pressed a button since the pointer was held, if they did.
    virtual std::optional<QPoint> pressedWhileHeld() const;
    // Lets go of the pointer; a press that came meanwhile is then given where it was meant (as a
    // click there), once nothing more is typed.
    virtual QCoro::Task<void> letGoOfPointer();
    // Whether someone pressed a button while nothing was held since the pointer was last let go
    // of: that click went to a program, which may move its focus when it gets round to it, after
    // any look at the focus taken now.
    virtual bool pressedSinceLetGo() const;
    // While the pointer is held, so are the person's keyboards: a key they press then reaches no
    // program. Whether they pressed a key since the pointer was last let go of or watching began,
    // held or not: one while nothing was held went to a program, which may act on it (move its
    // focus) after any look at the focus taken now.
    virtual bool keyedSinceLetGo() const;
    // Forgets the presses and keys that came before now: those of a fill's start (the hot key that
    // began it, a click on its card) are not the person's interruptions of it.
    virtual void watchFromNow();
    // Types one code point as the key that makes it, with the modifiers held around it.
    virtual QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) = 0;
    // Presses a key by its X keysym name ("Return", "Tab", "a"), with the modifiers held around it.
    virtual QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) = 0;
    // Presses and releases the left button at the point; the pointer stays there.
    virtual QCoro::Task<bool> click(QPoint point) = 0;
    virtual QCoro::Task<std::optional<QPoint>> pointer() = 0;
    virtual QCoro::Task<bool> movePointer(QPoint point) = 0;
    virtual QCoro::Task<HeldInput> held() = 0;
    // Releases modifiers that are held down (the hot key's own Ctrl and Alt, before typing).
    virtual QCoro::Task<void> release(KeyModifiers modifiers) = 0;
};

// Records every call as a line ("char é", "key ctrl+Return", "click 10,20", "move 3,4",
// "release ctrl+alt"), for tests and the demonstration run. The hooks let a test make the desktop
// answer (a click that focuses a box).
class MemoryInputSender : public InputSender {
public:
    QStringList sent;
    HeldInput holding;
    std::optional<QPoint> at;
    std::function<void(QPoint)> onClick;
    std::function<void(char32_t)> onCharacter;
    std::function<void(const QString&)> onKey;
    bool pointerHeld = false;
    std::optional<QPoint> pressed; // a press while held, set by a test

    QCoro::Task<bool> holdPointer() override;
    std::optional<QPoint> pressedWhileHeld() const override;
    QCoro::Task<void> letGoOfPointer() override;
    bool pressedSinceLetGo() const override;
    bool pressedFreely = false; // a press while nothing was held, set by a test
    bool keyedSinceLetGo() const override;
    void watchFromNow() override;
    bool keyed = false; // a key of the person's, set by a test

    QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) override;
    QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) override;
    QCoro::Task<bool> click(QPoint point) override;
    QCoro::Task<std::optional<QPoint>> pointer() override;
    QCoro::Task<bool> movePointer(QPoint point) override;
    QCoro::Task<HeldInput> held() override;
    QCoro::Task<void> release(KeyModifiers modifiers) override;

    // "ctrl+alt+" for those modifiers, in the order shift, ctrl, alt, super.
    static QString prefix(KeyModifiers modifiers);
};
