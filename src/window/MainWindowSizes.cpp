/*
 * Runs three placement steps in order: claims looked up under the key "vault" shrink the visible
 * area first, so a saved frame and the default meet the same limits.
 */
#include "window/MainWindowSizes.h"

namespace MainWindowSizes {

QRectF startFrame(const std::optional<QRectF>& saved, const QRectF& visible, bool isTavioScreen,
    const WindowPlacement::Values& defaults, const WindowPlacement::Running& isRunning)
{
    const WindowPlacement::Taken taken
        = WindowPlacement::taken(defaults, QStringLiteral("vault"), std::nullopt, isTavioScreen, isRunning);
    const QRectF area = WindowPlacement::free(visible, taken);
    return WindowPlacement::startFrame(saved, defaultSize, area, minSize);
}

} // namespace MainWindowSizes
