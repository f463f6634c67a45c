#pragma once
// CLyricDlg: the lyric window (layout 106). Until lyrics are shown it
// displays one message text in its lyric area, centred, in the lyric look
// (the user's lyric settings or the skin's "lrcComp" style). Its close
// button hands over to the main window (which turns showLrc off); "top"
// keeps the window above others (lrcOnTop); "desk" waits for the desktop
// lyrics and is disabled.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"
#include "skin/stylebutton.h"

#include <QColor>
#include <QFont>

#include <functional>

class PlayerCore;
struct CSkinImage;

// The look the lyric area paints with.
struct LyricAreaLook {
    QFont font;
    QColor textColor;
    QColor backgroundColor;  // invalid: the window background shows through
    CSkinImage *shadowTop = nullptr;
    CSkinImage *shadowDown = nullptr;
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

    void ArrangeComponents(bool first, bool restyle) override;
    void OnSettingsChanged() override;
    // A new track shows its display name until its lyric comes.
    void OnPlayState(int state) override;
    void OnLyricLoading(const MusicEntry *entry) override;

    // The button bound to a component id ("close", "top", "desk"), or nullptr.
    CStyleButton *Button(const QString &id) const;
    // The lyric area (the "lrcComp" rectangle) and its look.
    QWidget *LyricArea() const;
    const LyricAreaLook &Look() const { return m_look; }

private:
    class Area;
    void ReadLook();
    void ApplyOnTop();

    PlayerCore *m_core;
    QString m_message;
    std::function<void()> m_onClose;
    CStyleButtonSet m_buttons;
    Area *m_area;
    LyricAreaLook m_look;
};
