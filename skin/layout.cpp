/*
 * Reads skin layout documents into a process-wide registry keyed by layout id, then resolves style
 * references. LoadSkin clears the registry and image cache and runs LoadSkinFolder over the common
 * folder and then the named skin. Each folder's XML files are read in name order, with style items
 * going into a local StyleRegistry and layouts into g_layouts. FoldStyles then merges those styles
 * into components. DocumentContext carries the parser, folder and file title through the
 * per-document readers. ComputeItemRect turns an item's anchors and alignment into a rectangle
 * inside its parent.
 */
#include "skin/layout.h"

#include "platform/apppaths.h"
#include "platform/messagebox.h"
#include "skin/hue.h"
#include "skin/skinimage.h"
#include "xml/xmlparser.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Owns every layout. A later document with the same id replaces the record, and std::map iteration
// gives LayoutIds its ascending order.
std::map<int, std::unique_ptr<CLayoutInfo>> g_layouts;
QString g_skinsRoot;
// Filled by the last FoldStyles call and cleared at its start.
QStringList g_unresolvedStyles;

void DefaultLoadFailure(const QString &) {
    ShowMessage(QStringLiteral("加载XML资源失败。-_-//"), QString(), MessageIcon::Information);
    std::exit(-1);
}

SkinLoadFailureHandler &FailureHandler() {
    // A function-local static, so the default is in place before any load;
    // SetSkinLoadFailureHandler assigns through the returned reference.
    static SkinLoadFailureHandler handler = DefaultLoadFailure;
    return handler;
}

// One document being read: its folder (for paths) and file title (for style
// names).
struct DocumentContext {
    CXmlParser *xml;
    QString folder;
    QString fileTitle;

