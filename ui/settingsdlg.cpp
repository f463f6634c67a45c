/*
 * Builds a settings window from a list of page names beside a stack of page widgets, then fills
 * each page through a PageBuilder. The PageBuilder adds one form row per setting and registers a
 * Binding (key, page, editor, load function) with the dialog. Config values reach the editors
 * through Reload, which runs every binding's load with m_loading raised so that the editors' own
 * signals are dropped. Edits flow the other way through Change: it runs a store closure, saves
 * both settings files, broadcasts a settings-changed event, reloads every editor and emits
 * applied. Builders are owned by the dialog because editor handlers capture them. Hooks carry the
 * actions the config cannot perform alone.
 */
#include "ui/settingsdlg.h"

#include "app/appconfig.h"
#include "app/playercore.h"
#include "platform/playerevents.h"
#include "skin/layoutvalues.h"
#include "ui/playeffectcomponent.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

// Titles must stay in SettingsPage order: the constructor makes page i for title i, and ShowPage
// and CurrentPage use the enum value directly as the list row and the stack index.
const char *const kPageTitles[kSettingsPageCount] = {
    "常规", "播放", "歌词", "桌面歌词", "下载与代理", "热键", "文件关联", "皮肤",
};

// The desktop-lyric colour schemes (bitmap pairs in skins/common/desklrc/).
std::vector<std::pair<const char *, QVariant>> DeskLrcSchemes() {
    // The values are stored as strings in deskLrcSkin. If the stored string is not in this list,
    // Choice's load shows the first entry, because findData returns -1 and max(0, -1) gives 0.
    return {{"配色 A", QStringLiteral("A")},
            {"配色 B", QStringLiteral("B")},
            {"配色 C", QStringLiteral("C")},
            {"配色 D", QStringLiteral("D")},
            {"配色 E", QStringLiteral("E")}};
}

QStringList FontFamilies() {
    // Queried once, on the first call, and cached for the process, so fonts installed while the
    // program runs are not offered.
    static const QStringList families = QFontDatabase::families();
    return families;
}

