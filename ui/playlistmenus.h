#pragma once
// The play-list window's menus (menu resource 32773): the submenus
// "播放列表" (track list), "服务" (an online entry's service menu) and
// "播放专辑" (album list), the small menus of the window's buttons, the icon
// list (bitmap resource 142: "删除" is icon 3, "属性..." icon 4), drawn here.
// The menus carry no side image, so they look like every other menu.
//
// User-interface thread only (the images are made on first use).

#include "skin/stylepopupmenu.h"

#include <QImage>

#include <vector>

// Command identifiers of the play-list window. The main window's own
// commands (32873 ... 33018) are not used here.
enum PlayListCommand {
    // "播放列表"
    kCmdPlay = 33101,
    kCmdCut = 33102,
    kCmdCopy = 33103,
    kCmdPaste = 33104,
    kCmdDelete = 33105,
    kCmdSelectAll = 33106,
    kCmdInvertSelection = 33107,
    kCmdClearList = 33108,
    kCmdSortBySinger = 33109,
    kCmdSortByTitle = 33110,
    kCmdFindInList = 33111,
    kCmdCopyLink = 33112,
    kCmdOpenFolder = 33113,
    kCmdProperties = 33114,
    kCmdAddToPlaceholder = 33115,  // stands in the empty "添加到" submenu
    // "服务"
    kCmdServiceDownload = 33121,
    kCmdServiceLyric = 33122,
    kCmdServiceShare = 33123,
    // "播放专辑"
    kCmdAlbumPlay = 33131,
    kCmdAlbumNew = 33132,
    kCmdAlbumRename = 33133,
    kCmdAlbumDelete = 33134,
    kCmdAlbumSync = 33135,
    kCmdAlbumUpload = 33136,
    kCmdAlbumDownload = 33137,
    // Buttons of the window
    kCmdAddFiles = 33141,
    kCmdAddFolder = 33142,
    kCmdRemoveSelected = 33143,
    kCmdSearchLocal = 33144,
};

// "添加到" items: 60001 + the album's index in the store.
constexpr int kCmdAddToFirst = 60001;
constexpr int kMenuResourceId = 32773;
constexpr int kIconDelete = 3;
constexpr int kIconProperties = 4;

// The submenus of menu resource 32773.
std::vector<MenuItemInfo> PlayListMenuItems();  // "播放列表"
std::vector<MenuItemInfo> ServiceMenuItems();   // "服务"
std::vector<MenuItemInfo> AlbumMenuItems();     // "播放专辑"
// The buttons' menus: "pl_add", "pl_del".
std::vector<MenuItemInfo> AddMenuItems();
std::vector<MenuItemInfo> RemoveMenuItems();

// Bitmap resource 142 cut into 16 x 16 icons (normal and greyed).
const std::vector<QImage> *PlayListMenuIcons();
const std::vector<QImage> *PlayListMenuDisabledIcons();

// A menu built from items with the window's icons.
void BuildPlayListMenu(CStylePopupMenu &menu, const std::vector<MenuItemInfo> &items);
