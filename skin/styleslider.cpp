/*
 * Draws a skinned slider and turns mouse, key and tool-tip events into positions inside
 * m_minimum..m_maximum. ApplyStyle fills the image pointers, the axis, the insets and the range.
 * Geometry packs the widget's length, insets, thumb size and range into a SliderGeometry, whose
 * scale maps positions to thumb-centre pixels and back. Painting, hit tests, the thumb rectangle
 * and drags all use that one mapping. A press starts a drag that posts WM_SLIDER_MOVING on each
 * changed position and WM_SLIDER_CHANGED on release; handled keys post WM_SLIDER_CHANGED, while
 * SetPosition posts nothing.
 */
#include "skin/styleslider.h"

#include "skin/style.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <cmath>

int SliderGeometry::Travel() const {
    // The thumb centre can cover this many pixels. The result is floored at 0, so a widget shorter
    // than its insets plus thumb gets no travel rather than a negative one. Example: length 200,
    // insets 10 and 10 and a thumb of 20 give 160.
    return std::max(0, length - startInset - endInset - thumbSize);
}

AxisScale SliderGeometry::Scale() const {
    // The scale's origin is the centre of a thumb resting against the start inset. With a start
    // inset of 10 and a thumb of 20, the origin handed over is 20 and the span is the 160 pixels
    // of travel.
    return {minimum, maximum, startInset + thumbSize / 2, Travel()};
}

int SliderGeometry::ThumbCentre(int position) const {
    return Scale().PixelOf(position);
}

int SliderGeometry::PositionAt(int pixel) const {
    return Scale().ValueAt(pixel);
}

CStyleSlider::CStyleSlider(QWidget *parent) : QWidget(parent) {
    // Tracking lets mouseMoveEvent see motion with no button held, which is how the hover thumb is
    // switched on and off. Strong focus lets both Tab and a click give the slider the keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CStyleSlider::ApplyStyle(const CComponentInfo &c) {
    m_channel = StyleImage(c, QStringLiteral("sliderChannel"));
    m_active = StyleImage(c, QStringLiteral("sliderChannelActive"));
    m_progressImage = StyleImage(c, QStringLiteral("sliderProgress"));
    m_channelDisabled = StyleImage(c, QStringLiteral("sliderChannelDisabled"));
    m_activeDisabled = StyleImage(c, QStringLiteral("sliderChannelActiveDisabled"));
    m_thumbNormal = StyleImage(c, QStringLiteral("normal"));
    m_thumbHoverImage = StyleImage(c, QStringLiteral("hover"));
    m_thumbDown = StyleImage(c, QStringLiteral("down"));
    m_thumbDisabled = StyleImage(c, QStringLiteral("sliderThumbDisabled"));
    m_vertical = StyleBool(c, QStringLiteral("vertical"));
    const StyleBox margin = StyleBoxValue(c, QStringLiteral("margin"));
    // Only the margin sides along the axis are used: top and bottom for a vertical slider, left
    // and right otherwise.
    m_startInset = m_vertical ? margin.top : margin.left;
    m_endInset = m_vertical ? margin.bottom : margin.right;
    const int lower = StyleInt(c, QStringLiteral("rangeLower"));
    const int upper = StyleInt(c, QStringLiteral("rangeUpper"));
    // The range changes only when the style gives both ends; otherwise the current range and
    // position stay as they are.
    if (lower != kUnset && upper != kUnset)
        SetRange(lower, upper);
    setEnabled(!c.disabled);
    setToolTip(c.tip);
    MarkStyled();
    update();
}

QSize CStyleSlider::NaturalSize() const {
    return m_channel ? m_channel->Size() : QSize();
}

void CStyleSlider::SetRange(int minimum, int maximum) {
    // Swapping an inverted range keeps m_minimum <= m_maximum, which every std::clamp in this
    // class relies on. The current position is then pulled inside the new range.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
    update();
}

void CStyleSlider::SetPosition(int position) {
    position = std::clamp(position, m_minimum, m_maximum);
    if (position != m_position) {
        m_position = position;
        update();
    }
}

void CStyleSlider::SetProgress(int progress) {
    m_progress = progress;
    update();
}

