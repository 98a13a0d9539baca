#pragma once
// The piece loop of the encrypted file format over any pair of devices, with the plain bytes per
// piece as an argument. Files always use chunkSize (lockFile, unlockFile); a smaller piece lets the
// fuzz target reach many pieces from a few bytes, in memory.
#include "core/crypto/VaultCrypto.h"

class QIODevice;

namespace VaultCrypto::Pieces {

// `total` is the number of bytes `in` holds. Failures are those of lockFile and unlockFile; what
// was written to `out` before a failure is the caller's to drop.
void lock(QIODevice& in, qint64 total, QIODevice& out, const QUuid& id, const SymmetricKey& key, qint64 plainPerPiece,
    const Progress& progress = {});
void unlock(QIODevice& in, qint64 total, QIODevice& out, const QUuid& id, const SymmetricKey& key,
    qint64 plainPerPiece, const Progress& progress = {});

} // namespace VaultCrypto::Pieces
