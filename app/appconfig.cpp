/*
 * Maps the fields of AppConfig onto three XML settings files through static key tables. Each table
 * entry names a group, a key, a member pointer and the value a missing key reads as. LoadKeys and
 * ReadKey walk a table to fill the record, and SaveKeys and ValueText walk the same table to
 * rebuild a whole document. A file that fails to load is set aside, or else listed in
 * m_protectedFiles so that later saves skip it. The lyric getters and setters choose between the
 * installed skin style and the stored values through lrcCustomStyle. global.ini is parsed once per
 * process into GlobalSettings.
 */
#include "app/appconfig.h"

#include "platform/damagedfile.h"
#include "platform/messagebox.h"
#include "platform/regularfile.h"
#include "xml/xmlparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <variant>

namespace {

// Passed to CreateDocument for every saved file.
const char kDeclaration[] = "version='1.0'";
// Lives in configDir; the login file lives in userDataDir, and the per-user file lives in an
// account folder or configDir.
const char kSharedFile[] = "config.xml";
const char kLoginFile[] = "loginConfig.xml";
const char kPerUserFile[] = "perUserConfig.xml";

// One key of a configuration file: where it lives, how it is typed, the
// value a missing key reads as, and the record field it fills. The tables
// below are in the order the files are written.
using StringField = QString AppConfig::*;
using IntField = int AppConfig::*;
using RectField = ConfigRect AppConfig::*;
// Index into AppConfig::eqValues; SharedKeys only creates bands 0 to 9, matching the array's ten
// entries.
struct FloatField {
    int band;
};
using Field = std::variant<StringField, IntField, RectField, FloatField>;

struct KeyInfo {
    const char *group;
    QString key;
    Field field;
    int intDefault = 0;            // for integer keys
    const char *textDefault = "";  // for string keys (nullptr: keep current)
};

// Str, Int and Rect fill only the KeyInfo default that their field kind uses.
KeyInfo Str(const char *group, const char *key, StringField f, const char *dflt = "") {
    return {group, key, f, 0, dflt};
}
KeyInfo Int(const char *group, const char *key, IntField f, int dflt) {
    return {group, key, f, dflt, ""};
}
KeyInfo Rect(const char *group, const char *key, RectField f) {
    return {group, key, f, 0, ""};
}

// Built once on first use. SaveKeys opens a new group element whenever the group name changes, so
// the keys of one group must stay next to each other to give one element per group.
const std::vector<KeyInfo> &SharedKeys() {
    static const std::vector<KeyInfo> keys = [] {
        std::vector<KeyInfo> k = {
            Str("main", "skin", &AppConfig::skin),
            // A missing alpha reads as opaque: alpha 0 would hide every window.
            Int("main", "transparent", &AppConfig::transparent, 255),
            Int("main", "onTop", &AppConfig::onTop, 0),
            Int("main", "miniMode", &AppConfig::miniMode, 0),
            Int("main", "miniOnTop", &AppConfig::miniOnTop, 1),
            Int("main", "showPl", &AppConfig::showPl, 1),
            Int("main", "showLrc", &AppConfig::showLrc, 1),
            Int("main", "showLive", &AppConfig::showLive, 1),
            Int("main", "minimizeSys", &AppConfig::minimizeSys, 0),
            Int("main", "remindClose", &AppConfig::remindClose, 1),
            Int("main", "deskLrcMode", &AppConfig::deskLrcMode, 0),
            Rect("main", "mainDlgRect", &AppConfig::mainDlgRect),
            Rect("main", "miniDlgRect", &AppConfig::miniDlgRect),
            Rect("main", "lrcDlgRect", &AppConfig::lrcDlgRect),
            Rect("main", "plDlgRect", &AppConfig::plDlgRect),
            Rect("main", "liveDlgRect", &AppConfig::liveDlgRect),
            Rect("main", "deskLrcRect", &AppConfig::deskLrcRect),
            Int("main", "defaultAddCurMusicList", &AppConfig::defaultAddCurMusicList, 0),
            Int("main", "patchly", &AppConfig::patchly, 1),
            Int("main", "notifyMsn", &AppConfig::notifyMsn, 1),
            Int("main", "hueAngle", &AppConfig::hueAngle, 0),
            // The folders' defaults are the record's own (set at construction).
            Str("download", "downloadPath", &AppConfig::downloadPath, nullptr),
            Int("download", "maxDownloadCount", &AppConfig::maxDownloadCount, 100),
            Int("download", "proxyType", &AppConfig::proxyType, 1),
            Str("download", "proxyServer", &AppConfig::proxyServer),
            Int("download", "proxyPort", &AppConfig::proxyPort, 0),
            Str("download", "proxyUser", &AppConfig::proxyUser),
            Str("download", "proxyPass", &AppConfig::proxyPass),
            Int("play", "autoPlay", &AppConfig::autoPlay, 1),
            Int("play", "playMode", &AppConfig::playMode, 1),
            Int("play", "repeat", &AppConfig::repeat, 1),
            Int("play", "mute", &AppConfig::mute, 0),
            Int("play", "volume", &AppConfig::volume, 100),
            Int("play", "playEffect", &AppConfig::playEffect, 0),
            Int("lrc", "lrcMode", &AppConfig::lrcMode, 0),
            Int("lrc", "lrcOnTop", &AppConfig::lrcOnTop, 0),
            Int("lrc", "lrcOnlyContent", &AppConfig::lrcOnlyContent, 0),
            Str("lrc", "lrcPath", &AppConfig::lrcPath, nullptr),
            Int("lrc", "lrcCustomStyle", &AppConfig::lrcCustomStyle, 0),
            Int("lrc", "lrcBold", &AppConfig::lrcBold, 0),
            Int("lrc", "lrcItalic", &AppConfig::lrcItalic, 0),
            Int("lrc", "lrcFontColor", &AppConfig::lrcFontColor, kUnsetInt),
            Int("lrc", "lrcBackColor", &AppConfig::lrcBackColor, kUnsetInt),
            Int("lrc", "lrcHighLineColor", &AppConfig::lrcHighLineColor, kUnsetInt),
            Str("lrc", "lrcFont", &AppConfig::lrcFont),
            Int("lrc", "lrcFontSize", &AppConfig::lrcFontSize, 14),
            Int("lrc", "lrcRowGap", &AppConfig::lrcRowGap, 10),
            Str("lrc", "deskLrcFont", &AppConfig::deskLrcFont, "幼圆"),
            Int("lrc", "deskLrcFontSize", &AppConfig::deskLrcFontSize, 48),
            Str("lrc", "deskLrcSkin", &AppConfig::deskLrcSkin, "A"),
            Int("lrc", "deskLrcBorderColor", &AppConfig::deskLrcBorderColor, 0),
            Int("lrc", "deskLrcBold", &AppConfig::deskLrcBold, 1),
            Int("lrc", "deskLrcItalic", &AppConfig::deskLrcItalic, 0),
            Int("eq", "eqEnable", &AppConfig::eqEnable, 0),
            Int("eq", "eqStyle", &AppConfig::eqStyle, 1),
        };
        // Appends eqValue0 to eqValue9 after eqStyle, so they continue the same "eq" element when
        // written.
        for (int band = 0; band < 10; ++band)
            k.push_back({"eq", QString("eqValue%1").arg(band), FloatField{band}, 0, ""});
        return k;
    }();
    return keys;
}

const std::vector<KeyInfo> &LoginKeys() {
    static const std::vector<KeyInfo> keys = {
        Str("login", "guid", &AppConfig::guid),
        Int("login", "autoLogin", &AppConfig::autoLogin, 1),
        Int("login", "rememberPassword", &AppConfig::rememberPassword, 1),
        Str("login", "autoLoginAccount", &AppConfig::autoLoginAccount),
        Str("login", "autoLoginEncryptPwd", &AppConfig::autoLoginEncryptPwd),
        Int("login", "lastMusicRecommend", &AppConfig::lastMusicRecommend, kUnsetInt),
    };
    return keys;
}

const std::vector<KeyInfo> &PerUserKeys() {
    static const std::vector<KeyInfo> keys = {
        Str("play", "lastAlbumId", &AppConfig::lastAlbumId, "-500"),
        Int("play", "lastMusicIndex", &AppConfig::lastMusicIndex, 0),
    };
    return keys;
}

// Leading-number conversion as strtod does it in the "C" locale, whatever
// the user's locale: files keep "-3.500000" on every machine. Empty or
// non-numeric text is 0.
float ParseFloat(const QString &text) {
    // Created on the first call and kept for the rest of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const QByteArray latin = text.trimmed().toLatin1();
    // For example, " -3.5 " gives -3.5 and "abc" gives 0. A non-Latin-1 character becomes '?' and
    // ends the number there.
    return latin.isEmpty() ? 0.0f : strtof_l(latin.constData(), nullptr, c);
}

// A missing group or key gives a null node and empty text. A string key that is present overwrites
// the field even when empty. A missing string key takes textDefault, or keeps the field when that
// is nullptr. Integers fall back to intDefault on empty text. Missing rectangles parse as all
// zero, and missing bands read as 0.
void ReadKey(const CXmlParser &xml, AppConfig &config, const KeyInfo &info) {
    XmlNode group = xml.SelectNode(QString("//config/") + info.group);
    XmlNode node = group ? xml.SelectNode(group, info.key) : nullptr;
    const QString text = node ? CXmlParser::GetText(node) : QString();
    if (auto f = std::get_if<StringField>(&info.field)) {
        if (node)
            config.*(*f) = text;
        else if (info.textDefault)
            config.*(*f) = QString::fromUtf8(info.textDefault);
    } else if (auto f = std::get_if<IntField>(&info.field)) {
        config.*(*f) = text.isEmpty() ? info.intDefault : CXmlParser::ParseLeadingInt(text);
    } else if (auto f = std::get_if<RectField>(&info.field)) {
        config.*(*f) = ParseConfigRect(text);
    } else if (auto f = std::get_if<FloatField>(&info.field)) {
        config.eqValues[static_cast<size_t>(f->band)] = ParseFloat(text);
    }
}

// Inverse of ReadKey; the four variant alternatives are tested in turn, so only FloatField can
// reach the std::get below.
QString ValueText(const AppConfig &config, const KeyInfo &info) {
    if (auto f = std::get_if<StringField>(&info.field))
        return config.*(*f);
    if (auto f = std::get_if<IntField>(&info.field))
        return QString::number(config.*(*f));
    if (auto f = std::get_if<RectField>(&info.field))
        return FormatConfigRect(config.*(*f));
    const auto &band = std::get<FloatField>(info.field);
    // Always a '.' decimal point, as ParseFloat reads it.
    return QString::number(static_cast<double>(config.eqValues[static_cast<size_t>(band.band)]),
                           'f', 6);
}

// Reads the keys of one settings file. A file that is there but cannot be
// read whole is set aside (the user is told once) and the defaults stay; when
// it cannot be set aside it goes into protectedFiles, which the saves of this
// run leave alone.
bool LoadKeys(const QString &path, AppConfig &config, const std::vector<KeyInfo> &keys,
              std::set<QString> &protectedFiles) {
    CXmlParser xml;
    if (!xml.LoadFile(path)) {
        // A missing file is not reported; it just returns false with the current values kept.
        if (PathExists(path)) {
            // An empty result means the damaged file could not be set aside.
            const QString kept = KeepDamagedFile(path);
            if (kept.isEmpty())
                protectedFiles.insert(path);
            ShowMessage(
                kept.isEmpty()
                    ? QString::fromUtf8("设置文件已损坏，无法备份，本次运行不会覆盖它：\n%1")
                          .arg(path)
                    : QString::fromUtf8("设置文件已损坏，已恢复默认设置。原文件已保存为：\n%1")
                          .arg(kept),
                QString(), MessageIcon::Warning);
        }
        // No key is read, so the record keeps the values it had, including those set by the
        // constructor.
        return false;
    }
    // Every key in the table is assigned except string keys with a nullptr default that are
    // absent. Absent integers therefore take the table default, not the member's initial value.
    for (const KeyInfo &info : keys)
        ReadKey(xml, config, info);
    return true;
}

bool SaveKeys(const QString &folder, const QString &fileName, const AppConfig &config,
              const std::vector<KeyInfo> &keys, const std::set<QString> &protectedFiles) {
    // The protection check compares the joined path as a string, so it must be built the same way
    // as the path LoadKeys was given.
    if (protectedFiles.count(WithTrailingSlash(folder) + fileName) || !EnsureDir(folder))
        return false;
    CXmlParser xml;
    // The document is built fresh from the table, so keys in the old file that are not in the
    // table are not kept.
    if (!xml.CreateDocument("config", kDeclaration))
        return false;
    XmlNode group = nullptr;
    QString groupName;
    for (const KeyInfo &info : keys) {
        // Also runs for the first key, when group is still null.
        if (!group || groupName != info.group) {
            groupName = info.group;
            group = xml.CreateGroupElement(groupName);
            if (!xml.AppendToRoot(group))
                return false;
        }
        if (!xml.AppendChild(group, xml.CreateElement(info.key, ValueText(config, info))))
            return false;
    }
    return xml.Save(WithTrailingSlash(folder) + fileName, config.paths().styleSheetPath());
}

}  // namespace

