/*
 * Checks the skinned popup menu: it is built from MenuItemInfo records, takes icons from an image
 * list by index and reports chosen command ids through commandChosen, nested ones included. It
 * also checks that the installed CStyleMenuLook styles any QMenu and sizes its items.
 */
#include "skin/stylepopupmenu.h"
#include "tests/skin/stylecontroltestutil.h"

TEST(StylePopupMenu, BuildsFromADescriptionAndReportsCommands) {
    std::vector<QImage> icons(2, QImage(16, 16, QImage::Format_ARGB32));
    icons[0].fill(Qt::red);
    icons[1].fill(Qt::blue);
    CStylePopupMenu menu;
    menu.SetImageLists(&icons, nullptr);
    // The fields as the assertions read them are text, id, icon index, enabled, checked, separator
    // and then child items.
    MenuItemInfo sub{
        "更多", 0, -1, true, false, false, {{"关于\tF1", 40, -1, true, false, false, {}}}};
    menu.Build({{"播放\tCtrl+P", 10, 0, true, false, false, {}},
                {"", 0, -1, true, false, true, {}},
                {"歌词", 20, -1, false, true, false, {}},
                sub,
                {"图标越界", 30, 7, true, false, false, {}}});
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    // Icon index 7 lies past the two images and leaves the action without an icon.
    EXPECT_TRUE(menu.actions()[4]->icon().isNull());
    QAction *lyric = menu.FindItem(20);
    ASSERT_NE(lyric, nullptr);
    EXPECT_FALSE(lyric->isEnabled());
    EXPECT_TRUE(lyric->isChecked());
    // FindItem also searches submenus, since id 40 sits only inside the submenu.
    QAction *about = menu.FindItem(40);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(qobject_cast<CStylePopupMenu *>(about->parent()) != nullptr, true);

    std::vector<int> chosen;
    QObject::connect(&menu, &CStylePopupMenu::commandChosen, [&](int id) { chosen.push_back(id); });
    menu.actions()[0]->trigger();
    about->trigger();
    EXPECT_EQ(chosen,
              (std::vector<int>{10, 40}));  // submenu items report through the top menu, once

    // RemoveItem is given a position here: no item has id 1, yet the count drops from five to
    // four, and 9 lies past the end.
    EXPECT_TRUE(menu.RemoveItem(1));
    EXPECT_FALSE(menu.RemoveItem(9));
    EXPECT_EQ(menu.actions().size(), 4);
    menu.SetItemChecked(10, true);
    EXPECT_TRUE(menu.FindItem(10)->isChecked());
}

TEST(StylePopupMenu, TheLookAppliesToEveryMenuAndSizesItems) {
    // A second call returns the same instance.
    CStyleMenuLook *look = InstallPopupMenuLook();
    EXPECT_EQ(InstallPopupMenuLook(), look);
    QMenu plain;
    plain.addAction("打开");
    plain.addSeparator();
    QAction *checked = plain.addAction("选中\tCtrl+K");
    checked->setCheckable(true);
    checked->setChecked(true);
    EXPECT_EQ(plain.style(), look);
    const QImage image = plain.grab().toImage();
    // Icon column grey C0 beside the first item, separator line grey DD.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0xC0, 0xC0, 0xC0));
    const QRect separator = plain.actionGeometry(plain.actions()[1]);
    EXPECT_EQ(separator.height(), CStyleMenuLook::kSeparatorHeight);
    // The separator line is the row at top + 4, and the row below it is already white.
    EXPECT_EQ(image.pixelColor(separator.right() - 5, separator.top() + 4),
              QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(image.pixelColor(separator.right() - 5, separator.top() + 5), QColor(Qt::white));

    const QFontMetrics metrics(CStyleMenuLook::MenuFont());
    // Width is icon column + text advance + 15 + 6. Height is text height + 4 but at least 20, so
    // a 13-pixel font gives 20 and an 18-pixel one 22.
    const QSize item = CStyleMenuLook::ItemSize("打开", QSize(16, 16), false);
    EXPECT_EQ(item.width(),
              CStyleMenuLook::kIconColumn + metrics.horizontalAdvance("打开") + 15 + 6);
    EXPECT_EQ(item.height(), std::max(metrics.height() + 4, 20));
}
