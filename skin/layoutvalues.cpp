/*
 * Turns layout attribute strings into integers, booleans, alignment codes and colours, and
 * converts colours between ColorRef and QColor. Empty or unrecognised text falls back to kUnset,
 * the caller's default or kNoColor.
 */
#include "skin/layoutvalues.h"

#include "xml/xmlparser.h"

int ParseLayoutInt(const QString &text) {
    if (text.isEmpty())
        return kUnset;
    // Any non-empty text goes to CXmlParser::ParseLeadingInt, so only an empty string yields
    // kUnset here.
    return CXmlParser::ParseLeadingInt(text);
}

bool ParseLayoutBool(const QString &text, bool defaultValue) {
    if (text.isEmpty())
        return defaultValue;
    // Any other non-empty text, such as "1" or "yes", is false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int ParseLayoutAlign(const QString &text) {
    static const struct {
        const char *name;
        int value;
    } kNames[] = {{"left", kAlignLeft}, {"center", kAlignCenter}, {"right", kAlignRight},
                  {"top", kAlignTop},   {"middle", kAlignMiddle}, {"bottom", kAlignBottom}};
    for (const auto &entry : kNames) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return kUnset;
}

// Returns -1 for any character that is not a hexadecimal digit, which makes ParseLayoutColor
// reject the whole text.
static int HexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

ColorRef ParseLayoutColor(const QString &text) {
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 4 && text.size() != 7))
        return kNoColor;
    int digits[6];
    const int count = text.size() - 1;
    for (int i = 0; i < count; ++i) {
        digits[i] = HexDigit(text.at(i + 1));
        if (digits[i] < 0)
            return kNoColor;
    }
    // Multiplying by 17 repeats the digit: "#f80" gives red 255, green 136, blue 0, the same as
    // "#ff8800".
    if (count == 3)
        return MakeColorRef(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    return MakeColorRef(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3],
                        digits[4] * 16 + digits[5]);
}

QColor ColorRefToQColor(ColorRef color) {
    if (color == kNoColor)
        return QColor();
    return QColor(ColorRefRed(color), ColorRefGreen(color), ColorRefBlue(color));
}

ColorRef QColorToColorRef(const QColor &color) {
    if (!color.isValid())
        return kNoColor;
    return MakeColorRef(color.red(), color.green(), color.blue());
}
