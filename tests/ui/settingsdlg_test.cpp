// The settings window on the offscreen platform: every editor stores its
// setting at once, saves the settings files and tells the windows; a new
// window shows what was stored; folders that cannot be used and refused
// desktop changes are told and leave the old state; the lyric window, the
// desktop lyrics' tool bar and the main menu open it at their pages.
#include "ui/settingsdlg.h"

#include "app/appconfig.h"
#include "app/playercore.h"
#include "platform/playerevents.h"
#include "skin/layoutvalues.h"
#include "skin/skincatalog.h"
#include "skin/stylebutton.h"
#include "ui/desktoplrcdlg.h"
#include "ui/lyricdlg.h"
#include "ui/maincommands.h"
#include "ui/qvtunarodlg.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>

namespace {

// Counts the core's settings-changed broadcasts. The tests read the count before and after a
// change, so they can require exactly one broadcast per stored change and none when a change is
// refused.
class SettingsCounter : public CMusicEventListener {
public:
    void OnSettingsChanged() override { ++count; }
    // The count is never reset between cases, so the round-trip test compares it against the value
    // it held before each case.
    int count = 0;
};

// Sets an editor as a user would, so that its change signal runs.
void SetEditor(QWidget *editor, const QVariant &value) {
    // Dispatches on the editor's class, so one table of cases can drive every page. Setting the
    // value through the widget fires the same change signals a user's edit would.
    if (auto *box = qobject_cast<QCheckBox *>(editor)) {
        box->setChecked(value.toBool());
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->setValue(value.toInt());
    } else if (auto *slider = qobject_cast<QSlider *>(editor)) {
        slider->setValue(value.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->isEditable()) {
        combo->setCurrentText(value.toString());
        // A programmatic setCurrentText does not emit editingFinished, so the signal is emitted by
        // hand to stand in for the user leaving the field.
        emit combo->lineEdit()->editingFinished();
    } else if (combo) {
        // Fixed combos are matched by item data, not by visible text; for example, playMode 2 must
        // be the data of one of the items. ASSERT_GE returns from this void helper and prints the
        // wanted value.
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toString().toStdString();
        combo->setCurrentIndex(index);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(value.toString());
        emit edit->editingFinished();
    } else if (auto *colour = qobject_cast<CColourButton *>(editor)) {
        // Colours travel as the int packed by MakeColorRef, the same int the case table stores.
        colour->SetValue(value.toInt(), true);
    } else {
        // Unknown editor types fail the test and name their class, rather than passing silently.
        FAIL() << "unknown editor " << editor->metaObject()->className();
    }
}

// Mirrors SetEditor's dispatch and returns the same QVariant kind the cases use, so comparing with
// c.value works directly. Boxes give a bool; spins, sliders and colour buttons give an int;
// editable combos and line edits give text; fixed combos give item data. An unknown widget gives
// an invalid QVariant, which matches no case.
QVariant EditorValue(QWidget *editor) {
    if (auto *box = qobject_cast<QCheckBox *>(editor))
        return box->isChecked();
    if (auto *spin = qobject_cast<QSpinBox *>(editor))
        return spin->value();
    if (auto *slider = qobject_cast<QSlider *>(editor))
        return slider->value();
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->isEditable() ? QVariant(combo->currentText()) : combo->currentData();
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit->text();
    if (auto *colour = qobject_cast<CColourButton *>(editor))
        return colour->Value();
    return {};
}

// Every test gets its own temporary directory, so settings files written by one test never reach
// another.
class SettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Home points into the temporary directory, so the computed paths keep config and data
        // files out of the real home.
        PathEnvironment env;
        env.home = m_dir.filePath("home");
        m_paths = ComputeAppPaths(m_dir.filePath("install/QvTunaro"), env, true);
        m_core = std::make_unique<PlayerCore>(std::make_unique<AppConfig>(m_paths), nullptr,
                                              nullptr, nullptr);
        // The listener is added here and removed in TearDown. Members are destroyed in reverse
        // order, so m_counter goes before m_core, and the core must not still hold a pointer to
        // it.
        m_core->AddListener(&m_counter);
    }
    void TearDown() override { m_core->RemoveListener(&m_counter); }

