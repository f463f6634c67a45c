// skingen: renders the images of the default skins with QPainter and writes
// their layout documents from the templates beside this file, so the skins
// can be changed here and re-rendered. Every image is drawn from vector
// shapes; nothing is copied from elsewhere.
//
// Usage: skingen <templates folder> <skins folder>
// Writes <skins>/<skin>/ (skin.ini, *.xml, images/*.png) for each palette
// and <skins>/common/ (shared styles, desktop-lyric gradients).

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

// The main window's spectrum: columns and rows (the skin keys
// "spectrumWidth" and "spectrumHeight"), and one block's size with its gap.
constexpr int kSpectrumColumns = 36;
// Nine rows of 3-pixel blocks make the spectrum background 27 pixels tall (9 x 3).
constexpr int kSpectrumRows = 9;
// A block's cell is 6 x 3, but only the top 2 rows are painted. The last row stays transparent, so
// the vertical pitch is kSpectrumBlockH with no separate row gap.
constexpr int kSpectrumBlockW = 6;
constexpr int kSpectrumBlockH = 3;
// Only columns have a gap, giving a horizontal pitch of 7 (6 + 1). With 36 columns that makes the
// background 252 pixels wide.
constexpr int kSpectrumGap = 1;

namespace {

// One skin's identity and colours. folder names the output subfolder, title and isDefault go into
// skin.ini, and colors supplies both the image colours and the ${key} values substituted into the
// templates.
struct Palette {
    QString folder;
    QString title;
    bool isDefault;
    QMap<QString, QString> colors;  // template key -> "#rrggbb"
    // Looks a colour up by its template key, so the drawing code and the documents share one set
    // of names such as "accent" or "line".
    QColor c(const char *key) const { return QColor(colors.value(QLatin1String(key))); }
};

// The palette written to the "dark" folder. It is the only one whose isDefault is true, so its
// skin.ini says default=true.
Palette DarkPalette() {
    return {"dark",
            "深夜青",
            true,
            {{"bg", "#1B1F25"},
             {"panel", "#22272E"},
             {"line", "#2E353E"},
             {"text", "#E6EBF0"},
             {"text2", "#7D8894"},
             {"accent", "#3FB8AF"},
             {"accent2", "#7FE0D6"},
             {"selection", "#24423F"},
             {"rowOdd", "#1F242A"},
             {"rowEven", "#1B1F25"},
             {"hover", "#2B323B"},
             {"onAccent", "#10201F"},
             {"shade", "#15181D"},
             {"linkText", "#7FE0D6"}}};
}

// Same keys as DarkPalette with different values. Every key used by c() and by the templates must
// appear in both maps.
Palette LightPalette() {
    return {"light",
            "晨光白",
            false,
            {{"bg", "#F2F4F7"},
             {"panel", "#FFFFFF"},
             {"line", "#DCE1E7"},
             {"text", "#1F2933"},
             {"text2", "#7B8794"},
             {"accent", "#3FB8AF"},
             {"accent2", "#23867F"},
             {"selection", "#DDF3F1"},
             {"rowOdd", "#FFFFFF"},
             {"rowEven", "#F6F8FA"},
             {"hover", "#EBEEF2"},
             {"onAccent", "#FFFFFF"},
             {"shade", "#E4E8ED"},
             {"linkText", "#23867F"}}};
}

// One face name serves two places: TextGlyph draws the chip characters with it, and main
// substitutes it for ${font} in both the skin and common templates.
const char *kUiFace = "WenQuanYi Zen Hei";

// Background items shared by every framed window: the surface, one-pixel
// frame lines and rounded corners (whose transparent pixels shape the
// window region).
const char *kFrame =
    "<item backgroundColor=\"${panel}\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>\n"
    "      <item backgroundColor=\"${line}\" left=\"6\" top=\"0\" right=\"6\" height=\"1\"/>\n"
    "      <item backgroundColor=\"${line}\" left=\"6\" bottom=\"0\" right=\"6\" height=\"1\"/>\n"
    "      <item backgroundColor=\"${line}\" left=\"0\" top=\"6\" bottom=\"6\" width=\"1\"/>\n"
    "      <item backgroundColor=\"${line}\" right=\"0\" top=\"6\" bottom=\"6\" width=\"1\"/>\n"
    "      <item path=\"images/corner_tl.png\" left=\"0\" top=\"0\"/>\n"
    "      <item path=\"images/corner_tr.png\" right=\"0\" top=\"0\"/>\n"
    "      <item path=\"images/corner_bl.png\" left=\"0\" bottom=\"0\"/>\n"
    "      <item path=\"images/corner_br.png\" right=\"0\" bottom=\"0\"/>";

// Starts every rendered image fully transparent, so any pixel a drawing routine leaves untouched
// stays see-through in the PNG.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Creates the parent folder first, then converts from premultiplied to straight alpha before
// writing, so PNG readers get unmultiplied colour. Returns false and prints the path if the write
// fails.
bool Save(const QImage &image, const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool ok = image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
    if (!ok)
        fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
    return ok;
}

// ---- glyphs: each draws into a w x h box in one colour -------------------

using Glyph = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// Round caps and joins soften short strokes. Clearing the brush makes the following rect, ellipse
// and arc calls draw outlines only, until a glyph sets a brush again.
void Stroke(QPainter &p, const QColor &color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Builds a closed path through three points. Callers fill it with the current brush after setting
// Qt::NoPen.
QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// An X made of two 8-pixel diagonals crossing at the box centre, independent of the box size.
Glyph CloseGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.4);
        const QPointF m = r.center();
        p.drawLine(m + QPointF(-4, -4), m + QPointF(4, 4));
        p.drawLine(m + QPointF(-4, 4), m + QPointF(4, -4));
    };
}

// The bar sits half a pixel below centre, so the 1.4-wide stroke straddles pixel rows less.
Glyph MinGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.4);
        const QPointF m = r.center();
        p.drawLine(m + QPointF(-4.5, 0.5), m + QPointF(4.5, 0.5));
    };
}

