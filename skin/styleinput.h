#pragma once
// CStyleInput: a framed text field, a CStyleEdit and an optional
// CStyleButton. It draws its "background" image, or fills with
// "backgroundColor" (default white) and frames with "borderColor" (default
// #333333, or "highlightBorderColor" while the edit has the focus); places
// the edit inside its "padding"; and places the button (sized by its image)
// on the left or right with a "gap" (default 3) between button and edit.
// The focus goes to the edit.
//
// Bound to component id, it styles its edit from the component id + "Edit"
// and its button from id + "Button" when the layout has them (the edit
// falls back to the input's own component; a button component whose "side"
// is "left" stands on the left).
//
// User-interface thread only.

#include "skin/layoutvalues.h"
#include "skin/style.h"
#include "skin/stylecontrol.h"

#include <QWidget>

class CStyleButton;
class CStyleEdit;
struct CSkinImage;

class CStyleInput : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    static constexpr ColorRef kDefaultBackground = MakeColorRef(0xFF, 0xFF, 0xFF);
    static constexpr ColorRef kDefaultBorder = MakeColorRef(0x33, 0x33, 0x33);
    static constexpr int kDefaultGap = 3;

    explicit CStyleInput(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override;
    QWidget *Widget() override { return this; }
    CComponentInfo *Bind(CAbstractLayoutDialog &dialog, const QString &id, bool restyle) override;

    CStyleEdit *Edit() const { return m_edit; }
    // Creates the button (once) on the given side.
    CStyleButton *EnableButton(bool leftSide);
    CStyleButton *Button() const { return m_button; }
    bool ButtonOnLeft() const { return m_buttonLeft; }

    // From the edit: focus changes and the keys Enter, Up, Down.
    virtual void OnEditFocus(bool focused);
    virtual void OnEditKey(int key, bool pressed);

signals:
    void editFocusChanged(bool focused);
    void editKey(int key, bool pressed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void LayoutChildren();

private:
    CStyleEdit *m_edit;
    CStyleButton *m_button = nullptr;
    bool m_buttonLeft = false;
    CSkinImage *m_background = nullptr;
    ColorRef m_backgroundColor = kDefaultBackground;
    ColorRef m_borderColor = kDefaultBorder;
    ColorRef m_focusBorderColor = kNoColor;
    StyleBox m_padding;
    int m_gap = kDefaultGap;
};
