/*
 * Describes the play-list window's popup menus as item lists (text, command id, icon index,
 * submenu, enabled flag) and draws the small icons they use. The icons are painted once on first
 * use into a shared list, and a greyed copy of each is made for disabled items. BuildPlayListMenu
 * gives both lists to a popup menu and builds it from one of the item lists.
 */
#include "ui/playlistmenus.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Icon indices are positions in the vector returned by PlayListMenuIcons; kIconCount images are
// drawn, one per index.
constexpr int kIconSize = 16;
constexpr int kIconPlay = 0;
constexpr int kIconAdd = 1;
constexpr int kIconCopy = 2;
constexpr int kIconFolder = 5;
constexpr int kIconCount = 6;

// An icon of -1 means the item shows no image.
MenuItemInfo Item(const char *text, int id, int icon = -1) {
    MenuItemInfo item;
    item.text = QString::fromUtf8(text);
    item.id = id;
    item.iconIndex = icon;
    return item;
}

MenuItemInfo Separator() {
    MenuItemInfo item;
    item.separator = true;
    return item;
}

// One icon of resource 142, drawn on a transparent 16 x 16 square.
QImage DrawIcon(int index) {
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2F, 0x5F, 0x9F);
    // An index with no drawing case stays a fully transparent 16 x 16 square.
    switch (index) {
        case kIconPlay: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2E, 0x9E, 0x5B));
            const QPointF tri[] = {{4, 2.5}, {4, 13.5}, {13, 8}};
            p.drawPolygon(tri, 3);
            break;
        }
        case kIconAdd:
            p.setPen(QPen(QColor(0x2E, 0x9E, 0x5B), 2.4));
            p.drawLine(QPointF(8, 3), QPointF(8, 13));
            p.drawLine(QPointF(3, 8), QPointF(13, 8));
            break;
        case kIconCopy:
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 2.5, 8, 9));
            p.drawRect(QRectF(5.5, 4.5, 8, 9));
            break;
        case kIconDelete:
            p.setPen(QPen(QColor(0xD0, 0x36, 0x2B), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case kIconProperties:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(7, 3.5, 2, 2));
            p.drawRect(QRectF(7, 6.5, 2, 6));
            break;
        case kIconFolder: {
            p.setPen(QPen(QColor(0xB0, 0x84, 0x1E), 1));
            p.setBrush(QColor(0xF2, 0xC6, 0x4D));
            QPainterPath path;
            path.moveTo(1.5, 4.5);
            path.lineTo(6, 4.5);
            path.lineTo(7.5, 6);
            path.lineTo(14.5, 6);
            path.lineTo(14.5, 13.5);
            path.lineTo(1.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        default:
            break;
    }
    return image;
}

QImage Greyed(const QImage &icon) {
    QImage grey = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Grey is squeezed into 128 to 191 and opacity is halved: an opaque black pixel
            // becomes grey 128 with alpha 127, and white becomes 191.
            const int g = 0x80 + qGray(line[x]) / 4;
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return grey;
}

}  // namespace

std::vector<MenuItemInfo> PlayListMenuItems() {
    MenuItemInfo addTo = Item("添加到", 0);
    // The "add to" submenu starts with a single disabled placeholder item.
    MenuItemInfo placeholder = Item("(无)", kCmdAddToPlaceholder);
    placeholder.enabled = false;
    addTo.submenu.push_back(placeholder);
    return {
        Item("播放", kCmdPlay, kIconPlay),
        Separator(),
        addTo,
        Item("剪切\tCtrl+X", kCmdCut),
        Item("复制\tCtrl+C", kCmdCopy, kIconCopy),
        Item("粘贴\tCtrl+V", kCmdPaste),
        Item("删除\tDel", kCmdDelete, kIconDelete),
        Separator(),
        Item("全部选定\tCtrl+A", kCmdSelectAll),
        Item("反向选择\tCtrl+I", kCmdInvertSelection),
        Item("清空列表", kCmdClearList),
        Separator(),
        Item("按歌手排序", kCmdSortBySinger),
        Item("按歌曲名排序", kCmdSortByTitle),
        Item("查找列表中歌曲...", kCmdFindInList),
        Separator(),
        Item("复制歌曲链接", kCmdCopyLink),
        Item("打开所在目录...", kCmdOpenFolder, kIconFolder),
        Item("属性...", kCmdProperties, kIconProperties),
    };
}

std::vector<MenuItemInfo> ServiceMenuItems() {
    // The service's commands stay greyed until the online service exists.
    std::vector<MenuItemInfo> items = {
        Item("下载歌曲", kCmdServiceDownload),
        Item("搜索歌词", kCmdServiceLyric),
        Item("分享给好友", kCmdServiceShare),
    };
    for (MenuItemInfo &item : items)
        item.enabled = false;
    return items;
}

std::vector<MenuItemInfo> AlbumMenuItems() {
    return {
        Item("播放", kCmdAlbumPlay, kIconPlay),         Separator(),
        Item("新建列表", kCmdAlbumNew, kIconAdd),       Item("修改名称", kCmdAlbumRename),
        Item("删除列表", kCmdAlbumDelete, kIconDelete), Separator(),
        Item("同步专辑为播放列表", kCmdAlbumSync),      Item("上传播放列表", kCmdAlbumUpload),
        Item("下载播放列表", kCmdAlbumDownload),
    };
}

std::vector<MenuItemInfo> AddMenuItems() {
    return {Item("添加歌曲文件...", kCmdAddFiles, kIconAdd),
            Item("添加文件夹...", kCmdAddFolder, kIconFolder),
            Item("搜索本地音乐...", kCmdSearchLocal)};
}

std::vector<MenuItemInfo> RemoveMenuItems() {
    return {Item("删除选中的歌曲", kCmdRemoveSelected, kIconDelete),
            Item("清空列表", kCmdClearList)};
}

const std::vector<QImage> *PlayListMenuIcons() {
    // Built on the first call only; C++ makes this function-local static initialise once, and
    // later calls return the same vector.
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> list;
        list.reserve(kIconCount);
        for (int i = 0; i < kIconCount; ++i)
            list.push_back(DrawIcon(i));
        return list;
    }();
    return &icons;
}

const std::vector<QImage> *PlayListMenuDisabledIcons() {
    // Made from the normal icons in the same order, so an icon index selects matching normal and
    // disabled images.
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> list;
        for (const QImage &icon : *PlayListMenuIcons())
            list.push_back(Greyed(icon));
        return list;
    }();
    return &icons;
}

void BuildPlayListMenu(CStylePopupMenu &menu, const std::vector<MenuItemInfo> &items) {
    // No side image: the menus look like every other menu of the player,
    // in the skin's menu colours.
    menu.SetImageLists(PlayListMenuIcons(), PlayListMenuDisabledIcons());
    menu.Build(items);
}
