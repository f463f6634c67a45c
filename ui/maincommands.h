#pragma once
// The named ids of the main window's commands: its controls (which send
// their control id as the command), its menu items, the commands that only
// the tray, the desktop's media-player bus or a hot key give, and the global
// hot keys. What each command does is the main window's command table.

// Control identifiers of template 102 (also the command each button sends).
enum MainControlId {
    kIdPlay = 1000,
    kIdPause = 1001,
    kIdStop = 1002,
    kIdPrevious = 1003,
    kIdNext = 1004,
    kIdSoundOff = 1005,
    kIdMini = 1006,
    kIdMin = 1007,
    kIdClose = 1008,
    kIdToggleLrc = 1009,
    kIdTogglePl = 1010,
    kIdToggleLive = 1011,
    kIdPlayTime = 1012,
    kIdRandom = 1014,
    kIdRepeat = 1015,
    kIdMenu = 1017,
    kIdPlaySlider = 1018,
    kIdVolumeSlider = 1019,
    kIdNowPlaying = 1024,
    kIdPlayEffect = 1030,
    kIdTitle = 1100,
    kIdSoundMax = 1241,
};

// Menu ids of the main menu (the tray's menu and the mini player's list
// button open the same menu).
enum MainMenuCommand {
    kMenuPlayPause = 32873,
    kMenuStop = 32874,
    kMenuPrevious = 32875,
    kMenuNext = 32876,
    kMenuVolumeUp = 32877,
    kMenuVolumeDown = 32878,
    kMenuMute = 32879,
    kMenuModeSingle = 32880,
    kMenuModeShuffle = 32881,
    kMenuModeInOrder = 32882,
    kMenuRepeat = 32883,
    kMenuTogglePlayList = 32884,
    kMenuToggleLyric = 32885,
    kMenuToggleLive = 32886,
    kMenuMiniMode = 32887,
    kMenuOnTop = 32888,
    kMenuOptions = 32889,
    kMenuMusicHome = 32890,
    kMenuTransparentFirst = 32892,  // 0 %, then 10 % ... 90 % up to 32901
    kMenuTransparentLast = 32901,
    kMenuVisualBlend = 32902,  // playEffect 0
    kMenuSpectrum = 32903,     // playEffect 1
    kMenuSignIn = 32904,
    kMenuForum = 32905,
    kMenuMinimiseToTray = 32907,
    kMenuQuit = 32908,
    kMenuCheckUpdate = 33007,
    kMenuSkinAndColour = 33008,
    kMenuAbout = 33009,
    kMenuEqualiser = 33017,
    kMenuVisualiserOff = 33018,
    kMenuDesktopLyrics = 33019,
    kMenuLockDesktopLyrics = 33020,
    kMenuWaveform = 33030,  // playEffect 2
};

// First menu id of the skin list (skin number = id - kSkinMenuBase).
constexpr int kSkinMenuBase = 60001;

// Commands without a menu item or a button.
enum MainOtherCommand {
    kCommandShowPlayer = 34001,   // bring the player forward (the desktop's "raise")
    kCommandTrayClick = 34002,    // a left click on the tray icon
    kCommandReapplySkin = 34003,  // apply the current skin again
};

// Global hot keys (the registration ids; modifiers Ctrl + Alt unless the
// key is a media key).
enum MainHotKey {
    kHotKeyMiniMode = 1,     // F1
    kHotKeyLyric = 2,        // F2
    kHotKeyPlayList = 3,     // F3
    kHotKeyLive = 4,         // F4
    kHotKeyQuit = 5,         // Q
    kHotKeyReapplySkin = 6,  // F5, taken by kHotKeyPlayPause
    kHotKeyVolumeUp = 10,    // Up
    kHotKeyVolumeDown = 11,  // Down
    kHotKeyPlayPause = 12,   // F5
    kHotKeyMediaPlayPause = 13,
    kHotKeyStop = 14,  // F6
    kHotKeyMediaStop = 15,
    kHotKeyPrevious = 16,  // Left
    kHotKeyMediaPrevious = 17,
    kHotKeyNext = 18,  // Right
    kHotKeyMediaNext = 19,
};
