/*
 * Paints a widget from its look and its hover, pressed and checked state, and turns a left press
 * and release inside it into Click. Click runs the button's own handling: the replaceable link
 * opener, a toggle or a radio group selection. It then emits clicked and sends WM_SKIN_CLICK.
 * CRadioGroup and its buttons hold raw pointers to each other, and each side clears the other's
 * link when destroyed. CStyleButtonSet pairs component ids with buttons in the order they were
 * added. Tips are wrapped by pixel width.
 */
#include "skin/stylebutton.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

namespace {

// A function-local static, so the default opener exists on first use and one replacement applies
// to every button.
CStyleButton::LinkOpener &LinkOpenerSlot() {
    static CStyleButton::LinkOpener opener = [](const QString &url) {
        QDesktopServices::openUrl(QUrl::fromUserInput(url));
    };
    return opener;
}

}  // namespace

CStyleButton::CStyleButton(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

CStyleButton::~CStyleButton() {
    if (m_group)
        m_group->Remove(this);
}

// The previous opener is returned so a caller can restore it; an empty opener makes Click skip
// link opening.
CStyleButton::LinkOpener CStyleButton::SetLinkOpener(LinkOpener opener) {
    LinkOpener previous = LinkOpenerSlot();
    LinkOpenerSlot() = std::move(opener);
    return previous;
}

void CStyleButton::ApplyStyle(const CComponentInfo &component) {
    m_look = ReadButtonLook(component);
    // Read before MarkStyled: the component's checked state is taken only on the first styling, so
    // a restyle keeps the user's check.
    const bool first = !IsStyled();
    m_checkbox = component.checkbox;
    m_link = component.link;
    m_label = component.label;
    if (first)
        m_checked = component.checked;
    m_url = StyleText(component, QStringLiteral("url"));
    // A caption still showing the skin's text follows the new skin.
    const QString skinText = StyleText(component, QStringLiteral("text"));
    // Example: caption "Play" equal to the old skin text "Play" becomes the new skin's "Start"; a
    // caption set to "Paused" through SetCaption is kept.
    if (first || m_caption == m_skinText)
        m_caption = skinText;
    m_skinText = skinText;
    m_tip = component.tip;
    m_checkedTip = component.checkedTip;
    setEnabled(!component.disabled);
    MarkStyled();
    UpdateTip();
    UpdateCursor();
    update();
}

void CStyleButton::SetMode(bool checkbox, bool link, bool label) {
    m_checkbox = checkbox;
    m_link = link;
    m_label = label;
    UpdateCursor();
    update();
}

void CStyleButton::SetChecked(bool checked) {
    // An unchanged state returns early, with no repaint and no tip update.
    if (m_checked == checked)
        return;
    m_checked = checked;
    UpdateTip();
    update();
}

void CStyleButton::SetCaption(const QString &caption) {
    m_caption = caption;
    update();
}

void CStyleButton::SetTips(const QString &tip, const QString &checkedTip) {
    m_tip = tip;
    m_checkedTip = checkedTip;
    UpdateTip();
}

// Disabled hides hover and press, a label never shows pressed, and checked counts only for
// checkboxes.
ButtonSituation CStyleButton::Situation() const {
    ButtonSituation s;
    s.disabled = !isEnabled();
    s.hover = m_hover && !s.disabled;
    s.pressed = m_pressed && !s.disabled && !m_label;
    s.checked = m_checkbox && m_checked;
    return s;
}

void CStyleButton::SetHover(bool hover) {
    m_hover = hover;
    update();
}

void CStyleButton::SetPressed(bool pressed) {
    m_pressed = pressed;
    update();
}

// The link opens and the check state changes before clicked and WM_SKIN_CLICK, so receivers see
// the new state.
void CStyleButton::Click() {
    if (m_link && !m_url.isEmpty() && LinkOpenerSlot())
        LinkOpenerSlot()(m_url);
    if (m_checkbox) {
        // A grouped checkbox goes through the group, so clicking the checked member leaves it
        // checked.
        if (m_group)
            m_group->Select(this);
        else
            SetChecked(!m_checked);
    }
    emit clicked();
    SendToOwner(WM_SKIN_CLICK, reinterpret_cast<std::intptr_t>(this));
}

void CStyleButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ButtonSituation s = Situation();
    // The last flag is true only for a link being pressed.
    DrawButtonContent(painter, rect(), m_look, s, m_caption, m_link && s.pressed);
}

void CStyleButton::enterEvent(QEnterEvent *event) {
    m_hover = true;
    update();
    emit hoverChanged(true);
    QWidget::enterEvent(event);
}

void CStyleButton::leaveEvent(QEvent *event) {
    m_hover = false;
    update();
    emit hoverChanged(false);
    QWidget::leaveEvent(event);
}

