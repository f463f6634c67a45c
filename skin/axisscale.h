#pragma once
// What the slider and the scroll bar share: the linear mapping between a
// value range and a run of pixels along the control's axis, and picking
// coordinates and spans along that axis.

#include <QPointF>
#include <QRect>

// Values minimum..maximum spread evenly over the pixels origin..origin +
// room (rounded to the nearest pixel or value). An empty range or run maps
// every value to the origin and every pixel to the minimum.
struct AxisScale {
    int minimum = 0;
    int maximum = 0;
    int origin = 0;
    int room = 0;

    // The pixel of a value (held inside the range).
    int PixelOf(int value) const;
    // The value of a pixel (held inside the run).
    int ValueAt(int pixel) const;
};

// The coordinate of a point along the axis (y when vertical).
inline int AxisCoordinate(const QPointF &point, bool vertical) {
    return int(vertical ? point.y() : point.x());
}

// The band of a control of the given size that runs from..from + length
// along the axis and across the whole control.
QRect AxisSpan(const QSize &size, bool vertical, int from, int length);
