#pragma once
// The activity log, newest line first, at most `limit` lines. With a key it lives in one file
// sealed with AES-256-GCM (12-byte nonce, ciphertext, 16-byte tag; no associated data): the file
// alone tells nothing. Without a key (no secret store to keep one in, or a demonstration run) it
// lives in memory only and the file is never touched, so a key that cannot be kept never costs
// the person the log they have. Every operation holds the log's lock from start to end, so lines
// recorded from several threads at once all arrive. Recording never fails the caller.
#include "bridge/log/VaultActivity.h"
#include "platform/crypto/SecretBytes.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

class VaultActivityLog {
public:
    static constexpr int defaultLimit = 500;

    VaultActivityLog(QString file, std::optional<Crypto::SecretBytes> key, int limit = defaultLimit);

    QList<VaultActivity> all() const;
    void add(const VaultActivity& line);
    // Lines newer than all it holds (newest first), put in front of them in one step.
    void addNewer(const QList<VaultActivity>& lines);
    void clear();

    bool keepsFile() const { return m_key.has_value(); }
    const QString& file() const { return m_file; }

    // The sealed form of the lines, and opening it (none when it does not open or read).
    static QByteArray seal(const QList<VaultActivity>& lines, const Crypto::SecretBytes& key);
    static std::optional<QList<VaultActivity>> open(const QByteArray& sealed, const Crypto::SecretBytes& key);

private:
    QList<VaultActivity> readLocked() const;
    // Writes `lines` in front of the file's own, the lock held.
    void writeLocked(QList<VaultActivity> lines);

    QString m_file;
    std::optional<Crypto::SecretBytes> m_key;
    int m_limit;
    QList<VaultActivity> m_memory;
    mutable std::mutex m_lock;
};
