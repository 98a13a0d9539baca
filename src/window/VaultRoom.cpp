/*
 * Takes the same three steps as MainWindowSizes::startFrame, through QNRoom instead: claims first,
 * then the free area, then a frame chosen within it.
 */
#include "window/VaultRoom.h"

namespace VaultRoom {

QRectF startFrame(const std::optional<QRectF>& saved, const QRectF& visible, bool isTavioScreen,
    const QNRoom::Values& defaults, const QNRoom::Running& isRunning)
{
    const QNRoom::Taken taken
        = QNRoom::taken(defaults, QStringLiteral("vault"), std::nullopt, isTavioScreen, isRunning);
    const QRectF area = QNRoom::free(visible, taken);
    return QNRoom::startFrame(saved, defaultSize, area, minSize);
}

} // namespace VaultRoom
