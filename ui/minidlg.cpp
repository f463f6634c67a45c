#include "ui/minidlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "platform/messagebox.h"
#include "skin/stylebutton.h"
#include "skin/stylemirrortextbox.h"
#include "ui/maincommands.h"
#include "ui/miniplaylistdlg.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Component ids of layout 161 and the main-window command each sends.
const std::pair<const char *, int> kMiniButtons[] = {
    {"previous", kIdPrevious}, {"play", kIdPlay}, {"pause", kIdPause},
    {"next", kIdNext},         {"stop", kIdStop}, {"sound_off", kIdSoundOff},
    {"resume", kMenuMiniMode}, {"min", kIdMin},   {"close", kIdClose},
};

}  // namespace

CMiniPlayerDlg::CMiniPlayerDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(161, parentWindow),
      m_core(core),
      m_nowPlaying(new CStyleMirrorTextBox(this)) {
    setWindowTitle(ProductName());
    for (const auto &[id, command] : kMiniButtons) {
        CStyleButton *button = m_buttons.Add(QString::fromLatin1(id), this);
        connect(button, &CStyleButton::clicked, this, [this, command = command] {
            if (m_onCommand)
                m_onCommand(command);
        });
    }
    // The list button is a checkbox: its click has set the check already.
    CStyleButton *list = m_buttons.Add(QStringLiteral("list"), this);
    connect(list, &CStyleButton::clicked, this, [this, list] { ShowList(list->IsChecked()); });
    m_nowPlaying->SetText(ProductName());
}

// The list opens below the mini player, or above it when the screen ends
// there, the first time; after that it stays where the user put it.
void CMiniPlayerDlg::ShowList(bool shown) {
    if (CStyleButton *button = Button(QStringLiteral("list")))
        button->SetChecked(shown);
    if (!shown) {
        if (m_list)
            m_list->hide();
        return;
    }
    if (!m_list) {
        auto list = std::make_unique<CMiniPlayListDlg>(m_core, this);
        if (!list->Init())
            return;
        QPoint at = frameGeometry().bottomLeft() + QPoint(0, 1);
        const QScreen *where = screen();
        if (where && at.y() + list->height() > where->availableGeometry().bottom())
            at = frameGeometry().topLeft() - QPoint(0, list->height());
        list->move(at);
        m_list = std::move(list);
    }
    m_list->setWindowFlag(Qt::WindowStaysOnTopHint, bool(windowFlags() & Qt::WindowStaysOnTopHint));
    m_list->show();
    m_list->raise();
}

void CMiniPlayerDlg::hideEvent(QHideEvent *event) {
    CAbstractMusicEventDialog::hideEvent(event);
    ShowList(false);
}

CMiniPlayerDlg::~CMiniPlayerDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

CStyleButton *CMiniPlayerDlg::Button(const QString &id) const {
    return m_buttons.Find(id);
}

bool CMiniPlayerDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    if (m_core)
        m_core->AddListener(this);
    Refresh();
    return true;
}

void CMiniPlayerDlg::ArrangeComponents(bool first, bool restyle) {
    m_buttons.BindAll(*this, first || restyle);
    m_nowPlaying->Bind(*this, QStringLiteral("nowPlayingComp"), first || restyle);
    Refresh();
}

QString CMiniPlayerDlg::NameText(int state) const {
    const MusicEntry *entry = m_core ? m_core->Queue().Current() : nullptr;
    QString name = entry ? entry->DisplayName() : ProductName();
    if (!entry)
        return name;
    if (state == kPlayFetching)
        return name + QStringLiteral(" ( 加载中... )");
    if (state == kPlayBuffering)
        return name + QStringLiteral(" ( 缓冲中... )");
    return name;
}

void CMiniPlayerDlg::Refresh() {
    const int state = m_core ? m_core->PlayState() : kPlayIdle;
    // Play and pause share one place.
    const bool playing = ShowsPauseButton(state);
    Button(QStringLiteral("play"))->setVisible(!playing);
    Button(QStringLiteral("pause"))->setVisible(playing);
    if (m_core) {
        const AppConfig &config = m_core->Config();
        Button(QStringLiteral("sound_off"))->SetChecked(config.mute != 0);
        if (isVisible()) {
            const double opacity = std::clamp(config.transparent, kMinWindowAlpha, 255) / 255.0;
            if (std::fabs(opacity - windowOpacity()) > 1e-3)
                setWindowOpacity(opacity);
        }
    }
    const QString text = NameText(state);
    if (text != m_nowPlaying->Text())
        m_nowPlaying->SetText(text);
    // The name runs as a ticker while the track plays and rests otherwise.
    if (state == kPlayPlaying && !m_nowPlaying->ScrollWanted())
        m_nowPlaying->StartScroll();
    else if (state != kPlayPlaying && m_nowPlaying->ScrollWanted())
        m_nowPlaying->StopScroll();
}
