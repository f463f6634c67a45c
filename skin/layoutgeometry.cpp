/*
 * Stateless geometry for skinned windows. It picks the resize zone under the cursor and moves
 * dragged edges within size limits. It snaps a moving window to peer windows or the work area, and
 * finds windows docked to one another. It sizes and places child windows beside their parent, and
 * builds a window's shape region from its background item images. Rectangles come in as LayoutRect
 * and limits from SizeLimits::FromLayout; results go back as points, offsets or new rectangles for
 * the caller to apply. SnapOffset tries peers first and the work area only when no peer snapped.
 */
#include "skin/layoutgeometry.h"

#include "skin/skinimage.h"

#include <cstdlib>

namespace {

// A zero distance is already aligned and does not count as a snap; the reach is strictly less than
// kSnapThreshold.
bool WithinReach(int d) {
    return d != 0 && std::abs(d) < kSnapThreshold;
}

// Turns an unset or non-positive limit into 0, which the callers read as no limit.
int Limit(int value) {
    return value == kUnset || value <= 0 ? 0 : value;
}

// Spans [a1, a2) and [b1, b2) overlap or touch.
bool SpansMeet(int a1, int a2, int b1, int b2) {
    return a1 <= b2 && b1 <= a2;
}

// Holds the dimension between its limits by moving the edge that moved.
void HoldDimension(int &low, int &high, bool lowMoved, int minSize, int maxSize) {
    // Only one bound is enforced per call. The minimum is checked first, so when it exceeds the
    // maximum the size ends at the minimum. Example: low 100, high 150 and minimum 80, with the
    // low edge moved, gives low 70 and high 150.
    int size = high - low;
    if (minSize > 0 && size < minSize)
        size = minSize;
    else if (maxSize > 0 && size > maxSize)
        size = maxSize;
    else
        return;
    if (lowMoved)
        low = high - size;
    else
        high = low + size;
}

}  // namespace

// A window at or under kSmallWindowSize in either dimension gets the narrow grab zone.
int EdgeZoneWidth(int width, int height) {
    return (width <= kSmallWindowSize || height <= kSmallWindowSize) ? kEdgeZoneNarrow
                                                                     : kEdgeZoneWide;
}

ResizeZone HitResizeZone(int x, int y, int width, int height, int border) {
    const bool left = x <= border;
    const bool right = width - x <= border;
    const bool top = y <= border;
    const bool bottom = height - y <= border;
    // Corners are tested before edges, in this order. On a window narrower than two borders, a
    // point near the top therefore reads as top-left rather than top-right. Example with border 5
    // on a 300x200 window: (3, 3) is top-left and (150, 198) is bottom.
    if (top && left)
        return kZoneTopLeft;
    if (bottom && right)
        return kZoneBottomRight;
    if (bottom && left)
        return kZoneBottomLeft;
    if (top && right)
        return kZoneTopRight;
    if (left)
        return kZoneLeft;
    if (right)
        return kZoneRight;
    if (bottom)
        return kZoneBottom;
    if (top)
        return kZoneTop;
    return kZoneNone;
}

// A limit of 0 means no limit; see Limit.
SizeLimits SizeLimits::FromLayout(const CLayoutInfo &layout) {
    return {Limit(layout.miniWidth), Limit(layout.miniHeight), Limit(layout.maxWidth),
            Limit(layout.maxHeight)};
}

LayoutRect ResizeRect(const LayoutRect &rect, ResizeZone zone, int dx, int dy,
                      const SizeLimits &limits) {
    LayoutRect r = rect;
    const bool moveLeft = zone == kZoneLeft || zone == kZoneTopLeft || zone == kZoneBottomLeft;
    const bool moveRight = zone == kZoneRight || zone == kZoneTopRight || zone == kZoneBottomRight;
    const bool moveTop = zone == kZoneTop || zone == kZoneTopLeft || zone == kZoneTopRight;
    const bool moveBottom =
        zone == kZoneBottom || zone == kZoneBottomLeft || zone == kZoneBottomRight;
    if (moveLeft)
        r.left += dx;
    if (moveRight)
        r.right += dx;
    if (moveTop)
        r.top += dy;
    if (moveBottom)
        r.bottom += dy;
    // Limits are enforced after the move by shifting back the edge that was dragged, so the
    // opposite edge stays put.
    if (moveLeft || moveRight)
        HoldDimension(r.left, r.right, moveLeft, limits.minWidth, limits.maxWidth);
    if (moveTop || moveBottom)
        HoldDimension(r.top, r.bottom, moveTop, limits.minHeight, limits.maxHeight);
    return r;
}

