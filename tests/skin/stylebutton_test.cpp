/*
 * Exercises CStyleButton as a radio member, a lone checkbox, a link and a label, plus the
 * bookkeeping of CRadioGroup. It also covers tooltip wrapping and how repeated ApplyStyle calls
 * treat caption and check state. Clicks are observed through a CRecordingTarget, whose Take
 * delivers posted messages before returning them. Buttons and the group may be destroyed in either
 * order, and each side is expected to drop its link to the other.
 */
#include "skin/stylebutton.h"
#include "tests/skin/stylecontroltestutil.h"

#include <QToolTip>

TEST(StyleButton, CheckedRadioStaysCheckedAndStillSendsTheClick) {
    CRecordingTarget target;
    CStyleButton a, b, c;
    CRadioGroup group;
    for (CStyleButton *button : {&a, &b, &c})
        group.Add(button);
    a.SetMessageTarget(&target, 7);
    b.SetMessageTarget(&target, 8);

    group.SelectIndex(0);
    // Clicking the radio that is already checked keeps it checked, yet it still sends one
    // WM_SKIN_CLICK. That message carries the id 7 as wParam and the button's address as lParam.
    a.Click();
    EXPECT_TRUE(a.IsChecked());
    std::vector<RecordedMessage> sent = target.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, WM_SKIN_CLICK);
    EXPECT_EQ(sent[0].wParam, 7);
    EXPECT_EQ(sent[0].lParam, reinterpret_cast<std::intptr_t>(&a));

    // Clicking another member moves the check to it, and the group records the old one as
    // Previous.
    b.Click();
    EXPECT_TRUE(b.IsChecked());
    EXPECT_FALSE(a.IsChecked());
    EXPECT_EQ(group.Current(), &b);
    EXPECT_EQ(group.Previous(), &a);
    EXPECT_EQ(group.CurrentIndex(), 1);
    EXPECT_EQ(target.Take().size(), 1u);
}

TEST(StyleButton, GroupAndButtonsMayGoInEitherOrder) {
    auto *group = new CRadioGroup;
    CStyleButton kept;
    {
        CStyleButton gone;
        group->Add(&gone);
        group->Add(&kept);
        // The selected button is destroyed at the end of this block, so the group must forget it:
        // Current becomes null and Count falls from 2 to 1.
        group->Select(&gone);
    }
    EXPECT_EQ(group->Current(), nullptr);
    EXPECT_EQ(group->Count(), 1);
    // Deleting the group first clears the link held by the surviving button.
    delete group;
    EXPECT_EQ(kept.RadioGroup(), nullptr);
    kept.Click();  // a lone checkbox now
    EXPECT_TRUE(kept.IsChecked());
}

TEST(StyleButton, LoneCheckboxTogglesAndSwapsItsTip) {
    CStyleButton box;
    // In these tests the three flags mean checkbox, link and label, in that order.
    box.SetMode(true, false, false);
    // The first tip shows while unchecked and the second while checked.
    box.SetTips("show", "hide");
    EXPECT_EQ(box.toolTip(), "show");
    box.Click();
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(box.toolTip(), "hide");
    box.Click();
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(box.toolTip(), "show");

    // Long tips are broken into lines no wider than 400 pixels.
    const QString longTip = QString("word ").repeated(120).trimmed();
    const QStringList lines = CStyleButton::WrapTipText(longTip).split('\n');
    EXPECT_GT(lines.size(), 1);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 400) << line.toStdString();
    EXPECT_EQ(lines.join(' '), longTip);
    EXPECT_EQ(CStyleButton::WrapTipText("short"), "short");
}

TEST(StyleButton, MouseClicksLinksAndLabels) {
    CRecordingTarget target;
    QWidget parent;
    parent.resize(100, 100);
    CStyleButton button(&parent);
    button.setGeometry(10, 10, 40, 20);
    button.SetMessageTarget(&target, 3);

    // Press inside, release outside: no click.
    SendMouse(&button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(button.Situation().pressed);
    SendMouse(&button, QEvent::MouseButtonRelease, {60, 5});
    EXPECT_TRUE(target.Take().empty());
    SendMouse(&button, QEvent::MouseButtonPress, {5, 5});
    SendMouse(&button, QEvent::MouseButtonRelease, {6, 6});
    EXPECT_EQ(target.Take().size(), 1u);

    // A disabled button ignores clicks.
    button.setEnabled(false);
    SendMouse(&button, QEvent::MouseButtonPress, {5, 5});
    SendMouse(&button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_TRUE(target.Take().empty());
    button.setEnabled(true);

    // A link opens its address before the owner hears of the click.
    QStringList opened;
    // SetLinkOpener returns the opener it replaces, which is put back below so other tests keep
    // the usual one.
    CStyleButton::LinkOpener previous =
        CStyleButton::SetLinkOpener([&](const QString &url) { opened << url; });
    button.SetMode(false, true, false);
    button.SetUrl("https://example.org/help");
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    button.Click();
    CStyleButton::SetLinkOpener(previous);
    EXPECT_EQ(opened, QStringList{"https://example.org/help"});
    EXPECT_EQ(target.Take().size(), 1u);

    // A label is never pressed and leaves the press to its parent.
    button.SetMode(false, false, true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    // A label leaves the press unaccepted, so Qt passes it on to the parent widget.
    EXPECT_FALSE(press.isAccepted());
    EXPECT_FALSE(button.Situation().pressed);
}

using StyleButtonStyle = StyleControlTest;

TEST_F(StyleButtonStyle, RestyleKeepsACaptionTheProgramSet) {
    CComponentInfo c;
    c.checkbox = true;
    c.checked = true;
    c.tip = "tip";
    c.props = {{"text", "Play"}};
    AddImage(c, "background", {30, 18}, Qt::red);
    CStyleButton button;
    button.ApplyStyle(c);
    EXPECT_EQ(button.Caption(), "Play");
    EXPECT_TRUE(button.IsChecked());
    EXPECT_EQ(button.NaturalSize(), QSize(30, 18));

    // The caption still follows the skin here because the program has not set one yet.
    c.props["text"] = "Abspielen";
    c.checked = false;  // only the first binding takes the check state
    button.ApplyStyle(c);
    EXPECT_EQ(button.Caption(), "Abspielen");
    EXPECT_TRUE(button.IsChecked());

    // Once the program sets a caption, later restyles no longer replace it.
    button.SetCaption("Paused");
    c.props["text"] = "Play";
    button.ApplyStyle(c);
    EXPECT_EQ(button.Caption(), "Paused");
}
