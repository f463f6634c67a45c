/*
 * Tests CStyleListCtrl painting, per-cell colours and images, the ListInsertionIndex and
 * MoveListRows helpers, row drag and drop within and between lists, and scrolling. The fixture
 * styles two lists with ListComponent and gives each two columns, 100 and 50 pixels wide, in a 200
 * by 200 widget. Rows are 20 pixels high, so y 10, 30 and 50 fall in rows 0, 1 and 2. Painting is
 * checked by grabbing the viewport and reading pixels, and the helpers are checked through tables
 * of cases.
 */
#include "skin/stylelistctrl.h"
#include "skin/styleheaderctrl.h"
#include "skin/stylescrollbar.h"
#include "tests/skin/stylecontroltestutil.h"

#include <QPainter>

namespace {

// The same colours as backgroundColorEven, backgroundColorOdd and highlightBackgroundColor in
// ListComponent.
const QColor kEven(0x10, 0x20, 0x30), kOdd(0x40, 0x50, 0x60), kSelected(0x70, 0x10, 0x10);

CComponentInfo ListComponent() {
    CComponentInfo c;
    c.props = {{"backgroundColor", "#000000"},
               {"backgroundColorEven", "#102030"},
               {"backgroundColorOdd", "#405060"},
               {"textColorEven", "#FFFFFF"},
               {"textColorOdd", "#EEEEEE"},
               {"highlightBackgroundColor", "#701010"},
               {"highlightTextColor", "#FFFF00"},
               {"splitColor", "#00FF00"},
               {"lineHeight", "20"},
               {"padding", "0 4"},
               {"vScrollBarWidth", "8"},
               {"hScrollBarHeight", "8"}};
    return c;
}

// Builds a two-cell row; the second cell stays empty unless given.
StyleListRow TextRow(const QString &a, const QString &b = QString()) {
    StyleListRow row(2);
    row[0].text = a;
    row[1].text = b;
    return row;
}

QStringList FirstColumn(const CStyleListCtrl &list) {
    QStringList texts;
    for (int r = 0; r < list.RowCount(); ++r)
        texts << list.ItemText(r, 0);
    return texts;
}

}  // namespace

class StyleListTest : public StyleControlTest {
protected:
    void SetUp() override {
        StyleControlTest::SetUp();
        for (CStyleListCtrl *list : {&list, &other}) {
            list->ApplyStyle(ListComponent());
            list->InsertColumn(0, "Title", kTextLeft, 100);
            list->InsertColumn(1, "Time", kTextRight, 50);
            list->resize(200, 200);
        }
    }
    void Fill(CStyleListCtrl &target, const QStringList &texts) {
        for (const QString &t : texts)
            target.AddRow(TextRow(t));
    }
    CStyleListCtrl list;
    CStyleListCtrl other;
};

TEST_F(StyleListTest, OneRowPaintsEvenColoursAndGridLinesReachTheBottom) {
    list.AddRow(TextRow("only", "1:00"));
    const QImage image = list.viewport()->grab().toImage();
    // Row 0 uses the even colour. Below the single row, at y 100, the plain black background
    // shows. x 99 is the last pixel of the 100-wide first column, where the green split line is
    // drawn down to y 150, past the rows.
    EXPECT_EQ(image.pixelColor(50, 10), kEven);
    EXPECT_EQ(image.pixelColor(50, 100), QColor(0, 0, 0));  // below the rows
    EXPECT_EQ(image.pixelColor(99, 5), QColor(0, 255, 0));  // split after column 0
    EXPECT_EQ(image.pixelColor(99, 150), QColor(0, 255, 0));

    list.AddRow(TextRow("second"));
    list.AddRow(TextRow("third"));
    list.SelectRow(2);
    const QImage three = list.viewport()->grab().toImage();
    EXPECT_EQ(three.pixelColor(50, 10), kEven);
    EXPECT_EQ(three.pixelColor(50, 30), kOdd);
    // The selected third row paints the highlight colour instead of its even colour.
    EXPECT_EQ(three.pixelColor(50, 50), kSelected);
    // The second argument selects the highlighted text colour instead of the row's own.
    EXPECT_EQ(list.RowTextColor(1, false), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(list.RowTextColor(1, true), QColor(0xFF, 0xFF, 0));
}

TEST_F(StyleListTest, CellsCarryTheirOwnColourAndImages) {
    list.AddRow(TextRow("x"));
    StyleListCell cell;
    cell.text = "MMMMMMMM";
    cell.textColor = MakeColorRef(255, 0, 0);
    list.SetCell(0, 0, cell);
    const QImage text = list.viewport()->grab().toImage();
    int red = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 20; ++y)
            red += text.pixelColor(x, y).red() > 200 && text.pixelColor(x, y).green() < 80;
    EXPECT_GT(red, 10);

    CComponentInfo images;
    AddImage(images, "n", {8, 8}, Qt::blue);
    AddImage(images, "p", {8, 8}, Qt::magenta);
    StyleListCell icon;
    icon.kind = ListCellKind::Image;
    icon.images[kImageNormal] = GetImage(images.resources["n"].path);
    icon.images[kImagePressed] = GetImage(images.resources["p"].path);
    // x 125 lies in the second column (100 to 150). A pressed image is painted once, and painting
    // resets imageState to normal.
    icon.imageState = kImagePressed;
    list.SetCell(0, 1, icon);
    // A pressed image is drawn once, then the normal one.
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(125, 10), QColor(Qt::magenta));
    EXPECT_EQ(list.Cell(0, 1)->imageState, kImageNormal);
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(125, 10), QColor(Qt::blue));
}

