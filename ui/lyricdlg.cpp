/*
 * Shows the lyric window: the current track's lyric document scrolled, or swept in karaoke style,
 * with drag-to-seek, time shifting by the wheel, a context menu, and an only-content mode that
 * cuts the window to the text. After a successful Init, CLyricDlg listens to the player core.
 * OnPlayTick feeds the display position, OnPlayState clears the document when a track starts, and
 * OnLyricReady loads a lyric file. The inner Area paints every frame through PaintLyricFrame with
 * the m_look that ReadLook builds, and turns mouse input into BeginDrag, DragTo and EndDrag. Ticks
 * and dragging share m_displayPosition, and ticks are ignored while a drag runs. Menu choices and
 * the top and desk buttons all go through OnCommand.
 */
#include "ui/lyricdlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "lyrics/lrcindex.h"
#include "platform/messagebox.h"
#include "platform/reveal.h"
#include "skin/style.h"
#include "skin/stylebutton.h"
#include "skin/stylepopupmenu.h"

#include <QBitmap>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Time differences at or below this are treated as no change.
constexpr double kTimeEpsilon = 1e-6;
constexpr int kTimeLabelHeight = 12;
// One wheel notch or menu step moves the lyrics by this many seconds.
constexpr double kShiftStepSec = 0.5;
// Past this sweep the whole rest of the line is lit, so the highlight never
// stops a few pixels short of the line's end.
constexpr double kFullSweep = 0.98;

const QString kDefaultFace = QStringLiteral("新宋体");

// The encodings of the menu, in its order.
constexpr struct {
    // The same table builds the encoding submenu and maps a chosen command to a code page in
    // OnCommand; code page 0 is the system default entry.
    int command;
    int codePage;
    const char *label;
} kEncodings[] = {
    {kLrcMenuCodePageDefault, 0, "系统默认"},
    {kLrcMenuCodePageGbk, 936, "简体中文"},
    {kLrcMenuCodePageBig5, 950, "繁体中文"},
    {kLrcMenuCodePageKorean, 949, "韩文"},
    {kLrcMenuCodePageJapanese, 932, "日文(Shift-JIS)"},
    {kLrcMenuCodePageUtf8, 65001, "UTF-8"},
};

MenuItemInfo Item(int id, const char *text, bool enabled = true, bool checked = false) {
    MenuItemInfo item;
    item.id = id;
    item.text = QString::fromUtf8(text);
    item.enabled = enabled;
    item.checked = checked;
    return item;
}

MenuItemInfo Separator() {
    MenuItemInfo item;
    item.separator = true;
    return item;
}

MenuItemInfo SubMenu(const char *text, std::vector<MenuItemInfo> items) {
    MenuItemInfo item;
    item.text = QString::fromUtf8(text);
    item.submenu = std::move(items);
    return item;
}

// The line runs across the middle row, where the current lyric line sits. The time label is
// right-aligned just below it, and negative positions show as 00:00. For example, 125.7 shows
// "02:05".
void DrawDragMarker(QPainter &painter, const QRect &area, const LyricAreaLook &look,
                    double position) {
    const int middle = area.top() + area.height() / 2;
    painter.setPen(QPen(look.textColor, 1));
    painter.drawLine(area.left(), middle, area.right(), middle);
    const int seconds = std::max(0, static_cast<int>(position));
    painter.setFont(look.labelFont);
    painter.drawText(QRect(area.left(), middle + 1, area.width(), kTimeLabelHeight),
                     Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                     QString::asprintf("%02d:%02d", seconds / 60, seconds % 60));
}

}  // namespace

// The height is kept at least 1, since the row count in PaintLyricFrame and the step in DragTo
// divide by it.
int LyricAreaLook::LineHeight() const {
    return std::max(1, QFontMetrics(font).height() + rowGap);
}

// For example, lineLeft 50, width 200 and sweep 0.5 give 150, while a sweep of 0.99 gives
// areaRight.
int KaraokeHighlightRight(int lineLeft, int textWidth, double sweep, int areaRight) {
    if (sweep > kFullSweep)
        return areaRight;
    return lineLeft + static_cast<int>(textWidth * sweep);
}

