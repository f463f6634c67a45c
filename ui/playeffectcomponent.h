#pragma once
// CPlayEffectComponent: the main window's visualiser, in the mode of the
// configuration's playEffect:
//   0  the background image ("spectrumBg") blended with a colour whose two
//      alphas fall by 0.2 every tick and start again at 0.6, a slow pulse;
//   1  the spectrum: columns of "spectrumBlock" blocks with falling peaks,
//      from the skin keys "spectrumGap", "spectrumLeft", "spectrumWidth" (the
//      number of columns) and "spectrumHeight" (the number of rows);
//   2  the waveform: the engine's wave data of the first channel drawn as a
//      line across the element;
//  -1  off: the background only.
// The colour of the blend and of the wave is "effectColor", else the middle
// pixel of the block image. While visible and not off it refreshes every
// 100 ms; a double-click cycles -1 → 0 → 1 → 2 → -1.
//
// User-interface thread only; the engine is read on this thread.

#include "playback/spectrum.h"

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include <vector>

struct CComponentInfo;
struct CSkinImage;
class PlayerCore;

enum VisualiserMode : int {
    kVisualiserOff = -1,
    kVisualiserBlend = 0,
    kVisualiserSpectrum = 1,
    kVisualiserWave = 2,
};

// The mode a double-click switches to.
int NextVisualiserMode(int mode);
// One tick of a blend alpha: 0.2 less, back to 0.6 once it would reach 0.
double NextBlendAlpha(double alpha);
// The y of a wave value (about -1 to 1) in an element of height pixels:
// the middle for 0, clamped to the element.
int WaveY(float value, int height);

class CPlayEffectComponent : public QWidget {
public:
    static constexpr double kBlendAlphaStart = 0.6;
    static constexpr double kBlendAlphaStep = 0.2;

    explicit CPlayEffectComponent(PlayerCore *core, QWidget *parent = nullptr);

    // Reads the skin keys; reallocates and resets every level and peak.
    void ApplyStyle(const CComponentInfo &component);
    void SetMode(int mode);
    int Mode() const { return m_mode; }

    // One display tick of the current mode: the spectrum's levels and
    // peaks, the wave's samples or the blend's alphas.
    void Refresh();

    int Columns() const { return static_cast<int>(m_levels.size()); }
    int Rows() const { return m_rows; }
    const std::vector<int> &Levels() const { return m_levels; }
    const std::vector<SpectrumPeak> &Peaks() const { return m_peaks; }
    const std::vector<float> &Wave() const { return m_wave; }
    double BlendAlpha(int which) const { return m_blendAlpha[which]; }
    QColor EffectColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Reset();
    void UpdateTimer();
    void RefreshSpectrum();
    void RefreshWave();
    void PaintSpectrum(QPainter &p) const;
    void PaintWave(QPainter &p) const;
    void PaintBlend(QPainter &p) const;

    PlayerCore *m_core;
    CSkinImage *m_background = nullptr;
    CSkinImage *m_block = nullptr;
    QColor m_color;
    int m_gap = 0;
    int m_left = 0;
    int m_rows = 1;
    int m_mode = kVisualiserBlend;
    std::vector<int> m_levels;
    std::vector<SpectrumPeak> m_peaks;
    std::vector<float> m_values;
    std::vector<float> m_wave;  // empty: nothing playing
    double m_blendAlpha[2] = {kBlendAlphaStart, kBlendAlphaStart - kBlendAlphaStep};
    QBasicTimer m_timer;
};
