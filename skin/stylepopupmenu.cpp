/*
 * Paints the program's popup menus and tool-tip frames in skin colours, and builds menus from item
 * lists that report the chosen command id. CStyleMenuLook is a proxy style installed for the whole
 * application. It sizes menu items and draws the frame, panel, items, separators, check marks and
 * submenu arrows. It reads a menu's side image from a dynamic property that
 * CStylePopupMenu::SetSideImage writes. CStylePopupMenu turns MenuItemInfo lists into actions,
 * nests submenus as child menus, and lets only the top menu emit commandChosen. ApplySkinLook
 * installs the style first, then gives it the "menuLook" colours and sets the application and tip
 * palettes.
 */
#include "skin/stylepopupmenu.h"

#include "skin/layout.h"
#include "skin/skinimage.h"
#include "skin/style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolTip>

#include <algorithm>

namespace {

// Dynamic property written by SetSideImage and read by SideImageOf, which the style uses for
// polish and painting.
const char kSideImageProperty[] = "qvMenuSideImage";
constexpr int kCheckMarkBitmap = 135;

// A component that only carries colours for the whole program: looked up
// in the main window's layout first, then in every layout.
const CComponentInfo *FindLookComponent(const QString &id) {
    // The first layout holding the id wins; with none found the caller keeps its defaults.
    if (const CComponentInfo *c = FindComponent(FindLayout(102), id))
        return c;
    for (int layoutId : LayoutIds())
        if (const CComponentInfo *c = FindComponent(FindLayout(layoutId), id))
            return c;
    return nullptr;
}

// Sets target to the component's colour for key, when the skin gives one.
void ReadColor(const CComponentInfo &c, const char *key, QColor &target) {
    // A missing key leaves target as it was, usually an invalid QColor that later code treats as
    // "use the palette's colour".
    const ColorRef value = StyleColor(c, QLatin1String(key));
    if (value != kNoColor)
        target = ColorRefToQColor(value);
}

QImage SideImageOf(const QWidget *widget) {
    // A null widget or an unset property gives a null image, which means no side image.
    return widget ? widget->property(kSideImageProperty).value<QImage>() : QImage();
}

void DrawCheckMark(QPainter &p, const QRect &column, const QColor &color) {
    // The resource bitmap, when present, is centred in the icon column and ignores color.
    if (CSkinImage *bitmap = GetBitmapResource(kCheckMarkBitmap)) {
        const QRect r(QPoint(0, 0), bitmap->Size());
        p.drawImage(r.translated(column.center() - r.center()).topLeft(), bitmap->image);
        return;
    }
    // No bitmap in the program's resources: a drawn tick of the same size.
    const QPoint c = column.center();
    QPainterPath tick;
    tick.moveTo(c.x() - 4, c.y());
    tick.lineTo(c.x() - 1, c.y() + 3);
    tick.lineTo(c.x() + 4, c.y() - 3);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.drawPath(tick);
    p.restore();
}

}  // namespace

CStyleMenuLook::CStyleMenuLook(QStyle *base) : QProxyStyle(base) {}

QColor CStyleMenuLook::Background(const QPalette &palette) const {
    return m_colors.background.isValid() ? m_colors.background : palette.color(QPalette::Window);
}

QColor CStyleMenuLook::Text(const QPalette &palette) const {
    return m_colors.text.isValid() ? m_colors.text : palette.color(QPalette::WindowText);
}

// The menu's background and its side image, which stands at the bottom of
// the left margin inside the frame.
void CStyleMenuLook::PaintPanel(QPainter &painter, const QRect &menuRect, const QPalette &palette,
                                const QWidget *widget) const {
    // The whole menu is filled first, so the side image is drawn over the background.
    painter.fillRect(menuRect, Background(palette));
    const QImage side = SideImageOf(widget);
    if (side.isNull())
        return;
    // Inset by the 1-pixel frame that pixelMetric gives PM_MenuPanelWidth.
    const QRect r = menuRect.adjusted(1, 1, -1, -1);
    // A side image taller than the menu shows its bottom part: 200 rows in a 150-row inset show
    // source rows 50 to 199, aligned to the bottom.
    const int h = std::min(side.height(), r.height());
    painter.drawImage(QRect(r.left(), r.bottom() + 1 - h, side.width(), h), side,
                      QRect(0, side.height() - h, side.width(), h));
}

