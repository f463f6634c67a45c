#pragma once
// CLiveDlg: the web window (layout 148). The embedded pages come with the
// service; until then the page area shows a short notice and the page
// navigation (back, forward, refresh, the links and "do not show again")
// is disabled. Its close button hands over to the main window (which turns
// showLive off).
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"

#include <functional>

class CLiveDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    explicit CLiveDlg(QWidget *parentWindow = nullptr);
    ~CLiveDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    void ArrangeComponents(bool first, bool restyle) override;

    // The button bound to a component id ("close", "goBack", ...), or nullptr.
    CStyleButton *Button(const QString &id) const;
    // The page area ("musicLiveWebPage") and the notice it shows.
    QWidget *PageArea() const;
    static QString NoticeText();
    // Whether the window has service pages to show. Without them it opens
    // only when the user asks for it, never by itself.
    static bool HasPages() { return false; }

private:
    class Page;
    std::function<void()> m_onClose;
    CStyleButtonSet m_buttons;
    Page *m_page;
};
