#pragma once
// CMiniPlayerDlg: the mini player (layout 161): transport buttons, mute,
// the scrolling name, and buttons back to the full player. Every button is
// handed to the main window as one of its command ids (previous 1003, play
// and pause 1000/1001, next 1004, stop 1002, mute 1005, "resume" 32887,
// "list" 1017 the main menu, "min" 1007, "close" 1008).
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"

#include <functional>

class PlayerCore;

class CMiniPlayerDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CMiniPlayerDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    // Receives the main-window command of each button.
    void SetCommandHandler(std::function<void(int id)> handler) { m_onCommand = std::move(handler); }
    // Re-reads the play state, name and mute flag (message 10472, ticks).
    void Refresh();

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override { Refresh(); }

private:
    PlayerCore *m_core;
    std::function<void(int)> m_onCommand;
};
