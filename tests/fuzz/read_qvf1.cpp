// A locked file from the server either unlocks or fails with VaultError::damaged(). The pieces are
// 16 plain bytes here and everything stays in memory, so a few hundred bytes reach many pieces and
// the fuzzer runs fast enough to explore them; files use the same loop with their own piece size.
#include "core/VaultError.h"
#include "core/crypto/VaultCryptoPieces.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x42'));
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    try {
        VaultCrypto::Pieces::unlock(in, bytes.size(), out, id, key, 16);
        // What opens is whole: at most one short piece, at the end.
        if (plain.size() > bytes.size())
            std::abort();
    } catch (const VaultError& error) {
        if (!(error == VaultError::damaged()))
            std::abort();
    }
    return 0;
}
