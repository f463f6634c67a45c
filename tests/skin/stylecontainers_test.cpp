/*
 * Tests three container helpers. CStyleBox shows its scroll bars only when its shown children
 * overflow. CStyleSplitter resizes the panes on either side of it and keeps each pane at least a
 * minimum width. CStyleDropTarget counts and expands the local paths in a drag, filtered by a
 * caller-given test. The box and drop tests pump or send events directly, so layout and drag
 * handling run within the test.
 */
#include "skin/stylebox.h"
#include "skin/styledroptarget.h"
#include "skin/stylescrollbar.h"
#include "skin/stylesplitter.h"
#include "tests/skin/stylecontroltestutil.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

TEST(StyleBox, ShowsBarsOnlyWhenTheChildrenDoNotFit) {
    CStyleBox box;
    CComponentInfo c;
    // Bars are 9 pixels thick, and padding takes four values.
    c.props = {{"vScrollBarWidth", "9"}, {"hScrollBarHeight", "9"}, {"padding", "2 2 2 2"}};
    box.ApplyStyle(c);
    box.resize(200, 150);
    box.show();
    auto *child = new QWidget(box.Content());
    child->setGeometry(10, 10, 100, 100);
    child->show();  // hidden children take no room
    // UpdateContentSize must be called after a child moves; processEvents then lets the scroll
    // area lay out its bars.
    box.UpdateContentSize();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
    EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
    // With no backgroundColor prop the viewport is filled with #CCCCCC.
    EXPECT_EQ(box.viewport()->palette().color(QPalette::Window), QColor(0xCC, 0xCC, 0xCC));

    child->setGeometry(10, 10, 100, 400);
    box.UpdateContentSize();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.verticalScrollBar()->isVisible());
    EXPECT_EQ(box.verticalScrollBar()->width(), 9);
    // The content height 410 is the child's top of 10 plus its height of 400.
    EXPECT_EQ(box.verticalScrollBar()->maximum(), 410 - box.viewport()->height());
    box.VerticalBar()->Step(CStyleScrollBar::kEndArrow);
    // One arrow step scrolls by kLineStep.
    EXPECT_EQ(box.verticalScrollBar()->value(), CStyleBox::kLineStep);
}

TEST(StyleSplitter, DraggingResizesBothPanesWithinLimits) {
    QWidget parent;
    parent.resize(300, 100);
    auto *left = new QWidget(&parent);
    auto *right = new QWidget(&parent);
    auto *bar = new CStyleSplitter(&parent);
    left->setGeometry(0, 0, 100, 100);
    bar->setGeometry(100, 0, 4, 100);
    right->setGeometry(104, 0, 196, 100);
    bar->SetPanes(left, right);
    // Pressing at x 2 of the 4-pixel bar and moving to x 52 drags it 50 pixels. The bar moves from
    // x 100 to 150, the left pane becomes 150 wide, and the right pane starts at 154 with 300 -
    // 154 = 146 left.
    SendMouse(bar, QEvent::MouseButtonPress, {2, 50});
    SendMouse(bar, QEvent::MouseMove, {52, 50}, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, {52, 50});
    EXPECT_EQ(bar->x(), 150);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 150, 100));
    EXPECT_EQ(right->geometry(), QRect(154, 0, 146, 100));
    // Moves too far either way are clamped so that neither pane falls below kDefaultMinPane, and
    // the right pane stays flush with the parent's last column, 299.
    bar->MoveSplit(5);
    EXPECT_EQ(left->width(), CStyleSplitter::kDefaultMinPane);
    bar->MoveSplit(1000);
    EXPECT_EQ(right->width(), CStyleSplitter::kDefaultMinPane);
    EXPECT_EQ(right->geometry().right(), 299);
}

TEST(StyleDropTarget, CountsAcceptedPathsAndExpandsFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/";
    ASSERT_TRUE(QDir().mkpath(root + "album/inner"));
    for (const char *name : {"a.mp3", "notes.txt", "album/2.mp3", "album/1.flac", "album/cover.jpg",
                             "album/inner/x.mp3"})
        ASSERT_TRUE(WriteFileBytes(root + name, "x"));

    QWidget window;
    CStyleDropTarget target(&window);
    EXPECT_TRUE(window.acceptDrops());
    target.SetAcceptTest(
        [](const QString &path) { return path.endsWith(".mp3") || path.endsWith(".flac"); });
    QStringList dropped;
    target.SetDropHandler([&](const QStringList &paths) { dropped = paths; });

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root + "a.mp3"), QUrl::fromLocalFile(root + "notes.txt"),
                  QUrl::fromLocalFile(root + "album"), QUrl("https://example.org/b.mp3")});
    // Two are counted: a.mp3 and the album folder. notes.txt fails the accept test and the https
    // URL is not a local file.
    EXPECT_EQ(target.CountAccepted(&mime), 2);

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The folder is expanded to its direct files that pass the test, in name order; cover.jpg is
    // rejected and inner/x.mp3 is not reached.
    EXPECT_EQ(dropped, (QStringList{root + "a.mp3", root + "album/1.flac", root + "album/2.mp3"}));

    QMimeData text;
    text.setText("not files");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &refused);
    // Mime data with no URLs is refused at drag enter.
    EXPECT_FALSE(refused.isAccepted());
}
