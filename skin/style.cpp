/*
 * Turns the string values in a component's property and resource maps into numbers, boxes, points,
 * colours, fonts and images, and builds the drawing of button-like controls, boxed text, group
 * frames and the lyric look on top of those readers. ReadButtonLook reads every per-state key once
 * into a ButtonLook. At paint time, ButtonCandidates and TextStates decide which state's
 * background, icon, font and text colour apply. Fonts and images come from the skin caches and are
 * only pointed to here.
 */
#include "skin/style.h"

#include "skin/hue.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// A piece of a box or position: trimmed number, an empty piece is 0.
int PieceValue(const QString &piece) {
    // The text is trimmed before the empty check, so a piece made only of spaces also counts as 0.
    const QString trimmed = piece.trimmed();
    return trimmed.isEmpty() ? 0 : ParseLayoutInt(trimmed);
}

QString Value(const CComponentInfo &c, const QString &key) {
    return c.props.value(key);
}

}  // namespace

StyleBox ParseStyleBox(const QString &text) {
    StyleBox box;
    // Text without a space, even a lone number such as "4", gives an all-zero box, not 4 on every
    // side.
    if (!text.contains(QLatin1Char(' ')))
        return box;
    // Splitting keeps empty pieces, so "1  2" has three pieces: top 1, left and right 0 (the empty
    // middle), bottom 2.
    const QStringList pieces = text.split(QLatin1Char(' '));
    // Four or more pieces are read as top, right, bottom, left, and pieces past the fourth are
    // ignored; "1 2 3 4" gives top 1, right 2, bottom 3, left 4.
    if (pieces.size() >= 4) {
        box.top = PieceValue(pieces[0]);
        box.right = PieceValue(pieces[1]);
        box.bottom = PieceValue(pieces[2]);
        box.left = PieceValue(pieces[3]);
    } else if (pieces.size() == 3) {
        box.top = PieceValue(pieces[0]);
        box.left = box.right = PieceValue(pieces[1]);
        box.bottom = PieceValue(pieces[2]);
    } else {
        box.top = box.bottom = PieceValue(pieces[0]);
        box.left = box.right = PieceValue(pieces[1]);
    }
    return box;
}

QString FormatStyleBox(const StyleBox &box) {
    // Writes the four-piece order that ParseStyleBox reads, so a formatted box parses back to an
    // equal box.
    return QStringLiteral("%1 %2 %3 %4").arg(box.top).arg(box.right).arg(box.bottom).arg(box.left);
}

QPoint ParseStylePosition(const QString &text) {
    if (text.isEmpty())
        return QPoint(0, 0);
    const int space = text.indexOf(QLatin1Char(' '));
    // A single number with no space sets both axes, so "7" gives (7, 7).
    if (space < 0) {
        const int v = PieceValue(text);
        return QPoint(v, v);
    }
    // Splits at the first space only; everything after it goes whole to the y piece.
    return QPoint(PieceValue(text.left(space)), PieceValue(text.mid(space + 1)));
}

QString StyleText(const CComponentInfo &c, const QString &key) {
    return Value(c, key);
}

int StyleInt(const CComponentInfo &c, const QString &key) {
    return ParseLayoutInt(Value(c, key));
}

int StyleUInt(const CComponentInfo &c, const QString &key) {
    // Trimmed before the empty check, and negative values are clamped, so "-3" gives 0.
    const QString text = Value(c, key).trimmed();
    if (text.isEmpty())
        return 0;
    const int v = ParseLayoutInt(text);
    return v < 0 ? 0 : v;
}

bool StyleBool(const CComponentInfo &c, const QString &key) {
    return ParseLayoutBool(Value(c, key), false);
}

ColorRef StyleColor(const CComponentInfo &c, const QString &key) {
    // The tint is applied on every read, so a colour stored in a ButtonLook keeps the hue that was
    // current when it was read.
    return TintColor(ParseLayoutColor(Value(c, key)));
}

StyleBox StyleBoxValue(const CComponentInfo &c, const QString &key) {
    return ParseStyleBox(Value(c, key));
}

QPoint StylePosition(const CComponentInfo &c, const QString &key) {
    return ParseStylePosition(Value(c, key));
}

const QFont *StyleFont(const CComponentInfo &c, const QString &prefix) {
    const QString face = Value(c, prefix);
    if (face.isEmpty())
        return nullptr;
    int size = StyleInt(c, prefix + QLatin1String("Size"));
    // With "font" set but no "fontSize", the font is 12 pixels; a missing Bold, Italic or
    // Underline key reads as false.
    if (size == kUnset || size <= 0)
        size = 12;
    return GetFont(face, size, StyleBool(c, prefix + QLatin1String("Bold")),
                   StyleBool(c, prefix + QLatin1String("Italic")),
                   StyleBool(c, prefix + QLatin1String("Underline")), 5);
}

