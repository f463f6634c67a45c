/*
 * Draws the visualiser in one of four modes and redraws it from a timer. The QBasicTimer runs only
 * while the widget is visible and the mode is not off. Each tick, Refresh reads the engine
 * (per-column spectrum levels with peaks, or wave samples) or steps the two blend alphas, and
 * paintEvent draws the result over the skin's background image. ApplyStyle sizes the level and
 * peak vectors, so the spectrum has no columns until it runs. A double-click cycles the mode and
 * stores it in the core's configuration.
 */
#include "ui/playeffectcomponent.h"

#include "app/playercore.h"
#include "skin/skinimage.h"
#include "skin/style.h"

#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>

#include <cmath>

namespace {
constexpr int kRefreshMs = 100;
constexpr int kMaxColumns = 512;
constexpr int kMaxRows = 256;
constexpr int kWaveValues = 512;
// The wave data peaks well below 1 (16-bit samples scaled by 1/65536, then
// by 1.2): this gain lets loud music use the element's height.
constexpr float kWaveGain = 1.6f;
const QColor kDefaultEffectColor(0x3F, 0xB8, 0xAF);
}  // namespace

// Cycles -1, 0, 1, 2 and back to -1; any mode outside that range goes to off, so 5 gives -1.
int NextVisualiserMode(int mode) {
    return mode >= kVisualiserWave || mode < kVisualiserOff ? kVisualiserOff : mode + 1;
}

// With 0.6 and 0.2 the alpha runs 0.6, 0.4, 0.2, then a tiny floating remainder near 0 that falls
// under 1e-6 and restarts the cycle at 0.6.
double NextBlendAlpha(double alpha) {
    const double next = alpha - CPlayEffectComponent::kBlendAlphaStep;
    return next < 1e-6 ? CPlayEffectComponent::kBlendAlphaStart : next;
}

// Positive values go up from mid-height. With height 100, value 0.5 gives 50 - 0.8 × 50 = 10. The
// last clamp moves the bottom edge (value -1, y 100) onto row 99.
int WaveY(float value, int height) {
    const float half = height / 2.0f;
    const float y = half - std::clamp(value * kWaveGain, -1.0f, 1.0f) * half;
    return std::clamp(static_cast<int>(std::lround(y)), 0, std::max(0, height - 1));
}

// m_values holds one channel's spectrum; the levels and peaks stay empty until ApplyStyle gives a
// column count.
CPlayEffectComponent::CPlayEffectComponent(PlayerCore *core, QWidget *parent)
    : QWidget(parent), m_core(core), m_values(kSpectrumValues) {
    Reset();
}

void CPlayEffectComponent::ApplyStyle(const CComponentInfo &component) {
    m_background = StyleImage(component, "spectrumBg");
    m_block = StyleImage(component, "spectrumBlock");
    // effectColor is used first, then the middle pixel of the block image, then a fixed default;
    // the colour is made opaque because PaintBlend sets its own alpha.
    const ColorRef color = StyleColor(component, "effectColor");
    if (color != kNoColor)
        m_color = ColorRefToQColor(color);
    else if (m_block && !m_block->image.isNull())
        m_color = m_block->image.pixelColor(m_block->Width() / 2, m_block->Height() / 2);
    else
        m_color = kDefaultEffectColor;
    m_color.setAlpha(255);
    // Offsets are kept non-negative, and the column and row counts are kept within 1 to
    // kMaxColumns and 1 to kMaxRows, so at least one column and one row remain.
    m_gap = std::max(0, StyleInt(component, "spectrumGap"));
    m_left = std::max(0, StyleInt(component, "spectrumLeft"));
    const int columns = std::clamp(StyleInt(component, "spectrumWidth"), 1, kMaxColumns);
    m_rows = std::clamp(StyleInt(component, "spectrumHeight"), 1, kMaxRows);
    m_levels.assign(static_cast<size_t>(columns), kSpectrumNoLevel);
    m_peaks.assign(static_cast<size_t>(columns), SpectrumPeak{});
    update();
}

// The two alphas start one step apart, at 0.6 and 0.4, so the two layers of the pulse stay offset.
void CPlayEffectComponent::Reset() {
    std::fill(m_levels.begin(), m_levels.end(), kSpectrumNoLevel);
    std::fill(m_peaks.begin(), m_peaks.end(), SpectrumPeak{});
    m_wave.clear();
    m_blendAlpha[0] = kBlendAlphaStart;
    m_blendAlpha[1] = kBlendAlphaStart - kBlendAlphaStep;
}

// Setting the same mode again is ignored so that its state is not reset.
void CPlayEffectComponent::SetMode(int mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    Reset();
    UpdateTimer();
    update();
}

void CPlayEffectComponent::UpdateTimer() {
    if (isVisible() && m_mode != kVisualiserOff)
        m_timer.start(kRefreshMs, this);
    else
        m_timer.stop();
}

void CPlayEffectComponent::showEvent(QShowEvent *) {
    UpdateTimer();
}
void CPlayEffectComponent::hideEvent(QHideEvent *) {
    UpdateTimer();
}

// Ticks from other timers are ignored; each tick refreshes the data, then schedules a repaint.
void CPlayEffectComponent::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer.timerId())
        return;
    Refresh();
    update();
}

void CPlayEffectComponent::Refresh() {
    switch (m_mode) {
        case kVisualiserSpectrum:
            RefreshSpectrum();
            break;
        case kVisualiserWave:
            RefreshWave();
            break;
        case kVisualiserBlend:
            for (double &alpha : m_blendAlpha)
                alpha = NextBlendAlpha(alpha);
            break;
        default:
            break;
    }
}

