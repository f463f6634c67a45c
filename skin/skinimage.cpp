/*
 * Loads and caches skin images, image lists and fonts, tints skin images by the current hue, and
 * draws images, wrapped text and glow effects. Images live in two caches keyed by path: the skin
 * cache, whose entries are tinted when a hue matrix exists and re-tinted by RetintSkinImages, and
 * the persistent cache, whose entries are never tinted. A tinted image keeps its untinted pixels
 * in base, so each tint starts from the original. The maps own every cached object, and the
 * pointers handed out stay valid until the matching clear function runs.
 */
#include "skin/skinimage.h"

#include "skin/hue.h"
#include "skin/layout.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

using ImageCache = std::unordered_map<QString, std::unique_ptr<CSkinImage>>;

// Holds the images of the loaded skin; ClearSkinImageCache empties only this one.
ImageCache &SkinCache() {
    static ImageCache cache;
    return cache;
}

// Holds images requested as persistent plus the numbered bitmap resources; only ClearAllSkinCaches
// empties it.
ImageCache &PersistentCache() {
    static ImageCache cache;
    return cache;
}

// Image lists cut from bitmap resources, keyed by bitmap number.
std::unordered_map<int, std::vector<QImage>> &ImageLists() {
    static std::unordered_map<int, std::vector<QImage>> lists;
    return lists;
}

std::unordered_map<QString, std::unique_ptr<QFont>> &Fonts() {
    static std::unordered_map<QString, std::unique_ptr<QFont>> fonts;
    return fonts;
}

ImageCache &CacheFor(bool persistent) {
    return persistent ? PersistentCache() : SkinCache();
}

// 24-bit files become RGB32, files with alpha ARGB32 (straight alpha), so
// tinting and region scanning read plain pixels.
QImage ToSkinFormat(const QImage &image) {
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

// Takes the base copy on the first tint; every tint reads from it.
void TintFromBase(CSkinImage &image) {
    // The first call saves the loaded pixels as base; later calls restore image from base before
    // tinting, so tints never compound.
    if (image.base.isNull())
        image.base = image.image.copy();
    else
        image.image = image.base.copy();
    TintImagePixels(image.image);
}

CSkinImage *Store(ImageCache &cache, const QString &key, QImage pixels, bool tint) {
    auto image = std::make_unique<CSkinImage>();
    image->image = std::move(pixels);
    // Images stored while no hue matrix exists get no base yet; they get one when a later
    // RetintSkinImages tints them.
    if (tint && HasHueMatrix())
        TintFromBase(*image);
    CSkinImage *raw = image.get();
    cache[key] = std::move(image);
    return raw;
}

CSkinImage *Find(ImageCache &cache, const QString &key) {
    auto it = cache.find(key);
    return it == cache.end() ? nullptr : it->second.get();
}

// Windows face names the skins use, mapped to an installed CJK face.
void InstallFaceSubstitutions() {
    // Runs once per process; later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList cjk{QStringLiteral("WenQuanYi Zen Hei"),
                          QStringLiteral("Droid Sans Fallback"),
                          QStringLiteral("Noto Sans CJK SC")};
    // Each face gets the same list of CJK faces as substitutes, tried in the listed order.
    for (const char *face :
         {"宋体", "新宋体", "幼圆", "微软雅黑", "黑体", "SimSun", "NSimSun", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromUtf8(face), cjk);
}

}  // namespace

CSkinImage *GetImage(const QString &path, bool persistent) {
    // An empty path returns nullptr without touching the cache.
    if (path.isEmpty())
        return nullptr;
    ImageCache &cache = CacheFor(persistent);
    // A cache hit returns the same object each time, so changes made through the pointer, such as
    // ApplyColorKey, are seen by every caller asking for that path.
    if (CSkinImage *cached = Find(cache, path))
        return cached;
    QImage loaded(path);
    // A failed load is not cached, so the next call tries the file again.
    if (loaded.isNull())
        return nullptr;
    // Only non-persistent images are tinted.
    return Store(cache, path, ToSkinFormat(loaded), !persistent);
}

