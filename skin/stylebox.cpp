/*
 * Keeps a scroll area's content widget sized to the bounding box of its children and swaps Qt's
 * scroll bars for skinned bar hosts. The constructor sets up the bars, the line step and a default
 * viewport background. ApplyStyle reads the padding, the background and the bar styles, forces a
 * pending relayout and then resizes the content. The event filter on the content widget keeps that
 * size up to date as children come, go or ask for layout.
 */
#include "skin/stylebox.h"

#include "skin/hue.h"
#include "skin/style.h"
#include "skin/stylescrollbar.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

// setWidget hands m_content to the scroll area, so the parentless new QWidget is owned from then
// on.
CStyleBox::CStyleBox(QWidget *parent) : QScrollArea(parent), m_content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // VerticalBar and HorizontalBar static_cast these back to CStyleScrollBarHost, so any bar set
    // here must stay that type.
    setVerticalScrollBar(new CStyleScrollBarHost(Qt::Vertical, this));
    setHorizontalScrollBar(new CStyleScrollBarHost(Qt::Horizontal, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable: the content keeps the size UpdateContentSize gives it, which is what makes
    // the bars show when children reach past the viewport.
    setWidgetResizable(false);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);
    verticalScrollBar()->setSingleStep(kLineStep);
    horizontalScrollBar()->setSingleStep(kLineStep);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, ColorRefToQColor(kDefaultBackground));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

CStyleScrollBar *CStyleBox::VerticalBar() const {
    return static_cast<CStyleScrollBarHost *>(verticalScrollBar())->Bar();
}

CStyleScrollBar *CStyleBox::HorizontalBar() const {
    return static_cast<CStyleScrollBarHost *>(horizontalScrollBar())->Bar();
}

void CStyleBox::ApplyStyle(const CComponentInfo &c) {
    const StyleBox padding = StyleBoxValue(c, QStringLiteral("padding"));
    setViewportMargins(padding.left, padding.top, padding.right, padding.bottom);
    const ColorRef background = StyleColor(c, QStringLiteral("backgroundColor"));
    QPalette pal = palette();
    pal.setColor(
        QPalette::Window,
        ColorRefToQColor(background == kNoColor ? TintColor(kDefaultBackground) : background));
    setPalette(pal);  // the margins around the viewport too
    setAutoFillBackground(true);
    viewport()->setPalette(pal);
    VerticalBar()->ApplyStyle(c);
    HorizontalBar()->ApplyStyle(c);
    MarkStyled();
    // Queued LayoutRequest events are flushed first, then a fresh one is sent directly, so the bar
    // geometry is recomputed before the content is resized.
    QEvent relayout(QEvent::LayoutRequest);  // the bars may have a new breadth
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::sendEvent(this, &relayout);
    UpdateContentSize();
}

void CStyleBox::UpdateContentSize() {
    // Example: one child at (10,10) sized 50x30 gives right 59 and bottom 39, so the content
    // becomes 60x40; with no children the null rect's right is -1 and max clamps to 0.
    const QRect children = m_content->childrenRect();
    m_content->resize(std::max(0, children.right() + 1), std::max(0, children.bottom() + 1));
}

// Only m_content's events trigger a resize, and every event still goes on to the base filter, so
// nothing is swallowed here.
bool CStyleBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_content &&
        (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved ||
         event->type() == QEvent::LayoutRequest))
        UpdateContentSize();
    return QScrollArea::eventFilter(watched, event);
}
