#include "skin/stylepopupmenu.h"

#include "skin/skinimage.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

const QColor kSelectionFrame(0x31, 0x6A, 0xC5);
const QColor kSelectionFill(0xC1, 0xD2, 0xEE);
const QColor kIconColumnFill(0xC0, 0xC0, 0xC0);
const QColor kSeparatorLine(0xDD, 0xDD, 0xDD);
const QColor kFrame(0x80, 0x80, 0x80);
const char kSideImageProperty[] = "qvMenuSideImage";
constexpr int kCheckMarkBitmap = 135;

QImage SideImageOf(const QWidget *widget) {
    return widget ? widget->property(kSideImageProperty).value<QImage>() : QImage();
}

void DrawCheckMark(QPainter &p, const QRect &column, const QColor &color) {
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

// The menu's background and its side image, which stands at the bottom of
// the left margin inside the frame.
void PaintPanel(QPainter &painter, const QRect &menuRect, const QPalette &palette,
                const QWidget *widget) {
    painter.fillRect(menuRect, palette.color(QPalette::Window));
    const QImage side = SideImageOf(widget);
    if (side.isNull())
        return;
    const QRect r = menuRect.adjusted(1, 1, -1, -1);
    const int h = std::min(side.height(), r.height());
    painter.drawImage(QRect(r.left(), r.bottom() + 1 - h, side.width(), h), side,
                      QRect(0, side.height() - h, side.width(), h));
}

}  // namespace

CStyleMenuLook::CStyleMenuLook(QStyle *base) : QProxyStyle(base) {}

QFont CStyleMenuLook::MenuFont() {
    if (const QFont *font = GetFont(QStringLiteral("新宋体"), 12, false, false, false))
        return *font;
    return QFont();
}

QSize CStyleMenuLook::ItemSize(const QString &text, const QSize &iconSize, bool separator) {
    if (separator)
        return QSize(kIconColumn + kTextGap, kSeparatorHeight);
    const QFontMetrics metrics(MenuFont());
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? text : text.left(tab);
    const QString shortcut = tab < 0 ? QString() : text.mid(tab + 1);
    int width = kIconColumn + metrics.horizontalAdvance(caption) + kShortcutRight + kTextGap;
    if (!shortcut.isEmpty())
        width += metrics.horizontalAdvance(shortcut) + kShortcutRight;
    const int height = std::max(metrics.height() + 4, iconSize.height() + 4);
    return QSize(width, height);
}

void CStyleMenuLook::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        menu->setFont(MenuFont());
        const QImage side = SideImageOf(menu);
        menu->setContentsMargins(side.isNull() ? 0 : side.width(), 0, 0, 0);
    }
}

