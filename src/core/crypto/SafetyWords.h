#pragma once
// Four words drawn from a person's two public keys, which two people read to each other to check
// that the keys the server hands out are really that person's. The same keys give the same words
// on every device; any change of either key changes them, with overwhelming likelihood.
#include <QByteArrayView>
#include <QStringList>

namespace SafetyWords {

// The 256 words, in their fixed order.
const QStringList& list();

// `agree` is the raw X25519 key-agreement public key and `sign` the raw Ed25519 signing public
// key, in that order. SHA-256 over "QV1 safety", agree and sign; each of the first four digest
// bytes picks one word.
QStringList words(QByteArrayView agree, QByteArrayView sign);

} // namespace SafetyWords
