/*
 * Tests CAbstractLayoutDialog against layouts written into a temporary skin folder. A test
 * subclass records each ArrangeComponents call and binds one label, so the tests can check when
 * the base class arranges components and where the layout puts them. The first fixture writes two
 * layouts. Layout 1 is resizable, with a minimum size, a background colour and a corner image
 * whose top-left pixel is transparent. Layout 2 has a fixed size. The second fixture writes three
 * layouts in group 4 for dragging. Each test calls Create before it shows or paints a dialog,
 * because size, window region and component geometry are set there.
 */
#include "skin/abstractlayoutdialog.h"
#include "platform/messagebox.h"
#include "tests/skin/skintestutil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {
class TestDialog : public CAbstractLayoutDialog {
public:
    explicit TestDialog(int id, QWidget *parentWindow = nullptr)
        : CAbstractLayoutDialog(id, parentWindow) {
        m_label = new QLabel(this);
    }
    // Records the two flags as a pair so tests can check each call in order. It binds "label" with
    // a default size of 30x10; the layout's width of 40 overrides the width, and the height stays
    // 10.
    void ArrangeComponents(bool first, bool restyle) override {
        calls.push_back({first, restyle});
        BindComponent(m_label, "label", QSize(30, 10));
    }
    std::vector<std::pair<bool, bool>> calls;
    QLabel *m_label;
};
}  // namespace

class LayoutDialogTest : public SkinDirTest {
protected:
    void SetUp() override {
        SkinDirTest::SetUp();
        QImage corner(8, 8, QImage::Format_ARGB32);
        corner.fill(0xFF1B1F25);
        // Pixel (0,0) becomes fully transparent, so the window region leaves out that point but
        // keeps (1,0).
        corner.setPixel(0, 0, 0);
        WritePng("dark/tl.png", corner);
        // The label is anchored 10 pixels from the right edge with width 40, so in a 300-wide
        // window it lands at x = 300 - 10 - 40 = 250. Layout 2 has no resize element.
        WriteDoc(
            "dark/a.xml",
            "<layout><id>1</id><width>300</width><height>200</height><resize>true</resize>"
            "<miniWidth>250</miniWidth><miniHeight>150</miniHeight>"
            "<bgitems><item backgroundColor='#22272E' left='0' top='0' right='0' bottom='0'/>"
            "<item path='tl.png' left='0' top='0'/></bgitems>"
            "<components><item id='label' right='10' top='5' width='40'/></components></layout>"
            "<layout><id>2</id><width>300</width><height>40</height></layout>");
        ASSERT_TRUE(LoadSkin("dark"));
    }
};

TEST_F(LayoutDialogTest, CreatesFromLayoutAndRestoredRectangles) {
    TestDialog fresh(1);
    ASSERT_TRUE(fresh.Create());
    EXPECT_EQ(fresh.size(), QSize(300, 200));
    // The resizable layout gets an edge zone of 10; the fixed layout 2 below gets 5.
    EXPECT_EQ(fresh.EdgeZone(), 10);
    EXPECT_TRUE(fresh.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_EQ(fresh.calls.size(), 1u);
    EXPECT_EQ(fresh.calls[0], std::make_pair(true, true));
    EXPECT_EQ(fresh.m_label->geometry(), QRect(250, 5, 40, 10));
    EXPECT_FALSE(fresh.WindowRegion().contains(QPoint(0, 0)));
    EXPECT_TRUE(fresh.WindowRegion().contains(QPoint(1, 0)));

    TestDialog restored(1);
    ASSERT_TRUE(restored.Create(QRect(40, 50, 100, 400)));
    // A restored rectangle of 100x400 keeps its position and its height of 400, which is above the
    // minimum of 150, but its width is raised to the minimum of 250.
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 250, 400));  // at least the minimum

    TestDialog thin(2);
    ASSERT_TRUE(thin.Create(QRect(40, 50, 100, 400)));
    EXPECT_EQ(thin.size(), QSize(300, 40));  // not resizable: layout size
    EXPECT_EQ(thin.EdgeZone(), 5);

    QStringList messages;
    // Swaps in a presenter that collects message texts instead of showing a box, and puts the old
    // one back after Create. This lets the test check the failed lookup of layout 77 without any
    // UI.
    MessagePresenter old = SetMessagePresenter([&](const MessageRequest &r) {
        messages << r.text;
        return MessageAnswer::Ok;
    });
    TestDialog missing(77);
    EXPECT_FALSE(missing.Create());
    SetMessagePresenter(old);
    EXPECT_EQ(messages, QStringList{"加载窗口布局信息失败。@@"});
}

