#pragma once
// CStyleButton: a push button, label, checkbox (optionally in a radio
// group) or link painted from its component's per-state look. A click (press
// and release inside, enabled, not a label) first does the button's own
// handling - a link opens its "url", a grouped checkbox becomes the group's
// checked member (clicking the checked member keeps it checked), a lone
// checkbox toggles - and then sends WM_SKIN_CLICK to the owner. A label
// leaves mouse presses to its parent so a label can drag its window.
//
// CRadioGroup: an ordered list of checkbox buttons of which one is checked.
//
// User-interface thread only.

#include "skin/style.h"
#include "skin/stylecontrol.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class CRadioGroup;

class CStyleButton : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    explicit CStyleButton(QWidget *parent = nullptr);
    ~CStyleButton() override;

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override { return ButtonNaturalSize(m_look); }
    QWidget *Widget() override { return this; }

    bool IsCheckbox() const { return m_checkbox; }
    bool IsLink() const { return m_link; }
    bool IsLabel() const { return m_label; }
    // The mode normally comes from the component; set here by code that
    // builds a button without a layout.
    void SetMode(bool checkbox, bool link, bool label);

    bool IsChecked() const { return m_checked; }
    // Changes the check state (repaints, updates the tip); sends nothing.
    void SetChecked(bool checked);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    void SetTips(const QString &tip, const QString &checkedTip);
    QString Url() const { return m_url; }
    void SetUrl(const QString &url) { m_url = url; }
    void SetRadioGroup(CRadioGroup *group) { m_group = group; }
    CRadioGroup *RadioGroup() const { return m_group; }

    // What the button paints as now.
    ButtonSituation Situation() const;
    const ButtonLook &Look() const { return m_look; }
    // Test and render hooks: force hover or pressed.
    void SetHover(bool hover);
    void SetPressed(bool pressed);

    // Does what a click does (own handling, then WM_SKIN_CLICK).
    void Click();

    // The tip text broken into lines of at most maxWidth pixels in the tip
    // font (the tip window is at most 400 pixels wide).
    static QString WrapTipText(const QString &text, int maxWidth = 400);

    // Opens link addresses (default: the desktop's web browser).
    using LinkOpener = std::function<void(const QString &url)>;
    static LinkOpener SetLinkOpener(LinkOpener opener);

signals:
    void clicked();
    // The pointer entered (true) or left (false) the button; the owning
    // dialog hears of hovering over its buttons through this.
    void hoverChanged(bool hover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void UpdateTip();
    void UpdateCursor();

    ButtonLook m_look;
    QString m_caption;
    QString m_skinText;
    QString m_url;
    QString m_tip;
    QString m_checkedTip;
    bool m_checkbox = false;
    bool m_link = false;
    bool m_label = false;
    bool m_checked = false;
    bool m_hover = false;
    bool m_pressed = false;
    CRadioGroup *m_group = nullptr;
};

class CRadioGroup {
public:
    CRadioGroup() = default;
    CRadioGroup(const CRadioGroup &) = delete;
    CRadioGroup &operator=(const CRadioGroup &) = delete;
    // The buttons outlive the group in most dialogs: they forget it.
    ~CRadioGroup();

    // Adds a button (as a checkbox of this group); order is the index order.
    void Add(CStyleButton *button);
    void Remove(CStyleButton *button);
    // Checks the button (and unchecks the previous member). A button that is
    // not in the group is ignored.
    void Select(CStyleButton *button);
    void SelectIndex(int index);
    CStyleButton *Current() const { return m_current; }
    CStyleButton *Previous() const { return m_previous; }
    int CurrentIndex() const;
    int Count() const { return int(m_buttons.size()); }

private:
    std::vector<CStyleButton *> m_buttons;
    CStyleButton *m_current = nullptr;
    CStyleButton *m_previous = nullptr;
};

// The skinned buttons of a window, each bound to the component of its id,
// in the order they were added.
class CStyleButtonSet {
public:
    // Creates a button on parent for the component id.
    CStyleButton *Add(const QString &id, QWidget *parent);
    // The button of a component id, or nullptr.
    CStyleButton *Find(const QString &id) const;
    // Binds every button to its component (restyle: read the style again).
    void BindAll(CAbstractLayoutDialog &dialog, bool restyle);
    const std::vector<std::pair<QString, CStyleButton *>> &Entries() const { return m_buttons; }

private:
    std::vector<std::pair<QString, CStyleButton *>> m_buttons;
};

// Disables a skinned button and dims it, for skins that give no disabled
// look of their own.
void DisableDimmed(QWidget *button);
