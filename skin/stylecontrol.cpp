/*
 * Binds a control to a layout component of a dialog and routes owner messages through a guarded
 * target pointer.
 */
#include "skin/stylecontrol.h"

#include "skin/abstractlayoutdialog.h"

CComponentInfo *CStyleControl::Bind(CAbstractLayoutDialog &dialog, const QString &id,
                                    bool restyle) {
    CComponentInfo *component = FindComponent(dialog.Layout(), id);
    if (!component)
        return nullptr;
    // The style is read on the first bind or when restyle asks.
    if (restyle || !m_styled) {
        ApplyStyle(*component);
        m_styled = true;
    }
    return dialog.BindComponent(Widget(), id, NaturalSize());
}

void CStyleControl::PostToOwner(int message, std::intptr_t lParam) const {
    // m_target is a QPointer, so messages to a destroyed target are dropped and Send returns 0.
    if (m_target)
        PostWindowMessage(m_target, message, m_controlId, lParam);
}

std::intptr_t CStyleControl::SendToOwner(int message, std::intptr_t lParam) const {
    return m_target ? SendWindowMessage(m_target, message, m_controlId, lParam) : 0;
}
