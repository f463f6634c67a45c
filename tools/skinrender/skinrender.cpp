// skinrender: draws each layout of each skin into a PNG file with sample
// content, the way the windows will look: background items, the window
// region (rounded corners), and every visible component drawn from its
// style (buttons by their per-state look, sliders, lists, lyrics, the time
// digits and the spectrum with made-up values). Also composes a scene of
// the main window with its docked lyric and play-list windows.
//
// Usage: skinrender <skins folder> <output folder> [hue angle]
//        skinrender --show <skins folder> <skin> <layout id> [milliseconds]
// The second form shows one layout as a real window (for a look under a
// display, or a screenshot under Xvfb) and quits after the given time.

#include "skin/abstractlayoutdialog.h"
#include "skin/hue.h"
#include "skin/layout.h"
#include "skin/skincatalog.h"
#include "skin/skinimage.h"
#include "skin/style.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Backdrop colour around each rendered window in the saved images, standing in for the desktop.
const QColor kDesktop("#3A4550");

// Declared ahead because PreviewDialog::paintEvent calls it, while its body comes after the
// drawing helpers it uses.
void PaintComponents(QPainter &p, CLayoutInfo *layout, const QSize &size, const QString &skinsDir);

// A layout dialog that only exists to be rendered (or shown as a real
// window with --show).
class PreviewDialog : public CAbstractLayoutDialog {
public:
    // The skins folder is only needed to load the desktop lyric gradient images. With the default
    // empty string, layout 154 would look for them relative to the working directory.
    PreviewDialog(int id, const QString &skinsDir = QString())
        : CAbstractLayoutDialog(id), m_skinsDir(skinsDir) {}
    // A no-op: positions come from ComputeItemRect at draw time, so nothing has to be arranged
    // ahead of painting.
    void ArrangeComponents(bool, bool) override {}

protected:
    // Used only when the dialog is really shown (--show). It runs the same
    // background-then-components sequence that RenderLayout paints into an image.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        PaintBackground(p);
        PaintComponents(p, Layout(), size(), m_skinsDir);
    }

private:
    QString m_skinsDir;
};

// Returns the fallback when the style has no colour for the key. With the default fallback the
// result is an invalid QColor, so callers test isValid() before filling.
QColor StyleQColor(const CComponentInfo &c, const char *key, const QColor &fallback = QColor()) {
    const ColorRef color = StyleColor(c, QLatin1String(key));
    return color == kNoColor ? fallback : ColorRefToQColor(color);
}

// value places the thumb and the active fill as a fraction of the track, and progress sets how far
// the progress image reaches. For a 100 px wide track, value 0.68 puts the thumb centre at
// track.left() + 68, with the active image covering the 68 px before it.
void DrawSlider(QPainter &p, const CComponentInfo &c, const QRect &rect, double value,
                double progress) {
    const bool vertical = StyleBool(c, "vertical");
    const StyleBox margin = StyleBoxValue(c, "margin");
    CSkinImage *channel = StyleImage(c, "sliderChannel");
    CSkinImage *active = StyleImage(c, "sliderChannelActive");
    CSkinImage *prog = StyleImage(c, "sliderProgress");
    CSkinImage *thumb = StyleImage(c, "normal");
    if (!vertical) {
        // Horizontal margins keep the track, and so the thumb centre, inside the channel ends.
        const QRect track = rect.adjusted(margin.left, 0, -margin.right, 0);
        if (channel)
            DrawImage(p, *channel, track, false);
        if (prog)
            DrawImage(
                p, *prog,
                QRect(track.left(), track.top(), int(track.width() * progress), track.height()),
                false);
        // The same x ends the active fill and centres the thumb, so the two always meet.
        const int x = track.left() + int(track.width() * value);
        if (active)
            DrawImage(p, *active,
                      QRect(track.left(), track.top(), x - track.left(), track.height()), false);
        if (thumb)
            DrawImage(
                p, *thumb,
                QRect(QPoint(x - thumb->Width() / 2, rect.center().y() - thumb->Height() / 2 + 1),
                      thumb->Size()),
                false);
    } else {
        const QRect track = rect.adjusted(0, margin.top, 0, -margin.bottom);
        if (channel)
            DrawImage(p, *channel, track, false);
        // Vertical sliders fill from the bottom up. For a 50 px track and value 0.5, y = bottom -
        // 25, and the active image spans from y down to the bottom.
        const int y = track.bottom() - int(track.height() * value);
        if (active)
            DrawImage(p, *active, QRect(track.left(), y, track.width(), track.bottom() - y), false);
        if (thumb)
            DrawImage(
                p, *thumb,
                QRect(QPoint(rect.center().x() - thumb->Width() / 2 + 1, y - thumb->Height() / 2),
                      thumb->Size()),
                false);
    }
}