// Only dragged edges move. On each axis at most one edge takes the offset: left before right, top
// before bottom.
LayoutRect SnapResizedEdges(const LayoutRect &rect, ResizeZone zone, const QPoint &offset) {
    LayoutRect r = rect;
    if (zone == kZoneLeft || zone == kZoneTopLeft || zone == kZoneBottomLeft)
        r.left += offset.x();
    else if (zone == kZoneRight || zone == kZoneTopRight || zone == kZoneBottomRight)
        r.right += offset.x();
    if (zone == kZoneTop || zone == kZoneTopLeft || zone == kZoneTopRight)
        r.top += offset.y();
    else if (zone == kZoneBottom || zone == kZoneBottomLeft || zone == kZoneBottomRight)
        r.bottom += offset.y();
    return r;
}

bool SnapToPeer(const LayoutRect &r, const LayoutRect &p, std::optional<int> &dx,
                std::optional<int> &dy) {
    bool snapped = false;
    // Step 1: side by side.
    if (SpansMeet(r.top, r.bottom, p.top, p.bottom)) {
        const bool sideBySide = r.left == p.right || r.right == p.left;
        bool reached = sideBySide;
        if (!sideBySide) {
            if (WithinReach(p.right - r.left)) {
                dx = p.right - r.left;
                reached = snapped = true;
            } else if (WithinReach(p.left - r.right)) {
                dx = p.left - r.right;
                reached = snapped = true;
            }
        }
        if (reached) {
            if (WithinReach(p.top - r.top)) {
                dy = p.top - r.top;
                snapped = true;
            } else if (WithinReach(p.bottom - r.bottom)) {
                dy = p.bottom - r.bottom;
                snapped = true;
            }
            // A flush pair with nothing to line up reports no snap here and falls through to step
            // 2.
            if (snapped)
                return true;
        }
    }
    // Step 2: one above the other.
    if (!SpansMeet(r.left, r.right, p.left, p.right))
        return snapped;
    const bool stacked = r.top == p.bottom || r.bottom == p.top;
    if (!stacked) {
        if (WithinReach(p.bottom - r.top)) {
            dy = p.bottom - r.top;
            snapped = true;
        } else if (WithinReach(p.top - r.bottom)) {
            dy = p.top - r.bottom;
            snapped = true;
        } else {
            return snapped;
        }
    }
    if (WithinReach(p.left - r.left)) {
        dx = p.left - r.left;
        snapped = true;
    } else if (WithinReach(p.right - r.right)) {
        dx = p.right - r.right;
        snapped = true;
    }
    return snapped;
}

// Each axis checks the near edge and then the far edge. When both are within reach, the right or
// bottom result overrides.
QPoint SnapToWorkArea(const LayoutRect &r, const LayoutRect &wa) {
    int dx = 0, dy = 0;
    if (WithinReach(wa.left - r.left))
        dx = wa.left - r.left;
    if (WithinReach(wa.right - r.right))
        dx = wa.right - r.right;
    if (WithinReach(wa.top - r.top))
        dy = wa.top - r.top;
    if (WithinReach(wa.bottom - r.bottom))
        dy = wa.bottom - r.bottom;
    return QPoint(dx, dy);
}

QPoint SnapOffset(const LayoutRect &r, const std::vector<LayoutRect> &peers,
                  const std::optional<LayoutRect> &workArea) {
    std::optional<int> dx, dy;
    bool any = false;
    // Each peer is tried against the unmoved r. A later snapping peer overwrites the dx or dy set
    // by an earlier one, axis by axis.
    for (const LayoutRect &p : peers) {
        std::optional<int> px, py;
        if (SnapToPeer(r, p, px, py)) {
            any = true;
            if (px)
                dx = px;
            if (py)
                dy = py;
        }
    }
    // The work area is consulted only when no peer snapped at all.
    if (any)
        return QPoint(dx.value_or(0), dy.value_or(0));
    return workArea ? SnapToWorkArea(r, *workArea) : QPoint();
}

// Requires a shared edge plus a strictly overlapping span on the other axis, so rectangles that
// meet only at a corner do not touch.
bool RectsTouch(const LayoutRect &a, const LayoutRect &b) {
    const bool verticalOverlap = a.top < b.bottom && b.top < a.bottom;
    const bool horizontalOverlap = a.left < b.right && b.left < a.right;
    if (verticalOverlap && (a.right == b.left || a.left == b.right))
        return true;
    return horizontalOverlap && (a.bottom == b.top || a.top == b.bottom);
}

