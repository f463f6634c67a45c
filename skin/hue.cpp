/*
 * Keeps the process-wide hue angle and its colour matrix in file-level state, and applies that
 * matrix to single colours and to 32-bit image pixels. SetHueAngle is the only writer: it rebuilds
 * the matrix through MakeHueMatrix when the angle changes and clears it for 0. TintColor and the
 * one-argument TintImagePixels read whatever the last call left, and return their input unchanged
 * until a non-zero angle is set. Both tint paths use only the first three entries of the first
 * three rows, so alpha is carried through as it was.
 */
#include "skin/hue.h"

#include <cmath>

namespace {
// Starts at angle 0 with no matrix, the same state that SetHueAngle(0) leaves.
int g_angle = 0;
bool g_hasMatrix = false;
HueMatrix g_matrix{};
int g_buildCount = 0;

int ClampChannel(double value) {
    // Truncated toward zero, then clamped to a byte.
    const int v = static_cast<int>(value);
    // Examples: -3.7 becomes -3 and then 0; 255.9 becomes 255; 300.2 becomes 255.
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
}  // namespace

HueMatrix MakeHueMatrix(int angle) {
    const double radians = angle * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return HueMatrix{
        0.213 + c * 0.787 - s * 0.213,
        0.715 - c * 0.715 - s * 0.715,
        0.072 - c * 0.072 + s * 0.928,
        0,
        0.213 - c * 0.213 + s * 0.143,
        0.715 + c * 0.285 + s * 0.140,
        0.072 - c * 0.072 - s * 0.283,
        0,
        0.213 - c * 0.213 - s * 0.787,
        0.715 - c * 0.715 + s * 0.715,
        0.072 + c * 0.928 + s * 0.072,
        0,
        0,
        0,
        0,
        1,
    };
}

void SetHueAngle(int angle) {
    // Returns early only when nothing would change: the same angle with a matrix already built, or
    // 0 again. g_buildCount rises only past this check.
    if (angle == g_angle && (g_hasMatrix || angle == 0))
        return;
    g_angle = angle;
    if (angle == 0) {
        g_hasMatrix = false;
        return;
    }
    g_matrix = MakeHueMatrix(angle);
    g_hasMatrix = true;
    ++g_buildCount;
}

int HueAngle() {
    return g_angle;
}
bool HasHueMatrix() {
    return g_hasMatrix;
}
int HueMatrixBuildCount() {
    return g_buildCount;
}

ColorRef TintColor(ColorRef color) {
    if (color == kNoColor || !g_hasMatrix)
        return color;
    const double r = ColorRefRed(color), g = ColorRefGreen(color), b = ColorRefBlue(color);
    const HueMatrix &m = g_matrix;
    return MakeColorRef(ClampChannel(m[0] * r + m[1] * g + m[2] * b),
                        ClampChannel(m[4] * r + m[5] * g + m[6] * b),
                        ClampChannel(m[8] * r + m[9] * g + m[10] * b));
}

void TintImagePixels(QImage &image, const HueMatrix &m) {
    // Each scan line is read as an array of QRgb, which holds only for these two 32-bit formats;
    // premultiplied and all other formats are left untouched.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        return;
    const int height = image.height();
    const int width = image.width();
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            row[x] = qRgba(ClampChannel(m[0] * r + m[1] * g + m[2] * b),
                           ClampChannel(m[4] * r + m[5] * g + m[6] * b),
                           ClampChannel(m[8] * r + m[9] * g + m[10] * b), qAlpha(p));
        }
    }
}

void TintImagePixels(QImage &image) {
    if (g_hasMatrix)
        TintImagePixels(image, g_matrix);
}
