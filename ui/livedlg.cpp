#include "ui/livedlg.h"

#include "skin/layout.h"
#include "skin/style.h"
#include "skin/stylebutton.h"

#include <QPainter>

namespace {

// Components of layout 148 besides the page; all but title and close wait
// for the embedded pages.
const char *const kButtonIds[] = {"title",   "close",         "goBack",     "goForward",
                                  "refresh", "musicHomeLink", "myblogLink", "nervershowCheckbox"};

}  // namespace

// The page area: the notice centred in the skin's text colour and font.
class CLiveDlg::Page : public QWidget {
public:
    explicit Page(QWidget *parent) : QWidget(parent) {}

    void SetLook(const QFont *font, ColorRef color) {
        m_font = font;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (m_font)
            painter.setFont(*m_font);
        const QColor color = ColorRefToQColor(m_color);
        painter.setPen(color.isValid() ? color : palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                         CLiveDlg::NoticeText());
    }

private:
    const QFont *m_font = nullptr;
    ColorRef m_color = kNoColor;
};

CLiveDlg::CLiveDlg(QWidget *parentWindow)
    : CAbstractMusicEventDialog(148, parentWindow), m_page(new Page(this)) {
    for (const char *id : kButtonIds)
        m_buttons.Add(QString::fromLatin1(id), this);
    connect(Button("close"), &CStyleButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
        else
            hide();
    });
}

CLiveDlg::~CLiveDlg() = default;

QString CLiveDlg::NoticeText() {
    return QStringLiteral("在线音乐页面暂未开通，敬请期待。");
}

CStyleButton *CLiveDlg::Button(const QString &id) const {
    return m_buttons.Find(id);
}

bool CLiveDlg::Init(const QRect &restoreRect) {
    return Create(restoreRect);
}

void CLiveDlg::ArrangeComponents(bool first, bool restyle) {
    m_buttons.BindAll(*this, first || restyle);
    // Everything but the title and the close button waits for the pages.
    for (const auto &[id, button] : m_buttons.Entries())
        if (id != QLatin1String("title") && id != QLatin1String("close"))
            DisableDimmed(button);
    // The notice takes the title's colour, in the window's text font.
    CComponentInfo *page =
        BindComponent(m_page, QStringLiteral("musicLiveWebPage"), QSize(400, 300));
    if (!page)
        m_page->setGeometry(rect().adjusted(1, 34, -1, -6));
    if (first || restyle) {
        const QFont *font = nullptr;
        ColorRef color = kNoColor;
        if (CComponentInfo *title = FindComponent(Layout(), QStringLiteral("title"))) {
            font = StyleFont(*title, QStringLiteral("font"));
            color = StyleColor(*title, QStringLiteral("textColor"));
        }
        m_page->SetLook(font, color);
    }
}

QWidget *CLiveDlg::PageArea() const {
    return m_page;
}
