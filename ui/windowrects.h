#pragma once
// Saved window rectangles of the configuration (left, top, right, bottom
// with right and bottom exclusive) and the docking of a satellite window to
// a side of the main window.

#include "app/appconfig.h"

#include <QRect>

// A saved rectangle that is set and lies on a screen, else a null one.
QRect UsableRect(const ConfigRect &saved);
ConfigRect ToConfigRect(const QRect &rect);

enum class DockSide { None, Right, Below, Left, Above };

struct DockPlacement {
    DockSide side = DockSide::None;
    int offset = 0;  // along the shared edge, from the main window's top or left
};

// On which side of main the window sits edge to edge (overlapping along
// the edge), and where along it.
DockPlacement DockPlacementOf(const QRect &main, const QRect &window);
// The top-left corner that puts a window of size at placement beside main.
QPoint DockedPosition(const QRect &main, const QSize &size, const DockPlacement &placement);

// A top-left corner for a window of size beside group (right, left, below
// or above, kept within work): the first side where it covers nothing of
// group, else the side where it covers the least.
QPoint LeastCoveringPosition(const QRect &group, const QSize &size, const QRect &work);
