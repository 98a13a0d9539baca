/*
 * Keeps activity lines newest first and at most m_limit of them, in memory or, when there is a
 * key, in one encrypted file. Adding to the file reads the old lines, puts the new ones in front
 * and seals the whole list again. Public methods that touch the lines take m_lock; readLocked and
 * writeLocked expect it to be held.
 */
#include "bridge/log/VaultActivityLog.h"

#include "platform/Paths.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/Random.h"
#include "platform/files/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

VaultActivityLog::VaultActivityLog(QString file, std::optional<Crypto::SecretBytes> key, int limit)
    : m_file(std::move(file))
    , m_key(std::move(key))
    , m_limit(limit)
{ }

QByteArray VaultActivityLog::seal(const QList<VaultActivity>& lines, const Crypto::SecretBytes& key)
{
    // Each seal needs a fresh nonce, because GCM loses its protection when one repeats under the
    // same key. It is stored in front of the sealed bytes, where open() finds it.
    const QByteArray nonce = Crypto::randomBytes(Crypto::aeadNonceSize);
    return nonce + Crypto::aeadSeal(Crypto::AeadAlgorithm::aes256Gcm, key, nonce, {}, VaultActivity::encode(lines));
}

std::optional<QList<VaultActivity>> VaultActivityLog::open(const QByteArray& sealed, const Crypto::SecretBytes& key)
{
    // Anything shorter cannot hold a nonce and a tag, and the slices below would run out of range.
    if (sealed.size() < Crypto::aeadNonceSize + Crypto::aeadTagSize)
        return std::nullopt;
    const auto plain = Crypto::aeadOpen(Crypto::AeadAlgorithm::aes256Gcm, key,
        QByteArrayView(sealed).first(Crypto::aeadNonceSize), {}, QByteArrayView(sealed).sliced(Crypto::aeadNonceSize));
    if (!plain)
        return std::nullopt;
    return VaultActivity::decode(*plain);
}

QList<VaultActivity> VaultActivityLog::readLocked() const
{
    if (!m_key)
        return m_memory;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return open(file.readAll(), *m_key).value_or(QList<VaultActivity>());
}

QList<VaultActivity> VaultActivityLog::all() const
{
    const std::lock_guard hold(m_lock);
    return readLocked();
}

void VaultActivityLog::add(const VaultActivity& line)
{
    const std::lock_guard hold(m_lock);
    if (!m_key) {
        // Kept in memory: the newest goes in front in place, without a copy of all the others.
        m_memory.prepend(line);
        // The oldest lines are at the end, so shrinking the list drops those.
        if (m_memory.size() > m_limit)
            m_memory.resize(m_limit);
        return;
    }
    QList<VaultActivity> lines {line};
    writeLocked(lines);
}

void VaultActivityLog::addNewer(const QList<VaultActivity>& newer)
{
    if (newer.isEmpty())
        return;
    const std::lock_guard hold(m_lock);
    if (!m_key) {
        // Both lists are newest first: {d, c} added to {b, a} gives {d, c, b, a}, and a limit of 3
        // then drops a.
        m_memory = newer + m_memory;
        if (m_memory.size() > m_limit)
            m_memory.resize(m_limit);
        return;
    }
    writeLocked(newer);
}

void VaultActivityLog::writeLocked(QList<VaultActivity> lines)
{
    lines += readLocked();
    if (lines.size() > m_limit)
        lines.resize(m_limit);
    Paths::makePrivateFolder(QFileInfo(m_file).absolutePath());
    // 0600 before the first byte, so the sealed lines are never readable by others even briefly.
    SafeWrite::write(m_file, seal(lines, *m_key));
}

void VaultActivityLog::clear()
{
    const std::lock_guard hold(m_lock);
    // Without a key only the lines in memory go, even if a path was given. With one the key stays,
    // so the next add starts a new file.
    m_memory.clear();
    if (m_key)
        QFile::remove(m_file);
}
