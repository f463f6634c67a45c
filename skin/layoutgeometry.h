#pragma once
// Window geometry of layout dialogs as pure functions: resize zones and
// limits, snapping ("magnetize") to peers and to the work area, docking
// chains of touching windows, windows beside a parent, remembered sizes and
// the window region built from background items. No widgets involved, so
// every rule is testable on its own.
//
// Rectangles are LayoutRect: right and bottom are exclusive (a window at
// left 0 with width 100 has right 100), so "touching" means equal edges.
//
// Snapping outline: a moving rectangle R is compared with each peer P. When
// their vertical spans meet, R's left or right edge snaps to P's opposite
// edge if it is within kSnapThreshold, then the tops or bottoms align; if
// nothing snapped that way and their horizontal spans meet, the same is done
// with top/bottom edges and lefts/rights. The last peer that snaps decides
// each axis. Only if no peer snapped is R snapped to the work area edges.

#include "skin/layout.h"

#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>
#include <vector>

// A difference d snaps when 0 < |d| < kSnapThreshold.
constexpr int kSnapThreshold = 10;
// Resize edge zones: narrow for windows whose width or height is at most
// kSmallWindowSize.
constexpr int kEdgeZoneWide = 10;
constexpr int kEdgeZoneNarrow = 5;
constexpr int kSmallWindowSize = 50;
// The resize timer applies pending sizes at most every kResizeTimerMs.
constexpr int kResizeTimerMs = 50;
// A drag moves the window on every second mouse move, or at once when the
// cursor jumped more than kMoveBurstPixels on one axis.
constexpr int kMoveBurstPixels = 9;
// A window beside its parent flips sides within this distance of the work
// area's edges.
constexpr int kBesideParentMargin = 10;

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    bool operator==(const LayoutRect &o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const LayoutRect &o) const { return !(*this == o); }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    static LayoutRect FromQRect(const QRect &r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
};

enum ResizeZone {
    kZoneNone = 0,
    kZoneTopRight = 1,
    kZoneRight = 2,
    kZoneBottomRight = 3,
    kZoneBottom = 4,
    kZoneBottomLeft = 5,
    kZoneLeft = 6,
    kZoneTopLeft = 7,
    kZoneTop = 8,
};

// 5 when the width or the height is 50 or less, else 10.
int EdgeZoneWidth(int width, int height);
// The zone under client point (x, y) of a W x H client with border b.
ResizeZone HitResizeZone(int x, int y, int width, int height, int border);

// Resize limits; values <= 0 (or unset) are no limit.
struct SizeLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    static SizeLimits FromLayout(const CLayoutInfo &layout);
};
// rect with the cursor's change (dx, dy) added to the edges of zone; each
// changed dimension is held within the limits by pinning the moved edge.
LayoutRect ResizeRect(const LayoutRect &rect, ResizeZone zone, int dx, int dy,
                      const SizeLimits &limits);

// Applies a snap offset to the edges a resize in zone moves (a resize never
// shifts the edges it does not move).
LayoutRect SnapResizedEdges(const LayoutRect &rect, ResizeZone zone, const QPoint &offset);

// The snap of R against one peer P; returns true when anything snapped and
// sets the axis offsets that snapped (others untouched).
bool SnapToPeer(const LayoutRect &r, const LayoutRect &p, std::optional<int> &dx,
                std::optional<int> &dy);
// Snap of R to the work area's edges (right overrides left, bottom top).
QPoint SnapToWorkArea(const LayoutRect &r, const LayoutRect &workArea);
// Snap of R against all peers, then (if none snapped) the work area.
QPoint SnapOffset(const LayoutRect &r, const std::vector<LayoutRect> &peers,
                  const std::optional<LayoutRect> &workArea);

// Whether two rectangles touch: they overlap on one axis and an edge of one
// lies exactly on the opposite edge of the other.
bool RectsTouch(const LayoutRect &a, const LayoutRect &b);
// Indices of the peers docked to start: each peer touching the current
// rectangle is docked, and the chain continues from a docked peer that is
// visible.
std::vector<int> CollectDocked(const LayoutRect &start, const std::vector<LayoutRect> &peers,
                               const std::vector<bool> &visible);

// Size a re-applied layout gives a window whose current size is current.
QSize RememberedSize(const CLayoutInfo &layout, const QSize &current);

// Top-left of a `child` window of size own beside parent, or none when the
// layout sets none of left, top, align, valign.
std::optional<QPoint> PlaceBesideParent(const CLayoutInfo &layout, const QSize &own,
                                        const LayoutRect &parent);
// After a move: the top-left that keeps a window with autoAdjust beside its
// parent (flipping sides near the work area's edges), or none to stay.
std::optional<QPoint> KeepBesideParent(int autoAdjust, const LayoutRect &rect,
                                       const LayoutRect &parent, const LayoutRect &workArea);

// How a background item takes part in the window shape.
enum class RegionRole {
    Whole,
    LeftEdge,
    TopEdge,
    BottomEdge,
    RightEdge,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Free
};
RegionRole ClassifyRegionItem(const CItemGeometry &item);

// Corners of a window, as bits.
enum WindowCorner : int {
    kCornerTopLeft = 1,
    kCornerTopRight = 2,
    kCornerBottomLeft = 4,
    kCornerBottomRight = 8,
};
// The corner bit a corner item stands for (0 for other items).
int CornerOfRole(RegionRole role);
// The corners of self that another window meets: one of the others lies
// against an edge of the corner (edges touching, right and bottom
// exclusive) and reaches the corner point along it. Docked windows draw
// those corners square so that no notch shows where they meet.
int TouchingCorners(const LayoutRect &self, const std::vector<LayoutRect> &others);
// The window region of a W x H window from its background items; imageOf
// gives each item's image (nullptr when none).
QRegion BuildWindowRegion(const std::vector<CBackgroundItem> &items,
                          const std::function<const QImage *(const CBackgroundItem &)> &imageOf,
                          int width, int height);
