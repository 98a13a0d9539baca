#pragma once
// One line of the main window's list: an item, a one-time share received, a request, or a
// one-time link sent. Rows are told apart by key(), which finds the same row again across reloads.
//
// An entry row points into a list that `hold` keeps alive (the snapshot the list was built from),
// so that building ten thousand rows copies no item and no item key; a row is a few pointers.
#include "app/session/SessionTypes.h"
#include "core/records/VaultEntry.h"

#include <memory>

struct Row {
    enum class Case { entry, once, request, link };

    Case which = Case::entry;
    bool mine = false; // a request the person made

    // What a list lays out and groups an entry's row by, kept in the row: a long list reads these
    // of every row at every key, and each entry lies far from the next in memory.
    struct Traits {
        quint8 kind = 0; // the record's VaultRecord::Kind
        bool look : 1 = false; // the record has a card's look
        bool upright : 1 = false; // that look stands upright
        bool trashed : 1 = false;
        static Traits of(const VaultEntry& entry);
    };

    // An entry that lives inside `owner` (never null while the row lives).
    static Row ofEntry(const VaultEntry& entry, std::shared_ptr<const void> owner);
    // The same, its traits already known.
    static Row ofEntry(const VaultEntry& entry, std::shared_ptr<const void> owner, Traits traits);
    // An entry of its own.
    static Row ofEntry(VaultEntry entry);
    static Row ofOnce(OnceShare share);
    static Row ofRequest(VaultRequest request, bool mine);
    static Row ofLink(SentLink link);

    bool isEntry() const { return which == Case::entry && m_entry; }
    // Only for rows of that case.
    const VaultEntry& entry() const { return *m_entry; }
    // Of an entry's row, as entry() has them.
    VaultRecord::Kind kind() const { return VaultRecord::Kind(m_traits.kind); }
    bool hasLook() const { return m_traits.look; }
    bool upright() const { return m_traits.upright; }
    bool trashed() const { return m_traits.trashed; }
    const OnceShare& once() const { return *static_cast<const OnceShare*>(m_payload); }
    const VaultRequest& request() const { return *static_cast<const VaultRequest*>(m_payload); }
    const SentLink& link() const { return *static_cast<const SentLink*>(m_payload); }

    // Whether two rows have the same key, without writing either key out.
    bool sameKey(const Row& other) const;

    // The entry's id in upper-case canonical form; "once:", "ask:" or "link:" and the server's id.
    QString key() const;
    static QString key(const QUuid& id);

private:
    Traits m_traits;
    const VaultEntry* m_entry = nullptr;
    const void* m_payload = nullptr; // the share, request or link, inside m_hold
    std::shared_ptr<const void> m_hold;
};
