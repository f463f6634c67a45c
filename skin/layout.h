#pragma once
// The layout documents of a skin: typed records for `layout`, its background
// items and components, style items and resources, the process-wide layout
// registry, LoadSkin (the shared "common" folder, then the skin) with style
// folding, and the item geometry rule.
//
// Everything here runs on the user-interface thread; the registry is not
// locked. Layout records belong to the registry: pointers returned by
// FindLayout stay valid until the next LoadSkin.

#include "skin/layoutvalues.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Geometry shared by background items, components, resources and windows.
// ComputeItemRect writes the computed left and top back.
struct CItemGeometry {
    int left = kUnset;
    int top = kUnset;
    int right = kUnset;
    int bottom = kUnset;
    int width = kUnset;
    int height = kUnset;
    int align = kUnset;
    int valign = kUnset;
};

struct CResourceInfo : CItemGeometry {
    QString id;
    QString path;               // full path (skin folder + document text), or empty
    ColorRef color = kNoColor;  // tinted once when the document was loaded
    bool persist = false;
};

using PropertyMap = QHash<QString, QString>;
using ResourceMap = QHash<QString, CResourceInfo>;

struct CStyleInfo {
    QString id;  // registered as "<file title>.<id>"
    PropertyMap props;
    ResourceMap resources;
};

struct CBackgroundItem : CItemGeometry {
    QString path;  // full path, or empty
    bool stretch = false;
    bool persist = false;                        // persistent image cache, never hue-shifted
    ColorRef backgroundColor = kNoColor;         // as the document gives it
    ColorRef shiftedBackgroundColor = kNoColor;  // tinted by the current hue
};

struct CComponentInfo : CItemGeometry {
    QString id;
    QString display;
    bool disabled = false;
    bool checkbox = false;
    bool label = false;
    bool link = false;
    bool checked = false;
    QString cursor;
    QString tip;
    QString checkedTip;
    PropertyMap props;
    ResourceMap resources;
    QStringList styleRefs;  // full style names, in `ref` order

    // Hidden exactly for "none" or "NONE".
    bool IsHidden() const {
        return display == QLatin1String("none") || display == QLatin1String("NONE");
    }
};

struct CLayoutInfo : CItemGeometry {
    int id = kUnset;
    QString title;
    int autoAdjust = kUnset;
    int miniWidth = kUnset;
    int miniHeight = kUnset;
    int maxWidth = kUnset;
    int maxHeight = kUnset;
    bool rememberWidth = false;
    bool rememberHeight = true;
    bool resize = false;
    bool magnetize = false;
    int group = kUnset;
    bool mainOfGroup = false;
    bool child = false;
    bool layer = false;
    bool dynamicSize = false;
    std::vector<CBackgroundItem> bgItems;  // document order
    PropertyMap props;
    std::vector<CComponentInfo> components;  // document order, nesting flattened

    // Initial size (negative values become 0 when read).
    int InitialWidth() const { return width > 0 ? width : 0; }
    int InitialHeight() const { return height > 0 ? height : 0; }
};

// The folder that holds the skin folders and "common" (Paths().skinsDir
// unless set; tests and tools point it elsewhere). Ends with '/'.
QString SkinsRoot();
void SetSkinsRoot(const QString &dir);

// Frees every layout, clears the skin image cache, loads "common" and then
// the named folder, folds styles into components. A missing or empty folder
// contributes nothing. A document that does not load is fatal (see
// SetSkinLoadFailureHandler); when the handler returns, LoadSkin returns
// false and the registry holds what was read before the broken file.
bool LoadSkin(const QString &skinFolderName);

// Called with the path of a layout document that does not load. The default
// shows "加载XML资源失败。-_-//" and ends the process with exit code -1.
using SkinLoadFailureHandler = std::function<void(const QString &path)>;
SkinLoadFailureHandler SetSkinLoadFailureHandler(SkinLoadFailureHandler handler);

// Loads the documents of one folder into the layout registry and the given
// style registry (exposed for LoadSkin and its tests).
using StyleRegistry = QHash<QString, CStyleInfo>;
bool LoadSkinFolder(const QString &folder, StyleRegistry &styles);
// Folds the registered styles into every component of every layout. Style
// names that are not registered are skipped; the last fold remembers them
// (as "<layout id>:<component id>:<style>") for skin checks.
void FoldStyles(const StyleRegistry &styles);
QStringList UnresolvedStyleRefs();

CLayoutInfo *FindLayout(int id);
CComponentInfo *FindComponent(CLayoutInfo *layout, const QString &id);
// Every registered layout id, ascending.
std::vector<int> LayoutIds();
// Recomputes the hue-shifted background colours of every layout.
void RetintLayoutColors();
// Frees every layout (LoadSkin does this first).
void ClearLayouts();

// The item geometry rule, in the parent's client coordinates.
QRect ComputeItemRect(int parentWidth, int parentHeight, CItemGeometry &item, int defaultWidth,
                      int defaultHeight);
