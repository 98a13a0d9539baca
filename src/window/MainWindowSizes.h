#pragma once
// The main window's sizes and its first frame among the windows of the maker's other apps.
// Frames here are in the shared placement's terms: origin at the bottom left, y up.
#include <QWidget> // before WindowPlacement.h, whose keeper points at a window

#include "design/windows/WindowPlacement.h"

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace MainWindowSizes {

inline constexpr QSizeF defaultSize {1240, 780};
inline constexpr QSizeF minSize {1040, 660};

// The first frame: the saved frame fitted into the screen's free area when it still meets it,
// else a frame of the default size centred there. The free area is the visible frame less what
// the other running apps of the maker claim at its edges in the shared settings.
QRectF startFrame(const std::optional<QRectF>& saved, const QRectF& visible, bool isTavioScreen,
    const WindowPlacement::Values& defaults, const WindowPlacement::Running& isRunning);

} // namespace MainWindowSizes
