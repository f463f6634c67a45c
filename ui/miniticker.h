#pragma once
// CMiniTicker: the mini player's line of text ("nowPlayingComp"). It shows
// either a plain text (the track's name, or a notice) or, in lyric mode, the
// lyric as a ticker: the current line in the highlight colour moves from
// the centre to the left while it is sung, the lines before it run out on
// the left and the lines after it follow on the right. Style keys: "font",
// "textColor", "highlightTextColor".
//
// User-interface thread only.

#include "skin/layoutvalues.h"
#include "skin/stylecontrol.h"

#include <QFont>
#include <QWidget>

// Where the current lyric line of width lineWidth starts in the area from
// left to right when progress (0 to 1) of it was sung: it is centred at the
// start and moves left as it is sung, but never starts left of the area.
int TickerLineX(int left, int right, int lineWidth, double progress);

class CMiniTicker : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    explicit CMiniTicker(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override { return QSize(); }
    QWidget *Widget() override { return this; }

    // The plain text, shown outside lyric mode.
    void SetText(const QString &text);
    const QString &Text() const { return m_text; }
    void SetLyricMode(bool on);
    bool LyricMode() const { return m_lyricMode; }
    // The three parts of the lyric ticker (the progress goes back to 0). With
    // all three empty the plain text shows even in lyric mode.
    void SetLyric(const QString &before, const QString &current, const QString &after);
    // How far the current line was sung: 0 to 1 of its drawn width.
    void SetProgress(double progress);
    double Progress() const { return m_progress; }
    const QString &CurrentLine() const { return m_current; }
    // Where the current line starts now (lyric mode).
    int CurrentLineX() const;
    int LineWidth(const QString &text) const;
    const QFont &TextFont() const { return m_font; }
    QColor TextColor() const { return m_color; }
    QColor HighlightColor() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool ShowsLyric() const;

    QFont m_font;
    QColor m_color = Qt::white;
    QColor m_highlight = Qt::cyan;
    QString m_text;
    bool m_lyricMode = false;
    QString m_before, m_current, m_after;
    double m_progress = 0;
};