// An outlined 10 x 8 frame with a filled 3 x 2 block in its lower-right quarter. The brush is set
// only after the outline, so the frame itself stays hollow.
Glyph MiniGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.2);
        const QPointF m = r.center();
        p.drawRoundedRect(QRectF(m.x() - 5, m.y() - 4, 10, 8), 1.5, 1.5);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(m.x() + 0.5, m.y() + 0.5, 3, 2));
    };
}

// Three lines at y offsets -3.5, 0 and 3.5 from the centre, 9 pixels long each.
Glyph MenuGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.3);
        const QPointF m = r.center();
        for (int i = -1; i <= 1; ++i)
            p.drawLine(m + QPointF(-4.5, i * 3.5), m + QPointF(4.5, i * 3.5));
    };
}

// Filled parts come first with no pen. Stroke then switches to a pen and clears the brush for the
// needle line below the head.
Glyph PinGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        const QPointF m = r.center();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(m.x() - 3, m.y() - 5.5, 6, 6), 1, 1);
        p.drawPath(Triangle(m + QPointF(-5, 0.5), m + QPointF(5, 0.5), m + QPointF(0, -1)));
        Stroke(p, c, 1.3);
        p.drawLine(m + QPointF(0, 1), m + QPointF(0, 6));
    };
}

// A 12 x 8 outlined screen, a short base line under it, and a line across its middle.
Glyph DeskGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        const QPointF m = r.center();
        Stroke(p, c, 1.2);
        p.drawRoundedRect(QRectF(m.x() - 6, m.y() - 5, 12, 8), 1.5, 1.5);
        p.drawLine(m + QPointF(-3, 5.5), m + QPointF(3, 5.5));
        p.drawLine(m + QPointF(-3.5, -1), m + QPointF(3.5, -1));
    };
}

// One shape serves both directions. With next set, scale(-1, 1) about the centre mirrors the bar
// and triangle, so "next" is "previous" flipped horizontally. save/restore keeps the transform
// from leaking to later drawing on the same painter.
Glyph PrevGlyph(bool next) {
    return [next](QPainter &p, const QRectF &r, const QColor &c) {
        p.save();
        p.translate(r.center());
        if (next)
            p.scale(-1, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(-6, -6, 2, 12), 0.8, 0.8);
        p.drawPath(Triangle(QPointF(-3.5, 0), QPointF(6, -6), QPointF(6, 6)));
        p.restore();
    };
}

// A filled 10 x 10 rounded square centred in the box.
Glyph StopGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(r.center().x() - 5, r.center().y() - 5, 10, 10), 1.5, 1.5);
    };
}

// The whole speaker is shifted 3 pixels left of centre so the waves on its right fit in the box.
// waves only matters when muted is false. The muted form draws an X instead, so the callers in
// RenderSkinImages pass 0 waves with muted true.
Glyph SpeakerGlyph(int waves, bool muted) {
    return [waves, muted](QPainter &p, const QRectF &r, const QColor &c) {
        p.save();
        p.translate(r.center() + QPointF(-3, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath body;
        body.moveTo(-5, -2.5);
        body.lineTo(-2, -2.5);
        body.lineTo(2, -6);
        body.lineTo(2, 6);
        body.lineTo(-2, 2.5);
        body.lineTo(-5, 2.5);
        body.closeSubpath();
        p.drawPath(body);
        Stroke(p, c, 1.3);
        if (muted) {
            p.drawLine(QPointF(5, -3), QPointF(10, 3));
            p.drawLine(QPointF(5, 3), QPointF(10, -3));
        } else {
            // Qt arc angles are in sixteenths of a degree, so each arc runs from -45 to +45
            // degrees, the right-hand side of its rectangle. Rectangles grow with i. For i = 1 the
            // rectangle is x -2.5..6.5, y -3.5..3.5; for i = 2 it is x -6..10, y -7..7.
            for (int i = 1; i <= waves; ++i)
                p.drawArc(QRectF(-3.5 * i + 1, -3.5 * i, 7 * i + 2, 7 * i), -45 * 16, 90 * 16);
        }
        p.restore();
    };
}

// Three rows 4 pixels apart, each a dot at x -5 followed by a line from -2 to 6.
Glyph ListGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.3);
        const QPointF m = r.center();
        for (int i = -1; i <= 1; ++i) {
            p.drawPoint(m + QPointF(-5, i * 4));
            p.drawLine(m + QPointF(-2, i * 4), m + QPointF(6, i * 4));
        }
    };
}

// Two corner brackets, top-right and bottom-left, each with a diagonal pointing back toward the
// centre.
Glyph ExpandGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.3);
        const QPointF m = r.center();
        p.drawLine(m + QPointF(1, -5), m + QPointF(5, -5));
        p.drawLine(m + QPointF(5, -5), m + QPointF(5, -1));
        p.drawLine(m + QPointF(-5, 1), m + QPointF(-5, 5));
        p.drawLine(m + QPointF(-5, 5), m + QPointF(-1, 5));
        p.drawLine(m + QPointF(5, -5), m + QPointF(1, -1));
        p.drawLine(m + QPointF(-5, 5), m + QPointF(-1, 1));
    };
}

// Eight teeth 45 degrees apart, drawn by rotating the painter about the centre and stroking a
// short radial line from radius 4.5 to 6. save/restore undoes each rotation before the next one.
// The ring and hub follow with a thinner pen.
Glyph GearGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        const QPointF m = r.center();
        Stroke(p, c, 2.0);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(m);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -4.5), QPointF(0, -6));
            p.restore();
        }
        Stroke(p, c, 1.4);
        p.drawEllipse(m, 4, 4);
        p.drawEllipse(m, 1.3, 1.3);
    };
}

// The arc spans 0 to 180 degrees, the upper half of its 7 x 8 box, forming the shackle. The two
// short lines continue it down into the filled body.
Glyph LockGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        const QPointF m = r.center();
        Stroke(p, c, 1.3);
        p.drawArc(QRectF(m.x() - 3.5, m.y() - 7, 7, 8), 0, 180 * 16);
        p.drawLine(m + QPointF(-3.5, -3), m + QPointF(-3.5, -1));
        p.drawLine(m + QPointF(3.5, -3), m + QPointF(3.5, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(m.x() - 5, m.y() - 1, 10, 7), 1.5, 1.5);
    };
}