// Text with no space gives an all-zero rectangle. An empty piece, from a doubled space, reads as
// kUnsetInt. For example, "1  2" splits into "1", "" and "2", which gives top 1, left and right
// kUnsetInt, and bottom 2.
ConfigRect ParseConfigRect(const QString &text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(' '))
        return {};
    const QStringList parts = trimmed.split(' ');
    auto value = [&](int i) {
        const QString &piece = parts[i];
        return piece.isEmpty() ? kUnsetInt : CXmlParser::ParseLeadingInt(piece);
    };
    ConfigRect r;
    // "10 20" gives top = bottom = 10 and left = right = 20.
    if (parts.size() == 2) {
        r.top = r.bottom = value(0);
        r.left = r.right = value(1);
    } else if (parts.size() == 3) {
        r.top = value(0);
        r.left = r.right = value(1);
        r.bottom = value(2);
    } else {
        r.top = value(0);
        r.right = value(1);
        r.bottom = value(2);
        r.left = value(3);
    }
    return r;
}

QString FormatConfigRect(const ConfigRect &r) {
    // Always writes four values, so the text read back goes through the four-part branch.
    return QString::asprintf("%d %d %d %d", r.top, r.right, r.bottom, r.left);
}

// Folder keys have a nullptr text default, so these constructor values survive a load that lacks
// them. The other string assignments match the table defaults.
AppConfig::AppConfig(const AppPaths &paths) : m_paths(paths) {
    deskLrcFont = QString::fromUtf8("幼圆");
    deskLrcSkin = "A";
    downloadPath = paths.downloadDir;
    lrcPath = paths.lyricsDir;
    lastAlbumId = "-500";
}

