#include "ui/mainmenu.h"

#include "app/appconfig.h"

namespace {

MenuItemInfo Item(const QString &text, int id, bool checked = false, bool enabled = true) {
    MenuItemInfo item;
    item.text = text;
    item.id = id;
    item.checked = checked;
    item.enabled = enabled;
    return item;
}

// The menu text with the hot key's binding as its shortcut text.
QString WithKey(const QString &text, const MainMenuState &state, int hotKey) {
    const auto it = state.hotKeyTexts.find(hotKey);
    return it == state.hotKeyTexts.end() ? text : text + QLatin1Char('\t') + it->second;
}

MenuItemInfo Separator() {
    MenuItemInfo item;
    item.separator = true;
    return item;
}

MenuItemInfo SubMenu(const QString &text, std::vector<MenuItemInfo> items) {
    MenuItemInfo item;
    item.text = text;
    item.submenu = std::move(items);
    return item;
}

std::vector<MenuItemInfo> TransparencyItems(int alpha) {
    std::vector<MenuItemInfo> items;
    for (int id = 32892; id <= 32901; ++id) {
        const int percent = (id - 32892) * 10;
        const QString text = percent == 0 ? QStringLiteral("不透明") : QStringLiteral("%1%").arg(percent);
        items.push_back(Item(text, id, TransparencyPresetAlpha(id) == alpha));
    }
    return items;
}

std::vector<MenuItemInfo> SkinItems(const MainMenuState &state) {
    std::vector<MenuItemInfo> items;
    for (int i = 0; i < state.skinTitles.size(); ++i)
        items.push_back(Item(state.skinTitles[i], kSkinMenuBase + i, i == state.currentSkin));
    if (items.empty())
        items.push_back(Item(QStringLiteral("(没有可用的皮肤)"), 0, false, false));
    items.push_back(Separator());
    items.push_back(Item(QStringLiteral("皮肤与颜色..."), 33008, false, state.settingsAvailable));
    return items;
}

}  // namespace

int TransparencyPresetAlpha(int menuId) {
    const int percent = (menuId - 32892) * 10;
    return 255 - percent * 255 / 100;
}

std::vector<MenuItemInfo> BuildMainMenu(const AppConfig &config, const MainMenuState &state) {
    const bool mini = config.miniMode != 0;
    std::vector<MenuItemInfo> menu;
    menu.push_back(Item(WithKey(state.playing ? QStringLiteral("暂停") : QStringLiteral("播放"), state, 12),
                        32873));
    menu.push_back(Item(WithKey(QStringLiteral("停止"), state, 14), 32874));
    menu.push_back(Item(WithKey(QStringLiteral("上一首"), state, 16), 32875));
    menu.push_back(Item(WithKey(QStringLiteral("下一首"), state, 18), 32876));
    menu.push_back(Separator());
    menu.push_back(SubMenu(QStringLiteral("音量"),
                           {Item(WithKey(QStringLiteral("增大音量"), state, 10), 32877),
                            Item(WithKey(QStringLiteral("减小音量"), state, 11), 32878),
                            Item(QStringLiteral("静音"), 32879, config.mute != 0)}));
    menu.push_back(SubMenu(QStringLiteral("播放模式"),
                           {Item(QStringLiteral("单曲播放"), 32880, config.playMode == 0),
                            Item(QStringLiteral("顺序播放"), 32881, config.playMode == 1),
                            Item(QStringLiteral("随机播放"), 32882, config.playMode == 2),
                            Separator(),
                            Item(QStringLiteral("循环播放"), 32883, config.repeat != 0)}));
    menu.push_back(Separator());
    menu.push_back(Item(WithKey(QStringLiteral("歌词窗口"), state, 2), 32885, config.showLrc != 0, !mini));
    menu.push_back(Item(WithKey(QStringLiteral("播放列表"), state, 3), 32884, config.showPl != 0, !mini));
    menu.push_back(Item(WithKey(QStringLiteral("在线音乐"), state, 4), 32886, config.showLive != 0, !mini));
    menu.push_back(Item(WithKey(QStringLiteral("迷你模式"), state, 1), 32887, mini));
    menu.push_back(Item(QStringLiteral("总在最前"), 32888,
                        mini ? config.miniOnTop != 0 : config.onTop != 0));
    menu.push_back(SubMenu(QStringLiteral("频谱显示"),
                           {Item(QStringLiteral("频谱"), 32902, config.playEffect == 0),
                            Item(QStringLiteral("波形"), 32903, config.playEffect == 1),
                            Item(QStringLiteral("关闭"), 33018, config.playEffect == -1)}));
    menu.push_back(SubMenu(QStringLiteral("透明度"), TransparencyItems(config.transparent)));
    menu.push_back(SubMenu(QStringLiteral("皮肤"), SkinItems(state)));
    menu.push_back(Item(QStringLiteral("均衡器..."), 33017, false, state.settingsAvailable));
    menu.push_back(Separator());
    menu.push_back(Item(QStringLiteral("选项..."), 32889, false, state.settingsAvailable));
    if (!state.signedIn)
        menu.push_back(Item(QStringLiteral("登录..."), 32904, false, state.settingsAvailable));
    menu.push_back(SubMenu(QStringLiteral("帮助"),
                           {Item(QStringLiteral("音乐主页"), 32890, false, state.hasMusicHome),
                            Item(QStringLiteral("用户论坛"), 32905),
                            Item(QStringLiteral("检查更新"), 33007, false, state.updaterAvailable),
                            Separator(),
                            Item(QStringLiteral("关于 QvTunaro..."), 33009)}));
    menu.push_back(Separator());
    menu.push_back(Item(QStringLiteral("最小化到托盘"), 32907));
    menu.push_back(Item(WithKey(QStringLiteral("退出"), state, 5), 32908));
    return menu;
}