// The chevron is drawn pointing up and then rotated. The nested ternary maps 0 to 0 degrees, 1 to
// 180 and 2 to -90. Any other value, not only 3, gets 90 and so points right.
Glyph ArrowGlyph(int direction)  // 0 up, 1 down, 2 left, 3 right
{
    return [direction](QPainter &p, const QRectF &r, const QColor &c) {
        p.save();
        p.translate(r.center());
        p.rotate(direction == 0 ? 0 : direction == 1 ? 180 : direction == 2 ? -90 : 90);
        Stroke(p, c, 1.3);
        p.drawLine(QPointF(-3, 1.5), QPointF(0, -1.5));
        p.drawLine(QPointF(0, -1.5), QPointF(3, 1.5));
        p.restore();
    };
}

// The arc starts at 60 degrees and spans 280, leaving an 80-degree gap at upper right. The filled
// triangle sits in that gap as the arrow head.
Glyph RefreshGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        const QPointF m = r.center();
        Stroke(p, c, 1.3);
        p.drawArc(QRectF(m.x() - 5, m.y() - 5, 10, 10), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(Triangle(m + QPointF(1, -7.5), m + QPointF(5, -4.5), m + QPointF(1, -2)));
    };
}

// The font is built on each call from the shared face name, at a pixel size rather than a point
// size, so the result does not depend on screen DPI. The text is centred in the whole box.
Glyph TextGlyph(const QString &text, int pixelSize, bool bold = false) {
    return [text, pixelSize, bold](QPainter &p, const QRectF &r, const QColor &c) {
        QFont font(QString::fromUtf8(kUiFace));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        p.setFont(font);
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, text);
    };
}

// Two strokes meeting at (-1, 2.5) from the centre form the tick.
Glyph CheckGlyph() {
    return [](QPainter &p, const QRectF &r, const QColor &c) {
        Stroke(p, c, 1.6);
        const QPointF m = r.center();
        p.drawLine(m + QPointF(-3.5, 0), m + QPointF(-1, 2.5));
        p.drawLine(m + QPointF(-1, 2.5), m + QPointF(3.5, -2.5));
    };
}

// ---- image families -------------------------------------------------------

class Renderer {
public:
    // Keeps a reference to the palette, not a copy, so the palette must outlive the Renderer.
    // m_dir is joined directly to image names, so it must end with a separator.
    Renderer(const Palette &palette, const QString &dir) : m_p(palette), m_dir(dir) {}

    // Appends ".png" to the name. The bool from Save is not used here, so a failed write only
    // shows up as the message Save prints.
    void Image(const QString &name, const QImage &image) { Save(image, m_dir + name + ".png"); }

    // One icon in a w x h box, optionally on a rounded chip.
    QImage Icon(int w, int h, const Glyph &glyph, const QColor &color,
                const QColor &chip = QColor(), qreal radius = 4) {
        // The chip, when given, is drawn first and covers the whole box. The glyph then draws on
        // top of it in the given colour. A default-constructed QColor is invalid, which is how
        // callers ask for no chip.
        QImage image = Canvas(w, h);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (chip.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(chip);
            p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
        }
        glyph(p, QRectF(0, 0, w, h), color);
        return image;
    }

    // normal / hover / down states of a plain icon button (hover on a chip).
    void IconButton(const QString &name, int w, int h, const Glyph &glyph, bool checkable = false) {
        // The normal state has no chip, while hover and down share the hover chip and differ only
        // in glyph colour. This writes name_normal, name_hover and name_down under the images
        // folder.
        Image(name + "_normal", Icon(w, h, glyph, m_p.c("text2")));
        Image(name + "_hover", Icon(w, h, glyph, m_p.c("text"), m_p.c("hover")));
        Image(name + "_down", Icon(w, h, glyph, m_p.c("accent"), m_p.c("hover")));
        // The two extra states exist only for buttons that stay pressed. checked reuses the bare,
        // chip-less look in accent colour.
        if (checkable) {
            Image(name + "_checked", Icon(w, h, glyph, m_p.c("accent")));
            Image(name + "_checkedHover", Icon(w, h, glyph, m_p.c("accent2"), m_p.c("hover")));
        }
    }

    // Round accent button with a glyph in the on-accent colour.
    void RoundButton(const QString &name, int size, const Glyph &glyph) {
        // The circle is inset half a pixel and shrunk by one, so its antialiased edge stays inside
        // the size x size image. The glyph always uses onAccent, whatever the fill.
        auto draw = [&](const QColor &fill) {
            QImage image = Canvas(size, size);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
            glyph(p, QRectF(0, 0, size, size), m_p.c("onAccent"));
            return image;
        };
        Image(name + "_normal", draw(m_p.c("accent")));
        // lighter(112) and darker(115) scale the accent's brightness by 12% up and by a factor of
        // 1.15 down, for hover and down.
        Image(name + "_hover", draw(m_p.c("accent").lighter(112)));
        Image(name + "_down", draw(m_p.c("accent").darker(115)));
    }

    // A chip with a CJK character: the window toggles of the main window.
    void ToggleChip(const QString &name, const QString &character) {
        // Every chip is 22 x 20 and uses a 12-pixel character. The checked states swap the chip to
        // the selection colour.
        const Glyph glyph = TextGlyph(character, 12);
        Image(name + "_normal", Icon(22, 20, glyph, m_p.c("text2"), m_p.c("line")));
        Image(name + "_hover", Icon(22, 20, glyph, m_p.c("text"), m_p.c("hover").lighter(115)));
        Image(name + "_checked", Icon(22, 20, glyph, m_p.c("accent2"), m_p.c("selection")));
        Image(name + "_checkedHover",
              Icon(22, 20, glyph, m_p.c("text"), m_p.c("selection").lighter(120)));
    }