CSkinImage *StyleImage(const CComponentInfo &c, const QString &key) {
    // Images are looked up in the resources map, not in props, so a key missing there gives
    // nullptr.
    auto it = c.resources.constFind(key);
    if (it == c.resources.constEnd())
        return nullptr;
    return GetResourceImage(*it);
}

int StyleTextAlign(const CComponentInfo &c, const QString &key) {
    const QString v = Value(c, key);
    // The comparison is exact, so any other value, including an absent one or "Center", gives left
    // alignment.
    if (v == QLatin1String("center"))
        return kTextCenter;
    if (v == QLatin1String("right"))
        return kTextRight;
    return kTextLeft;
}

int StyleTextVAlign(const CComponentInfo &c, const QString &key) {
    const QString v = Value(c, key);
    // Any other value, including an absent one, gives vertical centring.
    if (v == QLatin1String("top"))
        return kTextTop;
    if (v == QLatin1String("bottom"))
        return kTextBottom;
    return kTextVCenter;
}

ButtonLook ReadButtonLook(const CComponentInfo &c) {
    ButtonLook look;
    struct Keys {
        ButtonState state;
        const char *background;
        const char *backgroundColor;
        const char *icon;
        const char *font;
        const char *textColor;
    };
    // A nullptr key means the state has no such entry, so the field keeps its default and the
    // fallback order picks another state. Disabled reads the same "font" key as Normal, and Hover
    // takes its colour from "highlightBackgroundColor".
    static const Keys kKeys[] = {
        {ButtonState::Normal, "background", "backgroundColor", "normal", "font", "textColor"},
        {ButtonState::Disabled, "disabledBackground", "disabledBackgroundColor", "disabled", "font",
         "disabledTextColor"},
        {ButtonState::Hover, "hoverBackground", "highlightBackgroundColor", "hover",
         "highlightFont", "highlightTextColor"},
        {ButtonState::Down, "downBackground", nullptr, "down", nullptr, nullptr},
        {ButtonState::Checked, "checkedBackground", "checkedBackgroundColor", "checked",
         "checkedFont", "checkedTextColor"},
        {ButtonState::CheckedHover, "checkedHoverBackground", nullptr, "checkedHover", nullptr,
         nullptr},
        {ButtonState::CheckedDown, "checkedDownBackground", nullptr, "checkedDown", nullptr,
         nullptr},
    };
    for (const Keys &k : kKeys) {
        // Fields are indexed by the enum value, so the table order does not need to follow the
        // enum order.
        ButtonLook::State &s = look[k.state];
        s.background = StyleImage(c, QLatin1String(k.background));
        if (k.backgroundColor)
            s.backgroundColor = StyleColor(c, QLatin1String(k.backgroundColor));
        s.icon = StyleImage(c, QLatin1String(k.icon));
        if (k.font)
            s.font = StyleFont(c, QLatin1String(k.font));
        if (k.textColor)
            s.textColor = StyleColor(c, QLatin1String(k.textColor));
    }
    look.fillColor = StyleColor(c, QStringLiteral("fillColor"));
    look.borderColor = StyleColor(c, QStringLiteral("borderColor"));
    look.padding = StyleBoxValue(c, QStringLiteral("padding"));
    look.textPos = StylePosition(c, QStringLiteral("textPos"));
    look.imagePos = StylePosition(c, QStringLiteral("imagePos"));
    return look;
}

QSize ButtonNaturalSize(const ButtonLook &look) {
    if (const CSkinImage *bg = look[ButtonState::Normal].background)
        return bg->Size();
    if (const CSkinImage *icon = look[ButtonState::Normal].icon)
        return icon->Size();
    return QSize();
}

std::vector<ButtonState> ButtonCandidates(const ButtonSituation &s) {
    using B = ButtonState;
    // Checked is tested first, then disabled before pressed before hover, and every list ends in
    // Normal. For example, a checked, hovered button tries CheckedHover, then Checked, then
    // Normal.
    if (s.checked) {
        if (s.disabled)
            return {B::Disabled, B::Checked, B::Normal};
        if (s.pressed)
            return {B::CheckedDown, B::CheckedHover, B::Checked, B::Normal};
        if (s.hover)
            return {B::CheckedHover, B::Checked, B::Normal};
        return {B::Checked, B::Normal};
    }
    if (s.disabled)
        return {B::Disabled, B::Normal};
    if (s.pressed)
        return {B::Down, B::Hover, B::Normal};
    if (s.hover)
        return {B::Hover, B::Normal};
    return {B::Normal};
}

