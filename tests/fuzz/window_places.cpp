// The shared domain where the maker's apps say what part of the screen they take: whatever its
// file holds, the room left for a window stays inside the screen, never narrower than half of it.
#include "FuzzIni.h"
#include "design/windows/WindowPlacement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const IniSettingsStore& store = fuzzIni(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const WindowPlacement::Values values = store.all();
    const qreal width = WindowPlacement::columnWidth(values);
    (void)WindowPlacement::columnOpen(values);
    if (!std::isfinite(width) || width <= 0)
        std::abort();
    const auto running = [](const QString&) { return true; };
    const QRectF screen(0, 0, 1920, 1080);
    for (const bool tavioScreen : {true, false}) {
        const WindowPlacement::Taken taken
            = WindowPlacement::taken(values, QStringLiteral("vault"), QStringLiteral("screen-1"), tavioScreen, running);
        if (!(taken.left >= 0) || !(taken.right >= 0))
            std::abort();
        const QRectF room = WindowPlacement::free(screen, taken);
        if (!(room.width() >= screen.width() / 2) || room.left() < screen.left() || room.right() > screen.right() + 0.001)
            std::abort();
        const QRectF frame = WindowPlacement::startFrame(QRectF(100, 100, 800, 600), QSizeF(800, 600), room);
        if (!frame.isValid())
            std::abort();
    }
    return 0;
}
