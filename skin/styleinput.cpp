/*
 * Builds a composite text input. The widget owns a CStyleEdit made in the constructor and, on
 * request, one CStyleButton. ApplyStyle and Bind store the skin values and style the children, and
 * LayoutChildren then places them inside the padding; resizeEvent repeats that layout. paintEvent
 * draws only what lies behind the children: an image, or a fill and a frame. OnEditFocus and
 * OnEditKey take the edit's reports, repaint where needed and emit them again as signals.
 */
#include "skin/styleinput.h"

#include "skin/abstractlayoutdialog.h"
#include "skin/hue.h"
#include "skin/stylebutton.h"
#include "skin/styleedit.h"

#include <QPainter>

CStyleInput::CStyleInput(QWidget *parent) : QWidget(parent), m_edit(new CStyleEdit(this)) {
    // Focusing the input, for example by Tab or setFocus, puts the keyboard focus in the edit.
    setFocusProxy(m_edit);
}

void CStyleInput::ApplyStyle(const CComponentInfo &c) {
    m_background = StyleImage(c, QStringLiteral("background"));
    const ColorRef background = StyleColor(c, QStringLiteral("backgroundColor"));
    m_backgroundColor = background == kNoColor ? TintColor(kDefaultBackground) : background;
    const ColorRef border = StyleColor(c, QStringLiteral("borderColor"));
    m_borderColor = border == kNoColor ? TintColor(kDefaultBorder) : border;
    m_focusBorderColor = StyleColor(c, QStringLiteral("highlightBorderColor"));
    m_padding = StyleBoxValue(c, QStringLiteral("padding"));
    const int gap = StyleInt(c, QStringLiteral("gap"));
    m_gap = gap == kUnset ? kDefaultGap : gap;
    // An edit that already reports itself styled, for example by Bind from an "Edit" component,
    // keeps its look; otherwise it takes the input's component.
    if (!m_edit->IsStyled())
        m_edit->ApplyStyle(c);
    setEnabled(!c.disabled);
    MarkStyled();
    // Padding, gap or background may have changed, and these decide where the children go.
    LayoutChildren();
    update();
}

QSize CStyleInput::NaturalSize() const {
    // The natural size is the background image's size, or an empty size without an image.
    return m_background ? m_background->Size() : QSize();
}

CComponentInfo *CStyleInput::Bind(CAbstractLayoutDialog &dialog, const QString &id, bool restyle) {
    // The flag is read before the base Bind runs, so that the children are styled on the first
    // bind even if the base marks the control styled.
    const bool first = !IsStyled();
    CComponentInfo *own = FindComponent(dialog.Layout(), id);
    if (own && (restyle || first)) {
        CComponentInfo *edit = FindComponent(dialog.Layout(), id + QStringLiteral("Edit"));
        m_edit->ApplyStyle(edit ? *edit : *own);
        if (CComponentInfo *button =
                FindComponent(dialog.Layout(), id + QStringLiteral("Button"))) {
            // "side" only matters when the button is first created; an existing button keeps its
            // side here.
            if (!m_button)
                EnableButton(StyleText(*button, QStringLiteral("side")) == QLatin1String("left"));
            m_button->ApplyStyle(*button);
            m_button->setVisible(!button->IsHidden());
        }
    }
    return CStyleControl::Bind(dialog, id, restyle);
}

CStyleButton *CStyleInput::EnableButton(bool leftSide) {
    // The button is created only once. Later calls only change the side and lay out again.
    if (!m_button) {
        m_button = new CStyleButton(this);
        // A child created after its parent is already visible stays hidden in Qt until it is shown
        // explicitly.
        m_button->show();
    }
    m_buttonLeft = leftSide;
    LayoutChildren();
    return m_button;
}

void CStyleInput::OnEditFocus(bool focused) {
    // Repainting lets the frame switch between the border colour and the highlight colour.
    update();
    emit editFocusChanged(focused);
}

void CStyleInput::OnEditKey(int key, bool pressed) {
    emit editKey(key, pressed);
}

void CStyleInput::resizeEvent(QResizeEvent *event) {
    LayoutChildren();
    QWidget::resizeEvent(event);
}

void CStyleInput::LayoutChildren() {
    QRect inner =
        rect().adjusted(m_padding.left, m_padding.top, -m_padding.right, -m_padding.bottom);
    // A drawn frame stays visible around the edit.
    if (!m_background)
        inner &= rect().adjusted(1, 1, -1, -1);
    if (m_button && m_button->isVisibleTo(this)) {
        QSize size = m_button->NaturalSize();
        // A button without a natural size is square, with a side equal to the inner height.
        if (size.isEmpty())
            size = QSize(inner.height(), inner.height());
        const int y = inner.top() + (inner.height() - size.height()) / 2;
        if (m_buttonLeft) {
            m_button->setGeometry(QRect(QPoint(inner.left(), y), size));
            inner.setLeft(inner.left() + size.width() + m_gap);
        } else {
            // With inner x 2..199, a 20-pixel button and a gap of 3, the button covers x 180..199
            // and the edit ends at x 176, leaving x 177..179 free.
            m_button->setGeometry(QRect(QPoint(inner.right() + 1 - size.width(), y), size));
            inner.setRight(inner.right() - size.width() - m_gap);
        }
    }
    m_edit->setGeometry(inner);
}

void CStyleInput::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_background) {
        // An image replaces both the colour fill and the frame.
        DrawImage(p, *m_background, rect(), false);
        return;
    }
    p.fillRect(rect(), ColorRefToQColor(m_backgroundColor));
    // The highlight colour is used only while the edit has the focus and the skin set that colour.
    const bool focused = m_edit->hasFocus() && m_focusBorderColor != kNoColor;
    p.setPen(ColorRefToQColor(focused ? m_focusBorderColor : m_borderColor));
    // The rectangle is shrunk by 1 because a 1-pixel drawRect extends one pixel past its width and
    // height.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
