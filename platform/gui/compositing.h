#pragma once
// Whether a compositing manager runs on the display: only then do the
// transparent parts of a per-pixel-alpha window show the desktop behind it.
// On X11 a compositing manager owns the selection _NET_WM_CM_S<screen>;
// without X11 (Wayland, offscreen) the platform composites itself.
//
// User-interface thread only.

bool DesktopCompositingActive();