// Draws the fixed time 03:27 from a digit strip. Each digit sits at digit × numWidth and the colon
// right after the ten digits, at numWidth × 10. With numWidth 9, '3' is cut from x 27 and ':' from
// x 90. It returns early without a strip or with non-positive widths, since zero-width cuts would
// draw nothing.
void DrawTime(QPainter &p, const CComponentInfo &c, const QRect &rect) {
    CSkinImage *digits = StyleImage(c, "playTimeNum");
    const int numWidth = StyleInt(c, "numWidth"), colonWidth = StyleInt(c, "colonWidth");
    if (!digits || numWidth <= 0 || colonWidth <= 0)
        return;
    int x = rect.left();
    for (QChar ch : QStringLiteral("03:27")) {
        const bool colon = ch == QLatin1Char(':');
        const int w = colon ? colonWidth : numWidth;
        // The subtraction of '0' relies on the sample string holding only ASCII digits and the
        // colon.
        const int sx = colon ? numWidth * 10 : (ch.unicode() - '0') * numWidth;
        p.drawImage(QPoint(x, rect.top()), digits->image, QRect(sx, 0, w, digits->Height()));
        x += w;
    }
    // The total time below, in the component's small font.
    const QFont *font = StyleFont(c, "font");
    // The total time is placed 6 px below the digit rectangle, outside the component's own box.
    DrawStyledText(p, font, QStringLiteral("/ 05:02"),
                   QRect(rect.left() + 2, rect.bottom() + 6, 80, 16), 16,
                   StyleColor(c, "textColor"), kTextSingleLine);
}

void DrawSpectrum(QPainter &p, const CComponentInfo &c, const QRect &rect) {
    // As the main window draws it: the background grid, then for each of
    // the "spectrumWidth" columns a stack of block images, at most
    // "spectrumHeight" rows, standing on the bottom of the background.
    CSkinImage *block = StyleImage(c, "spectrumBlock");
    CSkinImage *bg = StyleImage(c, "spectrumBg");
    // Negative style values are floored at 0, and the column and row counts at 1. That way a
    // missing key still yields one visible block and a non-negative step.
    const int gap = std::max(0, StyleInt(c, "spectrumGap"));
    const int left = std::max(0, StyleInt(c, "spectrumLeft"));
    const int columns = std::max(1, StyleInt(c, "spectrumWidth"));
    const int rows = std::max(1, StyleInt(c, "spectrumHeight"));
    if (bg)
        p.drawImage(rect.topLeft(), bg->image);
    if (!block)
        return;
    const int bw = block->Width(), bh = block->Height();
    for (int k = 0; k < columns; ++k) {
        // Made-up levels. For k = 0 the level is 0.35 + 0 + 0.25·sin(1) ≈ 0.56, so with 10 rows
        // int(5.6) = 5 blocks light. The sum can drop below 0 or exceed 1, hence the clamp to
        // 1..rows.
        const double level = 0.35 + 0.3 * std::sin(k * 0.7) + 0.25 * std::sin(k * 1.9 + 1.0);
        const int lit = std::clamp(int(level * rows), 1, rows);
        // Columns step by block width plus gap, and the whole set is shifted right by
        // spectrumLeft.
        const int x = rect.left() + k * (bw + gap) + left;
        for (int j = 0; j < lit; ++j)
            p.drawImage(QPoint(x, rect.top() + (rows - j - 1) * bh), block->image);
    }
}