// Lines sit in rows of one line height, the current one at place n / 2 of
// the n + 1 rows the area holds; the rows move up by the current line's
// progress, so the text scrolls one row per line duration.
void PaintLyricFrame(QPainter &painter, const QRect &area, const LyricAreaLook &look,
                     CLrcDocument &document, const LyricFrame &frame) {
    if (look.backgroundColor.isValid())
        painter.fillRect(area, look.backgroundColor);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setFont(look.font);
    const QFontMetrics metrics(look.font);
    const int h = look.LineHeight();
    // The ceiling of height over h: 100 pixels with h 22 gives 5. The loop draws n + 1 rows,
    // because the scroll offset uncovers one more at the bottom.
    const int n = (area.height() + h - 1) / h;
    const bool hasLines = document.LineCount() > 0;
    if (hasLines) {
        // The document is moved to the frame's position first; progress, sweep and the lines
        // returned all depend on it.
        document.SetPosition(frame.position);
        // The loop below reads entries 0 to n from this list.
        const QStringList lines = document.GetLines(n);
        // With progress 0.5 and h 20, every row sits 10 pixels higher.
        const int firstTop = area.top() - static_cast<int>(document.GetLineProgress() * h);
        for (int i = 0; i <= n; ++i) {
            const QString &text = lines[i];
            if (text.isEmpty())
                continue;
            const int top = firstTop + i * h;
            const int width = metrics.horizontalAdvance(text);
            const QPoint baseline(area.left() + (area.width() - width) / 2, top + metrics.ascent());
            // With n 5, the current line is row 2.
            const bool current = i == n / 2;
            // In karaoke mode the current line is first drawn in the plain colour; the highlight
            // is then drawn over it, clipped to the swept part.
            painter.setPen(current && !frame.karaoke ? look.highlightColor : look.textColor);
            painter.drawText(baseline, text);
            if (!current || !frame.karaoke)
                continue;
            // The sweep is measured in pixels, by the width of each prefix of the line.
            const double sweep = document.GetSweepProgress(
                [&](int length) { return metrics.horizontalAdvance(text.left(length)); });
            const int right = KaraokeHighlightRight(baseline.x(), width, sweep, area.right() + 1);
            painter.save();
            // The highlight pass is clipped to the span from the line's left edge to right.
            painter.setClipRect(QRect(baseline.x(), top, right - baseline.x(), h),
                                Qt::IntersectClip);
            painter.setPen(look.highlightColor);
            painter.drawText(baseline, text);
            painter.restore();
        }
    }
    if (frame.dragging)
        DrawDragMarker(painter, area, look, frame.position);
    painter.restore();
    // The shadows are skipped in only-content mode, since they would end up inside the cut-out
    // shape.
    if (!frame.onlyContent) {
        if (look.shadowTop)
            DrawImage(painter, *look.shadowTop,
                      QRect(area.left(), area.top(), area.width(), look.shadowTop->Height()), true);
        if (look.shadowDown)
            DrawImage(painter, *look.shadowDown,
                      QRect(area.left(), area.bottom() + 1 - look.shadowDown->Height(),
                            area.width(), look.shadowDown->Height()),
                      true);
    }
    // With no lines, the message sits on the middle row, elided with a 4-pixel margin on each
    // side. For example, n 5 and h 20 put the row 40 pixels below the top.
    if (!hasLines) {
        painter.setFont(look.font);
        painter.setPen(look.textColor);
        const QRect row(area.left(), area.top() + h * (n - 1) / 2, area.width(), h);
        const QString text =
            metrics.elidedText(frame.message, Qt::ElideRight, std::max(0, area.width() - 8));
        painter.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

// The lyric area: draws the frames and turns mouse input into dragging.
class CLyricDlg::Area : public QWidget {
public:
    explicit Area(CLyricDlg *dialog) : QWidget(dialog), m_dialog(dialog) {
        setCursor(Qt::OpenHandCursor);
    }
    const QImage &LastFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *) override {
        // Without a core the frame uses scroll mode with the full window.
        const AppConfig *config = m_dialog->m_core ? &m_dialog->m_core->Config() : nullptr;
        LyricFrame frame;
        frame.position = m_dialog->m_displayPosition;
        frame.karaoke = config && config->lrcMode == 1;
        frame.onlyContent = config && config->lrcOnlyContent;
        frame.dragging = m_dialog->m_dragging;
        frame.message = m_dialog->m_message;
        if (!frame.onlyContent) {
            QPainter painter(this);
            PaintLyricFrame(painter, rect(), m_dialog->m_look, m_dialog->m_document, frame);
            return;
        }
        // Only the text shows: the frame is kept to cut the window to it.
        m_frame = QImage(size(), QImage::Format_RGB32);
        // The fill uses the same colour UpdateOnlyContentMask takes as its key, so the empty parts
        // of the frame match it.
        m_frame.fill(m_dialog->m_look.backgroundColor.isValid() ? m_dialog->m_look.backgroundColor
                                                                : QColor(Qt::black));
        {
            QPainter painter(&m_frame);
            PaintLyricFrame(painter, rect(), m_dialog->m_look, m_dialog->m_document, frame);
        }
        QPainter(this).drawImage(0, 0, m_frame);
        // The mask is set later from the event loop rather than inside this paint;
        // UpdateOnlyContentMask reads the frame kept here.
        QMetaObject::invokeMethod(
            m_dialog, [d = m_dialog] { d->UpdateOnlyContentMask(); }, Qt::QueuedConnection);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Other buttons are ignored, so the event goes on to the dialog.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_dialog->BeginDrag(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (m_dialog->m_dragging)
            m_dialog->DragTo(event->position().toPoint());
        else
            event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && m_dialog->m_dragging)
            m_dialog->EndDrag();
        else
            event->ignore();
    }
    void wheelEvent(QWheelEvent *event) override { m_dialog->Wheel(event->angleDelta().y()); }

private:
    CLyricDlg *m_dialog;
    QImage m_frame;  // the last frame, in only-content mode
};

// The window uses skin layout 106. Until a track or lyric gives a message, the product name is
// shown.
CLyricDlg::CLyricDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(106, parentWindow),
      m_core(core),
      m_mainWindow(parentWindow),
      m_message(ProductName()),
      m_area(new Area(this)) {
    for (const char *id : {"title", "close", "top", "desk"})
        m_buttons.Add(QString::fromLatin1(id), this);
    connect(Button("close"), &CStyleButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
        else
            hide();
    });
    // The top and desk buttons run the same commands as the menu, so both stay in step.
    connect(Button("top"), &CStyleButton::clicked, this, [this] { OnCommand(kLrcMenuOnTop); });
    connect(Button("desk"), &CStyleButton::clicked, this,
            [this] { OnCommand(kLrcMenuDesktopLyrics); });
    // Layout() is still empty here, so no shadows are read; ArrangeComponents reads the look again
    // on its first call.
    ReadLook();
}