CSkinImage *GetResourceImage(const CResourceInfo &resource) {
    // When one axis has none of its three values, nothing can be cut and the whole file is
    // returned.
    const bool noHorizontal =
        resource.left == kUnset && resource.right == kUnset && resource.width == kUnset;
    const bool noVertical =
        resource.top == kUnset && resource.bottom == kUnset && resource.height == kUnset;
    if (noHorizontal || noVertical)
        return GetImage(resource.path, resource.persist);
    if (resource.path.isEmpty())
        return nullptr;

    // The six geometry values are added to the path, so different cuts of one file are cached
    // apart.
    const QString key = QStringLiteral("%1:%2%3%4%5%6%7")
                            .arg(resource.path)
                            .arg(resource.left)
                            .arg(resource.top)
                            .arg(resource.right)
                            .arg(resource.bottom)
                            .arg(resource.width)
                            .arg(resource.height);
    ImageCache &cache = CacheFor(resource.persist);
    if (CSkinImage *cached = Find(cache, key))
        return cached;
    CSkinImage *source = GetImage(resource.path, resource.persist);
    if (!source)
        return nullptr;
    CItemGeometry geometry = resource;
    // The source's width and height serve for both size pairs that ComputeItemRect takes.
    const QRect rect = ComputeItemRect(source->Width(), source->Height(), geometry, source->Width(),
                                       source->Height());
    // An empty cut rectangle gives nullptr and nothing is cached.
    if (rect.isEmpty())
        return nullptr;
    // Cut from the untinted pixels; the copy is tinted on its own.
    const QImage &pixels = source->base.isNull() ? source->image : source->base;
    // The cut is always ARGB32, even when the file has no alpha.
    QImage cut = pixels.copy(rect).convertToFormat(QImage::Format_ARGB32);
    return Store(cache, key, std::move(cut), !resource.persist);
}

CSkinImage *GetBitmapResource(int number) {
    const QString key = QStringLiteral("res://%1").arg(number);
    if (CSkinImage *cached = Find(PersistentCache(), key))
        return cached;
    // Bitmap numbers map to PNG files under the Qt resource prefix ":/bitmaps/".
    QImage loaded(QStringLiteral(":/bitmaps/%1.png").arg(number));
    if (loaded.isNull())
        return nullptr;
    // Bitmap resources go into the persistent cache and are never tinted.
    return Store(PersistentCache(), key, ToSkinFormat(loaded), false);
}

const std::vector<QImage> *GetImageList(int number) {
    auto it = ImageLists().find(number);
    if (it != ImageLists().end())
        return &it->second;
    CSkinImage *bitmap = GetBitmapResource(number);
    // A missing bitmap or one of zero height yields nullptr and nothing is cached, so later calls
    // retry.
    if (!bitmap || bitmap->Height() <= 0)
        return nullptr;
    std::vector<QImage> list;
    const int side = bitmap->Height();
    // Frames are squares as wide as the bitmap is high, taken left to right; leftover columns are
    // dropped, e.g. a 100 x 16 bitmap gives 6 frames and drops 4 columns.
    for (int x = 0; x + side <= bitmap->Width(); x += side)
        list.push_back(bitmap->image.copy(x, 0, side, side));
    // The list is moved into the map before its address is returned; that vector stays at this
    // address until ClearAllSkinCaches.
    return &(ImageLists()[number] = std::move(list));
}

const QFont *GetFont(const QString &face, int size, bool bold, bool italic, bool underline,
                     int quality) {
    if (face.isEmpty())
        return nullptr;
    // A size of zero or below means 12 pixels.
    if (size <= 0)
        size = 12;
    // Every argument is part of the key, so each combination gets its own QFont; the size is in
    // pixels.
    const QString key = QStringLiteral("%1_%2_%3_%4_%5_%6")
                            .arg(face)
                            .arg(size)
                            .arg(int(bold))
                            .arg(int(italic))
                            .arg(int(underline))
                            .arg(quality);
    auto &fonts = Fonts();
    auto it = fonts.find(key);
    if (it != fonts.end())
        return it->second.get();
    InstallFaceSubstitutions();
    auto font = std::make_unique<QFont>(face);
    font->setPixelSize(size);
    font->setWeight(bold ? QFont::Bold : QFont::Normal);
    font->setItalic(italic);
    font->setUnderline(underline);
    // Quality 4 and above turns antialiasing on; lower values turn it off.
    font->setStyleStrategy(quality >= 4 ? QFont::PreferAntialias : QFont::NoAntialias);
    const QFont *raw = font.get();
    fonts[key] = std::move(font);
    return raw;
}

