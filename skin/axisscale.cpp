/*
 * Maps values in [minimum, maximum] linearly to pixels in [origin, origin + room] and back, with
 * rounding, and builds a strip rectangle along one axis.
 */
#include "skin/axisscale.h"

#include <algorithm>
#include <cmath>

int AxisScale::PixelOf(int value) const {
    const int range = maximum - minimum;
    if (range <= 0 || room <= 0)
        return origin;
    const int v = std::clamp(value, minimum, maximum);
    // With a minimum of 0, a maximum of 10, a room of 100 and an origin of 5, the value 3 gives 5
    // + 30 = 35.
    return origin + int(std::lround(double(v - minimum) * room / range));
}

int AxisScale::ValueAt(int pixel) const {
    const int range = maximum - minimum;
    if (range <= 0 || room <= 0)
        return minimum;
    const int offset = std::clamp(pixel - origin, 0, room);
    return minimum + int(std::lround(double(offset) * range / room));
}

QRect AxisSpan(const QSize &size, bool vertical, int from, int length) {
    return vertical ? QRect(0, from, size.width(), length) : QRect(from, 0, length, size.height());
}