CLyricDlg::~CLyricDlg() {
    // Stops the core from calling back into a destroyed window.
    if (m_core)
        m_core->RemoveListener(this);
}

CStyleButton *CLyricDlg::Button(const QString &id) const {
    return m_buttons.Find(id);
}

bool CLyricDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    if (m_core)
        m_core->AddListener(this);
    OnSettingsChanged();
    return true;
}

void CLyricDlg::SetMessageText(const QString &text) {
    m_message = text;
    m_area->update();
}

void CLyricDlg::ArrangeComponents(bool first, bool restyle) {
    m_buttons.BindAll(*this, first || restyle);
    // Without an "lrcComp" component, the area takes a fixed margin inside the window.
    if (!BindComponent(m_area, QStringLiteral("lrcComp"), QSize(200, 100)))
        m_area->setGeometry(rect().adjusted(12, 34, -12, -12));
    if (first || restyle)
        ReadLook();
    RefreshButtons();
    ApplyOnlyContent();
}

void CLyricDlg::RefreshButtons() {
    const bool desktop = DesktopLyricsShown();
    // The on-top button is disabled while desktop lyrics show; OnCommand refuses the same toggle.
    Button("desk")->SetChecked(desktop);
    Button("top")->SetChecked(m_core && m_core->Config().lrcOnTop != 0);
    Button("top")->setEnabled(!desktop);
}

void CLyricDlg::OnPlayTick() {
    if (!isVisible() || !m_core || !m_core->Engine())
        return;
    CMediaCoreController *engine = m_core->Engine();
    // The position follows the engine only while playing; the length is taken on every tick.
    if (m_core->PlayState() == kPlayPlaying)
        SetDisplayPosition(engine->GetPosition());
    const double length = engine->GetDuration();
    m_trackLength = length > 0 ? length : 0;
}

void CLyricDlg::SetDisplayPosition(double seconds) {
    // Ticks do not override a drag in progress. Tiny changes skip a repaint, and without lines
    // nothing scrolls.
    if (m_dragging || std::abs(seconds - m_displayPosition) <= kTimeEpsilon || !HasLines())
        return;
    m_displayPosition = seconds;
    m_area->update();
}

