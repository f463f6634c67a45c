/*
 * Keeps a process-wide registry of skinned windows by group, which a left-button press reads to
 * find its group's peers and, for a group's main window, the peers docked to it. The press records
 * the resize zone, the cursor and the rectangles. Moves then either resize m_dragRect, which a
 * timer applies later, or offset it together with the docked rectangles, snapping to undocked
 * peers and the work area. Release applies the last rectangle and stores it in the registry. Show,
 * hide, move and resize events queue one shared corner refresh, which marks the corners touching
 * another shown window; those corners are masked and painted square.
 */
#include "skin/abstractlayoutdialog.h"

#include "platform/messagebox.h"
#include "skin/hue.h"
#include "skin/skinimage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// One registered window of a group.
struct GroupEntry {
    // A guarded pointer that turns null once its window is destroyed; Unregister also purges such
    // entries.
    QPointer<CAbstractLayoutDialog> window;
    int group;
    // Last known rectangle, refreshed on create, on release, after a parent-following move and
    // when another window collects its peers.
    LayoutRect rect;
    // Set by a main window's CollectDockedWindows and cleared again by any CollectGroupPeers.
    bool docked;
};

// A function-local static, built on first use and shared by every window without a lock, so it
// holds only on the user-interface thread.
std::vector<GroupEntry> &GroupRegistry() {
    static std::vector<GroupEntry> registry;
    return registry;
}

// Removes this window's entries together with every entry whose window is gone, so the list never
// keeps dead windows or duplicates of this one.
void Unregister(CAbstractLayoutDialog *window) {
    auto &reg = GroupRegistry();
    reg.erase(
        std::remove_if(reg.begin(), reg.end(),
                       [window](const GroupEntry &e) { return e.window == window || !e.window; }),
        reg.end());
}

// The pointer points into the vector and is invalidated by any later push_back or erase, so
// callers use it at once.
GroupEntry *FindEntry(const CAbstractLayoutDialog *window) {
    for (GroupEntry &e : GroupRegistry()) {
        if (e.window == window)
            return &e;
    }
    return nullptr;
}

}  // namespace