QFont CStyleMenuLook::MenuFont() {
    if (const QFont *font = GetFont(QStringLiteral("新宋体"), 12, false, false, false))
        return *font;
    return QFont();
}

QSize CStyleMenuLook::ItemSize(const QString &text, const QSize &iconSize, bool separator) {
    if (separator)
        return QSize(kIconColumn + kTextGap, kSeparatorHeight);
    const QFontMetrics metrics(MenuFont());
    // Text after the first tab is the shortcut: "Open", a tab, then "Ctrl+O" measures "Open" as
    // the caption. The shortcut then adds its own width plus another kShortcutRight.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? text : text.left(tab);
    const QString shortcut = tab < 0 ? QString() : text.mid(tab + 1);
    int width = kIconColumn + metrics.horizontalAdvance(caption) + kShortcutRight + kTextGap;
    if (!shortcut.isEmpty())
        width += metrics.horizontalAdvance(shortcut) + kShortcutRight;
    // Rows are 4 pixels taller than the font or the icon, whichever is higher.
    const int height = std::max(metrics.height() + 4, iconSize.height() + 4);
    return QSize(width, height);
}

void CStyleMenuLook::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        menu->setFont(MenuFont());
        const QImage side = SideImageOf(menu);
        // Same left margin as SetSideImage sets, so items start right of the image whether the
        // image is set before or after polishing.
        menu->setContentsMargins(side.isNull() ? 0 : side.width(), 0, 0, 0);
    }
}

