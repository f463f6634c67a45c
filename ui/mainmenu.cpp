/*
 * Builds the main menu as a tree of MenuItemInfo values from the command table and the current
 * menu state. A local builder looks up each requested id in the table and copies the command's
 * text, check state and enabled state. It appends the text of the first hot key the state knows,
 * after a tab. Ids the table lacks are skipped without notice, so a submenu can come out shorter
 * than listed. Also turns a transparency preset id into an alpha value.
 */
#include "ui/mainmenu.h"

#include "ui/commandtable.h"

namespace {

// Lays out the menu: items of the table by id, separators and submenus.
class MenuBuilder {
public:
    MenuBuilder(const CCommandTable &commands, const MainMenuState &state)
        : m_commands(commands), m_state(state) {}

    // The command's item, with the text of its first registered hot key as
    // the shortcut text; nothing when the table lacks the id.
    void Add(std::vector<MenuItemInfo> &items, int id) const {
        const Command *command = m_commands.Find(id);
        // The id comparison keeps an item only when the command found has exactly the requested
        // id; otherwise nothing is added.
        if (!command || command->id != id)
            return;
        MenuItemInfo item;
        item.text = command->Text();
        // Hot keys are tried in the command's order, and only the first one whose id has a text in
        // the state is shown as the shortcut.
        for (const CommandHotKey &key : command->hotKeys) {
            const auto text = m_state.hotKeyTexts.find(key.id);
            if (text != m_state.hotKeyTexts.end()) {
                item.text += QLatin1Char('\t') + text->second;
                break;
            }
        }
        item.id = id;
        item.checked = command->IsChecked();
        item.enabled = command->IsEnabled();
        items.push_back(item);
    }

    std::vector<MenuItemInfo> Items(std::initializer_list<int> ids) const {
        std::vector<MenuItemInfo> items;
        for (int id : ids) {
            // Zero marks a separator here, so a command with id 0 can never be added through
            // Items.
            if (id == kSeparator)
                items.push_back(Separator());
            else
                Add(items, id);
        }
        return items;
    }

    std::vector<MenuItemInfo> TransparencyItems() const {
        std::vector<MenuItemInfo> items;
        for (int id = kMenuTransparentFirst; id <= kMenuTransparentLast; ++id)
            Add(items, id);
        return items;
    }

    std::vector<MenuItemInfo> SkinItems() const {
        std::vector<MenuItemInfo> items;
        // Every command whose id is at least kSkinMenuBase (60001) counts as a skin entry, listed
        // in the table's order.
        for (const Command &command : m_commands.Commands())
            if (command.id >= kSkinMenuBase)
                Add(items, command.id);
        // Without any skin, a disabled placeholder keeps the submenu from holding only the
        // separator and the skin-and-colour entry.
        if (items.empty()) {
            MenuItemInfo none;
            none.text = QStringLiteral("(没有可用的皮肤)");
            none.enabled = false;
            items.push_back(none);
        }
        items.push_back(Separator());
        Add(items, kMenuSkinAndColour);
        return items;
    }

    static MenuItemInfo Separator() {
        MenuItemInfo item;
        item.separator = true;
        return item;
    }

    static MenuItemInfo SubMenu(const QString &text, std::vector<MenuItemInfo> items) {
        MenuItemInfo item;
        item.text = text;
        item.submenu = std::move(items);
        return item;
    }

    static constexpr int kSeparator = 0;

private:
    const CCommandTable &m_commands;
    const MainMenuState &m_state;
};

}  // namespace

int TransparencyPresetAlpha(int menuId) {
    // Each preset step is 10 %. Example: id 32895 is 3 steps past 32892, so percent 30 and alpha
    // 255 - 7650 / 100 = 179 with integer division; 32892 gives 255 and 32901 gives 26.
    const int percent = (menuId - kMenuTransparentFirst) * 10;
    return 255 - percent * 255 / 100;
}

std::vector<MenuItemInfo> BuildMainMenu(const CCommandTable &commands, const MainMenuState &state) {
    const MenuBuilder b(commands, state);
    constexpr int kSeparator = MenuBuilder::kSeparator;
    std::vector<MenuItemInfo> menu =
        b.Items({kMenuPlayPause, kMenuStop, kMenuPrevious, kMenuNext, kSeparator});
    menu.push_back(MenuBuilder::SubMenu(QStringLiteral("音量"),
                                        b.Items({kMenuVolumeUp, kMenuVolumeDown, kMenuMute})));
    menu.push_back(MenuBuilder::SubMenu(
        QStringLiteral("播放模式"),
        b.Items({kMenuModeSingle, kMenuModeInOrder, kMenuModeShuffle, kSeparator, kMenuRepeat})));
    // These items go straight into the top level rather than into a submenu, led by a separator.
    for (MenuItemInfo &item :
         b.Items({kSeparator, kMenuToggleLyric, kMenuDesktopLyrics, kMenuLockDesktopLyrics,
                  kMenuTogglePlayList, kMenuToggleLive, kMenuMiniMode, kMenuOnTop}))
        menu.push_back(std::move(item));
    menu.push_back(MenuBuilder::SubMenu(
        QStringLiteral("频谱显示"),
        b.Items({kMenuVisualBlend, kMenuSpectrum, kMenuWaveform, kMenuVisualiserOff})));
    menu.push_back(MenuBuilder::SubMenu(QStringLiteral("透明度"), b.TransparencyItems()));
    menu.push_back(MenuBuilder::SubMenu(QStringLiteral("皮肤"), b.SkinItems()));
    b.Add(menu, kMenuEqualiser);
    menu.push_back(MenuBuilder::Separator());
    b.Add(menu, kMenuOptions);
    // The sign-in entry appears only while the state says the user is not signed in.
    if (!state.signedIn)
        b.Add(menu, kMenuSignIn);
    menu.push_back(MenuBuilder::SubMenu(
        QStringLiteral("帮助"),
        b.Items({kMenuMusicHome, kMenuForum, kMenuCheckUpdate, kSeparator, kMenuAbout})));
    // The menu ends with a separator, then minimise-to-tray and quit, again at top level.
    for (MenuItemInfo &item : b.Items({kSeparator, kMenuMinimiseToTray, kMenuQuit}))
        menu.push_back(std::move(item));
    return menu;
}