const QFont *GetFallbackFont() {
    // Arial at 12 pixels with quality 5, so antialiased; cached like any other font.
    return GetFont(QStringLiteral("Arial"), 12, false, false, false, 5);
}

void ApplyColorKey(CSkinImage &image, ColorRef key) {
    if (image.image.isNull())
        return;
    QImage pixels = image.image.convertToFormat(QImage::Format_ARGB32);
    // With kNoColor the key is the colour of the top-left pixel; alpha never takes part in the
    // comparison.
    const QRgb keyRgb =
        key == kNoColor
            ? (pixels.pixel(0, 0) & 0x00FFFFFF)
            : qRgb(ColorRefRed(key), ColorRefGreen(key), ColorRefBlue(key)) & 0x00FFFFFF;
    for (int y = 0; y < pixels.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Matching pixels become fully transparent black, whatever their alpha was.
            if ((row[x] & 0x00FFFFFF) == keyRgb)
                row[x] = 0;
        }
    }
    // The keyed pixels replace image in ARGB32 form, whatever format image had before.
    image.image = pixels;
    image.colorKey = key;
    image.useColorKey = true;
}

void DrawImage(QPainter &painter, const QImage &image, const QRect &rect, bool stretch) {
    if (image.isNull() || rect.isEmpty())
        return;
    // An image at least as large as rect is drawn cropped from its top-left corner, never scaled;
    // only smaller images are stretched or tiled.
    if (image.width() >= rect.width() && image.height() >= rect.height()) {
        painter.drawImage(rect.topLeft(), image, QRect(0, 0, rect.width(), rect.height()));
    } else if (stretch) {
        painter.drawImage(rect, image);
    } else {
        painter.save();
        // Tiling starts at the rect's top-left so the first tile lines up with the rect, not with
        // the painter's origin.
        painter.setBrushOrigin(rect.topLeft());
        painter.fillRect(rect, QBrush(image));
        painter.restore();
    }
}

void DrawImage(QPainter &painter, const CSkinImage &image, const QRect &rect, bool stretch) {
    // Draws the current, possibly tinted pixels, not base.
    DrawImage(painter, image.image, rect, stretch);
}