int CStyleMenuLook::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const {
    switch (metric) {
        case PM_MenuPanelWidth:
            // Matches the single-pixel outline drawn for PE_FrameMenu and the 1-pixel inset in
            // PaintPanel.
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        case PM_SmallIconSize:
            return 16;
        case PM_ToolTipLabelFrameWidth:
            return 2;  // tip windows have 2 pixel margins
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize CStyleMenuLook::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const {
    if (type != CT_MenuItem)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // Not a menu-item option: the given size passes through unchanged.
    if (!item)
        return size;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    // Sized for a 16-pixel icon whatever the item holds, the size DrawMenuItem requests from the
    // icon.
    const QSize icon(16, 16);
    QSize result = ItemSize(item->text, icon, separator);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        result.rwidth() += kShortcutRight;
    return result;
}

void CStyleMenuLook::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const {
    if (element == PE_FrameMenu || element == PE_PanelTipLabel) {
        painter->save();
        // Tips get a background fill here; menus are filled through PE_PanelMenu.
        if (element == PE_PanelTipLabel)
            painter->fillRect(option->rect, Background(option->palette));
        painter->setPen(m_colors.frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    if (element == PE_PanelMenu) {
        // The widget's full rect rather than the option's, so the side image anchors to the whole
        // menu.
        PaintPanel(*painter, widget ? widget->rect() : option->rect, option->palette, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CStyleMenuLook::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element == CE_MenuEmptyArea) {
        // The empty area includes the side image's margin (the painter is
        // clipped to the area).
        PaintPanel(*painter, widget ? widget->rect() : option->rect, option->palette, widget);
        return;
    }
    if (element != CE_MenuItem || !item)
        return QProxyStyle::drawControl(element, option, painter, widget);
    // DrawMenuItem changes pen, brush and font; save and restore keep them from reaching later
    // items.
    painter->save();
    DrawMenuItem(*item, *painter, widget);
    painter->restore();
}

void CStyleMenuLook::DrawMenuItem(const QStyleOptionMenuItem &item, QPainter &p,
                                  const QWidget *widget) const {
    const QRect rect = item.rect;
    const QRect column(rect.left(), rect.top(), kIconColumn, rect.height());
    p.fillRect(rect, Background(item.palette));
    // With a side image the icon column keeps the background colour.
    if (SideImageOf(widget).isNull())
        p.fillRect(column, m_colors.iconColumn);
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // Two 1-pixel lines, dark over light, vertically centred and starting after the icon
        // column and text gap.
        const int y = rect.top() + (rect.height() - 2) / 2;
        const int left = rect.left() + kIconColumn + kTextGap;
        p.setPen(m_colors.separator);
        p.drawLine(left, y, rect.right(), y);
        p.setPen(m_colors.separatorLight);
        p.drawLine(left, y + 1, rect.right(), y + 1);
        return;
    }
    const bool enabled = item.state & State_Enabled;
    // Disabled items never look selected.
    const bool selected = enabled && (item.state & State_Selected);
    if (selected) {
        p.setPen(m_colors.selectionFrame);
        p.setBrush(m_colors.selectionFill);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::NoBrush);
    }
    QColor text = enabled ? Text(item.palette) : m_colors.disabledText;
    // On the selected row a skin highlight text colour replaces both normal and disabled text
    // colours.
    if (selected && m_colors.selectionText.isValid())
        text = m_colors.selectionText;
    if (!item.icon.isNull()) {
        const QPixmap pixmap =
            item.icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled);
        // Centred in the icon column by device-independent size, so high-DPI pixmaps keep their
        // logical position.
        const QRect r(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        p.drawPixmap(r.translated(column.center() - r.center()).topLeft(), pixmap);
        if (selected) {
            p.setPen(m_colors.selectionFrame);
            p.drawRect(column.adjusted(0, 0, -1, -1));
        }
    } else if (item.checked) {
        DrawCheckMark(p, column, text);
    }
    p.setPen(text);
    p.setFont(item.font);
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? item.text : item.text.left(tab);
    // Caption and shortcut share one rectangle, left- and right-aligned.
    const QRect textRect = rect.adjusted(kIconColumn + kTextGap, 0, -kShortcutRight, 0);
    p.drawText(textRect,
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
               caption);
    if (tab >= 0)
        p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   item.text.mid(tab + 1));
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int x = rect.right() - 8, y = rect.center().y();
        QPolygon arrow;
        // A filled right-pointing triangle, 8 pixels high, in the text colour.
        arrow << QPoint(x - 2, y - 4) << QPoint(x + 2, y) << QPoint(x - 2, y + 4);
        p.setBrush(text);
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    }
}

CStyleMenuLook *InstallPopupMenuLook() {
    static QPointer<CStyleMenuLook> installed;
    // Reinstalls when the application style was replaced, or when the look was deleted and the
    // QPointer went null.
    if (installed && QApplication::style() == installed)
        return installed;
    // A fresh base of the current style's kind is wrapped, since QProxyStyle takes ownership of
    // its base.
    auto *look = new CStyleMenuLook(QStyleFactory::create(QApplication::style()->name()));
    QApplication::setStyle(look);  // the application owns the style
    installed = look;
    return look;
}

CStylePopupMenu::CStylePopupMenu(QWidget *parent) : QMenu(parent) {
    // Actions without data, such as separators and submenu entries, emit nothing.
    connect(this, &QMenu::triggered, this, [this](QAction *action) {
        // Qt passes a submenu's choice up to the top menu, which reports it
        // (once: the submenus themselves stay quiet).
        if (action->data().isValid() && TopMenu() == this)
            emit commandChosen(action->data().toInt());
    });
}

CStylePopupMenu *CStylePopupMenu::TopMenu() {
    CStylePopupMenu *top = this;
    // Submenus are created with their parent menu as QObject parent, so the walk stops at the
    // first parent that is not one.
    while (auto *parentMenu = qobject_cast<CStylePopupMenu *>(top->parent()))
        top = parentMenu;
    return top;
}

void CStylePopupMenu::Build(const std::vector<MenuItemInfo> &items) {
    // Existing actions are removed first, so Build replaces rather than appends.
    clear();
    for (const MenuItemInfo &item : items) {
        if (item.separator)
            AppendSeparator();
        else if (!item.submenu.empty())
            AppendSubMenu(item.text, item.submenu);
        else
            AppendItem(item.text, item.id, item.iconIndex, item.enabled, item.checked);
    }
}

void CStylePopupMenu::SetImageLists(const std::vector<QImage> *normal,
                                    const std::vector<QImage> *disabled) {
    // Only pointers are kept. IconFor copies images into icons as items are appended, so the lists
    // must be set before Build; submenus copy the pointers when created.
    m_normalIcons = normal;
    m_disabledIcons = disabled;
}

void CStylePopupMenu::SetSideImage(const QImage &image) {
    setProperty(kSideImageProperty, image);
    setContentsMargins(image.isNull() ? 0 : image.width(), 0, 0, 0);
}

QIcon CStylePopupMenu::IconFor(int index) const {
    // No list, a negative index or one out of range gives a null icon, and DrawMenuItem may then
    // draw a check mark instead.
    if (index < 0 || !m_normalIcons || index >= int(m_normalIcons->size()))
        return QIcon();
    QIcon icon(QPixmap::fromImage((*m_normalIcons)[size_t(index)]));
    // The disabled image is added only when that list reaches this index; otherwise Qt derives the
    // disabled look.
    if (m_disabledIcons && index < int(m_disabledIcons->size()))
        icon.addPixmap(QPixmap::fromImage((*m_disabledIcons)[size_t(index)]), QIcon::Disabled);
    return icon;
}

QAction *CStylePopupMenu::AppendItem(const QString &text, int id, int iconIndex, bool enabled,
                                     bool checked) {
    QAction *action = addAction(IconFor(iconIndex), text);
    action->setData(id);
    action->setEnabled(enabled);
    // Only items created checked are checkable; SetItemChecked makes others checkable later.
    action->setCheckable(checked);
    action->setChecked(checked);
    return action;
}

QAction *CStylePopupMenu::AppendSeparator() {
    return addSeparator();
}

CStylePopupMenu *CStylePopupMenu::AppendSubMenu(const QString &text,
                                                const std::vector<MenuItemInfo> &items) {
    auto *sub = new CStylePopupMenu(this);  // owned by this menu
    sub->SetImageLists(m_normalIcons, m_disabledIcons);
    sub->setTitle(text);
    sub->Build(items);
    addMenu(sub);
    return sub;
}

bool CStylePopupMenu::RemoveItem(int position) {
    const QList<QAction *> list = actions();
    // position counts every action, separators and submenu entries included.
    if (position < 0 || position >= list.size())
        return false;
    QAction *action = list[position];
    removeAction(action);
    // Only actions parented to this menu are deleted; others are just detached.
    if (action->parent() == this)
        delete action;
    return true;
}

QAction *CStylePopupMenu::FindItem(int id) const {
    // Depth-first in menu order: the first match, here or in an earlier submenu, wins. Submenu
    // entries never match themselves.
    for (QAction *action : actions()) {
        if (action->data().isValid() && action->data().toInt() == id && !action->menu())
            return action;
        if (auto *sub = qobject_cast<CStylePopupMenu *>(action->menu()))
            if (QAction *found = sub->FindItem(id))
                return found;
    }
    return nullptr;
}

void CStylePopupMenu::SetItemChecked(int id, bool checked) {
    if (QAction *action = FindItem(id)) {
        // Unknown ids are ignored; a found item becomes checkable so that it can show the mark.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void CStylePopupMenu::SetItemEnabled(int id, bool enabled) {
    if (QAction *action = FindItem(id))
        action->setEnabled(enabled);
}

MenuLookColors ReadSkinMenuColors() {
    MenuLookColors colors;
    const CComponentInfo *c = FindLookComponent(QStringLiteral("menuLook"));
    // Without the component every colour stays invalid, so Background and Text fall back to the
    // palette.
    if (!c)
        return colors;
    ReadColor(*c, "backgroundColor", colors.background);
    ReadColor(*c, "textColor", colors.text);
    ReadColor(*c, "disabledTextColor", colors.disabledText);
    ReadColor(*c, "highlightBackgroundColor", colors.selectionFill);
    ReadColor(*c, "highlightBorderColor", colors.selectionFrame);
    ReadColor(*c, "highlightTextColor", colors.selectionText);
    ReadColor(*c, "fillColor", colors.iconColumn);
    ReadColor(*c, "splitColor", colors.separator);
    ReadColor(*c, "splitLightColor", colors.separatorLight);
    ReadColor(*c, "borderColor", colors.frame);
    return colors;
}

std::optional<QPalette> ReadSkinDialogPalette() {
    const CComponentInfo *c = FindLookComponent(QStringLiteral("dialogLook"));
    if (!c)
        return std::nullopt;
    struct Role {
        const char *key;
        std::initializer_list<QPalette::ColorRole> roles;
    };
    const Role roles[] = {
        {"backgroundColor", {QPalette::Window, QPalette::Button}},
        {"fillColor", {QPalette::Base}},
        {"backgroundColorOdd", {QPalette::AlternateBase}},
        {"textColor", {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}},
        {"highlightBackgroundColor", {QPalette::Highlight}},
        {"highlightTextColor", {QPalette::HighlightedText}},
        {"linkColor", {QPalette::Link}},
        {"defaultTextColor", {QPalette::PlaceholderText}},
        {"borderColor", {QPalette::Mid, QPalette::Dark}},
        {"lightColor", {QPalette::Light, QPalette::Midlight}},
        {"shadowColor", {QPalette::Shadow}},
    };
    // Starts from the standard palette, so roles without a skin key keep the style's colours.
    QPalette palette = QApplication::style()->standardPalette();
    for (const Role &role : roles) {
        QColor color;
        ReadColor(*c, role.key, color);
        if (color.isValid())
            for (QPalette::ColorRole r : role.roles)
                palette.setColor(r, color);
    }
    QColor disabled;
    ReadColor(*c, "disabledTextColor", disabled);
    // The disabled colour goes only to the Disabled group of the three text roles.
    if (disabled.isValid())
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, r, disabled);
    return palette;
}

void ApplySkinLook() {
    CStyleMenuLook *look = InstallPopupMenuLook();
    const MenuLookColors colors = ReadSkinMenuColors();
    look->SetColors(colors);
    // Without a "dialogLook" component the look's standard palette is used.
    QPalette palette = ReadSkinDialogPalette().value_or(look->standardPalette());
    // Tool tips take the menu's colours; the tip label reads them from its
    // own palette.
    const QColor tipBase =
        colors.background.isValid() ? colors.background : palette.color(QPalette::ToolTipBase);
    const QColor tipText =
        colors.text.isValid() ? colors.text : palette.color(QPalette::ToolTipText);
    palette.setColor(QPalette::ToolTipBase, tipBase);
    palette.setColor(QPalette::ToolTipText, tipText);
    QApplication::setPalette(palette);
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, tipBase);
    tip.setColor(QPalette::ToolTipText, tipText);
    // Window and WindowText get the tip colours too, so the tip matches whichever of these roles
    // it paints with.
    tip.setColor(QPalette::Window, tipBase);
    tip.setColor(QPalette::WindowText, tipText);
    QToolTip::setPalette(tip);
}
