#include "ui/windowrects.h"

#include <QGuiApplication>
#include <QScreen>

QRect UsableRect(const ConfigRect &saved) {
    const QRect rect(QPoint(saved.left, saved.top), QPoint(saved.right - 1, saved.bottom - 1));
    if (rect.isEmpty())
        return QRect();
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
    const bool overlapsHorizontally = window.left() <= main.right() && window.right() >= main.left();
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
    return main.topLeft();
}
