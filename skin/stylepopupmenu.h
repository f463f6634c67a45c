#pragma once
// CStylePopupMenu: a popup menu built from a menu description (items with
// text - the part after a tab is the shortcut text -, command identifier,
// icon index into a normal and a disabled image list, enabled and checked
// state, separators, submenus converted recursively into further
// CStylePopupMenu objects owned by the top menu). Items can also be
// appended one by one and removed by position. Choosing an item emits
// commandChosen with its identifier.
//
// The menu look (CStyleMenuLook, a proxy style) is installed once for the
// whole program by InstallPopupMenuLook, so every QMenu - also the ones
// other code creates - is drawn the same way: a flat one-pixel frame, the
// icon column in grey C0 (or the menu's side image), the selection as a
// #C1D2EE box framed in #316AC5, grey text for disabled items, a check mark
// for checked items without an icon, and separators as a grey DD line over
// a white one in a 10 pixel high item. Tool tips get 2 pixel margins.
//
// User-interface thread only.

#include <QMenu>
#include <QProxyStyle>

#include <vector>

struct MenuItemInfo {
    QString text;  // "caption\tshortcut"
    int id = 0;
    int iconIndex = -1;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItemInfo> submenu;  // not empty: a submenu
};

class CStylePopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit CStylePopupMenu(QWidget *parent = nullptr);

    // Replaces the items with the description.
    void Build(const std::vector<MenuItemInfo> &items);
    // Image lists for icons (normal and disabled; either may be null). They
    // belong to the skin caches.
    void SetImageLists(const std::vector<QImage> *normal, const std::vector<QImage> *disabled);
    // An image drawn down the left side of the menu.
    void SetSideImage(const QImage &image);

    QAction *AppendItem(const QString &text, int id, int iconIndex = -1, bool enabled = true,
                        bool checked = false);
    QAction *AppendSeparator();
    CStylePopupMenu *AppendSubMenu(const QString &text, const std::vector<MenuItemInfo> &items);
    bool RemoveItem(int position);
    QAction *FindItem(int id) const;  // searches submenus too
    void SetItemChecked(int id, bool checked);
    void SetItemEnabled(int id, bool enabled);

signals:
    void commandChosen(int id);

private:
    QIcon IconFor(int index) const;
    CStylePopupMenu *TopMenu();

    const std::vector<QImage> *m_normalIcons = nullptr;
    const std::vector<QImage> *m_disabledIcons = nullptr;
};

// The menu look. Metrics and colours are those of the class comment; the
// font is "新宋体" at 12 pixels.
class CStyleMenuLook : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kIconColumn = 24;
    static constexpr int kTextGap = 6;         // text after the icon column
    static constexpr int kShortcutRight = 15;  // shortcut text from the right edge
    static constexpr int kSeparatorHeight = 10;

    explicit CStyleMenuLook(QStyle *base = nullptr);

    static QFont MenuFont();
    // Size of one item (side image excluded; the menu adds it as a margin).
    static QSize ItemSize(const QString &text, const QSize &iconSize, bool separator);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

// Installs the menu look for every menu of the program (once; later calls
// do nothing). Returns the look.
CStyleMenuLook *InstallPopupMenuLook();
