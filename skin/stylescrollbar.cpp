/*
 * A skinned scroll bar that draws the track, arrows, thumb and grip from skin images and turns
 * mouse input into actions on a driven QScrollBar. ScrollBarGeometry is rebuilt from the widget
 * size, the arrow images and the driven bar on each paint and hit test, and all pixel positions
 * come from it. Hover and press state pick the image state; a QBasicTimer repeats arrow steps
 * while the mouse is held. CStyleScrollBarHost stands in as the area's real scroll bar and covers
 * itself with a CStyleScrollBar that drives the host.
 */
#include "skin/stylescrollbar.h"

#include "skin/style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

int ScrollBarGeometry::TrackLength() const {
    return std::max(0, length - startArrow - endArrow);
}

// Example: length 100 with 16-pixel arrows gives a 68 track; range 0..200 with page 50 gives total
// 250 and 68*50/250 = 13, raised to kMinThumb 20 and capped at 68. An empty range or a zero page
// fills the whole track.
int ScrollBarGeometry::ThumbLength() const {
    const int track = TrackLength();
    const qint64 total = qint64(maximum) - minimum + page;
    if (total <= 0 || page <= 0)
        return track;
    const int proportional = int(qint64(track) * page / total);
    return std::min(track, std::max(kMinThumb, proportional));
}

// Thumb starts run from TrackStart over the track minus the thumb, so the thumb at maximum ends
// flush with the end arrow.
AxisScale ScrollBarGeometry::Scale() const {
    return {minimum, maximum, TrackStart(), TrackLength() - ThumbLength()};
}

int ScrollBarGeometry::ThumbStart(int value) const {
    return Scale().PixelOf(value);
}

int ScrollBarGeometry::ValueAt(int thumbStart) const {
    return Scale().ValueAt(thumbStart);
}

CStyleScrollBar::CStyleScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation) {
    setMouseTracking(true);
}

void CStyleScrollBar::ApplyStyle(const CComponentInfo &c) {
    const bool vertical = m_orientation == Qt::Vertical;
    const QString axis = vertical ? QStringLiteral("v") : QStringLiteral("h");
    const QString start = vertical ? QStringLiteral("arrowUp") : QStringLiteral("arrowLeft");
    const QString end = vertical ? QStringLiteral("arrowDown") : QStringLiteral("arrowRight");
    const QString states[3] = {QStringLiteral("Normal"), QStringLiteral("Hover"),
                               QStringLiteral("Down")};
    m_images.track = StyleImage(c, axis + QStringLiteral("Bar"));
    for (int i = 0; i < 3; ++i) {
        m_images.startArrow[i] = StyleImage(c, start + states[i]);
        m_images.endArrow[i] = StyleImage(c, end + states[i]);
        m_images.thumb[i] = StyleImage(c, axis + QStringLiteral("Thumb") + states[i]);
        m_images.grip[i] = StyleImage(c, axis + QStringLiteral("ThumbIcon") + states[i]);
    }
    // A positive style value wins, then the track image's cross-axis size, else 0.
    const int breadth = StyleInt(
        c, vertical ? QStringLiteral("vScrollBarWidth") : QStringLiteral("hScrollBarHeight"));
    if (breadth > 0)
        m_breadth = breadth;
    else if (m_images.track)
        m_breadth = vertical ? m_images.track->Width() : m_images.track->Height();
    else
        m_breadth = 0;
    // The host's sizeHint reads Breadth, so its layout must be told that the breadth changed.
    if (auto *host = qobject_cast<CStyleScrollBarHost *>(parentWidget()))
        host->updateGeometry();  // its size hint follows the breadth
    MarkStyled();
    update();
}

QSize CStyleScrollBar::NaturalSize() const {
    if (m_images.track)
        return m_images.track->Size();
    // Without a track image the length along the axis is 0 and only the breadth is given.
    return m_orientation == Qt::Vertical ? QSize(m_breadth, 0) : QSize(0, m_breadth);
}

