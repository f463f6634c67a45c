/*
 * Covers the text-entry controls. CStyleEdit shows its hint in the default text colour.
 * CStyleInput places its edit and button inside the padding and forwards navigation keys through
 * editKey. CStyleTextSelect and CStyleDropDownBox choose from a drop list. The numbers below
 * follow from padding read as top, right, bottom, left.
 */
#include "skin/styleinput.h"
#include "skin/stylebutton.h"
#include "skin/styledropdownbox.h"
#include "skin/styleedit.h"
#include "skin/stylelistctrl.h"
#include "skin/styletextselect.h"
#include "tests/skin/stylecontroltestutil.h"

TEST(StyleEdit, HintTextColourAndDefaults) {
    CStyleEdit edit;
    edit.ApplyStyle(CComponentInfo());
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(edit.CurrentTextColor(), QColor(0, 0, 0));
    // The hint counts as shown only while the text equals it exactly; the added trailing space
    // below ends it and restores black text.
    edit.SetHintText("搜索");
    edit.setText("搜索");
    EXPECT_TRUE(edit.IsShowingHint());
    EXPECT_EQ(edit.CurrentTextColor(), QColor(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0xCC, 0xCC, 0xCC));
    edit.setText("搜索 ");
    EXPECT_FALSE(edit.IsShowingHint());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0, 0, 0));

    CComponentInfo c;
    c.props = {
        {"backgroundColor", "#102030"}, {"textColor", "#E6EBF0"}, {"defaultTextColor", "#7D8894"}};
    edit.ApplyStyle(c);
    edit.setText("搜索");
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(edit.CurrentTextColor(), QColor(0x7D, 0x88, 0x94));
}

TEST(StyleInput, PlacesEditAndButtonAndPassesKeys) {
    CStyleInput input;
    CComponentInfo c;
    // With padding top 4, right 6, bottom 4, left 8, the edit is 200 - 8 - 6 = 186 wide and 30 - 4
    // - 4 = 22 high.
    c.props = {{"padding", "4 6 4 8"}, {"gap", "5"}};
    input.ApplyStyle(c);
    input.resize(200, 30);
    input.show();
    EXPECT_EQ(input.Edit()->geometry(), QRect(8, 4, 186, 22));
    // The button becomes a 22 by 22 square at x 200 - 6 - 22 = 172. The edit shrinks to 172 - 5 -
    // 8 = 159 to leave the 5-pixel gap.
    input.EnableButton(false);  // no image: a square of the inner height
    EXPECT_EQ(input.Button()->geometry(), QRect(172, 4, 22, 22));
    EXPECT_EQ(input.Edit()->geometry(), QRect(8, 4, 159, 22));
    // With true the button moves to the left edge at x 8, so the edit starts at 8 + 22 + 5 = 35.
    input.EnableButton(true);
    EXPECT_EQ(input.Button()->geometry(), QRect(8, 4, 22, 22));
    EXPECT_EQ(input.Edit()->geometry().left(), 35);

    // Without padding the edit still leaves the drawn frame visible.
    CStyleInput flush;
    flush.ApplyStyle(CComponentInfo());
    flush.resize(200, 30);
    flush.show();
    // With no padding the edit is still inset one pixel on each side, giving 198 by 28.
    EXPECT_EQ(flush.Edit()->geometry(), QRect(1, 1, 198, 28));

    std::vector<std::pair<int, bool>> keys;
    QObject::connect(&input, &CStyleInput::editKey, [&](int key, bool pressed) {
        keys.push_back({key, pressed});
    });
    input.Edit()->setText("ab");
    // Up and Return presses and the Down release are forwarded; the letter A is not.
    SendKey(input.Edit(), Qt::Key_Up);
    SendKey(input.Edit(), Qt::Key_Return);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(input.Edit(), &release);
    SendKey(input.Edit(), Qt::Key_A);
    EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{
                        {Qt::Key_Up, true}, {Qt::Key_Return, true}, {Qt::Key_Down, false}}));
}

TEST(StyleTextSelect, ChoosesFromTheList) {
    CStyleTextSelect select;
    select.ApplyStyle(CComponentInfo());
    select.resize(160, 24);
    select.SetChoices({"alpha", "beta", "gamma"});
    std::vector<int> chosen;
    QObject::connect(&select, &CStyleTextSelect::choiceMade,
                     [&](int index, const QString &) { chosen.push_back(index); });

    SendKey(select.Edit(), Qt::Key_Down);  // opens
    EXPECT_TRUE(select.IsListOpen());
    // After the opening Down, these two steps move the highlight to index 1, which Return then
    // chooses and closes the list.
    SendKey(select.Edit(), Qt::Key_Down);
    SendKey(select.Edit(), Qt::Key_Down);
    SendKey(select.Edit(), Qt::Key_Return);
    EXPECT_FALSE(select.IsListOpen());
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_EQ(select.Edit()->text(), "beta");

    select.Button()->Click();
    EXPECT_TRUE(select.IsListOpen());
    // A click on row 2 chooses it just as Return does, filling the edit and setting CurrentIndex.
    select.List()->OnCellClick(2, 0);
    EXPECT_EQ(select.Edit()->text(), "gamma");
    EXPECT_EQ(select.CurrentIndex(), 2);

    CStyleDropDownBox box;
    // The drop-down box's edit is read-only, and a mouse press on it opens the list.
    EXPECT_TRUE(box.Edit()->isReadOnly());
    box.SetChoices({"one"});
    box.resize(100, 24);
    SendMouse(box.Edit(), QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(box.IsListOpen());
}