    QString Attr(XmlNode node, const char *name) const {
        return CXmlParser::GetAttribute(node, QLatin1String(name));
    }
    int IntAttr(XmlNode node, const char *name) const { return ParseLayoutInt(Attr(node, name)); }
    bool BoolAttr(XmlNode node, const char *name, bool def = false) const {
        return ParseLayoutBool(Attr(node, name), def);
    }
    // Empty text gives an empty path rather than the bare folder. Backslashes become slashes and
    // the text is appended to folder, which LoadSkinFolder ends with '/'. For example, img\bg.png
    // gives folder + img/bg.png.
    QString PathAttr(XmlNode node, const char *name) const {
        const QString text = Attr(node, name);
        if (text.isEmpty())
            return QString();
        QString relative = text;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return folder + relative;
    }
    void ReadGeometry(XmlNode node, CItemGeometry &g) const {
        g.left = IntAttr(node, "left");
        g.top = IntAttr(node, "top");
        g.right = IntAttr(node, "right");
        g.bottom = IntAttr(node, "bottom");
        g.width = IntAttr(node, "width");
        g.height = IntAttr(node, "height");
        g.align = ParseLayoutAlign(Attr(node, "align"));
        g.valign = ParseLayoutAlign(Attr(node, "valign"));
    }
    // The colour is tinted by the hue that is current at load time, and its untinted value is not
    // kept, so RetintLayoutColors cannot redo it. Background items keep both values.
    CResourceInfo ReadResource(XmlNode node) const {
        CResourceInfo r;
        ReadGeometry(node, r);
        r.id = Attr(node, "id");
        r.path = PathAttr(node, "path");
        r.color = TintColor(ParseLayoutColor(Attr(node, "color")));
        r.persist = BoolAttr(node, "persist");
        return r;
    }
    // `prop` and `resource` children of node into the maps, in document
    // order (a later id replaces an earlier one).
    void ReadMaps(XmlNode node, PropertyMap &props, ResourceMap &resources) const {
        XmlNodeListPtr children = xml->SelectNodes(node, QStringLiteral("prop|resource"));
        for (int i = 0; children && i < children->length(); ++i) {
            XmlNode child = children->item(i);
            if (CXmlParser::GetNodeName(child) == QLatin1String("prop")) {
                props.insert(Attr(child, "id"), Attr(child, "value"));
            } else {
                CResourceInfo r = ReadResource(child);
                resources.insert(r.id, r);
            }
        }
    }
    // Splits on spaces and skips empty pieces. A piece with no dot is qualified with this
    // document's title. With title main, a ref of "a  skin.b" gives main.a and skin.b.
    QStringList ResolveStyleRefs(const QString &ref) const {
        QStringList names;
        for (const QString &piece : ref.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            names << (piece.contains(QLatin1Char('.')) ? piece
                                                       : fileTitle + QLatin1Char('.') + piece);
        return names;
    }
};

// Keeps ids unique within a layout. A repeated id overwrites the earlier entry in its original
// slot, so position follows the first occurrence while content follows the last.
void AddComponent(std::vector<CComponentInfo> &list, CComponentInfo component) {
    for (CComponentInfo &existing : list) {
        if (existing.id == component.id) {
            existing = std::move(component);
            return;
        }
    }
    list.push_back(std::move(component));
}

void ReadComponent(const DocumentContext &doc, XmlNode node, std::vector<CComponentInfo> &list) {
    CComponentInfo c;
    doc.ReadGeometry(node, c);
    c.id = doc.Attr(node, "id");
    c.display = doc.Attr(node, "display");
    c.disabled = doc.BoolAttr(node, "disabled");
    c.checkbox = doc.BoolAttr(node, "checkbox");
    c.label = doc.BoolAttr(node, "label");
    c.link = doc.BoolAttr(node, "link");
    c.checked = doc.BoolAttr(node, "checked");
    c.cursor = doc.Attr(node, "cursor");
    c.tip = doc.Attr(node, "tip");
    c.checkedTip = doc.Attr(node, "checkedTip");
    doc.ReadMaps(node, c.props, c.resources);
    if (XmlNode style = doc.xml->SelectNode(node, QStringLiteral("style")))
        c.styleRefs = doc.ResolveStyleRefs(doc.Attr(style, "ref"));
    // The component is added before its nested item children, which are then read recursively into
    // the same flat list. A parent therefore precedes its descendants, and a nested item that
    // reuses the parent's id replaces it.
    AddComponent(list, std::move(c));
    XmlNodeListPtr nested = doc.xml->SelectNodes(node, QStringLiteral("item"));
    for (int i = 0; nested && i < nested->length(); ++i)
        ReadComponent(doc, nested->item(i), list);
}

// Window-level values come from the text of child elements, unlike items and components, which use
// attributes.
std::unique_ptr<CLayoutInfo> ReadLayout(const DocumentContext &doc, XmlNode node) {
    CXmlParser &xml = *doc.xml;
    auto layout = std::make_unique<CLayoutInfo>();
    CLayoutInfo &l = *layout;
    auto text = [&](const char *name) { return xml.GetChildText(node, QLatin1String(name)); };
    auto integer = [&](const char *name) { return ParseLayoutInt(text(name)); };
    auto boolean = [&](const char *name, bool def) { return ParseLayoutBool(text(name), def); };
    l.id = integer("id");
    l.title = text("title");
    l.left = integer("left");
    l.top = integer("top");
    l.align = ParseLayoutAlign(text("align"));
    l.valign = ParseLayoutAlign(text("valign"));
    l.autoAdjust = ParseLayoutAlign(text("autoAdjust"));
    l.width = std::max(0, integer("width"));  // unset is negative too
    l.height = std::max(0, integer("height"));
    l.miniWidth = integer("miniWidth");
    l.miniHeight = integer("miniHeight");
    l.maxWidth = integer("maxWidth");
    l.maxHeight = integer("maxHeight");
    l.rememberWidth = boolean("rememberWidth", false);
    l.rememberHeight = boolean("rememberHeight", true);
    l.resize = boolean("resize", false);
    l.magnetize = boolean("magnetize", false);
    l.group = integer("group");
    l.mainOfGroup = boolean("mainOfGroup", false);
    l.child = boolean("child", false);
    l.layer = boolean("layer", false);
    l.dynamicSize = boolean("dynamicSize", false);

    if (XmlNodeListPtr items = xml.SelectNodes(node, QStringLiteral("bgitems/item"))) {
        for (int i = 0; i < items->length(); ++i) {
            XmlNode item = items->item(i);
            CBackgroundItem bg;
            doc.ReadGeometry(item, bg);
            bg.path = doc.PathAttr(item, "path");
            bg.stretch = doc.BoolAttr(item, "stretch");
            bg.persist = doc.BoolAttr(item, "persist");
            bg.backgroundColor = ParseLayoutColor(doc.Attr(item, "backgroundColor"));
            // The document colour is kept next to the tinted copy so RetintLayoutColors can
            // recompute the copy after a hue change.
            bg.shiftedBackgroundColor = TintColor(bg.backgroundColor);
            l.bgItems.push_back(bg);
        }
    }
    if (XmlNodeListPtr props = xml.SelectNodes(node, QStringLiteral("props/prop"))) {
        for (int i = 0; i < props->length(); ++i)
            l.props.insert(doc.Attr(props->item(i), "id"), doc.Attr(props->item(i), "value"));
    }
    if (XmlNodeListPtr items = xml.SelectNodes(node, QStringLiteral("components/item"))) {
        for (int i = 0; i < items->length(); ++i)
            ReadComponent(doc, items->item(i), l.components);
    }
    return layout;
}

}  // namespace

