/*
 * Provides the desktop-lyrics window and its hover tool bar. The window reads its font, outline
 * colour and colour scheme from the player's configuration, and follows play ticks and state
 * changes as a listener of PlayerCore. It draws one line at a time: a new text rebuilds the mask,
 * the outline and the window shape, while progress on the same text recolours only the columns the
 * sweep crossed. Hovering an unlocked window shows the skin background and creates the tool bar on
 * first use; a short timer, which the tool bar stops while the pointer is over it, hides both
 * again. Tool-bar buttons arrive as string ids in OnToolCommand, and locking makes the window
 * ignore input until the global unlock hot key is pressed.
 */
#include "ui/desktoplrcdlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "lyrics/lrcdocument.h"
#include "platform/gui/compositing.h"
#include "platform/gui/globalhotkeys.h"
#include "platform/messagebox.h"
#include "skin/layout.h"
#include "skin/layoutgeometry.h"
#include "skin/skinimage.h"
#include "ui/windowrects.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 3;   // between the window's edge and the padding
constexpr int kPadding = 8;  // around the text
// 11 pixels on each side: the window is the font height plus 22 pixels tall, and the mask gets the
// window width minus 22.
constexpr int kTextInset = kMargin + kPadding;
// Example: a 1920-pixel screen gives int(1689.6) = 1689 pixels.
constexpr double kWidthShare = 0.88;  // of the screen's width
constexpr double kGlowRadius = 3.0;
constexpr double kGlowStrength = 2.5;  // a soft blur alone fades into light desktops
constexpr int kOutlinePad = 3;         // the glow reaches this far past the glyphs
// Outline pixels below this alpha are left out of the window shape when desktop compositing is
// off.
constexpr int kShapeMinAlpha = 48;     // outline pixels kept in the window shape
constexpr int kHideDelayMs = 150;      // after the mouse left, background and tool bar go
constexpr double kWheelShiftSec = 0.5;
// Positions or progress values closer than this count as unchanged, and no redraw follows.
constexpr double kSameValue = 1e-6;

const QStringList &SchemeNames() {
    static const QStringList names = {"A", "B", "C", "D", "E"};
    return names;
}

// Only plain names make a scheme: the setting must not reach other folders.
bool IsSchemeName(const QString &name) {
    // Only letters, digits and underscores, at most 32 of them, are accepted, so no separator or
    // dot can reach the path SchemeBitmap builds.
    if (name.isEmpty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
}

QString SchemeBitmap(const QString &name, int which) {
    // which is 1 for the unplayed gradient and 2 for the played one, as ReadSettings uses them.
    return SkinsRoot() + QStringLiteral("common/desklrc/%1_%2.bmp").arg(name).arg(which);
}

}  // namespace

// ---- tool bar ---------------------------------------------------------------

CQvDesktopLrcToolDlg::CQvDesktopLrcToolDlg(QWidget *parentWindow)
    : CAbstractLayoutDialog(183, parentWindow) {
    // A stay-on-top tool window that does not take activation when shown, so hovering the lyrics
    // leaves the focus where it was.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QStringList ids = {"previous", "play", "pause",  "next", "stop",
                       "set",      "lock", "resume", "close"};
    // One check button per scheme, "deskLrcSkinA" to "deskLrcSkinE"; OnToolCommand strips the
    // prefix again.
    for (const QString &scheme : SchemeNames())
        ids << QStringLiteral("deskLrcSkin") + scheme;
    for (const QString &id : ids) {
        CStyleButton *button = m_buttons.Add(id, this);
        // Each button only reports its id; the lyrics window decides what it does.
        connect(button, &CStyleButton::clicked, this, [this, id] { emit command(id); });
    }
}

bool CQvDesktopLrcToolDlg::Init() {
    return Create();
}

void CQvDesktopLrcToolDlg::ArrangeComponents(bool first, bool restyle) {
    m_buttons.BindAll(*this, first || restyle);
    // After binding, the stored play state and scheme are applied again to the newly bound
    // buttons.
    Reflect(m_playState, m_scheme);
}

void CQvDesktopLrcToolDlg::Reflect(int playState, const QString &scheme) {
    m_playState = playState;
    m_scheme = scheme;
    // Exactly one of play and pause is visible at any time.
    const bool pause = ShowsPauseButton(playState);
    Button("play")->setVisible(!pause);
    Button("pause")->setVisible(pause);
    for (const QString &name : SchemeNames())
        Button(QStringLiteral("deskLrcSkin") + name)->SetChecked(name == scheme);
}

