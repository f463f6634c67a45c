#include "ui/lyricdlg.h"

#include "app/playercore.h"
#include "app/playstate.h"
#include "library/musicentry.h"
#include "platform/messagebox.h"
#include "skin/style.h"
#include "skin/stylebutton.h"

#include <QPainter>

// The lyric area: the look's background, the message centred on one line
// (elided when too long), the skin's fading edges over top and bottom.
class CLyricDlg::Area : public QWidget {
public:
    explicit Area(CLyricDlg *dialog) : QWidget(dialog), m_dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const LyricAreaLook &look = m_dialog->Look();
        if (look.backgroundColor.isValid())
            painter.fillRect(rect(), look.backgroundColor);
        painter.setFont(look.font);
        painter.setPen(look.textColor);
        const QString text =
            painter.fontMetrics().elidedText(m_dialog->MessageText(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
        if (look.shadowTop)
            DrawImage(painter, *look.shadowTop, QRect(0, 0, width(), look.shadowTop->Height()),
                      true);
        if (look.shadowDown)
            DrawImage(
                painter, *look.shadowDown,
                QRect(0, height() - look.shadowDown->Height(), width(), look.shadowDown->Height()),
                true);
    }

private:
    CLyricDlg *m_dialog;
};

CLyricDlg::CLyricDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(106, parentWindow),
      m_core(core),
      m_message(ProductName()),
      m_area(new Area(this)) {
    for (const char *id : {"title", "close", "top", "desk"})
        m_buttons.Add(QString::fromLatin1(id), this);
    connect(Button("close"), &CStyleButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
        else
            hide();
    });
    connect(Button("top"), &CStyleButton::clicked, this, [this] {
        if (m_core)
            m_core->Config().lrcOnTop = Button("top")->IsChecked() ? 1 : 0;
        ApplyOnTop();
    });
    ReadLook();
}

CLyricDlg::~CLyricDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

CStyleButton *CLyricDlg::Button(const QString &id) const {
    return m_buttons.Find(id);
}

bool CLyricDlg::Init(const QRect &restoreRect) {
    if (!Create(restoreRect))
        return false;
    if (m_core)
        m_core->AddListener(this);
    OnSettingsChanged();
    return true;
}

void CLyricDlg::SetMessageText(const QString &text) {
    m_message = text;
    m_area->update();
}

void CLyricDlg::ArrangeComponents(bool first, bool restyle) {
    m_buttons.BindAll(*this, first || restyle);
    // Desktop lyrics are not there yet: the button shows, disabled.
    DisableDimmed(Button("desk"));
    if (m_core)
        Button("top")->SetChecked(m_core->Config().lrcOnTop != 0);
    if (!BindComponent(m_area, QStringLiteral("lrcComp"), QSize(200, 100)))
        m_area->setGeometry(rect().adjusted(12, 34, -12, -12));
    if (first || restyle)
        ReadLook();
}

void CLyricDlg::OnSettingsChanged() {
    ReadLook();
    if (m_core)
        Button("top")->SetChecked(m_core->Config().lrcOnTop != 0);
    ApplyOnTop();
}

void CLyricDlg::OnPlayState(int state) {
    if (state != kPlayStarting || !m_core)
        return;
    const MusicEntry *entry = m_core->Queue().Current();
    SetMessageText(entry ? entry->DisplayName() : ProductName());
}

void CLyricDlg::OnLyricLoading(const MusicEntry *entry) {
    if (entry)
        SetMessageText(entry->DisplayName());
}

// The user's lyric settings when the look is customised or the skin has no
// lyric component; otherwise the skin's "lrcComp" style, each value it does
// not give falling back to the settings.
void CLyricDlg::ReadLook() {
    const SkinLyricLook skin = ReadSkinLyricLook();
    const AppConfig *config = m_core ? &m_core->Config() : nullptr;
    const bool useSettings = config && (config->lrcCustomStyle || !skin.hasComponent);
    auto pick = [&](const auto &skinValue, auto setting, auto fallback) {
        if (useSettings)
            return setting;
        return skinValue ? *skinValue : (config ? setting : fallback);
    };
    const QString face =
        pick(skin.face, config ? config->GetLrcFont() : QString(), QStringLiteral("新宋体"));
    const int size = pick(skin.size, config ? config->GetLrcFontSize() : 12, 12);
    const bool bold = pick(skin.bold, config ? config->GetLrcBold() : false, false);
    const bool italic = pick(skin.italic, config ? config->GetLrcItalic() : false, false);
    const ColorRef text = pick(skin.fontColor, config ? config->GetLrcFontColor() : 0,
                               MakeColorRef(0xD0, 0xD0, 0xD0));
    const ColorRef back =
        pick(skin.backColor, config ? config->GetLrcBackColor() : kNoColor, kNoColor);
    const QFont *font =
        GetFont(face.isEmpty() ? QStringLiteral("新宋体") : face, size, bold, italic, false);
    m_look.font = font ? *font : *GetFallbackFont();
    m_look.textColor = ColorRefToQColor(text);
    m_look.backgroundColor = ColorRefToQColor(back);
    m_look.shadowTop = nullptr;
    m_look.shadowDown = nullptr;
    if (Layout())
        if (CComponentInfo *c = FindComponent(Layout(), QStringLiteral("lrcComp"))) {
            m_look.shadowTop = StyleImage(*c, QStringLiteral("shadowTop"));
            m_look.shadowDown = StyleImage(*c, QStringLiteral("shadowDown"));
        }
    m_area->update();
}

void CLyricDlg::ApplyOnTop() {
    const bool onTop = m_core && m_core->Config().lrcOnTop != 0;
    if (onTop == bool(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        show();
}

QWidget *CLyricDlg::LyricArea() const {
    return m_area;
}
