#pragma once
// CQvTunaroDlg: the player's main window (layout 102). It holds the
// transport buttons, the position and volume sliders, the time display, the
// scrolling now-playing name and the spectrum display; it drives the player
// core with two 100 ms timers (engine and download polls; the posted tick)
// and turns every command into a core call. All playback decisions are the
// core's.
//
// Its commands are one table (id -> handler, menu text, buttons, hot keys):
// the main menu, the buttons of the window and of the mini player, the tray
// icon, the global hot keys and the desktop's media-player bus all run them
// through it. The tray icon, the hot keys and the bus are listeners of
// their own that the window creates.
//
// It owns the satellite windows (play list, lyrics, web window, mini
// player) and shows, hides and docks them with itself; file drops; the
// hand-over from a second start and the web commands.
//
// User-interface thread only.

#include "app/playercore.h"
#include "app/webcommand.h"
#include "skin/abstractmusiceventdialog.h"
#include "skin/stylepopupmenu.h"
#include "ui/maincommands.h"
#include "ui/settingsdlg.h"

#include <QBasicTimer>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>

class CStyleButton;
class CStyleInput;
class CStyleSlider;
class CStyleMirrorTextBox;
class CPlayTimeComponent;
class CPlayEffectComponent;
class AlbumStore;
struct MusicEntry;
class CCommandTable;
class CHotKeyListener;
class CMprisListener;
class CTrayListener;
class CLyricDlg;
class CQvDesktopLrcDlg;
class CPlayListDlg;
class CLiveDlg;
class CMiniPlayerDlg;
class CEqualizerDlg;
class CSkinColourDlg;
class CStyleDropTarget;
struct CSkinInfo;

// Messages of the main window beyond the styled controls' ones. Values
// travel as payloads the message owns.
enum MainWindowMessage {
    WM_ADD_WEB_ENTRIES = 10459,  // wParam 1: play; payload: WebEntries
    WM_SHOW_BALLOON = 10461,     // payload: BalloonText
    WM_UPDATE_NOTICE = 10462,
    WM_RECOMMENDATION = 10463,
};

struct BalloonText {
    QString title;
    QString text;
};

class CQvTunaroDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    // core and store outlive the window (store may be null).
    CQvTunaroDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow = nullptr);
    ~CQvTunaroDlg() override;

    // Builds the window and the lyric and play-list windows from the skin
    // and starts the core's timers. False when a layout is missing (the
    // message was shown).
    bool Init(const QRect &restoreRect = QRect());
    // The skins of the menu (catalogue order; null: none). The catalogue
    // outlives the window or is replaced first.
    void SetSkinCatalog(const std::vector<CSkinInfo> *catalog);
    // Begins the main stage: builds the web window, restores the last
    // album and position, runs the start's local-mode command (a web
    // command, may be empty) and shows the main window or the mini player.
    // False when the web window cannot be built.
    bool EnterMainStage(const QString &localCommand = QString());
    // Shows the main window (or the mini player in mini mode) with its
    // satellites and brings it forward.
    void ShowPlayer();
    // Mini player on or off (stored in miniMode).
    void SetMiniMode(bool on);
    // Stores the satellite windows' rectangles in the configuration.
    void StoreWindowRects();
    // Desktop lyrics on (in place of the lyric window, which the lyrics
    // button then toggles) or off; stored in deskLrcMode. A display without
    // true colour cannot show them: the user is told and they stay off.
    void SetDesktopLyrics(bool on);
    bool DesktopLyricsLocked() const;
    // Locking lets the mouse through the desktop lyrics (and tells the user
    // how to unlock); nothing happens while they were never shown.
    void SetDesktopLyricsLocked(bool locked);
    // Posts a notice to the tray icon's balloon.
    void ShowNotice(const QString &title, const QString &text);
    // The settings window at a page, built on first use, shown over the
    // player.
    void ShowSettings(SettingsPage page);
    // Null until the settings window was first opened.
    CSettingsDlg *SettingsWindow() const { return m_settings.get(); }
    // What the settings' association page does on this desktop; set before
    // the settings window is first opened.
    void SetShellIntegration(ShellIntegrationHooks hooks) { m_shellHooks = std::move(hooks); }
    // The hot-key page's rows: each binding of the command table and the
    // key it got.
    std::vector<HotKeyRow> HotKeyRows() const;

    // Runs one command of the window (command or control id) through the
    // command table.
    void OnCommand(int id);
    CCommandTable *Commands() const { return m_commands; }
    // The slider messages (WM_SLIDER_MOVING / WM_SLIDER_CHANGED).
    void OnSliderMessage(int message, int sliderId, int value);
    // Mouse wheel: steps of +1 (up) or -1 (down), 5 volume each.
    void OnWheelSteps(int steps);
    // The hand-over from a second start: "add <paths>" or "play <paths>"
    // adds the paths to the current album (and plays the first for play);
    // any other text is a web command. Ignored before the main stage.
    void OnHandOverText(const QString &text);
    // Runs a web command (ignored when malformed).
    void RunWebCommand(const QString &text);
    // Entries a web command looked up: into the current album, or (play)
    // into the preview album, playing the first.
    void AddWebEntries(WebEntries entries, bool play);
    // Files dropped on the window: to the play list, the first one plays.
    void DropPaths(const QStringList &paths);
    // What a drop on the main window takes: playable and play-list files,
    // folders.
    static bool AcceptsDroppedPath(const QString &path);
    // The main menu as it would open now.
    std::vector<MenuItemInfo> MainMenuItems() const;
    void ShowMainMenu(const QPoint &globalPos);

    // The tray click: brings the player back when it is hidden, minimised
    // or was not just deactivated (nowSeconds is the current time);
    // otherwise the click took the focus from the visible player, which
    // goes to the tray.
    void OnTrayClick(qint64 nowSeconds);
    // Hides the player with its satellites to the tray. Where the desktop
    // has no tray the player is minimised instead (so the task bar can
    // bring it back) and its satellites are hidden until it comes back.
    void MinimiseToTray();
    // The application was deactivated at this time (seconds).
    void SetDeactivatedAt(qint64 seconds) { m_deactivatedAt = seconds; }
    CTrayListener *Tray() const { return m_tray; }
    CHotKeyListener *HotKeys() const { return m_hotKeys; }
    CMprisListener *Mpris() const { return m_mpris; }

    // Called when the user closes the player (close button or quit).
    void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnSkinReload() override;
    void OnHueChanged(int angle) override;
    void OnPlayTick() override;
    void OnPlayState(int state) override;
    // Applies what the settings window changed: keep-on-top, transparency,
    // play mode, volume.
    void OnSettingsChanged() override;
    void OnListsReloaded() override;
    // A track that failed is told about once (tray balloon and the format
    // line); playing it again successfully forgets that.
    void OnEntryUpdated(const MusicEntry *entry) override;
    // The last failure notice, empty when none was given.
    QString LastNotice() const { return m_notice; }

    // The controls (for the window's own tests and the satellite windows).
    CStyleButton *Button(int id) const;
    CLyricDlg *LyricWindow() const { return m_lyric.get(); }
    // Null until desktop lyrics were first turned on.
    CQvDesktopLrcDlg *DesktopLyrics() const { return m_desktopLrc.get(); }
    CPlayListDlg *PlayListWindow() const { return m_playList.get(); }
    CLiveDlg *LiveWindow() const { return m_live.get(); }
    CMiniPlayerDlg *MiniPlayer() const { return m_mini.get(); }
    // Null until first opened from the menu.
    CEqualizerDlg *EqualizerWindow() const { return m_equalizer.get(); }
    CSkinColourDlg *SkinColourWindow() const { return m_skinColour.get(); }
    bool LiveWindowDue() const { return m_liveDue; }
    bool LiveTimerActive() const { return m_liveTimer.isActive(); }
    CStyleSlider *PositionSlider() const { return m_positionSlider; }
    CStyleSlider *VolumeSlider() const { return m_volumeSlider; }
    CStyleMirrorTextBox *NowPlaying() const { return m_nowPlaying; }
    CPlayTimeComponent *TimeDisplay() const { return m_time; }
    CPlayEffectComponent *Spectrum() const { return m_spectrum; }
    // The line under the track name: format, bitrate, sample rate, channels.
    CStyleButton *FormatLine() const { return m_formatLine; }
    // The local/online mark of the current track (checked: online or URL).
    CStyleButton *SourceMark() const { return m_sourceMark; }
    CStyleInput *SearchBox() const { return m_search; }
    QString Caption() const { return m_caption; }
    int BufferingCount() const { return m_bufferingCount; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Target;
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t lParam);
    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload);
    CStyleButton *AddButton(int id, const QString &styleName);
    void SetVolume(int volume);
    void SetPlayMode(int mode);
    void ToggleSatellite(int &flag, int buttonId);
    void ShowMainWindow();
    void RestoreLastAlbum();
    void HideAll();
    void ApplySatellites();
    bool BuildDesktopLyrics();
    void ApplyDesktopLyrics();
    void SetWindowShown(CAbstractLayoutDialog *window, bool shown);
    void ShowLiveWindowNow();
    QRect WorkArea() const;
    QPoint FirstPosition(const QWidget *window) const;
    void CentreWithSatellites();
    void ApplyOnTop();
    void ApplyOpacity();
    // The windows docked to the main window that follow its on-top and
    // transparency settings and go with it to the tray.
    std::vector<QWidget *> GroupSatellites() const;
    void HideSatellites();
    void SwitchSkinKeepingDock(int index);
    void AddCommands();
    void AddWindowCommands();
    void AddSettingCommands();
    void AddProgramCommands();
    void StartListeners();
    bool BuildMiniPlayer();
    void ShowEqualizer();
    void ShowSkinColour();
    void CentreOverThis(QWidget *window) const;
    void ReflectPlayButtons();
    QString CurrentDisplayName() const;
    void UpdateTrackFacts();
    void ReflectSource();
    void ShowNameOf(const QString &name);
    void OnSearchTextChanged(const QString &text);
    void OnSearchKey(int key);
    void Close();
    void ReapplySkin();
    bool HasTray() const;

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
    CStyleButton *m_formatLine;
    CStyleButton *m_sourceMark;
    CStyleInput *m_search;
    // The entry whose format line is shown (not dereferenced).
    const void *m_factsEntry = nullptr;
    // Ids of the entries whose failure the user was told about.
    std::set<QString> m_toldFailures;
    QString m_notice;
    QBasicTimer m_noticeTimer;
    QBasicTimer m_pollTimer;  // timer 100
    QBasicTimer m_tickTimer;  // timer 101
    int m_bufferingCount = 0;
    QString m_caption;
    qint64 m_deactivatedAt = 0;
    std::function<void()> m_quit;

    std::unique_ptr<CLyricDlg> m_lyric;
    std::unique_ptr<CQvDesktopLrcDlg> m_desktopLrc;
    std::unique_ptr<CPlayListDlg> m_playList;
    std::unique_ptr<CLiveDlg> m_live;
    std::unique_ptr<CMiniPlayerDlg> m_mini;
    std::unique_ptr<CSettingsDlg> m_settings;
    ShellIntegrationHooks m_shellHooks;
    std::unique_ptr<CEqualizerDlg> m_equalizer;
    std::unique_ptr<CSkinColourDlg> m_skinColour;
    // The equaliser window was opened and not closed: it comes back with
    // the main window.
    bool m_equalizerOpen = false;
    // Windows shown at least once (their rectangles are worth saving) and
    // the ones that still need their first placement beside this window.
    std::set<const QWidget *> m_everShown;
    std::set<const QWidget *> m_unplaced;
    QBasicTimer m_liveTimer;  // timer 102, one shot
    bool m_liveDue = false;
    bool m_notStarted = true;
    const std::vector<CSkinInfo> *m_skins = nullptr;
    CStylePopupMenu *m_menu = nullptr;
    CStyleDropTarget *m_drop = nullptr;
    CCommandTable *m_commands;
    CTrayListener *m_tray = nullptr;
    CHotKeyListener *m_hotKeys = nullptr;
    CMprisListener *m_mpris = nullptr;
    CWebCommandWorker m_webWorker;
};