void CQvDesktopLrcToolDlg::enterEvent(QEnterEvent *event) {
    CAbstractLayoutDialog::enterEvent(event);
    emit hovered(true);
}

void CQvDesktopLrcToolDlg::leaveEvent(QEvent *event) {
    CAbstractLayoutDialog::leaveEvent(event);
    emit hovered(false);
}

// ---- desktop lyrics ----------------------------------------------------------

CQvDesktopLrcDlg::CQvDesktopLrcDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(154, parentWindow),
      m_core(core),
      m_hotKeys(new CGlobalHotKeys(this)),
      m_text(ProductName()) {
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(m_hotKeys, &CGlobalHotKeys::activated, this, [this](int id) {
        // Only the unlock key is registered, and only in Init.
        if (id == kDesktopLrcUnlockHotKey)
            Unlock();
    });
}

CQvDesktopLrcDlg::~CQvDesktopLrcDlg() {
    // Stops the core from notifying this window once it is gone.
    if (m_core)
        m_core->RemoveListener(this);
    delete m_toolBar;
}

bool CQvDesktopLrcDlg::Init() {
    if (!Create())
        return false;
    // Settings must come first: ApplySize takes the height from the font that ReadSettings
    // chooses.
    ReadSettings();
    ApplySize();
    // Without a core, or when UsableRect gives a null rectangle, the window is centred at the
    // bottom of the work area instead.
    const QRect saved = m_core ? UsableRect(m_core->Config().deskLrcRect) : QRect();
    if (saved.isNull()) {
        PlaceAtBottom();
    } else {
        move(saved.topLeft());
    }
    // Ctrl+Alt+U, the keys named in the lock notice; it is registered even while the window is
    // unlocked.
    m_hotKeys->Register(kDesktopLrcUnlockHotKey, Qt::ControlModifier | Qt::AltModifier, Qt::Key_U);
    if (m_core)
        m_core->AddListener(this);
    // A forced draw, so the first line is built even though nothing has been drawn yet.
    DrawForPosition(true);
    return true;
}

void CQvDesktopLrcDlg::SetDocument(CLrcDocument *document) {
    m_document = document;
    // Resetting the position keeps a later unforced tick at the old time from being skipped.
    m_lastPosition = -1;
    DrawForPosition(true);
}

// The font, the outline colour and the scheme's gradients.
void CQvDesktopLrcDlg::ReadSettings() {
    // The defaults (this face, size 48, bold) also apply when there is no core or the
    // configuration leaves the face empty.
    QString face = QStringLiteral("幼圆");
    int size = 48;
    bool bold = true, italic = false;
    if (m_core) {
        const AppConfig &config = m_core->Config();
        if (!config.deskLrcFont.isEmpty())
            face = config.deskLrcFont;
        size = config.deskLrcFontSize > 0 ? config.deskLrcFontSize : 48;
        bold = config.deskLrcBold != 0;
        italic = config.deskLrcItalic != 0;
        // Without a core, the outline colour and scheme keep whatever they held before.
        m_outlineColour = ColorRefToQColor(config.deskLrcBorderColor).rgb();
        m_scheme = config.deskLrcSkin;
    }
    const QFont *font = GetFont(face, size, bold, italic, false);
    m_font = font ? *font : *GetFallbackFont();
    // An empty or invalid stored scheme falls back to "A", which keeps the bitmap path inside the
    // desklrc folder.
    if (!IsSchemeName(m_scheme))
        m_scheme = QStringLiteral("A");
    // A missing bitmap gives an empty gradient, which GradientColourAt turns into white.
    m_unplayed = ReadLrcGradient(SchemeBitmap(m_scheme, 1));
    m_played = ReadLrcGradient(SchemeBitmap(m_scheme, 2));
    if (m_toolBar)
        m_toolBar->Reflect(m_core ? m_core->PlayState() : 0, m_scheme);
}

// As wide as most of the screen, as high as a line of the font.
void CQvDesktopLrcDlg::ApplySize() {
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int width = screen ? int(kWidthShare * screen->geometry().width()) : 900;
    // Example: a font height of 64 gives a window 86 pixels tall.
    const int height = QFontMetrics(m_font).height() + 2 * kTextInset;
    if (size() != QSize(width, height))
        resize(width, height);
}

// Centred on the work area, its bottom on the work area's bottom.
void CQvDesktopLrcDlg::PlaceAtBottom() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // QRect's bottom is inclusive, hence the +1. For a work area with rows 0 to 1039 and an
    // 86-pixel window, y is 954.
    move(work.left() + (work.width() - width()) / 2, work.bottom() + 1 - height());
}