QRegion RegionFromImage(const QImage &image, bool transparent, bool *hasRegion) {
    if (hasRegion)
        *hasRegion = false;
    // Images without an alpha channel give an empty region and leave hasRegion false, so a caller
    // can tell no shape from an empty shape.
    if (image.isNull() || !image.hasAlphaChannel())
        return QRegion();
    if (hasRegion)
        *hasRegion = true;
    const QImage pixels = image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    const int width = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        int x = 0;
        while (x < width) {
            // Each row is read in runs: pixels of the other kind are skipped, then the run of
            // wanted pixels is added as a rectangle one pixel high. With transparent true the
            // wanted pixels have alpha 0; with false, any alpha above 0.
            while (x < width && (qAlpha(row[x]) != 0) == transparent)
                ++x;
            const int start = x;
            while (x < width && (qAlpha(row[x]) != 0) != transparent)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

std::vector<double> GlowKernel(double radius) {
    const int r = static_cast<int>(std::ceil(radius));
    // A negative radius gives an empty kernel, which MakeGlowImage treats as no blur.
    if (r < 0)
        return {};
    if (r == 0)
        return {1.0};
    // Up to a radius of 3 fixed kernels are used; every kernel has 2 * ceil(radius) + 1 taps.
    if (r == 1)
        return {0.19422556, 0.5982568, 0.19422556};
    if (r == 2)
        return {0.0066460357, 0.19422556, 0.5982568, 0.19422556, 0.0066460357};
    if (r == 3)
        return {0.004433048, 0.054005586, 0.24203624, 0.3990503,
                0.24203624,  0.054005586, 0.004433048};
    const double sigma = radius / 3.0;
    std::vector<double> taps(2 * r + 1);
    double sum = 0;
    for (int d = -r; d <= r; ++d) {
        const double d2 = double(d) * d;
        // Taps beyond radius are zero, which only happens for a fractional radius: 4.5 gives r 5,
        // and d = 5 has 25 > 20.25, so both outer taps drop out.
        const double tap = d2 > radius * radius ? 0.0 : std::exp(-d2 / (2 * sigma * sigma));
        taps[d + r] = tap;
        sum += tap;
    }
    // Dividing by the sum makes the taps add up to 1, so a flat area keeps its value.
    for (double &tap : taps)
        tap /= sum;
    return taps;
}

namespace {

// One blur pass along rows (horizontal) or columns, edge pixels repeated.
void BlurPass(const std::vector<float> &in, std::vector<float> &out, int width, int height,
              const std::vector<double> &taps, bool horizontal) {
    const int r = static_cast<int>(taps.size() / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                const double tap = taps[k + r];
                // Near-zero taps are skipped, including the zeroed outer taps of a fractional
                // radius.
                if (tap < 0.000001)
                    continue;
                const int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
                const int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
                // Buffers hold four floats per pixel, row after row.
                const float *p = &in[(size_t(sy) * width + sx) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += float(tap) * p[c];
            }
            float *o = &out[(size_t(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c)
                o[c] = acc[c];
        }
    }
}

}  // namespace

void MakeGlowImage(QRgb color, const QImage &source, QImage &target, double radius) {
    // Worked in premultiplied form so that transparent pixels do not darken
    // the glow's edge.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = src.width();
    const int height = src.height();
    // The target is cleared first, so an empty source yields an empty, fully transparent target.
    target = QImage(src.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    if (width == 0 || height == 0)
        return;
    // The scale follows the buffer's channel order blue, green, red, alpha, so each source channel
    // is multiplied by the matching channel of color.
    const float scale[4] = {qBlue(color) / 255.f, qGreen(color) / 255.f, qRed(color) / 255.f,
                            qAlpha(color) / 255.f};
    std::vector<float> a(size_t(width) * height * 4), b(a.size());
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float *p = &a[(size_t(y) * width + x) * 4];
            p[0] = qBlue(row[x]) * scale[0];
            p[1] = qGreen(row[x]) * scale[1];
            p[2] = qRed(row[x]) * scale[2];
            p[3] = qAlpha(row[x]) * scale[3];
        }
    }
    const std::vector<double> taps = GlowKernel(radius);
    // Two one-dimensional passes, rows then columns, give the two-dimensional blur, and the result
    // ends back in a.
    if (!taps.empty()) {
        BlurPass(a, b, width, height, taps, true);
        BlurPass(b, a, width, height, taps, false);
    }
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float *p = &a[(size_t(y) * width + x) * 4];
            // Each colour channel is clamped to the alpha, keeping the premultiplied pixels valid.
            const int alpha = std::clamp(int(p[3]), 0, 255);
            row[x] = qRgba(std::clamp(int(p[2]), 0, alpha), std::clamp(int(p[1]), 0, alpha),
                           std::clamp(int(p[0]), 0, alpha), alpha);
        }
    }
}