// Creates folder (and its parents) when missing; the folder with a
// trailing slash, or empty when it is not an absolute folder that exists
// or can be made.
QString UsableFolder(const QString &text) {
    // On Windows, " D:\Lrc " becomes "D:/Lrc" here and "D:/Lrc/" at the end.
    QString folder = QDir::fromNativeSeparators(text.trimmed());
    // A relative path is rejected before mkpath runs, so no folder is created relative to the
    // working directory. mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QDir().mkpath(folder))
        return {};
    // Both "D:/Lrc" and "D:/Lrc/" end up as the same string, so Folder's comparison with the
    // stored value treats them as one folder.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

// The constructor does not call SetValue, so the button stays blank until its binding first loads
// a value.
CColourButton::CColourButton(QWidget *parent) : QPushButton(parent), m_value(kUnsetInt) {
    setFixedWidth(64);
    connect(this, &QPushButton::clicked, this, [this] {
        // If the user cancels, getColor returns an invalid colour and nothing is stored. A chosen
        // colour is reported with notify set, so it reaches Change through valueChosen.
        const QColor chosen = QColorDialog::getColor(Colour(), window());
        if (chosen.isValid())
            SetValue(QColorToColorRef(chosen), true);
    });
}

// Bindings call this with notify false, so loading a value is never taken as the user's choice.
void CColourButton::SetValue(int value, bool notify) {
    m_value = value;
    const QColor colour = Colour();
    // A swatch in the button (a style sheet would pin the button to the
    // palette of the skin it was made under).
    if (colour.isValid()) {
        QPixmap swatch(40, 14);
        swatch.fill(colour);
        setIcon(QIcon(swatch));
        setIconSize(swatch.size());
        // The text is cleared so the button shows only the swatch.
        setText(QString());
    } else {
        setIcon(QIcon());
        setText(QStringLiteral("未设置"));
    }
    if (notify)
        emit valueChosen(value);
}

QColor CColourButton::Colour() const {
    // kUnsetInt maps to an invalid QColor, which SetValue turns into the unset label.
    return m_value == kUnsetInt ? QColor() : ColorRefToQColor(m_value);
}

// Lays out the rows of one page and binds each editor to its setting. It
// lives as long as the window: the editors' handlers use it.
class CSettingsDlg::PageBuilder {
public:
    // m_form stays null until Group runs, so every page must open a group before adding any row.
    PageBuilder(CSettingsDlg &dlg, SettingsPage page)
        : m_dlg(dlg), m_page(page), m_config(dlg.m_core->Config()) {}

    // Each call replaces m_form, so the rows that follow go into this newest group. Groups stack
    // on the page in the order they are made.
    QGroupBox *Group(const char *title) {
        auto *box = new QGroupBox(QString::fromUtf8(title));
        m_form = new QFormLayout(box);
        m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        m_dlg.m_pageLayouts[m_page]->addWidget(box);
        return box;
    }

    // An on/off setting; invert for a box that says the opposite.
    QCheckBox *Check(const char *key, const char *label, int AppConfig::*field,
                     bool invert = false) {
        // Int fields are stored as 0 or 1, and any nonzero value reads as on.
        return Check(
            key, label, [this, field] { return m_config.*field != 0; },
            [this, field](bool on) { m_config.*field = on ? 1 : 0; }, invert);
    }
    QCheckBox *Check(const char *key, const char *label, const std::function<bool()> &get,
                     const std::function<void(bool)> &set, bool invert = false) {
        auto *box = new QCheckBox(QString::fromUtf8(label));
        m_form->addRow(box);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, box,
                         [box, get, invert] { box->setChecked(get() != invert); });
        // Every edit goes through Change, which ignores toggles caused by setChecked during a
        // load.
        QObject::connect(box, &QCheckBox::toggled, &m_dlg, [this, set, invert](bool checked) {
            m_dlg.Change([set, checked, invert] { set(checked != invert); });
        });
        return box;
    }

    QSpinBox *Spin(const char *key, const char *label, int AppConfig::*field, int min, int max,
                   const char *suffix = "") {
        return Spin(
            key, label, [this, field] { return m_config.*field; },
            [this, field](int v) { m_config.*field = v; }, min, max, suffix);
    }
    QSpinBox *Spin(const char *key, const char *label, const std::function<int()> &get,
                   const std::function<void(int)> &set, int min, int max, const char *suffix = "") {
        auto *spin = new QSpinBox;
        spin->setRange(min, max);
        spin->setSuffix(QString::fromUtf8(suffix));
        // Without this, typing "75" would store 7 and then 75, each with its own save and
        // broadcast.
        spin->setKeyboardTracking(false);  // a typed number counts when complete
        m_form->addRow(QString::fromUtf8(label), spin);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, spin,
                         [spin, get] { spin->setValue(get()); });
        QObject::connect(spin, &QSpinBox::valueChanged, &m_dlg,
                         [this, set](int value) { m_dlg.Change([set, value] { set(value); }); });
        return spin;
    }

    // A choice among values, each shown with its text.
    QComboBox *Choice(const char *key, const char *label,
                      const std::vector<std::pair<const char *, QVariant>> &options,
                      const std::function<QVariant()> &get,
                      const std::function<void(const QVariant &)> &set) {
        auto *combo = new QComboBox;
        for (const auto &[text, value] : options)
            combo->addItem(QString::fromUtf8(text), value);
        m_form->addRow(QString::fromUtf8(label), combo);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, combo, [combo, get] {
            // If the stored value is not among the options, the first option is shown but not
            // stored, because the resulting index change arrives while m_loading is raised.
            combo->setCurrentIndex(std::max(0, combo->findData(get())));
        });
        // Also fires when the load sets the index; Change drops that case.
        QObject::connect(combo, &QComboBox::currentIndexChanged, &m_dlg, [this, combo, set] {
            const QVariant value = combo->currentData();
            m_dlg.Change([set, value] { set(value); });
        });
        return combo;
    }
    QComboBox *Choice(const char *key, const char *label, int AppConfig::*field,
                      const std::vector<std::pair<const char *, QVariant>> &options) {
        return Choice(
            key, label, options, [this, field] { return QVariant(m_config.*field); },
            [this, field](const QVariant &v) { m_config.*field = v.toInt(); });
    }

    // A line of text, stored when the user leaves the field or presses Enter.
    QLineEdit *Text(const char *key, const char *label, QString AppConfig::*field,
                    bool secret = false) {
        auto *edit = new QLineEdit;
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        m_form->addRow(QString::fromUtf8(label), edit);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, edit,
                         [this, edit, field] { edit->setText(m_config.*field); });
        // editingFinished fires on Enter and again on focus loss. The comparison stops unchanged
        // text from being saved and broadcast a second time.
        QObject::connect(edit, &QLineEdit::editingFinished, &m_dlg, [this, edit, field] {
            if (edit->text() != m_config.*field)
                m_dlg.Change([this, field, text = edit->text()] { m_config.*field = text; });
        });
        return edit;
    }

    // A folder typed or chosen; one that cannot be made keeps the old one.
    QLineEdit *Folder(const char *key, const char *label, QString AppConfig::*field) {
        auto *edit = new QLineEdit;
        auto *browse = new QPushButton(QStringLiteral("浏览..."));
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        m_form->addRow(QString::fromUtf8(label), row);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, edit, [this, edit, field] {
            // The field shows native separators; UsableFolder converts them back before storing.
            edit->setText(QDir::toNativeSeparators(m_config.*field));
            edit->setCursorPosition(0);  // a long path shows its start
        });
        const auto store = [this, edit, field] {
            const QString folder = UsableFolder(edit->text());
            // Retyping the current folder in another form, such as with a missing trailing slash,
            // is not a change.
            if (folder == m_config.*field)
                return;
            // The status is set before Reload, and Reload does not clear it. The field then shows
            // the stored folder again while the notice stays.
            if (folder.isEmpty()) {
                m_dlg.SetStatus(QStringLiteral("无法使用文件夹“%1”，仍使用原来的文件夹。")
                                    .arg(edit->text().trimmed()));
                m_dlg.Reload();
                return;
            }
            m_dlg.Change([this, field, folder] { m_config.*field = folder; });
        };
        QObject::connect(edit, &QLineEdit::editingFinished, &m_dlg, store);
        // A cancelled dialog returns an empty string and leaves everything as it was. A chosen
        // folder goes through the same checks as a typed one.
        QObject::connect(browse, &QPushButton::clicked, &m_dlg, [this, edit, store] {
            const QString chosen = QFileDialog::getExistingDirectory(
                &m_dlg, QStringLiteral("选择文件夹"), edit->text());
            if (chosen.isEmpty())
                return;
            edit->setText(QDir::toNativeSeparators(chosen));
            store();
        });
        return edit;
    }

    // A font face: any installed family, or a name typed in (kept as typed,
    // so a face this system lacks survives a visit to the page).
    QComboBox *Face(const char *key, const char *label, const std::function<QString()> &get,
                    const std::function<void(const QString &)> &set) {
        auto *combo = new QComboBox;
        combo->setEditable(true);
        // Typed names are not added to the list. The binding's setCurrentText still shows a name
        // that is missing from the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(FontFamilies());
        m_form->addRow(QString::fromUtf8(label), combo);
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, combo,
                         [combo, get] { combo->setCurrentText(get()); });
        const auto store = [this, combo, get, set] {
            const QString face = combo->currentText().trimmed();
            // Picking an entry can trigger both textActivated and editingFinished. Comparing with
            // the stored face stores the entry once.
            if (face != get())
                m_dlg.Change([set, face] { set(face); });
        };
        QObject::connect(combo, &QComboBox::textActivated, &m_dlg, store);
        // lineEdit exists only because the combo was made editable above.
        QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, &m_dlg, store);
        return combo;
    }

    void Colour(const char *key, const char *label, const std::function<int()> &get,
                const std::function<void(int)> &set) {
        auto *button = new CColourButton;
        m_form->addRow(QString::fromUtf8(label), button);
        // notify is false here, so loading never emits valueChosen.
        m_dlg.AddBinding(QString::fromLatin1(key), m_page, button,
                         [button, get] { button->SetValue(get(), false); });
        QObject::connect(button, &CColourButton::valueChosen, &m_dlg,
                         [this, set](int v) { m_dlg.Change([set, v] { set(v); }); });
    }

    void Note(const QString &text) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        label->setEnabled(false);  // the palette's secondary text colour
        m_form->addRow(label);
    }

    // Pages use these to add rows of their own: the hot-key table, the shortcut button and the
    // sliders.
    QFormLayout *Form() const { return m_form; }
    AppConfig &Config() const { return m_config; }