void CStyleScrollBar::SetDriven(QScrollBar *bar, QWidget *focusWidget) {
    // Drops every connection from the old bar to this widget so that it no longer triggers
    // repaints here; m_driven is a QPointer and reads null once the bar is destroyed.
    if (m_driven)
        disconnect(m_driven, nullptr, this, nullptr);
    m_driven = bar;
    m_focusWidget = focusWidget;
    if (bar) {
        // qOverload picks the argument-less update() so any value or range change repaints.
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        connect(bar, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

int CStyleScrollBar::ArrowSize(CSkinImage *const images[3]) const {
    // Only the normal image sets the arrow size; without it the arrow takes no space, even if
    // hover or down images exist.
    if (!images[0])
        return 0;
    return m_orientation == Qt::Vertical ? images[0]->Height() : images[0]->Width();
}

ScrollBarGeometry CStyleScrollBar::Geometry() const {
    ScrollBarGeometry g;
    g.length = m_orientation == Qt::Vertical ? height() : width();
    g.startArrow = ArrowSize(m_images.startArrow);
    g.endArrow = ArrowSize(m_images.endArrow);
    // Arrows that do not fit leave the whole bar to the track.
    if (g.startArrow + g.endArrow > g.length)
        g.startArrow = g.endArrow = 0;
    // Without a driven bar the range and page stay 0, so ThumbLength returns the whole track.
    if (m_driven) {
        g.minimum = m_driven->minimum();
        g.maximum = m_driven->maximum();
        g.page = m_driven->pageStep();
    }
    return g;
}

QRect CStyleScrollBar::AlongAxis(int start, int length) const {
    return AxisSpan(size(), m_orientation == Qt::Vertical, start, length);
}

QRect CStyleScrollBar::ThumbRect() const {
    const ScrollBarGeometry g = Geometry();
    // No thumb when there is nothing to scroll; paintEvent and PartAt treat the null rect as no
    // thumb.
    if (!m_driven || g.maximum <= g.minimum)
        return QRect();
    return AlongAxis(g.ThumbStart(m_driven->value()), g.ThumbLength());
}

int CStyleScrollBar::Axis(const QPoint &point) const {
    return AxisCoordinate(point, m_orientation == Qt::Vertical);
}

CStyleScrollBar::Part CStyleScrollBar::PartAt(const QPoint &point) const {
    const ScrollBarGeometry g = Geometry();
    const int pixel = Axis(point);
    // Arrows are tested first, so a click on an arrow never reaches the track or thumb tests;
    // without a thumb the track area is kNone.
    if (pixel < g.startArrow)
        return kStartArrow;
    if (pixel >= g.length - g.endArrow)
        return kEndArrow;
    const QRect thumb = ThumbRect();
    if (thumb.isNull())
        return kNone;
    const int thumbStart = Axis(thumb.topLeft());
    if (pixel < thumbStart)
        return kPageBefore;
    if (pixel >= thumbStart + g.ThumbLength())
        return kPageAfter;
    return kThumb;
}

void CStyleScrollBar::Step(Part part) {
    if (!m_driven)
        return;
    // kThumb and kNone do nothing here; thumb movement happens in mouseMoveEvent.
    switch (part) {
        case kStartArrow:
            m_driven->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case kEndArrow:
            m_driven->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case kPageBefore:
            m_driven->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case kPageAfter:
            m_driven->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        default:
            break;
    }
}

int CStyleScrollBar::StateOf(Part part) const {
    // 2 is pressed, 1 hover, 0 normal, the index into the image triples; pressed wins over hover.
    if (m_pressed == part)
        return 2;
    return m_hover == part ? 1 : 0;
}

void CStyleScrollBar::DrawThumb(QPainter &p, const QRect &rect, CSkinImage *image) const {
    const QImage &img = image->image;
    if (m_orientation == Qt::Vertical) {
        // Three slices: caps from the image ends, the middle stretched from the single row at cap.
        // Example: a 9-row image on a 30-pixel thumb gives cap 4, rows 0..3 on top, row 4
        // stretched over 22 pixels, rows 5..8 at the bottom. Halving the rect keeps the caps from
        // overlapping on short thumbs.
        const int cap = std::min((img.height() - 1) / 2, rect.height() / 2);
        p.drawImage(QRect(rect.left(), rect.top(), rect.width(), cap), img,
                    QRect(0, 0, img.width(), cap));
        p.drawImage(QRect(rect.left(), rect.top() + cap, rect.width(), rect.height() - 2 * cap),
                    img, QRect(0, cap, img.width(), 1));
        p.drawImage(QRect(rect.left(), rect.bottom() + 1 - cap, rect.width(), cap), img,
                    QRect(0, img.height() - cap, img.width(), cap));
    } else {
        const int cap = std::min((img.width() - 1) / 2, rect.width() / 2);
        p.drawImage(QRect(rect.left(), rect.top(), cap, rect.height()), img,
                    QRect(0, 0, cap, img.height()));
        p.drawImage(QRect(rect.left() + cap, rect.top(), rect.width() - 2 * cap, rect.height()),
                    img, QRect(cap, 0, 1, img.height()));
        p.drawImage(QRect(rect.right() + 1 - cap, rect.top(), cap, rect.height()), img,
                    QRect(img.width() - cap, 0, cap, img.height()));
    }
}

void CStyleScrollBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_images.track)
        DrawImage(p, *m_images.track, rect(), true);
    const ScrollBarGeometry g = Geometry();
    // Falls back to the next lower state with an image, so a skin with only normal images still
    // draws in every state.
    auto pick = [](CSkinImage *const images[3], int state) {
        for (int s = state; s >= 0; --s)
            if (images[s])
                return images[s];
        return static_cast<CSkinImage *>(nullptr);
    };
    if (g.startArrow > 0)
        if (CSkinImage *arrow = pick(m_images.startArrow, StateOf(kStartArrow)))
            DrawImage(p, *arrow, AlongAxis(0, g.startArrow), false);
    if (g.endArrow > 0)
        if (CSkinImage *arrow = pick(m_images.endArrow, StateOf(kEndArrow)))
            DrawImage(p, *arrow, AlongAxis(g.length - g.endArrow, g.endArrow), false);
    const QRect thumb = ThumbRect();
    if (thumb.isEmpty())
        return;
    const int state = StateOf(kThumb);
    if (CSkinImage *image = pick(m_images.thumb, state))
        DrawThumb(p, thumb, image);
    if (CSkinImage *grip = pick(m_images.grip, state)) {
        const QRect r(QPoint(0, 0), grip->Size());
        // Moves the grip's own rect so its centre lands on the thumb's centre and draws it
        // unscaled.
        p.drawImage(r.translated(thumb.center() - r.center()).topLeft(), grip->image);
    }
}

void CStyleScrollBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    m_pressed = PartAt(point);
    if (m_pressed == kThumb) {
        // Keeps the grab point inside the thumb so dragging does not make the thumb jump to the
        // cursor.
        m_grabOffset = Axis(point) - Axis(ThumbRect().topLeft());
    } else if (m_pressed != kNone) {
        Step(m_pressed);
        // Only arrows auto-repeat; a track click pages once.
        if (m_pressed == kStartArrow || m_pressed == kEndArrow)
            m_repeat.start(kRepeatMs, this);
    }
    update();
}

