#pragma once
// Whether the desktop blends windows: a window manager without a compositor shows the see-through
// parts of a window (the corners around a rounded panel) as black. Wayland and other platforms
// always blend; on X11 a compositing manager owns the selection _NET_WM_CM_S<screen>.
namespace Compositing {

// Asked of the X server each time (a compositor may start or stop at any time). True off X11.
bool active();

} // namespace Compositing
