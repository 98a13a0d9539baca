#include "fill/engine/Keys.h"

#include <QTextBoundaryFinder>

#include <cmath>

Keys::Keys(std::shared_ptr<InputSender> input, Sleep sleep, Clock clock)
    : m_input(std::move(input))
    , m_sleep(std::move(sleep))
    , m_clock(std::move(clock))
{ }

QStringList Keys::graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

QCoro::Task<bool> Keys::press(QString key, KeyModifiers modifiers)
{
    const bool sent = co_await m_input->key(key, modifiers);
    co_await m_sleep(pressMs);
    co_return sent;
}

QCoro::Task<bool> Keys::select()
{
    const bool sent = co_await press(QStringLiteral("a"), KeyModifier::control);
    co_return sent;
}

QCoro::Task<void> Keys::prepare(QString text)
{
    co_await m_input->prepare(std::move(text));
}

QCoro::Task<bool> Keys::type(QString text, Guard mayGoOn)
{
    const QStringList clusters = graphemes(text);
    double lastKeyAt = 0;
    double guardMs = 0; // what the last look took: the next one is started that much earlier
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        if (i > 0) {
            // The rest of the 8 ms since the last character, less what the guard is expected to
            // take: the guard's look comes last, right before the key, so that nothing waits
            // between what it saw and the key it lets through.
            const double left = characterMs - (m_clock.steadyMs() - lastKeyAt) - guardMs;
            if (left >= 1)
                co_await m_sleep(int(std::lround(left)));
        }
        co_await m_input->ready(clusters.at(i));
        // A click the person made while the pointer was held for the typing: they meant to go
        // elsewhere, so nothing more is typed. (The click itself reached no program.) A key of
        // theirs the same: while held it reached no program either.
        if (m_input->pressedWhileHeld() || m_input->keyedSinceLetGo())
            co_return false;
        const double lookedAt = m_clock.steadyMs();
        if (mayGoOn) {
            const bool goOn = co_await mayGoOn();
            if (!goOn)
                co_return false;
        }
        guardMs = m_clock.steadyMs() - lookedAt;
        const QList<uint> points = clusters.at(i).toUcs4();
        for (const uint point : points) {
            const bool sent = co_await m_input->character(char32_t(point));
            if (!sent)
                co_return false;
        }
        lastKeyAt = m_clock.steadyMs();
    }
    // The program takes the last characters in before anything else happens: what comes next may
    // move the focus by another way than the keyboard (the accessibility bus), which a busy browser
    // can act on before it has taken in the keys sent ahead of it. A key press's pause covers that.
    if (!clusters.isEmpty())
        co_await m_sleep(pressMs);
    co_return true;
}

QCoro::Task<bool> Keys::holdPointer()
{
    const bool held = co_await m_input->holdPointer();
    co_return held;
}

QCoro::Task<void> Keys::letGoOfPointer()
{
    co_await m_input->letGoOfPointer();
}

QCoro::Task<void> Keys::letGoOfModifiers()
{
    for (int waited = 0;; waited += pressMs) {
        const HeldInput held = co_await m_input->held();
        if (!held.modifiers)
            co_return;
        if (waited >= letGoMs) {
            co_await m_input->release(held.modifiers);
            co_return;
        }
        co_await m_sleep(pressMs);
    }
}
