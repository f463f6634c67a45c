/*
 * Converts between the configuration's exclusive-edge rectangles and QRect, whose right and bottom
 * are inclusive, and places satellite windows against the main window's edges. DockPlacementOf
 * reads the side and offset of a window touching main, DockedPosition turns them back into a
 * corner, and LeastCoveringPosition tries each side at offset 0 to find free room.
 */
#include "ui/windowrects.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QRect UsableRect(const ConfigRect &saved) {
    // Inclusive corners need one subtracted: a saved left of 10 and right of 110 give a width of
    // 100.
    const QRect rect(QPoint(saved.left, saved.top), QPoint(saved.right - 1, saved.bottom - 1));
    // An inverted or zero-width rectangle counts as unset.
    if (rect.isEmpty())
        return QRect();
    // Touching any screen is enough; the rectangle need not lie wholly on one.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().intersects(rect))
            return rect;
    return QRect();
}

ConfigRect ToConfigRect(const QRect &r) {
    return ConfigRect{r.top(), r.right() + 1, r.bottom() + 1, r.left()};
}

DockPlacement DockPlacementOf(const QRect &main, const QRect &window) {
    const bool overlapsVertically = window.top() <= main.bottom() && window.bottom() >= main.top();
    const bool overlapsHorizontally =
        window.left() <= main.right() && window.right() >= main.left();
    // Touching means one pixel past the edge: a main right of 299 docks a window whose left is
    // 300. Sides are tried Right, Left, Below, Above, and the first match wins.
    if (overlapsVertically && window.left() == main.right() + 1)
        return {DockSide::Right, window.top() - main.top()};
    if (overlapsVertically && window.right() + 1 == main.left())
        return {DockSide::Left, window.top() - main.top()};
    if (overlapsHorizontally && window.top() == main.bottom() + 1)
        return {DockSide::Below, window.left() - main.left()};
    if (overlapsHorizontally && window.bottom() + 1 == main.top())
        return {DockSide::Above, window.left() - main.left()};
    return {};
}

QPoint DockedPosition(const QRect &main, const QSize &size, const DockPlacement &placement) {
    switch (placement.side) {
        case DockSide::Right:
            // With main at (0,0), 300 by 200, and offset 20, the corner is (300, 20).
            return {main.right() + 1, main.top() + placement.offset};
        case DockSide::Left:
            return {main.left() - size.width(), main.top() + placement.offset};
        case DockSide::Below:
            return {main.left() + placement.offset, main.bottom() + 1};
        case DockSide::Above:
            return {main.left() + placement.offset, main.top() - size.height()};
        case DockSide::None:
            break;
    }
    // No side yields main's own top-left corner.
    return main.topLeft();
}

QPoint LeastCoveringPosition(const QRect &group, const QSize &size, const QRect &work) {
    QPoint best;
    qint64 bestCovered = -1;
    // A tie keeps the earlier side, since only a strictly smaller area replaces the best.
    for (DockSide side : {DockSide::Right, DockSide::Left, DockSide::Below, DockSide::Above}) {
        QRect r(DockedPosition(group, size, {side, 0}), size);
        // Kept on the screen (the right and bottom edges first, so a window
        // larger than the screen shows its top-left part).
        r.moveRight(std::min(r.right(), work.right()));
        r.moveBottom(std::min(r.bottom(), work.bottom()));
        r.moveLeft(std::max(r.left(), work.left()));
        r.moveTop(std::max(r.top(), work.top()));
        const QRect covered = r & group;
        // 64-bit, so the product cannot overflow for large rectangles.
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (bestCovered < 0 || area < bestCovered) {
            best = r.topLeft();
            bestCovered = area;
        }
        if (area == 0)
            break;
    }
    return best;
}
