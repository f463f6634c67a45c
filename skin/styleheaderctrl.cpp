/*
 * Paints a QHeaderView entirely by hand from skin values. ApplyStyle reads colours, images, font,
 * top offset and height from a component into fields and fixes the header's height. paintEvent
 * then draws the whole viewport from those fields, walking the sections in visual order so that
 * dragged columns appear in their new places. DrawSortMark adds the triangle for the sorted
 * section. Until ApplyStyle runs, painting uses the fields' initial values: the default
 * background, a white text colour and a height of 24.
 */
#include "skin/styleheaderctrl.h"

#include "skin/hue.h"
#include "skin/style.h"

#include <QPainter>

// Columns can be reordered by dragging, and selected columns are not highlighted. Titles are
// centred by default, although paintEvent centres the text itself.
CStyleHeaderCtrl::CStyleHeaderCtrl(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);  // header drag and drop
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CStyleHeaderCtrl::ApplyStyle(const CComponentInfo &c) {
    const ColorRef background = StyleColor(c, QStringLiteral("headerBackgroundColor"));
    // A missing colour falls back to the default, passed through TintColor so that it follows the
    // skin's hue.
    m_background = background == kNoColor ? TintColor(kDefaultBackground) : background;
    m_textColor = StyleColor(c, QStringLiteral("headerTextColor"));
    if (m_textColor == kNoColor)
        m_textColor = StyleColor(c, QStringLiteral("textColor"));
    m_backgroundImage = StyleImage(c, QStringLiteral("headerBackground"));
    m_divider = StyleImage(c, QStringLiteral("headerDivider"));
    m_end = StyleImage(c, QStringLiteral("headerEnd"));
    m_font = StyleFont(c, QStringLiteral("headerFont"));
    if (!m_font)
        m_font = StyleFont(c, QStringLiteral("font"));
    const int offset = StyleInt(c, QStringLiteral("headerTopOffset"));
    // kUnset becomes 0, so the offset then leaves the text rectangles where they are.
    m_topOffset = offset == kUnset ? 0 : offset;
    const int height = StyleInt(c, QStringLiteral("headerHeight"));
    // Only a positive "headerHeight" counts. With neither that value nor an image, a font 16
    // pixels high gives 16 + 8 = 24.
    if (height > 0)
        m_height = height;
    else if (m_backgroundImage)
        m_height = m_backgroundImage->Height();
    else
        m_height = QFontMetrics(m_font ? *m_font : font()).height() + 8;
    // A fixed height keeps the table from stretching or shrinking the header, and sizeHint reports
    // the same value.
    setFixedHeight(m_height);
    viewport()->update();
}

// A small triangle in the text colour: point up for ascending, down for
// descending.
void CStyleHeaderCtrl::DrawSortMark(QPainter &p, const QRect &box) const {
    const QPointF c = QRectF(box).center();
    const qreal half = kSortMarkWidth / 2.0 - 1;
    // With kSortMarkWidth 8, half is 3 and dy is -1.5 for an ascending sort. The base then lies at
    // c.y + 1.5 and the tip at c.y - 1.5, so the triangle points up; a descending sort flips both.
    const qreal dy = sortIndicatorOrder() == Qt::AscendingOrder ? -half / 2 : half / 2;
    const QPointF points[] = {
        {c.x() - half, c.y() - dy}, {c.x() + half, c.y() - dy}, {c.x(), c.y() + dy}};
    // save and restore keep the antialiasing, the empty pen and the brush from leaking into the
    // title text that paintEvent draws next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_textColor == kNoColor ? QColor(Qt::white) : ColorRefToQColor(m_textColor));
    p.drawPolygon(points, 3);
    p.restore();
}

QSize CStyleHeaderCtrl::sizeHint() const {
    // The width comes from the base class and the height from ApplyStyle.
    return QSize(QHeaderView::sizeHint().width(), m_height);
}

void CStyleHeaderCtrl::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    const QRect all = viewport()->rect();
    p.fillRect(all, ColorRefToQColor(m_background));
    if (m_backgroundImage)
        DrawImage(p, *m_backgroundImage, all, true);
    p.setFont(m_font ? *m_font : font());
    p.setPen(m_textColor == kNoColor ? QColor(Qt::white) : ColorRefToQColor(m_textColor));
    const QFontMetrics metrics = p.fontMetrics();
    // Visual positions are mapped to logical indexes so that the painting order follows the
    // columns as they stand on screen after a drag.
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical),
                            all.height());
        // Sections scrolled completely out of the viewport are skipped.
        if (section.right() < 0 || section.left() > all.right())
            continue;
        // The divider takes its own width at the section's left edge. The end image is
        // right-aligned so that its last pixel meets the section's last pixel.
        if (m_divider)
            p.drawImage(QRect(section.left(), 0, m_divider->Width(), all.height()),
                        m_divider->image);
        if (m_end)
            p.drawImage(
                QRect(section.right() + 1 - m_end->Width(), 0, m_end->Width(), all.height()),
                m_end->image);
        const QString title =
            model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
        // The text keeps 4 pixels on each side. Moving both the top and the bottom by the offset
        // shifts the text down without changing its height.
        QRect textRect = section.adjusted(4, m_topOffset, -4, m_topOffset);
        if (isSortIndicatorShown() && sortIndicatorSection() == logical) {
            // For a section spanning x 0..99, the mark box covers x 90..97. The text rectangle
            // then loses the mark's width so that the title does not run under the triangle.
            DrawSortMark(p, QRect(section.right() - kSortMarkWidth - 2, m_topOffset, kSortMarkWidth,
                                  all.height()));
            textRect.setRight(textRect.right() - kSortMarkWidth);
        }
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                   metrics.elidedText(title, Qt::ElideRight, textRect.width()));
    }
}