void CStyleButton::mousePressEvent(QMouseEvent *event) {
    // Labels and other buttons ignore the press, so the parent receives it.
    if (m_label || event->button() != Qt::LeftButton) {
        event->ignore();  // the parent gets it in its own coordinates
        return;
    }
    m_pressed = true;
    update();
}

void CStyleButton::mouseReleaseEvent(QMouseEvent *event) {
    // A release with no press on this button, such as a drag that began elsewhere, is passed on.
    if (m_label || event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    // Releasing outside the button or while it is disabled cancels the click.
    if (rect().contains(event->position().toPoint()) && isEnabled())
        Click();
}

void CStyleButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// Wraps greedily, one character at a time. Example: if "hello world" fits maxWidth but "hello
// world!" does not, "hello" is emitted and the line continues as "world!". A word wider than
// maxWidth is cut mid-word.
QString CStyleButton::WrapTipText(const QString &text, int maxWidth) {
    const QFontMetrics metrics(QToolTip::font());
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QChar ch : paragraph) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + ch) > maxWidth) {
                // Break at the last space of the line when there is one.
                const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
                // With no space, or only a leading one, the line breaks hard.
                if (space > 0) {
                    lines << line.left(space);
                    line = line.mid(space + 1);
                } else {
                    lines << line;
                    line.clear();
                }
            }
            line += ch;
        }
        // Each paragraph adds a line even when empty, so blank lines in the tip survive.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool CStyleButton::event(QEvent *event) {
    // The tip is shown here, and true is returned so Qt's default unwrapped tip never appears.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = toolTip();
        auto *help = static_cast<QHelpEvent *>(event);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), WrapTipText(tip), this, rect());
        return true;
    }
    return QWidget::event(event);
}

void CStyleButton::UpdateTip() {
    // The checked tip applies only to a checked checkbox with a non-empty checked tip; otherwise
    // m_tip is used.
    setToolTip(m_checkbox && m_checked && !m_checkedTip.isEmpty() ? m_checkedTip : m_tip);
}

void CStyleButton::UpdateCursor() {
    if (m_link)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Clearing each button's pointer keeps a later button destructor from calling Remove on a
// destroyed group.
CRadioGroup::~CRadioGroup() {
    for (CStyleButton *button : m_buttons)
        button->SetRadioGroup(nullptr);
}

void CRadioGroup::Add(CStyleButton *button) {
    // Null and duplicate buttons are ignored.
    if (!button || std::find(m_buttons.begin(), m_buttons.end(), button) != m_buttons.end())
        return;
    m_buttons.push_back(button);
    button->SetMode(true, button->IsLink(), button->IsLabel());
    button->SetRadioGroup(this);
    // A checked button being added becomes current and unchecks the earlier current one.
    if (button->IsChecked()) {
        if (m_current)
            m_current->SetChecked(false);
        m_current = button;
    }
}

void CRadioGroup::Remove(CStyleButton *button) {
    // Removing a button leaves its check state and its group pointer as they are.
    m_buttons.erase(std::remove(m_buttons.begin(), m_buttons.end(), button), m_buttons.end());
    if (m_current == button)
        m_current = nullptr;
    if (m_previous == button)
        m_previous = nullptr;
}

void CRadioGroup::Select(CStyleButton *button) {
    if (std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end())
        return;
    if (button != m_current) {
        // Previous changes only when the current member changes; reselecting the current member
        // keeps it.
        m_previous = m_current;
        if (m_previous)
            m_previous->SetChecked(false);
        m_current = button;
    }
    button->SetChecked(true);
}

void CRadioGroup::SelectIndex(int index) {
    // An out-of-range index is ignored.
    if (index >= 0 && index < Count())
        Select(m_buttons[size_t(index)]);
}

int CRadioGroup::CurrentIndex() const {
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), m_current);
    return it == m_buttons.end() ? -1 : int(it - m_buttons.begin());
}

CStyleButton *CStyleButtonSet::Add(const QString &id, QWidget *parent) {
    // The set keeps only a raw pointer; the widget belongs to parent.
    auto *button = new CStyleButton(parent);
    m_buttons.emplace_back(id, button);
    return button;
}

CStyleButton *CStyleButtonSet::Find(const QString &id) const {
    // A linear search: with duplicate ids the first match wins.
    for (const auto &[name, button] : m_buttons)
        if (name == id)
            return button;
    return nullptr;
}

void CStyleButtonSet::BindAll(CAbstractLayoutDialog &dialog, bool restyle) {
    for (const auto &[id, button] : m_buttons)
        button->Bind(dialog, id, restyle);
}

void DisableDimmed(QWidget *button) {
    button->setEnabled(false);
    // The effect is created only once, so repeated calls do not stack dimming, and the button owns
    // it.
    if (!button->graphicsEffect()) {
        auto *dim = new QGraphicsOpacityEffect(button);
        dim->setOpacity(0.4);
        button->setGraphicsEffect(dim);
    }
}