QString CQvDesktopLrcDlg::FallbackText() const {
    const MusicEntry *entry = m_core ? m_core->Queue().Current() : nullptr;
    // Shows the current queue entry's display name, or the product name when nothing is queued.
    return entry ? entry->DisplayName() : ProductName();
}

void CQvDesktopLrcDlg::Refresh() {
    DrawForPosition(true);
}

void CQvDesktopLrcDlg::DrawForPosition(bool force) {
    CMediaCoreController *engine = m_core ? m_core->Engine() : nullptr;
    if (!engine) {
        DrawLine(FallbackText(), 0, force);
        return;
    }
    ShowPosition(engine->GetPosition(), force);
}

// The lyric's current line with its sweep, or (no lyric, or before its
// first line) the track's name.
void CQvDesktopLrcDlg::ShowPosition(double seconds, bool force) {
    if (!m_document || m_document->LineCount() == 0) {
        DrawLine(FallbackText(), 0, force);
        return;
    }
    // An unforced call within 1e-6 s of the last drawn position does nothing at all.
    if (!force && std::abs(seconds - m_lastPosition) <= kSameValue)
        return;
    m_lastPosition = seconds;
    // A negative line index means playback is before the first timed line, so the track name is
    // shown instead.
    if (m_document->SetPosition(seconds) < 0) {
        DrawLine(FallbackText(), 0, force);
        return;
    }
    const QString text = m_document->GetText(0);
    const QFontMetricsF metrics(m_font);
    // The document measures the sweep in pixels: the callback returns the advance of the line's
    // first length characters in the window's font.
    const double progress = m_document->GetSweepProgress(
        [&](int length) { return metrics.horizontalAdvance(text.left(length)); });
    DrawLine(text, progress, force);
}

void CQvDesktopLrcDlg::DrawLine(const QString &text, double progress, bool force) {
    // A text counts as unchanged only after something has been rendered, so the first call always
    // builds the images.
    const bool sameText = !force && m_renderCount > 0 && text == m_text;
    if (sameText && std::abs(progress - m_progress) < kSameValue)
        return;
    if (!sameText) {
        // The expensive part (text, blur, shape) runs only for a new text.
        m_text = text;
        // The mask is elided to the window width minus both insets, so a long line ends in an
        // ellipsis instead of overflowing.
        m_mask = MakeLrcTextMask(text, m_font, width() - 2 * kTextInset);
        m_outline =
            MakeLrcOutline(m_mask, m_outlineColour, kGlowRadius, kOutlinePad, kGlowStrength);
        ++m_renderCount;
        // The shape comes from the new outline, so it must follow MakeLrcOutline; the full
        // colouring pass then starts from the new progress.
        UpdateShape();
        m_progress = progress;
        ColourLrcMask(m_mask, m_unplayed, m_played, progress, m_textImage);
        ++m_colourCount;
        update();
        return;
    }
    // The same line further on: only the columns the sweep crossed change.
    const int before = SweptColumns(m_mask.width(), m_progress);
    const int now = SweptColumns(m_mask.width(), progress);
    m_progress = progress;
    if (before == now)
        return;
    // The min and max also cover a sweep that moves backwards after a seek or a wheel shift.
    const int first = std::min(before, now);
    const int end = std::max(before, now);
    ColourLrcMask(m_mask, m_unplayed, m_played, progress, m_textImage, first, end);
    ++m_colourCount;
    const QPoint origin = TextOrigin(m_textImage);
    // The repaint rectangle is offset by TextOrigin so it matches where paintEvent draws
    // m_textImage.
    update(QRect(origin.x() + first, origin.y(), end - first, m_textImage.height()));
}

// Where transparency cannot show, only the glyphs and their outline (or,
// while hovered, the whole window with its background) are drawn.
void CQvDesktopLrcDlg::UpdateShape() {
    // With compositing, the translucent pixels show as they are, so any earlier mask is dropped.
    if (DesktopCompositingActive()) {
        clearMask();
        return;
    }
    if (m_hover) {
        // The background's own outline (its rounded corners).
        QRegion shape;
        if (Layout())
            shape = BuildWindowRegion(
                Layout()->bgItems,
                [](const CBackgroundItem &item) -> const QImage * {
                    CSkinImage *image = GetImage(item.path, item.persist);
                    return image ? &image->image : nullptr;
                },
                width(), height());
        if (shape.isEmpty())
            clearMask();
        else
            setMask(shape);
        return;
    }
    // Without compositing, the window is cut to the outline's pixels at or above alpha 48, moved
    // to where the outline is painted.
    QRegion shape = LrcShapeRegion(m_outline, kShapeMinAlpha).translated(TextOrigin(m_outline));
    // An empty mask would show the whole window.
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1);
    setMask(shape);
}

