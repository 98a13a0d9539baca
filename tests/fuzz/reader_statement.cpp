// Any bytes as a statement, as the reader helper reads them: only the first pages' text comes
// back, a locked file gives no text, and nothing larger than the cap is ever opened.
#include "PopplerKept.h"
#include "reader/ReaderInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bounded: a whole statement's worth of structure fits well inside.
    if (size > 1 << 20)
        return 0;
    keepPopplerReady();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReaderInput::Statement read = ReaderInput::statement(bytes);
    if (read.outcome != ReaderInput::Statement::Outcome::read && !read.lines.isEmpty())
        __builtin_trap();
    if (!ReaderInput::isPdf(bytes) && read.outcome != ReaderInput::Statement::Outcome::notPdf)
        __builtin_trap();
    return 0;
}