namespace {
// Coordinates beyond any screen are clamped to this magnitude.
constexpr long long kMaxCoordinate = 1 << 24;
// Narrows a 64-bit result to int after clamping it to plus or minus 2^24.
int ClampCoordinate(long long v) {
    return static_cast<int>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
}
}  // namespace

QString SkinsRoot() {
    // An empty override falls back to the platform skins folder.
    return g_skinsRoot.isEmpty() ? Paths().skinsDir : g_skinsRoot;
}

void SetSkinsRoot(const QString &dir) {
    // Stored with a trailing slash so LoadSkin can append folder names directly; an empty dir
    // clears the override.
    g_skinsRoot = dir.isEmpty() ? QString() : WithTrailingSlash(dir);
}

SkinLoadFailureHandler SetSkinLoadFailureHandler(SkinLoadFailureHandler handler) {
    SkinLoadFailureHandler old = FailureHandler();
    // A null handler restores the default, so there is always something to call. The previous
    // handler is returned so a caller can put it back.
    FailureHandler() = handler ? std::move(handler) : SkinLoadFailureHandler(DefaultLoadFailure);
    return old;
}

bool LoadSkinFolder(const QString &folder, StyleRegistry &styles) {
    const QDir dir(folder);
    // A missing folder counts as success and contributes nothing.
    if (!dir.exists())
        return true;
    // Sorted by name so that a skin defining one id twice behaves the same
    // on every file system.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // Only files ending in .xml, in any letter case, are read.
        if (file.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
            continue;
        CXmlParser xml;
        if (!xml.LoadFile(file.absoluteFilePath())) {
            // The handler runs before returning false, and the default handler never returns.
            // Layouts from files read earlier stay registered.
            FailureHandler()(file.absoluteFilePath());
            return false;
        }
        const QString name = file.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // The file title is the name up to the last dot. For example, skin.main.xml gives
        // skin.main, and its styles register as skin.main.<id>.
        DocumentContext doc{&xml, WithTrailingSlash(folder), dot >= 0 ? name.left(dot) : name};

        if (XmlNodeListPtr sections = xml.SelectNodes(QStringLiteral("//layouts/style"))) {
            for (int s = 0; s < sections->length(); ++s) {
                XmlNodeListPtr items = xml.SelectNodes(sections->item(s), QStringLiteral("item"));
                for (int i = 0; items && i < items->length(); ++i) {
                    CStyleInfo style;
                    style.id = doc.Attr(items->item(i), "id");
                    doc.ReadMaps(items->item(i), style.props, style.resources);
                    // QHash::insert replaces existing entries. Because common is loaded first, a
                    // skin-folder style with the same full name overrides the common one.
                    styles.insert(doc.fileTitle + QLatin1Char('.') + style.id, style);
                }
            }
        }
        if (XmlNodeListPtr layouts = xml.SelectNodes(QStringLiteral("//layouts/layout"))) {
            for (int i = 0; i < layouts->length(); ++i) {
                std::unique_ptr<CLayoutInfo> layout = ReadLayout(doc, layouts->item(i));
                const int id = layout->id;
                // Replaces any layout with the same id, including one read from common or from an
                // earlier file.
                g_layouts[id] = std::move(layout);
            }
        }
    }
    return true;
}

void FoldStyles(const StyleRegistry &styles) {
    g_unresolvedStyles.clear();
    for (auto &entry : g_layouts) {
        for (CComponentInfo &c : entry.second->components) {
            if (c.styleRefs.isEmpty())
                continue;
            // The component's own maps are moved aside so the styles can be laid down first and
            // the component's own values re-applied on top.
            PropertyMap ownProps;
            ResourceMap ownResources;
            ownProps.swap(c.props);
            ownResources.swap(c.resources);
            // Styles apply in ref order, each overwriting keys set by the ones before it. Example:
            // with refs a b, where a sets color=red and b sets color=blue, the result is blue. If
            // the component itself sets color=green, the result is green.
            for (const QString &name : c.styleRefs) {
                auto it = styles.constFind(name);
                if (it == styles.constEnd()) {
                    g_unresolvedStyles
                        << QStringLiteral("%1:%2:%3").arg(entry.first).arg(c.id, name);
                    continue;
                }
                for (auto r = it->resources.cbegin(); r != it->resources.cend(); ++r)
                    c.resources.insert(r.key(), r.value());
                for (auto p = it->props.cbegin(); p != it->props.cend(); ++p)
                    c.props.insert(p.key(), p.value());
            }
            // The component's own values win over every style.
            for (auto r = ownResources.cbegin(); r != ownResources.cend(); ++r)
                c.resources.insert(r.key(), r.value());
            for (auto p = ownProps.cbegin(); p != ownProps.cend(); ++p)
                c.props.insert(p.key(), p.value());
        }
    }
}

