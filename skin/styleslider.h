#pragma once
// CStyleSlider: a horizontal or vertical slider painted from its style:
// track ("sliderChannel"), the active part from the start to the thumb
// ("sliderChannelActive"), the secondary progress ahead of the thumb
// ("sliderProgress") and the thumb per state ("normal", "hover", "down";
// disabled forms "sliderChannelDisabled", "sliderChannelActiveDisabled",
// "sliderThumbDisabled"). The "margin" insets the thumb's travel at both
// ends. Dragging posts WM_SLIDER_MOVING with each new position; the release
// and every key that changes the position post WM_SLIDER_CHANGED.
//
// User-interface thread only.

#include "skin/axisscale.h"
#include "skin/stylecontrol.h"

#include <QWidget>

#include <functional>

struct CSkinImage;

// The mapping between positions and pixels along the slider's axis. The
// thumb centre for p is start + (p - min) / (max - min) * travel + thumb / 2
// with travel = length - start - end - thumb. An empty range maps every
// position to the start.
struct SliderGeometry {
    int length = 0;      // along the axis
    int startInset = 0;  // "margin" left (top when vertical)
    int endInset = 0;    // "margin" right (bottom when vertical)
    int thumbSize = 0;   // along the axis
    int minimum = 0;
    int maximum = 100;

    int Travel() const;
    // Positions onto thumb centres.
    AxisScale Scale() const;
    int ThumbCentre(int position) const;
    // The position whose thumb centre is nearest the pixel; pixels outside
    // the travel are held at its ends.
    int PositionAt(int pixel) const;
};

class CStyleSlider : public QWidget, public CStyleControl {
    Q_OBJECT
public:
    static constexpr int kDefaultPageStep = 20;

    explicit CStyleSlider(QWidget *parent = nullptr);

    void ApplyStyle(const CComponentInfo &component) override;
    QSize NaturalSize() const override;
    QWidget *Widget() override { return this; }

    // Range (an inverted range is swapped); the position is kept inside.
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    // Sets the position (clamped); posts nothing.
    void SetPosition(int position);
    int Position() const { return m_position; }
    void SetPageStep(int step) { m_pageStep = step; }
    void SetProgress(int progress);
    int Progress() const { return m_progress; }
    // Text before the percentage in the thumb's tool tip; empty: no tip.
    void SetTipPrefix(const QString &prefix) { m_tipPrefix = prefix; }
    // The tip text now ("%s%d%s" of prefix, percent and "%"); empty without
    // a prefix.
    QString TipText() const;
    bool IsVertical() const { return m_vertical; }
    void SetVertical(bool vertical);

    SliderGeometry Geometry() const;
    // The thumb's rectangle in the control.
    QRect ThumbRect() const;
    bool IsDragging() const { return m_dragging; }
    int GrabOffset() const { return m_grabOffset; }
    // Test and render hooks.
    void SetThumbHover(bool hover);
    void SetThumbDown(bool down) {
        m_dragging = down;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int AxisPixel(const QPointF &point) const;
    bool NearThumb(int pixel) const;
    void MoveTo(int position);
    CSkinImage *ThumbImage() const;
    QSize ThumbSize() const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    int m_pageStep = kDefaultPageStep;
    int m_progress = 0;
    bool m_vertical = false;
    int m_startInset = 0;
    int m_endInset = 0;
    QString m_tipPrefix;
    bool m_dragging = false;
    bool m_thumbHover = false;
    int m_grabOffset = 0;

    CSkinImage *m_channel = nullptr;
    CSkinImage *m_active = nullptr;
    CSkinImage *m_progressImage = nullptr;
    CSkinImage *m_channelDisabled = nullptr;
    CSkinImage *m_activeDisabled = nullptr;
    CSkinImage *m_thumbNormal = nullptr;
    CSkinImage *m_thumbHoverImage = nullptr;
    CSkinImage *m_thumbDown = nullptr;
    CSkinImage *m_thumbDisabled = nullptr;
};

// A message target that hands the slider messages it gets (WM_SLIDER_MOVING
// and WM_SLIDER_CHANGED) to one function, for windows that only listen to
// their sliders. Owned by its parent.
class CSliderMessageTarget : public CMessageTarget {
public:
    using Handler = std::function<void(int sliderId, int position)>;
    CSliderMessageTarget(QObject *parent, Handler handler)
        : CMessageTarget(parent), m_handler(std::move(handler)) {}
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        if ((message == WM_SLIDER_MOVING || message == WM_SLIDER_CHANGED) && m_handler)
            m_handler(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }

private:
    Handler m_handler;
};