TEST_F(LayoutDialogTest, ReappliesWithRememberedHeightAndIgnoresEnterAndEscape) {
    TestDialog dialog(1);
    ASSERT_TRUE(dialog.Create());
    dialog.resize(500, 600);
    // After a resize to 500x600, ApplyLayout sets the width back to the layout's 300 but keeps the
    // height of 600, and calls ArrangeComponents with first set to false.
    dialog.ApplyLayout();
    EXPECT_EQ(dialog.size(), QSize(300, 600));
    EXPECT_EQ(dialog.calls.back(), std::make_pair(false, true));
    EXPECT_EQ(dialog.m_label->geometry().left(), 250);

    dialog.show();
    // These keys would close a standard dialog; the dialog must still be visible after each one.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        EXPECT_TRUE(dialog.isVisible());
    }
    QImage canvas(dialog.size(), QImage::Format_ARGB32);
    canvas.fill(0);
    QPainter painter(&canvas);
    dialog.PaintBackground(painter);
    painter.end();
    // Point (100,100) shows the colour item that fills the whole window; (3,3) lies inside the 8x8
    // corner image, whose fill is painted over that colour.
    EXPECT_EQ(canvas.pixel(100, 100), qRgb(0x22, 0x27, 0x2E));
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(0x1B, 0x1F, 0x25));
}

namespace {
// Builds a left-button event at a global position; the local position is the global one minus the
// widget's top-left corner, and a release carries no held buttons.
void Mouse(QWidget &w, QEvent::Type type, QPoint global) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(global - w.geometry().topLeft()), QPointF(global),
                      Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
}  // namespace

class GroupDragTest : public SkinDirTest {
protected:
    void SetUp() override {
        SkinDirTest::SetUp();
        // Layout 1 is the main window of group 4. Layout 2 magnetizes and can be resized, with a
        // minimum width of 80. Layout 3 only shares the group.
        WriteDoc(
            "g/a.xml",
            "<layout><id>1</id><width>300</width><height>200</height><group>4</group>"
            "<mainOfGroup>true</mainOfGroup></layout>"
            "<layout><id>2</id><width>100</width><height>200</height><group>4</group>"
            "<magnetize>true</magnetize><resize>true</resize><miniWidth>80</miniWidth></layout>"
            "<layout><id>3</id><width>100</width><height>100</height><group>4</group></layout>");
        ASSERT_TRUE(LoadSkin("g"));
    }
};

// The main window drags its docked neighbour along; a magnetized window
// snaps to a peer 9 pixels away but not 10 pixels away.
TEST_F(GroupDragTest, DockedWindowsFollowAndPeersSnap) {
    TestDialog main(1), side(2), far(3);
    ASSERT_TRUE(main.Create(QRect(100, 100, 300, 200)));
    ASSERT_TRUE(side.Create(QRect(400, 100, 100, 200)));  // touching main's right edge
    ASSERT_TRUE(far.Create(QRect(900, 600, 100, 100)));
    main.show();
    side.show();
    far.show();

    // Dragging main by (20,10) moves it to 120,110. Side touches main's right edge at x=400, so it
    // moves by the same offset to 420,110. Far does not touch main and stays where it is.
    Mouse(main, QEvent::MouseButtonPress, QPoint(150, 150));
    Mouse(main, QEvent::MouseMove, QPoint(170, 160));
    Mouse(main, QEvent::MouseButtonRelease, QPoint(170, 160));
    EXPECT_EQ(main.geometry().topLeft(), QPoint(120, 110));
    EXPECT_EQ(side.geometry().topLeft(), QPoint(420, 110));
    EXPECT_EQ(far.geometry().topLeft(), QPoint(900, 600));

    // Drag the side window so that its left edge is 9 pixels from the main
    // window's right edge (420): it snaps onto it.
    struct Case {
        int gap;
        int expectedLeft;
    };
    for (const Case c : {Case{9, 420}, Case{10, 430}}) {
        side.move(600, 110);
        const QPoint start(650, 150);
        Mouse(side, QEvent::MouseButtonPress, start);
        // The mouse moves by 420 + gap - 600, which would put the side window's left edge at 420 +
        // gap. A gap of 9 snaps to 420; a gap of 10 stays at 430.
        Mouse(side, QEvent::MouseMove, start + QPoint(420 + c.gap - 600, 0));
        Mouse(side, QEvent::MouseButtonRelease, start + QPoint(420 + c.gap - 600, 0));
        EXPECT_EQ(side.geometry().left(), c.expectedLeft) << "gap " << c.gap;
    }

    // A resized edge snaps to a peer's edge within reach.
    side.move(520, 300);
    side.resize(100, 200);
    // A press one pixel inside the left edge falls within the edge zone, so it starts a resize
    // instead of a move. The left edge snaps to 420 while the right edge stays at 620, which gives
    // a width of 200.
    Mouse(side, QEvent::MouseButtonPress, QPoint(521, 400));  // left edge
    Mouse(side, QEvent::MouseMove, QPoint(531 - 105, 400));   // left edge to 426, 6 from 420
    Mouse(side, QEvent::MouseButtonRelease, QPoint(531 - 105, 400));
    EXPECT_EQ(side.geometry(), QRect(420, 300, 200, 200));

    // Resizing by the right edge is held at the minimum width.
    side.resize(100, 200);
    side.move(600, 110);
    // A press at x=699, the last column of the 600..699 span, starts a right-edge resize. Moving
    // 70 pixels left would leave a width of 30, but the resize stops at miniWidth 80.
    Mouse(side, QEvent::MouseButtonPress, QPoint(699, 200));
    Mouse(side, QEvent::MouseMove, QPoint(629, 200));
    Mouse(side, QEvent::MouseButtonRelease, QPoint(629, 200));
    EXPECT_EQ(side.geometry(), QRect(600, 110, 80, 200));
}
