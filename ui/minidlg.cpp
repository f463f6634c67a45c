/*
 * Builds the mini player and its two companion windows, the play list and the volume control, and
 * keeps them in step with the player core. Each skin button forwards a main-window command id to
 * the command handler. The list and volume buttons instead toggle a companion, which is created on
 * first use, placed once next to the mini player and hidden along with it. A play-state change
 * clears the ticker's cached position and line, so UpdateTicker rebuilds its texts. Each play tick
 * applies the configured opacity, advances the ticker while playing and re-reads the mute flag.
 */
#include "ui/minidlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "lyrics/lrcdocument.h"
#include "platform/messagebox.h"
#include "playback/mediacorecontroller.h"
#include "skin/stylebutton.h"
#include "skin/styleslider.h"
#include "ui/maincommands.h"
#include "ui/miniplaylistdlg.h"
#include "ui/miniticker.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Component ids of layout 161 and the main-window command each sends.
const std::pair<const char *, int> kMiniButtons[] = {
    {"previous", kIdPrevious}, {"play", kIdPlay}, {"pause", kIdPause},
    {"next", kIdNext},         {"stop", kIdStop}, {"sound_off", kIdSoundOff},
    {"resume", kMenuMiniMode}, {"min", kIdMin},   {"close", kIdClose},
};

// The skin layout of the volume companion, and the id its slider reports with; the slider callback
// forwards only moves that carry this id.
constexpr int kVolumeLayout = 164;
constexpr int kVolumeSliderId = 1019;
// Positions closer than this are the same for the ticker.
constexpr double kSamePosition = 1e-6;
// Two spaces set the ticker's lines apart.
const QString kGap = QStringLiteral("  ");

// A range test, so every state numbered from kPlayOpened to kPlaySeeking counts as lyric mode;
// this relies on those states being consecutive.
bool InLyricMode(int state) {
    return state >= kPlayOpened && state <= kPlaySeeking;
}

}  // namespace

CMiniPlayerDlg::CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(161, parentWindow), m_core(core), m_ticker(new CMiniTicker(this)) {
    setWindowTitle(ProductName());
    // Each lambda holds its own command id, so a click reports that button's id; with no command
    // handler set, the click is dropped.
    for (const auto &[id, command] : kMiniButtons) {
        CStyleButton *button = m_buttons.Add(QString::fromLatin1(id), this);
        // The init-capture copies the structured binding, because a structured binding cannot be
        // captured directly before C++20.
        connect(button, &CStyleButton::clicked, this, [this, command = command] {
            if (m_onCommand)
                m_onCommand(command);
        });
    }
    // The list button is a checkbox: its click has set the check already.
    CStyleButton *list = m_buttons.Add(QStringLiteral("list"), this);
    connect(list, &CStyleButton::clicked, this, [this, list] { ShowList(list->IsChecked()); });
    CStyleButton *volume = m_buttons.Add(QStringLiteral("volume"), this);
    // The button toggles: it opens the control unless the control exists and is visible.
    connect(volume, &CStyleButton::clicked, this,
            [this] { ShowVolume(!(m_volume && m_volume->isVisible())); });
    m_ticker->SetText(ProductName());
}

// Registration happens only in Init and only with a core, so a null core has nothing to remove.
CMiniPlayerDlg::~CMiniPlayerDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

// The companion goes one pixel below the frame's bottom-left corner, or directly above the frame
// if it would pass the bottom of the available area. For example, frame bottom 1000, companion
// height 200, available bottom 1079: 1001 + 200 > 1079, so its top is set to the frame top minus
// 200.
void CMiniPlayerDlg::PlaceCompanion(QWidget *companion) const {
    QPoint at = frameGeometry().bottomLeft() + QPoint(0, 1);
    const QScreen *where = screen();
    if (where && at.y() + companion->height() > where->availableGeometry().bottom())
        at = frameGeometry().topLeft() - QPoint(0, companion->height());
    companion->move(at);
}

// After the first opening a companion stays where the user put it.
void CMiniPlayerDlg::ShowList(bool shown) {
    // The check is set here as well, so calls from hideEvent and ShowVolume keep the list button
    // in step.
    if (CStyleButton *button = Button(QStringLiteral("list")))
        button->SetChecked(shown);
    if (!shown) {
        if (m_list)
            m_list->hide();
        return;
    }
    // Both open below the mini player: one at a time.
    ShowVolume(false);
    // The window is built only once; if Init fails, m_list stays empty and the next show tries
    // again.
    if (!m_list) {
        auto list = std::make_unique<CMiniPlayListDlg>(m_core, this);
        if (!list->Init())
            return;
        PlaceCompanion(list.get());
        m_list = std::move(list);
    }
    // Each show copies the mini player's stays-on-top flag. Changing window flags can hide a Qt
    // widget, so show() follows.
    m_list->setWindowFlag(Qt::WindowStaysOnTopHint, bool(windowFlags() & Qt::WindowStaysOnTopHint));
    m_list->show();
    m_list->raise();
}

