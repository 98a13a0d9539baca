#pragma once
// Synthetic keys and clicks on X11 through the XTest extension, over a connection of this object's
// own. A character whose keysym sits on a key (plain or with Shift) is typed with that key; any
// other is typed through a spare key code mapped for the moment to its Unicode keysym. Those
// borrowed key codes are given back when typing pauses (the text has ended, or failed), and when
// this object goes.
#include "platform/fill/InputSender.h"

#include <memory>

class X11InputSender : public InputSender {
public:
    // Connects to $DISPLAY; connected() tells whether that worked and XTest is there.
    X11InputSender();
    ~X11InputSender() override;
    bool connected() const;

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

    struct State;

private:
    std::unique_ptr<State> d;
};
