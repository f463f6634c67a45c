// controlrender: draws each styled control in each of its states, styled
// from the components of a skin, into one PNG sheet per skin: buttons
// (push, icon, toggle, checkbox, link, text), sliders (with progress,
// hover, drag, disabled, vertical), scroll bars (thumb and arrow states),
// the report list with header (999 rows, selection, insertion line),
// popup menus, the mirror text box and the text fields.
//
// Usage: controlrender <skins folder> <output folder> [skin ...]
//   (for example build/devtools/controlrender skins /tmp/controls)
// Without skin names every skin folder except "common" is drawn. Each row
// is also written alone to <output folder>/rows/<skin>_<n>.png.

#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/style.h"
#include "skin/stylebox.h"
#include "skin/stylebutton.h"
#include "skin/styledropdownbox.h"
#include "skin/styleedit.h"
#include "skin/styleheaderctrl.h"
#include "skin/styleinput.h"
#include "skin/stylelistctrl.h"
#include "skin/stylemirrortextbox.h"
#include "skin/stylepopupmenu.h"
#include "skin/stylescrollbar.h"
#include "skin/styleslider.h"
#include "skin/styletextselect.h"
#include "skin/styleverticlescrollbar.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <cstdio>

namespace {

// The first component (in layout order) that refers to the style, or has
// the id when one is given.
CComponentInfo *FindStyled(const QString &styleRef, const QString &id = QString()) {
    // Layouts are walked in LayoutIds order, and each layout's components in their stored order,
    // so the first match wins. When an id is given, only ids are compared and styleRef is ignored:
    // FindStyled(QString(), "play") matches on id alone.
    for (int layoutId : LayoutIds()) {
        CLayoutInfo *layout = FindLayout(layoutId);
        for (CComponentInfo &c : layout->components) {
            if (!id.isEmpty() && c.id == id)
                return &c;
            if (id.isEmpty() && c.styleRefs.contains(styleRef))
                return &c;
        }
    }
    // Every row builder that takes a component pointer returns on null without adding a row, so a
    // skin lacking a component just gets a shorter sheet.
    return nullptr;
}

// One picture on a sheet row, with its label drawn in a strip above it.
struct Tile {
    QString label;
    QPixmap pixmap;
};

// Collects titled rows of tiles and lays them out as one image. Row titles go in a left column,
// tiles run left to right with labels above, and rows stack top to bottom, all in the two colours
// given at construction.
class Sheet {
public:
    explicit Sheet(const QColor &background, const QColor &text)
        : m_background(background), m_text(text) {}
    void AddRow(const QString &title, std::vector<Tile> tiles) {
        // Rows are drawn in the order they are added, which also fixes the numbering of the
        // per-row files.
        m_rows.push_back({title, std::move(tiles)});
    }
    // Each row alone, as a sheet of its own (for a close look).
    std::vector<QImage> RenderRows() const {
        std::vector<QImage> images;
        for (const Row &row : m_rows) {
            // A throwaway Sheet with the same colours holds a copy of just this row, so each
            // per-row image uses exactly the same layout arithmetic as the full sheet.
            Sheet one(m_background, m_text);
            one.m_rows.push_back(row);
            images.push_back(one.Render());
        }
        return images;
    }
    QImage Render() const {
        // Pixel constants: titleWidth is the left column for row titles, labelHeight is the strip
        // above each tile, and gap follows every tile and every row.
        const int margin = 16, labelHeight = 16, titleWidth = 150, gap = 18;
        // First pass only measures. width becomes the widest row, and height adds each row's
        // tallest tile plus label strip plus gap. For tiles 90 and 40 wide, both 22 tall: w = 150
        // + (90+18) + (60+18) = 336, and the row adds 22+16+18 = 56.
        int width = 0, height = margin;
        for (const Row &row : m_rows) {
            int w = titleWidth, h = 0;
            for (const Tile &t : row.tiles) {
                // Each tile takes at least 60 pixels. This must match the advance in the drawing
                // pass, or tiles would run past the measured width.
                w += std::max(t.pixmap.width(), 60) + gap;
                h = std::max(h, t.pixmap.height());
            }
            width = std::max(width, w);
            height += h + labelHeight + gap;
        }
        // The margin is added on both sides of the width, but the height has only the top margin;
        // the bottom is the last row's gap. RGB32 has no alpha, so the fill leaves every pixel
        // opaque.
        QImage image(width + 2 * margin, height, QImage::Format_RGB32);
        image.fill(m_background);
        QPainter p(&image);
        p.setFont(*GetFallbackFont());
        int y = margin;
        for (const Row &row : m_rows) {
            int x = margin + titleWidth, h = 0;
            p.setPen(m_text);
            // The row title is placed level with the tile pictures, below the label strip, and
            // clipped to titleWidth - 8 to keep an 8-pixel space before the first tile.
            p.drawText(QRect(margin, y + labelHeight, titleWidth - 8, 20),
                       Qt::AlignLeft | Qt::AlignTop, row.title);
            for (const Tile &t : row.tiles) {
                // Tile labels are drawn in the text colour with its brightness divided by 1.3, so
                // they sit a little apart from the row title.
                p.setPen(m_text.darker(130));
                p.drawText(QRect(x, y, 200, labelHeight), Qt::AlignLeft | Qt::AlignTop, t.label);
                p.drawPixmap(x, y + labelHeight, t.pixmap);
                x += std::max(t.pixmap.width(), 60) + gap;
                h = std::max(h, t.pixmap.height());
            }
            // Advances by the same row height measured in the first pass, so drawing stays within
            // the image height.
            y += h + labelHeight + gap;
        }
        return image;
    }

private:
    struct Row {
        QString title;
        std::vector<Tile> tiles;
    };
    QColor m_background;
    QColor m_text;
    std::vector<Row> m_rows;
};

// Grabs the widget over the sheet background (so transparent parts show it).
QPixmap Grab(QWidget &w, const QColor &background) {
    // render is given only DrawChildren, without DrawWindowBackground, so the widget's own window
    // background is not painted over the fill.
    w.setAttribute(Qt::WA_NoSystemBackground);
    // The pixmap takes the widget's current size, so every caller resizes the widget before
    // grabbing.
    QPixmap pixmap(w.size());
    pixmap.fill(background);
    QPainter p(&pixmap);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return pixmap;
}

// Each state gets a freshly styled CStyleButton, so no hover or pressed state carries into the
// next tile. Without checkStates a row has 4 tiles; with it, 6.
void AddButtonRow(Sheet &sheet, const QColor &bg, const QString &title, CComponentInfo *c,
                  bool checkStates) {
    if (!c)
        return;
    std::vector<Tile> tiles;
    struct State {
        const char *name;
        bool hover, pressed, disabled, checked;
    };
    const State states[] = {
        {"normal", false, false, false, false}, {"hover", true, false, false, false},
        {"pressed", true, true, false, false},  {"disabled", false, false, true, false},
        {"checked", false, false, false, true}, {"checked hover", true, false, false, true}};
    for (const State &s : states) {
        // The last two entries of the table are the checked states, drawn only for toggle-like
        // rows.
        if (s.checked && !checkStates)
            continue;
        CStyleButton button;
        button.ApplyStyle(*c);
        // Calls SetMode with true first and keeps the button's current IsLink and IsLabel values.
        if (checkStates)
            button.SetMode(true, button.IsLink(), button.IsLabel());
        // Size priority: the component's positive width and height, then NaturalSize, then 90×22.
        // For example, component width 0 with natural size 0×0 gives 90×22, while component width
        // 120 gives 120 whatever the natural width.
        QSize size = button.NaturalSize();
        if (c->width > 0)
            size.setWidth(c->width);
        if (c->height > 0)
            size.setHeight(c->height);
        if (size.width() <= 0)
            size.setWidth(90);
        if (size.height() <= 0)
            size.setHeight(22);
        button.resize(size);
        button.SetHover(s.hover);
        button.SetPressed(s.pressed);
        button.setEnabled(!s.disabled);
        button.SetChecked(s.checked);
        tiles.push_back({s.name, Grab(button, bg)});
    }
    sheet.AddRow(title + " (" + c->id + ")", std::move(tiles));
}

// Five tiles, each from a new slider. The width argument is used only when the styled slider is
// horizontal.
void AddSliderRow(Sheet &sheet, const QColor &bg, const QString &title, CComponentInfo *c,
                  int width) {
    if (!c)
        return;
    std::vector<Tile> tiles;
    for (int state = 0; state < 5; ++state) {
        CStyleSlider slider;
        slider.ApplyStyle(*c);
        const bool vertical = slider.IsVertical();
        // Vertical sliders are c->width (or 14) wide and 104 tall. Horizontal ones take the width
        // argument and c->height (or 12).
        slider.resize(vertical ? QSize(c->width > 0 ? c->width : 14, 104)
                               : QSize(width, c->height > 0 ? c->height : 12));
        // Positions are percentages of the span, with the multiplication done before dividing by
        // 100. A range of 0..1000 gives thumbs at 400, 450, 500, 0 and 600, with progress 750 in
        // every tile. A zero span puts everything at Minimum.
        const int span = slider.Maximum() - slider.Minimum();
        const int percent[] = {40, 45, 50, 0, 60};
        slider.SetPosition(slider.Minimum() + span * percent[state] / 100);
        slider.SetProgress(slider.Minimum() + span * 75 / 100);
        const char *names[] = {"normal + progress", "thumb hover", "dragging", "at minimum",
                               "disabled"};
        if (state == 1)
            slider.SetThumbHover(true);
        if (state == 2)
            slider.SetThumbDown(true);
        if (state == 4)
            slider.setEnabled(false);
        tiles.push_back({names[state], Grab(slider, bg)});
    }
    sheet.AddRow(title + " (" + c->id + ")", std::move(tiles));
}

// Six tiles, each from a new bar driven by its own QScrollBar, which only supplies range, page
// step and value and is never shown.
void AddScrollBarRow(Sheet &sheet, const QColor &bg, CComponentInfo *c) {
    if (!c)
        return;
    std::vector<Tile> tiles;
    const char *names[] = {"normal",      "thumb hover", "thumb down",
                           "arrow hover", "arrow down",  "tiny page"};
    for (int state = 0; state < 6; ++state) {
        QScrollBar driven(Qt::Vertical);
        // The "tiny page" state uses range 0..20000 with page 200, so the page is about 1% of the
        // whole. The other states use range 0..400, page 200 and value 120.
        driven.setRange(0, state == 5 ? 20000 : 400);
        driven.setPageStep(200);
        driven.setValue(state == 5 ? 9000 : 120);
        CStyleVerticleScrollBar bar;
        bar.ApplyStyle(*c);
        // The bar is at least 8 pixels broad and always 160 tall.
        bar.resize(std::max(bar.Breadth(), 8), 160);
        bar.SetDriven(&driven, nullptr);
        if (state == 1)
            bar.SetHoverPart(CStyleScrollBar::kThumb);
        if (state == 2)
            bar.SetPressedPart(CStyleScrollBar::kThumb);
        if (state == 3)
            bar.SetHoverPart(CStyleScrollBar::kEndArrow);
        if (state == 4)
            bar.SetPressedPart(CStyleScrollBar::kEndArrow);
        // Shown 3x so the slices can be seen.
        const QPixmap pixmap = Grab(bar, bg);
        // scaled with its default fast transformation keeps pixels sharp when enlarged. An 8×160
        // grab becomes a 24×480 tile.
        tiles.push_back({names[state], pixmap.scaled(pixmap.size() * 3)});
    }
    sheet.AddRow(QStringLiteral("vertical scroll bar x3 (") + c->id + ")", std::move(tiles));
}

// The four fixed column widths total 36+190+90+56 = 372 pixels, within the 390-pixel list used by
// AddListRow.
void FillList(CStyleListCtrl &list, int rows) {
    list.InsertColumn(0, QStringLiteral("#"), kTextRight, 36);
    list.InsertColumn(1, QStringLiteral("标题"), kTextLeft, 190);
    list.InsertColumn(2, QStringLiteral("歌手"), kTextLeft, 90);
    list.InsertColumn(3, QStringLiteral("时长"), kTextRight, 56);
    std::vector<StyleListRow> all;
    const char *titles[] = {"清晨的风吹过窗台", "晚风", "海边的信",
                            "Long Road Home (Live at the Hall, 2019 Remaster)", "小路"};
    for (int i = 0; i < rows; ++i) {
        StyleListRow row(4);
        row[0].text = QString::number(i + 1);
        // Titles cycle through five entries, one of them much longer than the title column.
        row[1].text = QString::fromUtf8(titles[i % 5]);
        row[2].text = QStringLiteral("歌手%1").arg(QChar(0x7532 + i % 3));
        // Minutes are 3 + i % 3, so 3..5. Seconds are 10 + (i*7) % 50, so always two digits in
        // 10..59. For i = 4 this gives "04:38".
        row[3].text = QStringLiteral("0%1:%2").arg(3 + i % 3).arg(10 + i * 7 % 50);
        // Only the row at index 3 (shown as number 4) gets its own title colour; the first tile
        // also selects it.
        if (i == 3)
            row[1].textColor = MakeColorRef(0xE0, 0x60, 0x40);
        all.push_back(std::move(row));
    }
    list.SetRows(std::move(all));
}

// Three tiles, each from a new list: 999 rows with a selection, a single row, and a scrolled view
// with an insertion marker.
void AddListRow(Sheet &sheet, const QColor &bg, CComponentInfo *c) {
    if (!c)
        return;
    std::vector<Tile> tiles;
    const char *names[] = {"999 rows, selection", "one row", "insertion line, scrolled"};
    for (int state = 0; state < 3; ++state) {
        CStyleListCtrl list;
        list.ApplyStyle(*c);
        FillList(list, state == 1 ? 1 : 999);
        list.resize(390, 260);
        // Each list is shown while it is set up and grabbed, and hidden after its tile is taken.
        list.show();
        if (state == 0) {
            list.SelectRow(2);
            list.SelectRow(3, true);
        }
        if (state == 2) {
            // The value is 40 row heights plus 7, so the view does not start on a row boundary.
            // Rows 44 and 46 follow shortly after that start.
            list.verticalScrollBar()->setValue(list.RowHeight() * 40 + 7);
            list.SelectRow(44);
            list.SetInsertionMarker(46);
        }
        tiles.push_back({names[state], Grab(list, bg)});
        list.hide();
    }
    sheet.AddRow(QStringLiteral("list + header (") + c->id + ")", std::move(tiles));
}

// Uses no skin component or sheet background. It builds its own two 16×16 circle icons, which the
// items refer to.
void AddMenuRow(Sheet &sheet) {
    std::vector<QImage> icons;
    // The icons sit at indices 0 and 1. Among the items below, only the first and sixth carry 0
    // and 1 as their third value; the others carry -1.
    for (QColor color : {QColor("#3FB8AF"), QColor("#E06040")}) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(2, 2, 12, 12));
        icons.push_back(icon);
    }
    std::vector<Tile> tiles;
    for (int state = 0; state < 3; ++state) {
        CStylePopupMenu menu;
        // icons outlives every menu built in the loop, since it lives for the whole function.
        menu.SetImageLists(&icons, nullptr);
        menu.Build(
            {{"播放\tCtrl+P", 1, 0, true, false, false, {}},
             {"暂停", 2, -1, true, false, false, {}},
             {"", 0, -1, true, false, true, {}},
             {"显示歌词", 3, -1, true, true, false, {}},
             {"总在最前", 4, -1, false, true, false, {}},
             {"删除\tDel", 5, 1, false, false, false, {}},
             {"播放模式", 0, -1, true, false, false, {{"顺序", 6, -1, true, true, false, {}}}},
             {"退出", 7, -1, true, false, false, {}}});
        if (state == 2) {
            // Only the third menu gets the 22×120 vertical gradient as its side image.
            QImage side(22, 120, QImage::Format_ARGB32);
            QLinearGradient g(0, 0, 0, 120);
            g.setColorAt(0, QColor("#24423F"));
            g.setColorAt(1, QColor("#3FB8AF"));
            // The temporary QPainter ends at the end of this statement, so painting is finished
            // before SetSideImage receives the image.
            QPainter(&side).fillRect(side.rect(), g);
            menu.SetSideImage(side);
        }
        menu.ensurePolished();
        // The menu is never shown. It takes its size from sizeHint here because grab() captures
        // the widget's current rectangle.
        menu.resize(menu.sizeHint());
        if (state >= 1)
            menu.setActiveAction(menu.actions()[state == 1 ? 0 : 3]);
        const char *names[] = {"normal", "icon item selected", "side image, checked selected"};
        // menu.grab() is used instead of Grab, so the tile shows the menu without the
        // sheet-background fill.
        tiles.push_back({names[state], menu.grab()});
    }
    sheet.AddRow(QStringLiteral("popup menu"), std::move(tiles));
}

