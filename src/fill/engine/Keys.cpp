#include "fill/engine/Keys.h"

#include <QTextBoundaryFinder>

Keys::Keys(std::shared_ptr<InputSender> input, Sleep sleep)
    : m_input(std::move(input))
    , m_sleep(std::move(sleep))
{
}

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

QCoro::Task<bool> Keys::type(QString text, Guard mayGoOn)
{
    const QStringList clusters = graphemes(text);
    for (const QString& cluster : clusters) {
        if (mayGoOn) {
            const bool goOn = co_await mayGoOn();
            if (!goOn)
                co_return false;
        }
        const QList<uint> points = cluster.toUcs4();
        for (const uint point : points) {
            const bool sent = co_await m_input->character(char32_t(point));
            if (!sent)
                co_return false;
        }
        co_await m_sleep(characterMs);
    }
    co_return true;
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