void DrawLyrics(QPainter &p, const CComponentInfo &c, const QRect &rect) {
    const QStringList lines = {"这是上一句歌词",   "清晨的风吹过窗台", "我们走在小路上",
                               "阳光落在你的肩膀", "远处传来一首歌",   "这一刻不再遥远",
                               "晚风轻轻唱"};
    const QColor back = StyleQColor(c, "backgroundColor");
    if (back.isValid())
        p.fillRect(rect, back);
    int size = StyleInt(c, "fontSize");
    // A missing or non-positive fontSize falls back to 12 px.
    if (size <= 0)
        size = 12;
    const QFont *font = GetFont(StyleText(c, "font"), size, false, false, false);
    // The current line uses a bold font 3 px larger than the others.
    const QFont *current = GetFont(StyleText(c, "font"), size + 3, true, false, false);
    const int gap = std::max(0, StyleInt(c, "gap"));
    // With fontSize 12 and gap 4, lines are 22 px apart. The current line's band then runs from
    // centre − 11 to centre + 11.
    const int lineHeight = size + gap + 6;
    const int currentIndex = 3;
    const QColor normal = StyleQColor(c, "textColor", Qt::gray);
    const QColor high = StyleQColor(c, "highlightTextColor", Qt::white);
    p.save();
    // Clips to the component so that lines pushed beyond a short box are cut off at its edges.
    p.setClipRect(rect);
    for (int i = 0; i < lines.size(); ++i) {
        const int y = rect.center().y() + (i - currentIndex) * lineHeight - lineHeight / 2;
        const QRect line(rect.left(), y, rect.width(), lineHeight);
        if (i != currentIndex) {
            p.setFont(*font);
            p.setPen(normal);
            p.drawText(line, Qt::AlignCenter, lines[i]);
            continue;
        }
        // Karaoke sweep: the sung part in the highlight colour.
        p.setFont(*current);
        // Measured with the current font, since the sweep clip must match the centred text's real
        // extent.
        const int textWidth = p.fontMetrics().horizontalAdvance(lines[i]);
        const int x0 = line.center().x() - textWidth / 2;
        p.setPen(high.darker(160).lighter(140));
        p.setPen(normal.lighter(130));
        p.drawText(line, Qt::AlignCenter, lines[i]);
        p.save();
        // Redraws the same line in the highlight colour, clipped to its leftmost 62 %. The left
        // part looks sung and the rest keeps the plain colour underneath.
        p.setClipRect(QRect(x0, line.top(), int(textWidth * 0.62), line.height()));
        p.setPen(high);
        p.drawText(line, Qt::AlignCenter, lines[i]);
        p.restore();
    }
    p.restore();
    // The shadow images are laid over the text after the clip is restored, stretched across the
    // full width at the top and bottom edges.
    if (CSkinImage *top = StyleImage(c, "shadowTop"))
        DrawImage(p, *top, QRect(rect.left(), rect.top(), rect.width(), top->Height()), false);
    if (CSkinImage *down = StyleImage(c, "shadowDown"))
        DrawImage(
            p, *down,
            QRect(rect.left(), rect.bottom() + 1 - down->Height(), rect.width(), down->Height()),
            false);
}

// from and to are fractions of the bar height giving the thumb's span. Nothing is drawn when the
// style gives no positive vScrollBarWidth.
void DrawScrollBar(QPainter &p, const CComponentInfo &c, const QRect &rect, double from,
                   double to) {
    const int width = std::max(0, StyleInt(c, "vScrollBarWidth"));
    if (width <= 0)
        return;
    // The bar sits flush with the right edge of the list.
    const QRect bar(rect.right() + 1 - width, rect.top(), width, rect.height());
    if (CSkinImage *track = StyleImage(c, "vBar"))
        DrawImage(p, *track, bar, false);
    if (CSkinImage *thumb = StyleImage(c, "vThumbNormal")) {
        const QRect t(bar.left(), bar.top() + int(bar.height() * from), width,
                      int(bar.height() * (to - from)));
        DrawImage(p, *thumb, t, false);
    }
}

