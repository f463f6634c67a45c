/*
 * Builds the desktop-lyric images in stages. ReadLrcGradient turns a scheme bitmap's first column
 * into per-row colours, and MakeLrcTextMask renders a line into an 8-bit coverage mask.
 * MakeLrcOutline pads that mask and blurs it into a glow. ColourLrcMask fills a premultiplied
 * target from the mask, using the played gradient left of the sweep split and the unplayed one
 * right of it. SweptColumns is the shared split rule, so a caller can recolour only the columns
 * between two splits. LrcShapeRegion reduces a finished image to row runs for a window mask.
 */
#include "ui/desklrcimage.h"

#include "skin/skinimage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// value * alpha / 255, rounded, without a division.
inline int MulAlpha(int value, int alpha) {
    // Example: value 255, alpha 128 gives t = 32768, then (32768 + 128) >> 8 = 128; value 255,
    // alpha 255 gives t = 65153, then (65153 + 254) >> 8 = 255; alpha 0 always gives 0.
    const int t = value * alpha + 128;
    return (t + (t >> 8)) >> 8;
}

inline QRgb Premultiplied(QRgb colour, int alpha) {
    return qRgba(MulAlpha(qRed(colour), alpha), MulAlpha(qGreen(colour), alpha),
                 MulAlpha(qBlue(colour), alpha), alpha);
}

void ColourSpan(const uchar *coverage, QRgb *out, int from, int to, QRgb colour) {
    // Zero coverage writes a fully transparent 0 rather than skipping the pixel, so colour left
    // from an earlier pass over a reused target is cleared.
    for (int x = from; x < to; ++x)
        out[x] = coverage[x] ? Premultiplied(colour, coverage[x]) : 0;
}

}  // namespace

LrcGradient ReadLrcGradient(const QString &bitmapPath) {
    const QImage image(bitmapPath);
    LrcGradient gradient;
    if (image.isNull() || image.width() < 1)
        return gradient;
    gradient.reserve(image.height());
    for (int y = 0; y < image.height(); ++y)
        gradient.push_back(image.pixel(0, y) | 0xFF000000u);
    return gradient;
}

QRgb GradientColourAt(const LrcGradient &gradient, int y, int height) {
    if (gradient.empty() || height <= 0)
        return qRgb(255, 255, 255);
    const int count = static_cast<int>(gradient.size());
    // Example: 10 colours over a height of 40; y = 17 gives 4.25, which rounds to index 4. y = 39
    // gives 9.75, which rounds to 10 and is clamped to 9.
    const long index = std::lround(double(y) * count / height);
    return gradient[std::clamp<long>(index, 0, count - 1)];
}

QImage MakeLrcTextMask(const QString &text, const QFont &font, int maxWidth) {
    if (text.isEmpty() || maxWidth <= 0)
        return QImage();
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
    // Italic glyphs lean past their advance; the overhang stays in the image.
    const int overhang = int(std::ceil(std::max(0.0, -metrics.minRightBearing())));
    const int width =
        std::min<int>(maxWidth, int(std::ceil(metrics.horizontalAdvance(shown))) + overhang);
    const int height = int(std::ceil(metrics.height()));
    if (width <= 0 || height <= 0)
        return QImage();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The baseline is placed at the ascent, so the top of the line sits on row 0.
        painter.drawText(QPointF(0, metrics.ascent()), shown);
    }
    // White text on transparent black: the coverage is the alpha.
    return canvas.convertToFormat(QImage::Format_Alpha8);
}

QImage MakeLrcOutline(const QImage &mask, QRgb colour, double radius, int pad, double strength) {
    if (mask.isNull())
        return QImage();
    QImage source(mask.width() + 2 * pad, mask.height() + 2 * pad,
                  QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *coverage = mask.constScanLine(y);
        QRgb *row = reinterpret_cast<QRgb *>(source.scanLine(y + pad)) + pad;
        for (int x = 0; x < mask.width(); ++x)
            row[x] = qRgba(coverage[x], coverage[x], coverage[x], coverage[x]);
    }
    QImage outline;
    MakeGlowImage(colour, source, outline, radius);
    if (strength != 1.0) {
        // Strength becomes an 8.8 fixed-point factor; 2.5 gives 640. An alpha of 100 then becomes
        // 250, while 200 becomes 500 and is clamped to 255. Each channel is clamped to the new
        // alpha so the pixel stays valid premultiplied.
        const int scale = int(std::lround(strength * 256));
        for (int y = 0; y < outline.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(outline.scanLine(y));
            for (int x = 0; x < outline.width(); ++x) {
                const int alpha = std::min(255, (qAlpha(row[x]) * scale) >> 8);
                const auto channel = [&](int c) { return std::min(alpha, (c * scale) >> 8); };
                row[x] = qRgba(channel(qRed(row[x])), channel(qGreen(row[x])),
                               channel(qBlue(row[x])), alpha);
            }
        }
    }
    return outline;
}

int SweptColumns(int width, double progress) {
    // Example: width 200 at progress 0.3 gives floor(60) + 1 = 61 columns. Progress 0 still gives
    // 1 column, and progress 1 gives 201, which is capped at 200.
    const double sweep = std::floor(width * std::clamp(progress, 0.0, 1.0));
    return std::min(width, int(sweep) + 1);
}

void ColourLrcMask(const QImage &anyMask, const LrcGradient &unplayed, const LrcGradient &played,
                   double progress, QImage &target, int firstColumn, int endColumn) {
    // A shallow copy when the mask is an alpha mask already.
    const QImage mask = anyMask.format() == QImage::Format_Alpha8
                            ? anyMask
                            : anyMask.convertToFormat(QImage::Format_Alpha8);
    const int width = mask.width();
    const int height = mask.height();
    // Resizing or reformatting leaves the target with no valid pixels, so the requested range is
    // widened to every column.
    if (target.size() != mask.size() || target.format() != QImage::Format_ARGB32_Premultiplied) {
        // A new image has no colours yet: all of it is coloured.
        target = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        firstColumn = 0;
        endColumn = width;
    }
    // A null mask returns only after target has been reset to match it.
    if (mask.isNull())
        return;
    const int from = std::max(0, firstColumn);
    const int to = std::min(width, endColumn);
    // Columns [from, min(split, to)) get the played colour and [max(split, from), to) the unplayed
    // one. Whichever range lies wholly on one side of split is empty, because ColourSpan's loop
    // does nothing when from >= to.
    const int split = SweptColumns(width, progress);
    for (int y = 0; y < height; ++y) {
        const uchar *coverage = mask.constScanLine(y);
        QRgb *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        // Each gradient colour is looked up once per row, since every pixel of a row shares it.
        ColourSpan(coverage, out, from, std::min(split, to), GradientColourAt(played, y, height));
        ColourSpan(coverage, out, std::max(split, from), to, GradientColourAt(unplayed, y, height));
    }
}

QRegion LrcShapeRegion(const QImage &image, int minAlpha) {
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // One rectangle per run of a row: sorted by row, then column, as
    // QRegion::setRects wants them.
    std::vector<QRect> runs;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        int x = 0;
        while (x < pixels.width()) {
            // Below-threshold pixels are skipped; the run that follows extends while the alpha
            // stays at or above minAlpha.
            while (x < pixels.width() && qAlpha(row[x]) < minAlpha)
                ++x;
            const int start = x;
            while (x < pixels.width() && qAlpha(row[x]) >= minAlpha)
                ++x;
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    // The loops emit rows top to bottom and runs left to right, which is the order setRects needs;
    // an image with no qualifying pixel gives an empty region.
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}
