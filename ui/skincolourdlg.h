#pragma once
// CSkinColourDlg: the skin-and-colour window (layout 196). The hue slider
// turns the whole skin (every window re-tints while the slider moves, and
// the angle is stored as hueAngle); the transparency slider sets the alpha
// of the main window and its docked windows (transparent), in the steps of
// the transparency menu: p % gives alpha 255 - p * 255 / 100, up to 90 %.
// "恢复原色" sets the hue back to 0.
//
// User-interface thread only.

#include "skin/abstractmusiceventdialog.h"

#include <QWidget>

#include <functional>
#include <vector>

class PlayerCore;
class CStyleButton;
class CSliderMessageTarget;
class CStyleSlider;

// A strip under the hue slider: the skin's accent colour turned by every
// angle from 0 to 359, so the slider shows where each colour lies. Its
// component's "fillColor" is the colour turned.
class CHueStrip : public QWidget {
    Q_OBJECT
public:
    explicit CHueStrip(QWidget *parent = nullptr) : QWidget(parent) {}
    void ApplyStyle(const CComponentInfo &component);
    // The colour shown for an angle.
    QColor ColourAt(int angle) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_base = 0x3FB8AF;  // ColorRef, red in the low byte
};

class CSkinColourDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    static constexpr int kMaxTransparencyPercent = 90;

    // core outlives the window.
    explicit CSkinColourDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CSkinColourDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init();
    // Called after the transparency changed, to apply it to the windows
    // that follow it.
    void SetTransparencyHandler(std::function<void()> handler) {
        m_onTransparency = std::move(handler);
    }

    // Turns the skin to an angle (0 .. 359) and stores it.
    void SetHueAngleOfSkin(int angle);
    // Sets the transparency in percent (0 .. 90) and stores the alpha.
    void SetTransparencyPercent(int percent);
    static int AlphaOfPercent(int percent);
    // The percent nearest to an alpha, within 0 .. 90.
    static int PercentOfAlpha(int alpha);
    // Shows what the configuration holds.
    void Reflect();

    CStyleSlider *HueSlider() const { return m_hue; }
    CStyleSlider *TransparencySlider() const { return m_transparency; }
    CStyleButton *Control(const QString &id) const;

    void ArrangeComponents(bool first, bool restyle) override;

private:
    void OnSliderMessage(int sliderId, int position);

    PlayerCore *m_core;
    CSliderMessageTarget *m_target;
    std::vector<std::pair<QString, CStyleButton *>> m_controls;
    CStyleSlider *m_hue;
    CStyleSlider *m_transparency;
    CHueStrip *m_strip;
    std::function<void()> m_onTransparency;
};