void DrawTrackList(QPainter &p, const CComponentInfo &c, const QRect &rect) {
    struct Row {
        const char *name;
        const char *time;
        int source;
    };
    // Sample rows. The third field picks the source icon from dots below, with 0, 1 and 2 naming
    // the local, online and URL icons.
    const Row rows[] = {
        {"歌手甲 - 春天的小路", "03:10", 0},     {"歌手乙 - 晚风", "04:13", 1},
        {"歌手丙 - 海边的信", "05:16", 1},       {"Tester - Tone (cue 1)", "03:19", 0},
        {"Tester - Tone (cue 2)", "04:22", 0},   {"歌手丁 - 山那边", "05:25", 1},
        {"歌手甲 - 旧相册", "03:28", 1},         {"歌手乙 - 夏夜", "04:31", 2},
        {"歌手丙 - 雨后的城市", "05:34", 1},     {"Pianist - Nocturne in E flat", "03:37", 0},
        {"歌手丁 - 远行", "04:40", 1},           {"歌手甲 - 灯火", "05:43", 1},
        {"歌手乙 - 一路向北的火车", "03:46", 1}, {"歌手丙 - 城南旧事", "04:05", 1},
        {"歌手丁 - 星期天", "03:58", 0},
    };
    // Read as unsigned into an int. A missing value of 0 falls back to 22 px rows.
    int lineHeight = StyleUInt(c, "lineHeight");
    if (lineHeight <= 0)
        lineHeight = 22;
    const StyleBox padding = StyleBoxValue(c, "padding");
    // Rows end this many pixels short of the right edge, leaving room for the scroll bar drawn
    // afterwards.
    const int scroll = std::max(0, StyleInt(c, "vScrollBarWidth"));
    const QFont *font = StyleFont(c, "font");
    // A bold copy of the list font for the playing row. It falls back to 12 px when the style has
    // no font.
    const QFont *bold =
        GetFont(StyleText(c, "font"), font ? font->pixelSize() : 12, true, false, false);
    const char *dots[] = {"iconLocalNormal", "iconOnlineNormal", "iconUrlNormal"};
    const QColor indexColor = StyleQColor(c, "indexColor", Qt::gray);
    p.save();
    p.setClipRect(rect);
    int y = rect.top();
    // Stops at the last sample or once a row would start at or below the bottom edge, whichever
    // comes first.
    for (int i = 0; i < int(std::size(rows)) && y < rect.bottom(); ++i, y += lineHeight) {
        const QRect row(rect.left(), y, rect.width() - scroll, lineHeight);
        // Row 0 stands for the playing track and gets the highlight background, text and bold
        // font.
        const bool playing = i == 0;
        const QColor back =
            playing ? StyleQColor(c, "highlightBackgroundColor")
                    : StyleQColor(c, (i % 2) ? "backgroundColorEven" : "backgroundColorOdd");
        if (back.isValid())
            p.fillRect(row, back);
        const QColor text = playing ? StyleQColor(c, "highlightTextColor")
                                    : StyleQColor(c, "textColorOdd", Qt::white);
        const QRect inner = row.adjusted(padding.left, 0, -padding.right, 0);
        p.setFont(playing ? *bold : *font);
        p.setPen(playing ? text : indexColor);
        // The layout is fixed within the padded row: a 22 px right-aligned number, the name from
        // +32 up to 70 px short of the right edge, a 44 px time ending 20 px from the right, and
        // the source icon against the right edge.
        p.drawText(QRect(inner.left(), row.top(), 22, row.height()),
                   Qt::AlignVCenter | Qt::AlignRight, QString::number(i + 1));
        p.setPen(text);
        p.drawText(QRect(inner.left() + 32, row.top(), inner.width() - 32 - 70, row.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(rows[i].name));
        p.setFont(*font);
        p.setPen(playing ? text : indexColor);
        p.drawText(QRect(inner.right() - 64, row.top(), 44, row.height()),
                   Qt::AlignVCenter | Qt::AlignRight, QString::fromUtf8(rows[i].time));
        if (CSkinImage *dot = StyleImage(c, QLatin1String(dots[rows[i].source])))
            DrawImage(p, *dot,
                      QRect(inner.right() - dot->Width(), row.center().y() - dot->Height() / 2 + 1,
                            dot->Width(), dot->Height()),
                      false);
    }
    p.restore();
    // The scroll thumb is drawn covering the top 55 % of the bar.
    DrawScrollBar(p, c, rect, 0.0, 0.55);
}

// Draws the given names one per row, with the row at selected highlighted and bold. Passing a
// selected index outside the names highlights none.
void DrawAlbumList(QPainter &p, const CComponentInfo &c, const QRect &rect,
                   const QStringList &names, int selected) {
    int lineHeight = StyleUInt(c, "lineHeight");
    if (lineHeight <= 0)
        lineHeight = 22;
    const StyleBox padding = StyleBoxValue(c, "padding");
    const QFont *font = StyleFont(c, "font");
    const QFont *bold =
        GetFont(StyleText(c, "font"), font ? font->pixelSize() : 12, true, false, false);
    const QColor back = StyleQColor(c, "backgroundColor");
    if (back.isValid())
        p.fillRect(rect, back);
    p.save();
    p.setClipRect(rect);
    for (int i = 0; i < names.size(); ++i) {
        const QRect row(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight);
        // Fills the row with the highlight colour even if the style lacks one; an invalid QColor
        // is passed through as is.
        if (i == selected)
            p.fillRect(row, StyleQColor(c, "highlightBackgroundColor"));
        p.setFont(i == selected ? *bold : *font);
        p.setPen(i == selected ? StyleQColor(c, "highlightTextColor")
                               : StyleQColor(c, "textColor"));
        p.drawText(row.adjusted(padding.left, 0, -padding.right, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, names[i]);
    }
    p.restore();
}

// Sample check states so that both looks show up.
bool SampleChecked(const CComponentInfo &c) {
    static const QStringList on = {
        "toggle_lrc",   "toggle_pl", "toggle_repeat", "rememberPassword", "eqEnable",
        "deskLrcSkinA", "top"};
    // A box counts as checked if the layout marks it so or if its id is one of the sample ids
    // above.
    return c.checked || on.contains(c.id);
}

// Picks a sample drawing by the component's resources and id, in this order. Anything not matched
// falls through to the generic button drawing. A component carrying a sliderChannel image is
// treated as a slider whatever its id.
void DrawComponent(QPainter &p, CComponentInfo &c, int width, int height) {
    if (c.IsHidden())
        return;
    if (c.resources.contains("sliderChannel")) {
        // Zero natural size: these components take their rectangle from the layout alone.
        const QRect rect = ComputeItemRect(width, height, c, 0, 0);
        const bool eq = c.id.startsWith("eqSlider");
        // Each equaliser slider gets a different height from the last character of its id. For
        // "eqSlider3", 0.5 + 0.3·sin(2.7) ≈ 0.63. Only one character is read, so an id ending in
        // "10" would read 0.
        const double value = eq ? 0.5 + 0.3 * std::sin(c.id.right(1).toInt() * 0.9)
                                : (c.id == "volumeComp" ? 0.7 : 0.68);
        // Only the play slider shows a progress fill, at 90 %.
        DrawSlider(p, c, rect, value, c.id == "playSliderComp" ? 0.9 : 0.0);
        return;
    }
    if (c.id == "playTimeComp")
        return DrawTime(p, c, ComputeItemRect(width, height, c, 0, 0));
    if (c.id == "playEffectComp")
        return DrawSpectrum(p, c, ComputeItemRect(width, height, c, 0, 0));
    if (c.id == "lrcComp")
        return DrawLyrics(p, c, ComputeItemRect(width, height, c, 0, 0));
    if (c.id == "playListComp")
        return DrawTrackList(p, c, ComputeItemRect(width, height, c, 0, 0));
    if (c.id == "playAlbumComp")
        return DrawAlbumList(p, c, ComputeItemRect(width, height, c, 0, 0),
                             {"音乐试听", "新的列表1", "华语经典", "钢琴曲", "我的收藏"}, 2);
    if (c.id == "albumListComp")
        return DrawAlbumList(p, c, ComputeItemRect(width, height, c, 0, 0),
                             {"默认列表", "华语经典", "钢琴曲", "我的收藏", "旅行路上"}, 1);
    if (c.id.endsWith("WebPage")) {
        const QRect rect = ComputeItemRect(width, height, c, 0, 0);
        p.setPen(QColor("#7D8894"));
        p.setFont(*GetFont("WenQuanYi Zen Hei", 13, false, false, false));
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("（网页内容）"));
        return;
    }
    if (c.id == "nowPlayingComp") {
        const QRect rect = ComputeItemRect(width, height, c, 0, 0);
        DrawTextInBox(p, c, rect, QStringLiteral("歌手甲 - 春天的小路"));
        // The extra format line appears only in tall boxes or wide windows. It is placed 2 px
        // below the box.
        if (rect.height() > 20 || width > 400) {
            const QFont *small = GetFont(StyleText(c, "font"), 11, false, false, false);
            DrawStyledText(p, small, QStringLiteral("MP3 · 320 kbps · 44.1 kHz · 立体声"),
                           QRect(rect.left(), rect.bottom() + 2, rect.width(), 16), 16,
                           ParseLayoutColor("#7D8894"), kTextSingleLine);
        }
        return;
    }
    if (c.id.endsWith("Edit")) {
        const QRect rect = ComputeItemRect(width, height, c, 0, 0);
        const bool password = c.id.startsWith("password");
        // Password fields show dots and other edit fields show a sample address, both vertically
        // centred.
        DrawStyledText(
            p, StyleFont(c, "font"),
            password ? QStringLiteral("••••••••") : QStringLiteral("listener@qvtunaro.net"), rect,
            0, StyleColor(c, "textColor"), kTextSingleLine | kTextVCenter);
        return;
    }
    if (StyleBool(c, "multiLine")) {
        const QRect rect = ComputeItemRect(width, height, c, 0, 0);
        QString text = StyleText(c, "text");
        // The style's own text is used when present; otherwise a sample paragraph fills the box.
        if (text.isEmpty())
            text = QStringLiteral(
                "编辑精选了十首适合清晨听的歌，从轻柔的钢琴到温暖的民谣，陪你开始新的一天。");
        DrawTextInBox(p, c, rect, text);
        return;
    }
    const ButtonLook look = ReadButtonLook(c);
    // Buttons pass their natural size from the look, so a layout may size them by their images.
    const QRect rect = ComputeItemRect(width, height, c, ButtonNaturalSize(look).width(),
                                       ButtonNaturalSize(look).height());
    // An empty rectangle is skipped so that DrawButtonContent is never handed a zero area.
    if (rect.isEmpty())
        return;
    QString caption = StyleText(c, "text");
    if (c.id == "recommendTitle")
        caption = QStringLiteral("清晨的十首歌");
    ButtonSituation situation;
    // Only checkbox-style buttons can show the checked look.
    situation.checked = c.checkbox && SampleChecked(c);
    situation.disabled = c.disabled;
    p.save();
    // DrawButtonContent works in the button's own coordinates. The translate is undone by restore,
    // so later components are unaffected.
    p.translate(rect.topLeft());
    DrawButtonContent(p, QRect(QPoint(0, 0), rect.size()), look, situation, caption);
    p.restore();
}

// The desktop lyric line: gradient text with a glow outline, on the hover
// background.
void DrawDeskLyric(QPainter &p, const QRect &client, const QString &skinsDir) {
    // Both gradient bitmaps are required. If either fails to load, nothing is drawn over the
    // layout.
    const QImage unplayed(skinsDir + "common/desklrc/A_1.bmp");
    const QImage played(skinsDir + "common/desklrc/A_2.bmp");
    if (unplayed.isNull() || played.isNull())
        return;
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(44);
    font.setBold(true);
    const QString text = QStringLiteral("阳光落在你的肩膀");
    const QFontMetrics metrics(font);
    // White text on a transparent image serves as the alpha mask. The 8 extra pixels of width
    // leave room around the centred text.
    QImage mask(metrics.horizontalAdvance(text) + 8, metrics.height(),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setFont(font);
        mp.setPen(Qt::white);
        mp.drawText(mask.rect(), Qt::AlignCenter, text);
    }
    QImage glow;
    // The glow image is built from the mask alone, so it follows the letter shapes.
    MakeGlowImage(qRgba(10, 14, 18, 255), mask, glow, 3.0);
    // Converted to non-premultiplied ARGB so that setPixel below can take a straight colour with
    // the mask's alpha.
    QImage colored = mask.convertToFormat(QImage::Format_ARGB32);
    const int sweep = int(colored.width() * 0.58);
    for (int y = 0; y < colored.height(); ++y) {
        // Each mask row takes its colour from column 0 of the gradient, scaled by height. With a
        // 60-row mask and a 30-row bitmap, row 41 reads row 20. The min guards the last row.
        const QRgb u = unplayed.pixel(
            0, std::min(unplayed.height() - 1, y * unplayed.height() / colored.height()));
        const QRgb pl =
            played.pixel(0, std::min(played.height() - 1, y * played.height() / colored.height()));
        for (int x = 0; x < colored.width(); ++x) {
            const int a = qAlpha(colored.pixel(x, y));
            // Columns up to 58 % of the width take the played gradient and the rest the unplayed
            // one. This gives a sharp sweep edge.
            const QRgb c = x <= sweep ? pl : u;
            colored.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), a));
        }
    }
    const QPoint at(client.center().x() - colored.width() / 2,
                    client.center().y() - colored.height() / 2);
    // The glow goes under the text at the same point, both centred on the client area.
    p.drawImage(at, glow);
    p.drawImage(at, colored);
}

