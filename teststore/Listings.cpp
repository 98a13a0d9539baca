/*
 * Shares one made text among callers that ask with the same key and commit count. The first leaves
 * a future in the map and runs make with the mutex released; later ones wait on that future.
 */
#include "Listings.h"

#include <algorithm>

namespace teststore {

Listings::Text Listings::get(const std::string& key, unsigned long long commits, const std::function<std::string()>& make)
{
    const auto at = std::make_pair(key, commits);
    std::unique_lock guard(m_mutex);
    if (const auto found = m_kept.find(at); found != m_kept.end()) {
        found->second.lastUse = ++m_uses;
        const std::shared_future<Text> text = found->second.text;
        guard.unlock();
        return text.get();
    }
    std::promise<Text> promise;
    m_kept[at] = Kept {promise.get_future().share(), ++m_uses};
    // The new entry has the highest lastUse, so a ninth pushes out an older one, whose waiters
    // still hold their own copy of its future.
    if (m_kept.size() > m_limit)
        m_kept.erase(std::min_element(m_kept.begin(), m_kept.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
    guard.unlock();
    try {
        Text text = std::make_shared<const std::string>(make());
        promise.set_value(text);
        return text;
    } catch (...) {
        // Whoever waits for this text fails with it; the next to ask makes it again.
        promise.set_exception(std::current_exception());
        guard.lock();
        m_kept.erase(at);
        throw;
    }
}

} // namespace teststore