QPoint CQvDesktopLrcDlg::TextOrigin(const QImage &image) const {
    // Centred in the window; odd differences in size round toward the top-left.
    return QPoint((width() - image.width()) / 2, (height() - image.height()) / 2);
}

void CQvDesktopLrcDlg::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Source mode replaces the pixels with transparency rather than blending onto them; painting
    // then switches back to blending for the background, the outline and the coloured text on top.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_hover)
        PaintBackground(painter);
    if (!m_outline.isNull())
        painter.drawImage(TextOrigin(m_outline), m_outline);
    if (!m_textImage.isNull())
        painter.drawImage(TextOrigin(m_textImage), m_textImage);
}

void CQvDesktopLrcDlg::ArrangeComponents(bool first, bool) {
    // The first arrangement is skipped because Init draws afterwards, and that draw also makes the
    // shape.
    if (first)
        return;
    // A skin switch clears the window's shape: make it again. The tool bar
    // hears of skins and hues only from here; its layout must be read again
    // before it paints with the new skin.
    UpdateShape();
    if (m_toolBar)
        m_toolBar->ApplyLayout();
}

void CQvDesktopLrcDlg::OnPlayTick() {
    // Only a visible window redraws while playing; the unforced draw skips ticks that leave the
    // position unchanged.
    if (isVisible() && m_core && m_core->PlayState() == kPlayPlaying)
        DrawForPosition(false);
}

void CQvDesktopLrcDlg::OnPlayState(int state) {
    if (m_toolBar)
        m_toolBar->Reflect(state, m_scheme);
    // The states from kPlayOpened to kPlaySeeking are drawn at the engine's position; every other
    // state shows the track name with no sweep.
    if (state >= kPlayOpened && state <= kPlaySeeking)
        DrawForPosition(true);
    else
        DrawLine(FallbackText(), 0, false);
}

void CQvDesktopLrcDlg::OnLyricLoading(const MusicEntry *entry) {
    // The track's name is shown while its lyric loads; a null entry leaves the line as it is.
    if (entry)
        DrawLine(entry->DisplayName(), 0, false);
}

void CQvDesktopLrcDlg::OnSettingsChanged() {
    ReadSettings();
    ApplySize();
    // Forced, so the same text and progress are rebuilt with the new font, size and colours.
    DrawLine(m_text, m_progress, true);
}

void CQvDesktopLrcDlg::SetScheme(const QString &name) {
    if (!IsSchemeName(name))
        return;
    m_scheme = name;
    if (m_core)
        m_core->Config().deskLrcSkin = name;
    ReadSettings();
    // The same line at the remembered progress, in the new colours.
    ColourLrcMask(m_mask, m_unplayed, m_played, m_progress, m_textImage);
    ++m_colourCount;
    update();
}

// ---- mouse, hover, lock -------------------------------------------------------

void CQvDesktopLrcDlg::enterEvent(QEnterEvent *event) {
    CAbstractMusicEventDialog::enterEvent(event);
    // A locked window never shows the hover background or the tool bar.
    if (!m_locked)
        StartHover();
}

void CQvDesktopLrcDlg::leaveEvent(QEvent *event) {
    CAbstractMusicEventDialog::leaveEvent(event);
    // Hiding is delayed so the pointer can cross to the tool bar, whose hovered signal stops the
    // timer.
    if (m_hover)
        m_hideTimer.start(kHideDelayMs, this);
}

void CQvDesktopLrcDlg::StartHover() {
    m_hideTimer.stop();
    if (!m_toolBar) {
        // The tool bar is made on the first hover. If its layout fails to load, it is deleted and
        // tried again on the next hover.
        m_toolBar = new CQvDesktopLrcToolDlg(this);
        if (!m_toolBar->Init()) {
            delete m_toolBar;
            m_toolBar = nullptr;
        } else {
            connect(m_toolBar, &CQvDesktopLrcToolDlg::command, this,
                    &CQvDesktopLrcDlg::OnToolCommand);
            // Entering the tool bar keeps the hover; leaving it while hovering starts the same
            // delay as leaving the lyrics.
            connect(m_toolBar, &CQvDesktopLrcToolDlg::hovered, this, [this](bool inside) {
                if (inside)
                    m_hideTimer.stop();
                else if (m_hover)
                    m_hideTimer.start(kHideDelayMs, this);
            });
        }
    }
    if (m_toolBar) {
        // The tool bar is refreshed each time it is shown, since it hears of play-state changes
        // only while it exists.
        m_toolBar->Reflect(m_core ? m_core->PlayState() : 0, m_scheme);
        m_toolBar->show();
        m_toolBar->raise();
    }
    // Shape and repaint happen only when the hover state actually changes.
    if (!m_hover) {
        m_hover = true;
        UpdateShape();
        update();
    }
}