void PaintComponents(QPainter &p, CLayoutInfo *layout, const QSize &size, const QString &skinsDir) {
    if (!layout)
        return;
    // Drawn in layout order, so later components paint over earlier ones.
    for (CComponentInfo &c : layout->components)
        DrawComponent(p, c, size.width(), size.height());
    // Only layout 154 gets the desktop lyric line, painted over its components.
    if (layout->id == 154)
        DrawDeskLyric(p, QRect(QPoint(0, 0), size), skinsDir);
}

// Renders one layout; the result has the window's size with the region's
// outside transparent.
QImage RenderLayout(int id, const QString &skinsDir) {
    // The dialog is never shown, so its paintEvent does not run. The skins folder is passed
    // straight to PaintComponents instead.
    PreviewDialog dialog(id);
    // A layout that cannot be created yields a null image, which callers skip.
    if (!dialog.Create())
        return QImage();
    CLayoutInfo *layout = dialog.Layout();
    // A window that sizes itself (desktop lyrics) is shown at the layout's
    // size here.
    if (layout->dynamicSize && layout->InitialWidth() > 0 && layout->InitialHeight() > 0)
        dialog.resize(layout->InitialWidth(), layout->InitialHeight());
    QSize size = dialog.size();
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    dialog.PaintBackground(p);
    PaintComponents(p, layout, size, skinsDir);
    p.end();
    const QRegion region = dialog.WindowRegion();
    // Non-layered windows are clipped to their region, so rounded corners come out transparent.
    // Layered windows keep their own alpha, and an empty region means no clipping.
    if (!layout->layer && !region.isEmpty()) {
        QImage clipped(size, QImage::Format_ARGB32_Premultiplied);
        clipped.fill(Qt::transparent);
        QPainter cp(&clipped);
        cp.setClipRegion(region);
        cp.drawImage(0, 0, image);
        cp.end();
        return clipped;
    }
    return image;
}

