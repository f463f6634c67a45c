/*
 * Draws a three-piece splitter bar and drags it, together with the two panes it stands between,
 * with the left button. A press records where along the axis the bar was grabbed. Each move maps
 * the pointer into parent coordinates and hands MoveSplit the bar start that keeps that grab point
 * under the pointer. MoveSplit clamps, moves the bar, resizes both panes and emits splitMoved.
 * Panes are held through QPointer, so a pane that has been deleted is skipped.
 */
#include "skin/stylesplitter.h"

#include "skin/style.h"

#include <QMouseEvent>
#include <QPainter>

CStyleSplitter::CStyleSplitter(QWidget *parent) : QWidget(parent) {
    SetVertical(true);
}

void CStyleSplitter::ApplyStyle(const CComponentInfo &c) {
    m_start = StyleImage(c, QStringLiteral("splitterStart"));
    m_middle = StyleImage(c, QStringLiteral("splitterMiddle"));
    m_end = StyleImage(c, QStringLiteral("splitterEnd"));
    SetVertical(c.props.contains(QStringLiteral("vertical"))
                    ? StyleBool(c, QStringLiteral("vertical"))
                    : true);
    const int minPane = StyleInt(c, QStringLiteral("minPane"));
    // A negative or unset minPane falls back to kDefaultMinPane.
    m_minPane = minPane >= 0 && minPane != kUnset ? minPane : kDefaultMinPane;
    MarkStyled();
    update();
}

QSize CStyleSplitter::NaturalSize() const {
    return m_middle ? m_middle->Size() : QSize(4, 4);
}

void CStyleSplitter::SetPanes(QWidget *first, QWidget *second) {
    m_first = first;
    m_second = second;
}

void CStyleSplitter::SetVertical(bool vertical) {
    m_vertical = vertical;
    setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    update();
}

int CStyleSplitter::SplitPosition() const {
    return m_vertical ? x() : y();
}

void CStyleSplitter::MoveSplit(int pos) {
    const int thickness = m_vertical ? width() : height();
    if (m_first) {
        const int firstStart = m_vertical ? m_first->x() : m_first->y();
        // Example, vertical: first pane at x 0, minPane 20, second pane ending at x 299 and a
        // 4-pixel bar. pos is held between 20 and 300 - 20 - 4 = 276. The second bound is applied
        // last, so it wins when both bounds cannot hold.
        pos = std::max(pos, firstStart + m_minPane);
    }
    if (m_second) {
        const QRect g = m_second->geometry();
        const int secondEnd = m_vertical ? g.right() + 1 : g.bottom() + 1;
        pos = std::min(pos, secondEnd - m_minPane - thickness);
    }
    if (m_vertical)
        move(pos, y());
    else
        move(x(), pos);
    if (m_first) {
        QRect g = m_first->geometry();
        if (m_vertical)
            g.setRight(pos - 1);
        else
            g.setBottom(pos - 1);
        m_first->setGeometry(g);
    }
    if (m_second) {
        QRect g = m_second->geometry();
        if (m_vertical)
            g.setLeft(pos + thickness);
        else
            g.setTop(pos + thickness);
        m_second->setGeometry(g);
    }
    emit splitMoved(pos);
}

void CStyleSplitter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const int startSize = m_start ? (m_vertical ? m_start->Height() : m_start->Width()) : 0;
    const int endSize = m_end ? (m_vertical ? m_end->Height() : m_end->Width()) : 0;
    const int length = m_vertical ? height() : width();
    auto span = [&](int from, int size) {
        return m_vertical ? QRect(0, from, width(), size) : QRect(from, 0, size, height());
    };
    // The middle is drawn first over the length between the caps, then each cap over its end.
    if (m_middle)
        DrawImage(p, *m_middle, span(startSize, length - startSize - endSize), true);
    if (m_start)
        DrawImage(p, *m_start, span(0, startSize), false);
    if (m_end)
        DrawImage(p, *m_end, span(length - endSize, endSize), false);
}

void CStyleSplitter::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // The grab is the pointer's offset inside the bar along the axis.
    m_grab = m_vertical ? int(event->position().x()) : int(event->position().y());
}

void CStyleSplitter::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging || !parentWidget())
        return;
    const QPoint inParent = mapToParent(event->position().toPoint());
    MoveSplit((m_vertical ? inParent.x() : inParent.y()) - m_grab);
}

void CStyleSplitter::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
