#pragma once
// CQvDesktopLrcDlg: the current lyric line floating on the desktop (layout
// 154). A frameless, always-on-top, translucent window about as wide as the
// screen; the line is drawn in the unplayed gradient of the chosen
// desktop-lyric scheme with a soft outline and swept into the played
// gradient as it plays (word by word when the line has word times). When
// the mouse rests on it the skin background and the tool bar
// (CQvDesktopLrcToolDlg, layout 183) appear. Locked, it lets all mouse
// input through to the windows below until Ctrl+Alt+U unlocks it.
//
// It shows the lyric window's document and never loads lyrics itself.
// Where no compositing manager runs, the window is shaped to the glyphs and
// their outline so that the desktop still shows around the text.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"
#include "ui/desklrcimage.h"

#include <QBasicTimer>
#include <QFont>
#include <QImage>

#include <functional>

class CGlobalHotKeys;

// The registration id of Ctrl+Alt+U, which unlocks the desktop lyrics.
constexpr int kDesktopLrcUnlockHotKey = 7;
class CLrcDocument;
class PlayerCore;

// The tool bar over the desktop lyrics: transport buttons, the five
// schemes, settings, lock, back to the lyric window and close. Every
// button reports its component id.
class CQvDesktopLrcToolDlg : public CAbstractLayoutDialog {
    Q_OBJECT

public:
    explicit CQvDesktopLrcToolDlg(QWidget *parentWindow);

    bool Init();
    void ArrangeComponents(bool first, bool restyle) override;
    // Play or pause button by the play state; the scheme's button checked.
    void Reflect(int playState, const QString &scheme);
    CStyleButton *Button(const QString &id) const { return m_buttons.Find(id); }

signals:
    void command(const QString &id);
    void hovered(bool inside);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    CStyleButtonSet m_buttons;
    int m_playState = 0;
    QString m_scheme;
};

class CQvDesktopLrcDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    // core outlives the window (may be null in tests).
    explicit CQvDesktopLrcDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CQvDesktopLrcDlg() override;

    // Builds the window (hidden), sized from the lyric font and placed at
    // the saved rectangle or at the bottom of the work area, and binds
    // Ctrl+Alt+U. False when the layout is missing (the message was shown).
    bool Init();
    // The lyric shown (the lyric window's; may be null). The document must
    // outlive the window or be replaced first.
    void SetDocument(CLrcDocument *document);

    // What the window asks of its owner.
    struct Handlers {
        std::function<void(const QString &title, const QString &text)> notice;
        std::function<void()> resume;  // back to the lyric window
        std::function<void()> close;   // lyrics off, like the lyric button
        std::function<void(const QPoint &globalPos)> contextMenu;
        std::function<void()> settings;  // the settings window's desktop-lyric page
    };
    void SetHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Locking lets the mouse through and tells the user how to unlock.
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }
    bool IsHovered() const { return m_hover; }
    // Chooses a scheme ("A" to "E"), stores it and redraws at once.
    void SetScheme(const QString &name);
    // Draws the line for the player's position now (also without a tick).
    void Refresh();
    // Draws the document's line for a play position; nothing happens when
    // the position is the one drawn last (unless force).
    void ShowPosition(double seconds, bool force = false);
    // Stores the window's rectangle in the settings when it was placed.
    void StoreRect();

    // The images of the last drawing (tests and benchmarks).
    const QString &ShownText() const { return m_text; }
    double ShownProgress() const { return m_progress; }
    const QImage &TextImage() const { return m_textImage; }
    const QImage &OutlineImage() const { return m_outline; }
    int RenderCount() const { return m_renderCount; }
    int ColourCount() const { return m_colourCount; }
    CQvDesktopLrcToolDlg *ToolBar() const { return m_toolBar; }
    // Ctrl+Alt+U, registered under kDesktopLrcUnlockHotKey.
    CGlobalHotKeys *HotKeys() const { return m_hotKeys; }

    void ArrangeComponents(bool first, bool restyle) override;
    void OnPlayTick() override;
    void OnPlayState(int state) override;
    void OnSettingsChanged() override;
    // A new track shows its name until its lyric comes.
    void OnLyricLoading(const MusicEntry *entry) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void ReadSettings();
    void ApplySize();
    void PlaceAtBottom();
    QString FallbackText() const;
    // Draws text at progress: renders the mask and outline when the text
    // changed (or force), then runs the colouring pass.
    void DrawLine(const QString &text, double progress, bool force);
    // The line for the engine's position.
    void DrawForPosition(bool force);
    void UpdateShape();
    QPoint TextOrigin(const QImage &image) const;
    void StartHover();
    void EndHover();
    void OnToolCommand(const QString &id);

    PlayerCore *m_core;
    CLrcDocument *m_document = nullptr;
    Handlers m_handlers;
    CGlobalHotKeys *m_hotKeys;
    CQvDesktopLrcToolDlg *m_toolBar = nullptr;
    QBasicTimer m_hideTimer;  // timer 1

    QFont m_font;
    QRgb m_outlineColour = qRgb(0, 0, 0);
    QString m_scheme = QStringLiteral("A");
    LrcGradient m_unplayed;
    LrcGradient m_played;

    QString m_text;
    double m_progress = 0;
    double m_lastPosition = -1;
    QImage m_mask;       // the line's coverage (Format_Alpha8)
    QImage m_textImage;  // the coloured line
    QImage m_outline;    // larger than the mask by kOutlinePad on every side
    int m_renderCount = 0;
    int m_colourCount = 0;

    bool m_hover = false;
    bool m_locked = false;
    bool m_placed = false;  // shown at least once: its rectangle is worth keeping
};
