/*
 * Runs the player's main window: it builds the skinned buttons, sliders and text parts, puts every
 * command with its label, check state and hot keys into one command table, and creates, places,
 * shows and hides the play-list, lyric, web, equaliser, desktop-lyric and mini windows around it.
 * Init must run before EnterMainStage: Init builds the lyric and play-list windows, the timers and
 * the listeners, and EnterMainStage restores the last album and shows the player. Styled controls
 * report through Target as window messages that become commands. Player events refresh the
 * buttons, time, caption and format line from the core's AppConfig, which all commands share.
 */
#include "ui/qvtunarodlg.h"

#include "app/playstate.h"
#include "library/addworker.h"
#include "library/albumstore.h"
#include "library/filekind.h"
#include "library/filepropertytext.h"
#include "library/musicentry.h"
#include "library/tagreader.h"
#include "platform/gui/windowstacking.h"
#include "platform/messagebox.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "skin/styledroptarget.h"
#include "skin/styleedit.h"
#include "skin/styleinput.h"
#include "skin/stylemirrortextbox.h"
#include "skin/stylepopupmenu.h"
#include "skin/styleslider.h"
#include "ui/closereminddlg.h"
#include "ui/commandtable.h"
#include "ui/desktoplrcdlg.h"
#include "ui/equalizerdlg.h"
#include "ui/hotkeylistener.h"
#include "ui/livedlg.h"
#include "ui/lyricdlg.h"
#include "ui/mainmenu.h"
#include "ui/minidlg.h"
#include "ui/mprislistener.h"
#include "ui/playeffectcomponent.h"
#include "ui/playlistcomponent.h"
#include "ui/playlistdlg.h"
#include "ui/playtimecomponent.h"
#include "ui/settingsdlg.h"
#include "ui/skincolourdlg.h"
#include "ui/traylistener.h"
#include "ui/windowrects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

// Forwards the styled controls' messages to the window.
class CQvTunaroDlg::Target : public CMessageTarget {
public:
    // Holds the dialog as a plain pointer and hands each message to it unchanged, so the controls'
    // clicks, slider moves and posted messages such as WM_SHOW_BALLOON all end up in the dialog's
    // handlers.
    explicit Target(CQvTunaroDlg *dialog) : CMessageTarget(dialog), m_dialog(dialog) {}
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        return m_dialog->OnWindowMessage(message, wParam, lParam);
    }
    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) override {
        m_dialog->OnPayloadMessage(message, wParam, payload);
    }

private:
    CQvTunaroDlg *m_dialog;
};

namespace {

// Period of both the poll timer (download and engine state) and the tick timer (the tick
// broadcast).
constexpr int kTimerMs = 100;
constexpr int kSearchMaxLength = 50;
constexpr int kNoticeMs = 6000;     // how long a failure stays in the format line
constexpr int kLiveDelayMs = 6000;  // timer 102: the web window after the first showing

int Clamp100(int value) {
    return std::clamp(value, 0, 100);
}

// Sets or clears the always-on-top hint; a visible window is shown again,
// since changing the hint hides it.
void SetStaysOnTop(QWidget *window, bool onTop) {
    // Returns early when the hint already matches, so an unchanged setting does not hide and
    // re-show the window.
    if (onTop == bool(window->windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        window->show();
}

// The application icon: a play sign on a round teal badge, drawn once.
QIcon AppIcon() {
    // Drawn on a 64 × 64 transparent pixmap: the circle leaves a 2-pixel margin, and the white
    // triangle points right from x 25 to x 48, centred on y 32.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3F, 0xB8, 0xAF));
    p.drawEllipse(2, 2, 60, 60);
    p.setBrush(Qt::white);
    const QPointF play[] = {{25, 18}, {25, 46}, {48, 32}};
    p.drawPolygon(play, 3);
    return QIcon(pixmap);
}

}  // namespace

CQvTunaroDlg::CQvTunaroDlg(PlayerCore *core, AlbumStore *store, QWidget *parentWindow)
    : CAbstractMusicEventDialog(102, parentWindow),
      m_core(core),
      m_store(store),
      m_target(new Target(this)),
      m_commands(new CCommandTable(this)) {
    setWindowTitle(ProductName());
    setWindowIcon(AppIcon());
    // The buttons are only created here with their skin style names; their places and images come
    // when ArrangeComponents binds them to the skin.
    const std::pair<int, const char *> buttons[] = {
        {kIdTitle, "title"},
        {kIdMenu, "menu"},
        {kIdMini, "mini"},
        {kIdMin, "min"},
        {kIdClose, "close"},
        {kIdRandom, "toggle_random"},
        {kIdRepeat, "toggle_repeat"},
        {kIdToggleLrc, "toggle_lrc"},
        {kIdTogglePl, "toggle_pl"},
        {kIdToggleLive, "toggle_ml"},
        {kIdPrevious, "previous"},
        {kIdPlay, "play"},
        {kIdPause, "pause"},
        {kIdStop, "stop"},
        {kIdNext, "next"},
        {kIdSoundOff, "sound_off"},
        {kIdSoundMax, "sound_max"},
    };
    for (const auto &[id, style] : buttons)
        AddButton(id, QString::fromLatin1(style));
    m_positionSlider = new CStyleSlider(this);
    // Slider moves come back through OnWindowMessage with this id as wParam, which OnSliderMessage
    // uses to tell the two sliders apart.
    m_positionSlider->SetMessageTarget(m_target, kIdPlaySlider);
    m_volumeSlider = new CStyleSlider(this);
    m_volumeSlider->SetMessageTarget(m_target, kIdVolumeSlider);
    m_nowPlaying = new CStyleMirrorTextBox(this);
    m_time = new CPlayTimeComponent(this);
    m_spectrum = new CPlayEffectComponent(core, this);
    m_formatLine = new CStyleButton(this);
    m_formatLine->SetMode(false, false, true);
    m_sourceMark = new CStyleButton(this);
    m_search = new CStyleInput(this);
    CStyleEdit *searchEdit = m_search->Edit();
    searchEdit->setMaxLength(kSearchMaxLength);
    searchEdit->setPlaceholderText(QStringLiteral("搜索歌曲"));
    // The filter catches Esc in the search box before the edit or the dialog can act on it.
    searchEdit->installEventFilter(this);
    connect(searchEdit, &QLineEdit::textChanged, this, &CQvTunaroDlg::OnSearchTextChanged);
    // Only presses count; key releases from the styled input are ignored.
    connect(m_search, &CStyleInput::editKey, this, [this](int key, bool pressed) {
        if (pressed)
            OnSearchKey(key);
    });
    m_caption = ProductName();
    // The command table is filled here, before Init starts the hot-key and media-bus listeners
    // that read it.
    AddCommands();
    // Whatever ran a command, the window shows its effect at once.
    connect(m_commands, &CCommandTable::commandRun, this, [this] { OnPlayTick(); });
}

CQvTunaroDlg::~CQvTunaroDlg() {
    // Detaches from the core's listener list, which Init added this window to.
    if (m_core)
        m_core->RemoveListener(this);
}

// Keeps a map for lookup by id and an ordered list of id and style name; ArrangeComponents walks
// the list to bind each button to its skin part.
CStyleButton *CQvTunaroDlg::AddButton(int id, const QString &styleName) {
    auto *button = new CStyleButton(this);
    button->SetMessageTarget(m_target, id);
    m_buttons[id] = button;
    m_buttonStyles.emplace_back(id, styleName);
    return button;
}

// Returns null for an id never added; Init and other callers dereference the result directly for
// ids the constructor adds.
CStyleButton *CQvTunaroDlg::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Returns false as soon as the main window, the lyric window or the play-list window fails to
// initialise, and the later steps then do not run.
bool CQvTunaroDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    // Menus, tool tips and the standard dialogs take the skin's colours.
    ApplySkinLook();
    // A null rectangle means no saved place: such windows go into m_unplaced and get a computed
    // position the first time they are shown, which also removes them from the set.
    if (restoreRect.isNull())
        m_unplaced.insert(this);
    m_positionSlider->SetRange(0, 100);
    m_volumeSlider->SetRange(0, 100);
    // The web window opens by itself only when it has pages to show; until
    // then it stays closed until the user asks for it.
    if (!CLiveDlg::HasPages())
        m_core->Config().showLive = 0;
    const AppConfig &config = m_core->Config();
    Button(kIdToggleLrc)->SetChecked(config.showLrc != 0);
    Button(kIdTogglePl)->SetChecked(config.showPl != 0);
    // Set after the showLive reset above, so the web button starts unchecked when there are no
    // pages.
    Button(kIdToggleLive)->SetChecked(config.showLive != 0);
    m_drop = new CStyleDropTarget(this);
    // Drops are refused while the window is disabled, and are accepted only for playable files,
    // play-list files and folders.
    m_drop->SetAcceptTest(
        [this](const QString &path) { return isEnabled() && AcceptsDroppedPath(path); });
    m_drop->SetDropHandler([this](const QStringList &paths) { DropPaths(paths); });
    // Records the second the application lost focus. Clicking the tray icon itself deactivates the
    // application, so OnTrayClick takes a deactivation in the same second as the click to mean the
    // player was in front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    m_deactivatedAt = QDateTime::currentSecsSinceEpoch();
            });
    m_tray = new CTrayListener(m_core, m_commands, windowIcon(), this);
    // m_liveDue holds the web window back: ApplySatellites keeps it hidden while this is set, and
    // ShowMainWindow starts the delay timer whose expiry clears it.
    m_liveDue = config.showLive != 0;

    m_lyric = std::make_unique<CLyricDlg>(m_core, this);
    const QRect lyricRect = UsableRect(config.lrcDlgRect);
    if (!m_lyric->Init(lyricRect))
        return false;
    if (lyricRect.isNull())
        m_unplaced.insert(m_lyric.get());
    // A close of the lyric window goes through the toggle command only while the setting says
    // shown, so the flag, the button and the visibility change together; a close with the flag
    // already off does nothing.
    m_lyric->SetCloseHandler([this] {
        if (m_core->Config().showLrc)
            OnCommand(kIdToggleLrc);
    });
    // The lyric window reads and sets the desktop lyrics and their lock through these four
    // functions and never touches the config or the desktop window itself.
    m_lyric->SetDesktopLyricsHooks({[this] { return m_core->Config().deskLrcMode != 0; },
                                    [this](bool on) { SetDesktopLyrics(on); },
                                    [this] { return DesktopLyricsLocked(); },
                                    [this](bool locked) { SetDesktopLyricsLocked(locked); }});
    m_lyric->SetSettingsOpener([this] { ShowSettings(kSettingsLyrics); });
    m_playList = std::make_unique<CPlayListDlg>(m_core, m_store, this);
    const QRect listRect = UsableRect(config.plDlgRect);
    if (!m_playList->Init(listRect))
        return false;
    if (listRect.isNull())
        m_unplaced.insert(m_playList.get());
    m_playList->SetCommandHandler([this](int id) { OnCommand(id); });
    // Posted rather than called: the mini player refreshes later from the message queue, and only
    // while mini mode is still on.
    m_playList->SetAddedHandler([this] { PostWindowMessage(m_target, WM_REFRESH_MINI, 0, 0); });
    m_playList->SetCloseHandler([this] {
        if (m_core->Config().showPl)
            OnCommand(kIdTogglePl);
    });

    // Listening starts only once both satellites exist. OnPlayState and OnPlayTick then run by
    // hand, so the buttons, sliders and caption show the current state before the first event.
    m_core->AddListener(this);
    OnPlayState(m_core->PlayState());
    OnPlayTick();
    // Both timers share the 100 ms period; timerEvent tells them apart by their ids.
    m_pollTimer.start(kTimerMs, this);
    m_tickTimer.start(kTimerMs, this);
    setProperty("QvTunaro", 1);
    StartListeners();
    return true;
}

