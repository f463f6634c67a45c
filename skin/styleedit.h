#pragma once
// CStyleEdit: a one-line text field in the skin's colours: background
// "backgroundColor" (default white), text "textColor" (default black), font
// "font", text margins "padding". The owner may set a hint text; while the
// field holds exactly that text it is drawn in "defaultTextColor" (default
// #CCCCCC). Inside a
// CStyleInput the field passes focus changes and the keys Enter, Up and Down
// (press and release) on to the input; Enter goes no further.
//
// User-interface thread only.

#include "skin/layoutvalues.h"
#include "skin/stylecontrol.h"

#include <QLineEdit>

class CStyleEdit : public QLineEdit, public CStyleControl {
    Q_OBJECT
public:
    static constexpr ColorRef kDefaultBackground = MakeColorRef(0xFF, 0xFF, 0xFF);
    static constexpr ColorRef kDefaultText = MakeColorRef(0, 0, 0);
    static constexpr ColorRef kDefaultHint = MakeColorRef(0xCC, 0xCC, 0xCC);

    explicit CStyleEdit(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override { return QSize(); }
    QWidget *Widget() override { return this; }

    void SetHintText(const QString &hint);
    QString HintText() const { return m_hint; }
    bool IsShowingHint() const { return !m_hint.isEmpty() && text() == m_hint; }
    // The colour the text is drawn in now.
    QColor CurrentTextColor() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void UpdateColors();
    class CStyleInput *ParentInput() const;

    QString m_hint;
    ColorRef m_background = kDefaultBackground;
    ColorRef m_text = kDefaultText;
    ColorRef m_hintColor = kDefaultHint;
};