int CStyleMenuLook::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const {
    switch (metric) {
        case PM_MenuPanelWidth:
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
    if (!item)
        return size;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    const QSize icon(16, 16);
    QSize result = ItemSize(item->text, icon, separator);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        result.rwidth() += kShortcutRight;
    return result;
}

void CStyleMenuLook::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const {
    if (element == PE_FrameMenu) {
        painter->save();
        painter->setPen(kFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    if (element == PE_PanelMenu) {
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
    QPainter &p = *painter;
    const QRect rect = item->rect;
    const bool hasSide = !SideImageOf(widget).isNull();
    const QRect column(rect.left(), rect.top(), kIconColumn, rect.height());
    p.save();
    p.fillRect(rect, item->palette.color(QPalette::Window));
    if (!hasSide)
        p.fillRect(column, kIconColumnFill);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const int y = rect.top() + (rect.height() - 2) / 2;
        const int left = rect.left() + kIconColumn + kTextGap;
        p.setPen(kSeparatorLine);
        p.drawLine(left, y, rect.right(), y);
        p.setPen(Qt::white);
        p.drawLine(left, y + 1, rect.right(), y + 1);
        p.restore();
        return;
    }
    const bool enabled = item->state & State_Enabled;
    const bool selected = enabled && (item->state & State_Selected);
    if (selected) {
        p.setPen(kSelectionFrame);
        p.setBrush(kSelectionFill);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::NoBrush);
    }
    if (!item->icon.isNull()) {
        const QPixmap pixmap =
            item->icon.pixmap(QSize(16, 16), enabled ? QIcon::Normal : QIcon::Disabled);
        const QRect r(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
        p.drawPixmap(r.translated(column.center() - r.center()).topLeft(), pixmap);
        if (selected) {
            p.setPen(kSelectionFrame);
            p.drawRect(column.adjusted(0, 0, -1, -1));
        }
    } else if (item->checked) {
        DrawCheckMark(p, column,
                      enabled ? item->palette.color(QPalette::WindowText) : QColor(Qt::gray));
    }
    const QColor text =
        enabled ? item->palette.color(QPalette::WindowText) : QColor(0x80, 0x80, 0x80);
    p.setPen(text);
    p.setFont(item->font);
    const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? item->text : item->text.left(tab);
    const QRect textRect = rect.adjusted(kIconColumn + kTextGap, 0, -kShortcutRight, 0);
    p.drawText(textRect,
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
               caption);
    if (tab >= 0)
        p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   item->text.mid(tab + 1));
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int x = rect.right() - 8, y = rect.center().y();
        QPolygon arrow;
        arrow << QPoint(x - 2, y - 4) << QPoint(x + 2, y) << QPoint(x - 2, y + 4);
        p.setBrush(text);
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    }
    p.restore();
}

CStyleMenuLook *InstallPopupMenuLook() {
    static QPointer<CStyleMenuLook> installed;
    if (installed && QApplication::style() == installed)
        return installed;
    auto *look = new CStyleMenuLook(QStyleFactory::create(QApplication::style()->name()));
    QApplication::setStyle(look);  // the application owns the style
    installed = look;
    return look;
}

CStylePopupMenu::CStylePopupMenu(QWidget *parent) : QMenu(parent) {
    connect(this, &QMenu::triggered, this, [this](QAction *action) {
        // Qt passes a submenu's choice up to the top menu, which reports it
        // (once: the submenus themselves stay quiet).
        if (action->data().isValid() && TopMenu() == this)
            emit commandChosen(action->data().toInt());
    });
}

CStylePopupMenu *CStylePopupMenu::TopMenu() {
    CStylePopupMenu *top = this;
    while (auto *parentMenu = qobject_cast<CStylePopupMenu *>(top->parent()))
        top = parentMenu;
    return top;
}

void CStylePopupMenu::Build(const std::vector<MenuItemInfo> &items) {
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
    m_normalIcons = normal;
    m_disabledIcons = disabled;
}

void CStylePopupMenu::SetSideImage(const QImage &image) {
    setProperty(kSideImageProperty, image);
    setContentsMargins(image.isNull() ? 0 : image.width(), 0, 0, 0);
}

QIcon CStylePopupMenu::IconFor(int index) const {
    if (index < 0 || !m_normalIcons || index >= int(m_normalIcons->size()))
        return QIcon();
    QIcon icon(QPixmap::fromImage((*m_normalIcons)[size_t(index)]));
    if (m_disabledIcons && index < int(m_disabledIcons->size()))
        icon.addPixmap(QPixmap::fromImage((*m_disabledIcons)[size_t(index)]), QIcon::Disabled);
    return icon;
}

QAction *CStylePopupMenu::AppendItem(const QString &text, int id, int iconIndex, bool enabled,
                                     bool checked) {
    QAction *action = addAction(IconFor(iconIndex), text);
    action->setData(id);
    action->setEnabled(enabled);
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
    if (position < 0 || position >= list.size())
        return false;
    QAction *action = list[position];
    removeAction(action);
    if (action->parent() == this)
        delete action;
    return true;
}

QAction *CStylePopupMenu::FindItem(int id) const {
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
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void CStylePopupMenu::SetItemEnabled(int id, bool enabled) {
    if (QAction *action = FindItem(id))
        action->setEnabled(enabled);
}
