#pragma once
// CLyricDlg: the lyric window (layout 106). Until lyrics are shown it
// displays one message text in its lyric area. Its close button hands over
// to the main window (which turns showLrc off).
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"

#include <functional>

class PlayerCore;

class CLyricDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CLyricDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CLyricDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    void SetMessageText(const QString &text);
    QString MessageText() const { return m_message; }
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    void ArrangeComponents(bool first, bool restyle) override;

private:
    PlayerCore *m_core;
    QString m_message;
    std::function<void()> m_onClose;
};
