/*
 * Drives the skin's hue and the windows' transparency from two sliders. Each slider reports
 * through m_target, whose callback passes the slider id and position to OnSliderMessage. That
 * method calls SetHueAngleOfSkin or SetTransparencyPercent, and both write the core's
 * configuration first and then call Reflect, which reads that configuration back into slider
 * positions and value captions. CHueStrip paints the base colour tinted at every angle beside the
 * hue slider. Init must follow construction: it creates the window and registers the dialog as a
 * core listener, while ArrangeComponents rebinds the controls to the skin on each layout.
 */
#include "ui/skincolourdlg.h"

#include "app/playercore.h"
#include "skin/hue.h"
#include "skin/skincatalog.h"
#include "skin/style.h"
#include "skin/stylebutton.h"
#include "skin/styleslider.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Message ids given to SetMessageTarget; OnSliderMessage dispatches on them and ignores any other
// id.
enum SliderId { kHueSliderId = 1, kTransparencySliderId = 2 };
constexpr int kMaxHue = 359;

// Buttons and labels of layout 196.
const char *const kControlIds[] = {
    "title", "close", "hueLabel", "hueValue", "transparencyLabel", "transparencyValue", "hueReset"};

}  // namespace

void CHueStrip::ApplyStyle(const CComponentInfo &c) {
    // The colour as the skin wrote it: the strip turns it itself.
    const ColorRef base = ParseLayoutColor(StyleText(c, QStringLiteral("fillColor")));
    // kNoColor, returned when fillColor is absent or unreadable, keeps the previous base, which
    // starts as 0x3FB8AF.
    if (base != kNoColor)
        m_base = base;
    update();
}

QColor CHueStrip::ColourAt(int angle) const {
    // A one-pixel image lets TintImagePixels, which works on images, tint a single colour.
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.setPixel(0, 0, qRgb(ColorRefRed(m_base), ColorRefGreen(m_base), ColorRefBlue(m_base)));
    // Angles that are multiples of 360, 0 included, return the base colour untinted.
    if (angle % 360 != 0)
        TintImagePixels(pixel, MakeHueMatrix(angle));
    return QColor(pixel.pixel(0, 0));
}

void CHueStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // At least 1, so the division below never divides by zero. Column x gets angle x * 360 / w,
    // always below 360: with w = 180, x = 90 gives 180.
    const int w = std::max(1, width());
    for (int x = 0; x < w; ++x)
        p.fillRect(x, 0, 1, height(), ColourAt(x * (kMaxHue + 1) / w));
}

CSkinColourDlg::CSkinColourDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(196, parentWindow),
      m_core(core),
      m_target(new CSliderMessageTarget(
          this, [this](int id, int position) { OnSliderMessage(id, position); })),
      m_hue(new CStyleSlider(this)),
      m_transparency(new CStyleSlider(this)),
      m_strip(new CHueStrip(this)) {
    setWindowTitle(QStringLiteral("皮肤与颜色"));
    // One button per id of kControlIds, kept in that order; Control finds them by name.
    for (const char *id : kControlIds)
        m_controls.emplace_back(QString::fromLatin1(id), new CStyleButton(this));
    m_hue->SetMessageTarget(m_target, kHueSliderId);
    m_hue->SetPageStep(30);
    m_transparency->SetMessageTarget(m_target, kTransparencySliderId);
    m_transparency->SetPageStep(10);
    // Close only hides the dialog; it is not destroyed.
    connect(Control("close"), &CStyleButton::clicked, this, &QWidget::hide);
    // Reset takes the same path as the slider, so the configuration and the captions follow it.
    connect(Control("hueReset"), &CStyleButton::clicked, this, [this] { SetHueAngleOfSkin(0); });
}

CSkinColourDlg::~CSkinColourDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

CStyleButton *CSkinColourDlg::Control(const QString &id) const {
    for (const auto &[name, button] : m_controls)
        if (name == id)
            return button;
    return nullptr;
}