void AddMirrorRow(Sheet &sheet, const QColor &bg, CComponentInfo *c) {
    if (!c)
        return;
    std::vector<Tile> tiles;
    for (int state = 0; state < 3; ++state) {
        CStyleMirrorTextBox box;
        box.ApplyStyle(*c);
        // Width comes from the component or defaults to 260; height is always 44.
        box.resize(c->width > 0 ? c->width : 260, 44);
        box.SetText(QStringLiteral("歌手甲 - 清晨的风吹过窗台"));
        // Past the rest at the start, then far enough to wrap.
        const int ticks =
            state == 0 ? 0 : box.RestTicks() + (state == 1 ? 60 : box.TextWidth() + 40);
        for (int i = 0; i < ticks; ++i)
            box.Tick();
        const char *names[] = {"at start", "scrolling", "wrapped"};
        tiles.push_back({names[state], Grab(box, bg)});
    }
    sheet.AddRow(QStringLiteral("mirror text box (") + c->id + ")", std::move(tiles));
}

// Styles an input the way its dialog binds it: the frame from id, the
// edit from id + "Edit", the button from id + "Button".
void StyleInput(CStyleInput &input, const QString &id) {
    // All three lookups are by id only. Without a component for id itself, the input is neither
    // styled nor resized, which is why both callers check for accountInput first.
    CComponentInfo *own = FindStyled(QString(), id);
    if (!own)
        return;
    input.ApplyStyle(*own);
    if (CComponentInfo *edit = FindStyled(QString(), id + "Edit"))
        input.Edit()->ApplyStyle(*edit);
    if (CComponentInfo *button = FindStyled(QString(), id + "Button")) {
        // When the input has no button yet, EnableButton(false) is called before Button() is
        // dereferenced for styling.
        if (!input.Button())
            input.EnableButton(false);
        input.Button()->ApplyStyle(*button);
    }
    // Size comes from the frame component, or defaults to 260×32.
    input.resize(own->width > 0 ? own->width : 260, own->height > 0 ? own->height : 32);
}

