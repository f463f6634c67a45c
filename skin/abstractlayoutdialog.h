#pragma once
// CAbstractLayoutDialog: the base of every skinned window, a frameless
// QWidget whose size, shape, background and control placement come from a
// layout of the active skin (found by id). It paints its background items,
// takes its window mask from them, resizes by its edges within the layout's
// limits, is dragged by its background, docks and snaps with the windows of
// its group and sits beside a parent window when the layout says `child`.
// Enter and Escape never close it.
//
// User-interface thread only. The layout pointer is valid until the next
// LoadSkin; ApplyLayout re-reads it by id after a skin switch.

#include "skin/layout.h"
#include "skin/layoutgeometry.h"

#include <QBasicTimer>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class CAbstractLayoutDialog : public QWidget {
    Q_OBJECT

public:
    CAbstractLayoutDialog(int layoutId, QWidget *parentWindow = nullptr);
    ~CAbstractLayoutDialog() override;

    // Creates the window from its layout. restoreRect is the rectangle the
    // owner saved (null or with an unset position: none). Without a layout
    // shows "加载窗口布局信息失败。@@" and returns false.
    bool Create(const QRect &restoreRect = QRect());

    // Re-reads the layout by id and re-arranges (after a skin switch).
    void ApplyLayout();

    int LayoutId() const { return m_layoutId; }
    CLayoutInfo *Layout() const { return m_layout; }
    int EdgeZone() const { return m_edgeZone; }
    const QRegion &WindowRegion() const { return m_region; }
    // The window's rectangle on screen, right and bottom exclusive.
    LayoutRect WindowRect() const;

    // Positions controls from the components; re-reads their styles when
    // first or restyle is set.
    virtual void ArrangeComponents(bool first, bool restyle) = 0;
    // The other registered windows of the group.
    virtual void CollectGroupPeers(std::vector<QPointer<CAbstractLayoutDialog>> &peers, int group);
    // For a main-of-group window: the peers docked to it (chains included).
    virtual void CollectDockedWindows(std::vector<QPointer<CAbstractLayoutDialog>> &docked,
                                      const std::vector<QPointer<CAbstractLayoutDialog>> &peers);
    // Re-arranges with the new tint and repaints.
    virtual void OnHueChanged(int angle);

    // Binds a control to the component id: moves it to the component's
    // rectangle (natural as default size) and shows or hides it by
    // `display`. Returns the component (nullptr: none, control untouched).
    CComponentInfo *BindComponent(QWidget *control, const QString &id, const QSize &natural);

    // Paints the background items into painter (also used for offscreen
    // renders of a layout).
    void PaintBackground(QPainter &painter);
    // The corners drawn square now (WindowCorner bits).
    int SquareCorners() const { return m_squareCorners; }
    // Works out again which corners of every shown skinned window meet
    // another one (after windows moved, were resized, shown or hidden).
    static void RefreshAllCorners();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ReadLayoutFlags();
    void RegisterInGroup();
    void RebuildRegion(const QSize &size);
    // Sets the square corners; rebuilds the shape and repaints on a change.
    void SetSquareCorners(int corners);
    static void ScheduleCornerRefresh();
    void ApplyPendingRect();
    void MoveDrag(const QPoint &globalPos);
    // Moves the window and its docked windows to the dragged rectangles.
    void CommitMove();
    // Rectangles of the group peers that are not docked to this window.
    std::vector<LayoutRect> UndockedPeerRects() const;
    void Resize(const QPoint &globalPos);
    LayoutRect WorkArea() const;
    void PlaceBesideParentWindow();

    int m_layoutId;
    CLayoutInfo *m_layout = nullptr;
    bool m_resize = false;
    bool m_magnetize = false;
    bool m_child = false;
    bool m_layer = false;
    bool m_dynamicSize = false;
    bool m_mainOfGroup = false;
    int m_group = kUnset;
    QRect m_restoreRect;
    int m_edgeZone = kEdgeZoneWide;
    ResizeZone m_zone = kZoneNone;
    bool m_buttonDown = false;
    QPoint m_lastCursor;
    LayoutRect m_dragRect;
    LayoutRect m_appliedRect;
    std::vector<QPointer<CAbstractLayoutDialog>> m_peers;
    std::vector<QPointer<CAbstractLayoutDialog>> m_docked;
    std::vector<LayoutRect> m_dockedRects;
    QRegion m_region;
    int m_squareCorners = 0;
    QBasicTimer m_resizeTimer;
    bool m_moveToggle = false;
    bool m_adjusting = false;
    QPointer<QWidget> m_parentWindow;
};
