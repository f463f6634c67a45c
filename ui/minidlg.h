#pragma once
// CMiniPlayerDlg: the mini player (layout 161): transport buttons, mute,
// the scrolling name, and buttons back to the full player. Every button is
// handed to the main window as the id of the main window's button or menu
// item it stands for (ui/maincommands.h): "resume" is the mini-mode switch.
// "list" opens and closes the mini play list (CMiniPlayListDlg); hiding the
// mini player closes the list too.
//
// The name line shows the current entry's display name ("QvTunaro" without
// one), followed by " ( 加载中... )" while the track connects and
// " ( 缓冲中... )" while it buffers; it scrolls while the track plays.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"

#include <functional>
#include <memory>

class PlayerCore;
class CStyleMirrorTextBox;
class CMiniPlayListDlg;

class CMiniPlayerDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CMiniPlayerDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    // Receives the main-window command of each button.
    void SetCommandHandler(std::function<void(int id)> handler) {
        m_onCommand = std::move(handler);
    }
    // Re-reads the play state, name and mute flag (message 10472, ticks).
    void Refresh();

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override { Refresh(); }
    void OnPlayState(int) override { Refresh(); }

    // The button bound to a component id ("play", "list", ...), or nullptr.
    CStyleButton *Button(const QString &id) const;
    CStyleMirrorTextBox *NowPlaying() const { return m_nowPlaying; }
    // The mini play list shown or hidden (the list button follows).
    void ShowList(bool shown);
    CMiniPlayListDlg *ListWindow() const { return m_list.get(); }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    // The name line for the current entry and play state.
    QString NameText(int state) const;

    PlayerCore *m_core;
    std::function<void(int)> m_onCommand;
    CStyleButtonSet m_buttons;
    CStyleMirrorTextBox *m_nowPlaying;
    std::unique_ptr<CMiniPlayListDlg> m_list;
};