QString AppConfig::AccountFolder(const QString &account) const {
    return account.isEmpty() ? m_paths.configDir
                             : m_paths.configDir + AccountFolderName(account) + "/";
}

void AppConfig::ResolveFolder(QString &value, const QString &defaultFolder) const {
    // Only an absolute folder is a real place here; a path from another
    // system ("D:\Music\") falls back to the default folder.
    QString configured = value;
    configured.replace('\\', '/');
    // Backslashes are turned into slashes first. The configured folder is kept only if it is
    // absolute and can be created, and it then gets a trailing slash.
    if (QDir::isAbsolutePath(configured) && EnsureDir(configured)) {
        value = WithTrailingSlash(configured);
        return;
    }
    // Falls back to the default folder, or to an empty string when even that cannot be created.
    value = EnsureDir(defaultFolder) ? defaultFolder : QString();
}

// On failure only the default folders are created, and the folder fields stay as the constructor
// set them. On success the values read are brought into range.
bool AppConfig::LoadShared() {
    EnsureDir(m_paths.configDir);
    if (!LoadKeys(m_paths.configDir + kSharedFile, *this, SharedKeys(), m_protectedFiles)) {
        EnsureDir(m_paths.downloadDir);
        EnsureDir(m_paths.lyricsDir);
        return false;
    }
    ResolveFolder(downloadPath, m_paths.downloadDir);
    ResolveFolder(lrcPath, m_paths.lyricsDir);
    proxyPort = std::max(proxyPort, 0);
    // For example, 0 becomes kMinWindowAlpha (25), and 300 becomes 255.
    transparent = std::clamp(transparent, kMinWindowAlpha, 255);
    const bool allFlat = std::all_of(eqValues.begin(), eqValues.end(),
                                     [](float v) { return std::fabs(v) <= 1e-6f; });
    // When every band is within 1e-6 of zero the equalizer has no effect, so it is switched off.
    if (allFlat)
        eqEnable = 0;
    return true;
}