// Depth-first flood fill from start. Each peer touching the current rectangle is taken once and
// reported by index in discovery order. Peers marked invisible, or lying beyond the end of
// visible, are reported but do not extend the search to what touches them.
std::vector<int> CollectDocked(const LayoutRect &start, const std::vector<LayoutRect> &peers,
                               const std::vector<bool> &visible) {
    std::vector<int> docked;
    std::vector<bool> taken(peers.size(), false);
    std::vector<LayoutRect> frontier{start};
    while (!frontier.empty()) {
        const LayoutRect current = frontier.back();
        frontier.pop_back();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (taken[i] || !RectsTouch(current, peers[i]))
                continue;
            taken[i] = true;
            docked.push_back(static_cast<int>(i));
            if (i < visible.size() && visible[i])
                frontier.push_back(peers[i]);
        }
    }
    return docked;
}

// The current size is kept only for resizable layouts that remember that dimension; otherwise the
// initial size is used. Clamping applies the minimum and then the maximum, so the maximum wins
// when they conflict.
QSize RememberedSize(const CLayoutInfo &layout, const QSize &current) {
    int width = layout.InitialWidth();
    int height = layout.InitialHeight();
    if (layout.resize && layout.rememberWidth) {
        width = current.width();
        if (Limit(layout.miniWidth) > 0)
            width = std::max(width, layout.miniWidth);
        if (Limit(layout.maxWidth) > 0)
            width = std::min(width, layout.maxWidth);
    }
    if (layout.resize && layout.rememberHeight) {
        height = current.height();
        if (Limit(layout.miniHeight) > 0)
            height = std::max(height, layout.miniHeight);
        if (Limit(layout.maxHeight) > 0)
            height = std::min(height, layout.maxHeight);
    }
    return QSize(width, height);
}

std::optional<QPoint> PlaceBesideParent(const CLayoutInfo &layout, const QSize &own,
                                        const LayoutRect &parent) {
    if (layout.left == kUnset && layout.top == kUnset && layout.align == kUnset &&
        layout.valign == kUnset)
        return std::nullopt;
    int h = layout.left;
    if (layout.align == kAlignLeft)
        h = 0;
    else if (layout.align == kAlignCenter)
        h = (parent.Width() - own.width()) / 2;
    else if (layout.align == kAlignRight)
        h = parent.Width() - own.width();
    int v = layout.top;
    if (layout.valign == kAlignTop)
        v = 0;
    else if (layout.valign == kAlignMiddle)
        v = (parent.Height() - own.height()) / 2;
    else if (layout.valign == kAlignBottom)
        v = parent.Height() - own.height();

    if (h == kUnset) {
        const int x = layout.autoAdjust == kAlignLeft ? parent.left - own.width() : parent.right;
        return QPoint(x, parent.top + (v == kUnset ? 0 : v));
    }
    // With a horizontal position but no vertical one, the window goes below the parent, or above
    // it when autoAdjust is kAlignTop.
    int y;
    if (v != kUnset)
        y = parent.top + v;
    else
        y = layout.autoAdjust == kAlignTop ? parent.top - own.height() : parent.bottom;
    return QPoint(parent.left + h, y);
}

std::optional<QPoint> KeepBesideParent(int autoAdjust, const LayoutRect &rect,
                                       const LayoutRect &parent, const LayoutRect &workArea) {
    // When the window comes within kBesideParentMargin of a work-area edge, it moves to the
    // opposite side of the parent on that axis and keeps its other coordinate.
    if (autoAdjust == kAlignLeft || autoAdjust == kAlignRight) {
        if (rect.left <= workArea.left + kBesideParentMargin)
            return QPoint(parent.right, rect.top);
        if (rect.right >= workArea.right - kBesideParentMargin)
            return QPoint(parent.left - rect.Width(), rect.top);
    } else if (autoAdjust == kAlignTop || autoAdjust == kAlignBottom) {
        if (rect.top <= workArea.top + kBesideParentMargin)
            return QPoint(rect.left, parent.bottom);
        if (rect.bottom >= workArea.bottom - kBesideParentMargin)
            return QPoint(rect.left, parent.top - rect.Height());
    }
    return std::nullopt;
}

RegionRole ClassifyRegionItem(const CItemGeometry &g) {
    auto zero = [](int v) { return v == 0; };
    auto positive = [](int v) { return v != kUnset && v > 0; };
    // The tests run in this order and the first match wins; 0 means flush with that side. Example:
    // left 0, top 10 and bottom 10 is a left edge, while left 0 and top 0 with the other sides
    // unset is top-left.
    if (zero(g.left) && zero(g.top) && zero(g.right) && zero(g.bottom))
        return RegionRole::Whole;
    if (zero(g.left) && positive(g.top) && positive(g.bottom))
        return RegionRole::LeftEdge;
    if (positive(g.left) && zero(g.top) && positive(g.right))
        return RegionRole::TopEdge;
    if (positive(g.left) && zero(g.bottom) && positive(g.right))
        return RegionRole::BottomEdge;
    if (positive(g.top) && positive(g.bottom) && zero(g.right))
        return RegionRole::RightEdge;
    if (zero(g.left) && zero(g.top))
        return RegionRole::TopLeft;
    if (zero(g.right) && zero(g.top))
        return RegionRole::TopRight;
    if (zero(g.left) && zero(g.bottom))
        return RegionRole::BottomLeft;
    if (zero(g.right) && zero(g.bottom))
        return RegionRole::BottomRight;
    return RegionRole::Free;
}