TEST(StyleListInsertion, IndexFromAPoint) {
    struct Case {
        int y;
        int offset;
        int rows;
        int expected;
    };
    // The cases match rounding y + offset to the nearest row boundary and clamping to 0..rows. For
    // example, y 35 gives (35 + 10) / 20 = 2, y 99 is clamped to 5 rows, and offset 40 turns y 5
    // into (45 + 10) / 20 = 2.
    const Case cases[] = {
        {0, 0, 5, 0},  {9, 0, 5, 0},   {10, 0, 5, 1}, {19, 0, 5, 1}, {20, 0, 5, 1},  {35, 0, 5, 2},
        {99, 0, 5, 5}, {150, 0, 5, 5}, {-3, 0, 5, 0}, {5, 40, 5, 2}, {15, 40, 5, 3}, {0, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListInsertionIndex(c.y, 20, c.offset, c.rows), c.expected)
            << c.y << " " << c.offset;
}

TEST(StyleListMove, ReorderResult) {
    struct Case {
        std::vector<int> rows;
        int insert;
        const char *expected;
        int first;
    };
    // Rows are taken in ascending order with duplicates and out-of-range indices dropped, and
    // insert is an index before removal. For {0} at 3, a is removed and placed before d, giving
    // "bcadef" with the block starting at 2. {3, 1} still yields b before d. An empty set returns
    // -1, and insert -4 is clamped to 0.
    const Case cases[] = {
        {{0}, 3, "bcadef", 2},    {{4}, 1, "aebcdf", 1},           {{1, 3}, 6, "acefbd", 4},
        {{1, 3}, 0, "bdacef", 0}, {{3, 1}, 2, "abdcef", 1},        {{2}, 2, "abcdef", 2},
        {{2}, 3, "abcdef", 2},    {{0, 0, 9, -1}, 6, "bcdefa", 5}, {{}, 2, "abcdef", -1},
        {{5}, -4, "fabcde", 0},
    };
    for (const Case &c : cases) {
        std::vector<char> items = {'a', 'b', 'c', 'd', 'e', 'f'};
        EXPECT_EQ(MoveListRows(items, c.rows, c.insert), c.first) << c.expected;
        EXPECT_EQ(std::string(items.begin(), items.end()), c.expected);
    }
}

TEST_F(StyleListTest, DroppedRowsMoveWithinAndBetweenLists) {
    Fill(list, {"a", "b", "c", "d"});
    Fill(other, {"x", "y"});
    // Moving rows 0 and 2 (a, c) within the list to the end gives b d a c, and the moved rows
    // become the selection.
    list.OnDropRows(&list, {0, 2}, 4);
    EXPECT_EQ(FirstColumn(list), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 3}));

    // Rows 1 and 2 of the source (d, a) leave it and go into other before y, and are selected
    // there.
    other.OnDropRows(&list, {1, 2}, 1);
    EXPECT_EQ(FirstColumn(list), (QStringList{"b", "c"}));
    EXPECT_EQ(FirstColumn(other), (QStringList{"x", "d", "a", "y"}));
    EXPECT_EQ(other.SelectedRows(), (std::vector<int>{1, 2}));
}

