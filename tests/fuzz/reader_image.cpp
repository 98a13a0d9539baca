// Any bytes as a picture, as the reader helper loads them: a picture comes back only within the
// pixel cap, and a refusal or a failure carries none.
#include "PopplerKept.h"
#include "reader/ReaderInput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <poppler-page.h>

namespace {

// Whether the input is a PDF whose first page would be drawn with more than a million pixels and
// still within the cap. Drawing such a page runs the same code as a small one at many times the
// cost (a damaged page box falls back to a whole Letter page, 3.7 million pixels at the reader's
// resolution), so the target passes over them; pages past the cap still reach the refusal.
bool largePage(const QByteArray& bytes)
{
    if (!ReaderInput::isPdf(bytes))
        return false;
    const std::unique_ptr<poppler::document> pdf(poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (!pdf || pdf->is_locked() || pdf->pages() < 1)
        return false;
    const std::unique_ptr<poppler::page> page(pdf->create_page(0));
    if (!page)
        return false;
    const poppler::rectf box = page->page_rect();
    const double pixels = box.width() / 72.0 * ReaderInput::pageDpi * (box.height() / 72.0 * ReaderInput::pageDpi);
    return pixels > 1e6 && pixels <= double(ReaderInput::maxPixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    keepPopplerReady();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (largePage(bytes))
        return 0;
    const ReaderInput::Picture picture = ReaderInput::picture(bytes);
    if (picture.outcome == ReaderInput::Picture::Outcome::decoded) {
        if (picture.image.isNull()
            || qint64(picture.image.width()) * qint64(picture.image.height()) > ReaderInput::maxPixels)
            __builtin_trap();
    } else if (!picture.image.isNull())
        __builtin_trap();
    return 0;
}