namespace {

// States whose font and text colour apply, in fallback order.
std::vector<ButtonState> TextStates(const ButtonSituation &s) {
    // Unlike ButtonCandidates, the states add up here: disabled and checked gives Disabled,
    // Checked, Normal. Hover is dropped while disabled, and pressed is never considered, so Down
    // states never supply a font or text colour.
    std::vector<ButtonState> states;
    if (s.disabled)
        states.push_back(ButtonState::Disabled);
    if (s.checked)
        states.push_back(ButtonState::Checked);
    if (s.hover && !s.disabled)
        states.push_back(ButtonState::Hover);
    states.push_back(ButtonState::Normal);
    return states;
}

}  // namespace

const QFont *ChooseButtonFont(const ButtonLook &look, const ButtonSituation &s) {
    // The first state that has a font wins; nullptr means the caller keeps the painter's current
    // font.
    for (ButtonState state : TextStates(s)) {
        if (look[state].font)
            return look[state].font;
    }
    return nullptr;
}

ColorRef ChooseButtonTextColor(const ButtonLook &look, const ButtonSituation &s) {
    for (ButtonState state : TextStates(s)) {
        if (look[state].textColor != kNoColor)
            return look[state].textColor;
    }
    return kNoColor;
}

void DrawButtonContent(QPainter &painter, const QRect &client, const ButtonLook &look,
                       const ButtonSituation &situation, const QString &caption, bool pressedLink) {
    const std::vector<ButtonState> candidates = ButtonCandidates(situation);
    // The first candidate with a colour or an image paints the background and ends the search.
    // When it has both, the colour fills first and the image is drawn over it, unstretched, so a
    // smaller image is tiled.
    for (ButtonState state : candidates) {
        const ButtonLook::State &s = look[state];
        bool painted = false;
        if (s.backgroundColor != kNoColor) {
            painter.fillRect(client, ColorRefToQColor(s.backgroundColor));
            painted = true;
        }
        if (s.background) {
            DrawImage(painter, *s.background, client, false);
            painted = true;
        }
        if (painted)
            break;
    }
    if (look.fillColor != kNoColor || look.borderColor != kNoColor) {
        // Padding shrinks the client on each side: a 100x30 client with padding "2 4 2 4" gives an
        // inner rect at (4, 2) of 92x26. If padding leaves an empty rect, neither fill nor frame
        // is drawn.
        const QRect inner = client.adjusted(look.padding.left, look.padding.top,
                                            -look.padding.right, -look.padding.bottom);
        if (!inner.isEmpty()) {
            if (look.fillColor != kNoColor)
                painter.fillRect(inner, ColorRefToQColor(look.fillColor));
            if (look.borderColor != kNoColor) {
                painter.save();
                painter.setPen(ColorRefToQColor(look.borderColor));
                painter.setBrush(Qt::NoBrush);
                // Shrinking by one pixel keeps the one-pixel outline on the inner rect's last row
                // and column instead of one beyond.
                painter.drawRect(inner.adjusted(0, 0, -1, -1));
                painter.restore();
            }
        }
    }
    for (ButtonState state : candidates) {
        // The icon comes from the first candidate that has one, but it takes the Normal icon's
        // size when there is one, so a larger state icon is cut to that size. imagePos is used as
        // given, not offset by client.
        if (const CSkinImage *icon = look[state].icon) {
            const CSkinImage *normal = look[ButtonState::Normal].icon;
            const QSize size = normal ? normal->Size() : icon->Size();
            DrawImage(painter, *icon, QRect(look.imagePos, size), false);
            break;
        }
    }
    if (caption.isEmpty())
        return;
    painter.save();
    if (const QFont *font = ChooseButtonFont(look, situation))
        painter.setFont(*font);
    const ColorRef color = ChooseButtonTextColor(look, situation);
    // Black is used when no state along the text order gives a colour.
    painter.setPen(color != kNoColor ? ColorRefToQColor(color) : QColor(Qt::black));
    QPoint origin = look.textPos;
    if (pressedLink)
        origin += QPoint(2, 1);
    // The rect is made far larger than the client so the single-line caption is never clipped; an
    // 80x20 client gives 1320x1080. The text starts at textPos whatever the client's position.
    painter.drawText(QRect(origin, QSize(client.width() * 4 + 1000, client.height() * 4 + 1000)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
    painter.restore();
}

void DrawTextInBox(QPainter &painter, const CComponentInfo &c, const QRect &rect,
                   const QString &text) {
    // An empty argument falls back to the "text" property, so empty text cannot be drawn while
    // that property is set.
    const QString shown = text.isEmpty() ? StyleText(c, QStringLiteral("text")) : text;
    int flags =
        StyleTextAlign(c, QStringLiteral("align")) | StyleTextVAlign(c, QStringLiteral("valign"));
    if (!StyleBool(c, QStringLiteral("multiLine")))
        flags |= kTextSingleLine;
    const QFont *font = StyleFont(c, QStringLiteral("font"));
    // lineHeight is 0 when absent or negative; a nullptr font leaves DrawStyledText using the
    // painter's font.
    DrawStyledText(painter, font, shown, rect, StyleUInt(c, QStringLiteral("lineHeight")),
                   StyleColor(c, QStringLiteral("textColor")), flags);
}

void DrawGroupFrame(QPainter &painter, const CComponentInfo &c) {
    const int left = c.left, top = c.top, right = c.right, bottom = c.bottom;
    // All four edges must be set, otherwise nothing is drawn.
    if (left == kUnset || top == kUnset || right == kUnset || bottom == kUnset)
        return;
    int gap = StyleInt(c, QStringLiteral("gap"));
    if (gap == kUnset)
        gap = 0;
    const QString caption = StyleText(c, QStringLiteral("text"));
    painter.save();
    if (const QFont *font = StyleFont(c, QStringLiteral("font")))
        painter.setFont(*font);
    // Lines are drawn only when the converted border colour is valid.
    const QColor line = ColorRefToQColor(StyleColor(c, QStringLiteral("borderColor")));
    // The metrics are taken after the font is set, so the widths match the caption font.
    const QFontMetrics metrics(painter.font());
    int resume = left;
    if (!caption.isEmpty()) {
        // With a caption, a short lead line of gap pixels is drawn, the caption starts at left +
        // 2*gap and 5 pixels above the top, and the top line resumes after it. For example, left
        // 10, gap 4 and a caption 50 wide give a lead line at 10..13, the caption at 18..67, and
        // the line resuming at 72, leaving 4 pixels on each side.
        if (line.isValid())
            painter.setPen(line), painter.drawLine(left, top, left + gap - 1, top);
        const ColorRef textColor = StyleColor(c, QStringLiteral("textColor"));
        if (textColor != kNoColor)
            painter.setPen(ColorRefToQColor(textColor));
        const int x = left + 2 * gap;
        const int y = top - 5;
        painter.drawText(QRect(x, y, metrics.horizontalAdvance(caption) + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        resume = left + metrics.horizontalAdvance(caption) + 3 * gap;
    }
    if (line.isValid()) {
        painter.setPen(line);
        painter.drawLine(resume, top, right, top);
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(left, bottom, right, bottom);
        painter.drawLine(right, top, right, bottom);
    }
    painter.restore();
}

SkinLyricLook ReadSkinLyricLook() {
    SkinLyricLook look;
    const QString id = QStringLiteral("lrcComp");
    // Layout 106 is tried first; otherwise the loop scans LayoutIds in order and stops at the
    // first layout holding the component.
    CComponentInfo *c = FindComponent(FindLayout(106), id);
    for (int layoutId : LayoutIds()) {
        if (c)
            break;
        c = FindComponent(FindLayout(layoutId), id);
    }
    if (!c)
        return look;
    look.hasComponent = true;
    // Absent colours become nullopt rather than kNoColor, so the caller can keep its own default.
    auto color = [&](const char *key) -> std::optional<ColorRef> {
        const ColorRef v = StyleColor(*c, QLatin1String(key));
        return v == kNoColor ? std::nullopt : std::optional<ColorRef>(v);
    };
    // Checks the raw property text, so only keys the skin actually sets override the caller's
    // values; a "gap" of -2 gives a rowGap of 0.
    auto has = [&](const char *key) { return !Value(*c, QLatin1String(key)).isEmpty(); };
    look.fontColor = color("textColor");
    look.backColor = color("backgroundColor");
    look.highlightColor = color("highlightTextColor");
    if (has("font"))
        look.face = StyleText(*c, QStringLiteral("font"));
    if (has("fontSize"))
        look.size = StyleInt(*c, QStringLiteral("fontSize"));
    if (has("gap"))
        look.rowGap = std::max(0, StyleInt(*c, QStringLiteral("gap")));
    if (has("fontBold"))
        look.bold = StyleBool(*c, QStringLiteral("fontBold"));
    if (has("fontItalic"))
        look.italic = StyleBool(*c, QStringLiteral("fontItalic"));
    return look;
}
