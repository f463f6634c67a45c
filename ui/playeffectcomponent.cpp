#include "ui/playeffectcomponent.h"

#include "app/playercore.h"
#include "skin/skinimage.h"
#include "skin/style.h"

#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kRefreshMs = 100;
constexpr int kMaxColumns = 512;
constexpr int kMaxRows = 256;
}  // namespace

CPlayEffectComponent::CPlayEffectComponent(PlayerCore *core, QWidget *parent)
    : QWidget(parent), m_core(core), m_values(kSpectrumValues) {
    Reset();
}

void CPlayEffectComponent::ApplyStyle(const CComponentInfo &component) {
    m_background = StyleImage(component, "spectrumBg");
    m_block = StyleImage(component, "spectrumBlock");
    m_gap = std::max(0, StyleInt(component, "spectrumGap"));
    m_left = std::max(0, StyleInt(component, "spectrumLeft"));
    const int columns = std::clamp(StyleInt(component, "spectrumWidth"), 1, kMaxColumns);
    m_rows = std::clamp(StyleInt(component, "spectrumHeight"), 1, kMaxRows);
    m_levels.assign(static_cast<size_t>(columns), kSpectrumNoLevel);
    m_peaks.assign(static_cast<size_t>(columns), SpectrumPeak{});
    update();
}

void CPlayEffectComponent::Reset() {
    std::fill(m_levels.begin(), m_levels.end(), kSpectrumNoLevel);
    std::fill(m_peaks.begin(), m_peaks.end(), SpectrumPeak{});
}

void CPlayEffectComponent::SetMode(int mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    Reset();
    UpdateTimer();
    update();
}

void CPlayEffectComponent::UpdateTimer() {
    if (isVisible() && m_mode == 0)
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

void CPlayEffectComponent::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer.timerId())
        return;
    Refresh();
    update();
}

void CPlayEffectComponent::Refresh() {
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

// Double-click cycles the visualiser: -1 (off) → 0 (spectrum) → 1 (wave).
void CPlayEffectComponent::mouseDoubleClickEvent(QMouseEvent *) {
    const int next = m_mode >= 1 ? -1 : m_mode + 1;
    if (m_core)
        m_core->Config().playEffect = next;
    SetMode(next);
}

void CPlayEffectComponent::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_background)
        p.drawImage(QPoint(0, 0), m_background->image);
    if (m_mode != 0 || !m_block)
        return;
    const int blockWidth = m_block->Width();
    const int blockHeight = std::max(1, m_block->Height());
    const int bottomLimit = m_background ? m_background->Height() : height();
    for (size_t k = 0; k < m_levels.size(); ++k) {
        const int x = static_cast<int>(k) * (blockWidth + m_gap) + m_left;
        const int peakRows = SpectrumRows(m_peaks[k].level, m_rows);
        if (peakRows >= 1 && peakRows <= m_rows - 1)
            p.drawImage(QPoint(x, (m_rows - peakRows - 1) * blockHeight), m_block->image);
        const int level = m_levels[k];
        if (level < -9999 || level > -1)
            continue;
        const int rows = SpectrumRows(level, m_rows);
        for (int j = 0; j < rows; ++j) {
            const int y = (m_rows - j - 1) * blockHeight;
            if (y + blockHeight <= 0 || y >= bottomLimit)
                break;
            p.drawImage(QPoint(x, y), m_block->image);
        }
    }
}