void CStyleSlider::SetVertical(bool vertical) {
    m_vertical = vertical;
    update();
}

QString CStyleSlider::TipText() const {
    if (m_tipPrefix.isEmpty())
        return QString();
    // The percentage of the range (never a division by zero).
    const int range = m_maximum - m_minimum;
    // The 64-bit product keeps a large range from overflowing before the division. Example: range
    // 0..200 at position 50 gives 50*100/200 = 25, so prefix P yields "P25%".
    const int percent = range > 0 ? int((qint64(m_position) - m_minimum) * 100 / range) : 0;
    return QStringLiteral("%1%2%").arg(m_tipPrefix).arg(percent);
}

CSkinImage *CStyleSlider::ThumbImage() const {
    // A disabled slider falls back to the normal thumb when the style has no disabled one. When
    // enabled, a drag shows the down image; hover, or a drag with no down image, shows the hover
    // image.
    if (!isEnabled())
        return m_thumbDisabled ? m_thumbDisabled : m_thumbNormal;
    if (m_dragging && m_thumbDown)
        return m_thumbDown;
    if ((m_thumbHover || m_dragging) && m_thumbHoverImage)
        return m_thumbHoverImage;
    return m_thumbNormal;
}

QSize CStyleSlider::ThumbSize() const {
    // Geometry always uses the normal thumb's size, so the other thumb images are placed as if
    // they had that size.
    return m_thumbNormal ? m_thumbNormal->Size() : QSize(0, 0);
}

SliderGeometry CStyleSlider::Geometry() const {
    SliderGeometry g;
    g.length = m_vertical ? height() : width();
    g.startInset = m_startInset;
    g.endInset = m_endInset;
    g.thumbSize = m_vertical ? ThumbSize().height() : ThumbSize().width();
    g.minimum = m_minimum;
    g.maximum = m_maximum;
    return g;
}

QRect CStyleSlider::ThumbRect() const {
    const QSize thumb = ThumbSize();
    const int centre = Geometry().ThumbCentre(m_position);
    // The thumb is centred across the axis and placed on the mapped pixel along it.
    if (m_vertical)
        return QRect((width() - thumb.width()) / 2, centre - thumb.height() / 2, thumb.width(),
                     thumb.height());
    return QRect(centre - thumb.width() / 2, (height() - thumb.height()) / 2, thumb.width(),
                 thumb.height());
}

void CStyleSlider::SetThumbHover(bool hover) {
    m_thumbHover = hover;
    update();
}

void CStyleSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool enabled = isEnabled();
    // The disabled images fall back differently. A missing disabled channel reuses the normal
    // channel, but a missing disabled active image means no active part is drawn.
    CSkinImage *channel = enabled ? m_channel : (m_channelDisabled ? m_channelDisabled : m_channel);
    CSkinImage *active = enabled ? m_active : (m_activeDisabled ? m_activeDisabled : nullptr);
    if (channel)
        DrawImage(p, *channel, rect(), false);
    const SliderGeometry g = Geometry();
    const int centre = g.ThumbCentre(m_position);
    // Each span is passed as a start and a length (to - from) along the axis, covering the
    // widget's full width across it.
    auto span = [&](int from, int to) { return AxisSpan(size(), m_vertical, from, to - from); };
    // The progress strip is drawn only when the slider is enabled and only ahead of the thumb. It
    // runs from the thumb centre to the centre that m_progress would have, and it is painted
    // before the active part and the thumb so that both cover it.
    if (enabled && m_progressImage && m_progress > m_position) {
        const int to = g.ThumbCentre(m_progress);
        if (to > centre)
            DrawImage(p, *m_progressImage, span(centre, to), false);
    }
    // The active part runs from the widget's edge, not from the start inset, up to the thumb
    // centre. Nothing is drawn when that centre is at pixel 0 or before it.
    if (active && centre > 0)
        DrawImage(p, *active, span(0, centre), false);
    if (CSkinImage *thumb = ThumbImage())
        p.drawImage(ThumbRect().topLeft(), thumb->image);
    // focusInEvent and focusOutEvent only repaint, so this check is what adds or removes the focus
    // frame.
    if (hasFocus() && enabled) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