TEST_F(StyleListTest, DragWithTheMouseShowsTheMarkerAndMovesTheRows) {
    QWidget window;
    window.resize(420, 220);
    list.setParent(&window);
    other.setParent(&window);
    list.move(0, 0);
    other.move(210, 0);
    window.show();
    Fill(list, {"a", "b", "c", "d"});
    list.SelectRow(0);
    QWidget *vp = list.viewport();
    // The press at y 5 hits row 0, and the move to y 40 starts the drag. At y 65 the marker is (65
    // + 10) / 20 = 3, so releasing there puts a before d.
    SendMouse(vp, QEvent::MouseButtonPress, {20, 5});
    SendMouse(vp, QEvent::MouseMove, {20, 40}, Qt::LeftButton);
    EXPECT_TRUE(list.IsDragging());
    SendMouse(vp, QEvent::MouseMove, {20, 65}, Qt::LeftButton);
    EXPECT_EQ(list.InsertionMarker(), 3);
    SendMouse(vp, QEvent::MouseButtonRelease, {20, 65});
    EXPECT_FALSE(list.IsDragging());
    EXPECT_EQ(list.InsertionMarker(), -1);
    EXPECT_EQ(FirstColumn(list), (QStringList{"b", "c", "a", "d"}));
    list.setParent(nullptr);  // the fixture owns the lists
    other.setParent(nullptr);
}

TEST_F(StyleListTest, ManyRowsScrollByRowsAndPages) {
    std::vector<StyleListRow> rows;
    for (int i = 0; i < 999; ++i)
        rows.push_back(TextRow(QString::number(i)));
    list.SetRows(std::move(rows));
    list.show();
    QScrollBar *bar = list.verticalScrollBar();
    const int viewHeight = list.viewport()->height();
    // The range is the full content height minus the view. A line is one row, and a page is the
    // largest whole number of rows that fits the view.
    EXPECT_EQ(bar->maximum(), 999 * 20 - viewHeight);
    EXPECT_EQ(bar->singleStep(), 20);
    EXPECT_EQ(bar->pageStep(), viewHeight / 20 * 20);
    EXPECT_EQ(list.VerticalBar()->width(), 8);
    list.VerticalBar()->Step(CStyleScrollBar::kEndArrow);
    EXPECT_EQ(bar->value(), 20);
    list.VerticalBar()->Step(CStyleScrollBar::kPageAfter);
    EXPECT_EQ(bar->value(), 20 + viewHeight / 20 * 20);
    // With the view scrolled by a multiple of 20, y 15 rounds to one row past the first visible
    // row.
    EXPECT_EQ(list.InsertionIndexAt(QPoint(0, 15)), 1 + (20 + viewHeight / 20 * 20) / 20);

    // A restyle with wider bars lays the list out again.
    CComponentInfo wide = ListComponent();
    wide.props["vScrollBarWidth"] = "12";
    // Restyling resizes both Qt's scroll bar and the styled one.
    list.ApplyStyle(wide);
    EXPECT_EQ(list.verticalScrollBar()->width(), 12);
    EXPECT_EQ(list.VerticalBar()->width(), 12);
}

TEST_F(StyleListTest, DraggingNearTheEdgeScrollsOneRowPerTick) {
    std::vector<StyleListRow> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(TextRow(QString::number(i)));
    list.SetRows(std::move(rows));
    list.show();
    list.SelectRow(1);
    list.BeginRowDrag();
    ASSERT_TRUE(list.IsDragging());
    QWidget *vp = list.viewport();
    const QPoint nearBottom(20, vp->height() - 2);
    // Near the bottom edge each timer tick scrolls one 20-pixel row and moves the marker with it.
    list.DragMoveTo(vp->mapToGlobal(nearBottom));
    const int before = list.InsertionMarker();
    list.DragTimerTick();
    EXPECT_EQ(list.verticalScrollBar()->value(), 20);
    EXPECT_EQ(list.InsertionMarker(), before + 1);
    list.DragTimerTick();
    EXPECT_EQ(list.verticalScrollBar()->value(), 40);
    // Away from the edges nothing scrolls.
    list.DragMoveTo(vp->mapToGlobal(QPoint(20, vp->height() / 2)));
    list.DragTimerTick();
    EXPECT_EQ(list.verticalScrollBar()->value(), 40);
    // Near the top edge a tick scrolls back one row.
    list.DragMoveTo(vp->mapToGlobal(QPoint(20, 1)));
    list.DragTimerTick();
    EXPECT_EQ(list.verticalScrollBar()->value(), 20);
    // Released away from any list: nothing moves.
    list.EndRowDrag(QPoint(-5000, -5000), true);
    EXPECT_FALSE(list.IsDragging());
    EXPECT_EQ(list.ItemText(1, 0), "1");
}