    // Push buttons of a fixed size: primary (accent) and secondary.
    void PushButton(const QString &name, int w, int h, bool primary) {
        // An invalid border colour selects Qt::NoPen. The half-pixel inset puts a 1-pixel border
        // on whole pixel rows and columns.
        auto draw = [&](const QColor &fill, const QColor &border) {
            QImage image = Canvas(w, h);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
            return image;
        };
        if (primary) {
            Image(name + "_normal", draw(m_p.c("accent"), QColor()));
            Image(name + "_hover", draw(m_p.c("accent").lighter(110), QColor()));
            Image(name + "_down", draw(m_p.c("accent").darker(112), QColor()));
            // Primary buttons have no border, so disabled is just a flat line-coloured fill.
            Image(name + "_disabled", draw(m_p.c("line"), QColor()));
        } else {
            Image(name + "_normal", draw(m_p.c("panel"), m_p.c("line")));
            Image(name + "_hover", draw(m_p.c("hover"), m_p.c("line")));
            Image(name + "_down", draw(m_p.c("line"), m_p.c("line")));
            Image(name + "_disabled", draw(m_p.c("panel"), m_p.c("line")));
        }
    }

    // Check box squares.
    void CheckBox() {
        // A 14 x 14 box with a 1-pixel border inset half a pixel. The tick is drawn in onAccent
        // only when tick is true, so it reads on the accent fill of the checked states.
        auto draw = [&](const QColor &border, const QColor &fill, bool tick) {
            QImage image = Canvas(14, 14);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
            if (tick)
                CheckGlyph()(p, QRectF(0, 0, 14, 14), m_p.c("onAccent"));
            return image;
        };
        // Unchecked states pass Qt::transparent as the fill, so only the border shows.
        Image("check_normal", draw(m_p.c("text2"), Qt::transparent, false));
        Image("check_hover", draw(m_p.c("accent"), Qt::transparent, false));
        Image("check_checked", draw(m_p.c("accent"), m_p.c("accent"), true));
        Image("check_checkedHover", draw(m_p.c("accent2"), m_p.c("accent").lighter(110), true));
        Image("check_disabled", draw(m_p.c("line"), Qt::transparent, false));
    }

    // Radio button circles: a ring, and a dot when chosen.
    void RadioButton() {
        // The dot is optional: an invalid QColor skips it, which is how the unchecked states stay
        // a bare ring.
        auto draw = [&](const QColor &ring, const QColor &dot) {
            QImage image = Canvas(14, 14);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ring, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
            if (dot.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(dot);
                p.drawEllipse(QRectF(3.5, 3.5, 7, 7));
            }
            return image;
        };
        Image("radio_normal", draw(m_p.c("text2"), QColor()));
        Image("radio_hover", draw(m_p.c("accent"), QColor()));
        Image("radio_checked", draw(m_p.c("accent"), m_p.c("accent")));
        // The checked hover state uses accent2 for both ring and dot, while checked uses accent
        // for both.
        Image("radio_checkedHover", draw(m_p.c("accent2"), m_p.c("accent2")));
        Image("radio_disabled", draw(m_p.c("line"), QColor()));
    }

    // Rounded window corners: inside the window surface with a one-pixel
    // frame line, transparent outside (the window region cuts it away).
    void Corners(const QString &prefix, const QColor &surface, const QColor &frame, int radius) {
        // Each image is radius + 2 pixels square. For radius 6 that is 8 x 8, and for the desk
        // corners (radius 8) 10 x 10.
        const int size = radius + 2;
        const char *names[] = {"_tl", "_tr", "_bl", "_br"};
        for (int i = 0; i < 4; ++i) {
            QImage image = Canvas(size, size);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // i % 2 picks right (i = 1, 3) and i / 2 picks bottom (i = 2, 3), matching the order
            // of names. A right or bottom corner shifts the double-size rounded rectangle back by
            // size, so only that quadrant lands on the canvas. For i = 1 at size 8, the rectangle
            // spans x -7.5..7.5, so its top-right curve fills the image.
            const qreal ox = (i % 2) ? -size : 0;
            const qreal oy = (i / 2) ? -size : 0;
            p.setPen(QPen(frame, 1));
            p.setBrush(surface);
            p.drawRoundedRect(QRectF(ox + 0.5, oy + 0.5, 2 * size - 1, 2 * size - 1), radius,
                              radius);
            // The painter must be ended before the pixels are read and rewritten below.
            p.end();
            // Pixels only touched by antialiasing at the curve's outside
            // become fully transparent, so the region stays clean.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (qAlpha(image.pixel(x, y)) < 60)
                        image.setPixel(x, y, 0);
            // The prefix is joined to "_tl", "_tr", "_bl" or "_br", giving names like corner_tl
            // that the frame block refers to.
            Image(prefix + names[i], image);
        }
    }

    // Solid one-colour tile (used for tiled strips).
    void Tile(const QString &name, int w, int h, const QColor &color) {
        // A bare QImage is not cleared, so fill must cover every pixel. Unlike Canvas, this starts
        // opaque in the given colour.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        Image(name, image);
    }

    // Horizontal slider track: a rounded 3-pixel line in a 1-wide column,
    // tiled along the slider.
    void SliderParts(const QString &prefix, int height, int line, int thumb) {
        auto track = [&](const QColor &color) {
            QImage image = Canvas(4, height);
            QPainter p(&image);
            p.fillRect(QRect(0, (height - line) / 2, 4, line), color);
            return image;
        };
        Image(prefix + "_channel", track(m_p.c("line")));
        Image(prefix + "_active", track(m_p.c("accent")));
        // The progress track is text2 at alpha 140, so it is partly see-through over whatever lies
        // behind it.
        QColor progress = m_p.c("text2");
        progress.setAlpha(140);
        Image(prefix + "_progress", track(progress));
        Image(prefix + "_channelDisabled", track(m_p.c("line")));
        // The knob is a thumb x thumb circle with a 1-pixel margin. A ring is drawn only when its
        // colour is valid, which happens in the hover and down states.
        auto knob = [&](const QColor &fill, const QColor &ring) {
            QImage image = Canvas(thumb, thumb);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(ring.isValid() ? QPen(ring, 1.5) : Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(1, 1, thumb - 2, thumb - 2));
            return image;
        };
        Image(prefix + "_thumb", knob(m_p.c("text"), QColor()));
        Image(prefix + "_thumbHover", knob(m_p.c("text"), m_p.c("accent")));
        Image(prefix + "_thumbDown", knob(m_p.c("accent2"), m_p.c("accent")));
        Image(prefix + "_thumbDisabled", knob(m_p.c("line"), QColor()));
    }