bool AppConfig::LoadLogin() {
    EnsureDir(m_paths.userDataDir);
    EnsureDir(m_paths.cacheDir);
    return LoadKeys(m_paths.userDataDir + kLoginFile, *this, LoginKeys(), m_protectedFiles);
}

bool AppConfig::LoadPerUser(const QString &folder) {
    // The same empty-folder rule is used in SavePerUser, so a load and a save with the same
    // argument reach the same file.
    const QString dir = folder.isEmpty() ? m_paths.configDir : WithTrailingSlash(folder);
    EnsureDir(dir);
    return LoadKeys(dir + kPerUserFile, *this, PerUserKeys(), m_protectedFiles);
}

bool AppConfig::SaveShared() const {
    return SaveKeys(m_paths.configDir, kSharedFile, *this, SharedKeys(), m_protectedFiles);
}

bool AppConfig::SaveLogin() const {
    return SaveKeys(m_paths.userDataDir, kLoginFile, *this, LoginKeys(), m_protectedFiles);
}

bool AppConfig::SavePerUser(const QString &folder) const {
    const QString dir = folder.isEmpty() ? m_paths.configDir : WithTrailingSlash(folder);
    return SaveKeys(dir, kPerUserFile, *this, PerUserKeys(), m_protectedFiles);
}