void CQvDesktopLrcDlg::EndHover() {
    m_hideTimer.stop();
    if (m_toolBar)
        m_toolBar->hide();
    if (m_hover) {
        m_hover = false;
        UpdateShape();
        update();
    }
}

void CQvDesktopLrcDlg::timerEvent(QTimerEvent *event) {
    // Timers other than the hide timer go to the base class.
    if (event->timerId() != m_hideTimer.timerId())
        return CAbstractMusicEventDialog::timerEvent(event);
    EndHover();
}

void CQvDesktopLrcDlg::wheelEvent(QWheelEvent *event) {
    if (m_locked || !m_document || m_document->LineCount() == 0)
        return;
    // Only the sign of the vertical wheel delta is used, so each wheel event shifts the lyric by
    // 0.5 s, however far the wheel turned.
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    // Toward the user (down) the lyric comes earlier, as in the lyric window.
    m_document->Shift(steps < 0 ? -kWheelShiftSec : kWheelShiftSec);
    DrawForPosition(true);
}

void CQvDesktopLrcDlg::contextMenuEvent(QContextMenuEvent *event) {
    // Without a context-menu handler, or while locked, a right click does nothing.
    if (!m_locked && m_handlers.contextMenu)
        m_handlers.contextMenu(event->globalPos());
}

void CQvDesktopLrcDlg::Lock() {
    EndHover();
    if (!m_locked) {
        m_locked = true;
        const bool visible = isVisible();
        // Changing a window flag hides the widget in Qt, so a window that was visible is shown
        // again.
        setWindowFlag(Qt::WindowTransparentForInput, true);
        if (visible)
            show();
    }
    // The notice is shown on every call, even when the window was already locked.
    if (m_handlers.notice)
        m_handlers.notice(
            QStringLiteral("锁定提示"),
            QStringLiteral("右键点击此图标或者使用快捷键CTRL + ALT + U 来解除锁定桌面歌词。"));
}

void CQvDesktopLrcDlg::Unlock() {
    if (!m_locked)
        return;
    m_locked = false;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowTransparentForInput, false);
    if (visible)
        show();
}

void CQvDesktopLrcDlg::OnToolCommand(const QString &id) {
    if (id.startsWith(QLatin1String("deskLrcSkin"))) {
        // 11 is the length of "deskLrcSkin"; SetScheme checks the rest of the id.
        SetScheme(id.mid(11));
        return;
    }
    if (id == QLatin1String("lock")) {
        Lock();
        return;
    }
    if (id == QLatin1String("set")) {
        EndHover();
        if (m_handlers.settings)
            m_handlers.settings();
        return;
    }
    // resume and close end the hover first, then hand over to the owner's handlers.
    if (id == QLatin1String("resume") || id == QLatin1String("close")) {
        EndHover();
        const auto &handler = id == QLatin1String("resume") ? m_handlers.resume : m_handlers.close;
        if (handler)
            handler();
        return;
    }
    // The playback buttons need a core; without one they are ignored.
    if (!m_core)
        return;
    if (id == QLatin1String("play") || id == QLatin1String("pause"))
        m_core->PlayPause();
    else if (id == QLatin1String("stop"))
        m_core->Stop();
    else if (id == QLatin1String("previous"))
        m_core->Previous();
    else if (id == QLatin1String("next"))
        m_core->Next();
}

void CQvDesktopLrcDlg::hideEvent(QHideEvent *event) {
    // A hidden window has no hover: it comes back without its background.
    EndHover();
    CAbstractMusicEventDialog::hideEvent(event);
}

void CQvDesktopLrcDlg::showEvent(QShowEvent *event) {
    // StoreRect writes the geometry back only after the window has been shown once, so an unplaced
    // window does not overwrite the saved rectangle.
    m_placed = true;
    CAbstractMusicEventDialog::showEvent(event);
}

void CQvDesktopLrcDlg::closeEvent(QCloseEvent *event) {
    // The window manager's close: lyrics off, like the lyric button.
    event->ignore();
    if (m_handlers.close)
        m_handlers.close();
}

void CQvDesktopLrcDlg::StoreRect() {
    // The rectangle is written into the configuration only when there is a core and the window has
    // been shown.
    if (m_core && m_placed)
        m_core->Config().deskLrcRect = ToConfigRect(geometry());
}
