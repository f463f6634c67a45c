#pragma once
// Skin images and fonts: the process-wide caches through which all skinned
// drawing goes, and the drawing helpers (cut, stretch, tile, colour key),
// window regions from alpha, glow images and multi-line styled text.
//
// Images and fonts belong to the caches and are never freed by their users.
// The skin image cache is emptied at every LoadSkin; the persistent image,
// image list and font caches live until ClearAllSkinCaches at exit. Use on
// the user-interface thread only.

#include "skin/layoutvalues.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <vector>

struct CResourceInfo;
class QPainter;

// A skin image: 32-bit pixels (Format_ARGB32 when the file has alpha, else
// Format_RGB32), the untinted base copy once the image has been tinted, and
// the colour key used when drawing with colour keying.
struct CSkinImage {
    QImage image;
    QImage base;                   // null until the first tint
    ColorRef colorKey = kNoColor;  // kNoColor: the colour of pixel (0, 0)
    bool useColorKey = false;

    bool HasAlpha() const { return image.format() == QImage::Format_ARGB32; }
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
    QSize Size() const { return image.size(); }
};

// The image of a file, from the persistent or the skin cache; loaded,
// converted and (skin cache, hue set) tinted on first use. Empty path or a
// file that does not load: nullptr (not cached).
CSkinImage *GetImage(const QString &path, bool persistent = false);
// The image a resource names: the whole image when the resource has no
// horizontal or no vertical geometry, else a cut-out cached under
// "<path>:<left><top><right><bottom><width><height>".
CSkinImage *GetResourceImage(const CResourceInfo &resource);
// A bitmap of the program's own resources (Qt resource ":/bitmaps/<n>.png"),
// persistent, cached under "res://<n>"; nullptr when missing.
CSkinImage *GetBitmapResource(int number);
// The bitmap resource cut into square images as wide as it is high.
const std::vector<QImage> *GetImageList(int number);

// A cached font: empty face gives nullptr; size <= 0 becomes 12 pixels.
// Quality 5 (ClearType) asks for antialiased text.
const QFont *GetFont(const QString &face, int size, bool bold, bool italic, bool underline,
                     int quality = 5);
// "Arial", 12 pixels, quality 5.
const QFont *GetFallbackFont();

// Turns the pixels of the key colour (kNoColor: of pixel (0, 0)) transparent
// and marks the image colour-keyed.
void ApplyColorKey(CSkinImage &image, ColorRef key);

// Draws the image into rect: cut from its top-left corner when at least as
// large, scaled when smaller and stretch is set, tiled otherwise.
void DrawImage(QPainter &painter, const CSkinImage &image, const QRect &rect, bool stretch);
void DrawImage(QPainter &painter, const QImage &image, const QRect &rect, bool stretch);

// The opaque (alpha != 0) pixels of a 32-bit image as a region, or with
// transparent set the alpha-0 pixels. Images without alpha give an empty
// region and *hasRegion false.
QRegion RegionFromImage(const QImage &image, bool transparent, bool *hasRegion = nullptr);

// The Gaussian kernel for a glow radius (2r + 1 taps, r = ceil(radius));
// empty for a negative r.
std::vector<double> GlowKernel(double radius);
// Multiplies the source's pixels by colour (ARGB, each channel / 255), blurs
// them in both directions and writes the result into target (a fresh
// 32-bit image of the source's size). The source is left unchanged.
void MakeGlowImage(QRgb color, const QImage &source, QImage &target, double radius);

// Text-drawing flags (the values of the platform's text drawing).
enum StyledTextFlag {
    kTextLeft = 0,
    kTextCenter = 1,
    kTextRight = 2,
    kTextTop = 0,
    kTextVCenter = 4,
    kTextBottom = 8,
    kTextSingleLine = 0x20,
    kTextEndEllipsis = 0x8000,
};
// Draws text into rect. With kTextSingleLine one line; otherwise "\r\n"
// becomes "\n", lines are broken to the width and drawn from the top at
// lineHeight; the last line that fits ends in "..." when more would follow.
// The painter's font and pen are restored afterwards. A null font uses the
// painter's.
void DrawStyledText(QPainter &painter, const QFont *font, const QString &text, const QRect &rect,
                    int lineHeight, ColorRef color, int flags);

// Re-tints every skin image from its base copy with the current hue, or
// restores the base copies when no hue is set.
void RetintSkinImages();
// Empties the skin image cache (LoadSkin).
void ClearSkinImageCache();
// Empties every cache (exit).
void ClearAllSkinCaches();
// Number of images in the skin image cache.
int SkinImageCacheSize();