int CStyleSlider::AxisPixel(const QPointF &point) const {
    return AxisCoordinate(point, m_vertical);
}

bool CStyleSlider::NearThumb(int pixel) const {
    const SliderGeometry g = Geometry();
    // A hit lies within half the thumb's size of the current centre on either side. With centre
    // 100 and a thumb of 20, pixels 90 to 110 count.
    return std::abs(pixel - g.ThumbCentre(m_position)) <= g.thumbSize / 2;
}

void CStyleSlider::MoveTo(int position) {
    position = std::clamp(position, m_minimum, m_maximum);
    // An unchanged position posts nothing, so a drag that stays within one step sends no
    // WM_SLIDER_MOVING.
    if (position == m_position)
        return;
    m_position = position;
    update();
    PostToOwner(WM_SLIDER_MOVING, m_position);
}

void CStyleSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    setFocus(Qt::MouseFocusReason);
    const int pixel = AxisPixel(event->position());
    // On the thumb it is grabbed where it was hit; elsewhere at its centre,
    // so it jumps under the pointer.
    m_grabOffset = NearThumb(pixel) ? pixel - Geometry().ThumbCentre(m_position) : 0;
    m_dragging = true;
    // Example: thumb centre at 100, thumb 20, press at 106. The offset is 6, PositionAt(100)
    // returns the same position and MoveTo posts nothing. A press at 150 gives offset 0 and moves
    // the thumb there. Keeping the offset for the whole drag stops the thumb from jumping by it.
    MoveTo(Geometry().PositionAt(pixel - m_grabOffset));
    update();
}

void CStyleSlider::mouseMoveEvent(QMouseEvent *event) {
    const int pixel = AxisPixel(event->position());
    // Hover is not recomputed while dragging, because ThumbImage already treats a drag like hover.
    if (m_dragging) {
        MoveTo(Geometry().PositionAt(pixel - m_grabOffset));
        return;
    }
    const bool hover = isEnabled() && NearThumb(pixel);
    if (hover != m_thumbHover) {
        m_thumbHover = hover;
        update();
    }
}

void CStyleSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // Hover is recomputed at the release point, since moves during the drag did not update it.
    m_thumbHover = NearThumb(AxisPixel(event->position()));
    update();
    // Every left release that ends a drag posts WM_SLIDER_CHANGED, even when the drag moved
    // nothing.
    PostToOwner(WM_SLIDER_CHANGED, m_position);
}

void CStyleSlider::leaveEvent(QEvent *event) {
    m_thumbHover = false;
    update();
    QWidget::leaveEvent(event);
}

void CStyleSlider::keyPressEvent(QKeyEvent *event) {
    int position = m_position;
    switch (event->key()) {
        case Qt::Key_PageUp:
            position += m_pageStep;
            break;
        case Qt::Key_PageDown:
            // Page keys move by m_pageStep. SetPosition below clamps the result, so stepping past
            // either end stops at that end.
            position -= m_pageStep;
            break;
        case Qt::Key_End:
            position = m_maximum;
            break;
        case Qt::Key_Home:
            position = m_minimum;
            break;
        case Qt::Key_Left:
        case Qt::Key_Down:
            position -= 1;
            break;
        case Qt::Key_Up:
        case Qt::Key_Right:
            position += 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    SetPosition(position);
    // The message carries the clamped position and is posted for every handled key, even at an end
    // where the position did not change.
    PostToOwner(WM_SLIDER_CHANGED, m_position);
}

bool CStyleSlider::event(QEvent *event) {
    // Without a tip prefix the event falls through to QWidget, which shows the plain tip set in
    // ApplyStyle.
    if (event->type() == QEvent::ToolTip && !m_tipPrefix.isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (NearThumb(AxisPixel(help->pos())))
            QToolTip::showText(help->globalPos(), TipText(), this, ThumbRect());
        else
            QToolTip::hideText();
        // Returning true stops QWidget from also showing the plain tool tip.
        return true;
    }
    return QWidget::event(event);
}

void CStyleSlider::focusInEvent(QFocusEvent *event) {
    update();
    QWidget::focusInEvent(event);
}

void CStyleSlider::focusOutEvent(QFocusEvent *event) {
    update();
    QWidget::focusOutEvent(event);
}
