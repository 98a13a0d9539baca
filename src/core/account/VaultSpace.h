#pragma once
// One encrypted space on the account server: its name, its opened key and the client that reaches
// it. Every item has a key of its own, sealed under the space key ("item:" + id); the record is
// sealed under the item key ("data:" + id). The server sees only sealed texts and bookkeeping.
#include "core/account/VaultAPI.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <memory>

class VaultSpace {
public:
    using Json = nlohmann::ordered_json;

    VaultSpace(QString space, VaultCrypto::SymmetricKey key, std::shared_ptr<VaultAPI> api);

    const QString& space() const { return m_space; }
    const VaultCrypto::SymmetricKey& key() const { return m_key; }
    VaultAPI& api() const { return *m_api; }
    const std::shared_ptr<VaultAPI>& client() const { return m_api; }

    // The items of this space, newest first.
    QCoro::Task<QList<VaultEntry>> list(bool includeTrash = true) const;
    // Saves a record as a new item, or in place of `replacing`; returns the item as the server holds it.
    QCoro::Task<VaultEntry> save(VaultRecord record, std::optional<VaultEntry> replacing = std::nullopt) const;
    QCoro::Task<void> trash(const VaultEntry& entry) const;
    QCoro::Task<void> untrash(const VaultEntry& entry) const;
    QCoro::Task<void> purge(const VaultEntry& entry) const;
    QCoro::Task<VaultUsage> usage() const;

    // --- Files ---
    // A file item keeps only the file's name and size in its record; the bytes are locked with the
    // item key and kept at a storage address. Progress fractions run from 0 to 1.
    using Progress = VaultCrypto::Progress;

    // Stores a file from disk as a new file item. With no title the file's name is the title; an
    // empty title stays empty. Throws FileError when the file can't be read, VaultError otherwise.
    QCoro::Task<VaultEntry> saveFile(
        QString file, std::optional<QString> title = std::nullopt, QString notes = {}, Progress progress = {}) const;
    // Stores a file the caller has already locked with this id and item key; `lockedSHA256` is the
    // locked file's digest in hex. The locked file stays the caller's.
    QCoro::Task<VaultEntry> sendLocked(QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey,
        VaultRecord record, QString lockedSHA256) const;
    // The item's locked file, unopened, in a private temporary file that the caller removes.
    QCoro::Task<QString> fetchLocked(VaultEntry entry) const;
    // Writes a file item back into `folder` (VaultFiles::restore with this space's client).
    QCoro::Task<QString> restore(VaultEntry entry, QString folder, Progress progress = {}) const;

    // The item object that goes up: id, space, sealed data and key, travel flag.
    Json lockedBody(const VaultRecord& record, const QUuid& id, const VaultCrypto::SymmetricKey& itemKey) const;

    // Opens an item object with the item key when given, else with the space key. Throws
    // VaultError::damaged() for a malformed item or a seal that does not open, VaultJsonError for
    // a body that is not a record.
    static VaultEntry unlock(
        const Json& item, const VaultCrypto::SymmetricKey* spaceKey, const VaultCrypto::SymmetricKey* itemKey);
    // Fills an entry from an item object whose record and key are already open. Never fails.
    static VaultEntry entry(const Json& item, const QUuid& id, VaultRecord record, VaultCrypto::SymmetricKey key);
    // Sets what the server keeps about an item (space, size, app, times, version) from its object,
    // keeping the texts the entry already holds where they are the same. Never fails.
    static void readBookkeeping(const Json& item, VaultEntry& entry);
    // A server time stamp (RFC 3339 with fractional seconds); anything else is the current time.
    static double date(const Json* value);
    // An item id as a UUID, from its text in any letter case.
    static std::optional<QUuid> itemId(const Json& item);

private:
    QString m_space;
    VaultCrypto::SymmetricKey m_key;
    std::shared_ptr<VaultAPI> m_api;
};
