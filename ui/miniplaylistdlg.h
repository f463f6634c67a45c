#pragma once
// CMiniPlayListDlg: the mini player's play list (layout 163): the entries
// the player plays from, in their album order (row number, name, duration).
// The playing track's row is selected and kept in view; a double-click
// plays a row. The list is read again whenever the window shows and
// whenever the play state changes.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"

class PlayerCore;
class CStyleListCtrl;

class CMiniPlayListDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    enum Column { kColNumber, kColName, kColDuration, kColumnCount };

    // core outlives the window.
    CMiniPlayListDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CMiniPlayListDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    // Rows from the player's play order.
    void Refresh();
    CStyleListCtrl *List() const { return m_list; }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayState(int) override { Refresh(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitNameColumn();

    PlayerCore *m_core;
    CStyleListCtrl *m_list;
};