bool CSkinColourDlg::Init() {
    if (!Create())
        return false;
    if (m_core)
        m_core->AddListener(this);
    // Runs after AddListener, so the sliders start at the stored values.
    Reflect();
    return true;
}

void CSkinColourDlg::ArrangeComponents(bool first, bool restyle) {
    // Styles are applied on the first arrangement or on a restyle; other calls only rebind.
    const bool style = first || restyle;
    for (const auto &[id, button] : m_controls)
        button->Bind(*this, id, style);
    m_hue->Bind(*this, QStringLiteral("hueSlider"), style);
    m_transparency->Bind(*this, QStringLiteral("transparencySlider"), style);
    // The skin gives the look; the ranges are the settings' own.
    m_hue->SetRange(0, kMaxHue);
    m_transparency->SetRange(0, kMaxTransparencyPercent);
    // The strip defaults to 198 by 4 and is styled only when its component was bound.
    if (CComponentInfo *strip = BindComponent(m_strip, QStringLiteral("hueStrip"), QSize(198, 4));
        strip && style)
        m_strip->ApplyStyle(*strip);
    // Called after the ranges are set, so the positions land inside them.
    Reflect();
}

int CSkinColourDlg::AlphaOfPercent(int percent) {
    // Integer division: 90 % gives 255 - 22950 / 100 = 255 - 229 = 26, and 0 % gives 255. Percents
    // outside 0 .. 90 are clamped first, so 100 also gives 26.
    return 255 - std::clamp(percent, 0, kMaxTransparencyPercent) * 255 / 100;
}

int CSkinColourDlg::PercentOfAlpha(int alpha) {
    // Rounds, undoing the truncation in AlphaOfPercent: alpha 26 gives 229 * 100 / 255 = 89.8, so
    // 90; alpha 171 (33 %) gives 32.94, so 33. Alpha 0 gives 100, which is clamped to 90.
    const double percent = (255 - std::clamp(alpha, 0, 255)) * 100.0 / 255;
    return std::clamp(static_cast<int>(std::lround(percent)), 0, kMaxTransparencyPercent);
}

void CSkinColourDlg::SetHueAngleOfSkin(int angle) {
    angle = std::clamp(angle, 0, kMaxHue);
    // Stored first: SetHue tells every window at once, this one included,
    // and each shows what the configuration holds.
    if (m_core)
        m_core->Config().hueAngle = angle;
    // SetHue runs only when the angle differs from HueAngle(), so repeated slider messages at one
    // position do not call it again.
    if (angle != HueAngle())
        SetHue(angle);
    Reflect();
}

void CSkinColourDlg::SetTransparencyPercent(int percent) {
    // Without a core nothing is stored and the handler is not called.
    if (!m_core)
        return;
    m_core->Config().transparent = AlphaOfPercent(percent);
    if (m_onTransparency)
        m_onTransparency();
    Reflect();
}

void CSkinColourDlg::OnSliderMessage(int sliderId, int position) {
    if (sliderId == kHueSliderId)
        SetHueAngleOfSkin(position);
    else if (sliderId == kTransparencySliderId)
        SetTransparencyPercent(position);
}

void CSkinColourDlg::Reflect() {
    // Without a core the hue falls back to HueAngle() and the alpha to 255, which reads as 0 %.
    const int angle = m_core ? m_core->Config().hueAngle : HueAngle();
    // A slider being dragged is not moved, so it does not jump under the pointer.
    if (!m_hue->IsDragging())
        m_hue->SetPosition(angle);
    Control("hueValue")->SetCaption(QStringLiteral("%1°").arg(angle));
    const int percent = PercentOfAlpha(m_core ? m_core->Config().transparent : 255);
    if (!m_transparency->IsDragging())
        m_transparency->SetPosition(percent);
    // 0 % gets a caption of its own instead of a percent.
    Control("transparencyValue")
        ->SetCaption(percent == 0 ? QStringLiteral("不透明") : QStringLiteral("%1%").arg(percent));
}
