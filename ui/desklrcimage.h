#pragma once
// The images of the desktop lyrics: the colour gradients of a desktop-lyric
// scheme, the alpha mask of a rendered line and the colouring pass that
// sweeps the line from its unplayed into its played gradient. Kept apart
// from the window so that the pass runs on offscreen images (tests,
// benchmarks).

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <limits>
#include <vector>

// Colours top to bottom, one per pixel row of the scheme bitmap.
using LrcGradient = std::vector<QRgb>;

// The left column of the bitmap, top to bottom. A missing or unreadable
// file gives an empty gradient.
LrcGradient ReadLrcGradient(const QString &bitmapPath);

// The colour of a gradient for pixel row y of an image of the given height:
// the entry at y * size / height rounded to nearest. An empty gradient gives
// white.
QRgb GradientColourAt(const LrcGradient &gradient, int y, int height);

// The line rendered in white on one line, elided to maxWidth, as an alpha
// mask (Format_Alpha8, the size of the text): antialiased edges keep their
// coverage. Empty text gives a null image.
QImage MakeLrcTextMask(const QString &text, const QFont &font, int maxWidth);

// The outline of a mask: the mask in colour, blurred with the radius and
// its opacity multiplied by strength (clamped) so that it stays visible on
// light backgrounds, on an image larger than the mask by pad pixels on
// every side so that the blur is not cut off at the text's edges.
QImage MakeLrcOutline(const QImage &mask, QRgb colour, double radius, int pad,
                      double strength = 1.0);

// How many columns of an image of the width have played at progress: those
// with x <= width * progress (rounded down), at least the first one.
int SweptColumns(int width, double progress);

// The colouring pass: for every pixel of the mask with coverage a > 0, the
// played colour of its row in the swept columns, else the unplayed one,
// premultiplied by a. target becomes (or is reused as) a
// Format_ARGB32_Premultiplied image of the mask's size. Only the columns
// from firstColumn up to (not including) endColumn are coloured: a sweep
// that moved on recolours just the columns it crossed.
void ColourLrcMask(const QImage &mask, const LrcGradient &unplayed, const LrcGradient &played,
                   double progress, QImage &target, int firstColumn = 0,
                   int endColumn = std::numeric_limits<int>::max());

// The pixels of a 32-bit image whose alpha is at least minAlpha, as a
// region (the window shape where transparency cannot show).
QRegion LrcShapeRegion(const QImage &image, int minAlpha);
