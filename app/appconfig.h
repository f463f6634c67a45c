#pragma once
// AppConfig: the player's settings record, read from and written back to
// "config.xml" (settings shared by every account of this machine),
// "loginConfig.xml" (sign-in settings of this user) and "perUserConfig.xml"
// (last album and track of one service account). Read and written on the
// user-interface thread; the emergency save is serialised with the exit
// routine by the caller.

#include "platform/apppaths.h"

#include <QString>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <set>

// The value an integer that is not set holds (0x80000000).
constexpr int kUnsetInt = INT_MIN;

// A window position as stored: top, right, bottom, left. All zero = not saved.
struct ConfigRect {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
    bool IsEmpty() const { return top == 0 && right == 0 && bottom == 0 && left == 0; }
    bool operator==(const ConfigRect &o) const {
        return top == o.top && right == o.right && bottom == o.bottom && left == o.left;
    }
};

ConfigRect ParseConfigRect(const QString &text);
QString FormatConfigRect(const ConfigRect &rect);

// The lyric look a skin gives its lyric component ("lrcComp"); a value the
// skin does not set is empty.
struct SkinLyricStyle {
    std::optional<int> fontColor;
    std::optional<int> backColor;
    std::optional<int> highLineColor;
    std::optional<QString> font;
    std::optional<int> fontSize;
    std::optional<int> rowGap;
    std::optional<bool> bold;
    std::optional<bool> italic;
};
// Returns the current skin's lyric style, or nothing when the skin has no
// lyric component. Installed by the skin layer once a skin is loaded.
using SkinLyricStyleSource = std::function<std::optional<SkinLyricStyle>()>;

// The smallest window alpha the player accepts: a window alpha of 0 makes
// every player window invisible, which is never what a user wants.
constexpr int kMinWindowAlpha = 25;

class AppConfig {
public:
    explicit AppConfig(const AppPaths &paths);

    // Loading: false when the file is missing or does not parse; the record
    // then keeps the values it had. Nothing is reported to the user.
    bool LoadShared();
    bool LoadLogin();
    bool LoadPerUser(const QString &folder = QString());
    // Saving: false on failure; a failed save leaves the previous file.
    bool SaveShared() const;
    bool SaveLogin() const;
    bool SavePerUser(const QString &folder = QString()) const;

    // The folder of an account's files (config folder + account + "/"), or
    // the config folder when account is empty.
    QString AccountFolder(const QString &account) const;

    // Lyric look: the skin's value when askSkin is set or the user has not
    // customised the look (and the skin has a lyric component), otherwise
    // the configured value. Setters store the value and mark the look
    // customised when it differs from the skin's.
    void SetSkinLyricStyleSource(SkinLyricStyleSource source);
    // Colours: kUnsetInt when neither the skin nor the settings set one.
    int GetLrcFontColor(bool askSkin = false) const;
    int GetLrcBackColor(bool askSkin = false) const;
    int GetLrcHighLineColor(bool askSkin = false) const;
    QString GetLrcFont(bool askSkin = false) const;
    int GetLrcFontSize(bool askSkin = false) const;
    int GetLrcRowGap(bool askSkin = false) const;
    bool GetLrcBold(bool askSkin = false) const;
    bool GetLrcItalic(bool askSkin = false) const;
    void SetLrcFontColor(int value);
    void SetLrcBackColor(int value);
    void SetLrcHighLineColor(int value);
    void SetLrcFont(const QString &value);
    void SetLrcFontSize(int value);
    void SetLrcRowGap(int value);
    void SetLrcBold(bool value);
    void SetLrcItalic(bool value);

    const AppPaths &paths() const { return m_paths; }

    // ---- config.xml, group "main"
    QString skin;
    int transparent = 255;
    int onTop = 0;
    int miniMode = 0;
    int miniOnTop = 1;
    int showPl = 1;
    int showLrc = 1;
    int showLive = 1;
    int minimizeSys = 0;
    int remindClose = 1;
    int deskLrcMode = 0;
    ConfigRect mainDlgRect, miniDlgRect, lrcDlgRect, plDlgRect, liveDlgRect, deskLrcRect;
    int defaultAddCurMusicList = 0;
    int patchly = 1;
    int notifyMsn = 1;
    int hueAngle = 0;
    // group "download"
    QString downloadPath;
    int maxDownloadCount = 100;
    int proxyType = 1;
    QString proxyServer;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPass;
    // group "play"
    int autoPlay = 1;
    int playMode = 1;
    int repeat = 1;
    int playEffect = 0;
    int mute = 0;
    int volume = 100;
    // group "lrc"
    QString lrcPath;
    int lrcOnTop = 0;
    int lrcMode = 0;
    int lrcOnlyContent = 0;
    int lrcCustomStyle = 0;
    int lrcFontColor = 0;
    int lrcBackColor = 0;
    int lrcHighLineColor = 0;
    QString lrcFont;
    int lrcFontSize = 0;
    int lrcRowGap = 0;
    int lrcBold = 0;
    int lrcItalic = 0;
    QString deskLrcFont;
    int deskLrcFontSize = 48;
    QString deskLrcSkin;
    int deskLrcBorderColor = 0;
    int deskLrcBold = 1;
    int deskLrcItalic = 0;
    // ---- loginConfig.xml
    QString guid;
    int rememberPassword = 1;
    int autoLogin = 1;
    QString autoLoginAccount;
    QString autoLoginEncryptPwd;
    int lastMusicRecommend = 0;
    // ---- perUserConfig.xml
    QString lastAlbumId;
    int lastMusicIndex = 0;
    // group "eq" of config.xml
    int eqEnable = 0;
    int eqStyle = 1;
    std::array<float, 10> eqValues{};

private:
    void ResolveFolder(QString &value, const QString &defaultFolder) const;
    std::optional<SkinLyricStyle> SkinStyle() const;
    template <typename T>
    // The skin's value (unless the user customised the look), else the
    // configured one; a value the skin leaves out reads as unset (colours:
    // kUnsetInt, "not set", never black).
    T LyricValue(bool askSkin, std::optional<T> SkinLyricStyle::*field, T configured,
                 T unset = T{}) const;
    template <typename T>
    void SetLyricValue(T &target, std::optional<T> SkinLyricStyle::*field, T value);

    AppPaths m_paths;
    SkinLyricStyleSource m_skinLyricStyle;
    // Settings files that were damaged and could not be set aside: the
    // saves of this run never replace them.
    std::set<QString> m_protectedFiles;
};

// Server settings of this installation, from the read-only "global.ini".
struct GlobalSettings {
    QString musicHome;
    QString liveLink;
    QString serverHost;
    int serverPort = 80;
    QString updateServerLink;
};

// Reads global.ini at path; a missing file or key gives the defaults.
GlobalSettings ReadGlobalSettings(const QString &path);
// The global.ini this process reads: the file named by the environment
// variable QVTUNARO_GLOBAL_INI when it is set, else the install folder's.
QString GlobalIniPath();
// The settings of the running program's global.ini, read once per process.
const GlobalSettings &GlobalIni();