void CMiniPlayerDlg::ShowVolume(bool shown) {
    if (!shown) {
        if (m_volume)
            m_volume->hide();
        return;
    }
    ShowList(false);
    if (!m_volume) {
        auto volume = std::make_unique<CMiniPlayerVolumeDlg>(m_core, this);
        if (!volume->Init())
            return;
        // The handler is wrapped rather than copied, because m_onVolume is read at each move and a
        // handler set later still takes effect.
        volume->SetVolumeHandler([this](int value) {
            if (m_onVolume)
                m_onVolume(value);
        });
        PlaceCompanion(volume.get());
        // Under the volume button rather than at the left edge.
        if (const CStyleButton *button = Button(QStringLiteral("volume")))
            volume->move(std::max(x(), x() + button->x() + button->width() - volume->width()),
                         volume->y());
        m_volume = std::move(volume);
    }
    m_volume->setWindowFlag(Qt::WindowStaysOnTopHint,
                            bool(windowFlags() & Qt::WindowStaysOnTopHint));
    m_volume->show();
    m_volume->raise();
}

void CMiniPlayerDlg::hideEvent(QHideEvent *event) {
    CAbstractMusicEventDialog::hideEvent(event);
    ShowList(false);
    ShowVolume(false);
}

// In mini mode this is the only window shown: closing it ends the player.
void CMiniPlayerDlg::closeEvent(QCloseEvent *event) {
    // The close is refused, so the window stays open while the quit command runs.
    event->ignore();
    if (m_onCommand)
        m_onCommand(kMenuQuit);
}

CStyleButton *CMiniPlayerDlg::Button(const QString &id) const {
    return m_buttons.Find(id);
}

// The core listener is added only after Create succeeds, so a failed build leaves nothing
// registered; Refresh then sets the buttons and ticker from the current state.
bool CMiniPlayerDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    if (m_core)
        m_core->AddListener(this);
    Refresh();
    return true;
}

void CMiniPlayerDlg::ArrangeComponents(bool first, bool restyle) {
    // Bindings restyle only on the first arrangement or after a restyle; Refresh afterwards
    // reapplies play/pause visibility and the texts.
    m_buttons.BindAll(*this, first || restyle);
    m_ticker->Bind(*this, QStringLiteral("nowPlayingComp"), first || restyle);
    Refresh();
}

// Without a current entry the plain product name is returned whatever the state; only the fetching
// and buffering states add a suffix.
QString CMiniPlayerDlg::NameText(int state) const {
    const MusicEntry *entry = m_core ? m_core->Queue().Current() : nullptr;
    QString name = entry ? entry->DisplayName() : ProductName();
    if (!entry)
        return name;
    if (state == kPlayFetching)
        return name + QStringLiteral(" ( 加载中... )");
    if (state == kPlayBuffering)
        return name + QStringLiteral(" ( 缓冲中... )");
    return name;
}

// Null both when no source is set and when the source returns none.
CLrcDocument *CMiniPlayerDlg::Lyric() const {
    return m_lyricSource ? m_lyricSource() : nullptr;
}

void CMiniPlayerDlg::UpdateButtons(int state) {
    // Play and pause share one place; a buffering track counts as playing.
    const bool playing = ShowsPauseButton(state);
    Button(QStringLiteral("play"))->setVisible(!playing);
    Button(QStringLiteral("pause"))->setVisible(playing);
    // The mute setting is an integer, and any non-zero value checks the sound_off button.
    if (m_core)
        Button(QStringLiteral("sound_off"))->SetChecked(m_core->Config().mute != 0);
}

void CMiniPlayerDlg::Refresh() {
    OnPlayState(m_core ? m_core->PlayState() : kPlayIdle);
}

void CMiniPlayerDlg::OnPlayState(int state) {
    UpdateButtons(state);
    m_lyricMode = InLyricMode(state);
    m_ticker->SetLyricMode(m_lyricMode);
    m_ticker->SetText(NameText(state));
    if (m_lyricMode) {
        // A new track or a seek: rebuild the texts for wherever it is now.
        m_lastPosition = -1;
        // -2 is the "no line yet" marker, so the texts are re-sent unless SetPosition returns -2.
        m_lineIndex = -2;
        CMediaCoreController *engine = m_core ? m_core->Engine() : nullptr;
        // Without an engine the ticker is moved to position 0.
        UpdateTicker(engine ? engine->GetPosition() : 0);
    }
}