void AddInputRow(Sheet &sheet, const QColor &bg) {
    if (!FindStyled(QString(), "accountInput"))
        return;
    std::vector<Tile> tiles;
    const char *names[] = {"hint text", "typed text", "disabled"};
    for (int state = 0; state < 3; ++state) {
        CStyleInput input;
        StyleInput(input, "accountInput");
        // The first and third tiles set the edit's text to the same string as the hint; only the
        // second sets a different, typed-looking value.
        input.Edit()->SetHintText(QStringLiteral("帐号 / 邮箱"));
        input.Edit()->setText(state == 1 ? QStringLiteral("listener@example.org")
                                         : QStringLiteral("帐号 / 邮箱"));
        // Only the third tile disables the whole input, frame and children together.
        input.setEnabled(state != 2);
        input.show();
        tiles.push_back({names[state], Grab(input, bg)});
        input.hide();
    }
    sheet.AddRow(QStringLiteral("input + button (accountInput)"), std::move(tiles));
}

void AddSelectRow(Sheet &sheet, const QColor &bg) {
    if (!FindStyled(QString(), "accountInput"))
        return;
    std::vector<Tile> tiles;
    CStyleTextSelect select;
    StyleInput(select, "accountInput");
    // The drop-down list is styled with the edit's component, and its header is hidden below.
    if (CComponentInfo *edit = FindStyled(QString(), "accountInputEdit"))
        select.List()->ApplyStyle(*edit);
    select.List()->horizontalHeader()->hide();
    select.SetChoices({"listener@example.org", "夜听者", "morning.walker", "海边的信", "guest"});
    select.SetCurrentIndex(1);
    select.show();
    tiles.push_back({"text select", Grab(select, bg)});
    // The list is grabbed on its own while open with row 3 selected, and closed again before the
    // select is hidden.
    select.OpenList();
    select.List()->SelectRow(3);
    tiles.push_back({"its drop-down list", Grab(*select.List(), bg)});
    select.CloseList();
    select.hide();
    CStyleDropDownBox box;
    StyleInput(box, "accountInput");
    box.SetChoices({"顺序播放", "随机播放"});
    box.SetCurrentIndex(0);
    box.show();
    tiles.push_back({"drop-down box", Grab(box, bg)});
    box.hide();
    sheet.AddRow(QStringLiteral("text select, drop-down box"), std::move(tiles));
}

