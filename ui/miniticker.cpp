/*
 * Draws one line of text. It shows either the plain text or, when in lyric mode with any lyric
 * part set, the current line in the highlight colour, the previous text right-aligned before it
 * and the next text after it. The text and mode setters repaint only on a change, while the lyric
 * parts and progress always repaint. SetLyric resets the progress, so each new line starts
 * centred. Styling sets the font and colours, but the style's text is used only before the first
 * styling.
 */
#include "ui/miniticker.h"

#include "skin/skinimage.h"
#include "skin/style.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

// For example, area 0-200, line width 80, progress 0.5: 100 - 40 = 60. A 300-wide line at progress
// 1 gives -200, which is clamped to 0.
int TickerLineX(int left, int right, int lineWidth, double progress) {
    const double x = left + (right - left) / 2.0 - lineWidth * std::clamp(progress, 0.0, 1.0);
    return std::max(left, int(std::lround(x)));
}

CMiniTicker::CMiniTicker(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Falls back to a default QFont when there is no fallback font.
    if (const QFont *font = GetFallbackFont())
        m_font = *font;
}

void CMiniTicker::ApplyStyle(const CComponentInfo &c) {
    if (const QFont *font = StyleFont(c, QStringLiteral("font")))
        m_font = *font;
    // A colour is kept only when the style's value converts to a valid QColor.
    if (const QColor color = ColorRefToQColor(StyleColor(c, QStringLiteral("textColor")));
        color.isValid())
        m_color = color;
    if (const QColor color = ColorRefToQColor(StyleColor(c, QStringLiteral("highlightTextColor")));
        color.isValid())
        m_highlight = color;
    const QString text = StyleText(c, QStringLiteral("text"));
    // The style's text seeds the ticker once; later restyles keep whatever text was set since.
    if (!text.isEmpty() && !IsStyled())
        m_text = text;
    MarkStyled();
    update();
}

void CMiniTicker::SetText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CMiniTicker::SetLyricMode(bool on) {
    if (on == m_lyricMode)
        return;
    m_lyricMode = on;
    update();
}

void CMiniTicker::SetLyric(const QString &before, const QString &current, const QString &after) {
    m_before = before;
    m_current = current;
    m_after = after;
    m_progress = 0;
    update();
}

void CMiniTicker::SetProgress(double progress) {
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

bool CMiniTicker::ShowsLyric() const {
    return m_lyricMode && !(m_before.isEmpty() && m_current.isEmpty() && m_after.isEmpty());
}

int CMiniTicker::LineWidth(const QString &text) const {
    return QFontMetrics(m_font).horizontalAdvance(text);
}

int CMiniTicker::CurrentLineX() const {
    return TickerLineX(0, width(), LineWidth(m_current), m_progress);
}

void CMiniTicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(m_font);
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (!ShowsLyric()) {
        painter.setPen(m_color);
        painter.drawText(rect(), flags | Qt::AlignLeft, m_text);
        return;
    }
    const int left = 0, right = width();
    const int x = CurrentLineX();
    // The current line is clipped at the right edge. The before text fills from the left edge up
    // to x, right-aligned so that it ends where the line begins.
    const int lineRight = std::min(x + LineWidth(m_current), right);
    painter.setPen(m_highlight);
    painter.drawText(QRect(x, 0, lineRight - x, height()), flags | Qt::AlignLeft, m_current);
    painter.setPen(m_color);
    painter.drawText(QRect(left, 0, x - left, height()), flags | Qt::AlignRight, m_before);
    // The after text is drawn only when space remains to the right of the current line.
    if (lineRight < right)
        painter.drawText(QRect(lineRight, 0, right - lineRight, height()), flags | Qt::AlignLeft,
                         m_after);
}
