/*
 * Draws a play time as mm:ss by copying glyphs from a skin's digit strip, with the track length as
 * a line of text below it. ApplyStyle reads the strip, the glyph widths, the font and the colour,
 * then repaints. SetSeconds and SetDuration clamp negative values to zero and repaint only on a
 * change. paintEvent walks the Format string one glyph at a time.
 */
#include "ui/playtimecomponent.h"

#include "skin/skinimage.h"
#include "skin/style.h"

#include <QPainter>

void CPlayTimeComponent::ApplyStyle(const CComponentInfo &component) {
    m_digits = StyleImage(component, "playTimeNum");
    m_numWidth = StyleInt(component, "numWidth");
    m_colonWidth = StyleInt(component, "colonWidth");
    m_font = StyleFont(component, "font");
    const ColorRef color = StyleColor(component, "textColor");
    // A skin without a text colour gets grey, so the length line still shows.
    m_textColor = color == kNoColor ? QColor(Qt::gray) : ColorRefToQColor(color);
    update();
}

void CPlayTimeComponent::SetDuration(int seconds) {
    seconds = std::max(0, seconds);
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    update();
}

QString CPlayTimeComponent::DurationLine(int seconds) {
    return seconds > 0 ? QStringLiteral("/ ") + Format(seconds) : QString();
}

void CPlayTimeComponent::SetSeconds(int seconds) {
    seconds = std::max(0, seconds);
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    update();
}

QString CPlayTimeComponent::Format(int seconds) {
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CPlayTimeComponent::paintEvent(QPaintEvent *) {
    if (!m_digits || m_numWidth <= 0 || m_colonWidth <= 0)
        return;
    QPainter p(this);
    int x = 0;
    for (QChar ch : Format(m_seconds)) {
        const bool colon = ch == QLatin1Char(':');
        const int width = colon ? m_colonWidth : m_numWidth;
        // Digit d is read from x = d × numWidth and the colon from just after the ten digits: with
        // numWidth 9, '7' comes from x 63 and ':' from x 90.
        const int source = colon ? m_numWidth * 10 : (ch.unicode() - '0') * m_numWidth;
        p.drawImage(QPoint(x, 0), m_digits->image, QRect(source, 0, width, m_digits->Height()));
        x += width;
    }
    const int lineTop = m_digits->Height();
    if (m_duration <= 0 || lineTop >= height())
        return;
    p.setFont(m_font ? *m_font : font());
    p.setPen(m_textColor);
    p.drawText(QRect(2, lineTop, width() - 2, height() - lineTop),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, DurationLine(m_duration));
}
