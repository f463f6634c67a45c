#pragma once
// CStyleScrollBar: a skinned scroll bar, a child window placed beside the
// window it drives. It reads the driven window's scroll bar (value, range,
// line and page step; the driven window keeps its own bar hidden) and
// repaints when they change. Parts: the track over the whole bar, an arrow
// at each end (normal, hover, pressed image), and a thumb between them whose
// length follows the visible part but is at least 20 pixels, drawn in three
// slices (start cap, a one-pixel row stretched, end cap) with the grip image
// centred on it. An arrow scrolls one line and repeats every 250 ms while
// held; a track click scrolls a page; dragging the thumb scrolls
// proportionally. The focus goes back to the driven window after a click.
//
// The vertical bar reads "vBar", "arrowUp*", "arrowDown*", "vThumb*",
// "vThumbIcon*"; the horizontal one "hBar", "arrowLeft*", "arrowRight*",
// "hThumb*", "hThumbIcon*". CStyleVerticleScrollBar and
// CStyleHorizontalScrollBar fix the orientation.
//
// User-interface thread only.

#include "skin/axisscale.h"
#include "skin/stylecontrol.h"

#include <QBasicTimer>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

struct CSkinImage;

// Thumb geometry along the bar's axis.
struct ScrollBarGeometry {
    static constexpr int kMinThumb = 20;
    int length = 0;      // the whole bar
    int startArrow = 0;  // size of the up (left) arrow
    int endArrow = 0;    // size of the down (right) arrow
    int minimum = 0;
    int maximum = 0;
    int page = 0;

    int TrackStart() const { return startArrow; }
    int TrackLength() const;
    int ThumbLength() const;
    // Values onto thumb starts.
    AxisScale Scale() const;
    int ThumbStart(int value) const;
    // The value whose thumb starts at the pixel (held inside the range).
    int ValueAt(int thumbStart) const;
};

class CStyleScrollBar : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 250;
    enum Part { kNone, kStartArrow, kEndArrow, kThumb, kPageBefore, kPageAfter };

    CStyleScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override;
    QWidget *Widget() override { return this; }

    // The bar to follow and drive (usually a hidden QScrollBar of a
    // QAbstractScrollArea) and the widget that gets the focus back.
    void SetDriven(QScrollBar *bar, QWidget *focusWidget);
    QScrollBar *Driven() const { return m_driven; }
    Qt::Orientation Orientation() const { return m_orientation; }
    // Breadth of the bar from the style ("vScrollBarWidth" /
    // "hScrollBarHeight"), else the track image's.
    int Breadth() const { return m_breadth; }

    ScrollBarGeometry Geometry() const;
    Part PartAt(const QPoint &point) const;
    QRect ThumbRect() const;
    // Scrolls like a click on the part (arrows a line, track a page).
    void Step(Part part);
    // Render and test hooks.
    void SetHoverPart(Part part) {
        m_hover = part;
        update();
    }
    void SetPressedPart(Part part) {
        m_pressed = part;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Images {
        CSkinImage *track = nullptr;
        CSkinImage *startArrow[3] = {};  // normal, hover, down
        CSkinImage *endArrow[3] = {};
        CSkinImage *thumb[3] = {};
        CSkinImage *grip[3] = {};
    };
    int Axis(const QPoint &point) const;
    int ArrowSize(CSkinImage *const images[3]) const;
    int StateOf(Part part) const;
    QRect AlongAxis(int start, int length) const;
    void DrawThumb(QPainter &painter, const QRect &rect, CSkinImage *image) const;

    Qt::Orientation m_orientation;
    Images m_images;
    int m_breadth = 0;
    QPointer<QScrollBar> m_driven;
    QPointer<QWidget> m_focusWidget;
    Part m_hover = kNone;
    Part m_pressed = kNone;
    int m_grabOffset = 0;
    QBasicTimer m_repeat;
};

// CStyleScrollBarHost: the scroll bar a QAbstractScrollArea lays out beside
// its viewport (setVerticalScrollBar / setHorizontalScrollBar), as wide as
// the skinned bar's breadth and covered entirely by that skinned bar, which
// drives it. The host itself paints nothing.
class CStyleScrollBarHost : public QScrollBar {
    Q_OBJECT
public:
    CStyleScrollBarHost(Qt::Orientation orientation, QWidget *parent = nullptr);
    CStyleScrollBar *Bar() const { return m_bar; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}
    void resizeEvent(QResizeEvent *event) override;

private:
    CStyleScrollBar *m_bar;
};
