/*
 * Builds the skin list from the [skin] section of each folder's skin.ini, picks the start-up skin
 * from it, and loads, switches or re-tints skins. A switch or hue change first stores the new
 * value through the hooks in g_hooks, which SetSkinEventHooks replaces as a whole, and then
 * broadcasts a player event. With no broadcast hook, every live layout dialog is told directly.
 */
#include "skin/skincatalog.h"
#include "platform/regularfile.h"

#include "platform/apppaths.h"
#include "skin/abstractmusiceventdialog.h"
#include "skin/hue.h"
#include "skin/layout.h"
#include "skin/skinimage.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

SkinEventHooks g_hooks;

// Only the first 64 KiB of a skin.ini are read; anything beyond is ignored.
constexpr qint64 kMaxIniBytes = 64LL * 1024;
constexpr int kMaxIniValueChars = 260;

// The key=value pairs of section [skin]; keys compared ignoring case.
QHash<QString, QString> ReadSkinSection(const QString &path, bool *ok) {
    QHash<QString, QString> values;
    QFile file;
    *ok = OpenRegularFile(file, path);
    if (!*ok)
        return values;
    const QByteArray bytes = file.read(kMaxIniBytes);
    QString text;
    // A UTF-16LE byte-order mark selects UTF-16LE decoding; otherwise the bytes are read as UTF-8,
    // with a UTF-8 byte-order mark dropped.
    if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    else
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    bool inSkin = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        // Every section header switches the state, so pairs before the first header or in any
        // other section are skipped.
        if (line.startsWith(QLatin1Char('['))) {
            inSkin = line.compare(QLatin1String("[skin]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 drops lines without '=' and lines whose key would be empty.
        if (!inSkin || eq <= 0)
            continue;
        // Keys are stored lower-cased, so a later duplicate key replaces an earlier one; values
        // are cut to kMaxIniValueChars characters.
        values.insert(line.left(eq).trimmed().toLower(),
                      line.mid(eq + 1).trimmed().left(kMaxIniValueChars));
    }
    return values;
}

void Broadcast(int code, int value) {
    if (g_hooks.broadcast)
        g_hooks.broadcast(code, value);
    else
        CAbstractMusicEventDialog::BroadcastToAll(code, value);
}

}  // namespace

bool ReadSkinInfo(const QString &skinFolder, CSkinInfo &info) {
    const QString folder = WithTrailingSlash(skinFolder);
    bool ok = false;
    const QHash<QString, QString> v = ReadSkinSection(folder + QStringLiteral("skin.ini"), &ok);
    if (!ok)
        return false;
    auto text = [&](const char *key) { return v.value(QLatin1String(key)); };
    auto path = [&](const char *key) {
        const QString value = text(key);
        // Paths from the file get forward slashes and the skin folder in front, e.g. "img\pre.png"
        // becomes folder + "img/pre.png".
        return value.isEmpty()
                   ? QString()
                   : folder + QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    // An empty or missing title keeps whatever title info already holds.
    if (!text("title").isEmpty())
        info.title = text("title");
    info.version = text("version");
    info.preview = path("preview");
    info.previewBig = path("previewbig");
    info.baseColor = ParseLayoutColor(text("basecolor"));
    info.author = text("author");
    info.date = text("date");
    info.copyright = text("copyright");
    info.isDefault = ParseLayoutBool(text("default"), false);
    const int live = ParseLayoutInt(text("liveskin"));
    // Negative values, kUnset among them, are stored as kUnset.
    info.liveSkin = live >= 0 ? live : kUnset;
    return true;
}

std::vector<CSkinInfo> LoadSkinCatalog(const QString &skinsDir) {
    const QString root = skinsDir.isEmpty() ? SkinsRoot() : WithTrailingSlash(skinsDir);
    std::vector<CSkinInfo> catalog;
    bool defaultSeen = false;
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : folders) {
        CSkinInfo info;
        info.name = name;
        if (!ReadSkinInfo(root + name, info))
            continue;
        // Only the first default in folder listing order keeps the flag, so at most one entry is
        // default.
        if (info.isDefault && defaultSeen)
            info.isDefault = false;
        defaultSeen = defaultSeen || info.isDefault;
        catalog.push_back(info);
    }
    // The default skin moves to the front and the rest follow in case-sensitive ordinal order,
    // e.g. "Blue" and a default "aqua" give "aqua", "Blue".
    std::stable_sort(catalog.begin(), catalog.end(), [](const CSkinInfo &a, const CSkinInfo &b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return catalog;
}

std::optional<CSkinInfo> ChooseSkin(const std::vector<CSkinInfo> &catalog,
                                    const QString &configuredName) {
    for (const CSkinInfo &info : catalog) {
        if (info.name == configuredName)
            return info;
    }
    if (catalog.empty())
        return std::nullopt;
    return catalog.front();
}

void SetSkinEventHooks(SkinEventHooks hooks) {
    g_hooks = std::move(hooks);
}

QString StartSkin(const std::vector<CSkinInfo> &catalog, const QString &configuredName,
                  int hueAngle) {
    // The angle is set even when the catalogue is empty and nothing is loaded.
    SetHueAngle(hueAngle);
    const std::optional<CSkinInfo> chosen = ChooseSkin(catalog, configuredName);
    if (!chosen)
        return QString();
    LoadSkin(chosen->name);
    return chosen->name;
}

bool SwitchSkin(const std::vector<CSkinInfo> &catalog, int index) {
    if (index < 0 || index >= static_cast<int>(catalog.size()))
        return false;
    const QString name = catalog[size_t(index)].name;
    // A failed load returns false before anything is stored or broadcast.
    if (!LoadSkin(name))
        return false;
    if (g_hooks.storeSkinName)
        g_hooks.storeSkinName(name);
    Broadcast(kPlayerEventSkinChanged, 0);
    return true;
}

void SetHue(int angle) {
    // Images and layout colours are re-tinted before the angle is stored and code 2 is broadcast,
    // so windows reacting to the event already find the new colours.
    SetHueAngle(angle);
    RetintSkinImages();
    RetintLayoutColors();
    if (g_hooks.storeHueAngle)
        g_hooks.storeHueAngle(angle);
    Broadcast(kPlayerEventHueChanged, angle);
}