// Shows the entry's name while its lyric loads; a null entry only causes a repaint.
void CMiniPlayerDlg::OnLyricLoading(const MusicEntry *entry) {
    if (entry)
        m_ticker->SetText(entry->DisplayName());
    m_ticker->update();
}

void CMiniPlayerDlg::OnPlayTick() {
    if (!isVisible() || !m_core)
        return;
    const AppConfig &config = m_core->Config();
    // The configured alpha is clamped to kMinWindowAlpha..255 and scaled, so 204 gives 0.8. The
    // opacity is set only when it moves by more than 0.001, which avoids a window update on every
    // tick.
    const double opacity = std::clamp(config.transparent, kMinWindowAlpha, 255) / 255.0;
    if (std::fabs(opacity - windowOpacity()) > 1e-3)
        setWindowOpacity(opacity);
    // Only the playing state moves the ticker; other states keep the last line shown.
    if (m_core->PlayState() == kPlayPlaying && m_core->Engine())
        UpdateTicker(m_core->Engine()->GetPosition());
    Button(QStringLiteral("sound_off"))->SetChecked(config.mute != 0);
}

void CMiniPlayerDlg::UpdateTicker(double position) {
    CLrcDocument *lyric = Lyric();
    // With no document or an empty one, all three lyric parts are cleared so the plain name shows,
    // even in lyric mode.
    if (!lyric || lyric->LineCount() == 0) {
        m_ticker->SetLyric(QString(), QString(), QString());
        m_ticker->SetText(NameText(m_core ? m_core->PlayState() : kPlayIdle));
        return;
    }
    // Ticks at an unchanged position skip the work; OnPlayState sets m_lastPosition to -1 so its
    // own call always gets through.
    if (std::fabs(position - m_lastPosition) <= kSamePosition)
        return;
    m_lastPosition = position;
    // The three texts are re-sent only when the line index changes, because SetLyric also resets
    // the progress to 0.
    const int index = lyric->SetPosition(position);
    if (index != m_lineIndex) {
        m_lineIndex = index;
        // The previous text gets a trailing gap only when it is non-empty, so nothing pads the
        // left before the first line.
        const QString previous = lyric->GetText(-1, kGap);
        m_ticker->SetLyric(previous.isEmpty() ? previous : previous + kGap,
                           kGap + lyric->GetText(0), lyric->GetText(1, kGap));
    }
    // The sweep (for lines with word times) is measured in the ticker's font.
    const QString line = lyric->GetText(0);
    // The sweep widths of the current line's leading characters are measured in the ticker's own
    // font, so the progress matches what the ticker draws.
    const QFontMetricsF metrics(m_ticker->TextFont());
    const double progress = lyric->GetSweepProgress(
        [&](int length) { return metrics.horizontalAdvance(line.left(length)); });
    m_ticker->SetProgress(progress);
}

// ---- CMiniPlayerVolumeDlg

CMiniPlayerVolumeDlg::CMiniPlayerVolumeDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(kVolumeLayout, parentWindow),
      m_core(core),
      m_target(new CSliderMessageTarget(this,
                                        [this](int id, int position) {
                                            // The handler is read at each move, so it may be set
                                            // after construction; moves with any other id are
                                            // ignored.
                                            if (id == kVolumeSliderId && m_onVolume)
                                                m_onVolume(position);
                                        })),
      m_slider(new CStyleSlider(this)) {
    setWindowTitle(QStringLiteral("音量"));
    m_slider->SetMessageTarget(m_target, kVolumeSliderId);
    // The range matches the configured volume's 0-100 scale.
    m_slider->SetRange(0, 100);
}

CMiniPlayerVolumeDlg::~CMiniPlayerVolumeDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

bool CMiniPlayerVolumeDlg::Init() {
    // The core listener is added only after the window is built.
    if (!Create())
        return false;
    if (m_core)
        m_core->AddListener(this);
    Refresh();
    return true;
}

void CMiniPlayerVolumeDlg::ArrangeComponents(bool first, bool restyle) {
    // When the skin has no usable volumeComp, the slider fills the window with an 8-pixel margin.
    if (!m_slider->Bind(*this, QStringLiteral("volumeComp"), first || restyle))
        m_slider->setGeometry(rect().adjusted(8, 8, -8, -8));
}

// Re-reading on show makes the slider current before the first tick arrives.
void CMiniPlayerVolumeDlg::showEvent(QShowEvent *event) {
    CAbstractMusicEventDialog::showEvent(event);
    Refresh();
}

void CMiniPlayerVolumeDlg::Refresh() {
    // The position is set only when it differs from the configured volume.
    if (m_core && m_slider->Position() != m_core->Config().volume)
        m_slider->SetPosition(m_core->Config().volume);
}