void CLyricDlg::OnSettingsChanged() {
    ReadLook();
    RefreshButtons();
    ApplyOnTop();
    ApplyOnlyContent();
}

void CLyricDlg::OnPlayState(int state) {
    // The user is asked about unsaved edits before Clear discards them.
    if (state == kPlayStarting) {
        AskToSaveModified();
        m_document.Clear();
        m_trackCurrent = true;
        const MusicEntry *entry = CurrentMusic();
        SetMessageText(entry ? entry->DisplayName() : ProductName());
        emit documentChanged();
    } else if (state == kPlayStopped || state == kPlayFailed) {
        // Clearing m_trackCurrent makes a late OnLyricReady for the stopped track do nothing.
        m_trackCurrent = false;
        m_displayPosition = 0;
        m_area->update();
    }
}

void CLyricDlg::OnLyricLoading(const MusicEntry *entry) {
    if (entry)
        m_message = entry->DisplayName();
    // Reporting stays off until a lyric with lines has loaded.
    m_reportAllowed = false;
    m_area->update();
}

void CLyricDlg::OnLyricReady(const QString &lyricPath) {
    // A lyric arriving when no track is current is dropped.
    if (!m_trackCurrent)
        return;
    m_displayPosition = 0;
    LoadLyric(lyricPath);
    m_reportAllowed = HasLines();
}

void CLyricDlg::LoadLyric(const QString &path) {
    // The path is kept, so a change of encoding or a restore can load the file again.
    m_lyricPath = path;
    m_document.Load(path, m_codePage);
    m_area->update();
    emit documentChanged();
}

void CLyricDlg::ReloadLyric() {
    if (!m_lyricPath.isEmpty())
        LoadLyric(m_lyricPath);
}

void CLyricDlg::SetCodePage(int codePage) {
    // A new encoding takes effect by reloading the current file with it.
    m_codePage = codePage;
    ReloadLyric();
}

void CLyricDlg::AskToSaveModified() {
    if (!m_document.IsModified())
        return;
    const MessageAnswer answer =
        ShowMessage(QStringLiteral("歌词已被修改，是否保存？"), QStringLiteral("保存歌词"),
                    MessageIcon::Information, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes)
        m_document.Save();
}

const MusicEntry *CLyricDlg::CurrentMusic() const {
    return m_core ? m_core->Queue().Current() : nullptr;
}

bool CLyricDlg::DesktopLyricsShown() const {
    // An unset callback counts as not shown.
    return m_desktop.shown && m_desktop.shown();
}

// --- drag to seek and the wheel

void CLyricDlg::BeginDrag(const QPoint &point) {
    m_dragging = true;
    // The start position lets EndDrag skip a seek when the drag changed nothing.
    m_dragStart = m_displayPosition;
    m_lastMouse = point;
    m_area->setCursor(Qt::ClosedHandCursor);
    m_area->update();
}

// Dragging down moves back in time, one line per line height.
void CLyricDlg::DragTo(const QPoint &point) {
    // Dragging needs lines and a known track length, which bound the position.
    if (!m_dragging || !HasLines() || m_trackLength <= kTimeEpsilon)
        return;
    // Movement is measured from the previous mouse event, so each call adds only its own step.
    const int dy = point.y() - m_lastMouse.y();
    m_lastMouse = point;
    if (dy == 0)
        return;
    // Positioning the document first makes GetLineDuration refer to the line now shown.
    m_document.SetPosition(m_displayPosition);
    const double moved =
        m_displayPosition - m_document.GetLineDuration() * dy / m_look.LineHeight();
    m_displayPosition = std::clamp(moved, 0.0, m_trackLength);
    m_area->update();
}

void CLyricDlg::EndDrag() {
    if (!m_dragging)
        return;
    m_dragging = false;
    m_area->setCursor(Qt::OpenHandCursor);
    m_area->update();
    // The engine is asked to seek only when the position moved by more than the epsilon.
    if (!HasLines() || m_trackLength <= kTimeEpsilon ||
        std::abs(m_displayPosition - m_dragStart) <= kTimeEpsilon || !m_core || !m_core->Engine())
        return;
    m_core->Engine()->SetPosition(m_displayPosition);
    // Seeking also resumes a paused track, unless the user stopped it.
    if (!m_core->StoppedByUser())
        m_core->Engine()->Play();
}