    // The settings as a new start reads them from the files.
    std::unique_ptr<AppConfig> Saved() const {
        // A fresh AppConfig built on the same paths sees only what reached the files, never the
        // core's in-memory values. Both loads must succeed.
        auto saved = std::make_unique<AppConfig>(m_paths);
        EXPECT_TRUE(saved->LoadShared());
        EXPECT_TRUE(saved->LoadLogin());
        return saved;
    }

    QTemporaryDir m_dir;
    AppPaths m_paths;
    std::unique_ptr<PlayerCore> m_core;
    SettingsCounter m_counter;
};

using Read = std::function<QVariant(const AppConfig &)>;
// Wraps a pointer-to-member in a reader that returns the field as a QVariant, so fields of any
// type compare against a case value.
template <typename T>
Read Field(T AppConfig::*field) {
    return [field](const AppConfig &c) { return QVariant(c.*field); };
}
// Int fields used as on/off flags are turned into bool. A stored 1 then reads back as
// QVariant(true) and matches the case's true.
Read Flag(int AppConfig::*field) {
    return [field](const AppConfig &c) { return QVariant(c.*field != 0); };
}

}  // namespace

TEST_F(SettingsDlgTest, EveryPageRoundTripsItsKeysThroughTheSavedFiles) {
    const QString lyrics = m_dir.filePath("my lyrics") + "/";
    const QString downloads = m_dir.filePath("new/downloads") + "/";
    struct Case {
        const char *key;
        SettingsPage page;
        QVariant value;
        Read read;
    };
    const Case cases[] = {
        {"onTop", kSettingsGeneral, true, Flag(&AppConfig::onTop)},
        {"miniOnTop", kSettingsGeneral, false, Flag(&AppConfig::miniOnTop)},
        {"minimizeSys", kSettingsGeneral, 1, Field(&AppConfig::minimizeSys)},
        {"remindClose", kSettingsGeneral, false, Flag(&AppConfig::remindClose)},
        {"defaultAddCurMusicList", kSettingsGeneral, true,
         Flag(&AppConfig::defaultAddCurMusicList)},
        {"patchly", kSettingsGeneral, false, Flag(&AppConfig::patchly)},
        {"notifyMsn", kSettingsGeneral, false, Flag(&AppConfig::notifyMsn)},
        {"autoLogin", kSettingsGeneral, false, Flag(&AppConfig::autoLogin)},
        {"rememberPassword", kSettingsGeneral, false, Flag(&AppConfig::rememberPassword)},
        {"autoPlay", kSettingsPlay, false, Flag(&AppConfig::autoPlay)},
        {"playMode", kSettingsPlay, 2, Field(&AppConfig::playMode)},
        {"repeat", kSettingsPlay, false, Flag(&AppConfig::repeat)},
        {"volume", kSettingsPlay, 35, Field(&AppConfig::volume)},
        {"mute", kSettingsPlay, true, Flag(&AppConfig::mute)},
        {"playEffect", kSettingsPlay, -1, Field(&AppConfig::playEffect)},
        {"lrcMode", kSettingsLyrics, 1, Field(&AppConfig::lrcMode)},
        {"lrcOnTop", kSettingsLyrics, true, Flag(&AppConfig::lrcOnTop)},
        {"lrcOnlyContent", kSettingsLyrics, true, Flag(&AppConfig::lrcOnlyContent)},
        {"lrcPath", kSettingsLyrics, lyrics, Field(&AppConfig::lrcPath)},
        {"lrcCustomStyle", kSettingsLyrics, true, Flag(&AppConfig::lrcCustomStyle)},
        {"lrcFont", kSettingsLyrics, QStringLiteral("某字体"), Field(&AppConfig::lrcFont)},
        {"lrcFontSize", kSettingsLyrics, 20, Field(&AppConfig::lrcFontSize)},
        {"lrcRowGap", kSettingsLyrics, 4, Field(&AppConfig::lrcRowGap)},
        {"lrcBold", kSettingsLyrics, true, Flag(&AppConfig::lrcBold)},
        {"lrcItalic", kSettingsLyrics, true, Flag(&AppConfig::lrcItalic)},
        {"lrcFontColor", kSettingsLyrics, MakeColorRef(0x10, 0x20, 0x30),
         Field(&AppConfig::lrcFontColor)},
        {"lrcHighLineColor", kSettingsLyrics, MakeColorRef(0x3F, 0xB8, 0xAF),
         Field(&AppConfig::lrcHighLineColor)},
        {"lrcBackColor", kSettingsLyrics, MakeColorRef(0x1B, 0x1F, 0x25),
         Field(&AppConfig::lrcBackColor)},
        {"deskLrcMode", kSettingsDesktopLyrics, true, Flag(&AppConfig::deskLrcMode)},
        {"deskLrcFont", kSettingsDesktopLyrics, QStringLiteral("Sans"),
         Field(&AppConfig::deskLrcFont)},
        {"deskLrcFontSize", kSettingsDesktopLyrics, 60, Field(&AppConfig::deskLrcFontSize)},
        {"deskLrcBold", kSettingsDesktopLyrics, false, Flag(&AppConfig::deskLrcBold)},
        {"deskLrcItalic", kSettingsDesktopLyrics, true, Flag(&AppConfig::deskLrcItalic)},
        {"deskLrcSkin", kSettingsDesktopLyrics, QStringLiteral("C"),
         Field(&AppConfig::deskLrcSkin)},
        {"deskLrcBorderColor", kSettingsDesktopLyrics, MakeColorRef(0xFF, 0xFF, 0xFF),
         Field(&AppConfig::deskLrcBorderColor)},
        {"downloadPath", kSettingsNetwork, downloads, Field(&AppConfig::downloadPath)},
        {"maxDownloadCount", kSettingsNetwork, 50, Field(&AppConfig::maxDownloadCount)},
        {"proxyType", kSettingsNetwork, 3, Field(&AppConfig::proxyType)},
        {"proxyServer", kSettingsNetwork, QStringLiteral("proxy.example"),
         Field(&AppConfig::proxyServer)},
        {"proxyPort", kSettingsNetwork, 8080, Field(&AppConfig::proxyPort)},
        {"proxyUser", kSettingsNetwork, QStringLiteral("ann"), Field(&AppConfig::proxyUser)},
        {"proxyPass", kSettingsNetwork, QStringLiteral("p a&ss<"), Field(&AppConfig::proxyPass)},
        {"transparent", kSettingsSkin, 128, Field(&AppConfig::transparent)},
        {"hueAngle", kSettingsSkin, 200, Field(&AppConfig::hueAngle)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const int events = m_counter.count;
        {
            CSettingsDlg dialog(m_core.get(), {});
            // Every key must sit on the page the case names, since the main window opens the
            // dialog at pages.
            ASSERT_EQ(dialog.PageOf(c.key), c.page);
            QWidget *editor = dialog.Editor(c.key);
            ASSERT_TRUE(editor);
            ASSERT_NE(EditorValue(editor), c.value) << "the case must change the setting";
            SetEditor(editor, c.value);
        }
        // Three checks per key: the core's config, one broadcast, and the saved files.
        EXPECT_EQ(c.read(m_core->Config()), c.value);
        EXPECT_EQ(m_counter.count, events + 1) << "one change, one broadcast";
        EXPECT_EQ(c.read(*Saved()), c.value);
        CSettingsDlg reopened(m_core.get(), {});
        EXPECT_EQ(EditorValue(reopened.Editor(c.key)), c.value);
    }
}

// The lyric look shows the skin's values until the user changes one; the
// change makes the whole look the user's, and the box says so at once.
TEST_F(SettingsDlgTest, ChangingOneLyricLookValueMarksTheLookAsTheUsers) {
    // A skin style with font size 16 and bold on. The config reads it through the source set below
    // while the custom-style flag is off.
    SkinLyricStyle skin;
    skin.fontSize = 16;
    skin.bold = true;
    m_core->Config().SetSkinLyricStyleSource([skin] { return std::optional(skin); });
    CSettingsDlg dialog(m_core.get(), {});
    EXPECT_EQ(EditorValue(dialog.Editor("lrcFontSize")), 16);
    EXPECT_EQ(EditorValue(dialog.Editor("lrcBold")), true);
    EXPECT_EQ(EditorValue(dialog.Editor("lrcCustomStyle")), false);

    // Changing one value (16 to 22) turns the custom flag on, both in the config and in its box,
    // without the user ticking it.
    SetEditor(dialog.Editor("lrcFontSize"), 22);
    EXPECT_EQ(m_core->Config().lrcCustomStyle, 1);
    EXPECT_EQ(EditorValue(dialog.Editor("lrcCustomStyle")), true);
    EXPECT_EQ(m_core->Config().GetLrcFontSize(), 22);

    // Unticking the custom flag puts the editors back to the skin's values, so font size shows 16
    // again.
    SetEditor(dialog.Editor("lrcCustomStyle"), false);
    EXPECT_EQ(EditorValue(dialog.Editor("lrcFontSize")), 16) << "back to the skin's look";
}

TEST_F(SettingsDlgTest, AFolderThatCannotBeUsedKeepsTheOldOneAndSaysSo) {
    // A plain file, so "a file/sub" names a folder that can never be created under it.
    QFile blocker(m_dir.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = m_dir.filePath("lyrics") + "/";
    m_core->Config().lrcPath = before;
    // Three rejected inputs: a relative path, a path below a file, and whitespace only.
    for (const QString &bad :
         {QStringLiteral("relative/lyrics"), m_dir.filePath("a file/sub"), QStringLiteral("   ")}) {
        SCOPED_TRACE(bad.toStdString());
        CSettingsDlg dialog(m_core.get(), {});
        SetEditor(dialog.Editor("lrcPath"), bad);
        EXPECT_EQ(m_core->Config().lrcPath, before);
        EXPECT_EQ(EditorValue(dialog.Editor("lrcPath")), before);
        EXPECT_FALSE(dialog.StatusText().isEmpty());
        // Still 0 after every input, because nothing was stored and so nothing was broadcast.
        EXPECT_EQ(m_counter.count, 0);
    }
}

TEST_F(SettingsDlgTest, SkinDesktopAndAssociationChangesGoThroughTheirHooks) {
    // The hooks capture these locals by reference. Setting refuse makes setAssociated report
    // failure, as a desktop that declines the change would.
    bool associated = false;
    bool refuse = false;
    std::vector<int> switched;
    std::vector<bool> desktop;
    SettingsHooks hooks;
    hooks.skinNames = {"dark", "light"};
    hooks.switchSkin = [&](int index) {
        switched.push_back(index);
        m_core->Config().skin = hooks.skinNames[index];
    };
    hooks.setDesktopLyrics = [&](bool on) { desktop.push_back(on); };
    hooks.shell.isAssociated = [&] { return associated; };
    hooks.shell.setAssociated = [&](bool on) {
        if (refuse)
            return false;
        associated = on;
        return true;
    };
    m_core->Config().skin = "dark";
    CSettingsDlg dialog(m_core.get(), hooks);
    // Filling the list with the current skin "dark" selects it without going through switchSkin.
    EXPECT_TRUE(switched.empty()) << "filling the skin list switches nothing";
    SetEditor(dialog.Editor("skin"), "light");
    EXPECT_EQ(switched, std::vector<int>{1});
    EXPECT_EQ(Saved()->skin, "light");
    SetEditor(dialog.Editor("deskLrcMode"), true);
    EXPECT_EQ(desktop, std::vector<bool>{true});

    QWidget *associate = dialog.Editor("associateMusic");
    ASSERT_TRUE(associate->isEnabled());
    SetEditor(associate, true);
    EXPECT_TRUE(associated);
    EXPECT_TRUE(dialog.StatusText().isEmpty());
    refuse = true;
    // A refused change leaves associated true. The box returns to true and the status line reports
    // the failure.
    SetEditor(associate, false);
    EXPECT_TRUE(associated);
    EXPECT_EQ(EditorValue(associate), true) << "the box shows what the desktop kept";
    EXPECT_FALSE(dialog.StatusText().isEmpty());

    // Without the desktop's hooks their editors cannot be used.
    CSettingsDlg bare(m_core.get(), {});
    // With default hooks the desktop-backed editors are disabled, since there is nothing to call.
    for (const char *key : {"associateMusic", "autoRun", "skin"})
        EXPECT_FALSE(bare.Editor(key)->isEnabled()) << key;
}

// The main window's ways into the settings, and what it applies when they
// change.
TEST_F(SettingsDlgTest, MainMenuLyricWindowAndDesktopToolBarOpenTheirPages) {
    // The real skins from the source tree, so the main window builds with its true layout.
    const QString skins = QString(QV_SOURCE_DIR) + "/skins/";
    SetSkinsRoot(skins);
    const auto catalog = LoadSkinCatalog(skins);
    ASSERT_EQ(StartSkin(catalog, "dark", 0), "dark");
    CQvTunaroDlg window(m_core.get(), nullptr);
    window.SetSkinCatalog(&catalog);
    ASSERT_TRUE(window.Init());

    // The options command opens the settings at the general page.
    window.OnCommand(kMenuOptions);
    CSettingsDlg *settings = window.SettingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->CurrentPage(), kSettingsGeneral);

    // The lyric window's settings command turns the same settings window to the lyrics page
    // instead of opening a second one.
    window.LyricWindow()->OnCommand(kLrcMenuSettings);
    EXPECT_EQ(settings->CurrentPage(), kSettingsLyrics);
    EXPECT_EQ(window.SettingsWindow(), settings) << "one settings window";

    window.SetDesktopLyrics(true);
    ASSERT_TRUE(window.DesktopLyrics());
    CQvDesktopLrcDlg *desk = window.DesktopLyrics();
    // The desktop lyrics window creates its tool bar once the pointer enters it, so an enter event
    // is sent before ToolBar() is read.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(desk, &enter);
    ASSERT_TRUE(desk->ToolBar());
    desk->ToolBar()->Button("set")->Click();
    EXPECT_EQ(settings->CurrentPage(), kSettingsDesktopLyrics);

    // The hot key table has one row per main-window hot key, with the command's name in column 0.
    // The quit command (退出) must be among them.
    auto *hotKeys = qobject_cast<QTableWidget *>(settings->Editor("hotKeys"));
    ASSERT_TRUE(hotKeys);
    ASSERT_EQ(size_t(hotKeys->rowCount()), window.HotKeyRows().size());
    bool quit = false;
    for (int row = 0; row < hotKeys->rowCount(); ++row)
        quit = quit || hotKeys->item(row, 0)->text() == QStringLiteral("退出");
    EXPECT_TRUE(quit);

    // Settings changes reach the main window at once: onTop sets the stay-on-top flag, and play
    // mode 2 makes the queue random.
    SetEditor(settings->Editor("onTop"), true);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    SetEditor(settings->Editor("playMode"), 2);
    EXPECT_TRUE(m_core->Queue().Random());
}