// Unlike the other builders, this always adds a row. With a null scroll component the box keeps
// its unstyled look.
void AddBoxRow(Sheet &sheet, const QColor &bg, CComponentInfo *scroll) {
    std::vector<Tile> tiles;
    for (int state = 0; state < 2; ++state) {
        CStyleBox box;
        if (scroll)
            box.ApplyStyle(*scroll);
        box.resize(220, 120);
        box.show();
        // Children are staggered 30 right and 24 down. In the first tile, child 1 spans x 38..128,
        // y 32..72, inside the 220×120 box. In the second, child 5 spans x 158..318, y 128..168,
        // beyond it.
        for (int i = 0; i < (state == 0 ? 2 : 6); ++i) {
            // Each child is parented to box.Content(), so Qt deletes it along with that widget.
            auto *child = new QWidget(box.Content());
            child->setAutoFillBackground(true);
            QPalette pal = child->palette();
            pal.setColor(QPalette::Window, QColor::fromHsv(170 + i * 20, 120, 200));
            child->setPalette(pal);
            child->setGeometry(8 + i * 30, 8 + i * 24, state == 0 ? 90 : 160, 40);
            child->show();
        }
        box.UpdateContentSize();
        // Lets queued events from the new children and the updated content size be handled before
        // the scroll value is set and the box grabbed.
        QCoreApplication::processEvents();
        box.verticalScrollBar()->setValue(state == 0 ? 0 : 40);
        const char *names[] = {"content fits", "content larger: bars"};
        tiles.push_back({names[state], Grab(box, bg)});
        box.hide();
    }
    sheet.AddRow(QStringLiteral("scrolling box"), std::move(tiles));
}

