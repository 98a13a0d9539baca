#pragma once
// Whole listings of an account's items, kept as the text they are answered with. A vault of
// thousands of items is asked for again by every client after every change, and most of those
// asks come between the same two writes: each text is written once for all of them, by the first
// to ask, while the others wait for it.
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace teststore {

class Listings {
public:
    using Text = std::shared_ptr<const std::string>;

    // The listing `key` as the database stood after `commits` (the write connection's count); made
    // by `make` unless one made from that same state is kept.
    Text get(const std::string& key, unsigned long long commits, const std::function<std::string()>& make);

private:
    struct Kept {
        std::shared_future<Text> text;
        unsigned long long lastUse;
    };

    // The last few states of a listing asked for again and again: a reader that began just before
    // a write still finds the one it sees. Those least lately asked for go first.
    static constexpr size_t m_limit = 8;

    std::mutex m_mutex;
    std::map<std::pair<std::string, unsigned long long>, Kept> m_kept;
    unsigned long long m_uses = 0;
};

} // namespace teststore
