/*
 * Passes byte arrays between two threads through a queue; one mutex guards the queue and the three
 * flags, and a condition variable wakes the reader for a new piece or the end.
 */
#include "platform/network/BodyFeed.h"

#include <utility>

void BodyFeed::add(QByteArray piece)
{
    if (piece.isEmpty())
        return;
    {
        std::lock_guard guard(m_lock);
        if (m_ended || m_stopped)
            return;
        m_pieces.push_back(std::move(piece));
    }
    m_arrived.notify_one();
}

void BodyFeed::end(bool whole)
{
    {
        std::lock_guard guard(m_lock);
        if (m_ended)
            return;
        m_ended = true;
        m_whole = whole;
    }
    m_arrived.notify_one();
}

bool BodyFeed::next(QByteArray& piece)
{
    std::unique_lock guard(m_lock);
    m_arrived.wait(guard, [this] { return m_stopped || m_ended || !m_pieces.empty(); });
    // m_ended is not tested here, so pieces queued before the end are still handed out first.
    if (m_stopped || m_pieces.empty())
        return false;
    piece = std::move(m_pieces.front());
    m_pieces.pop_front();
    return true;
}

bool BodyFeed::whole() const
{
    std::lock_guard guard(m_lock);
    return m_ended && m_whole;
}

void BodyFeed::stopReading()
{
    std::lock_guard guard(m_lock);
    m_stopped = true;
    m_pieces.clear();
}
