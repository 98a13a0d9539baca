// The reader helper's answer lines as the vault reads them, whatever the helper (or a helper taken
// over by a hostile picture) writes, arriving in pieces: reading never crashes, and reading piece
// by piece gives what reading the bytes whole gives.
#include "wallet/ReaderLines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into pieces.
    const qsizetype step = 1 + data[0] % 32;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    ReaderLines::Answer whole;
    QByteArray all = bytes;
    const bool wholeRead = ReaderLines::take(whole, all);

    ReaderLines::Answer pieces;
    QByteArray held;
    bool piecesRead = true;
    for (qsizetype at = 0; at < bytes.size() && piecesRead && !pieces.finished; at += step) {
        held.append(bytes.mid(at, step));
        piecesRead = ReaderLines::take(pieces, held);
    }
    if (wholeRead != piecesRead || whole.finished != pieces.finished)
        std::abort();
    if (wholeRead && (whole.lines != pieces.lines || whole.end != pieces.end))
        std::abort();
    // Until the end line, every whole line is taken; only a cut-off one is left.
    if (wholeRead && !whole.finished && all.contains('\n'))
        std::abort();
    return 0;
}