bool CQvTunaroDlg::EnterMainStage(const QString &localCommand) {
    const AppConfig &config = m_core->Config();
    // The web window is made once; a failed Init drops it and returns false, so a later call tries
    // again.
    if (!m_live) {
        m_live = std::make_unique<CLiveDlg>(this);
        if (!m_live->Init(UsableRect(config.liveDlgRect))) {
            m_live.reset();
            return false;
        }
        if (UsableRect(config.liveDlgRect).isNull())
            m_unplaced.insert(m_live.get());
        m_live->SetCloseHandler([this] {
            if (m_core->Config().showLive)
                OnCommand(kIdToggleLive);
        });
    }
    // Restores the album and the queue first and then the core's last position; clearing
    // m_notStarted afterwards lets OnHandOverText act on handed-over text from now on.
    RestoreLastAlbum();
    m_core->RestoreLastPosition();
    m_notStarted = false;
    // A blank command line runs nothing; any other text goes to the web worker.
    if (!localCommand.trimmed().isEmpty())
        RunWebCommand(localCommand);
    ShowPlayer();
    return true;
}

// The album that was playing at the last exit is shown again and becomes the
// play order, positioned on its last track.
void CQvTunaroDlg::RestoreLastAlbum() {
    const AppConfig &config = m_core->Config();
    // Gives up when there is no store, when the saved id names no album, or when the album is not
    // in the store's list.
    Album *album = m_store ? m_store->FindAlbum(config.lastAlbumId) : nullptr;
    if (!album || m_store->IndexOfAlbum(album) < 0)
        return;
    // The album becomes the playing one; the play list shows it when that window exists, and
    // otherwise only the store's current album is set.
    m_store->SetPlayingAlbumId(album->Id());
    if (m_playList)
        m_playList->ShowAlbum(album->Id());
    else
        m_store->SetCurrentAlbumId(album->Id());
    // The saved track index is clamped into the album: with 5 entries a saved 9 becomes 4 and a
    // saved -1 becomes 0, and an empty album gives 0.
    m_core->Queue().SetEntries(
        album->Entries(), std::clamp(config.lastMusicIndex, 0, std::max(0, album->Count() - 1)));
}

void CQvTunaroDlg::ShowPlayer() {
    // Mini mode shows the mini player, which is built on first use; when building fails, the main
    // window is shown instead.
    if (m_core->Config().miniMode && (m_mini || BuildMiniPlayer())) {
        // The delayed web window is not shown over a mini player, so its pending timer stops.
        m_liveTimer.stop();
        m_mini->Refresh();
        m_mini->show();
        m_mini->raise();
        m_mini->activateWindow();
        return;
    }
    ShowMainWindow();
}

// Showing the main window carries its satellites along; the web window is
// due a few seconds after the first showing.
void CQvTunaroDlg::ShowMainWindow() {
    // erase succeeds only for a first showing without a saved place, so the group is centred only
    // once.
    if (m_unplaced.erase(this))
        CentreWithSatellites();
    // On-top hints are set before the window is shown, since changing a hint later hides and
    // re-shows the window.
    ApplyOnTop();
    if (isMinimized())
        showNormal();
    else
        show();
    m_everShown.insert(this);
    raise();
    activateWindow();
    ApplySatellites();
    // The timer starts only if it is not already running, so a second showing does not push back
    // the web window's time.
    if (m_liveDue && m_live && CLiveDlg::HasPages() && !m_liveTimer.isActive())
        m_liveTimer.start(kLiveDelayMs, this);
}

// Every satellite shown or hidden as the settings say, while the main
// window is on screen; all hidden otherwise.
void CQvTunaroDlg::ApplySatellites() {
    const AppConfig &config = m_core->Config();
    // main is false while the window is hidden, minimised or in mini mode, so every satellite
    // hides then; the satellite settings themselves stay as they are.
    const bool main = isVisible() && !isMinimized() && !config.miniMode;
    SetWindowShown(m_playList.get(), main && config.showPl);
    // The docked lyric window and the desktop lyrics exclude each other: with deskLrcMode set, the
    // lyric window stays hidden.
    SetWindowShown(m_lyric.get(), main && config.showLrc && !config.deskLrcMode);
    ApplyDesktopLyrics();
    // The web window waits while m_liveDue is set, even when showLive is on.
    SetWindowShown(m_live.get(), main && config.showLive && !m_liveDue);
    SetWindowShown(m_equalizer.get(), main && m_equalizerOpen);
}

// A window shown for the first time without a saved place sits beside the
// main window: the play list to the right, the lyrics below.
void CQvTunaroDlg::SetWindowShown(CAbstractLayoutDialog *window, bool shown) {
    // Does nothing for a window not yet made or already in the wanted state, so the repeated calls
    // from ApplySatellites do not move or re-show windows.
    if (!window || window->isVisible() == shown)
        return;
    if (!shown) {
        window->hide();
        return;
    }
    // Only a first showing without a saved place docks the window at FirstPosition; later showings
    // keep wherever the user left it.
    if (m_unplaced.erase(window))
        window->move(FirstPosition(window));
    // The lyric window with its own pin set keeps its on-top hint; every other satellite follows
    // the main window's on-top setting and its opacity.
    if (window != m_lyric.get() || !m_core->Config().lrcOnTop)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, m_core->Config().onTop != 0);
    window->setWindowOpacity(windowOpacity());
    window->show();
    // m_everShown marks the windows whose geometry is worth keeping; StoreWindowRects skips the
    // others.
    m_everShown.insert(window);
}

// Desktop lyrics float over the desktop on their own: they stay while
// the player is in the tray or in mini mode.
void CQvTunaroDlg::ApplyDesktopLyrics() {
    const AppConfig &config = m_core->Config();
    // Desktop lyrics need both the lyric setting and the desktop mode; if they cannot be built,
    // nothing else changes.
    const bool shown = config.showLrc && config.deskLrcMode;
    if (shown && !BuildDesktopLyrics())
        return;
    if (!m_desktopLrc || m_desktopLrc->isVisible() == shown)
        return;
    if (shown) {
        m_desktopLrc->Refresh();
        m_desktopLrc->show();
        m_desktopLrc->raise();
    } else {
        m_desktopLrc->hide();
    }
}

