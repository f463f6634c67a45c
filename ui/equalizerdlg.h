#pragma once
// CEqualizerDlg: the equaliser window (layout 187). Its switch, preset menu
// and ten band sliders write the configuration (eqEnable, eqStyle,
// eqValue0..9) and the engine's equaliser together, so a change is heard
// with the next buffer while a track plays; nothing is reopened. The
// response curve above the sliders is drawn through the ten band gains.
//
// A slider runs from +12 dB at its top to -12 dB at its bottom in steps of
// 0.1 dB. Moving one by hand turns the equaliser on and makes the setting
// "自定义" (custom); a preset gain beyond the sliders' range is kept exactly
// and only shown at the slider's end.
//
// User-interface thread only.

#include "playback/equalizer.h"
#include "skin/abstractmusiceventdialog.h"
#include "skin/stylepopupmenu.h"

#include <QWidget>

#include <array>
#include <vector>

class PlayerCore;
class CStyleButton;
class CSliderMessageTarget;
class CStyleSlider;

// The curve through the band gains: x of each band (the centres of the
// sliders below it) and its gain, a zero line, the area between them
// filled. Colours come from its component: "backgroundColor", "splitColor"
// (zero line), "borderColor" (curve), "fillColor" (area) and
// "disabledTextColor" (curve while the equaliser is off).
class CEqCurveView : public QWidget {
    Q_OBJECT
public:
    explicit CEqCurveView(QWidget *parent = nullptr);
    void ApplyStyle(const CComponentInfo &component);
    // Band centres in this widget's coordinates, in band order.
    void SetColumns(const std::vector<int> &xs);
    void SetGains(const std::array<float, kEqBands> &gains, bool enabled);
    // The y of a gain (+12 dB at the top edge, -12 dB at the bottom).
    int YOf(float dB) const;
    // The curve as drawn, one point per band.
    std::vector<QPointF> BandPoints() const;
    bool ShowsEnabled() const { return m_enabled; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<int> m_columns;
    std::array<float, kEqBands> m_gains{};
    bool m_enabled = false;
    QColor m_background, m_zeroLine, m_curve, m_fill, m_offCurve;
};

class CEqualizerDlg : public CAbstractMusicEventDialog {
    Q_OBJECT

public:
    static constexpr int kSliderSteps = 240;   // 0.1 dB each, top = +12 dB
    static constexpr int kPresetMenuBase = 1;  // menu id of preset index 0

    // core outlives the window.
    explicit CEqualizerDlg(PlayerCore *core, QWidget *parentWindow = nullptr);
    ~CEqualizerDlg() override;

    // Builds the window from the skin (hidden). False when the layout is
    // missing (the message was shown).
    bool Init();

    // Entry index of the preset list (0 "自定义", then the named presets):
    // gains, switch and eqStyle as the preset says; the limiter starts over.
    void ChoosePreset(int index);
    // A band moved by hand to a slider position (0 .. kSliderSteps).
    void MoveBand(int band, int sliderPosition);
    void SetEnabled(bool enabled);
    // Shows what the configuration holds (switch, sliders, preset, curve).
    void Reflect();

    static int SliderPositionOf(float dB);
    static float GainAt(int sliderPosition);
    // The preset list as the menu shows it, the current one checked.
    std::vector<MenuItemInfo> PresetMenuItems() const;
    // The preset link's caption for eqStyle.
    static QString PresetCaption(int eqStyle);

    CStyleSlider *BandSlider(int band) const { return m_sliders[size_t(band)]; }
    CStyleButton *EnableBox() const { return m_enable; }
    CStyleButton *CloseButton() const { return m_close; }
    CStyleButton *PresetLink() const { return m_preset; }
    CEqCurveView *Curve() const { return m_curve; }
    CStylePopupMenu *PresetMenu() const { return m_menu; }

    void ArrangeComponents(bool first, bool restyle) override;

signals:
    // The user closed the window with its close button.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnSliderMessage(int band, int position);
    void ShowPresetMenu();
    void PushToEngine(bool resetLimiter);

    PlayerCore *m_core;
    CSliderMessageTarget *m_target;
    CStyleButton *m_title;
    CStyleButton *m_close;
    CStyleButton *m_enable;
    CStyleButton *m_preset;
    std::vector<std::pair<QString, CStyleButton *>> m_labels;
    std::array<CStyleSlider *, kEqBands> m_sliders{};
    CEqCurveView *m_curve;
    CStylePopupMenu *m_menu = nullptr;
};