CAbstractLayoutDialog::CAbstractLayoutDialog(int layoutId, QWidget *parentWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_layoutId(layoutId),
      m_parentWindow(parentWindow) {
    // Tracking is on so that moves arrive without a pressed button, which is how mouseMoveEvent
    // sets the resize cursors.
    setMouseTracking(true);
}

CAbstractLayoutDialog::~CAbstractLayoutDialog() {
    Unregister(this);
}

LayoutRect CAbstractLayoutDialog::WindowRect() const {
    return LayoutRect::FromQRect(geometry());
}

// A main-of-group window always magnetises. Registration is redone because a skin switch can
// change the group.
void CAbstractLayoutDialog::ReadLayoutFlags() {
    m_resize = m_layout->resize;
    m_mainOfGroup = m_layout->mainOfGroup;
    m_magnetize = m_layout->magnetize || m_mainOfGroup;
    m_child = m_layout->child;
    m_layer = m_layout->layer;
    m_dynamicSize = m_layout->dynamicSize;
    m_group = m_layout->group;
    RegisterInGroup();
}

// Unregistering first keeps at most one entry per window across repeated calls. A kUnset or
// negative group leaves the window out of the registry.
void CAbstractLayoutDialog::RegisterInGroup() {
    Unregister(this);
    if (m_group != kUnset && m_group >= 0)
        GroupRegistry().push_back({this, m_group, WindowRect(), false});
}

bool CAbstractLayoutDialog::Create(const QRect &restoreRect) {
    m_layout = FindLayout(m_layoutId);
    if (!m_layout) {
        ShowMessage(QStringLiteral("加载窗口布局信息失败。@@"), QString(),
                    MessageIcon::Information);
        return false;
    }
    ReadLayoutFlags();
    setWindowTitle(m_layout->title);
    m_restoreRect = restoreRect;
    // For example, a null QRect or one whose left is kUnset takes the layout's initial size,
    // unless the layout has a dynamic size, which keeps the current size.
    const bool noRestore = restoreRect.isNull() || restoreRect.isEmpty() ||
                           restoreRect.left() == kUnset || restoreRect.top() == kUnset;
    QSize size = this->size();
    if (noRestore) {
        if (!m_dynamicSize)
            size = QSize(m_layout->InitialWidth(), m_layout->InitialHeight());
    } else {
        move(restoreRect.topLeft());
        if (!m_dynamicSize) {
            // A resizable window keeps the saved size raised to the minimum: saved 200x100 with a
            // minimum of 300x80 gives 300x100. A fixed window always takes the initial size.
            if (m_resize) {
                const SizeLimits limits = SizeLimits::FromLayout(*m_layout);
                size = QSize(std::max(restoreRect.width(), limits.minWidth),
                             std::max(restoreRect.height(), limits.minHeight));
            } else {
                size = QSize(m_layout->InitialWidth(), m_layout->InitialHeight());
            }
        }
    }
    resize(size);
    m_edgeZone = EdgeZoneWidth(size.width(), size.height());
    // Layered windows get no mask.
    if (!m_layer)
        RebuildRegion(size);
    m_appliedRect = WindowRect();
    // The entry registered in ReadLayoutFlags still holds the rectangle from before the resize.
    if (GroupEntry *entry = FindEntry(this))
        entry->rect = m_appliedRect;
    ArrangeComponents(true, true);
    return true;
}

// When the new skin has no layout for this id, the window keeps its old layout pointer and
// arrangement.
void CAbstractLayoutDialog::ApplyLayout() {
    CLayoutInfo *layout = FindLayout(m_layoutId);
    if (!layout)
        return;
    m_layout = layout;
    ReadLayoutFlags();
    const QSize size = m_dynamicSize ? this->size() : RememberedSize(*m_layout, this->size());
    // Drag state from the old layout is dropped; the next press collects peers and docked windows
    // again.
    m_peers.clear();
    m_docked.clear();
    const bool visible = isVisible();
    // Painting is held while the mask, size and controls change, so a visible window shows them in
    // one repaint.
    if (visible)
        setUpdatesEnabled(false);
    if (!m_layer)
        RebuildRegion(size);
    else
        clearMask();
    resize(size);
    m_edgeZone = EdgeZoneWidth(size.width(), size.height());
    ArrangeComponents(false, true);
    if (visible) {
        setUpdatesEnabled(true);
        update();
    }
}

void CAbstractLayoutDialog::RebuildRegion(const QSize &size) {
    if (!m_layout)
        return;
    // The shape is the union of the background items' opaque parts as BuildWindowRegion makes it
    // from their images, at this size.
    m_region = BuildWindowRegion(
        m_layout->bgItems,
        [](const CBackgroundItem &item) -> const QImage * {
            CSkinImage *image = GetImage(item.path, item.persist);
            return image ? &image->image : nullptr;
        },
        size.width(), size.height());
    // A square corner keeps the whole corner square in the shape.
    for (CBackgroundItem &item : m_layout->bgItems) {
        // A corner item whose bit is in m_squareCorners adds its whole rectangle, filling the
        // cut-out of a rounded corner.
        CSkinImage *image = m_squareCorners & CornerOfRole(ClassifyRegionItem(item))
                                ? GetImage(item.path, item.persist)
                                : nullptr;
        if (image)
            m_region |=
                ComputeItemRect(size.width(), size.height(), item, image->Width(), image->Height());
    }
    // A region covering the whole window clears the mask rather than setting a full-rectangle one.
    if (m_region == QRegion(0, 0, size.width(), size.height()))
        clearMask();
    else
        setMask(m_region);
}

namespace {

// A corner image drawn square: its inner colour over the whole corner, and
// its two frame lines carried on to the corner point. The colours come from
// the image's own pixels where the frame lines and the inside leave it.
void DrawSquareCorner(QPainter &painter, const QImage &image, const QRect &rect, int corner) {
    if (image.isNull())
        return;
    // w and h are the last pixel indices. For a top-left corner of an 8x8 image, pixel (7,7) fills
    // the rectangle, the top row takes pixel (7,0) and the left column takes pixel (0,7).
    const int w = image.width() - 1, h = image.height() - 1;
    const bool left = corner == kCornerTopLeft || corner == kCornerBottomLeft;
    const bool top = corner == kCornerTopLeft || corner == kCornerTopRight;
    const int innerX = left ? w : 0, outerX = left ? 0 : w;
    const int innerY = top ? h : 0, outerY = top ? 0 : h;
    painter.fillRect(rect, image.pixelColor(innerX, innerY));
    // The horizontal frame line leaves the image at the inner side's x.
    painter.fillRect(QRect(rect.left(), top ? rect.top() : rect.bottom(), rect.width(), 1),
                     image.pixelColor(innerX, outerY));
    painter.fillRect(QRect(left ? rect.left() : rect.right(), rect.top(), 1, rect.height()),
                     image.pixelColor(outerX, innerY));
}

}  // namespace

// Items paint in layout order, so a later item covers an earlier one.
void CAbstractLayoutDialog::PaintBackground(QPainter &painter) {
    if (!m_layout)
        return;
    const int w = width(), h = height();
    for (CBackgroundItem &item : m_layout->bgItems) {
        if (CSkinImage *image = GetImage(item.path, item.persist)) {
            const QRect rect = ComputeItemRect(w, h, item, image->Width(), image->Height());
            const int corner = CornerOfRole(ClassifyRegionItem(item));
            if (corner & m_squareCorners)
                DrawSquareCorner(painter, image->image, rect, corner);
            else
                DrawImage(painter, *image, rect, item.stretch);
        } else if (item.shiftedBackgroundColor != kNoColor) {
            // An item without an image but with a shifted colour fills the rectangle computed for
            // a zero natural size.
            const QRect rect = ComputeItemRect(w, h, item, 0, 0);
            painter.fillRect(rect, ColorRefToQColor(item.shiftedBackgroundColor));
        }
    }
}

void CAbstractLayoutDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    PaintBackground(painter);
}

