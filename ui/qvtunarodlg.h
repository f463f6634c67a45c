#pragma once
// CQvTunaroDlg: the player's main window (layout 102). It holds the
// transport buttons, the position and volume sliders, the time display, the
// scrolling now-playing name and the spectrum display; it drives the player
// core with two 100 ms timers (engine and download polls; the posted tick)
// and turns every command into a core call. All playback decisions are the
// core's.
//
// Not built here yet (seams): the play-list window (107), the lyric window
// (106), the web window and its one-shot timer, the mini player, the menus,
// the tray balloons, hot keys and the sign-in dialog. Their commands only flip
// the configuration flag and the toggle button (ToggleSatellite).
//
// User-interface thread only.

#include "app/playercore.h"
#include "skin/abstractmusiceventdialog.h"

#include <QBasicTimer>

#include <functional>
#include <map>

class CStyleButton;
class CStyleSlider;
class CStyleMirrorTextBox;
class CPlayTimeComponent;
class CPlayEffectComponent;
class AlbumStore;
class QSystemTrayIcon;

// Control identifiers of template 102 (also the command numbers).
enum MainControlId {
    kIdPlay = 1000,
    kIdPause = 1001,
    kIdStop = 1002,
    kIdPrevious = 1003,
    kIdNext = 1004,
    kIdSoundOff = 1005,
    kIdMini = 1006,
    kIdMin = 1007,
    kIdClose = 1008,
    kIdToggleLrc = 1009,
    kIdTogglePl = 1010,
    kIdToggleLive = 1011,
    kIdPlayTime = 1012,
    kIdRandom = 1014,
    kIdRepeat = 1015,
    kIdMenu = 1017,
    kIdPlaySlider = 1018,
    kIdVolumeSlider = 1019,
    kIdNowPlaying = 1024,
    kIdPlayEffect = 1030,
    kIdTitle = 1100,
    kIdSoundMax = 1241,
};

class CQvTunaroDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    // core and store outlive the window (store may be null).
    CQvTunaroDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow = nullptr);
    ~CQvTunaroDlg() override;

    // Builds the window from the skin and starts the core's timers. False
    // when the layout is missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());

    // Runs one command of the window (control or menu id).
    void OnCommand(int id);
    // The slider messages (WM_SLIDER_MOVING / WM_SLIDER_CHANGED).
    void OnSliderMessage(int message, int sliderId, int value);
    // Mouse wheel: steps of +1 (up) or -1 (down), 5 volume each.
    void OnWheelSteps(int steps);
    // The hand-over from a second start: "add <paths>" or "play <paths>"
    // adds the paths to the current album (and plays the first for play).
    // Returns false when the text is not such a command.
    bool OnHandOverText(const QString &text);
    // Shows, raises and activates the window (tray click, hand-over).
    void ShowAndRaise();

    // The tray click: brings the player back when it is hidden, minimised
    // or was not just deactivated (nowSeconds is the current time);
    // otherwise the click took the focus from the visible player, which
    // goes to the tray.
    void OnTrayClick(qint64 nowSeconds);
    // Hides the player to the tray (minimises when there is no tray).
    void MinimiseToTray();
    // The application was deactivated at this time (seconds).
    void SetDeactivatedAt(qint64 seconds) { m_deactivatedAt = seconds; }
    QSystemTrayIcon *TrayIcon() const { return m_tray; }

    // Called when the user closes the player (close button or quit).
    void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override;
    void OnPlayState(int state) override;
    void OnSettingsChanged() override;
    void OnListsReloaded() override;

    // The controls (for the window's own tests and the satellite windows).
    CStyleButton *Button(int id) const;
    CStyleSlider *PositionSlider() const { return m_positionSlider; }
    CStyleSlider *VolumeSlider() const { return m_volumeSlider; }
    CStyleMirrorTextBox *NowPlaying() const { return m_nowPlaying; }
    CPlayTimeComponent *TimeDisplay() const { return m_time; }
    CPlayEffectComponent *Spectrum() const { return m_spectrum; }
    QString Caption() const { return m_caption; }
    int BufferingCount() const { return m_bufferingCount; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class Target;
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t lParam);
    CStyleButton *AddButton(int id, const QString &styleName);
    void SetVolume(int volume);
    void SetPlayMode(int mode);
    void ToggleSatellite(int &flag, int buttonId);
    void ReflectPlayButtons();
    QString CurrentDisplayName() const;
    void Close();
    void AddTrayIcon();

    PlayerCore *m_core;
    AlbumStore *m_store;
    Target *m_target;
    std::map<int, CStyleButton *> m_buttons;
    std::vector<std::pair<int, QString>> m_buttonStyles;
    CStyleSlider *m_positionSlider;
    CStyleSlider *m_volumeSlider;
    CStyleMirrorTextBox *m_nowPlaying;
    CPlayTimeComponent *m_time;
    CPlayEffectComponent *m_spectrum;
    QBasicTimer m_pollTimer;  // timer 100
    QBasicTimer m_tickTimer;  // timer 101
    int m_lastEngineState = 0;
    int m_bufferingCount = 0;
    int m_tickCount = 0;
    int m_captionOffset = 0;
    QString m_caption;
    QSystemTrayIcon *m_tray = nullptr;
    qint64 m_deactivatedAt = 0;
    std::function<void()> m_quit;
};