// ---- lyric look

void AppConfig::SetSkinLyricStyleSource(SkinLyricStyleSource source) {
    m_skinLyricStyle = std::move(source);
}

std::optional<SkinLyricStyle> AppConfig::SkinStyle() const {
    // With no source installed this gives nullopt, just as a skin without a lyric component does.
    return m_skinLyricStyle ? m_skinLyricStyle() : std::nullopt;
}

template <typename T>
T AppConfig::LyricValue(bool askSkin, std::optional<T> SkinLyricStyle::*field, T configured,
                        T unset) const {
    // askSkin, or a look the user has not customised, prefers the skin. When the skin has a style
    // but lacks this value, the result is unset even if a configured value exists. The configured
    // value is used only when the skin is not consulted or has no style.
    if (askSkin || !lrcCustomStyle) {
        // Without a lyric component in the skin the settings are used.
        if (const auto style = SkinStyle())
            return ((*style).*field).value_or(unset);
    }
    return configured;
}

template <typename T>
void AppConfig::SetLyricValue(T &target, std::optional<T> SkinLyricStyle::*field, T value) {
    target = value;
    const auto style = SkinStyle();
    // A value missing from the skin compares as T{}. Setting 14 when the skin's fontSize is 14
    // leaves the flag as it was, while 16 sets it. Nothing here ever clears the flag.
    if (!style || ((*style).*field).value_or(T{}) != value)
        lrcCustomStyle = 1;
}