// m_wave stays empty unless kWaveValues samples of channel 0 are read successfully; PaintWave
// draws the empty case as a flat line.
void CPlayEffectComponent::RefreshWave() {
    m_wave.clear();
    CMediaCoreController *engine = m_core ? m_core->Engine() : nullptr;
    if (!engine || !m_core->EngineOpen() || engine->GetChannelCount() < 1)
        return;
    m_wave.resize(kWaveValues);
    if (!engine->GetWaveData(m_wave.data(), kWaveValues, 0))
        m_wave.clear();
}

// Each tick the levels restart at kSpectrumNoLevel, and every channel that reads successfully is
// folded in. The peaks are updated from those levels even when nothing was read.
void CPlayEffectComponent::RefreshSpectrum() {
    std::fill(m_levels.begin(), m_levels.end(), kSpectrumNoLevel);
    CMediaCoreController *engine = m_core ? m_core->Engine() : nullptr;
    if (engine && m_core->EngineOpen() && !m_levels.empty()) {
        const int channels = engine->GetChannelCount();
        for (int channel = 0; channel < channels; ++channel) {
            if (engine->GetSpectrumData(m_values.data(), kSpectrumValues, channel))
                AccumulateSpectrumLevels(m_values, channel, channels, m_levels);
        }
    }
    for (size_t k = 0; k < m_levels.size(); ++k)
        UpdateSpectrumPeak(m_peaks[k], m_levels[k], m_rows);
}

void CPlayEffectComponent::mouseDoubleClickEvent(QMouseEvent *) {
    const int next = NextVisualiserMode(m_mode);
    if (m_core)
        m_core->Config().playEffect = next;
    SetMode(next);
}

// Blend draws its own background; off draws only the background.
void CPlayEffectComponent::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_mode == kVisualiserBlend) {
        PaintBlend(p);
        return;
    }
    if (m_background)
        p.drawImage(QPoint(0, 0), m_background->image);
    if (m_mode == kVisualiserSpectrum)
        PaintSpectrum(p);
    else if (m_mode == kVisualiserWave)
        PaintWave(p);
}

// The image drawn twice: once as it is, once tinted with the colour at the
// first alpha and laid over it at the second, so the tint pulses.
void CPlayEffectComponent::PaintBlend(QPainter &p) const {
    if (!m_background)
        return;
    const QImage &image = m_background->image;
    p.drawImage(QPoint(0, 0), image);
    // SourceAtop tints only the pixels the image already covers, so its transparent areas stay
    // clear.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tp(&tinted);
        tp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor tint = m_color;
        tint.setAlphaF(static_cast<float>(m_blendAlpha[0]));
        tp.fillRect(tinted.rect(), tint);
    }
    // The overlay opacity is the second alpha plus one step: 0.4, 0.2, 0.6 become 0.6, 0.4, 0.8.
    p.setOpacity(m_blendAlpha[1] + kBlendAlphaStep);
    p.drawImage(QPoint(0, 0), tinted);
    p.setOpacity(1.0);
}

// Drawn within the smaller of the widget and the background. Column x takes sample x × n / w, so
// 512 samples over 256 pixels use every second one.
void CPlayEffectComponent::PaintWave(QPainter &p) const {
    const int w = m_background ? std::min(width(), m_background->Width()) : width();
    const int h = m_background ? std::min(height(), m_background->Height()) : height();
    if (w < 2 || h < 2)
        return;
    p.setPen(QPen(m_color, 1));
    if (m_wave.empty()) {
        p.drawLine(0, h / 2, w - 1, h / 2);  // silence: a flat line
        return;
    }
    QPolygon line(w);
    for (int x = 0; x < w; ++x)
        line[x] = QPoint(x, WaveY(m_wave[size_t(x) * m_wave.size() / size_t(w)], h));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPolyline(line);
}

// Column k sits at k × (block width + gap) + left; blocks 4 wide with gap 1 and left 2 put column
// 3 at x 17. Filled row j counts up from the bottom at y = (rows - j - 1) × block height.
void CPlayEffectComponent::PaintSpectrum(QPainter &p) const {
    if (!m_block)
        return;
    const int blockWidth = m_block->Width();
    const int blockHeight = std::max(1, m_block->Height());
    const int bottomLimit = m_background ? m_background->Height() : height();
    for (size_t k = 0; k < m_levels.size(); ++k) {
        const int x = static_cast<int>(k) * (blockWidth + m_gap) + m_left;
        const int peakRows = SpectrumRows(m_peaks[k].level, m_rows);
        // The peak block goes on the row just above peakRows filled rows, and only when that row
        // is inside the grid.
        if (peakRows >= 1 && peakRows <= m_rows - 1)
            p.drawImage(QPoint(x, (m_rows - peakRows - 1) * blockHeight), m_block->image);
        const int level = m_levels[k];
        // Levels outside -9999 to -1 draw no blocks, though the column's peak is already drawn.
        if (level < -9999 || level > -1)
            continue;
        const int rows = SpectrumRows(level, m_rows);
        for (int j = 0; j < rows; ++j) {
            const int y = (m_rows - j - 1) * blockHeight;
            // Stops at the first block lying wholly above the widget or below the background's
            // height (the widget's height without a background).
            if (y + blockHeight <= 0 || y >= bottomLimit)
                break;
            p.drawImage(QPoint(x, y), m_block->image);
        }
    }
}
