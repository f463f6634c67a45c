#pragma once
// CStyleMirrorTextBox: one line of text over the "background" image, at
// "textPos" in "font" and "textColor", with a reflection below it (the text
// turned upside down, opacity "startAlpha" on its first row falling
// linearly to 0 over "extentAlpha" x text height rows). The reflection is
// drawn only when all of its visible rows fit below the text; a box too low
// for it shows the text alone rather than a clipped strip. As a marquee it
// moves the text by "step" pixels every "interval" ms (negative steps move
// left) and rests "sleepTime" / "interval" ticks whenever the text is back
// at its start. Text that leaves on one side comes back on the other. Only
// text wider than the box moves: text that fits stays still at its start.
//
// "startAlpha" and "extentAlpha" are fractions (defaults 0.5 and 0.8);
// skins that give a start alpha above 1 mean a 0-255 alpha, and an extent
// above 1 means a number of rows.
//
// User-interface thread only.

#include "skin/layoutvalues.h"
#include "skin/stylecontrol.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

struct CSkinImage;

// One marquee tick: the new x and rest counter of text of textWidth in a
// box of clientWidth.
struct MarqueeTick {
    int x;
    int rested;
};
MarqueeTick NextMarqueeTick(int x, int rested, int step, int restTicks, int textWidth,
                            int clientWidth);

class CStyleMirrorTextBox : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    static constexpr int kDefaultInterval = 200;
    static constexpr int kDefaultStep = 3;
    static constexpr int kDefaultSleepTicks = 25;

    explicit CStyleMirrorTextBox(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override;
    QWidget *Widget() override { return this; }

    void SetText(const QString &text);
    QString Text() const { return m_text; }
    // Asks for the marquee; it runs only while the text does not fit.
    void StartScroll();
    void StopScroll();
    bool IsScrolling() const { return m_timer.isActive(); }
    bool ScrollWanted() const { return m_scrollWanted; }
    // Whether the whole text fits the box at its text position.
    bool TextFits() const;
    // One timer tick (tests and renders call it directly).
    void Tick();
    int TextX() const { return m_x; }
    int TextWidth() const;
    int Step() const { return m_step; }
    int IntervalMs() const { return m_interval; }
    int RestTicks() const { return m_restTicks; }
    // Reflection opacity of the rows below the text.
    double ReflectionAlpha(int row, int textHeight) const;
    // Rows of the reflection that show (opacity above 0) under text of
    // textHeight, and whether they fit the box now.
    int ReflectionRows(int textHeight) const;
    bool ShowsReflection() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QImage &RenderedText() const;
    void Invalidate();
    int TextHeight() const;
    // Starts or stops the timer as the text fits or not.
    void UpdateScroll();

    QString m_text = QStringLiteral("Hello World!");
    CSkinImage *m_background = nullptr;
    const QFont *m_font = nullptr;
    ColorRef m_color = kNoColor;
    QPoint m_textPos;
    int m_interval = kDefaultInterval;
    int m_step = kDefaultStep;
    int m_restTicks = kDefaultSleepTicks;
    double m_startAlpha = 0.5;
    double m_extentAlpha = 0.8;  // negative: rows given directly (-rows)
    int m_x = 0;
    int m_rested = 0;
    bool m_scrollWanted = false;
    QBasicTimer m_timer;
    mutable QImage m_rendered;     // text and reflection, drawn once per text and style
    mutable int m_textWidth = -1;  // -1: not measured yet
};