int AppConfig::GetLrcFontColor(bool askSkin) const {
    return LyricValue(askSkin, &SkinLyricStyle::fontColor, lrcFontColor, kUnsetInt);
}
int AppConfig::GetLrcBackColor(bool askSkin) const {
    return LyricValue(askSkin, &SkinLyricStyle::backColor, lrcBackColor, kUnsetInt);
}
int AppConfig::GetLrcHighLineColor(bool askSkin) const {
    return LyricValue(askSkin, &SkinLyricStyle::highLineColor, lrcHighLineColor, kUnsetInt);
}
QString AppConfig::GetLrcFont(bool askSkin) const {
    const QString face = LyricValue(askSkin, &SkinLyricStyle::font, lrcFont);
    // An empty face from either source falls back to a fixed face name.
    return face.isEmpty() ? QString::fromUtf8("新宋体") : face;
}
int AppConfig::GetLrcFontSize(bool askSkin) const {
    const int size = LyricValue(askSkin, &SkinLyricStyle::fontSize, lrcFontSize);
    // A size of zero or less, for example an unset lrcFontSize, becomes 12.
    return size <= 0 ? 12 : size;
}
int AppConfig::GetLrcRowGap(bool askSkin) const {
    // Negative gaps become 0.
    return std::max(0, LyricValue(askSkin, &SkinLyricStyle::rowGap, lrcRowGap));
}
bool AppConfig::GetLrcBold(bool askSkin) const {
    return LyricValue(askSkin, &SkinLyricStyle::bold, lrcBold != 0);
}
bool AppConfig::GetLrcItalic(bool askSkin) const {
    return LyricValue(askSkin, &SkinLyricStyle::italic, lrcItalic != 0);
}
void AppConfig::SetLrcFontColor(int v) {
    SetLyricValue(lrcFontColor, &SkinLyricStyle::fontColor, v);
}
void AppConfig::SetLrcBackColor(int v) {
    SetLyricValue(lrcBackColor, &SkinLyricStyle::backColor, v);
}
void AppConfig::SetLrcHighLineColor(int v) {
    SetLyricValue(lrcHighLineColor, &SkinLyricStyle::highLineColor, v);
}
void AppConfig::SetLrcFont(const QString &v) {
    SetLyricValue(lrcFont, &SkinLyricStyle::font, v);
}
void AppConfig::SetLrcFontSize(int v) {
    SetLyricValue(lrcFontSize, &SkinLyricStyle::fontSize, v);
}
void AppConfig::SetLrcRowGap(int v) {
    SetLyricValue(lrcRowGap, &SkinLyricStyle::rowGap, v);
}
void AppConfig::SetLrcBold(bool v) {
    // The bool is copied to a local because SetLyricValue needs a bool reference to match the
    // skin's optional<bool>. The member is then stored back as 0 or 1.
    bool b = lrcBold != 0;
    SetLyricValue(b, &SkinLyricStyle::bold, v);
    lrcBold = b ? 1 : 0;
}
void AppConfig::SetLrcItalic(bool v) {
    bool b = lrcItalic != 0;
    SetLyricValue(b, &SkinLyricStyle::italic, v);
    lrcItalic = b ? 1 : 0;
}

// ---- global.ini

GlobalSettings ReadGlobalSettings(const QString &path) {
    // Built-in defaults, which a missing file or key leaves in place.
    GlobalSettings s;
    s.musicHome = "http://127.0.0.1:18080/music/";
    s.liveLink = "http://127.0.0.1:18080/live/";
    s.serverHost = "127.0.0.1";
    s.updateServerLink = "http://127.0.0.1:18080/update/";
    QFile file;
    if (!OpenRegularFile(file, path))
        return s;
    // Sections and keys compare without letter case; values are cut to
    // 259 characters, like the profile-string buffer they were sized for.
    QString section;
    while (!file.atEnd()) {
        // Each line is decoded as UTF-8 and trimmed. Blank lines and lines starting with ';' or
        // '#' are skipped.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf('=');
        // Lines with no '=', or with an empty key, are ignored.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        // The value is cut to 259 characters before one surrounding pair of double quotes is
        // removed, so the quotes count toward the limit.
        QString value = line.mid(eq + 1).trimmed().left(259);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (section == "server" && key == "musichome")
            s.musicHome = value;
        else if (section == "server" && key == "livelink")
            s.liveLink = value;
        else if (section == "server" && key == "serverhost")
            s.serverHost = value;
        else if (section == "server" && key == "serverport")
            s.serverPort = value.isEmpty() ? 80 : CXmlParser::ParseLeadingInt(value);
        else if (section == "update" && key == "updateserverlink")
            s.updateServerLink = value;
    }
    return s;
}

QString GlobalIniPath() {
    // The install folder is read only; a run that talks to another service
    // (a local stand-in on a port of its own) names its own file instead.
    const QString chosen = qEnvironmentVariable("QVTUNARO_GLOBAL_INI");
    // The environment variable, when it is non-empty, takes precedence over the install path from
    // Paths().
    return chosen.isEmpty() ? Paths().globalIniPath() : chosen;
}

const GlobalSettings &GlobalIni() {
    static GlobalSettings settings;
    static std::once_flag once;
    // Only the first call reads the file; later calls return the same object, so edits made while
    // the program runs are not seen.
    std::call_once(once, [] { settings = ReadGlobalSettings(GlobalIniPath()); });
    return settings;
}
