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
// icon column in its own colour (or the menu's side image), the selection
// as a filled and framed box, dimmed text for disabled items, a check mark
// for checked items without an icon, and separators as a dark line over a
// light one in a 10 pixel high item. Tool tips are drawn in the menu's
// colours with 2 pixel margins. The colours are the classic light menu
// until ApplySkinLook gives the current skin's (component "menuLook").
//
// User-interface thread only.

#include <QMenu>
#include <QPalette>
#include <QProxyStyle>

#include <optional>
#include <vector>

class QStyleOptionMenuItem;

struct MenuItemInfo {
    QString text;  // "caption\tshortcut"
    int id = 0;
    int iconIndex = -1;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItemInfo> submenu;  // not empty: a submenu
};

// The colours of the menu look. An invalid background or text colour means
// the widget palette's window and window-text colours.
struct MenuLookColors {
    QColor background;
    QColor text;
    QColor disabledText{0x80, 0x80, 0x80};
    QColor selectionFill{0xC1, 0xD2, 0xEE};
    QColor selectionFrame{0x31, 0x6A, 0xC5};
    QColor selectionText;  // invalid: the normal text colour
    QColor iconColumn{0xC0, 0xC0, 0xC0};
    QColor separator{0xDD, 0xDD, 0xDD};
    QColor separatorLight{Qt::white};
    QColor frame{0x80, 0x80, 0x80};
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

    const MenuLookColors &Colors() const { return m_colors; }
    void SetColors(const MenuLookColors &colors) { m_colors = colors; }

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

private:
    void DrawMenuItem(const QStyleOptionMenuItem &item, QPainter &p, const QWidget *widget) const;
    void PaintPanel(QPainter &painter, const QRect &menuRect, const QPalette &palette,
                    const QWidget *widget) const;
    QColor Background(const QPalette &palette) const;
    QColor Text(const QPalette &palette) const;

    MenuLookColors m_colors;
};

// Installs the menu look for every menu of the program (once; later calls
// do nothing). Returns the look.
CStyleMenuLook *InstallPopupMenuLook();

// The menu colours the current skin gives in its "menuLook" component
// (layout 102, else the first layout that has one); the classic colours
// where the skin gives none.
MenuLookColors ReadSkinMenuColors();
// The palette the current skin gives the standard dialogs (file and folder
// choosers, message boxes, input dialogs) in its "dialogLook" component;
// nullopt when the skin has none.
std::optional<QPalette> ReadSkinDialogPalette();
// Makes the program's menus, tool tips and standard dialogs follow the
// current skin: call after a skin is loaded, switched or re-tinted.
void ApplySkinLook();