    // Vertical slider (equaliser): track column tiled downwards, pill thumb.
    void VSliderParts() {
        // A 14 x 4 tile with a 3-pixel column at x 6..8, nearly centred across the width, so it
        // repeats seamlessly downwards.
        auto track = [&](const QColor &color) {
            QImage image = Canvas(14, 4);
            QPainter p(&image);
            p.fillRect(QRect(6, 0, 3, 4), color);
            return image;
        };
        Image("vslider_channel", track(m_p.c("line")));
        // A 14 x 8 pill whose corner radius of 3.5 is half its inset height, making the ends fully
        // round.
        auto pill = [&](const QColor &fill) {
            QImage image = Canvas(14, 8);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(0.5, 0.5, 13, 7), 3.5, 3.5);
            return image;
        };
        Image("vslider_thumb", pill(m_p.c("text")));
        Image("vslider_thumbHover", pill(m_p.c("accent2")));
        Image("vslider_thumbDown", pill(m_p.c("accent")));
    }

    // Scroll bar: thin rounded thumb on an invisible track.
    void ScrollBar() {
        // The track is a plain background-coloured tile, so it blends into the panel behind it.
        Tile("scroll_bar", 8, 8, m_p.c("bg"));
        auto thumb = [&](const QColor &color) {
            // Each thumb tile is background-filled with a 4-pixel bar at x 2..5. Stretched or
            // tiled, it shows a thin bar inside the 8-pixel track.
            QImage image = Canvas(8, 8);
            image.fill(m_p.c("bg"));
            QPainter p(&image);
            p.fillRect(QRect(2, 0, 4, 8), color);
            return image;
        };
        Image("scroll_thumb_normal", thumb(m_p.c("line")));
        Image("scroll_thumb_hover", thumb(m_p.c("text2")));
        Image("scroll_thumb_down", thumb(m_p.c("accent")));
        // d is used both for the name and as the ArrowGlyph code: 0 points up and 1 points down.
        for (int d = 0; d < 2; ++d) {
            const QString name = d == 0 ? "scroll_up" : "scroll_down";
            QImage normal = Icon(8, 8, ArrowGlyph(d), m_p.c("text2"));
            Image(name + "_normal", normal);
            Image(name + "_hover", Icon(8, 8, ArrowGlyph(d), m_p.c("text")));
            Image(name + "_down", Icon(8, 8, ArrowGlyph(d), m_p.c("accent")));
        }
    }

    // The time digits "0123456789:" in one strip, numWidth 19, colonWidth 9.
    void TimeDigits() {
        // The strip is 19 * 10 + 9 = 199 pixels wide and 34 tall. Digit d occupies x from d * 19,
        // and the colon sits at x 190. Any reader of the strip must use these same widths.
        const int numWidth = 19, colonWidth = 9, height = 34;
        QImage image = Canvas(numWidth * 10 + colonWidth, height);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(32);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        p.setFont(font);
        p.setPen(m_p.c("accent"));
        for (int d = 0; d < 10; ++d)
            p.drawText(QRectF(d * numWidth, 0, numWidth, height), Qt::AlignCenter,
                       QString::number(d));
        // The colon box starts 2 pixels above the top, lifting it relative to the digits.
        p.drawText(QRectF(numWidth * 10, -2, colonWidth, height), Qt::AlignCenter,
                   QStringLiteral(":"));
        p.end();
        Image("time_digits", image);
    }

    // Spectrum: one lit block and one unlit block (the bar is built from
    // blocks by the visualiser).
    void Spectrum() {
        // One block is 6 x 2 pixels lit with a transparent row below, so
        // stacked rows stand apart. The background holds the unlit grid of
        // the whole display (36 columns 1 pixel apart, 9 rows), drawn once.
        auto block = [&](const QColor &top, const QColor &bottom) {
            // The gradient runs from y 0 to y 2 (kSpectrumBlockH - 1), matching the two painted
            // rows, so top and bottom reach their full colours. The third row is never filled.
            QImage image = Canvas(kSpectrumBlockW, kSpectrumBlockH);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, kSpectrumBlockH - 1);
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.fillRect(QRect(0, 0, kSpectrumBlockW, kSpectrumBlockH - 1), g);
            return image;
        };
        Image("spectrum_block", block(m_p.c("accent2"), m_p.c("accent")));
        // The size follows from the constants: 36 * 7 = 252 wide and 9 * 3 = 27 tall. Each cell is
        // painted at (col * 7, row * 3), the same pitch as a lit block.
        QImage grid = Canvas(kSpectrumColumns * (kSpectrumBlockW + kSpectrumGap),
                             kSpectrumRows * kSpectrumBlockH);
        {
            QPainter p(&grid);
            for (int col = 0; col < kSpectrumColumns; ++col)
                for (int row = 0; row < kSpectrumRows; ++row)
                    p.fillRect(QRect(col * (kSpectrumBlockW + kSpectrumGap), row * kSpectrumBlockH,
                                     kSpectrumBlockW, kSpectrumBlockH - 1),
                               m_p.c("line"));
        }
        Image("spectrum_bg", grid);
    }

    // Source dots of the play list rows.
    void SourceDots() {
        struct Dot {
            const char *name;
            QColor color;
        };
        // The url colour is a fixed value, not from the palette, so it is the same in both skins.
        const Dot dots[] = {{"local", m_p.c("accent").darker(130)},
                            {"online", m_p.c("accent")},
                            {"url", QColor("#6C8EBF")}};
        for (const Dot &d : dots) {
            // Three states per source give nine images named dot_<source>_<state>. Every down
            // state uses accent2, whatever the source.
            for (int s = 0; s < 3; ++s) {
                QImage image = Canvas(10, 10);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(s == 0 ? d.color : s == 1 ? d.color.lighter(130) : m_p.c("accent2"));
                p.drawEllipse(QRectF(2, 2, 6, 6));
                p.end();
                Image(QString("dot_%1_%2")
                          .arg(d.name)
                          .arg(s == 0   ? "normal"
                               : s == 1 ? "hover"
                                        : "down"),
                      image);
            }
        }
    }

    // Fading edges of the lyric area: the panel colour fading out.
    void LyricShadows() {
        // The image is 4 x 28. top = 1 writes lrc_shadow_top, solid panel at y 0 fading to clear.
        // top = 0 writes lrc_shadow_down, running the other way.
        for (int top = 0; top < 2; ++top) {
            QImage image = Canvas(4, 28);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, 28);
            QColor solid = m_p.c("panel"), clear = m_p.c("panel");
            clear.setAlpha(0);
            g.setColorAt(0, top ? solid : clear);
            g.setColorAt(1, top ? clear : solid);
            p.fillRect(image.rect(), g);
            p.end();
            Image(top ? "lrc_shadow_top" : "lrc_shadow_down", image);
        }
    }

    // Semi-transparent hover background of the desktop lyrics, in pieces.
    void DeskBackground() {
        // Dark in every skin: the lyric text is light with a dark outline.
        QColor fill("#15181D");
        // The fill and frame colours are fixed here rather than taken from m_p, so this background
        // looks the same under either palette. The alpha values keep it partly transparent.
        fill.setAlpha(170);
        QColor frame("#2E353E");
        frame.setAlpha(200);
        // Reuses Corners with radius 8, producing desk_corner_tl and the three others at 10 x 10.
        Corners("desk_corner", fill, frame, 8);
        QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
        tile.fill(fill);
        Image("desk_fill", tile);
        // The edges are 2 x 1 and 1 x 2 tiles in the frame colour, for horizontal and vertical
        // runs.
        QImage edgeH = Canvas(2, 1), edgeV = Canvas(1, 2);
        edgeH.fill(frame);
        edgeV.fill(frame);
        Image("desk_edge_h", edgeH);
        Image("desk_edge_v", edgeV);
    }

    // The product name as a logo: a round accent mark and the name.
    void Logo() {
        // A 176 x 36 image: a 28-pixel accent circle with a play triangle at left, then the name
        // drawn from x 38, vertically centred.
        QImage image = Canvas(176, 36);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_p.c("accent"));
        p.drawEllipse(QRectF(2, 4, 28, 28));
        p.setBrush(m_p.c("onAccent"));
        p.drawPath(Triangle(QPointF(13, 11), QPointF(13, 25), QPointF(24, 18)));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(m_p.c("text"));
        p.drawText(QRectF(38, 0, 138, 36), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("QvTunaro"));
        p.end();
        Image("logo", image);
    }

    // Colour dots for the five desktop-lyric schemes of the tool bar.
    void SchemeDots() {
        // These five values are the same as the middle "played" stop of schemes A to E in
        // RenderDeskLyricSchemes, so each dot matches its gradient.
        const char *colors[] = {"#7FE0D6", "#FFC857", "#FF8FAB", "#7CC0FF", "#B6F06A"};
        // Five colours times three states gives fifteen images named scheme_A_normal through
        // scheme_E_checked. 'A' + i produces the letters A to E.
        for (int i = 0; i < 5; ++i) {
            for (int s = 0; s < 3; ++s) {
                QImage image = Canvas(18, 22);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                // Hover and checked add an 18 x 18 chip starting at y 2 of the 22-pixel-tall
                // image. checked also rings the dot with a text-coloured pen.
                if (s > 0) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(m_p.c("hover"));
                    p.drawRoundedRect(QRectF(0, 2, 18, 18), 4, 4);
                }
                p.setPen(s == 2 ? QPen(m_p.c("text"), 1.5) : Qt::NoPen);
                p.setBrush(QColor(colors[i]));
                p.drawEllipse(QRectF(4, 6, 10, 10));
                p.end();
                Image(QString("scheme_%1_%2")
                          .arg(QChar('A' + i))
                          .arg(s == 0   ? "normal"
                               : s == 1 ? "hover"
                                        : "checked"),
                      image);
            }
        }
    }

    // Small preview of the skin for the skin chooser.
    void Preview() {
        // A 120 x 80 miniature: a framed panel with an accent block, two text-coloured bars, a
        // partly filled progress line and a round accent button. skin.ini points both preview keys
        // at this one file.
        QImage image = Canvas(120, 80);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_p.c("line"), 1));
        p.setBrush(m_p.c("panel"));
        p.drawRoundedRect(QRectF(0.5, 0.5, 119, 79), 6, 6);
        p.fillRect(QRect(10, 14, 40, 8), m_p.c("accent"));
        p.fillRect(QRect(60, 14, 50, 4), m_p.c("text"));
        p.fillRect(QRect(60, 22, 34, 3), m_p.c("text2"));
        p.fillRect(QRect(10, 44, 100, 2), m_p.c("line"));
        p.fillRect(QRect(10, 44, 62, 2), m_p.c("accent"));
        p.setPen(Qt::NoPen);
        p.setBrush(m_p.c("accent"));
        p.drawEllipse(QRectF(50, 54, 18, 18));
        p.end();
        Image("preview", image);
    }