// Returns false if the skin does not load or the full sheet cannot be saved. The per-row saves are
// not checked.
bool RenderSkin(const QString &skin, const QString &outDir) {
    if (!LoadSkin(skin))
        return false;
    CComponentInfo *list = FindStyled(QString(), QStringLiteral("playListComp"));
    // Sheet colours come from playListComp. Without it, the background is white and the text
    // black; invalid colours fall back to the same for the Sheet.
    const QColor bg = list ? ColorRefToQColor(StyleColor(*list, QStringLiteral("backgroundColor")))
                           : QColor(Qt::white);
    const QColor text =
        list ? ColorRefToQColor(StyleColor(*list, QStringLiteral("textColor"))) : QColor(Qt::black);
    Sheet sheet(bg.isValid() ? bg : QColor(Qt::white), text.isValid() ? text : QColor(Qt::black));
    // This call order is the row order. Rows skipped for a missing component shift the numbers of
    // later row files: without styles.smallPrimaryBtn, the smallBtn row becomes file 00.
    AddButtonRow(sheet, bg, "push button", FindStyled("styles.smallPrimaryBtn"), false);
    AddButtonRow(sheet, bg, "push button", FindStyled("styles.smallBtn"), false);
    AddButtonRow(sheet, bg, "icon button", FindStyled(QString(), "play"), false);
    AddButtonRow(sheet, bg, "toggle", FindStyled("styles.pinBtn"), true);
    AddButtonRow(sheet, bg, "checkbox", FindStyled("styles.check"), true);
    AddButtonRow(sheet, bg, "link", FindStyled("styles.link"), false);
    AddButtonRow(sheet, bg, "text button", FindStyled("styles.textBtn"), true);
    AddSliderRow(sheet, bg, "progress slider", FindStyled(QString(), "playSliderComp"), 300);
    AddSliderRow(sheet, bg, "volume slider", FindStyled(QString(), "volumeComp"), 76);
    AddSliderRow(sheet, bg, "vertical slider", FindStyled(QString(), "eqSlider0"), 14);
    // The list component styles three rows: the scroll bar, the list itself and the scrolling box.
    AddScrollBarRow(sheet, bg, list);
    AddListRow(sheet, bg, list);
    AddMirrorRow(sheet, bg, FindStyled(QString(), "nowPlayingComp"));
    AddInputRow(sheet, bg);
    AddSelectRow(sheet, bg);
    AddBoxRow(sheet, bg, list);
    AddMenuRow(sheet);
    const QString path = outDir + "/controls_" + skin + ".png";
    if (!sheet.Render().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    const std::vector<QImage> rows = sheet.RenderRows();
    // Row files get two-digit zero-padded numbers, such as rows/<skin>_00.png, in the rows folder
    // that main creates.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].save(
            QStringLiteral("%1/rows/%2_%3.png").arg(outDir, skin).arg(i, 2, 10, QLatin1Char('0')));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // Keeps any QT_QPA_PLATFORM already set and otherwise uses offscreen. This must run before
    // QApplication is constructed, because the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: controlrender <skins folder> <output folder> [skin ...]\n");
        return 2;
    }
    // The skins root is made absolute and given a trailing slash.
    SetSkinsRoot(QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/");
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    // Creates the output folder and its rows subfolder in one call. The result is not checked.
    QDir().mkpath(outDir + "/rows");
    QStringList skins;
    for (int i = 3; i < argc; ++i)
        skins << QString::fromLocal8Bit(argv[i]);
    // With no skin names given, every subfolder of the skins folder is drawn except "common".
    if (skins.isEmpty())
        for (const QString &name :
             QDir(QString::fromLocal8Bit(argv[1])).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != QLatin1String("common"))
                skins << name;
    // Installed once, before any skin is loaded or any menu is built.
    InstallPopupMenuLook();
    bool ok = true;
    for (const QString &skin : skins)
        ok = RenderSkin(skin, outDir) && ok;
    return ok ? 0 : 1;
}
