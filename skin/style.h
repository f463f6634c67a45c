#pragma once
// The style model: readers for the keys of a component's property and
// resource maps (after style folding), the per-state choice of background,
// icon, font and text colour for button-like controls, and the drawing
// helpers the styled controls call (button content, text in a box, group
// frames). User-interface thread only.

#include "skin/layout.h"
#include "skin/skinimage.h"

#include <QMargins>
#include <QPoint>

#include <optional>
#include <vector>

class QPainter;

// Box of "padding" and "margin".
struct StyleBox {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
    bool operator==(const StyleBox &o) const {
        return top == o.top && right == o.right && bottom == o.bottom && left == o.left;
    }
};

// Value parsers (exposed for tests).
StyleBox ParseStyleBox(const QString &text);
QString FormatStyleBox(const StyleBox &box);  // "%d %d %d %d": top right bottom left
QPoint ParseStylePosition(const QString &text);

// Readers: each takes a component and a key; absent = not in the map or
// empty. Colours are tinted by the current hue at every read.
QString StyleText(const CComponentInfo &c, const QString &key);
int StyleInt(const CComponentInfo &c, const QString &key);         // absent: kUnset
int StyleUInt(const CComponentInfo &c, const QString &key);        // absent: 0 (unsigned keys)
bool StyleBool(const CComponentInfo &c, const QString &key);       // absent: false
ColorRef StyleColor(const CComponentInfo &c, const QString &key);  // absent: kNoColor
StyleBox StyleBoxValue(const CComponentInfo &c, const QString &key);
QPoint StylePosition(const CComponentInfo &c, const QString &key);
// Face = prefix, then prefix + "Size", "Bold", "Italic", "Underline";
// quality 5. An empty face gives nullptr.
const QFont *StyleFont(const CComponentInfo &c, const QString &prefix);
CSkinImage *StyleImage(const CComponentInfo &c, const QString &key);
int StyleTextAlign(const CComponentInfo &c, const QString &key);   // kTextLeft/Center/Right
int StyleTextVAlign(const CComponentInfo &c, const QString &key);  // absent: kTextVCenter

// The states of a button-like control.
enum class ButtonState { Normal, Disabled, Hover, Down, Checked, CheckedHover, CheckedDown };

// What a button-like control was bound with: per state a background pair
// (image, colour), an icon, a font and a text colour (nullptr / kNoColor
// where the state has none).
struct ButtonLook {
    struct State {
        CSkinImage *background = nullptr;
        ColorRef backgroundColor = kNoColor;
        CSkinImage *icon = nullptr;
        const QFont *font = nullptr;
        ColorRef textColor = kNoColor;
    };
    State states[7];
    ColorRef fillColor = kNoColor;
    ColorRef borderColor = kNoColor;
    StyleBox padding;
    QPoint textPos;
    QPoint imagePos;

    State &operator[](ButtonState s) { return states[int(s)]; }
    const State &operator[](ButtonState s) const { return states[int(s)]; }
};
// Reads every per-state key of the component.
ButtonLook ReadButtonLook(const CComponentInfo &c);
// Size of the "background" image, else of the "normal" icon, else empty.
QSize ButtonNaturalSize(const ButtonLook &look);

// Situation of a control when it is painted. Pressed = enabled, held by the
// mouse and not a label; checked applies only to checkboxes.
struct ButtonSituation {
    bool disabled = false;
    bool hover = false;
    bool pressed = false;
    bool checked = false;
};
// Ordered candidates for the background pair and the icon.
std::vector<ButtonState> ButtonCandidates(const ButtonSituation &s);
// The font (falls back disabled -> checked -> hover -> normal) and the text
// colour (same order, skipping kNoColor).
const QFont *ChooseButtonFont(const ButtonLook &look, const ButtonSituation &s);
ColorRef ChooseButtonTextColor(const ButtonLook &look, const ButtonSituation &s);

// Paints the button's content: background, fill and frame inside the
// padding, the icon at imagePos, the caption at textPos (a pressed link 2
// pixels right and 1 lower).
void DrawButtonContent(QPainter &painter, const QRect &client, const ButtonLook &look,
                       const ButtonSituation &situation, const QString &caption,
                       bool pressedLink = false);

// Draws "text" (or the given text) into rect with "lineHeight", "align",
// "valign", "textColor", the normal font, single-line unless "multiLine".
void DrawTextInBox(QPainter &painter, const CComponentInfo &c, const QRect &rect,
                   const QString &text = QString());

// Draws the component as a frame with a caption; left, top, right, bottom
// are taken as client coordinates of the frame's edges.
void DrawGroupFrame(QPainter &painter, const CComponentInfo &c);

// The lyric look a skin gives through the "lrcComp" component (layout 106,
// else the first layout that has one). Every field is optional; hasComponent
// is false when no layout has the component.
struct SkinLyricLook {
    bool hasComponent = false;
    std::optional<ColorRef> fontColor;       // "textColor"
    std::optional<ColorRef> backColor;       // "backgroundColor"
    std::optional<ColorRef> highlightColor;  // "highlightTextColor"
    std::optional<QString> face;             // "font"
    std::optional<int> size;                 // "fontSize"
    std::optional<int> rowGap;               // "gap", negative gives 0
    std::optional<bool> bold;                // "fontBold"
    std::optional<bool> italic;              // "fontItalic"
};
SkinLyricLook ReadSkinLyricLook();
