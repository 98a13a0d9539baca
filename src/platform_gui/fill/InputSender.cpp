/*
 * Gives senders that cannot hold the pointer neutral defaults, and implements a sender that
 * records its actions as lines of text instead of touching a desktop. A recorded action first
 * appends its line, then updates the state it changes, and a character, key or click ends by
 * calling its hook if one is set. A press stored during a hold stays pending until the pointer is
 * let go of, which replays it as an ordinary click.
 */
#include "platform_gui/fill/InputSender.h"

#include <utility>

QCoro::Task<void> InputSender::prepare(QString)
{
    co_return;
}

QCoro::Task<void> InputSender::ready(QString)
{
    co_return;
}

QCoro::Task<bool> InputSender::holdPointer()
{
    co_return false;
}

std::optional<QPoint> InputSender::pressedWhileHeld() const
{
    return std::nullopt;
}

QCoro::Task<void> InputSender::letGoOfPointer()
{
    co_return;
}

bool InputSender::pressedSinceLetGo() const
{
    return false;
}

bool InputSender::keyedSinceLetGo() const
{
    return false;
}

void InputSender::watchFromNow() { }

QCoro::Task<bool> MemoryInputSender::holdPointer()
{
    sent.append(QStringLiteral("hold pointer"));
    pointerHeld = true;
    co_return true;
}

std::optional<QPoint> MemoryInputSender::pressedWhileHeld() const
{
    // A press stored while nothing is held is not reported here, yet it stays stored for
    // letGoOfPointer().
    return pointerHeld ? pressed : std::nullopt;
}

QCoro::Task<void> MemoryInputSender::letGoOfPointer()
{
    sent.append(QStringLiteral("let go of pointer"));
    // Cleared before the click below, so that an onClick hook already finds the pointer free.
    pointerHeld = false;
    // The exchange empties the stored press first, so it is replayed once: a second call records
    // no click.
    if (const std::optional<QPoint> point = std::exchange(pressed, std::nullopt)) {
        const bool clicked = co_await click(*point);
        Q_UNUSED(clicked);
    }
    // Reset after the click, so whatever its hook set in these two flags is forgotten as well.
    pressedFreely = false;
    keyed = false;
}

bool MemoryInputSender::keyedSinceLetGo() const
{
    return keyed;
}

void MemoryInputSender::watchFromNow()
{
    pressedFreely = false;
    keyed = false;
}

bool MemoryInputSender::pressedSinceLetGo() const
{
    return pressedFreely;
}

QString MemoryInputSender::prefix(KeyModifiers modifiers)
{
    QString out;
    if (modifiers & KeyModifier::shift)
        out += QStringLiteral("shift+");
    if (modifiers & KeyModifier::control)
        out += QStringLiteral("ctrl+");
    if (modifiers & KeyModifier::alt)
        out += QStringLiteral("alt+");
    if (modifiers & KeyModifier::super)
        out += QStringLiteral("super+");
    return out;
}

QCoro::Task<bool> MemoryInputSender::character(char32_t codePoint, KeyModifiers modifiers)
{
    sent.append(QStringLiteral("char ") + prefix(modifiers) + QString::fromUcs4(&codePoint, 1));
    if (onCharacter)
        onCharacter(codePoint);
    co_return true;
}

QCoro::Task<bool> MemoryInputSender::key(QString name, KeyModifiers modifiers)
{
    sent.append(QStringLiteral("key ") + prefix(modifiers) + name);
    if (onKey)
        onKey(name);
    co_return true;
}

QCoro::Task<bool> MemoryInputSender::click(QPoint point)
{
    sent.append(QStringLiteral("click %1,%2").arg(point.x()).arg(point.y()));
    // Set before the hook runs, so a hook that looks at the position sees the new one.
    at = point;
    if (onClick)
        onClick(point);
    co_return true;
}

QCoro::Task<std::optional<QPoint>> MemoryInputSender::pointer()
{
    co_return std::optional<QPoint>(at);
}

QCoro::Task<bool> MemoryInputSender::movePointer(QPoint point)
{
    sent.append(QStringLiteral("move %1,%2").arg(point.x()).arg(point.y()));
    at = point;
    co_return true;
}

QCoro::Task<HeldInput> MemoryInputSender::held()
{
    co_return HeldInput(holding);
}

QCoro::Task<void> MemoryInputSender::release(KeyModifiers modifiers)
{
    // Only modifiers both held and asked for are recorded: with ctrl held, asking for ctrl and alt
    // gives "release ctrl".
    const KeyModifiers held = holding.modifiers & modifiers;
    // prefix() ends in "+" unless it is empty, hence one character is cut only when something was
    // held.
    sent.append(QStringLiteral("release ") + prefix(held).chopped(held ? 1 : 0));
    holding.modifiers &= ~modifiers;
    co_return;
}
