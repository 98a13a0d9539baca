// The encrypted file format: "QVF1", then pieces of nonce, ciphertext and tag. Every piece but
// the last holds chunkSize plain bytes; each is bound to the file's id, its index and whether it
// is the last, so reordered, dropped, added or swapped pieces, a cut file and appended bytes all
// fail to open. One buffer of a single piece is all the memory it takes, whatever the file size.
#include "core/crypto/VaultCrypto.h"
#include "core/crypto/VaultCryptoPieces.h"
#include "platform/files/SafeWrite.h"

#include "core/VaultError.h"
#include "platform/FileError.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/Random.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace VaultCrypto {

namespace {

constexpr qint64 fileNonceSize = Crypto::aeadNonceSize;
constexpr qint64 magicSize = 4;

// One piece's worth of memory, wiped when dropped: it holds plain file contents. A file-sized
// piece is mapped on its own with its bytes after the nonce on huge pages, so that a fresh buffer
// costs a few page faults rather than one for every 4 KiB (a thousand per piece, and as much again
// in the kernel's bookkeeping when it is unmapped).
class PieceBuffer {
public:
    explicit PieceBuffer(qint64 size)
        : m_size(size_t(size))
    {
        if (m_size < hugePage) {
            m_small.reset(new char[m_size]);
            m_data = m_small.get();
            return;
        }
        // Room to start the bytes after the nonce on a huge page's boundary; the nonce before it and
        // the tag past the last whole huge page stay on ordinary pages.
        m_mapped = m_size + 2 * hugePage;
        void* map = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        m_map = static_cast<char*>(map);
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m_map) + fileNonceSize;
        char* aligned = m_map + fileNonceSize + (hugePage - first % hugePage) % hugePage;
        m_data = aligned - fileNonceSize;
        // A hint: where huge pages are off, ordinary ones serve as before.
        ::madvise(aligned, (m_size - fileNonceSize) / hugePage * hugePage, MADV_HUGEPAGE);
    }
    ~PieceBuffer()
    {
        Crypto::wipe(m_data, m_size);
        if (m_map)
            ::munmap(m_map, m_mapped);
    }
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;
    char* data() { return m_data; }

private:
    static constexpr size_t hugePage = 2 << 20;

    size_t m_size;
    std::unique_ptr<char[]> m_small;
    char* m_map = nullptr;
    size_t m_mapped = 0;
    char* m_data = nullptr;
};

QString nameOf(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return file ? file->fileName() : QString();
}

qint64 readFully(QIODevice& device, char* into, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const qint64 n = device.read(into + done, count - done);
        if (n < 0)
            throw FileError(nameOf(device), device.errorString());
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void writeFully(QIODevice& device, const char* from, qint64 count)
{
    if (device.write(from, count) != count)
        throw FileError(nameOf(device), device.errorString());
}

bool atEnd(QIODevice& device)
{
    char extra;
    return readFully(device, &extra, 1) == 0;
}

void openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(file.fileName(), file.errorString());
}

QString changedWhileRead()
{
    return QStringLiteral("the file changed while it was being read");
}

} // namespace

QByteArray pieceLabel(const QUuid& id, qint64 index, bool last)
{
    return QByteArray(version) + " file:" + idText(id).toLatin1() + ':' + QByteArray::number(index) + ':'
        + (last ? '1' : '0');
}

qint64 lockedSize(qint64 plainSize)
{
    const qint64 n = std::max<qint64>(plainSize, 0);
    const qint64 pieces = std::max<qint64>(1, (n + chunkSize - 1) / chunkSize);
    return n + magicSize + pieceOverhead * pieces;
}

