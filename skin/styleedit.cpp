/*
 * A frameless line edit whose colors, font and padding come from a component. The colors live in
 * the palette and are rebuilt on every text change, so the text color can switch between the hint
 * color and the normal one. Focus changes and Return, Enter, Up and Down keys are forwarded to a
 * parent CStyleInput when there is one.
 */
#include "skin/styleedit.h"

#include "skin/hue.h"
#include "skin/style.h"
#include "skin/styleinput.h"

#include <QKeyEvent>

namespace {

bool PassedKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
           key == Qt::Key_Down;
}

// kNoColor marks a color the component left unset.
ColorRef Or(ColorRef color, ColorRef fallback) {
    return color == kNoColor ? fallback : color;
}

}  // namespace

CStyleEdit::CStyleEdit(QWidget *parent) : QLineEdit(parent) {
    setFrame(false);
    // The text color depends on IsShowingHint, so the palette is rebuilt whenever the text
    // changes.
    connect(this, &QLineEdit::textChanged, this, &CStyleEdit::UpdateColors);
    // The palette is set even before any style is applied.
    UpdateColors();
}

void CStyleEdit::ApplyStyle(const CComponentInfo &c) {
    m_background =
        Or(StyleColor(c, QStringLiteral("backgroundColor")), TintColor(kDefaultBackground));
    m_text = Or(StyleColor(c, QStringLiteral("textColor")), TintColor(kDefaultText));
    m_hintColor = Or(StyleColor(c, QStringLiteral("defaultTextColor")), TintColor(kDefaultHint));
    if (const QFont *font = StyleFont(c, QStringLiteral("font")))
        setFont(*font);
    const StyleBox padding = StyleBoxValue(c, QStringLiteral("padding"));
    setTextMargins(padding.left, padding.top, padding.right, padding.bottom);
    setEnabled(!c.disabled);
    MarkStyled();
    UpdateColors();
}

void CStyleEdit::SetHintText(const QString &hint) {
    m_hint = hint;
    UpdateColors();
}

QColor CStyleEdit::CurrentTextColor() const {
    return ColorRefToQColor(IsShowingHint() ? m_hintColor : m_text);
}

void CStyleEdit::UpdateColors() {
    QPalette pal = palette();
    const QColor background = ColorRefToQColor(m_background);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Text, CurrentTextColor());
    // The placeholder color matches the hint color.
    pal.setColor(QPalette::PlaceholderText, ColorRefToQColor(m_hintColor));
    setPalette(pal);
}

CStyleInput *CStyleEdit::ParentInput() const {
    // qobject_cast gives null when the parent is not a CStyleInput, so the edit also works on its
    // own.
    return qobject_cast<CStyleInput *>(parentWidget());
}

void CStyleEdit::focusInEvent(QFocusEvent *event) {
    // The base runs first, so QLineEdit's focus handling is done before the input hears of it.
    QLineEdit::focusInEvent(event);
    if (CStyleInput *input = ParentInput())
        input->OnEditFocus(true);
}

void CStyleEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    if (CStyleInput *input = ParentInput())
        input->OnEditFocus(false);
}

void CStyleEdit::keyPressEvent(QKeyEvent *event) {
    CStyleInput *input = ParentInput();
    // Up and Down still reach QLineEdit after forwarding; Return and Enter stop here.
    if (input && PassedKey(event->key())) {
        input->OnEditKey(event->key(), true);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return;  // consumed
    }
    QLineEdit::keyPressEvent(event);
}

void CStyleEdit::keyReleaseEvent(QKeyEvent *event) {
    CStyleInput *input = ParentInput();
    if (input && PassedKey(event->key())) {
        input->OnEditKey(event->key(), false);
        // Releases are forwarded the same way, so the input sees matching press and release pairs.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return;
    }
    QLineEdit::keyReleaseEvent(event);
}