// The rectangle comes from the window's current size, so a call made before the window is resized
// places the control for the old size.
CComponentInfo *CAbstractLayoutDialog::BindComponent(QWidget *control, const QString &id,
                                                     const QSize &natural) {
    CComponentInfo *component = FindComponent(m_layout, id);
    if (!component || !control)
        return component;
    control->setGeometry(
        ComputeItemRect(width(), height(), *component, natural.width(), natural.height()));
    control->setVisible(!component->IsHidden());
    return component;
}

// Each peer's registry rectangle is refreshed and its docked mark cleared, so docking from an
// earlier drag does not carry over. This window and dead entries are skipped.
void CAbstractLayoutDialog::CollectGroupPeers(std::vector<QPointer<CAbstractLayoutDialog>> &peers,
                                              int group) {
    peers.clear();
    for (GroupEntry &e : GroupRegistry()) {
        if (!e.window || e.window == this || e.group != group)
            continue;
        e.rect = e.window->WindowRect();
        e.docked = false;
        peers.push_back(e.window);
    }
}

void CAbstractLayoutDialog::CollectDockedWindows(
    std::vector<QPointer<CAbstractLayoutDialog>> &docked,
    const std::vector<QPointer<CAbstractLayoutDialog>> &peers) {
    docked.clear();
    std::vector<LayoutRect> rects;
    std::vector<bool> visible;
    // rects and visible stay indexed like peers, which is what CollectDocked's returned indices
    // refer to. A dead peer counts as an empty, hidden rectangle.
    for (const auto &peer : peers) {
        rects.push_back(peer ? peer->WindowRect() : LayoutRect{});
        visible.push_back(peer && peer->isVisible());
    }
    for (int index : CollectDocked(WindowRect(), rects, visible)) {
        docked.push_back(peers[size_t(index)]);
        if (GroupEntry *entry = FindEntry(peers[size_t(index)]))
            entry->docked = true;
    }
}

