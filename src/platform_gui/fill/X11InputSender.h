#pragma once
// Synthetic keys and clicks on X11 through the XTest extension, over a connection of this object's
// own. A character whose keysym sits on a key (plain or with Shift) is typed with that key; any
// other is typed through a spare key code mapped for the moment to its Unicode keysym. Those
// borrowed key codes are lent ahead of the text where the caller prepares it, and given back
// once typing has paused for keepBorrowedMs, and when this object goes.
#include "platform_gui/fill/InputSender.h"

#include <memory>

class X11InputSender : public InputSender {
public:
    // A program turns a key code into a character when it takes the key event in, through the key
    // map as it knows it then, and a busy browser takes its events in late, in a batch, having read
    // the key map afresh on the way. A key code given back (or lent to another character) before
    // then types nothing there, so a borrowed one stays lent this long after its last use: far
    // longer than a busy program lags behind.
    static constexpr int keepBorrowedMs = 3000;
    // Every program is told of a change to the key map at once, but a busy one reads the new map
    // some time later and, until it has, takes the key code for nothing: a character pressed on a
    // freshly lent key code waits until the code has been lent this long.
    static constexpr int settleMs = 150;

    // Connects to $DISPLAY; connected() tells whether that worked and XTest is there.
    X11InputSender();
    ~X11InputSender() override;
    bool connected() const;

    // Lends key codes to the text's characters that no key carries, so that they have settled by
    // the time they are typed.
    QCoro::Task<void> prepare(QString text) override;
    // Lends the characters' key codes now (when no key carries them) and waits until they settled.
    QCoro::Task<void> ready(QString characters) override;
    // An active grab of the pointer on the root window: the person's presses come to this
    // sender's connection while it lasts.
    QCoro::Task<bool> holdPointer() override;
    std::optional<QPoint> pressedWhileHeld() const override;
    QCoro::Task<void> letGoOfPointer() override;
    bool pressedSinceLetGo() const override;
    // The person's keyboards (every keyboard but the server's test ones) are held with the pointer.
    bool keyedSinceLetGo() const override;
    void watchFromNow() override;
    QCoro::Task<bool> character(char32_t codePoint, KeyModifiers modifiers = {}) override;
    QCoro::Task<bool> key(QString name, KeyModifiers modifiers = {}) override;
    QCoro::Task<bool> click(QPoint point) override;
    QCoro::Task<std::optional<QPoint>> pointer() override;
    QCoro::Task<bool> movePointer(QPoint point) override;
    QCoro::Task<HeldInput> held() override;
    QCoro::Task<void> release(KeyModifiers modifiers) override;

    // Gives back every borrowed key code now.
    void restoreKeyboard();
    // How many key codes are lent to characters right now.
    int borrowedKeys() const;
    // How many key codes were lent since this sender was made: a slow typist may see them all
    // given back before it asks, so it counts what was lent rather than what still is.
    int keysLent() const;
    // How many of the person's keyboards are held right now.
    int heldKeyboards() const;

    struct State;

private:
    QCoro::Task<bool> typeKeysym(quint32 keysym, KeyModifiers modifiers);

    std::unique_ptr<State> d;
};
