#pragma once
// CMiniPlayerDlg: the mini player (layout 161): transport buttons, mute,
// the line of text, and buttons back to the full player. Every button is
// handed to the main window as the id of the main window's button or menu
// item it stands for (ui/maincommands.h): "resume" is the mini-mode switch.
// "list" opens and closes the mini play list (CMiniPlayListDlg), "volume"
// the volume control (CMiniPlayerVolumeDlg); hiding the mini player closes
// both. Closing it from the window manager quits the player, as it is the
// only window shown in mini mode.
//
// The line of text (CMiniTicker) shows the current entry's display name
// ("QvTunaro" without one), followed by " ( 加载中... )" while the track
// connects and " ( 缓冲中... )" while it buffers. From the moment a track is
// opened until it stops it is in lyric mode: when the lyric window's
// document has lines, the line sung at the play position runs as a ticker;
// without lines the name stays.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"

#include <functional>
#include <memory>

class CLrcDocument;
class CMiniPlayListDlg;
class CMiniPlayerVolumeDlg;
class CMiniTicker;
class CSliderMessageTarget;
class CStyleSlider;
class PlayerCore;

class CMiniPlayerDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CMiniPlayerDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    // Receives the main-window command of each button (and kMenuQuit when
    // the window manager closes the window).
    void SetCommandHandler(std::function<void(int id)> handler) {
        m_onCommand = std::move(handler);
    }
    // Receives the volume (0-100) the volume control was moved to.
    void SetVolumeHandler(std::function<void(int volume)> handler) {
        m_onVolume = std::move(handler);
    }
    // The lyric of the playing track: the lyric window's document (null
    // while there is none).
    void SetLyricSource(std::function<CLrcDocument *()> source) {
        m_lyricSource = std::move(source);
    }
    // Re-reads the play state, name and mute flag (message 10472).
    void Refresh();
    // Moves the ticker to a play position (seconds).
    void UpdateTicker(double position);

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override;
    void OnPlayState(int state) override;
    void OnLyricLoading(const MusicEntry *entry) override;

    // The button bound to a component id ("play", "list", ...), or nullptr.
    CStyleButton *Button(const QString &id) const;
    CMiniTicker *NowPlaying() const { return m_ticker; }
    // The companions shown or hidden (the list button's check follows).
    // They open in the same place, so showing one hides the other.
    void ShowList(bool shown);
    void ShowVolume(bool shown);
    CMiniPlayListDlg *ListWindow() const { return m_list.get(); }
    CMiniPlayerVolumeDlg *VolumeWindow() const { return m_volume.get(); }

protected:
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The name line for the current entry and play state.
    QString NameText(int state) const;
    CLrcDocument *Lyric() const;
    void UpdateButtons(int state);
    // Places a companion below the mini player, or above it when the screen
    // ends there, the first time it opens.
    void PlaceCompanion(QWidget *companion) const;

    PlayerCore *m_core;
    std::function<void(int)> m_onCommand;
    std::function<void(int)> m_onVolume;
    std::function<CLrcDocument *()> m_lyricSource;
    CStyleButtonSet m_buttons;
    CMiniTicker *m_ticker;
    std::unique_ptr<CMiniPlayListDlg> m_list;
    std::unique_ptr<CMiniPlayerVolumeDlg> m_volume;
    bool m_lyricMode = false;
    double m_lastPosition = -1;  // the position the ticker was last moved to
    int m_lineIndex = -2;        // the lyric line the ticker texts are of (-2: none yet)
};

// The mini player's volume control (layout 164): one slider, 0 to 100,
// following the configured volume.
class CMiniPlayerVolumeDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CMiniPlayerVolumeDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CMiniPlayerVolumeDlg() override;

    bool Init();
    void SetVolumeHandler(std::function<void(int)> handler) { m_onVolume = std::move(handler); }
    CStyleSlider *Slider() const { return m_slider; }
    // The slider follows the configured volume.
    void Refresh();

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override { Refresh(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    PlayerCore *m_core;
    CSliderMessageTarget *m_target;
    CStyleSlider *m_slider;
    std::function<void(int)> m_onVolume;
};
