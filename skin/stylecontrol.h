#pragma once
// CStyleControl: what every styled control shares. The control reads its
// look from a layout component (ApplyStyle, every value read again on each
// call, so a skin switch or hue change takes effect), knows its natural
// size (the default size for the item geometry) and tells its owner about
// user actions through numbered window messages posted or sent to a
// CMessageTarget with the control identifier as wParam.
//
// User-interface thread only.

#include "platform/windowmessage.h"

#include <QPointer>
#include <QSize>
#include <QString>

class CAbstractLayoutDialog;
struct CComponentInfo;
class QWidget;

// Message numbers the styled controls send to their owner.
constexpr int WM_SKIN_CLICK = 10448;      // wParam id, lParam the control (CStyleButton *)
constexpr int WM_SLIDER_MOVING = 10449;   // wParam id, lParam new position (posted)
constexpr int WM_SLIDER_CHANGED = 10450;  // wParam id, lParam position (posted)

class CStyleControl {
public:
    virtual ~CStyleControl() = default;

    // Reads every style key the control uses from the component.
    virtual void ApplyStyle(const CComponentInfo &component) = 0;
    // Default size for the item geometry (from the normal background image).
    virtual QSize NaturalSize() const = 0;
    virtual QWidget *Widget() = 0;

    // Where messages go, and the identifier they carry as wParam.
    void SetMessageTarget(CMessageTarget *target, int controlId) {
        m_target = target;
        m_controlId = controlId;
    }
    CMessageTarget *MessageTarget() const { return m_target; }
    int ControlId() const { return m_controlId; }
    bool IsStyled() const { return m_styled; }

    // Binds the control to component id of the dialog: reads the style the
    // first time or when restyle is set, then places the control at the
    // component's rectangle and shows or hides it. Returns the component
    // (nullptr: the layout has none; the control is left as it was).
    virtual CComponentInfo *Bind(CAbstractLayoutDialog &dialog, const QString &id, bool restyle);

protected:
    void PostToOwner(int message, std::intptr_t lParam) const;
    std::intptr_t SendToOwner(int message, std::intptr_t lParam) const;
    void MarkStyled() { m_styled = true; }

private:
    QPointer<CMessageTarget> m_target;
    int m_controlId = 0;
    bool m_styled = false;
};