namespace Pieces {

void lock(QIODevice& in, qint64 total, QIODevice& out, const QUuid& id, const SymmetricKey& key, qint64 plainPerPiece,
    const Progress& progress)
{
    writeFully(out, fileMagic, magicSize);
    PieceBuffer buffer(plainPerPiece + pieceOverhead);
    qint64 done = 0;
    bool last = false;
    for (qint64 index = 0; !last; ++index) {
        const qint64 want = std::min(plainPerPiece, total - done);
        if (readFully(in, buffer.data() + fileNonceSize, want) != want)
            throw FileError(nameOf(in), changedWhileRead());
        done += want;
        last = done >= total;
        Crypto::fillRandom(buffer.data(), fileNonceSize);
        char* plain = buffer.data() + fileNonceSize;
        Crypto::aeadSeal(Crypto::AeadAlgorithm::aes256Gcm, key, QByteArrayView(buffer.data(), fileNonceSize),
            pieceLabel(id, index, last), plain, want, plain, plain + want);
        writeFully(out, buffer.data(), want + pieceOverhead);
        if (progress)
            progress(total > 0 ? double(done) / double(total) : 1.0);
    }
    if (!atEnd(in))
        throw FileError(nameOf(in), changedWhileRead());
}

void unlock(QIODevice& in, qint64 total, QIODevice& out, const QUuid& id, const SymmetricKey& key,
    qint64 plainPerPiece, const Progress& progress)
{
    char magic[magicSize];
    if (readFully(in, magic, magicSize) != magicSize || std::memcmp(magic, fileMagic, magicSize) != 0)
        throw VaultError::damaged();
    if (total <= magicSize)
        throw VaultError::damaged();
    const qint64 pieceSize = plainPerPiece + pieceOverhead;
    PieceBuffer buffer(pieceSize);
    qint64 consumed = magicSize;
    bool last = false;
    for (qint64 index = 0; !last; ++index) {
        const qint64 n = readFully(in, buffer.data(), pieceSize);
        if (n < pieceOverhead)
            throw VaultError::damaged();
        consumed += n;
        last = consumed >= total;
        const qint64 size = n - pieceOverhead;
        char* plain = buffer.data() + fileNonceSize;
        if (!Crypto::aeadOpen(Crypto::AeadAlgorithm::aes256Gcm, key, QByteArrayView(buffer.data(), fileNonceSize),
                pieceLabel(id, index, last), plain, size, plain + size, plain))
            throw VaultError::damaged();
        writeFully(out, plain, size);
        if (progress)
            progress(double(consumed) / double(total));
    }
    if (!atEnd(in))
        throw VaultError::damaged();
}

} // namespace Pieces

void lockFile(const QString& source, const QString& destination, const QUuid& id, const SymmetricKey& key,
    const Progress& progress)
{
    QFile in(source);
    openForReading(in);
    // Sizes the whole loop. A source that ends early or grows is refused rather than locked
    // short or spun on; the whole-or-nothing write then leaves no destination behind.
    const qint64 total = in.size();
    const auto error = SafeWrite::write(
        destination,
        [&](QIODevice& out) {
            Pieces::lock(in, total, out, id, key, chunkSize, progress);
            return true;
        },
        SafeWrite::Access::usual, true);
    if (error)
        throw FileError(destination, error->text);
}

void unlockFile(const QString& source, const QString& destination, const QUuid& id, const SymmetricKey& key,
    const Progress& progress)
{
    QFile in(source);
    openForReading(in);
    const qint64 total = in.size();
    // The plain file is written beside the destination and renamed only after the last piece
    // checked out, so a failure leaves neither a partial plain file nor a replaced old one.
    bool opened = false;
    std::optional<SafeWrite::Failure> error;
    try {
        error = SafeWrite::write(
            destination,
            [&](QIODevice& out) {
                opened = true;
                Pieces::unlock(in, total, out, id, key, chunkSize, progress);
                return true;
            },
            SafeWrite::Access::ownerOnly, true);
    } catch (const VaultError&) {
        throw;
    } catch (const std::exception&) {
        // The plain file is gone either way; what the caller learns is that it did not open.
        throw VaultError::damaged();
    }
    if (error && !opened)
        throw FileError(destination, error->text);
    if (error)
        throw VaultError::damaged();
}

} // namespace VaultCrypto