bool CQvTunaroDlg::BuildDesktopLyrics() {
    if (m_desktopLrc)
        return true;
    // The window is kept only after Init succeeds; on failure nothing is stored, and the next call
    // tries again.
    auto window = std::make_unique<CQvDesktopLrcDlg>(m_core);
    if (!window->Init())
        return false;
    CQvDesktopLrcDlg::Handlers handlers;
    handlers.notice = [this](const QString &title, const QString &text) {
        ShowNotice(title, text);
    };
    handlers.resume = [this] { SetDesktopLyrics(false); };
    handlers.close = [this] { OnCommand(kIdToggleLrc); };
    // The right-click menu of the desktop lyrics is the lyric window's own menu, which relies on
    // m_lyric, created in Init.
    handlers.contextMenu = [this](const QPoint &globalPos) { m_lyric->ShowContextMenu(globalPos); };
    handlers.settings = [this] { ShowSettings(kSettingsDesktopLyrics); };
    window->SetHandlers(std::move(handlers));
    // The desktop lyrics show the lyric window's document; they never load one.
    window->SetDocument(&m_lyric->Document());
    // With the desktop window as the connection's context, Qt drops the connection when that
    // window is destroyed; the lambda refreshes that same window whenever the lyric document
    // changes.
    connect(m_lyric.get(), &CLyricDlg::documentChanged, window.get(),
            [shown = window.get()] { shown->Refresh(); });
    m_desktopLrc = std::move(window);
    return true;
}

void CQvTunaroDlg::SetDesktopLyrics(bool on) {
    AppConfig &config = m_core->Config();
    // Falls back to the primary screen while the window has no screen of its own.
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    // A screen with less than 24 bits of colour depth refuses the desktop lyrics with a notice,
    // and the mode is stored as off.
    if (on && where && where->depth() < 24) {
        ShowNotice(QStringLiteral("桌面歌词提示"),
                   QStringLiteral("计算机显示的颜色质量过低，无法使用桌面歌词。\r\n"
                                  "建议你设置颜色质量为32位。"));
        on = false;
    }
    if (on && !BuildDesktopLyrics())
        on = false;
    config.deskLrcMode = on ? 1 : 0;
    // Turning them on shows them, whatever the lyrics button said.
    if (on && !config.showLrc) {
        config.showLrc = 1;
        Button(kIdToggleLrc)->SetChecked(true);
    }
    // ApplySatellites then swaps the docked lyric window and the desktop window to match the new
    // mode, and the lyric window's buttons are redrawn to match as well.
    ApplySatellites();
    if (m_lyric)
        m_lyric->RefreshButtons();
}

bool CQvTunaroDlg::DesktopLyricsLocked() const {
    return m_desktopLrc && m_desktopLrc->IsLocked();
}

// The lock belongs to the desktop lyric window (Ctrl+Alt+U unlocks there);
// it is never saved, so every start begins unlocked.
void CQvTunaroDlg::SetDesktopLyricsLocked(bool locked) {
    if (!m_desktopLrc)
        return;
    if (locked)
        m_desktopLrc->Lock();
    else
        m_desktopLrc->Unlock();
}

void CQvTunaroDlg::ShowNotice(const QString &title, const QString &text) {
    // Goes through the message queue: the balloon appears later through OnPayloadMessage, and only
    // when a tray listener exists.
    PostWindowMessage(m_target, WM_SHOW_BALLOON, 0, MakePayload(BalloonText{title, text}));
}

