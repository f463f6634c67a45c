#pragma once
// The main menu of the player (menu button, right click, tray icon): the
// transport commands, play modes, windows, visualiser, transparency, skins
// and the program commands. The texts, check marks and enabled states are
// the command table's, read at the moment the menu opens.

#include "skin/stylepopupmenu.h"
#include "ui/maincommands.h"

#include <QString>

#include <map>
#include <vector>

class CCommandTable;

struct MainMenuState {
    bool signedIn = false;
    std::map<int, QString> hotKeyTexts;  // hot key id -> its key text, when registered
};

// The menu of the commands in the table; an id the table lacks is left out.
// The skin list is the table's commands from kSkinMenuBase on.
std::vector<MenuItemInfo> BuildMainMenu(const CCommandTable &commands, const MainMenuState &state);

// The transparency preset of a menu id kMenuTransparentFirst..Last (0, 10,
// ... 90 %) as a window alpha.
int TransparencyPresetAlpha(int menuId);