void CAbstractLayoutDialog::OnHueChanged(int) {
    ArrangeComponents(false, true);
    update();
}

void CAbstractLayoutDialog::mousePressEvent(QMouseEvent *event) {
    // Only a left press on a window with a layout starts a drag or resize; other presses go to
    // QWidget.
    if (event->button() != Qt::LeftButton || !m_layout)
        return QWidget::mousePressEvent(event);
    m_buttonDown = true;
    const QPoint pos = event->position().toPoint();
    // A non-resizable window always gets kZoneNone, so any press on it drags.
    m_zone = m_resize ? HitResizeZone(pos.x(), pos.y(), width(), height(), m_edgeZone) : kZoneNone;
    m_lastCursor = event->globalPosition().toPoint();
    m_dragRect = WindowRect();
    // Setting the applied rectangle equal to the drag rectangle makes Resize start its timer only
    // once the rectangle really changes.
    m_appliedRect = m_dragRect;
    if (m_group != kUnset && m_group >= 0) {
        CollectGroupPeers(m_peers, m_group);
        // Only a main-of-group window carries docked windows; any other window drags alone.
        if (m_mainOfGroup)
            CollectDockedWindows(m_docked, m_peers);
        else
            m_docked.clear();
    }
    m_dockedRects.clear();
    for (const auto &w : m_docked)
        m_dockedRects.push_back(w ? w->WindowRect() : LayoutRect{});
    // The grab keeps move and release events arriving while the cursor is outside the window.
    grabMouse();
}

void CAbstractLayoutDialog::mouseMoveEvent(QMouseEvent *event) {
    // Without a pressed button, a move only sets the cursor shape, and only on resizable windows.
    if (!m_buttonDown) {
        if (!m_resize)
            return;
        const QPoint pos = event->position().toPoint();
        switch (HitResizeZone(pos.x(), pos.y(), width(), height(), m_edgeZone)) {
            case kZoneTopLeft:
            case kZoneBottomRight:
                setCursor(Qt::SizeFDiagCursor);
                break;
            case kZoneTopRight:
            case kZoneBottomLeft:
                setCursor(Qt::SizeBDiagCursor);
                break;
            case kZoneLeft:
            case kZoneRight:
                setCursor(Qt::SizeHorCursor);
                break;
            case kZoneTop:
            case kZoneBottom:
                setCursor(Qt::SizeVerCursor);
                break;
            default:
                setCursor(Qt::ArrowCursor);
                break;
        }
        return;
    }
    if (m_zone != kZoneNone)
        Resize(event->globalPosition().toPoint());
    else
        MoveDrag(event->globalPosition().toPoint());
}

LayoutRect CAbstractLayoutDialog::WorkArea() const {
    // Falls back to the primary screen, and to an empty rectangle when there is no screen at all.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? LayoutRect::FromQRect(s->availableGeometry()) : LayoutRect{};
}

void CAbstractLayoutDialog::MoveDrag(const QPoint &globalPos) {
    setCursor(Qt::ArrowCursor);
    const QPoint delta = globalPos - m_lastCursor;
    m_lastCursor = globalPos;
    m_dragRect.Offset(delta.x(), delta.y());
    for (LayoutRect &r : m_dockedRects)
        r.Offset(delta.x(), delta.y());
    // Snapping takes the first non-zero offset in this order: the window against undocked peers,
    // each docked rectangle against them, the window against the work area, then each visible
    // docked window against the work area.
    if (m_magnetize) {
        const std::vector<LayoutRect> peerRects = UndockedPeerRects();
        QPoint snap = SnapOffset(m_dragRect, peerRects, std::nullopt);
        // Docked windows snap against the peers that are not themselves.
        for (const LayoutRect &r : m_dockedRects) {
            if (snap.isNull())
                snap = SnapOffset(r, peerRects, std::nullopt);
        }
        if (snap.isNull())
            snap = SnapToWorkArea(m_dragRect, WorkArea());
        for (size_t i = 0; snap.isNull() && i < m_dockedRects.size(); ++i) {
            if (m_docked[i] && m_docked[i]->isVisible())
                snap = SnapToWorkArea(m_dockedRects[i], WorkArea());
        }
        m_dragRect.Offset(snap.x(), snap.y());
        for (LayoutRect &r : m_dockedRects)
            r.Offset(snap.x(), snap.y());
        // Shifting the cursor reference takes the snap back out on the next move. With the cursor
        // at 100 and a snap of +3, the reference becomes 103; a move to 101 gives a delta of −2,
        // one pixel past the unsnapped start.
        m_lastCursor += snap;
    }
    // Windows are moved on every second move event, or at once when either delta component exceeds
    // kMoveBurstPixels. The release commits whatever was skipped.
    m_moveToggle = !m_moveToggle;
    const bool burst =
        std::abs(delta.x()) > kMoveBurstPixels || std::abs(delta.y()) > kMoveBurstPixels;
    if (m_moveToggle || burst)
        CommitMove();
}