private:
    // Held by reference; see the constructor for the lifetime rule.
    const Palette &m_p;
    QString m_dir;
};

// Renders every image of one skin into skinDir + "images/". The calls are independent, so their
// order only affects the order in which files appear. The names written here are the ones the
// templates refer to by path.
void RenderSkinImages(const Palette &palette, const QString &skinDir) {
    Renderer r(palette, skinDir + "images/");
    r.Corners("corner", palette.c("panel"), palette.c("line"), 6);
    r.IconButton("btn_close", 24, 22, CloseGlyph());
    r.IconButton("btn_min", 24, 22, MinGlyph());
    r.IconButton("btn_mini", 24, 22, MiniGlyph());
    r.IconButton("btn_menu", 24, 22, MenuGlyph());
    r.IconButton("btn_pin", 24, 22, PinGlyph(), true);
    r.IconButton("btn_desk", 24, 22, DeskGlyph(), true);
    r.IconButton("btn_prev", 26, 26, PrevGlyph(false));
    r.IconButton("btn_next", 26, 26, PrevGlyph(true));
    r.IconButton("btn_stop", 26, 26, StopGlyph());
    r.IconButton("btn_sound", 24, 22, SpeakerGlyph(2, false), false);
    // The sound button's checked states show a muted speaker in place of the waves. That is why it
    // is built from IconButton for the first three states plus two Icon calls, rather than with
    // checkable set.
    r.Image("btn_sound_checked", r.Icon(24, 22, SpeakerGlyph(0, true), palette.c("accent")));
    r.Image("btn_sound_checkedHover",
            r.Icon(24, 22, SpeakerGlyph(0, true), palette.c("accent2"), palette.c("hover")));
    r.IconButton("btn_soundmax", 24, 22, SpeakerGlyph(3, false));
    r.IconButton("btn_list", 24, 22, ListGlyph(), true);
    r.IconButton("btn_expand", 24, 22, ExpandGlyph());
    r.IconButton("btn_set", 24, 22, GearGlyph());
    r.IconButton("btn_lock", 24, 22, LockGlyph(), true);
    r.IconButton("btn_back", 24, 22, ArrowGlyph(2));
    r.IconButton("btn_forward", 24, 22, ArrowGlyph(3));
    r.IconButton("btn_refresh", 24, 22, RefreshGlyph());
    r.IconButton("btn_drop", 20, 20, ArrowGlyph(1));
    r.IconButton("btn_small_prev", 22, 22, PrevGlyph(false));
    r.IconButton("btn_small_next", 22, 22, PrevGlyph(true));
    r.IconButton("btn_small_stop", 22, 22, StopGlyph());
    // The play triangle is shifted 1.5 pixels right of the circle centre, since a triangle's
    // visual mass sits left of its box centre.
    r.RoundButton("btn_play", 36, [](QPainter &p, const QRectF &rc, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF m = rc.center() + QPointF(1.5, 0);
        p.drawPath(Triangle(m + QPointF(-4.5, -7), m + QPointF(-4.5, 7), m + QPointF(7, 0)));
    });
    r.RoundButton("btn_pause", 36, [](QPainter &p, const QRectF &rc, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF m = rc.center();
        p.drawRoundedRect(QRectF(m.x() - 5.5, m.y() - 6.5, 4, 13), 1, 1);
        p.drawRoundedRect(QRectF(m.x() + 1.5, m.y() - 6.5, 4, 13), 1, 1);
    });
    // The smaller play button uses the same construction at 24 pixels, with a 1-pixel shift and a
    // smaller triangle.
    r.RoundButton("btn_small_play", 24, [](QPainter &p, const QRectF &rc, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF m = rc.center() + QPointF(1, 0);
        p.drawPath(Triangle(m + QPointF(-3.5, -5), m + QPointF(-3.5, 5), m + QPointF(5, 0)));
    });
    r.RoundButton("btn_small_pause", 24, [](QPainter &p, const QRectF &rc, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF m = rc.center();
        p.drawRect(QRectF(m.x() - 4, m.y() - 4.5, 3, 9));
        p.drawRect(QRectF(m.x() + 1, m.y() - 4.5, 3, 9));
    });
    // The three window toggle chips each show one character on a 22 x 20 chip, in the states
    // ToggleChip defines.
    r.ToggleChip("toggle_lrc", QStringLiteral("词"));
    r.ToggleChip("toggle_pl", QStringLiteral("表"));
    r.ToggleChip("toggle_ml", QStringLiteral("网"));
    r.PushButton("push_primary", 96, 30, true);
    r.PushButton("push_secondary", 96, 30, false);
    r.PushButton("push_small", 72, 26, false);
    r.PushButton("push_small_primary", 72, 26, true);
    r.Logo();
    r.SchemeDots();
    // A wide primary push button at 264 x 34, drawn by the same PushButton routine as the others.
    r.PushButton("push_wide", 264, 34, true);
    r.CheckBox();
    r.RadioButton();
    r.SliderParts("slider", 12, 3, 12);
    r.SliderParts("volume", 12, 3, 10);
    r.VSliderParts();
    r.ScrollBar();
    r.TimeDigits();
    r.Spectrum();
    r.SourceDots();
    r.LyricShadows();
    r.DeskBackground();
    r.Preview();
}

