#pragma once
// CPlayTimeComponent: the main window's time display, drawn from the skin's
// digit strip "playTimeNum" (ten digits of "numWidth" pixels, then a colon
// of "colonWidth") as "mm:ss", and under the digits the track's length as
// "/ mm:ss" in the component's "font" and "textColor" (when the component
// is tall enough for that line). User-interface thread only.

#include <QWidget>

struct CComponentInfo;
struct CSkinImage;

class CPlayTimeComponent : public QWidget {
public:
    explicit CPlayTimeComponent(QWidget *parent = nullptr) : QWidget(parent) {}
    void ApplyStyle(const CComponentInfo &component);
    // Shows the time; repaints only when the whole second changes.
    void SetSeconds(int seconds);
    int Seconds() const { return m_seconds; }
    // The track's length; 0 or less hides the line.
    void SetDuration(int seconds);
    int Duration() const { return m_duration; }
    // "/ mm:ss", or empty for no length.
    static QString DurationLine(int seconds);
    // "mm:ss" (minutes beyond 99 keep counting).
    static QString Format(int seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CSkinImage *m_digits = nullptr;
    int m_numWidth = 0;
    int m_colonWidth = 0;
    int m_seconds = 0;
    int m_duration = 0;
    const QFont *m_font = nullptr;
    QColor m_textColor;
};
