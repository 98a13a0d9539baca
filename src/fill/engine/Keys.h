#pragma once
// The synthetic keyboard of filling: one code point at a time through the desktop's input,
// characters 8 ms apart, and a pause after each key press. The pauses are awaited, never slept on
// the main thread, so the interface and the guard asked between characters keep running; the
// guard's own round trip counts toward the 8 ms, so that a guard that answers within them does
// not slow the typing down.
#include "platform/Clock.h"
#include "platform_gui/fill/InputSender.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Keys {
public:
    static constexpr int characterMs = 8;
    static constexpr int pressMs = 50;
    // How long typing waits for the person to let go of the keys they hold (the hot key's own
    // Ctrl and Alt) before it lets go of them itself.
    static constexpr int letGoMs = 500;

    using Sleep = std::function<QCoro::Task<void>(int ms)>;
    using Guard = std::function<QCoro::Task<bool>()>;
    // `clock` measures the time between characters.
    Keys(std::shared_ptr<InputSender> input, Sleep sleep, Clock clock = {});

    // Presses a key by its X keysym name with the modifiers, then pauses.
    QCoro::Task<bool> press(QString key, KeyModifiers modifiers = {});
    // Ctrl+A, so what is typed next replaces the box's content.
    QCoro::Task<bool> select();
    // Readies the keys of a text about to be typed; the waits before it give them time to settle.
    QCoro::Task<void> prepare(QString text);
    // Types the text one grapheme cluster at a time, asking `mayGoOn` before each; a cluster of
    // several code points goes as consecutive code points under that one check. False at the first
    // refusal or failed key; true when all was typed (at once for an empty text).
    QCoro::Task<bool> type(QString text, Guard mayGoOn = {});
    // Holds the pointer for the typing (see InputSender::holdPointer) and lets go of it again.
    QCoro::Task<bool> holdPointer();
    QCoro::Task<void> letGoOfPointer();
    // Waits up to letGoMs for held modifiers to be released, then releases those still held.
    QCoro::Task<void> letGoOfModifiers();

    static QStringList graphemes(const QString& text);

private:
    std::shared_ptr<InputSender> m_input;
    Sleep m_sleep;
    Clock m_clock;
};