void CLyricDlg::Wheel(int delta) {
    if (!HasLines())
        return;
    // A zero or downward wheel delta shifts the lyrics by -0.5 seconds, any other by +0.5.
    m_document.Shift(delta <= 0 ? -kShiftStepSec : kShiftStepSec);
    m_area->update();
    emit documentChanged();
}

// --- the context menu

QString CLyricDlg::UnavailableTip(int command) {
    // Only these commands get a tooltip; an empty text means no tooltip.
    switch (command) {
        case kLrcMenuUpload:
        case kLrcMenuReport:
        case kLrcMenuSearch:
        case kLrcMenuRefresh:
            return QStringLiteral("需要在线歌词服务，暂不可用");
        case kLrcMenuSettings:
            return QStringLiteral("设置窗口暂不可用");
        default:
            return {};
    }
}

std::vector<MenuItemInfo> CLyricDlg::ContextMenuItems() const {
    const AppConfig *config = m_core ? &m_core->Config() : nullptr;
    const bool desktop = DesktopLyricsShown();
    const bool locked = m_desktop.locked && m_desktop.locked();
    const int mode = config ? config->lrcMode : 0;
    std::vector<MenuItemInfo> encodings;
    // The entry whose code page matches m_codePage is shown checked.
    for (const auto &e : kEncodings)
        encodings.push_back(Item(e.command, e.label, true, m_codePage == e.codePage));
    // Entries that need the online service stay greyed (with a tip) until
    // it exists; the settings entry while no settings window is set.
    std::vector<MenuItemInfo> items = {
        Item(kLrcMenuOnTop, "总在最前", !desktop, config && config->lrcOnTop),
        Separator(),
        Item(kLrcMenuUpload, "上传歌词", false),
        Item(kLrcMenuReport, "纠错歌词", false),
        Item(kLrcMenuSearch, "搜索歌词", false),
        Item(kLrcMenuRefresh, "刷新歌词", false),
        Item(kLrcMenuCopy, "复制歌词", HasLines()),
        Separator(),
        SubMenu("调整歌词", {Item(kLrcMenuEarlier, "前进0.5秒"), Item(kLrcMenuLater, "后退0.5秒"),
                             Separator(), Item(kLrcMenuRestore, "复原歌词")}),
        SubMenu("显示方式", {Item(kLrcMenuScrollMode, "滚动模式", true, mode == 0),
                             Item(kLrcMenuKaraokeMode, "卡拉OK模式", true, mode == 1), Separator(),
                             Item(kLrcMenuOnlyContent, "只显示歌词内容", true,
                                  config && config->lrcOnlyContent)}),
        Item(kLrcMenuDesktopLyrics, "显示桌面歌词", true, desktop),
        Item(kLrcMenuLockDesktopLyrics, "锁定桌面歌词", desktop, locked),
        SubMenu("字符编码", std::move(encodings)),
        Separator(),
        Item(kLrcMenuSettings, "歌词设置", bool(m_openSettings)),
        Item(kLrcMenuAssociate, "关联本地歌词"),
        Item(kLrcMenuOpenFolder, "打开歌词目录", HasLines()),
    };
    return items;
}

void CLyricDlg::contextMenuEvent(QContextMenuEvent *event) {
    ShowContextMenu(event->globalPos());
}

void CLyricDlg::ShowContextMenu(const QPoint &globalPos) {
    auto *menu = new CStylePopupMenu(this);
    // The menu deletes itself when closed, so each call builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(QStringLiteral("歌词设置"));
    menu->Build(ContextMenuItems());
    menu->setToolTipsVisible(true);
    // Tips go only on disabled entries that have one; ids outside this range get none.
    for (int id = kLrcMenuOnTop; id <= kLrcMenuOpenFolder; ++id) {
        const QString tip = UnavailableTip(id);
        if (QAction *action = menu->FindItem(id); action && !action->isEnabled() && !tip.isEmpty())
            action->setToolTip(tip);
    }
    // Submenus keep their own tooltip setting, so each one is switched on separately.
    for (QMenu *sub : menu->findChildren<QMenu *>())
        sub->setToolTipsVisible(true);
    connect(menu, &CStylePopupMenu::commandChosen, this, &CLyricDlg::OnCommand);
    menu->popup(globalPos);
}