QRect CQvTunaroDlg::WorkArea() const {
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the area is taken as 1024 × 768 at the origin.
    return where ? where->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Where a satellite goes the first time: the play list to the right of the
// main window, the lyrics below it; the web window beside the group of
// visible windows, on the side where it covers the least of them.
QPoint CQvTunaroDlg::FirstPosition(const QWidget *window) const {
    if (window == m_lyric.get())
        return DockedPosition(geometry(), window->size(), {DockSide::Below, 0});
    if (window == m_playList.get())
        return DockedPosition(geometry(), window->size(), {DockSide::Right, 0});
    // The group is the main window together with the visible play list and lyric window; the web
    // window goes wherever it covers the least of that group within the work area.
    QRect group = geometry();
    for (const QWidget *peer : {static_cast<const QWidget *>(m_playList.get()),
                                static_cast<const QWidget *>(m_lyric.get())})
        if (peer && peer->isVisible())
            group |= peer->geometry();
    return LeastCoveringPosition(group, window->size(), WorkArea());
}

// A first start centres the main window and the satellites that will sit
// beside it as one group on the screen.
void CQvTunaroDlg::CentreWithSatellites() {
    const AppConfig &config = m_core->Config();
    // The group starts at the main window's size and grows by the satellites that will dock on
    // their first showing. For example, a 300 × 120 main window with a 250 × 400 play list and a
    // 300 × 100 lyric window gives 550 × 400: the lyric height makes 220, and the play list's 400
    // then wins the maximum.
    QRect group(QPoint(), size());
    if (m_playList && config.showPl && m_unplaced.count(m_playList.get()))
        group.setWidth(group.width() + m_playList->width());
    if (m_lyric && config.showLrc && m_unplaced.count(m_lyric.get()))
        group.setHeight(group.height() + m_lyric->height());
    if (m_playList && config.showPl && m_unplaced.count(m_playList.get()))
        group.setHeight(std::max(group.height(), m_playList->height()));
    const QRect work = WorkArea();
    QPoint topLeft(work.left() + (work.width() - group.width()) / 2,
                   work.top() + (work.height() - group.height()) / 2);
    // The group is centred in the work area, but never moved above or left of its corner when the
    // group is larger than the screen.
    move(std::max(topLeft.x(), work.left()), std::max(topLeft.y(), work.top()));
}

// The web window that comes up by itself opens behind the player and does
// not take the focus: the user was doing something else.
void CQvTunaroDlg::ShowLiveWindowNow() {
    // Clearing the delay first lets ApplySatellites below show the web window, if showLive is set.
    m_liveTimer.stop();
    m_liveDue = false;
    Button(kIdToggleLive)->SetChecked(m_core->Config().showLive != 0);
    if (!m_live)
        return;
    // The attribute is set only around this showing; a later showing by the user activates the
    // window as usual.
    m_live->setAttribute(Qt::WA_ShowWithoutActivating, true);
    ApplySatellites();
    m_live->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // lower puts the web window behind the player and its other windows.
    if (m_live->isVisible())
        m_live->lower();
}

void CQvTunaroDlg::HideAll() {
    hide();
    HideSatellites();
    if (m_mini)
        m_mini->hide();
}

// The docked windows that exist; the mini player and the desktop lyrics are not part of this
// group.
std::vector<QWidget *> CQvTunaroDlg::GroupSatellites() const {
    std::vector<QWidget *> windows;
    for (QWidget *window : std::initializer_list<QWidget *>{m_playList.get(), m_lyric.get(),
                                                            m_live.get(), m_equalizer.get()})
        if (window)
            windows.push_back(window);
    return windows;
}

void CQvTunaroDlg::HideSatellites() {
    for (QWidget *window : GroupSatellites())
        window->hide();
}

// "Always on top" holds for the main window and its docked windows alike
// (the lyric window also stays on top when its own pin is set); the mini
// player has a setting of its own.
void CQvTunaroDlg::ApplyOnTop() {
    const AppConfig &config = m_core->Config();
    const bool onTop = config.onTop != 0;
    SetStaysOnTop(this, onTop);
    for (QWidget *window : GroupSatellites())
        SetStaysOnTop(window, onTop || (window == m_lyric.get() && config.lrcOnTop != 0));
    if (m_mini)
        SetStaysOnTop(m_mini.get(), config.miniOnTop != 0);
}

// The transparency setting applies to the main window and its docked
// windows alike.
void CQvTunaroDlg::ApplyOpacity() {
    // transparent is an alpha from 0 to 255, so 204 gives an opacity of 0.8. Changes below 0.001
    // are skipped, so the call on every tick from OnPlayTick sets the opacity only when it has
    // changed.
    const double opacity = std::clamp(m_core->Config().transparent, 0, 255) / 255.0;
    if (std::fabs(opacity - windowOpacity()) > 1e-3)
        setWindowOpacity(opacity);
    for (QWidget *window : GroupSatellites())
        if (std::fabs(opacity - window->windowOpacity()) > 1e-3)
            window->setWindowOpacity(opacity);
}

bool CQvTunaroDlg::BuildMiniPlayer() {
    auto mini = std::make_unique<CMiniPlayerDlg>(m_core, this);
    // A saved rectangle restores the mini player's place; without one, it goes centred at the top
    // of the work area.
    const QRect saved = UsableRect(m_core->Config().miniDlgRect);
    if (!mini->Init(saved))
        return false;
    if (saved.isNull()) {
        // Centred at the top of the work area.
        const QRect work =
            (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        mini->move(work.left() + (work.width() - mini->width()) / 2, work.top());
    }
    mini->SetCommandHandler([this](int id) { OnCommand(id); });
    mini->SetVolumeHandler([this](int volume) { SetVolume(volume); });
    // The lyric source is looked up on demand, so the mini player gets null while no lyric window
    // exists.
    mini->SetLyricSource([this] { return m_lyric ? &m_lyric->Document() : nullptr; });
    m_mini = std::move(mini);
    // ApplyOnTop runs once the mini player is stored, so the mini player's own on-top setting
    // takes effect.
    ApplyOnTop();
    return true;
}

void CQvTunaroDlg::CentreOverThis(QWidget *window) const {
    const QRect over = geometry();
    window->move(over.left() + (over.width() - window->width()) / 2,
                 over.top() + (over.height() - window->height()) / 2);
}

// The equaliser window is made on first use, centred over the main window;
// it then keeps its place, follows the docked windows' transparency and
// goes to the tray and comes back with them.
void CQvTunaroDlg::ShowEqualizer() {
    if (!m_equalizer) {
        auto window = std::make_unique<CEqualizerDlg>(m_core, this);
        if (!window->Init())
            return;
        // Closing the equaliser clears m_equalizerOpen, so ApplySatellites no longer brings it
        // back with the other windows.
        connect(window.get(), &CEqualizerDlg::closed, this, [this] { m_equalizerOpen = false; });
        CentreOverThis(window.get());
        m_equalizer = std::move(window);
    }
    m_equalizerOpen = true;
    // Reflect runs before showing, so the window shows the current settings, also when it was only
    // hidden.
    m_equalizer->Reflect();
    // Shown through SetWindowShown, so the equaliser gets the on-top hint, the opacity and its
    // m_everShown mark like the docked windows.
    SetWindowShown(m_equalizer.get(), true);
    m_equalizer->raise();
    m_equalizer->activateWindow();
}

void CQvTunaroDlg::ShowSkinColour() {
    if (!m_skinColour) {
        // Built once and kept; a failed Init stores nothing, and the next call tries again.
        auto window = std::make_unique<CSkinColourDlg>(m_core, this);
        if (!window->Init())
            return;
        // Its transparency changes reach the main window and the satellites through ApplyOpacity
        // at once, without waiting for the next tick.
        window->SetTransparencyHandler([this] { ApplyOpacity(); });
        CentreOverThis(window.get());
        m_skinColour = std::move(window);
    }
    m_skinColour->Reflect();
    m_skinColour->show();
    m_skinColour->raise();
    m_skinColour->activateWindow();
}

void CQvTunaroDlg::SetMiniMode(bool on) {
    AppConfig &config = m_core->Config();
    // Turning mini mode on needs the mini player; if it cannot be built, the mode stays as it was.
    if (on && !m_mini && !BuildMiniPlayer())
        return;
    config.miniMode = on ? 1 : 0;
    if (on) {
        m_liveTimer.stop();
        // A hidden main window leaves no rectangle at exit: keep it now, so
        // that a player ended in mini mode comes back beside its docked
        // windows.
        if (isVisible() && !isMinimized())
            config.mainDlgRect = ToConfigRect(geometry());
        // Everything else hides; the mini player then shows in front and is marked so that its
        // place is kept at exit.
        HideAll();
        m_mini->Refresh();
        m_mini->show();
        m_mini->raise();
        m_mini->activateWindow();
        m_everShown.insert(m_mini.get());
    } else {
        if (m_mini)
            m_mini->hide();
        // Leaving mini mode shows the main window, which brings the satellites back as their
        // settings say.
        ShowMainWindow();
    }
}

void CQvTunaroDlg::StoreWindowRects() {
    AppConfig &config = m_core->Config();
    // The desktop lyric window keeps its own place.
    if (m_desktopLrc)
        m_desktopLrc->StoreRect();
    const std::pair<QWidget *, ConfigRect *> windows[] = {
        {m_lyric.get(), &config.lrcDlgRect},
        {m_playList.get(), &config.plDlgRect},
        {m_live.get(), &config.liveDlgRect},
        {m_mini.get(), &config.miniDlgRect},
    };
    // A window's place is stored only if the window exists, has been shown and is not minimised;
    // otherwise the rectangle saved before stays.
    for (const auto &[window, rect] : windows)
        if (window && m_everShown.count(window) && !window->isMinimized())
            *rect = ToConfigRect(window->geometry());
}

void CQvTunaroDlg::OnSkinReload() {
    // The base class reloads the skin; ApplySkinLook then passes the new colours on to the menus,
    // tool tips and standard dialogs.
    CAbstractMusicEventDialog::OnSkinReload();
    ApplySkinLook();
}

void CQvTunaroDlg::OnHueChanged(int angle) {
    CAbstractMusicEventDialog::OnHueChanged(angle);
    ApplySkinLook();
}

// Binds each part to its skin component; the style is applied again only when first or restyle is
// set.
void CQvTunaroDlg::ArrangeComponents(bool first, bool restyle) {
    for (const auto &[id, style] : m_buttonStyles)
        m_buttons[id]->Bind(*this, style, restyle || first);
    m_positionSlider->Bind(*this, "playSliderComp", restyle || first);
    m_volumeSlider->Bind(*this, "volumeComp", restyle || first);
    m_nowPlaying->Bind(*this, "nowPlayingComp", restyle || first);
    // The time and spectrum parts get their style only when the skin has their component and a
    // restyle is due.
    if (CComponentInfo *time = BindComponent(m_time, "playTimeComp", QSize(96, 34));
        time && (restyle || first))
        m_time->ApplyStyle(*time);
    if (CComponentInfo *effect = BindComponent(m_spectrum, "playEffectComp", QSize(100, 20));
        effect && (restyle || first))
        m_spectrum->ApplyStyle(*effect);
    // Skins without these parts simply do not show them.
    m_formatLine->setVisible(m_formatLine->Bind(*this, "nowPlayingInfo", restyle || first));
    m_sourceMark->setVisible(m_sourceMark->Bind(*this, "nowPlayingSource", restyle || first));
    ReflectSource();
    // The search text is saved before binding and written back afterwards, so a skin change keeps
    // the filter.
    const QString search = m_search->Edit()->text();
    m_search->setVisible(m_search->Bind(*this, "searchComp", restyle || first));
    m_search->Edit()->setText(search);
    // Clearing m_factsEntry makes UpdateTrackFacts write the format line again, even though the
    // track has not changed.
    m_factsEntry = nullptr;
    UpdateTrackFacts();
    ReflectPlayButtons();
}

std::intptr_t CQvTunaroDlg::OnWindowMessage(int message, std::intptr_t wParam,
                                            std::intptr_t lParam) {
    switch (message) {
        // A click's wParam is the control's id, which the command table knows through the controls
        // listed for each command.
        case WM_SKIN_CLICK:
            OnCommand(static_cast<int>(wParam));
            break;
        case WM_SLIDER_MOVING:
        case WM_SLIDER_CHANGED:
            OnSliderMessage(message, static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case WM_REFRESH_MINI:
            // Refresh requests that arrive after mini mode was left are dropped.
            if (m_mini && m_core->Config().miniMode)
                m_mini->Refresh();
            break;
        default:
            // WM_UPDATE_NOTICE and WM_RECOMMENDATION are dropped: their
            // pop-ups come with the updater and the service.
            break;
    }
    return 0;
}

void CQvTunaroDlg::OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) {
    // wParam 1 marks entries that should play, as RunWebCommand posts them.
    if (message == WM_ADD_WEB_ENTRIES) {
        if (WebEntries *entries = PayloadValue<WebEntries>(payload))
            AddWebEntries(std::move(*entries), wParam == 1);
    } else if (message == WM_SHOW_BALLOON) {
        // The balloon is dropped when no tray listener exists.
        if (const BalloonText *balloon = PayloadValue<BalloonText>(payload); balloon && m_tray)
            m_tray->ShowBalloon(balloon->title, balloon->text);
    }
}

void CQvTunaroDlg::OnCommand(int id) {
    // Every click, menu choice, hot key and satellite callback runs through the table, whose
    // commandRun signal makes the window refresh at once.
    m_commands->Run(id);
}

namespace {

// A command with its menu text, handler and the buttons that send it.
Command MakeCommand(int id, const QString &label, std::function<void()> run,
                    std::vector<int> controls = {}) {
    Command command;
    command.id = id;
    command.label = label;
    command.run = std::move(run);
    command.controlIds = std::move(controls);
    return command;
}

// A hot key with Ctrl + Alt, and a media key without modifiers.
CommandHotKey CtrlAlt(int hotKeyId, Qt::Key key) {
    return {hotKeyId, Qt::ControlModifier | Qt::AltModifier, key};
}
CommandHotKey MediaKey(int hotKeyId, Qt::Key key) {
    return {hotKeyId, Qt::NoModifier, key};
}

}  // namespace

// The table of every command of the window. The order is the hot keys'
// order of registration: play/pause takes Ctrl+Alt+F5 before the skin's
// re-applying, which then stays unbound.
void CQvTunaroDlg::AddCommands() {
    AppConfig &config = m_core->Config();
    // One command serves both the play and the pause button; its menu label follows the current
    // state.
    Command playPause = MakeCommand(kMenuPlayPause, QStringLiteral("播放"),
                                    [this] { m_core->PlayPause(); }, {kIdPlay, kIdPause});
    playPause.currentLabel = [this] {
        return ShowsPauseButton(m_core->PlayState()) ? QStringLiteral("暂停")
                                                     : QStringLiteral("播放");
    };
    playPause.hotKeys = {CtrlAlt(kHotKeyPlayPause, Qt::Key_F5),
                         MediaKey(kHotKeyMediaPlayPause, Qt::Key_MediaTogglePlayPause)};
    m_commands->Add(playPause);
    Command stop =
        MakeCommand(kMenuStop, QStringLiteral("停止"), [this] { m_core->Stop(); }, {kIdStop});
    stop.hotKeys = {CtrlAlt(kHotKeyStop, Qt::Key_F6),
                    MediaKey(kHotKeyMediaStop, Qt::Key_MediaStop)};
    m_commands->Add(stop);
    Command previous = MakeCommand(kMenuPrevious, QStringLiteral("上一首"),
                                   [this] { m_core->Previous(); }, {kIdPrevious});
    previous.hotKeys = {CtrlAlt(kHotKeyPrevious, Qt::Key_Left),
                        MediaKey(kHotKeyMediaPrevious, Qt::Key_MediaPrevious)};
    m_commands->Add(previous);
    Command next =
        MakeCommand(kMenuNext, QStringLiteral("下一首"), [this] { m_core->Next(); }, {kIdNext});
    next.hotKeys = {CtrlAlt(kHotKeyNext, Qt::Key_Right),
                    MediaKey(kHotKeyMediaNext, Qt::Key_MediaNext)};
    m_commands->Add(next);

    // Volume steps of 20 are clamped in SetVolume: from 90, up gives 100 and down gives 70, and
    // either one also ends the mute.
    Command up = MakeCommand(kMenuVolumeUp, QStringLiteral("增大音量"),
                             [this, &config] { SetVolume(config.volume + 20); });
    up.hotKeys = {CtrlAlt(kHotKeyVolumeUp, Qt::Key_Up)};
    m_commands->Add(up);
    Command down = MakeCommand(kMenuVolumeDown, QStringLiteral("减小音量"),
                               [this, &config] { SetVolume(config.volume - 20); });
    down.hotKeys = {CtrlAlt(kHotKeyVolumeDown, Qt::Key_Down)};
    m_commands->Add(down);
    Command mute = MakeCommand(kMenuMute, QStringLiteral("静音"), [this] { m_core->ToggleMute(); },
                               {kIdSoundOff});
    mute.checked = [&config] { return config.mute != 0; };
    m_commands->Add(mute);
    // The maximum-volume button writes 100 and unmute straight to the config and the engine; the
    // slider then follows through the OnPlayTick that runs after each command.
    m_commands->Add(MakeCommand(kIdSoundMax, QString(), [this, &config] {
        config.volume = 100;
        config.mute = 0;
        if (CMediaCoreController *engine = m_core->Engine()) {
            engine->SetMute(false);
            engine->SetVolume(100, true);
        }
    }));

    // Choosing the mode that is set changes nothing (the queue keeps its order).
    const std::pair<int, std::pair<PlayMode, const char *>> modes[] = {
        {kMenuModeSingle, {kPlayModeSingle, "单曲播放"}},
        {kMenuModeInOrder, {kPlayModeInOrder, "顺序播放"}},
        {kMenuModeShuffle, {kPlayModeShuffle, "随机播放"}},
    };
    // Each mode gets a menu command that sets that mode and shows a check while the mode is set.
    for (const auto &[id, mode] : modes) {
        Command choose =
            MakeCommand(id, QString::fromUtf8(mode.second), [this, &config, m = mode.first] {
                if (config.playMode != m)
                    SetPlayMode(m);
            });
        choose.checked = [&config, m = mode.first] { return config.playMode == m; };
        m_commands->Add(choose);
    }
    // The random button toggles between shuffle and in-order play, so from single mode it goes to
    // shuffle.
    m_commands->Add(MakeCommand(kIdRandom, QString(), [this, &config] {
        SetPlayMode(config.playMode == kPlayModeShuffle ? kPlayModeInOrder : kPlayModeShuffle);
    }));
    Command repeat = MakeCommand(kMenuRepeat, QStringLiteral("循环播放"),
                                 [this, &config] {
                                     // The repeat flag is flipped in the config and handed to the
                                     // queue at once.
                                     config.repeat = config.repeat ? 0 : 1;
                                     m_core->Queue().SetRepeat(config.repeat != 0);
                                 },
                                 {kIdRepeat});
    repeat.checked = [&config] { return config.repeat != 0; };
    m_commands->Add(repeat);

    AddWindowCommands();
    AddSettingCommands();
    AddProgramCommands();
}

// The satellite windows, the mini player and the window's placement.
void CQvTunaroDlg::AddWindowCommands() {
    AppConfig &config = m_core->Config();
    // The satellites stay with the main window: not switched in mini mode.
    const auto notMini = [&config] { return config.miniMode == 0; };
    const struct {
        int id;
        const char *label;
        int &flag;
        int button;
        CommandHotKey key;
    } satellites[] = {
        {kMenuToggleLyric, "歌词窗口", config.showLrc, kIdToggleLrc,
         CtrlAlt(kHotKeyLyric, Qt::Key_F2)},
        {kMenuTogglePlayList, "播放列表", config.showPl, kIdTogglePl,
         CtrlAlt(kHotKeyPlayList, Qt::Key_F3)},
        {kMenuToggleLive, "在线音乐", config.showLive, kIdToggleLive,
         CtrlAlt(kHotKeyLive, Qt::Key_F4)},
    };
    for (const auto &satellite : satellites) {
        // A pointer to the config's own flag is captured, so the command reads and flips the live
        // setting.
        int *flag = &satellite.flag;
        Command toggle =
            MakeCommand(satellite.id, QString::fromUtf8(satellite.label),
                        [this, flag, button = satellite.button] { ToggleSatellite(*flag, button); },
                        {satellite.button});
        toggle.checked = [flag] { return *flag != 0; };
        // Disabled in mini mode, where the satellites are hidden anyway.
        toggle.enabled = notMini;
        toggle.hotKeys = {satellite.key};
        m_commands->Add(toggle);
    }
    Command desktop = MakeCommand(kMenuDesktopLyrics, QStringLiteral("显示桌面歌词"),
                                  [this] { SetDesktopLyrics(m_core->Config().deskLrcMode == 0); });
    desktop.checked = [&config] { return config.deskLrcMode != 0; };
    m_commands->Add(desktop);
    Command lock = MakeCommand(kMenuLockDesktopLyrics, QStringLiteral("锁定桌面歌词"),
                               [this] { SetDesktopLyricsLocked(!DesktopLyricsLocked()); });
    // The lock's state is read from the desktop window each time, and the lock is offered only
    // while desktop lyrics are on.
    lock.checked = [this] { return DesktopLyricsLocked(); };
    lock.enabled = [&config] { return config.deskLrcMode != 0; };
    m_commands->Add(lock);
    Command mini = MakeCommand(kMenuMiniMode, QStringLiteral("迷你模式"),
                               [this, &config] { SetMiniMode(config.miniMode == 0); });
    mini.checked = [&config] { return config.miniMode != 0; };
    mini.hotKeys = {CtrlAlt(kHotKeyMiniMode, Qt::Key_F1)};
    m_commands->Add(mini);
    // The skin's mini button only enters mini mode, while the menu entry toggles it.
    m_commands->Add(MakeCommand(kIdMini, QString(), [this] { SetMiniMode(true); }));
    Command onTop = MakeCommand(kMenuOnTop, QStringLiteral("总在最前"), [this, &config] {
        // Mini mode has an on-top flag of its own: the same command flips miniOnTop there and
        // onTop otherwise, and its check follows the same choice.
        int &flag = config.miniMode ? config.miniOnTop : config.onTop;
        flag = flag ? 0 : 1;
        ApplyOnTop();
    });
    onTop.checked = [&config] { return (config.miniMode ? config.miniOnTop : config.onTop) != 0; };
    m_commands->Add(onTop);
    // The menu button opens the main menu at the cursor.
    m_commands->Add(MakeCommand(kIdMenu, QString(), [this] { ShowMainMenu(QCursor::pos()); }));
    m_commands->Add(MakeCommand(kMenuMinimiseToTray, QStringLiteral("最小化到托盘"),
                                [this] { MinimiseToTray(); }, {kIdMin}));
    m_commands->Add(MakeCommand(kCommandShowPlayer, QString(), [this] { ShowPlayer(); }));
    // The tray click carries the current second, which OnTrayClick compares with the moment the
    // application was last deactivated.
    m_commands->Add(MakeCommand(kCommandTrayClick, QString(),
                                [this] { OnTrayClick(QDateTime::currentSecsSinceEpoch()); }));
}

// The look: visualiser, transparency, the equaliser and skin-and-colour
// windows, and the settings and sign-in windows, which are not part of the
// player yet (shown disabled).
void CQvTunaroDlg::AddSettingCommands() {
    AppConfig &config = m_core->Config();
    const std::pair<int, std::pair<int, const char *>> effects[] = {
        {kMenuVisualBlend, {kVisualiserBlend, "图案"}},
        {kMenuSpectrum, {kVisualiserSpectrum, "频谱"}},
        {kMenuWaveform, {kVisualiserWave, "波形"}},
        {kMenuVisualiserOff, {kVisualiserOff, "关闭"}},
    };
    for (const auto &[id, effect] : effects) {
        Command choose = MakeCommand(id, QString::fromUtf8(effect.second),
                                     [&config, e = effect.first] { config.playEffect = e; });
        choose.checked = [&config, e = effect.first] { return config.playEffect == e; };
        m_commands->Add(choose);
    }
    // One preset per id: the first is labelled opaque with 0%, and each following id adds ten
    // percent; TransparencyPresetAlpha gives each preset its alpha.
    for (int id = kMenuTransparentFirst; id <= kMenuTransparentLast; ++id) {
        const int percent = (id - kMenuTransparentFirst) * 10;
        const int alpha = TransparencyPresetAlpha(id);
        Command preset = MakeCommand(
            id, percent == 0 ? QStringLiteral("不透明") : QStringLiteral("%1%").arg(percent),
            [&config, alpha] { config.transparent = alpha; });
        preset.checked = [&config, alpha] { return config.transparent == alpha; };
        m_commands->Add(preset);
    }
    m_commands->Add(MakeCommand(kMenuSkinAndColour, QStringLiteral("皮肤与颜色..."),
                                [this] { ShowSkinColour(); }));
    m_commands->Add(
        MakeCommand(kMenuEqualiser, QStringLiteral("均衡器..."), [this] { ShowEqualizer(); }));
    m_commands->Add(MakeCommand(kMenuOptions, QStringLiteral("选项..."),
                                [this] { ShowSettings(kSettingsGeneral); }));
    m_commands->Add(MakeCommand(kMenuSignIn, QStringLiteral("登录..."), nullptr));
    Command reapply = MakeCommand(kCommandReapplySkin, QString(), [this] { ReapplySkin(); });
    reapply.hotKeys = {CtrlAlt(kHotKeyReapplySkin, Qt::Key_F5)};
    m_commands->Add(reapply);
}

// Help, closing and quitting.
void CQvTunaroDlg::AddProgramCommands() {
    Command home = MakeCommand(kMenuMusicHome, QStringLiteral("音乐主页"),
                               [] { QDesktopServices::openUrl(QUrl(GlobalIni().musicHome)); });
    home.enabled = [] { return !GlobalIni().musicHome.isEmpty(); };
    m_commands->Add(home);
    m_commands->Add(MakeCommand(kMenuForum, QStringLiteral("用户论坛"), [] {
        if (!GlobalIni().musicHome.isEmpty())
            QDesktopServices::openUrl(QUrl(GlobalIni().musicHome).resolved(QUrl("forum/")));
    }));
    // The updater program is not installed with the player yet.
    m_commands->Add(MakeCommand(kMenuCheckUpdate, QStringLiteral("检查更新"), nullptr));
    m_commands->Add(MakeCommand(kMenuAbout, QStringLiteral("关于 QvTunaro..."), [] {
        ShowMessage(ProductName() + QStringLiteral(" ") + ProductVersion() +
                        QStringLiteral("\n\n本地与在线音乐播放器"),
                    QStringLiteral("关于 ") + ProductName());
    }));
    // The close button goes through Close, which may ask first and then either hides the player or
    // quits.
    m_commands->Add(MakeCommand(kIdClose, QString(), [this] { Close(); }));
    Command quit = MakeCommand(kMenuQuit, QStringLiteral("退出"), [this] {
        // Quitting is left to the m_quit callback; with none set, the command does nothing.
        if (m_quit)
            m_quit();
    });
    quit.hotKeys = {CtrlAlt(kHotKeyQuit, Qt::Key_Q)};
    m_commands->Add(quit);
}

// The skin list of the menu: one command per skin of the catalogue.
void CQvTunaroDlg::SetSkinCatalog(const std::vector<CSkinInfo> *catalog) {
    // Old skin commands are collected first and removed afterwards, so the table is not changed
    // while it is being walked.
    std::vector<int> old;
    for (const Command &command : m_commands->Commands())
        if (command.id >= kSkinMenuBase)
            old.push_back(command.id);
    for (int id : old)
        m_commands->Remove(id);
    m_skins = catalog;
    if (!catalog)
        return;
    // Skin i gets the command id kSkinMenuBase + i; its check compares the skin's name with the
    // config, so the check follows the skin however it was chosen.
    for (size_t i = 0; i < catalog->size(); ++i) {
        const QString name = (*catalog)[i].name;
        Command skin = MakeCommand(kSkinMenuBase + int(i), (*catalog)[i].title,
                                   [this, i] { SwitchSkinKeepingDock(int(i)); });
        skin.checked = [this, name] { return m_core->Config().skin == name; };
        m_commands->Add(skin);
    }
}

// Switches to the catalogue entry whose name matches the configured skin; nothing happens without
// a catalogue or when no entry has that name.
void CQvTunaroDlg::ReapplySkin() {
    if (!m_skins)
        return;
    for (size_t i = 0; i < m_skins->size(); ++i)
        if ((*m_skins)[i].name == m_core->Config().skin)
            SwitchSkinKeepingDock(int(i));
}

// The tray icon, the global hot keys and the desktop's media-player bus.
void CQvTunaroDlg::ShowSettings(SettingsPage page) {
    if (!m_settings) {
        SettingsHooks hooks;
        // The skin names are copied into the hooks only when the settings window is first built.
        if (m_skins)
            for (const CSkinInfo &skin : *m_skins)
                hooks.skinNames << skin.name;
        hooks.switchSkin = [this](int index) {
            SwitchSkinKeepingDock(index);
            // The switch brings the player forward; the settings stay on top.
            if (m_settings)
                BringForward(m_settings.get());
        };
        hooks.setHue = [](int angle) { SetHue(angle); };
        hooks.setDesktopLyrics = [this](bool on) { SetDesktopLyrics(on); };
        hooks.hotKeys = [this] { return HotKeyRows(); };
        hooks.shell = m_shellHooks;
        m_settings = std::make_unique<CSettingsDlg>(m_core, std::move(hooks));
        m_settings->setWindowIcon(windowIcon());
    }
    // Placed over the main window only when it is not already open, so an open settings window
    // keeps its place; while the main window is hidden, it is placed with no owner.
    if (!m_settings->isVisible())
        PlaceOverOwner(m_settings.get(), isVisible() ? this : nullptr, true);
    m_settings->ShowPage(page);
    m_settings->show();
    BringForward(m_settings.get());
}

// One row per hot key binding, so a command with both a Ctrl+Alt key and a media key gives two
// rows. The key text comes from the hot-key listener and stays empty when there is no listener yet
// or the listener has no text for that id.
std::vector<HotKeyRow> CQvTunaroDlg::HotKeyRows() const {
    std::vector<HotKeyRow> rows;
    for (const Command &command : m_commands->Commands()) {
        for (const CommandHotKey &binding : command.hotKeys) {
            HotKeyRow row;
            // The table names play/pause by its current state and leaves
            // the skin's re-applying unnamed.
            if (command.id == kMenuPlayPause)
                row.action = QStringLiteral("播放/暂停");
            else if (command.id == kCommandReapplySkin)
                row.action = QStringLiteral("重新应用皮肤");
            else
                row.action = command.label;
            if (m_hotKeys) {
                const auto key = m_hotKeys->KeyTexts().find(binding.id);
                if (key != m_hotKeys->KeyTexts().end())
                    row.key = key->second;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

void CQvTunaroDlg::OnSettingsChanged() {
    const AppConfig &config = m_core->Config();
    ApplyOnTop();
    ApplyOpacity();
    // Brings the queue, the engine, the sliders and the window flags in line with the config the
    // settings window wrote; while muted, the engine's volume is left as it is.
    m_core->Queue().SetRepeat(config.repeat != 0);
    m_core->Queue().SetRandom(config.playMode == kPlayModeShuffle);
    if (CMediaCoreController *engine = m_core->Engine()) {
        engine->SetMute(config.mute != 0);
        if (!config.mute)
            engine->SetVolume(config.volume, true);
    }
    m_volumeSlider->SetPosition(config.volume);
    OnPlayTick();
}

void CQvTunaroDlg::StartListeners() {
    // The hot-key listener registers the keys from the command table, so AddCommands must have
    // filled the table before this runs.
    m_hotKeys = new CHotKeyListener(m_commands, this);
    m_hotKeys->RegisterAll();
    m_mpris = new CMprisListener(m_core, m_commands, this);
    m_mpris->SetVolumeHandler([this](int volume) { SetVolume(volume); });
    m_mpris->Start();
}

bool CQvTunaroDlg::HasTray() const {
    return m_tray && m_tray->Icon();
}

void CQvTunaroDlg::SetVolume(int volume) {
    AppConfig &config = m_core->Config();
    // Every volume change also unmutes: 130 is stored as 100 and -10 as 0.
    config.volume = Clamp100(volume);
    config.mute = 0;
    // Forced: the engine's mute is its volume 0, and an unforced change
    // would leave it silent while the controls show sound.
    if (CMediaCoreController *engine = m_core->Engine()) {
        engine->SetMute(false);
        engine->SetVolume(config.volume, true);
    }
    m_volumeSlider->SetPosition(config.volume);
}

void CQvTunaroDlg::SetPlayMode(int mode) {
    m_core->Config().playMode = mode;
    m_core->Queue().SetRandom(mode == 2);
}

void CQvTunaroDlg::ToggleSatellite(int &flag, int buttonId) {
    // Flips the satellite's flag and its button together; the window itself follows through
    // ApplySatellites.
    flag = flag ? 0 : 1;
    Button(buttonId)->SetChecked(flag != 0);
    // Asking for the web window shows it now rather than after the delay.
    if (buttonId == kIdToggleLive && flag && m_liveDue)
        m_liveDue = false;
    if (buttonId == kIdToggleLive && !flag)
        m_liveTimer.stop();
    ApplySatellites();
}

// A skin switch notes where the satellites are docked and puts them back on
// the same sides afterwards, whatever size the new skin gives the windows.
void CQvTunaroDlg::SwitchSkinKeepingDock(int index) {
    // Only visible satellites are noted, each with where it sits against the main window before
    // the switch.
    std::vector<std::pair<QWidget *, DockPlacement>> docked;
    for (QWidget *window :
         std::initializer_list<QWidget *>{m_playList.get(), m_lyric.get(), m_live.get()})
        if (window && window->isVisible())
            docked.emplace_back(window, DockPlacementOf(geometry(), window->geometry()));
    // A failed switch leaves the windows where they were.
    if (!SwitchSkin(*m_skins, index))
        return;
    // Windows that were not docked to a side keep their place.
    for (const auto &[window, placement] : docked)
        if (placement.side != DockSide::None)
            window->move(DockedPosition(geometry(), window->size(), placement));
    // Showing the player again after the switch also applies the satellites once more when the
    // main window is shown.
    ShowPlayer();
}

void CQvTunaroDlg::OnSliderMessage(int message, int sliderId, int value) {
    // The volume slider sets the volume on every move and on release.
    if (sliderId == kIdVolumeSlider) {
        SetVolume(value);
        return;
    }
    if (sliderId != kIdPlaySlider)
        return;
    CMediaCoreController *engine = m_core->Engine();
    if (!engine)
        return;
    // While dragging, only the time display follows: at 40 on a 200-second track it shows 80
    // seconds. The seek happens on release, as the fraction 0.4.
    if (message == WM_SLIDER_MOVING)
        m_time->SetSeconds(static_cast<int>(engine->GetDuration() * value / 100));
    else
        engine->SetProgress(value / 100.0);
}

void CQvTunaroDlg::OnWheelSteps(int steps) {
    // One wheel step changes the volume by 5.
    SetVolume(m_core->Config().volume + 5 * steps);
}

void CQvTunaroDlg::wheelEvent(QWheelEvent *event) {
    const int delta = event->angleDelta().y();
    // Only the direction counts: any positive delta is one step up and any negative one is a step
    // down, however large.
    if (delta != 0)
        OnWheelSteps(delta > 0 ? 1 : -1);
    event->accept();
}

void CQvTunaroDlg::keyPressEvent(QKeyEvent *event) {
    CMediaCoreController *engine = m_core->Engine();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Left and right seek 5 seconds, only while the engine has a track open, and seeking
            // back never goes below 0.
            if (engine && m_core->EngineOpen())
                engine->SetPosition(
                    std::max(0.0, engine->GetPosition() + (event->key() == Qt::Key_Left ? -5 : 5)));
            break;
        case Qt::Key_Up:
            SetVolume(m_core->Config().volume + 5);
            break;
        case Qt::Key_Down:
            SetVolume(m_core->Config().volume - 5);
            break;
        default:
            // Other keys go to the base class, which decides whether they are accepted.
            CAbstractMusicEventDialog::keyPressEvent(event);
            return;
    }
    event->accept();
}

void CQvTunaroDlg::timerEvent(QTimerEvent *event) {
    if (event->timerId() == m_pollTimer.timerId()) {
        m_core->PollDownload();
        m_core->PollEngineState();
    } else if (event->timerId() == m_tickTimer.timerId()) {
        // Each tick goes out to the core's listeners as a PlayerEventTick.
        m_core->Broadcast({PlayerEventTick}, true);
    } else if (event->timerId() == m_liveTimer.timerId()) {
        ShowLiveWindowNow();
    } else if (event->timerId() == m_noticeTimer.timerId()) {
        // When the failure notice expires, the format line is emptied and m_factsEntry cleared, so
        // UpdateTrackFacts writes the current track's line again.
        m_noticeTimer.stop();
        m_factsEntry = nullptr;
        m_formatLine->SetCaption(QString());
        UpdateTrackFacts();
    } else {
        CAbstractMusicEventDialog::timerEvent(event);
    }
}

QString CQvTunaroDlg::CurrentDisplayName() const {
    const MusicEntry *entry = m_core->Queue().Current();
    return entry ? entry->DisplayName() : QString();
}

void CQvTunaroDlg::ReflectPlayButtons() {
    // Shows either play or pause, never both, from the core's play state.
    const bool playing = m_core && ShowsPauseButton(m_core->PlayState());
    if (CStyleButton *play = Button(kIdPlay))
        play->setVisible(!playing);
    if (CStyleButton *pause = Button(kIdPause))
        pause->setVisible(playing);
}

void CQvTunaroDlg::OnPlayTick() {
    const AppConfig &config = m_core->Config();
    ApplyOpacity();
    CMediaCoreController *engine = m_core->Engine();
    const bool open = engine && m_core->EngineOpen();
    // The download bar follows the engine on every tick, also once playing
    // stopped, so it never keeps a stale length.
    if (engine) {
        // A finished download shows 100; otherwise the bar lags 2 points behind, so 0.5 gives 48
        // and anything up to 0.02 gives 0.
        const double download = engine->GetDownloadProgress();
        const int bar = std::fabs(download - 1.0) < 1e-6
                            ? 100
                            : static_cast<int>(std::max(0.0, download - 0.02) * 100);
        m_positionSlider->SetProgress(Clamp100(bar));
    }
    // During a drag, the position slider and the time belong to OnSliderMessage, so the tick
    // leaves them alone.
    if (!m_positionSlider->IsDragging()) {
        const double duration = open ? engine->GetDuration() : 0.0;
        const double position = open ? engine->GetPosition() : 0.0;
        m_positionSlider->SetPosition(
            std::fabs(duration) < 1e-6 ? 0 : Clamp100(static_cast<int>(position * 100 / duration)));
        m_time->SetSeconds(static_cast<int>(position));
        const MusicEntry *entry = m_core->Queue().Current();
        // Without an open track, the length comes from the queue's current entry, or is 0, which
        // hides the length line.
        m_time->SetDuration(open ? static_cast<int>(duration) : entry ? entry->durationSec : 0);
    }
    // While muted, the volume slider shows 0, but the config keeps the real volume.
    m_volumeSlider->SetPosition(config.mute ? 0 : Clamp100(config.volume));
    Button(kIdSoundOff)->SetChecked(config.mute != 0);
    m_spectrum->SetMode(config.playEffect);
    // The caption names the playing track; it stays still, as task bars
    // and window lists cut long titles themselves.
    const QString name = CurrentDisplayName();
    // Only a playing track names the window; paused, stopped or failed play shows the product name
    // alone.
    m_caption = m_core->PlayState() == kPlayPlaying && !name.isEmpty()
                    ? name + QStringLiteral(" - ") + ProductName()
                    : ProductName();
    // The title is set only when it changes, since this runs on every tick.
    if (windowTitle() != m_caption)
        setWindowTitle(m_caption);
    Button(kIdRandom)->SetChecked(config.playMode == kPlayModeShuffle);
    Button(kIdRepeat)->SetChecked(config.repeat != 0);
}

void CQvTunaroDlg::OnPlayState(int state) {
    ReflectPlayButtons();
    UpdateTrackFacts();
    const QString name = CurrentDisplayName();
    // With no current entry, the window shows only the product name, whatever the state.
    if (name.isEmpty() && m_core->Queue().Current() == nullptr) {
        m_caption = ProductName();
        setWindowTitle(m_caption);
        m_nowPlaying->StopScroll();
        m_nowPlaying->SetText(ProductName());
        return;
    }
    switch (state) {
        case kPlayStarting:
            // A new track starts its stall count from zero.
            m_bufferingCount = 0;
            ReflectSource();
            // The new track's time starts from zero, not from where the
            // last one stopped.
            m_time->SetSeconds(0);
            break;
        case kPlayFetching:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(QStringLiteral("文件加载中..."));
            break;
        case kPlayBuffering:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(QStringLiteral("文件缓冲中..."));
            // A track that keeps stalling gives way to the next one.
            if (++m_bufferingCount == 8)
                m_core->PlayIndex(m_core->Queue().CurrentIndex() + 1);
            break;
        case kPlayPaused:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(name);
            break;
        case kPlayFailed:
            m_caption = ProductName();
            setWindowTitle(m_caption);
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(name);
            break;
        default:
            // Playing and any other state show the name scrolling.
            m_nowPlaying->SetText(name);
            m_nowPlaying->StartScroll();
            break;
    }
}

void CQvTunaroDlg::ReflectSource() {
    const MusicEntry *entry = m_core->Queue().Current();
    // The source mark is checked for any entry that is not a local file.
    m_sourceMark->SetChecked(entry && entry->type != kEntryLocalFile);
}

// The total time and the format line of the current track. The format is
// read once per track, from the tags the entry already holds or else from
// the file; an online track has it once its download plays.
void CQvTunaroDlg::UpdateTrackFacts() {
    const MusicEntry *entry = m_core->Queue().Current();
    // The length is set from the entry even while a notice holds the format line.
    m_time->SetDuration(entry ? entry->durationSec : 0);
    if (m_noticeTimer.isActive())
        return;  // the failure notice holds the line for now
    const bool hasFile =
        entry && !entry->localPath.isEmpty() && QFileInfo(entry->localPath).isFile();
    // The entry's address marks the track whose line is shown; a track without a file on disk is
    // null.
    const void *shown = hasFile ? static_cast<const void *>(entry) : nullptr;
    // Nothing is redone when the same track is already shown, or when no file is shown and the
    // line is already empty; a null key with a leftover caption still clears it.
    if (shown == m_factsEntry && (shown || m_formatLine->Caption().isEmpty()))
        return;
    m_factsEntry = shown;
    QString line;
    if (hasFile) {
        TagInfo info;
        // Tags the entry already holds are used; otherwise they are read from the file, once per
        // change of track.
        if (entry->tags)
            info = *entry->tags;
        else
            ReadTagInfo(entry->localPath, info);
        line = AudioFormatLine(DetectFileKind(entry->localPath), info);
    }
    m_formatLine->SetCaption(line);
}

void CQvTunaroDlg::OnEntryUpdated(const MusicEntry *entry) {
    if (!entry)
        return;
    // An entry with no failures forgets that it was reported, so a later failure is reported
    // again.
    if (entry->failures == 0) {
        m_toldFailures.erase(entry->id);
        return;
    }
    // Each failing entry is reported once until it recovers; insert fails for an entry already
    // reported.
    if (!m_toldFailures.insert(entry->id).second)
        return;
    m_notice = QStringLiteral("无法播放：%1").arg(entry->DisplayName());
    if (HasTray())
        m_tray->ShowBalloon(ProductName(), m_notice);
    m_formatLine->SetCaption(m_notice);
    // The notice holds the format line for six seconds; UpdateTrackFacts leaves the line alone
    // while the timer runs.
    m_noticeTimer.start(kNoticeMs, this);
}

// Until the online search exists, the search box filters the album shown in
// the play list as the user types.
void CQvTunaroDlg::OnSearchTextChanged(const QString &text) {
    if (m_playList)
        m_playList->TrackList()->SetFilter(text);
}

// Enter plays the first track that matches; Esc empties the box, which shows
// the whole album again.
void CQvTunaroDlg::OnSearchKey(int key) {
    if (key == Qt::Key_Escape) {
        m_search->Edit()->clear();
        return;
    }
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !m_playList)
        return;
    CPlayListComponent *tracks = m_playList->TrackList();
    // FirstShownRow gives a negative row when nothing matches, and a blank search does not play,
    // so Enter in an empty box does nothing.
    const int row = tracks->FirstShownRow();
    if (!m_search->Edit()->text().trimmed().isEmpty() && row >= 0)
        tracks->PlayRow(row);
}

bool CQvTunaroDlg::eventFilter(QObject *watched, QEvent *event) {
    // Esc is taken before the edit sees it; returning true stops it there.
    if (watched == m_search->Edit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        OnSearchKey(Qt::Key_Escape);
        return true;
    }
    return CAbstractMusicEventDialog::eventFilter(watched, event);
}

// Signed-in title and the play-list synchronisation check come with the
// account and play-list windows.
void CQvTunaroDlg::OnListsReloaded() {}

void CQvTunaroDlg::OnHandOverText(const QString &text) {
    // Text handed over before EnterMainStage has run is dropped.
    if (m_notStarted)
        return;
    // Only "add " and "play " with their space name a mode: "add" alone or
    // "addMusic&..." are web commands.
    const bool play = text.startsWith(QLatin1String("play "));
    if (!play && !text.startsWith(QLatin1String("add "))) {
        RunWebCommand(text);
        return;
    }
    // The first space ends the mode word; the rest, split on new lines and trimmed, is the path
    // list: "play a.mp3\n b c.mp3" gives "a.mp3" and "b c.mp3".
    const int space = text.indexOf(QLatin1Char(' '));
    // The paths arrive one per line (a single path may hold spaces).
    QStringList paths = text.mid(space + 1).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &path : paths)
        path = path.trimmed();
    // Lines that held only spaces are trimmed to empty and removed here.
    paths.removeAll(QString());
    if (!paths.isEmpty() && m_playList)
        m_playList->AddPaths(paths, play);
}

void CQvTunaroDlg::RunWebCommand(const QString &text) {
    std::optional<WebCommand> command = ParseWebCommand(text);
    if (!command)
        return;
    // A command that plays shows the play list as loading until its entries arrive in
    // AddWebEntries.
    if (command->Plays() && m_playList)
        m_playList->SetLoading(true);
    // The entries arrive on this thread while the window exists; they go on
    // as the window message, which owns them.
    m_webWorker.Run(std::move(*command), m_core->SharedServices(),
                    [this](const WebCommand &done, WebEntries entries) {
                        PostWindowMessage(m_target, WM_ADD_WEB_ENTRIES, done.Plays() ? 1 : 0,
                                          MakePayload(std::move(entries)));
                    });
}

void CQvTunaroDlg::AddWebEntries(WebEntries entries, bool play) {
    if (!m_playList)
        return;
    // Loading ends even when no entries came back.
    m_playList->SetLoading(false);
    if (entries.empty())
        return;
    // Entries to play go to the preview and play; other entries are inserted without playing.
    if (play)
        m_playList->AddEntriesToPreview(std::move(entries), true);
    else
        m_playList->InsertReadyEntries(std::move(entries), false);
}

bool CQvTunaroDlg::AcceptsDroppedPath(const QString &path) {
    return IsPlayableFile(path) || IsPlaylistFile(path) || QFileInfo(path).isDir();
}

void CQvTunaroDlg::DropPaths(const QStringList &paths) {
    // Dropped paths go to the play list and play, unless there is no play list or it is disabled.
    if (!paths.isEmpty() && m_playList && m_playList->isEnabled())
        m_playList->AddPaths(paths, true);
}

std::vector<MenuItemInfo> CQvTunaroDlg::MainMenuItems() const {
    MainMenuState state;
    // Signed in means that the services exist and name a non-empty account.
    state.signedIn = m_core->Services() && !m_core->Services()->SignedInAccount().isEmpty();
    if (m_hotKeys)
        state.hotKeyTexts = m_hotKeys->KeyTexts();
    return BuildMainMenu(*m_commands, state);
}

void CQvTunaroDlg::ShowMainMenu(const QPoint &globalPos) {
    // The menu is made once and rebuilt from the command table on every opening, so its labels,
    // checks and key texts are current.
    if (!m_menu) {
        m_menu = new CStylePopupMenu(this);
        connect(m_menu, &CStylePopupMenu::commandChosen, this, &CQvTunaroDlg::OnCommand);
    }
    m_menu->Build(MainMenuItems());
    m_menu->popup(globalPos);
}

void CQvTunaroDlg::contextMenuEvent(QContextMenuEvent *event) {
    ShowMainMenu(event->globalPos());
    event->accept();
}

void CQvTunaroDlg::mouseDoubleClickEvent(QMouseEvent *event) {
    // A left double-click on the window enters mini mode; other buttons go to the base class.
    if (event->button() == Qt::LeftButton) {
        SetMiniMode(true);
        event->accept();
        return;
    }
    CAbstractMusicEventDialog::mouseDoubleClickEvent(event);
}

// Minimised by the window manager (its button, the task bar): with a tray
// the group goes there; without one the satellites wait hidden until the
// main window comes back.
void CQvTunaroDlg::changeEvent(QEvent *event) {
    CAbstractMusicEventDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The hiding to the tray is queued, so it runs from the event loop after this state change has
    // been handled.
    if (isMinimized() && HasTray())
        QMetaObject::invokeMethod(
            this, [this] { MinimiseToTray(); }, Qt::QueuedConnection);
    else if (isMinimized())
        HideSatellites();
    else if (isVisible())
        ApplySatellites();
}

void CQvTunaroDlg::OnTrayClick(qint64 nowSeconds) {
    QWidget *player =
        m_core->Config().miniMode && m_mini ? static_cast<QWidget *>(m_mini.get()) : this;
    // A hidden, minimised or background player comes forward. A click on the player in front hides
    // it, since the click itself deactivated the application in that same second.
    if (!player->isVisible() || player->isMinimized() || m_deactivatedAt != nowSeconds)
        ShowPlayer();
    else
        MinimiseToTray();
}

void CQvTunaroDlg::MinimiseToTray() {
    // With a tray, everything hides; without one, the satellites hide and the visible player is
    // minimised.
    if (HasTray()) {
        HideAll();
        return;
    }
    QWidget *player =
        m_core->Config().miniMode && m_mini ? static_cast<QWidget *>(m_mini.get()) : this;
    HideSatellites();
    player->showMinimized();
}

void CQvTunaroDlg::Close() {
    AppConfig &config = m_core->Config();
    // The reminder opens over the window the user sees: the mini player in
    // mini mode.
    QWidget *owner = config.miniMode && m_mini && m_mini->isVisible()
                         ? static_cast<QWidget *>(m_mini.get())
                         : this;
    // When the reminder is on and the user does not confirm it, nothing happens.
    if (config.remindClose && !CCloseRemindDlg::Ask(&config, owner))
        return;
    // minimizeSys turns closing into hiding to the tray, or into minimising when there is no tray;
    // otherwise the application quits through m_quit.
    if (config.minimizeSys)
        MinimiseToTray();
    else if (m_quit)
        m_quit();
}

void CQvTunaroDlg::closeEvent(QCloseEvent *event) {
    // The close event is always ignored, so the window manager never closes the window itself;
    // Close decides between hiding and quitting.
    event->ignore();
    Close();
}