// Only corner roles map to a corner flag; edges, whole and free give 0.
int CornerOfRole(RegionRole role) {
    switch (role) {
        case RegionRole::TopLeft:
            return kCornerTopLeft;
        case RegionRole::TopRight:
            return kCornerTopRight;
        case RegionRole::BottomLeft:
            return kCornerBottomLeft;
        case RegionRole::BottomRight:
            return kCornerBottomRight;
        default:
            return 0;
    }
}

// A corner of s counts as touched when a neighbour is flush against one of its sides and covers
// that corner along the shared side. Example: o above s with o.left <= s.left < o.right sets
// top-left. The flags from all neighbours are ORed together.
int TouchingCorners(const LayoutRect &s, const std::vector<LayoutRect> &others) {
    int corners = 0;
    for (const LayoutRect &o : others) {
        const bool above = o.bottom == s.top, below = o.top == s.bottom;
        const bool leftOf = o.right == s.left, rightOf = o.left == s.right;
        const bool spansLeft = o.left <= s.left && o.right > s.left;
        const bool spansRight = o.left < s.right && o.right >= s.right;
        const bool spansTop = o.top <= s.top && o.bottom > s.top;
        const bool spansBottom = o.top < s.bottom && o.bottom >= s.bottom;
        if ((above && spansLeft) || (leftOf && spansTop))
            corners |= kCornerTopLeft;
        if ((above && spansRight) || (rightOf && spansTop))
            corners |= kCornerTopRight;
        if ((below && spansLeft) || (leftOf && spansBottom))
            corners |= kCornerBottomLeft;
        if ((below && spansRight) || (rightOf && spansBottom))
            corners |= kCornerBottomRight;
    }
    return corners;
}

QRegion BuildWindowRegion(const std::vector<CBackgroundItem> &items,
                          const std::function<const QImage *(const CBackgroundItem &)> &imageOf,
                          int width, int height) {
    // The first item flush on all four sides that has an image decides the region alone. The
    // result is RegionFromImage's region when it reports one, else the full window.
    for (const CBackgroundItem &item : items) {
        if (ClassifyRegionItem(item) != RegionRole::Whole)
            continue;
        const QImage *image = imageOf(item);
        if (!image)
            continue;
        bool has = false;
        const QRegion opaque = RegionFromImage(*image, false, &has);
        return has ? opaque : QRegion(0, 0, width, height);
    }
    // Otherwise the shape starts as the full window, and the region from each corner or edge image
    // is cut out where that image is drawn.
    QRegion region(0, 0, width, height);
    for (const CBackgroundItem &item : items) {
        const RegionRole role = ClassifyRegionItem(item);
        if (role == RegionRole::Free)
            continue;
        const QImage *image = imageOf(item);
        if (!image || image->isNull())
            continue;
        bool has = false;
        const QRegion clear = RegionFromImage(*image, true, &has);
        if (!has || clear.isEmpty())
            continue;
        const int iw = image->width(), ih = image->height();
        switch (role) {
            case RegionRole::TopLeft:
                region -= clear;
                break;
            case RegionRole::TopRight:
                region -= clear.translated(width - iw, 0);
                break;
            case RegionRole::BottomLeft:
                region -= clear.translated(0, height - ih);
                break;
            case RegionRole::BottomRight:
                region -= clear.translated(width - iw, height - ih);
                break;
            case RegionRole::LeftEdge:
            case RegionRole::RightEdge: {
                const int x = role == RegionRole::LeftEdge ? 0 : width - iw;
                // Edge images are tiled from the inset start to the inset end in whole steps; a
                // partial last tile is not cut, and the size test stops a zero-sized image from
                // looping. Example: height 100, top 10, bottom 10 and image height 20 cuts at y
                // 10, 30, 50 and 70.
                const int start = item.top, end = height - item.bottom;
                for (int y = start; ih > 0 && y + ih <= end; y += ih)
                    region -= clear.translated(x, y);
                break;
            }
            case RegionRole::TopEdge:
            case RegionRole::BottomEdge: {
                const int y = role == RegionRole::TopEdge ? 0 : height - ih;
                const int start = item.left, end = width - item.right;
                for (int x = start; iw > 0 && x + iw <= end; x += iw)
                    region -= clear.translated(x, y);
                break;
            }
            default:
                break;
        }
    }
    return region;
}
