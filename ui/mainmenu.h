#pragma once
// The main menu of the player (menu button, right click, tray icon): the
// transport commands, play modes, windows, visualiser, transparency, skins
// and the program commands, with their checked and enabled states taken
// from the configuration at the moment the menu opens.

#include "skin/stylepopupmenu.h"

#include <QStringList>

#include <map>

#include <vector>

class AppConfig;

// First menu id of the skin list (skin number = id - kSkinMenuBase).
constexpr int kSkinMenuBase = 60001;

struct MainMenuState {
    bool signedIn = false;
    bool playing = false;           // play state 5 or 3: "暂停" instead of "播放"
    QStringList skinTitles;         // catalogue order
    int currentSkin = -1;           // index in skinTitles
    bool settingsAvailable = false; // the settings and equaliser windows exist
    bool updaterAvailable = false;  // the updater program is installed
    bool hasMusicHome = false;      // global.ini names the music home page
    std::map<int, QString> hotKeyTexts;  // hot key id -> its key text, when registered
};

std::vector<MenuItemInfo> BuildMainMenu(const AppConfig &config, const MainMenuState &state);

// The transparency preset of a menu id 32892..32901 (0, 10, ... 90 %) as a
// window alpha.
int TransparencyPresetAlpha(int menuId);
