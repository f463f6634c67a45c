#pragma once
// The skin catalogue (the skin folders that hold a "skin.ini"), the choice of
// the skin at start-up, skin switching and the hue change. The configuration
// is not known here: the caller passes the configured skin name and angle,
// and SkinEventHooks tell the configuration and the listening windows what
// changed. User-interface thread only.

#include "skin/layoutvalues.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct CSkinInfo {
    QString name;  // folder name: what the configuration stores and LoadSkin takes
    QString title = QStringLiteral("未命名风格");
    QString version;
    QString preview;     // full path, or empty
    QString previewBig;  // full path, or empty
    ColorRef baseColor = kNoColor;
    QString author;
    QString date;
    QString copyright;
    bool isDefault = false;
    int liveSkin = kUnset;
};

// Every subfolder of skinsDir (default SkinsRoot()) with a "skin.ini", the
// default skin first, then by folder name (ordinal, stable). Only the first
// skin in listing order that says default=true is marked default.
std::vector<CSkinInfo> LoadSkinCatalog(const QString &skinsDir = QString());
// Reads one "skin.ini" (section "skin"); false when the file is missing.
bool ReadSkinInfo(const QString &skinFolder, CSkinInfo &info);

// The entry named exactly configuredName (case-sensitive), else the first
// entry, else none.
std::optional<CSkinInfo> ChooseSkin(const std::vector<CSkinInfo> &catalog,
                                    const QString &configuredName);

// What a skin switch or a hue change tells the rest of the program.
struct SkinEventHooks {
    std::function<void(const QString &skinName)> storeSkinName;  // configuration
    std::function<void(int angle)> storeHueAngle;                // configuration "hueAngle"
    // Player event to every listening window: code 1 skin switched, code 2
    // hue changed (value = angle). Unset: every live layout dialog of this
    // process gets the event directly.
    std::function<void(int code, int value)> broadcast;
};
void SetSkinEventHooks(SkinEventHooks hooks);

// Player event codes owned by the layout engine.
constexpr int kPlayerEventSkinChanged = 1;
constexpr int kPlayerEventHueChanged = 2;

// Start-up: sets the hue, chooses the skin, loads it. Returns the chosen
// name (to be stored in the configuration), empty when the catalogue is
// empty (no skin is loaded then).
QString StartSkin(const std::vector<CSkinInfo> &catalog, const QString &configuredName,
                  int hueAngle);

// Ignored (false) for an index out of range; otherwise loads the entry,
// stores its name and broadcasts code 1.
bool SwitchSkin(const std::vector<CSkinInfo> &catalog, int index);

// Sets the angle, re-tints the skin images (restores them for 0),
// recomputes the layouts' background colours, stores the angle and
// broadcasts code 2.
void SetHue(int angle);
