/*
 * Draws one line of text with a fading upside-down copy below it and, while a marquee is wanted
 * and the text is wider than the box, slides it sideways on a timer. ApplyStyle and SetText set
 * text, colours and timing, then call UpdateScroll. UpdateScroll runs the timer only for text that
 * does not fit; otherwise it puts the text back at its start. Each tick goes through Tick to
 * NextMarqueeTick, which moves, wraps or rests the x offset. RenderedText caches text and
 * reflection as one image, and Invalidate must drop it whenever text, font or style change.
 */
#include "skin/stylemirrortextbox.h"

#include "skin/style.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>
#include <cstdlib>

// While x sits in the start zone [0, |step|), each call rests one tick until rested reaches
// restTicks; otherwise x moves by step and wraps to the far side. With step 3 and restTicks 2,
// (0,0) gives (0,1), then (0,2), then (3,0). With step -3, textWidth 100 and clientWidth 50, x -99
// becomes -102, past -100, so it restarts at 50.
MarqueeTick NextMarqueeTick(int x, int rested, int step, int restTicks, int textWidth,
                            int clientWidth) {
    // Back at the start: rest before moving on.
    if (x >= 0 && x < std::abs(step) && rested < restTicks)
        return {x, rested + 1};
    x += step;
    if (x < -textWidth)
        x = clientWidth;
    else if (x > clientWidth)
        x = -textWidth;
    // A move that lands in the start zone keeps the counter, so the rest begins on the next call;
    // any other position resets it, so every return rests afresh. From 50 with step -3, x reaches
    // 2 and then rests.
    const bool atStart = x >= 0 && x < std::abs(step);
    return {x, atStart ? rested : 0};
}

CStyleMirrorTextBox::CStyleMirrorTextBox(QWidget *parent) : QWidget(parent) {}

namespace {

double StyleDouble(const CComponentInfo &c, const QString &key, double fallback) {
    bool ok = false;
    const double value = StyleText(c, key).toDouble(&ok);
    return ok ? value : fallback;
}

}  // namespace

void CStyleMirrorTextBox::ApplyStyle(const CComponentInfo &c) {
    m_background = StyleImage(c, QStringLiteral("background"));
    if (const QFont *font = StyleFont(c, QStringLiteral("font")))
        m_font = font;
    m_color = StyleColor(c, QStringLiteral("textColor"));
    m_textPos = StylePosition(c, QStringLiteral("textPos"));
    const int interval = StyleInt(c, QStringLiteral("interval"));
    // Anything not above zero takes the default, which also keeps the sleepTime division below
    // from dividing by zero.
    m_interval = interval > 0 ? interval : kDefaultInterval;
    const int step = StyleInt(c, QStringLiteral("step"));
    m_step = step != kUnset && step != 0 ? step : kDefaultStep;
    const int sleep = StyleInt(c, QStringLiteral("sleepTime"));
    // sleepTime is in milliseconds and becomes whole ticks: 5000 ms at 200 ms per tick gives 25,
    // and 150 ms gives 0.
    m_restTicks = sleep != kUnset && sleep >= 0 ? sleep / m_interval : kDefaultSleepTicks;
    double start = StyleDouble(c, QStringLiteral("startAlpha"), 0.5);
    // A start above 1 is read as a 0-255 alpha, so 128 becomes about 0.502.
    m_startAlpha = std::clamp(start > 1.0 ? start / 255.0 : start, 0.0, 1.0);
    const double extent = StyleDouble(c, QStringLiteral("extentAlpha"), 0.8);
    // An extent above 1 is stored negated as a row count (12 becomes -12); a negative fraction
    // becomes 0.
    m_extentAlpha = extent > 1.0 ? -extent : std::max(0.0, extent);
    const QString text = StyleText(c, QStringLiteral("text"));
    if (!text.isEmpty() && !IsStyled())
        m_text = text;
    // A running timer is restarted so a new interval takes effect at once; a stopped one is left
    // to UpdateScroll.
    if (m_timer.isActive())
        m_timer.start(m_interval, this);
    // Font, colour and alpha may have changed, so the cached image and width are dropped before
    // UpdateScroll measures the text.
    Invalidate();
    MarkStyled();
    UpdateScroll();
    update();
}

QSize CStyleMirrorTextBox::NaturalSize() const {
    return m_background ? m_background->Size() : QSize();
}

void CStyleMirrorTextBox::SetText(const QString &text) {
    // Only a different text drops the cache, but offset and rest counter reset either way, so
    // setting the text again restarts the marquee.
    if (text != m_text)
        Invalidate();
    m_text = text;
    m_x = 0;
    m_rested = 0;
    UpdateScroll();
    update();
}

void CStyleMirrorTextBox::StartScroll() {
    m_scrollWanted = true;
    UpdateScroll();
}

void CStyleMirrorTextBox::StopScroll() {
    m_scrollWanted = false;
    UpdateScroll();
}

bool CStyleMirrorTextBox::TextFits() const {
    // With text 90 pixels wide at x 20, a 110-pixel box fits it and a 109-pixel box does not.
    return m_textPos.x() + TextWidth() <= width();
}