void CLyricDlg::OnCommand(int command) {
    AppConfig *config = m_core ? &m_core->Config() : nullptr;
    // Encoding commands are matched first and only change the code page.
    for (const auto &e : kEncodings) {
        if (e.command == command) {
            SetCodePage(e.codePage);
            return;
        }
    }
    switch (command) {
        case kLrcMenuOnTop:
            // The toggle is refused while desktop lyrics show, but the buttons are still
            // refreshed, so a clicked button returns to the actual state.
            if (config && !DesktopLyricsShown()) {
                config->lrcOnTop = config->lrcOnTop ? 0 : 1;
                ApplyOnTop();
            }
            RefreshButtons();
            break;
        case kLrcMenuCopy:
            if (HasLines())
                QGuiApplication::clipboard()->setText(m_document.GetFullText());
            break;
        case kLrcMenuEarlier:
        case kLrcMenuLater:
            m_document.Shift(command == kLrcMenuEarlier ? -kShiftStepSec : kShiftStepSec);
            m_area->update();
            emit documentChanged();
            break;
        case kLrcMenuRestore:
            // Reloading from disk throws away any time shifts made since the file was loaded.
            ReloadLyric();
            break;
        case kLrcMenuScrollMode:
        case kLrcMenuKaraokeMode:
            if (config)
                config->lrcMode = command == kLrcMenuKaraokeMode ? 1 : 0;
            m_area->update();
            break;
        case kLrcMenuOnlyContent:
            if (config)
                config->lrcOnlyContent = config->lrcOnlyContent ? 0 : 1;
            // Besides flipping the setting, this hides or restores the buttons and the window
            // shape.
            ApplyOnlyContent();
            break;
        case kLrcMenuDesktopLyrics:
            if (m_desktop.show)
                m_desktop.show(!DesktopLyricsShown());
            RefreshButtons();
            break;
        case kLrcMenuLockDesktopLyrics:
            // Locking works only while desktop lyrics show, and flips the state the lock query
            // reports.
            if (DesktopLyricsShown() && m_desktop.lock)
                m_desktop.lock(!(m_desktop.locked && m_desktop.locked()));
            break;
        case kLrcMenuSettings:
            if (m_openSettings)
                m_openSettings();
            break;
        case kLrcMenuAssociate:
            AssociateLocalFile();
            break;
        case kLrcMenuOpenFolder:
            if (HasLines())
                RevealFile(m_document.Path());
            break;
        default:
            break;  // the entries that are greyed for now
    }
}

void CLyricDlg::AssociateLocalFile() {
    const MusicEntry *entry = CurrentMusic();
    if (!entry)
        return;
    // A set m_chooseFile replaces the file dialog; an empty path means the user cancelled.
    const QString path =
        m_chooseFile ? m_chooseFile()
                     : QFileDialog::getOpenFileName(this, QStringLiteral("关联本地歌词"), QString(),
                                                    QStringLiteral("歌词文件 (*.lrc)"));
    if (!path.isEmpty() &&
        RegisterLyricFile(*entry, path, m_index ? *m_index : CLrcIndex::Instance()))
        OnLyricReady(path);
}

// --- look and window modes

void CLyricDlg::paintEvent(QPaintEvent *event) {
    // In only-content mode the skin frame is not drawn; the window is filled with the key colour
    // instead.
    if (m_core && m_core->Config().lrcOnlyContent) {
        QPainter painter(this);
        painter.fillRect(
            rect(), m_look.backgroundColor.isValid() ? m_look.backgroundColor : QColor(Qt::black));
        return;
    }
    CAbstractMusicEventDialog::paintEvent(event);
}

