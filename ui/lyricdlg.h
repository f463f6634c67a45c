#pragma once
// CLyricDlg: the lyric window (layout 106). It owns the lyric of the track
// that plays (the desktop lyrics and the mini player show the same
// document) and draws it in its lyric area: the current line in the middle,
// highlighted (scroll mode) or swept karaoke-style, the text scrolling one
// line per line duration. Dragging the lyric seeks, the wheel shifts its
// times, the context menu holds the lyric commands. A new track shows its
// name until its lyric arrives (OnLyricReady); a lyric that arrives after
// the track stopped is ignored.
//
// User-interface thread only.

#include "lyrics/lrcdocument.h"
#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"

#include <QColor>
#include <QFont>
#include <QPointer>

#include <functional>
#include <vector>

class PlayerCore;
class CLrcIndex;
class CStylePopupMenu;
struct CSkinImage;
struct MenuItemInfo;

// The look the lyric area paints with.
struct LyricAreaLook {
    QFont font;
    QFont labelFont;  // the drag time label
    QColor textColor;
    QColor highlightColor;
    QColor backgroundColor;  // invalid: the window background shows through
    int rowGap = 0;          // pixels between lines
    CSkinImage *shadowTop = nullptr;
    CSkinImage *shadowDown = nullptr;

    int LineHeight() const;
};

// What one frame of the lyric area shows besides the document.
struct LyricFrame {
    double position = 0;  // seconds
    bool karaoke = false;
    bool onlyContent = false;  // no fading edges
    bool dragging = false;
    QString message;  // shown when the document has no lines
};

// Draws one frame of a lyric area (rectangle area of painter's device).
// Sets the document's position.
void PaintLyricFrame(QPainter &painter, const QRect &area, const LyricAreaLook &look,
                     CLrcDocument &document, const LyricFrame &frame);
// How far the current line's highlight reaches from its left edge, in
// pixels, for a line textWidth wide in an area from areaLeft to areaRight:
// the whole rest of the area once the sweep is past 0.98.
int KaraokeHighlightRight(int lineLeft, int textWidth, double sweep, int areaRight);

// Context menu commands of the lyric window.
enum LyricMenuCommand {
    kLrcMenuOnTop = 41001,
    kLrcMenuUpload,
    kLrcMenuReport,
    kLrcMenuSearch,
    kLrcMenuRefresh,
    kLrcMenuCopy,
    kLrcMenuEarlier,  // "前进0.5秒": lines come 0.5 s sooner
    kLrcMenuLater,
    kLrcMenuRestore,
    kLrcMenuScrollMode,
    kLrcMenuKaraokeMode,
    kLrcMenuOnlyContent,
    kLrcMenuDesktopLyrics,
    kLrcMenuLockDesktopLyrics,
    kLrcMenuCodePageDefault,  // then 936, 950, 949, 932, 65001 in this order
    kLrcMenuCodePageGbk,
    kLrcMenuCodePageBig5,
    kLrcMenuCodePageKorean,
    kLrcMenuCodePageJapanese,
    kLrcMenuCodePageUtf8,
    kLrcMenuSettings,
    kLrcMenuAssociate,
    kLrcMenuOpenFolder,
};

// What the lyric window asks of the main window about the desktop lyrics.
struct DesktopLyricsHooks {
    std::function<bool()> shown;
    std::function<void(bool)> show;
    std::function<bool()> locked;
    std::function<void(bool)> lock;
};

class CLyricDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    CLyricDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CLyricDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init(const QRect &restoreRect = QRect());
    void SetMessageText(const QString &text);
    QString MessageText() const { return m_message; }
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    void SetDesktopLyricsHooks(DesktopLyricsHooks hooks) { m_desktop = std::move(hooks); }
    // Opens the settings window at its lyric page ("歌词设置"); the entry is
    // greyed while none is set.
    void SetSettingsOpener(std::function<void()> open) { m_openSettings = std::move(open); }
    // Replaces the file chooser of "关联本地歌词" (tests); it returns the
    // chosen path or an empty string.
    void SetLyricFileChooser(std::function<QString()> chooser) {
        m_chooseFile = std::move(chooser);
    }
    // The index "关联本地歌词" registers in (tests); the process's by default.
    void SetLyricIndex(CLrcIndex *index) { m_index = index; }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override;
    void OnSettingsChanged() override;
    // A new track shows its display name until its lyric comes; a stop
    // ends the track (a lyric arriving later is not loaded).
    void OnPlayState(int state) override;
    void OnLyricLoading(const MusicEntry *entry) override;
    void OnLyricReady(const QString &lyricPath) override;

    // The lyric shown (also read by the desktop lyrics and the mini player).
    CLrcDocument &Document() { return m_document; }
    double DisplayPosition() const { return m_displayPosition; }
    // The play position the drawing follows; ignored while dragging, when
    // unchanged, or without lines.
    void SetDisplayPosition(double seconds);
    double TrackLength() const { return m_trackLength; }
    bool IsDragging() const { return m_dragging; }
    bool TrackCurrent() const { return m_trackCurrent; }
    bool ReportAllowed() const { return m_reportAllowed; }
    int CodePage() const { return m_codePage; }
    QString LyricPath() const { return m_lyricPath; }

    // The context menu as it would open now, and its commands.
    std::vector<MenuItemInfo> ContextMenuItems() const;
    // Opens the context menu (also for the desktop lyrics).
    void ShowContextMenu(const QPoint &globalPos);
    // Why an entry is greyed for now (its feature comes later); empty: none.
    static QString UnavailableTip(int command);
    void OnCommand(int command);

    // Sets the "top" and "desk" buttons from the settings and the desktop
    // lyrics (after either changed elsewhere).
    void RefreshButtons();
    // The button bound to a component id ("close", "top", "desk"), or nullptr.
    CStyleButton *Button(const QString &id) const;
    // The lyric area (the "lrcComp" rectangle) and its look.
    QWidget *LyricArea() const;
    const LyricAreaLook &Look() const { return m_look; }

    // Drag to seek, in lyric area coordinates (the area's mouse handlers
    // call these; tests call them directly).
    void BeginDrag(const QPoint &point);
    void DragTo(const QPoint &point);
    void EndDrag();
    // A wheel turn: delta > 0 is away from the user.
    void Wheel(int delta);

signals:
    // The document was loaded, cleared or shifted.
    void documentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    class Area;
    void ReadLook();
    void ApplyOnTop();
    void ApplyOnlyContent();
    void UpdateOnlyContentMask();
    void LoadLyric(const QString &path);
    void ReloadLyric();
    void SetCodePage(int codePage);
    void AskToSaveModified();
    void AssociateLocalFile();
    bool HasLines() const { return m_document.LineCount() > 0; }
    const MusicEntry *CurrentMusic() const;
    bool DesktopLyricsShown() const;

    PlayerCore *m_core;
    QPointer<QWidget> m_mainWindow;
    CLrcDocument m_document;
    QString m_message;
    double m_displayPosition = 0;
    double m_trackLength = 0;
    bool m_dragging = false;
    double m_dragStart = 0;
    QPoint m_lastMouse;
    QString m_lyricPath;
    int m_codePage = 0;
    bool m_trackCurrent = false;
    bool m_reportAllowed = false;
    std::function<void()> m_onClose;
    std::function<QString()> m_chooseFile;
    CLrcIndex *m_index = nullptr;
    DesktopLyricsHooks m_desktop;
    std::function<void()> m_openSettings;
    CStyleButtonSet m_buttons;
    Area *m_area;
    LyricAreaLook m_look;
};