// ---- desktop-lyric gradients (24-bit bitmaps, one colour per row) --------

void WriteGradient(const QString &path, const std::vector<QColor> &stops) {
    // Each row gets one colour interpolated between neighbouring stops, at 4 x 64 and 24 bits with
    // no alpha. Row y maps to t = y / 63 * (stops - 1). With 3 stops, y 0 gives stops[0], y 63
    // gives t = 2, and y 32 gives t of about 1.016, so mostly stops[1].
    const int height = 64;
    QImage image(4, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / (height - 1) * (stops.size() - 1);
        // Clamping i to stops.size() - 2 keeps stops[i + 1] in range on the last row. At t = 2
        // with 3 stops, i becomes 1 and f becomes 1, giving exactly the last stop.
        const size_t i = std::min(size_t(t), stops.size() - 2);
        const double f = t - double(i);
        const QColor &a = stops[i], &b = stops[i + 1];
        // Channels are rounded to the nearest integer so the end rows hit the stop colours
        // exactly.
        const auto mix = [f](int from, int to) { return int(std::lround(from + (to - from) * f)); };
        const QColor c(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, c);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "BMP"))
        fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
}

// Writes two gradients per scheme into commonDir/desklrc: <letter>_1.bmp from the unplayed stops
// and <letter>_2.bmp from the played stops, ten files in all.
void RenderDeskLyricSchemes(const QString &commonDir) {
    struct Scheme {
        const char *name;
        std::vector<QColor> unplayed, played;
    };
    const Scheme schemes[] = {
        // A: white to mist, swept into the accent teal.
        {"A",
         {QColor("#FFFFFF"), QColor("#E6EBF0"), QColor("#B8C2CC")},
         {QColor("#B8FFF6"), QColor("#7FE0D6"), QColor("#2F9E96")}},
        // B: warm sand into amber.
        {"B",
         {QColor("#FFFFFF"), QColor("#F3EEE6"), QColor("#C9BFB0")},
         {QColor("#FFE9A8"), QColor("#FFC857"), QColor("#E08A1E")}},
        // C: pale rose into coral.
        {"C",
         {QColor("#FFFFFF"), QColor("#F6E9EE"), QColor("#D1B8C2")},
         {QColor("#FFD0DC"), QColor("#FF8FAB"), QColor("#E0527A")}},
        // D: cool grey into sky blue.
        {"D",
         {QColor("#FFFFFF"), QColor("#E8EEF6"), QColor("#AEBBCC")},
         {QColor("#CFE8FF"), QColor("#7CC0FF"), QColor("#3B82D6")}},
        // E: soft lime into green.
        {"E",
         {QColor("#FFFFFF"), QColor("#EEF4E6"), QColor("#BCC8AE")},
         {QColor("#E6FFB8"), QColor("#B6F06A"), QColor("#6AB82E")}},
    };
    for (const Scheme &s : schemes) {
        WriteGradient(commonDir + "desklrc/" + s.name + "_1.bmp", s.unplayed);
        WriteGradient(commonDir + "desklrc/" + s.name + "_2.bmp", s.played);
    }
}

