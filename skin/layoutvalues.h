#pragma once
// Conversions of the string values found in layout documents and skin.ini
// files, shared by the layout loader, the style readers and the catalogue.
// Pure functions; safe on any thread.

#include <QColor>
#include <QString>

#include <climits>

// An integer that a document does not set.
constexpr int kUnset = INT_MIN;

// A colour value in the Windows layout (red in the low byte, then green and
// blue); kNoColor means "no colour".
using ColorRef = int;
constexpr ColorRef kNoColor = -1;

// Alignment codes of layout documents.
enum LayoutAlign {
    kAlignUnset = kUnset,
    kAlignLeft = 1,
    kAlignCenter = 2,
    kAlignRight = 3,
    kAlignTop = 4,
    kAlignMiddle = 5,
    kAlignBottom = 6,
};

// wcstol base 10 of the text; an empty text is kUnset.
int ParseLayoutInt(const QString &text);
// True exactly when the text equals "true" ignoring case; an empty text
// gives defaultValue.
bool ParseLayoutBool(const QString &text, bool defaultValue);
// "left", "center", "right", "top", "middle", "bottom" ignoring case, else
// kUnset.
int ParseLayoutAlign(const QString &text);
// "#rgb" (each digit doubled) or "#rrggbb"; anything else is kNoColor.
ColorRef ParseLayoutColor(const QString &text);

constexpr ColorRef MakeColorRef(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
inline int ColorRefRed(ColorRef c) {
    return c & 0xFF;
}
inline int ColorRefGreen(ColorRef c) {
    return (c >> 8) & 0xFF;
}
inline int ColorRefBlue(ColorRef c) {
    return (c >> 16) & 0xFF;
}
// An invalid QColor for kNoColor.
QColor ColorRefToQColor(ColorRef color);
ColorRef QColorToColorRef(const QColor &color);