std::vector<LayoutRect> CAbstractLayoutDialog::UndockedPeerRects() const {
    std::vector<LayoutRect> rects;
    for (const auto &peer : m_peers) {
        // Dead peers and peers docked to this window are left out, so a dragged group never snaps
        // to its own members.
        if (peer && std::find(m_docked.begin(), m_docked.end(), peer) == m_docked.end())
            rects.push_back(peer->WindowRect());
    }
    return rects;
}

void CAbstractLayoutDialog::CommitMove() {
    // Skipped when unchanged, to avoid a move event on every commit.
    if (WindowRect() != m_dragRect)
        move(m_dragRect.left, m_dragRect.top);
    // m_docked and m_dockedRects are filled together on the press; the bound on both sizes guards
    // the index anyway.
    for (size_t i = 0; i < m_docked.size() && i < m_dockedRects.size(); ++i) {
        if (m_docked[i])
            m_docked[i]->move(m_dockedRects[i].left, m_dockedRects[i].top);
    }
}

void CAbstractLayoutDialog::Resize(const QPoint &globalPos) {
    const QPoint delta = globalPos - m_lastCursor;
    m_lastCursor = globalPos;
    const SizeLimits limits = SizeLimits::FromLayout(*m_layout);
    // ResizeRect moves the edges of m_zone by the delta within the layout's limits.
    LayoutRect r = ResizeRect(m_dragRect, m_zone, delta.x(), delta.y(), limits);
    if (m_magnetize) {
        // The moved edges snap like a moving window; the limits still hold.
        const QPoint snap = SnapOffset(r, UndockedPeerRects(), WorkArea());
        if (!snap.isNull()) {
            // The snapped edges go through ResizeRect again with zero delta, so a snap can never
            // break the size limits.
            r = ResizeRect(SnapResizedEdges(r, m_zone, snap), m_zone, 0, 0, limits);
            m_lastCursor += snap;
        }
    }
    m_dragRect = r;
    // A running timer is left alone, so moves within kResizeTimerMs coalesce and the timer applies
    // only the latest rectangle.
    if (r != m_appliedRect && !m_resizeTimer.isActive())
        m_resizeTimer.start(kResizeTimerMs, this);
}

void CAbstractLayoutDialog::ApplyPendingRect() {
    if (m_dragRect == m_appliedRect)
        return;
    m_appliedRect = m_dragRect;
    const QSize size(m_dragRect.Width(), m_dragRect.Height());
    // The mask is rebuilt for the new size before the geometry changes, so the window never shows
    // with the old shape at the new size.
    if (!m_layer)
        RebuildRegion(size);
    setUpdatesEnabled(false);
    setGeometry(m_dragRect.ToQRect());
    ArrangeComponents(false, false);
    setUpdatesEnabled(true);
    update();
}

void CAbstractLayoutDialog::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_resizeTimer.timerId())
        return QWidget::timerEvent(event);
    m_resizeTimer.stop();
    ApplyPendingRect();
}