// ---- documents -------------------------------------------------------------

// Replaces ${key} placeholders; values may hold placeholders themselves
// (the window frame block), so a few passes are made.
QString Substitute(QString text, const QMap<QString, QString> &values) {
    // Replacement goes key by key in the QMap's sorted order. Because each pattern includes the
    // closing brace, ${accent} never matches inside ${accent2}. "frame" sorts before "line" and
    // "panel", so the block's own placeholders are already filled in the first pass. The extra
    // passes cover nested values whose key sorts after the keys they contain.
    for (int pass = 0; pass < 3; ++pass) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            text.replace("${" + it.key() + "}", it.value());
    }
    return text;
}

// Creates the folder and truncates any older file. Only a failure to open is reported; the result
// of write is not checked.
bool WriteText(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// Only *.xml files directly in templateDir are processed, in name order, each written to outDir
// under the same file name. Returns the number of failures: unreadable templates, unresolved
// placeholders and failed writes. Every one of these counts toward the exit code.
int WriteDocuments(const QString &templateDir, const QString &outDir,
                   const QMap<QString, QString> &values) {
    int errors = 0;
    const QFileInfoList files = QDir(templateDir).entryInfoList({"*.xml"}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile in(info.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly)) {
            ++errors;
            continue;
        }
        QString text = Substitute(QString::fromUtf8(in.readAll()), values);
        // The generated-file notice goes right after an XML declaration when the text starts with
        // one, and at the very start otherwise.
        const int declarationEnd = text.startsWith("<?xml") ? text.indexOf("?>") + 2 : 0;
        text.insert(declarationEnd,
                    "\n<!-- Generated by tools/skingen from its templates: edit those and run "
                    "scripts/make_skins.sh. -->");
        // Any "${" left after substitution means a key missing from values. The file is still
        // written, but the run counts an error.
        if (text.contains("${")) {
            fprintf(stderr, "skingen: unknown placeholder in %s\n", qPrintable(info.fileName()));
            ++errors;
        }
        if (!WriteText(outDir + info.fileName(), text))
            ++errors;
    }
    return errors;
}

}  // namespace

int main(int argc, char **argv) {
    // The offscreen platform must be set before the QGuiApplication is built, so the tool runs
    // without a display. A QGuiApplication is needed for fonts and text rendering in QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The count is checked after the application object has taken any Qt options out of argc and
    // argv. Exactly two folders must remain; otherwise the tool exits with 2.
    if (argc != 3) {
        fprintf(stderr, "usage: skingen <templates folder> <skins folder>\n");
        return 2;
    }
    // Both folders become absolute paths ending in "/", because every later path is built by plain
    // string joining.
    const QString templates = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    const QString skins = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + "/";
    int errors = 0;
    for (const Palette &palette : {DarkPalette(), LightPalette()}) {
        const QString dir = skins + palette.folder + "/";
        // The old images folder is removed first, so images no longer rendered do not linger
        // beside the new ones.
        QDir(dir + "images").removeRecursively();
        RenderSkinImages(palette, dir);
        // The template values are the palette colours plus ${font} and ${frame}. The frame block
        // is inserted raw, and Substitute resolves its inner placeholders.
        QMap<QString, QString> values = palette.colors;
        values.insert("font", QString::fromUtf8(kUiFace));
        values.insert("frame", kFrame);
        errors += WriteDocuments(templates + "skin/", dir, values);
        // The base colour is the palette's accent value, and the default flag comes from
        // isDefault.
        const QString ini = QString(
                                "[skin]\ntitle=%1\nversion=1.0\npreview=images/preview.png\n"
                                "previewBig=images/preview.png\nbaseColor=%2\nauthor=QvTunaro\n"
                                "date=2026-12-12\ncopyright=QvTunaro\ndefault=%3\n")
                                .arg(palette.title, palette.colors.value("accent"),
                                     palette.isDefault ? "true" : "false");
        if (!WriteText(dir + "skin.ini", ini))
            ++errors;
    }
    // The common templates get only ${font}. Any colour placeholder in them stays unresolved and
    // is counted as an error.
    QMap<QString, QString> commonValues{{"font", QString::fromUtf8(kUiFace)}};
    errors += WriteDocuments(templates + "common/", skins + "common/", commonValues);
    RenderDeskLyricSchemes(skins + "common/");
    // Exits with 0 only when no template, document or skin.ini step failed. Image write failures
    // print a message but do not change the exit code.
    return errors == 0 ? 0 : 1;
}