void CStyleScrollBar::mouseMoveEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // While dragging the thumb the value follows the cursor and hover is not updated until
    // release.
    if (m_pressed == kThumb && m_driven) {
        m_driven->setValue(Geometry().ValueAt(Axis(point) - m_grabOffset));
        return;
    }
    const Part hover = PartAt(point);
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void CStyleScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = kNone;
    m_repeat.stop();
    update();
    // Returns focus to the driven window so keyboard scrolling keeps working after a click.
    if (m_focusWidget)
        m_focusWidget->setFocus(Qt::MouseFocusReason);
}

void CStyleScrollBar::leaveEvent(QEvent *event) {
    m_hover = kNone;
    update();
    QWidget::leaveEvent(event);
}

void CStyleScrollBar::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_repeat.timerId())
        return QWidget::timerEvent(event);
    // Repeats as long as an arrow stays pressed, even when the cursor has moved off it; any other
    // pressed part stops the timer.
    if (m_pressed == kStartArrow || m_pressed == kEndArrow)
        Step(m_pressed);
    else
        m_repeat.stop();
}

CStyleScrollBarHost::CStyleScrollBarHost(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent), m_bar(new CStyleScrollBar(orientation, this)) {
    // The host itself is the driven bar, and its parent gets the focus back after clicks.
    m_bar->SetDriven(this, parent);
}

QSize CStyleScrollBarHost::sizeHint() const {
    // Falls back to 8 pixels before a style gives a breadth; 40 is the length hint along the axis.
    const int breadth = m_bar->Breadth() > 0 ? m_bar->Breadth() : 8;
    return orientation() == Qt::Vertical ? QSize(breadth, 40) : QSize(40, breadth);
}

void CStyleScrollBarHost::resizeEvent(QResizeEvent *event) {
    // Keeps the skinned bar covering the host exactly.
    m_bar->setGeometry(rect());
    QScrollBar::resizeEvent(event);
}