// A release without a matching press goes to QWidget.
void CAbstractLayoutDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_buttonDown)
        return QWidget::mouseReleaseEvent(event);
    m_buttonDown = false;
    releaseMouse();
    m_resizeTimer.stop();
    // The final rectangle is applied here even when the timer or the every-second-move rule
    // skipped it.
    if (m_zone != kZoneNone)
        ApplyPendingRect();
    else
        CommitMove();
    m_zone = kZoneNone;
    // The drag rectangle is reset to the actual window rectangle, which is also what the registry
    // stores.
    m_dragRect = WindowRect();
    if (GroupEntry *entry = FindEntry(this))
        entry->rect = m_dragRect;
}

void CAbstractLayoutDialog::keyPressEvent(QKeyEvent *event) {
    // No layout window closes by Enter or Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CAbstractLayoutDialog::PlaceBesideParentWindow() {
    // Only child layouts with a living parent window are placed; when PlaceBesideParent gives no
    // position, the window stays where it is.
    if (!m_child || !m_layout || !m_parentWindow)
        return;
    const std::optional<QPoint> pos =
        PlaceBesideParent(*m_layout, size(), LayoutRect::FromQRect(m_parentWindow->geometry()));
    if (pos)
        move(*pos);
}

void CAbstractLayoutDialog::showEvent(QShowEvent *event) {
    // Placement comes before QWidget::showEvent, so the window is already beside its parent when
    // it is shown.
    PlaceBesideParentWindow();
    QWidget::showEvent(event);
    ScheduleCornerRefresh();
}

void CAbstractLayoutDialog::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    ScheduleCornerRefresh();
}

void CAbstractLayoutDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    ScheduleCornerRefresh();
}

// Windows move in groups (a drag carries the docked ones): the corners are
// worked out once the whole group has moved, on the next turn of the event
// loop.
void CAbstractLayoutDialog::ScheduleCornerRefresh() {
    // Shared by every window, so all the events of one event-loop turn queue a single refresh.
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        RefreshAllCorners();
    });
}

// Each shown, non-minimised dialog is tested against every other one, so the work grows with the
// square of the window count.
void CAbstractLayoutDialog::RefreshAllCorners() {
    std::vector<CAbstractLayoutDialog *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<CAbstractLayoutDialog *>(widget);
            dialog && dialog->isVisible() && !dialog->isMinimized())
            shown.push_back(dialog);
    for (CAbstractLayoutDialog *dialog : shown) {
        std::vector<LayoutRect> others;
        for (CAbstractLayoutDialog *other : shown)
            if (other != dialog)
                others.push_back(other->WindowRect());
        dialog->SetSquareCorners(TouchingCorners(dialog->WindowRect(), others));
    }
    // Hidden windows go back to their own corners for their next showing.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<CAbstractLayoutDialog *>(widget);
            dialog && !dialog->isVisible())
            dialog->SetSquareCorners(0);
}

void CAbstractLayoutDialog::SetSquareCorners(int corners) {
    // The early return keeps each refresh from rebuilding the mask and repainting windows whose
    // corners did not change.
    if (corners == m_squareCorners)
        return;
    m_squareCorners = corners;
    if (!m_layer)
        RebuildRegion(size());
    update();
}

void CAbstractLayoutDialog::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    ScheduleCornerRefresh();
    // Following the parent is skipped while a button is down, without a layout or parent, when
    // autoAdjust is unset, and during this handler's own move below; m_adjusting stops that move
    // from re-entering the adjustment.
    if (m_adjusting || m_buttonDown || !m_layout || !m_parentWindow ||
        m_layout->autoAdjust == kUnset)
        return;
    const std::optional<QPoint> pos =
        KeepBesideParent(m_layout->autoAdjust, WindowRect(),
                         LayoutRect::FromQRect(m_parentWindow->geometry()), WorkArea());
    if (pos && *pos != geometry().topLeft()) {
        m_adjusting = true;
        move(*pos);
        m_adjusting = false;
    }
    if (GroupEntry *entry = FindEntry(this))
        entry->rect = WindowRect();
}