// A text that fits has nowhere to go: moving it would only carry it out of
// view and back.
void CStyleMirrorTextBox::UpdateScroll() {
    if (m_scrollWanted && !TextFits()) {
        if (!m_timer.isActive())
            m_timer.start(m_interval, this);
        return;
    }
    m_timer.stop();
    // Repaints only when the text was away from its start or mid-rest.
    if (m_x != 0 || m_rested != 0) {
        m_x = 0;
        m_rested = 0;
        update();
    }
}

void CStyleMirrorTextBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    UpdateScroll();
}

int CStyleMirrorTextBox::TextWidth() const {
    // -1 marks an unmeasured width; the widget's own font is used when the style gives none.
    if (m_textWidth < 0)
        m_textWidth = QFontMetrics(m_font ? *m_font : font()).horizontalAdvance(m_text);
    return m_textWidth;
}

void CStyleMirrorTextBox::Tick() {
    const MarqueeTick next =
        NextMarqueeTick(m_x, m_rested, m_step, m_restTicks, TextWidth(), width());
    m_rested = next.rested;
    // Rest ticks leave x unchanged and cause no repaint.
    if (next.x != m_x) {
        m_x = next.x;
        update();
    }
}

void CStyleMirrorTextBox::timerEvent(QTimerEvent *event) {
    if (event->timerId() == m_timer.timerId() && TextFits())
        UpdateScroll();  // the box grew while hidden
    else if (event->timerId() == m_timer.timerId())
        Tick();
    else
        QWidget::timerEvent(event);
}

double CStyleMirrorTextBox::ReflectionAlpha(int row, int textHeight) const {
    // With extent 0.8, start 0.5 and height 20 there are 16 rows, and row 8 gets 0.5 × (1 − 8/16)
    // = 0.25.
    const double rows = m_extentAlpha < 0 ? -m_extentAlpha : m_extentAlpha * textHeight;
    if (rows <= 0 || row >= rows)
        return 0.0;
    return m_startAlpha * (1.0 - row / rows);
}

int CStyleMirrorTextBox::ReflectionRows(int textHeight) const {
    int rows = 0;
    // Stops once opacity falls below one 0-255 step, capped at the text height; in the example
    // above row 15 still has about 8, so 16 rows show.
    while (rows < textHeight && ReflectionAlpha(rows, textHeight) * 255 >= 1.0)
        ++rows;
    return rows;
}

int CStyleMirrorTextBox::TextHeight() const {
    return QFontMetrics(m_font ? *m_font : font()).height();
}

bool CStyleMirrorTextBox::ShowsReflection() const {
    const int textHeight = TextHeight();
    const int rows = ReflectionRows(textHeight);
    return rows > 0 && m_textPos.y() + textHeight + rows <= height();
}

// The text drawn upright with its fading reflection below, rendered once
// per text and style: the marquee only moves the finished image.
const QImage &CStyleMirrorTextBox::RenderedText() const {
    if (!m_rendered.isNull() || m_text.isEmpty())
        return m_rendered;
    const QFont font = m_font ? *m_font : this->font();
    const QFontMetrics metrics(font);
    const QSize textSize(std::max(1, metrics.horizontalAdvance(m_text)), metrics.height());
    QImage text(textSize, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter tp(&text);
        tp.setFont(font);
        tp.setPen(m_color == kNoColor ? QColor(Qt::black) : ColorRefToQColor(m_color));
        tp.drawText(QRect(QPoint(0, 0), textSize),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
    QImage mirror = text.mirrored(false, true);
    {
        QPainter mp(&mirror);
        // DestinationIn scales each mirror row by its fill's alpha, so rows past the extent become
        // fully clear.
        mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        for (int row = 0; row < mirror.height(); ++row)
            mp.fillRect(
                0, row, mirror.width(), 1,
                QColor(0, 0, 0, int(std::lround(255 * ReflectionAlpha(row, textSize.height())))));
    }
    m_rendered =
        QImage(textSize.width(), textSize.height() * 2, QImage::Format_ARGB32_Premultiplied);
    m_rendered.fill(Qt::transparent);
    QPainter rp(&m_rendered);
    rp.drawImage(QPoint(0, 0), text);
    rp.drawImage(QPoint(0, textSize.height()), mirror);
    return m_rendered;
}

void CStyleMirrorTextBox::Invalidate() {
    m_rendered = QImage();
    m_textWidth = -1;
}

void CStyleMirrorTextBox::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        Invalidate();
        UpdateScroll();
    }
    QWidget::changeEvent(event);
}

void CStyleMirrorTextBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_background)
        DrawImage(p, *m_background, rect(), false);
    if (m_text.isEmpty())
        return;
    const QImage &rendered = RenderedText();
    // The rendered image holds the text over its reflection, each half high.
    const int shown = ShowsReflection() ? rendered.height() : rendered.height() / 2;
    // The source rectangle crops to the text alone or text plus reflection; m_x may be negative,
    // drawing the image partly left of the box.
    p.drawImage(QPoint(m_textPos.x() + m_x, m_textPos.y()), rendered,
                QRect(0, 0, rendered.width(), shown));
}
