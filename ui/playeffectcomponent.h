#pragma once
// CPlayEffectComponent: the main window's visualiser. In its spectrum mode
// (playEffect 0) it reads the engine's spectrum every 100 ms while visible
// and draws columns of blocks with falling peaks from the skin keys of
// "playEffectComp": "spectrumGap", "spectrumLeft", "spectrumWidth" (the
// number of columns), "spectrumHeight" (the number of rows) and the images
// "spectrumBg" and "spectrumBlock". Other modes (1: the wave, -1: off) draw
// only the background until the wave view exists.
//
// User-interface thread only; the engine is read on this thread.

#include "playback/spectrum.h"

#include <QBasicTimer>
#include <QWidget>

#include <vector>

struct CComponentInfo;
struct CSkinImage;
class PlayerCore;

class CPlayEffectComponent : public QWidget {
public:
    explicit CPlayEffectComponent(PlayerCore *core, QWidget *parent = nullptr);

    // Reads the skin keys; reallocates and resets every level and peak.
    void ApplyStyle(const CComponentInfo &component);
    void SetMode(int mode);
    int Mode() const { return m_mode; }

    // One display tick: levels from the engine, then the peaks.
    void Refresh();

    int Columns() const { return static_cast<int>(m_levels.size()); }
    int Rows() const { return m_rows; }
    const std::vector<int> &Levels() const { return m_levels; }
    const std::vector<SpectrumPeak> &Peaks() const { return m_peaks; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void Reset();
    void UpdateTimer();

    PlayerCore *m_core;
    CSkinImage *m_background = nullptr;
    CSkinImage *m_block = nullptr;
    int m_gap = 0;
    int m_left = 0;
    int m_rows = 1;
    int m_mode = 0;
    std::vector<int> m_levels;
    std::vector<SpectrumPeak> m_peaks;
    std::vector<float> m_values;
    QBasicTimer m_timer;
};