QStringList UnresolvedStyleRefs() {
    return g_unresolvedStyles;
}

bool LoadSkin(const QString &skinFolderName) {
    ClearLayouts();
    ClearSkinImageCache();
    StyleRegistry styles;
    const QString root = SkinsRoot();
    // The named skin is loaded only if common succeeded; an empty name loads common alone.
    bool ok = LoadSkinFolder(root + QStringLiteral("common/"), styles);
    if (ok && !skinFolderName.isEmpty())
        ok = LoadSkinFolder(root + skinFolderName + QLatin1Char('/'), styles);
    // Folding runs even after a failed load, over whatever was read.
    FoldStyles(styles);
    return ok;
}

CLayoutInfo *FindLayout(int id) {
    auto it = g_layouts.find(id);
    return it == g_layouts.end() ? nullptr : it->second.get();
}

CComponentInfo *FindComponent(CLayoutInfo *layout, const QString &id) {
    if (!layout)
        return nullptr;
    for (CComponentInfo &c : layout->components) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

std::vector<int> LayoutIds() {
    std::vector<int> ids;
    ids.reserve(g_layouts.size());
    for (const auto &entry : g_layouts)
        ids.push_back(entry.first);
    return ids;
}

void RetintLayoutColors() {
    for (auto &entry : g_layouts) {
        for (CBackgroundItem &bg : entry.second->bgItems)
            bg.shiftedBackgroundColor = TintColor(bg.backgroundColor);
    }
}

void ClearLayouts() {
    g_layouts.clear();
}

QRect ComputeItemRect(int parentWidth, int parentHeight, CItemGeometry &item, int defaultWidth,
                      int defaultHeight) {
    // Alignment results are stored in the item so later calls see them.
    // Offsets derived from `right` or `bottom` are not stored: the item stays
    // anchored to that edge when the parent is resized. The arithmetic is
    // done in 64 bits and clamped, so absurd document values cannot overflow.
    const long long w = item.width > 0 ? item.width : defaultWidth;
    const long long h = item.height > 0 ? item.height : defaultHeight;
    // Alignment overrides left and top. Example: a parent 200 wide and an item width of 50 with
    // center alignment gives left 75.
    if (item.align == kAlignLeft)
        item.left = 0;
    else if (item.align == kAlignCenter)
        item.left = ClampCoordinate((parentWidth - w) / 2);
    else if (item.align == kAlignRight)
        item.left = ClampCoordinate(parentWidth - w);
    if (item.valign == kAlignTop)
        item.top = 0;
    else if (item.valign == kAlignMiddle)
        item.top = ClampCoordinate((parentHeight - h) / 2);
    else if (item.valign == kAlignBottom)
        item.top = ClampCoordinate(parentHeight - h);

    // When start is set, the span runs to extent - end if end is set, otherwise to start + size.
    // When only end is set, the span ends at extent - end and reaches size back. When neither is
    // set, it sits at 0. In a 200-wide parent with width 50: right 10 alone gives 140..190, and
    // left 10 with right 10 gives 10..190, ignoring width.
    auto span = [](int start, int end, long long size, long long extent, long long &a,
                   long long &b) {
        if (start != kUnset) {
            a = start;
            b = end != kUnset ? extent - end : start + size;
        } else if (end != kUnset) {
            b = extent - end;
            a = b - size;
        } else {
            a = 0;
            b = size;
        }
    };
    long long x1, x2, y1, y2;
    span(item.left, item.right, w, parentWidth, x1, x2);
    span(item.top, item.bottom, h, parentHeight, y1, y2);
    // QRect takes inclusive corners, hence the -1: a span of 75..125 ends at right 124.
    return QRect(QPoint(ClampCoordinate(x1), ClampCoordinate(y1)),
                 QPoint(ClampCoordinate(x2) - 1, ClampCoordinate(y2) - 1));
}
