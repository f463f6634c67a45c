#include "ui/qvtunarodlg.h"

#include "library/addworker.h"
#include "library/albumstore.h"
#include "library/musicentry.h"
#include "platform/messagebox.h"
#include "skin/stylebutton.h"
#include "skin/stylemirrortextbox.h"
#include "skin/styleslider.h"
#include "ui/playeffectcomponent.h"
#include "ui/playtimecomponent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWheelEvent>

#include <cmath>

// Forwards the styled controls' messages to the window.
class CQvTunaroDlg::Target : public CMessageTarget {
public:
    explicit Target(CQvTunaroDlg *dialog) : CMessageTarget(dialog), m_dialog(dialog) {}
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        return m_dialog->OnWindowMessage(message, wParam, lParam);
    }

private:
    CQvTunaroDlg *m_dialog;
};

namespace {

constexpr int kTimerMs = 100;

int Clamp100(int value) {
    return std::clamp(value, 0, 100);
}

// The application icon: a play sign on a round teal badge, drawn once.
QIcon AppIcon() {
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
      m_target(new Target(this)) {
    setWindowTitle(ProductName());
    setWindowIcon(AppIcon());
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
    m_positionSlider->SetMessageTarget(m_target, kIdPlaySlider);
    m_volumeSlider = new CStyleSlider(this);
    m_volumeSlider->SetMessageTarget(m_target, kIdVolumeSlider);
    m_nowPlaying = new CStyleMirrorTextBox(this);
    m_time = new CPlayTimeComponent(this);
    m_spectrum = new CPlayEffectComponent(core, this);
    m_caption = ProductName();
}

CQvTunaroDlg::~CQvTunaroDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

CStyleButton *CQvTunaroDlg::AddButton(int id, const QString &styleName) {
    auto *button = new CStyleButton(this);
    button->SetMessageTarget(m_target, id);
    m_buttons[id] = button;
    m_buttonStyles.emplace_back(id, styleName);
    return button;
}

CStyleButton *CQvTunaroDlg::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CQvTunaroDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    m_positionSlider->SetRange(0, 100);
    m_volumeSlider->SetRange(0, 100);
    const AppConfig &config = m_core->Config();
    Button(kIdToggleLrc)->SetChecked(config.showLrc != 0);
    Button(kIdTogglePl)->SetChecked(config.showPl != 0);
    Button(kIdToggleLive)->SetChecked(config.showLive != 0);
    AddTrayIcon();
    m_core->AddListener(this);
    OnPlayState(m_core->PlayState());
    OnPlayTick();
    m_pollTimer.start(kTimerMs, this);
    m_tickTimer.start(kTimerMs, this);
    setProperty("QvTunaro", 1);
    return true;
}

void CQvTunaroDlg::ArrangeComponents(bool first, bool restyle) {
    for (const auto &[id, style] : m_buttonStyles)
        m_buttons[id]->Bind(*this, style, restyle || first);
    m_positionSlider->Bind(*this, "playSliderComp", restyle || first);
    m_volumeSlider->Bind(*this, "volumeComp", restyle || first);
    m_nowPlaying->Bind(*this, "nowPlayingComp", restyle || first);
    if (CComponentInfo *time = BindComponent(m_time, "playTimeComp", QSize(96, 34));
        time && (restyle || first))
        m_time->ApplyStyle(*time);
    if (CComponentInfo *effect = BindComponent(m_spectrum, "playEffectComp", QSize(100, 20));
        effect && (restyle || first))
        m_spectrum->ApplyStyle(*effect);
    ReflectPlayButtons();
}

std::intptr_t CQvTunaroDlg::OnWindowMessage(int message, std::intptr_t wParam,
                                            std::intptr_t lParam) {
    switch (message) {
        case WM_SKIN_CLICK:
            OnCommand(static_cast<int>(wParam));
            break;
        case WM_SLIDER_MOVING:
        case WM_SLIDER_CHANGED:
            OnSliderMessage(message, static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        default:
            break;
    }
    return 0;
}

void CQvTunaroDlg::OnCommand(int id) {
    AppConfig &config = m_core->Config();
    switch (id) {
        case kIdPlay:
        case kIdPause:
        case 32873:
            m_core->PlayPause();
            break;
        case kIdStop:
        case 32874:
            m_core->Stop();
            break;
        case kIdPrevious:
        case 32875:
            m_core->Previous();
            break;
        case kIdNext:
        case 32876:
            m_core->Next();
            break;
        case kIdSoundOff:
        case 32879:
            m_core->ToggleMute();
            break;
        case kIdSoundMax:
            config.volume = 100;
            config.mute = 0;
            if (CMediaCoreController *engine = m_core->Engine()) {
                engine->SetMute(false);
                engine->SetVolume(100, true);
            }
            break;
        case 32877:
            SetVolume(config.volume + 20);
            break;
        case 32878:
            SetVolume(config.volume - 20);
            break;
        case kIdRandom:
            SetPlayMode(config.playMode == 2 ? 1 : 2);
            break;
        case 32880:
        case 32881:
        case 32882:
            if (const int mode = id == 32880 ? 0 : id == 32882 ? 1 : 2; mode != config.playMode)
                SetPlayMode(mode);
            break;
        case kIdRepeat:
        case 32883:
            config.repeat = config.repeat ? 0 : 1;
            m_core->Queue().SetRepeat(config.repeat != 0);
            break;
        case kIdToggleLrc:
        case 32885:
            ToggleSatellite(config.showLrc, kIdToggleLrc);
            break;
        case kIdTogglePl:
        case 32884:
            ToggleSatellite(config.showPl, kIdTogglePl);
            break;
        case kIdToggleLive:
        case 32886:
            ToggleSatellite(config.showLive, kIdToggleLive);
            break;
        case kIdMin:
        case 32907:
            MinimiseToTray();
            break;
        case kIdClose:
        case 32908:
            Close();
            break;
        case 32902:
        case 32903:
        case 33018:
            config.playEffect = id == 32902 ? 0 : id == 32903 ? 1 : -1;
            break;
        default:
            if (id >= 32892 && id <= 32901)
                config.transparent = 255 - (id - 32892) * 10 * 255 / 100;
            break;
    }
    OnPlayTick();
}

void CQvTunaroDlg::SetVolume(int volume) {
    AppConfig &config = m_core->Config();
    config.volume = Clamp100(volume);
    config.mute = 0;
    if (CMediaCoreController *engine = m_core->Engine()) {
        engine->SetMute(false);
        engine->SetVolume(config.volume, false);
    }
    m_volumeSlider->SetPosition(config.volume);
}

void CQvTunaroDlg::SetPlayMode(int mode) {
    m_core->Config().playMode = mode;
    m_core->Queue().SetRandom(mode == 2);
}

// The satellite windows come with the play-list and lyric windows; until
// then only the setting and the toggle button follow the command.
void CQvTunaroDlg::ToggleSatellite(int &flag, int buttonId) {
    flag = flag ? 0 : 1;
    Button(buttonId)->SetChecked(flag != 0);
}

void CQvTunaroDlg::OnSliderMessage(int message, int sliderId, int value) {
    if (sliderId == kIdVolumeSlider) {
        SetVolume(value);
        return;
    }
    if (sliderId != kIdPlaySlider)
        return;
    CMediaCoreController *engine = m_core->Engine();
    if (!engine)
        return;
    if (message == WM_SLIDER_MOVING)
        m_time->SetSeconds(static_cast<int>(engine->GetDuration() * value / 100));
    else
        engine->SetProgress(value / 100.0);
}

void CQvTunaroDlg::OnWheelSteps(int steps) {
    SetVolume(m_core->Config().volume + 5 * steps);
}

void CQvTunaroDlg::wheelEvent(QWheelEvent *event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        OnWheelSteps(delta > 0 ? 1 : -1);
    event->accept();
}

void CQvTunaroDlg::keyPressEvent(QKeyEvent *event) {
    CMediaCoreController *engine = m_core->Engine();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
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
            CAbstractMusicEventDialog::keyPressEvent(event);
            return;
    }
    event->accept();
}

void CQvTunaroDlg::timerEvent(QTimerEvent *event) {
    if (event->timerId() == m_pollTimer.timerId()) {
        m_core->PollDownload();
        if (m_core->EngineOpen() && m_core->Engine()) {
            const int state = m_core->Engine()->GetState();
            if (state != m_lastEngineState) {
                m_lastEngineState = state;
                m_core->OnEngineState(state);
            }
        } else {
            m_lastEngineState = m_core->PlayState();
        }
    } else if (event->timerId() == m_tickTimer.timerId()) {
        m_core->Broadcast(PlayerEventTick, reinterpret_cast<std::intptr_t>(m_core), true);
    } else {
        CAbstractMusicEventDialog::timerEvent(event);
    }
}

QString CQvTunaroDlg::CurrentDisplayName() const {
    const MusicEntry *entry = m_core->Queue().Current();
    return entry ? entry->DisplayName() : QString();
}

void CQvTunaroDlg::ReflectPlayButtons() {
    const int state = m_core ? m_core->PlayState() : 0;
    const bool playing = state == 5 || state == 3;
    if (CStyleButton *play = Button(kIdPlay))
        play->setVisible(!playing);
    if (CStyleButton *pause = Button(kIdPause))
        pause->setVisible(playing);
}

void CQvTunaroDlg::OnPlayTick() {
    const AppConfig &config = m_core->Config();
    const double opacity = std::clamp(config.transparent, 0, 255) / 255.0;
    if (std::fabs(opacity - windowOpacity()) > 1e-3)
        setWindowOpacity(opacity);
    CMediaCoreController *engine = m_core->Engine();
    const bool open = engine && m_core->EngineOpen();
    if (open) {
        const double download = engine->GetDownloadProgress();
        const int bar = std::fabs(download - 1.0) < 1e-6
                            ? 100
                            : static_cast<int>(std::max(0.0, download - 0.02) * 100);
        m_positionSlider->SetProgress(Clamp100(bar));
    }
    if (!m_positionSlider->IsDragging()) {
        const double duration = open ? engine->GetDuration() : 0.0;
        const double position = open ? engine->GetPosition() : 0.0;
        m_positionSlider->SetPosition(
            std::fabs(duration) < 1e-6 ? 0 : Clamp100(static_cast<int>(position * 100 / duration)));
        m_time->SetSeconds(static_cast<int>(position));
    }
    m_volumeSlider->SetPosition(config.mute ? 0 : Clamp100(config.volume));
    Button(kIdSoundOff)->SetChecked(config.mute != 0);
    m_spectrum->SetMode(config.playEffect);
    // The caption scrolls one character every second tick while playing.
    const QString name = CurrentDisplayName();
    if (m_core->PlayState() == 5 && !name.isEmpty()) {
        const QString text = name + " - " + ProductName() + "   ";
        if (++m_tickCount % 2 == 0)
            m_captionOffset = (m_captionOffset + 1) % text.size();
        m_caption = text.mid(m_captionOffset) + text.left(m_captionOffset);
    } else {
        m_captionOffset = 0;
        m_caption = ProductName();
    }
    setWindowTitle(m_caption);
    Button(kIdRandom)->SetChecked(config.playMode == 2);
    Button(kIdRepeat)->SetChecked(config.repeat != 0);
}

void CQvTunaroDlg::OnPlayState(int state) {
    ReflectPlayButtons();
    const QString name = CurrentDisplayName();
    if (name.isEmpty() && m_core->Queue().Current() == nullptr) {
        if (m_tray)
            m_tray->setToolTip(ProductName());
        m_caption = ProductName();
        setWindowTitle(m_caption);
        m_nowPlaying->StopScroll();
        m_nowPlaying->SetText(ProductName());
        return;
    }
    switch (state) {
        case 1:
            m_bufferingCount = 0;
            if (m_tray)
                m_tray->setToolTip(name);
            break;
        case 2:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(QStringLiteral("文件加载中..."));
            break;
        case 3:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(QStringLiteral("文件缓冲中..."));
            // A track that keeps stalling gives way to the next one.
            if (++m_bufferingCount == 8)
                m_core->PlayIndex(m_core->Queue().CurrentIndex() + 1);
            break;
        case 6:
            m_nowPlaying->StopScroll();
            m_nowPlaying->SetText(name);
            break;
        case -1:
            m_caption = ProductName();
            setWindowTitle(m_caption);
            break;
        default:
            m_nowPlaying->SetText(name);
            m_nowPlaying->StartScroll();
            break;
    }
}

// The instant-messenger publication has no counterpart on this desktop;
// MPRIS publication comes with the shell integration of the main window.
void CQvTunaroDlg::OnSettingsChanged() {}

// Signed-in title and the play-list synchronisation check come with the
// account and play-list windows.
void CQvTunaroDlg::OnListsReloaded() {}

bool CQvTunaroDlg::OnHandOverText(const QString &text) {
    const int space = text.indexOf(QLatin1Char(' '));
    const QString mode = space < 0 ? text : text.left(space);
    if (mode != QLatin1String("add") && mode != QLatin1String("play"))
        return false;
    const QString pathText = text.mid(space + 1).trimmed();
    if (pathText.isEmpty() || !m_store)
        return true;
    Album *album = m_store->FindAlbum(m_store->CurrentAlbumId());
    if (!album && m_store->AlbumCount() > 0)
        album = m_store->AlbumAt(0);
    if (!album)
        return true;
    // The paths arrive one per line (a single path may hold spaces).
    QStringList paths = pathText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &path : paths)
        path = path.trimmed();
    const int first = album->Count();
    AddEntriesJob job;
    job.paths = paths;
    album->Insert(first, MakeEntriesForAdd(job).entries);
    if (mode == QLatin1String("play") && album->Count() > first) {
        std::vector<MusicEntry *> entries;
        for (int i = 0; i < album->Count(); ++i)
            entries.push_back(album->EntryAt(i));
        m_core->Queue().SetEntries(entries, first);
        m_core->PlayEntry(album->EntryAt(first));
    }
    return true;
}

void CQvTunaroDlg::ShowAndRaise() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CQvTunaroDlg::AddTrayIcon() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    m_deactivatedAt = QDateTime::currentSecsSinceEpoch();
            });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(ProductName());
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    OnTrayClick(QDateTime::currentSecsSinceEpoch());
            });
    m_tray->show();
}

void CQvTunaroDlg::OnTrayClick(qint64 nowSeconds) {
    if (!isVisible() || isMinimized() || m_deactivatedAt != nowSeconds)
        ShowAndRaise();
    else
        MinimiseToTray();
}

void CQvTunaroDlg::MinimiseToTray() {
    if (m_tray)
        hide();
    else
        showMinimized();
}

void CQvTunaroDlg::Close() {
    // The close-remind dialog and minimise-to-tray come with the settings
    // and tray; until then closing ends the player.
    if (m_quit)
        m_quit();
}

void CQvTunaroDlg::closeEvent(QCloseEvent *event) {
    event->ignore();
    Close();
}