// In only-content mode the window is cut to the lyric text: every pixel of
// the background colour is left out, as a colour key would.
void CLyricDlg::UpdateOnlyContentMask() {
    if (!m_core || !m_core->Config().lrcOnlyContent)
        return;
    const QImage &frame = m_area->LastFrame();
    if (frame.isNull())
        return;
    // The key must match the colour Area fills its frame with, or the cut would miss the
    // background.
    const QColor key =
        m_look.backgroundColor.isValid() ? m_look.backgroundColor : QColor(Qt::black);
    QRegion text(QBitmap::fromImage(frame.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    // An empty mask would show the whole window: keep one pixel instead.
    if (text.isEmpty())
        text = QRegion(0, 0, 1, 1);
    // Setting a mask exposes the window again: only a changed one is set,
    // or every frame would paint the next.
    text.translate(m_area->pos());
    // The comparison happens after the shift to the area's offset, because mask() is in window
    // coordinates.
    if (text != mask())
        setMask(text);
}

void CLyricDlg::ApplyOnlyContent() {
    const bool on = m_core && m_core->Config().lrcOnlyContent;
    // In only-content mode the close, top and desk buttons are hidden; leaving it binds them again
    // and restores the skin's window shape.
    if (on) {
        for (const char *id : {"close", "top", "desk"})
            Button(QString::fromLatin1(id))->hide();
    } else {
        m_buttons.BindAll(*this, false);
        if (WindowRegion().isEmpty())
            clearMask();
        else
            setMask(WindowRegion());
    }
    update();
    m_area->update();
}

// Leaving the top also lowers this window below a main window that is kept
// on top itself, so that one is raised again.
void CLyricDlg::ApplyOnTop() {
    const bool onTop = m_core && m_core->Config().lrcOnTop != 0;
    // Nothing is done when the flag already matches, since changing window flags hides the window.
    if (onTop == bool(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    const bool visible = isVisible();
    // setWindowFlag hides a shown window, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        show();
    if (!onTop && m_mainWindow && m_core->Config().onTop)
        m_mainWindow->raise();
}

// The user's lyric settings when the look is customised or the skin has no
// lyric component; otherwise the skin's "lrcComp" style, each value it does
// not give falling back to the settings.
void CLyricDlg::ReadLook() {
    const SkinLyricLook skin = ReadSkinLyricLook();
    const AppConfig *config = m_core ? &m_core->Config() : nullptr;
    const bool useSettings = config && (config->lrcCustomStyle || !skin.hasComponent);
    // For example, a skin without a size and a present config give the configured size; without a
    // config they give 12.
    auto pick = [&](const auto &skinValue, auto setting, auto fallback) {
        if (useSettings)
            return setting;
        return skinValue ? *skinValue : (config ? setting : fallback);
    };
    const QString face = pick(skin.face, config ? config->GetLrcFont() : QString(), kDefaultFace);
    const int size = pick(skin.size, config ? config->GetLrcFontSize() : 12, 12);
    const bool bold = pick(skin.bold, config ? config->GetLrcBold() : false, false);
    const bool italic = pick(skin.italic, config ? config->GetLrcItalic() : false, false);
    const ColorRef text = pick(skin.fontColor, config ? config->GetLrcFontColor() : 0,
                               MakeColorRef(0xD0, 0xD0, 0xD0));
    const ColorRef highlight = pick(skin.highlightColor, config ? config->GetLrcHighLineColor() : 0,
                                    MakeColorRef(0x7F, 0xE0, 0xD6));
    const ColorRef back =
        pick(skin.backColor, config ? config->GetLrcBackColor() : kNoColor, kNoColor);
    const int gap = pick(skin.rowGap, config ? config->GetLrcRowGap() : 0, 0);
    // An empty face, from either source, falls back to the default face.
    const QString usedFace = face.isEmpty() ? kDefaultFace : face;
    const QFont *font = GetFont(usedFace, size > 0 ? size : 12, bold, italic, false);
    // The drag marker's time label always uses size 12, plain, in the same face.
    const QFont *label = GetFont(usedFace, 12, false, false, false);
    m_look.font = font ? *font : *GetFallbackFont();
    m_look.labelFont = label ? *label : *GetFallbackFont();
    m_look.textColor = ColorRefToQColor(text);
    m_look.highlightColor = ColorRefToQColor(highlight);
    // An invalid highlight colour falls back to the text colour, so the current line still draws.
    if (!m_look.highlightColor.isValid())
        m_look.highlightColor = m_look.textColor;
    m_look.backgroundColor = ColorRefToQColor(back);
    m_look.rowGap = std::max(0, gap);
    // The shadows are cleared first, so a layout without "lrcComp" or without them leaves none
    // from an earlier skin.
    m_look.shadowTop = nullptr;
    m_look.shadowDown = nullptr;
    if (Layout())
        if (CComponentInfo *c = FindComponent(Layout(), QStringLiteral("lrcComp"))) {
            m_look.shadowTop = StyleImage(*c, QStringLiteral("shadowTop"));
            m_look.shadowDown = StyleImage(*c, QStringLiteral("shadowDown"));
        }
    m_area->update();
}

QWidget *CLyricDlg::LyricArea() const {
    return m_area;
}