// Pads the window by margin on every side with the desktop colour. With the default 16, a 300×200
// window becomes 332×232.
QImage OnDesktop(const QImage &window, int margin = 16) {
    QImage out(window.width() + 2 * margin, window.height() + 2 * margin,
               QImage::Format_ARGB32_Premultiplied);
    out.fill(kDesktop);
    QPainter p(&out);
    p.drawImage(margin, margin, window);
    return out;
}

// Main window with the lyric window docked below and the play list to the
// right, as the player shows them together.
QImage Scene(const QString &skinsDir) {
    // Main window, lyric window and play list, as the header comment of Scene describes. If any
    // one fails, no scene is made.
    const QImage main = RenderLayout(102, skinsDir);
    const QImage lyric = RenderLayout(106, skinsDir);
    const QImage list = RenderLayout(107, skinsDir);
    if (main.isNull() || lyric.isNull() || list.isNull())
        return QImage();
    const int margin = 20;
    const int leftHeight = main.height() + lyric.height();
    // The main and lyric windows stack on the left, with the list to the right of the main window
    // and top-aligned. For 300×120, 300×200 and 300×400 windows, the scene is 640×440.
    QImage out(main.width() + list.width() + 2 * margin,
               std::max(leftHeight, list.height()) + 2 * margin,
               QImage::Format_ARGB32_Premultiplied);
    out.fill(kDesktop);
    QPainter p(&out);
    p.drawImage(margin, margin, main);
    p.drawImage(margin, margin + main.height(), lyric);
    p.drawImage(margin + main.width(), margin, list);
    return out;
}

}  // namespace