private:
    CSettingsDlg &m_dlg;
    SettingsPage m_page;
    // The core's configuration; every getter and setter lambda reads and writes it directly.
    AppConfig &m_config;
    QFormLayout *m_form = nullptr;
};

// Every page's widget and layout exist before any Build method runs, because Group adds its box to
// m_pageLayouts[page].
CSettingsDlg::CSettingsDlg(PlayerCore *core, SettingsHooks hooks, QWidget *parent)
    : QDialog(parent),
      m_core(core),
      m_hooks(std::move(hooks)),
      m_pageList(new QListWidget(this)),
      m_pages(new QStackedWidget(this)),
      m_status(new QLabel(this)) {
    setWindowTitle(QStringLiteral("选项"));
    setObjectName(QStringLiteral("settingsDlg"));
    m_pageList->setFixedWidth(120);
    m_pageList->setFrameShape(QFrame::NoFrame);
    m_pageList->setFocusPolicy(Qt::NoFocus);
    m_pageList->setObjectName(QStringLiteral("settingsPages"));
    // Plain palette colours only (no style sheet): the window then follows
    // the palette of each skin the user switches to while it is open.
    for (const char *title : kPageTitles) {
        // A height of 32 sets the row height. The width of 0 leaves row width to the list.
        auto *item = new QListWidgetItem(QString::fromUtf8(title), m_pageList);
        item->setSizeHint(QSize(0, 32));
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(12, 4, 12, 4);
        // The index in m_pageLayouts equals the SettingsPage value.
        m_pageLayouts.push_back(layout);
        m_pages->addWidget(page);
    }
    BuildGeneralPage();
    BuildPlayPage();
    BuildLyricsPage();
    BuildDesktopLyricsPage();
    BuildNetworkPage();
    BuildHotKeysPage();
    BuildAssociationsPage();
    BuildSkinPage();
    // Added after all groups so that each page's rows sit at the top.
    for (QVBoxLayout *layout : m_pageLayouts)
        layout->addStretch(1);

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    m_status->setWordWrap(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(close);
    auto *body = new QHBoxLayout;
    body->addWidget(m_pageList);
    body->addWidget(m_pages, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addLayout(bottom);
    // Row and stack index are the same number, so selecting a row shows its page.
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_pageList->setCurrentRow(0);
    // At least 560×460, or larger if the content needs it.
    resize(QSize(560, 460).expandedTo(minimumSizeHint()));
    // m_loading is false while the pages are built, so this is the first time the editors show the
    // stored values.
    Reload();
}

CSettingsDlg::~CSettingsDlg() {
    // The editors' handlers use the page builders: the editors go first,
    // and nothing they report while going is stored.
    m_loading = true;
    // Members such as m_builders are destroyed as soon as this body ends, before the QDialog base
    // deletes the remaining children. So the pages go here, while the builders still exist.
    delete m_pages;
    delete m_pageList;
}

CSettingsDlg::PageBuilder &CSettingsDlg::NewPage(SettingsPage page) {
    // Each builder is held through a unique_ptr so its address stays fixed when the vector grows;
    // handlers capture the builder's this.
    m_builders.push_back(std::make_unique<PageBuilder>(*this, page));
    return *m_builders.back();
}

void CSettingsDlg::AddBinding(const QString &key, SettingsPage page, QWidget *editor,
                              std::function<void()> load) {
    // Bindings load in registration order, which is the order the pages are built.
    m_bindings.push_back({key, page, editor, std::move(load)});
}

void CSettingsDlg::ShowPage(SettingsPage page) {
    // Values outside the page range, kSettingsPageCount included, are ignored.
    if (page >= 0 && page < kSettingsPageCount)
        m_pageList->setCurrentRow(page);
}

SettingsPage CSettingsDlg::CurrentPage() const {
    // Valid only because each stack index equals its SettingsPage value.
    return static_cast<SettingsPage>(m_pages->currentIndex());
}

QWidget *CSettingsDlg::Editor(const QString &key) const {
    // Linear search; the first binding with the key wins.
    for (const Binding &binding : m_bindings)
        if (binding.key == key)
            return binding.editor;
    return nullptr;
}

SettingsPage CSettingsDlg::PageOf(const QString &key) const {
    for (const Binding &binding : m_bindings)
        if (binding.key == key)
            return binding.page;
    return kSettingsPageCount;
}

void CSettingsDlg::Reload() {
    // Setters inside each load can emit change signals. With the flag raised, Change drops them,
    // so loading never stores, saves or broadcasts.
    m_loading = true;
    for (const Binding &binding : m_bindings)
        binding.load();
    m_loading = false;
}

QString CSettingsDlg::StatusText() const {
    return m_status->text();
}

void CSettingsDlg::SetStatus(const QString &text) {
    m_status->setText(text);
}

void CSettingsDlg::showEvent(QShowEvent *event) {
    // Menus and buttons may have changed settings while the window was hidden.
    Reload();
    QDialog::showEvent(event);
}

void CSettingsDlg::Change(const std::function<void()> &store) {
    // Drops the signals that editors emit during Reload and during the destructor.
    if (m_loading)
        return;
    // A notice is about the last change only.
    m_status->clear();
    store();
    AppConfig &config = m_core->Config();
    // A failed save is kept quiet: the exit routine saves again.
    config.SaveShared();
    config.SaveLogin();
    // The broadcast also hands the proxy to the HTTP layer and the downloader.
    m_core->Broadcast(PlayerEvent(PlayerEventSettingsChanged));
    // One change can move others (a lyric look value marks the look as
    // the user's own): every editor shows what is stored now.
    Reload();
    emit applied();
}

// ---- pages -------------------------------------------------------------

void CSettingsDlg::BuildGeneralPage() {
    PageBuilder &b = NewPage(kSettingsGeneral);
    b.Group("窗口");
    b.Check("onTop", "主窗口总在最前", &AppConfig::onTop);
    b.Check("miniOnTop", "迷你模式总在最前", &AppConfig::miniOnTop);
    b.Group("关闭主窗口时");
    // The values 0 and 1 are what minimizeSys stores.
    b.Choice("minimizeSys", "点击关闭按钮", &AppConfig::minimizeSys,
             {{"退出程序", 0}, {"最小化到系统托盘", 1}});
    b.Check("remindClose", "关闭前询问", &AppConfig::remindClose);
    b.Group("其他");
    b.Check("defaultAddCurMusicList", "从外部添加的歌曲直接加入当前列表",
            &AppConfig::defaultAddCurMusicList);
    b.Check("patchly", "启动时检查更新", &AppConfig::patchly);
    b.Check("notifyMsn", "向聊天程序显示正在播放的歌曲", &AppConfig::notifyMsn);
    b.Group("登录");
    b.Check("autoLogin", "启动时自动登录", &AppConfig::autoLogin);
    b.Check("rememberPassword", "记住密码", &AppConfig::rememberPassword);
}

void CSettingsDlg::BuildPlayPage() {
    PageBuilder &b = NewPage(kSettingsPlay);
    // The lambdas capture the core's configuration by reference; the header states that the core
    // outlives the window.
    AppConfig &config = b.Config();
    b.Group("播放");
    b.Check("autoPlay", "启动时自动播放上次的歌曲", &AppConfig::autoPlay);
    b.Choice("playMode", "播放模式", &AppConfig::playMode,
             {{"单曲播放", 0}, {"顺序播放", 1}, {"随机播放", 2}});
    b.Check("repeat", "循环播放", &AppConfig::repeat);
    b.Group("音量");
    b.Spin(
        "volume", "音量", [&config] { return config.volume; },
        [&config](int v) { config.volume = std::clamp(v, 0, 100); }, 0, 100);
    b.Check("mute", "静音", &AppConfig::mute);
    b.Group("频谱");
    // The visualiser values are converted to int because playEffect is an int field and Choice
    // matches QVariant ints.
    b.Choice("playEffect", "显示方式", &AppConfig::playEffect,
             {{"图案", int(kVisualiserBlend)},
              {"频谱", int(kVisualiserSpectrum)},
              {"波形", int(kVisualiserWave)},
              {"关闭", int(kVisualiserOff)}});
}

void CSettingsDlg::BuildLyricsPage() {
    PageBuilder &b = NewPage(kSettingsLyrics);
    // Lyric style goes through getters and setters rather than fields. Change's Reload shows any
    // values that a setter moves as a side effect.
    AppConfig &c = b.Config();
    b.Group("歌词窗口");
    b.Choice("lrcMode", "显示方式", &AppConfig::lrcMode, {{"滚动模式", 0}, {"卡拉OK模式", 1}});
    b.Check("lrcOnTop", "歌词窗口总在最前", &AppConfig::lrcOnTop);
    b.Check("lrcOnlyContent", "只显示歌词内容", &AppConfig::lrcOnlyContent);
    b.Folder("lrcPath", "歌词保存目录", &AppConfig::lrcPath);
    b.Group("歌词样式");
    b.Check("lrcCustomStyle", "使用自定义样式（不用皮肤的样式）", &AppConfig::lrcCustomStyle);
    b.Face(
        "lrcFont", "字体", [&c] { return c.GetLrcFont(); },
        [&c](const QString &v) { c.SetLrcFont(v); });
    b.Spin(
        "lrcFontSize", "字号", [&c] { return c.GetLrcFontSize(); },
        [&c](int v) { c.SetLrcFontSize(v); }, 6, 72);
    b.Spin(
        "lrcRowGap", "行距", [&c] { return c.GetLrcRowGap(); }, [&c](int v) { c.SetLrcRowGap(v); },
        0, 60);
    b.Check(
        "lrcBold", "粗体", [&c] { return c.GetLrcBold(); }, [&c](bool v) { c.SetLrcBold(v); });
    b.Check(
        "lrcItalic", "斜体", [&c] { return c.GetLrcItalic(); },
        [&c](bool v) { c.SetLrcItalic(v); });
    b.Colour(
        "lrcFontColor", "文字颜色", [&c] { return c.GetLrcFontColor(); },
        [&c](int v) { c.SetLrcFontColor(v); });
    b.Colour(
        "lrcHighLineColor", "当前行颜色", [&c] { return c.GetLrcHighLineColor(); },
        [&c](int v) { c.SetLrcHighLineColor(v); });
    b.Colour(
        "lrcBackColor", "背景颜色", [&c] { return c.GetLrcBackColor(); },
        [&c](int v) { c.SetLrcBackColor(v); });
}

void CSettingsDlg::BuildDesktopLyricsPage() {
    PageBuilder &b = NewPage(kSettingsDesktopLyrics);
    AppConfig &c = b.Config();
    b.Group("桌面歌词");
    b.Check(
        "deskLrcMode", "显示桌面歌词（代替歌词窗口）", [&c] { return c.deskLrcMode != 0; },
        [this, &c](bool on) {
            if (m_hooks.setDesktopLyrics)
                m_hooks.setDesktopLyrics(on);
            else
                c.deskLrcMode = on ? 1 : 0;
        });
    b.Group("样式");
    b.Face(
        "deskLrcFont", "字体", [&c] { return c.deskLrcFont; },
        [&c](const QString &v) { c.deskLrcFont = v; });
    // Range 12 to 120 for the font size.
    b.Spin("deskLrcFontSize", "字号", &AppConfig::deskLrcFontSize, 12, 120);
    b.Check("deskLrcBold", "粗体", &AppConfig::deskLrcBold);
    b.Check("deskLrcItalic", "斜体", &AppConfig::deskLrcItalic);
    b.Choice(
        "deskLrcSkin", "颜色方案", DeskLrcSchemes(), [&c] { return QVariant(c.deskLrcSkin); },
        [&c](const QVariant &v) { c.deskLrcSkin = v.toString(); });
    b.Colour(
        "deskLrcBorderColor", "描边颜色", [&c] { return c.deskLrcBorderColor; },
        [&c](int v) { c.deskLrcBorderColor = v == kUnsetInt ? 0 : v; });
}

void CSettingsDlg::BuildNetworkPage() {
    PageBuilder &b = NewPage(kSettingsNetwork);
    b.Group("下载");
    b.Folder("downloadPath", "下载目录", &AppConfig::downloadPath);
    b.Spin("maxDownloadCount", "下载列表最多保留", &AppConfig::maxDownloadCount, 1, 9999, " 首");
    b.Group("代理服务器");
    // The option values 1 to 3 are what proxyType stores; 3 selects the proxy given in the fields
    // below.
    QComboBox *type = b.Choice("proxyType", "连接方式", &AppConfig::proxyType,
                               {{"直接连接", 1}, {"使用系统代理设置", 2}, {"使用下面的代理", 3}});
    QWidget *fields[] = {
        b.Text("proxyServer", "地址", &AppConfig::proxyServer),
        b.Spin("proxyPort", "端口", &AppConfig::proxyPort, 0, 65535),
        b.Text("proxyUser", "用户名", &AppConfig::proxyUser),
        b.Text("proxyPass", "密码", &AppConfig::proxyPass, true),
    };
    // The named proxy's fields matter only when it is chosen.
    const auto follow = [type, fields] {
        for (QWidget *field : fields)
            field->setEnabled(type->currentData().toInt() == 3);
    };
    connect(type, &QComboBox::currentIndexChanged, this, follow);
    follow();
}

void CSettingsDlg::BuildHotKeysPage() {
    PageBuilder &b = NewPage(kSettingsHotKeys);
    b.Group("全局热键");
    auto *table = new QTableWidget(0, 2);
    table->setObjectName(QStringLiteral("hotKeyTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("功能"), QStringLiteral("热键")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    // The table is read-only; its content comes only from the hotKeys hook.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setAlternatingRowColors(true);
    table->setMinimumHeight(260);
    b.Form()->addRow(table);
    // Each Reload rebuilds the rows from the hook. A missing hook gives an empty table.
    // setRowCount and setItem replace the previous rows and items.
    AddBinding(QStringLiteral("hotKeys"), kSettingsHotKeys, table, [this, table] {
        const std::vector<HotKeyRow> rows =
            m_hooks.hotKeys ? m_hooks.hotKeys() : std::vector<HotKeyRow>{};
        table->setRowCount(int(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            table->setItem(int(i), 0, new QTableWidgetItem(rows[i].action));
            table->setItem(int(i), 1,
                           new QTableWidgetItem(rows[i].key.isEmpty() ? QStringLiteral("（不可用）")
                                                                      : rows[i].key));
        }
    });
    b.Note(
        QStringLiteral("热键在任何程序中都有效。显示为“不可用”的热键已被其他程序占用，"
                       "或当前桌面不支持全局热键。"));
}

void CSettingsDlg::BuildAssociationsPage() {
    PageBuilder &b = NewPage(kSettingsAssociations);
    b.Group("文件关联");
    // A missing getter shows the box unchecked. A missing setter, or one that returns false, sets
    // the failure notice. Change's Reload then re-reads the getter, so the box shows the desktop's
    // real state.
    const auto shellCheck = [&](const char *key, const char *label,
                                const std::function<bool()> &get,
                                const std::function<bool(bool)> &set, const QString &failure) {
        QCheckBox *box = b.Check(
            key, label, [get] { return get && get(); },
            [this, set, failure](bool on) {
                if (!set || !set(on))
                    SetStatus(failure);
            });
        // The box is enabled only when both the getter and the setter exist.
        box->setEnabled(get && set);
    };
    shellCheck("associateMusic", "用本播放器打开 MP3 和 WMA 文件", m_hooks.shell.isAssociated,
               m_hooks.shell.setAssociated, QStringLiteral("未能更改文件关联。"));
    b.Group("启动");
    shellCheck("autoRun", "登录桌面时自动启动", m_hooks.shell.isRunAtStartup,
               m_hooks.shell.setRunAtStartup, QStringLiteral("未能更改自动启动设置。"));
    b.Group("快捷方式");
    auto *shortcut = new QPushButton(QStringLiteral("在桌面上创建快捷方式"));
    // The button is disabled without the hook, so the click handler below only runs when the hook
    // exists. It does not go through Change: nothing is saved or broadcast.
    shortcut->setEnabled(bool(m_hooks.shell.createDesktopShortcut));
    b.Form()->addRow(shortcut);
    connect(shortcut, &QPushButton::clicked, this, [this] {
        SetStatus(m_hooks.shell.createDesktopShortcut() ? QStringLiteral("已在桌面上创建快捷方式。")
                                                        : QStringLiteral("未能创建快捷方式。"));
    });
}

void CSettingsDlg::BuildSkinPage() {
    PageBuilder &b = NewPage(kSettingsSkin);
    AppConfig &c = b.Config();
    b.Group("皮肤");
    // The options start empty because the skin names come from the hooks, and they are added
    // below.
    const std::vector<std::pair<const char *, QVariant>> none;
    QComboBox *skins = b.Choice(
        "skin", "当前皮肤", none, [&c] { return QVariant(c.skin); },
        [this](const QVariant &v) {
            // The position in skinNames is the catalogue index that switchSkin takes. An unknown
            // name gives -1 and is ignored.
            const int index = m_hooks.skinNames.indexOf(v.toString());
            if (m_hooks.switchSkin && index >= 0)
                m_hooks.switchSkin(index);
        });
    {
        // m_loading is false during construction. Without the blocker, adding the first item would
        // move the index from -1 to 0 and run Change, switching to the first skin.
        const QSignalBlocker quiet(skins);
        for (const QString &name : m_hooks.skinNames)
            skins->addItem(name, name);
    }
    // Disabled when there is no switch hook or no skin to choose.
    skins->setEnabled(m_hooks.switchSkin && !m_hooks.skinNames.isEmpty());
    b.Group("外观");
    auto slider = [&](const char *key, const char *label, int min, int max,
                      const std::function<int()> &get, const std::function<void(int)> &set,
                      const std::function<QString(int)> &show) {
        auto *row = new QHBoxLayout;
        auto *bar = new QSlider(Qt::Horizontal);
        auto *value = new QLabel;
        value->setMinimumWidth(48);
        bar->setRange(min, max);
        row->addWidget(bar, 1);
        row->addWidget(value);
        b.Form()->addRow(QString::fromUtf8(label), row);
        // setValue during a load emits valueChanged. The label updates, and store reaches Change,
        // which drops it.
        AddBinding(QString::fromLatin1(key), kSettingsSkin, bar, [bar, value, get, show] {
            bar->setValue(get());
            value->setText(show(get()));
        });
        // The label follows every step, even during a drag.
        connect(bar, &QSlider::valueChanged, this,
                [value, show](int v) { value->setText(show(v)); });
        // A drag applies once, when the handle is let go: re-tinting every
        // skin image on each step would make the drag stutter.
        const auto store = [this, bar, set] {
            // During a drag isSliderDown is true, so the steps store nothing and sliderReleased
            // stores the final value. Keyboard and page steps store at once.
            if (!bar->isSliderDown())
                Change([set, v = bar->value()] { set(v); });
        };
        connect(bar, &QSlider::valueChanged, this, store);
        connect(bar, &QSlider::sliderReleased, this, store);
    };
    slider(
        "transparent", "不透明度", kMinWindowAlpha, 255, [&c] { return c.transparent; },
        [&c](int v) { c.transparent = std::clamp(v, kMinWindowAlpha, 255); },
        [](int v) { return QStringLiteral("%1%").arg(v * 100 / 255); });
    slider(
        "hueAngle", "色调", 0, 359, [&c] { return c.hueAngle; },
        [this, &c](int v) {
            // When the hook is set, this lambda leaves hueAngle alone; the header says the hook
            // re-tints the skin and stores the angle.
            if (m_hooks.setHue)
                m_hooks.setHue(v);
            else
                c.hueAngle = v;
        },
        [](int v) { return QStringLiteral("%1°").arg(v); });
}