namespace {

Qt::Alignment HorizontalFlags(int flags) {
    // Right wins over centre when both flags are set.
    if (flags & kTextRight)
        return Qt::AlignRight;
    if (flags & kTextCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Length of the longest prefix of text (at least one character) that fits
// into width.
int FittingPrefix(const QFontMetrics &metrics, const QString &text, int width) {
    // Text that fits as a whole is returned without searching.
    if (metrics.horizontalAdvance(text) <= width)
        return text.size();
    // Binary search for the longest fitting prefix; low starts at 1 so each step of the wrapping
    // loop takes at least one character even when none fits.
    int low = 1, high = text.size();
    while (low < high) {
        // Rounding mid up lets the loop end: with low 3 and high 4, mid is 4, and either low
        // becomes 4 or high becomes 3.
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

}  // namespace

void DrawStyledText(QPainter &painter, const QFont *font, const QString &text, const QRect &rect,
                    int lineHeight, ColorRef color, int flags) {
    // Font and pen changes stay between save and restore, so the caller's painter is unchanged
    // afterwards; the single-line branch restores before its early return.
    painter.save();
    if (font)
        painter.setFont(*font);
    if (color != kNoColor)
        painter.setPen(ColorRefToQColor(color));
    const QFontMetrics metrics(painter.font());
    const Qt::Alignment horizontal = HorizontalFlags(flags);
    if (flags & kTextSingleLine) {
        Qt::Alignment vertical = Qt::AlignTop;
        // Bottom wins over vertical centre; with neither flag the text sits at the top.
        if (flags & kTextBottom)
            vertical = Qt::AlignBottom;
        else if (flags & kTextVCenter)
            vertical = Qt::AlignVCenter;
        // Only with kTextEndEllipsis is the text shortened with an ellipsis at the right edge.
        const QString shown = (flags & kTextEndEllipsis)
                                  ? metrics.elidedText(text, Qt::ElideRight, rect.width())
                                  : text;
        painter.drawText(rect, int(horizontal | vertical) | Qt::TextSingleLine, shown);
        painter.restore();
        return;
    }
    // A line height of zero or below falls back to the font's line height.
    if (lineHeight <= 0)
        lineHeight = metrics.height();
    QStringList pieces;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QString line : normalized.split(QLatin1Char('\n'))) {
        // An empty line stays as an empty piece, so blank lines take up vertical space.
        if (line.isEmpty()) {
            pieces << QString();
            continue;
        }
        while (!line.isEmpty()) {
            // Lines break by characters, not at word boundaries, each piece as long as fits into
            // the rect's width.
            const int n = FittingPrefix(metrics, line, rect.width());
            pieces << line.left(n);
            line = line.mid(n);
        }
    }
    int top = rect.top();
    for (int i = 0; i < pieces.size(); ++i) {
        const QRect lineRect(rect.left(), top, rect.width(), lineHeight);
        // A line counts as last when more pieces follow but the next would not end inside rect.
        // With top 0, height 40 (bottom 39) and lineHeight 16: at i = 1, top is 16 and 40 < 48, so
        // piece 1 is drawn with "..." and the loop stops; with only two pieces it is drawn as is.
        const bool last = i + 1 < pieces.size() && rect.bottom() + 1 < top + 2 * lineHeight;
        if (last) {
            // Adding "..." before eliding makes the dots show even when the piece itself fits.
            const QString shown =
                metrics.elidedText(pieces[i] + QLatin1String("..."), Qt::ElideRight, rect.width());
            painter.drawText(lineRect, int(horizontal | Qt::AlignTop) | Qt::TextSingleLine, shown);
            break;
        }
        painter.drawText(lineRect, int(horizontal | Qt::AlignTop) | Qt::TextSingleLine, pieces[i]);
        top += lineHeight;
    }
    painter.restore();
}

void RetintSkinImages() {
    for (auto &entry : SkinCache()) {
        CSkinImage &image = *entry.second;
        // With a hue matrix every cached skin image is tinted from its base; without one, images
        // that have a base get their original pixels back and the others stay as they are.
        if (HasHueMatrix())
            TintFromBase(image);
        else if (!image.base.isNull())
            image.image = image.base.copy();
    }
}

// Every pointer returned from the skin cache becomes invalid; persistent images, image lists and
// fonts stay.
void ClearSkinImageCache() {
    SkinCache().clear();
}

// Invalidates every image, image list and font pointer handed out here.
void ClearAllSkinCaches() {
    SkinCache().clear();
    PersistentCache().clear();
    ImageLists().clear();
    Fonts().clear();
}

int SkinImageCacheSize() {
    // Counts only the skin cache.
    return static_cast<int>(SkinCache().size());
}