int ShowWindow(int argc, char **argv) {
    // The application is created before the argument check so Qt can consume its own options. The
    // platform is left as is here so that the window appears on a real display.
    QApplication app(argc, argv);
    if (argc < 5) {
        fprintf(stderr,
                "usage: skinrender --show <skins folder> <skin> <layout id> [milliseconds]\n");
        return 2;
    }
    // Made absolute with a trailing slash, because paths are built by plain concatenation such as
    // skinsDir + "common/…".
    const QString skinsDir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + "/";
    SetSkinsRoot(skinsDir);
    if (!LoadSkin(QString::fromLocal8Bit(argv[3])))
        return 1;
    PreviewDialog dialog(atoi(argv[4]), skinsDir);
    // Only the top-left corner places the window; the 1×1 size is a placeholder.
    if (!dialog.Create(QRect(40, 40, 1, 1)))
        return 1;
    dialog.show();
    // Quits after the given milliseconds, or 3000 by default. The exit code is whatever the event
    // loop returns.
    QTimer::singleShot(argc > 5 ? atoi(argv[5]) : 3000, &app, &QApplication::quit);
    return app.exec();
}

int main(int argc, char **argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--show")
        return ShowWindow(argc, argv);
    // Must be set before QApplication is constructed, so rendering works without any display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: skinrender <skins folder> <output folder> [hue angle]\n");
        return 2;
    }
    const QString skinsDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    const QString outDir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + "/";
    // A missing or non-numeric hue gives 0.
    const int hue = argc > 3 ? atoi(argv[3]) : 0;
    SetSkinsRoot(skinsDir);
    const std::vector<CSkinInfo> catalog = LoadSkinCatalog();
    int written = 0;
    for (const CSkinInfo &skin : catalog) {
        // Set again before each skin so that every skin loads with the same hue.
        SetHueAngle(hue);
        if (!LoadSkin(skin.name))
            continue;
        const QString dir = outDir + skin.name + "/";
        QDir().mkpath(dir);
        for (int id : LayoutIds()) {
            const QImage image = RenderLayout(id, skinsDir);
            if (image.isNull())
                continue;
            // Layout 154 gets a wider 24 px border than the others.
            const QImage shown = id == 154 ? OnDesktop(image, 24) : OnDesktop(image);
            if (shown.save(dir + QString::number(id) + ".png"))
                ++written;
        }
        const QImage scene = Scene(skinsDir);
        if (!scene.isNull() && scene.save(dir + "scene.png"))
            ++written;
        // Reports how many layout ids exist, not how many images were saved for this skin.
        printf("%s (%s): %zu layouts\n", qPrintable(skin.name), qPrintable(skin.title),
               LayoutIds().size());
    }
    printf("%d images in %s\n", written, qPrintable(outDir));
    // Fails when not a single image was written, such as an empty catalogue or unwritable output
    // folder.
    return written > 0 ? 0 : 1;
}
