/*
 * Keeps the equaliser window, the configuration held by PlayerCore and the engine's equaliser in
 * step. Every user change goes through MoveBand, SetEnabled or ChoosePreset: slider messages,
 * arrow and page keys, the switch's click and the preset menu. Each writes AppConfig first, then
 * PushToEngine copies the configuration to the engine, and then Reflect sets the switch, preset
 * caption, sliders and curve from the configuration. Slider positions are tenths of a dB counted
 * down from +12 dB, converted by SliderPositionOf and GainAt. CEqCurveView draws what Reflect
 * gives it, at the slider centres that ArrangeComponents measures.
 */
#include "ui/equalizerdlg.h"

#include "app/playercore.h"
#include "playback/mediacorecontroller.h"
#include "skin/style.h"
#include "skin/stylebutton.h"
#include "skin/styleslider.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxGainDb = 12.0f;
// One page key moves a band by 1 dB.
constexpr int kKeyPageTenths = 10;

// Labels of layout 187 that only show the skin's text.
const char *const kLabelIds[] = {"eqTop", "eqZero", "eqBottom"};

QString BandLabelId(int band) {
    return QStringLiteral("eqLabel%1").arg(band);
}

// An invalid colour, such as a key the skin does not set, keeps the fallback.
QColor ColourOr(const CComponentInfo &c, const char *key, const QColor &fallback) {
    const QColor colour = ColorRefToQColor(StyleColor(c, QString::fromLatin1(key)));
    return colour.isValid() ? colour : fallback;
}

}  // namespace

CEqCurveView::CEqCurveView(QWidget *parent)
    : QWidget(parent),
      m_background(0x1B, 0x1F, 0x25),
      m_zeroLine(0x2E, 0x35, 0x3E),
      m_curve(0x3F, 0xB8, 0xAF),
      m_fill(0x24, 0x42, 0x3F),
      m_offCurve(0x7D, 0x88, 0x94) {}

void CEqCurveView::ApplyStyle(const CComponentInfo &c) {
    // Each colour falls back to its current value, so a restyle whose skin lacks a key keeps the
    // colour it had.
    m_background = ColourOr(c, "backgroundColor", m_background);
    m_zeroLine = ColourOr(c, "splitColor", m_zeroLine);
    m_curve = ColourOr(c, "borderColor", m_curve);
    m_fill = ColourOr(c, "fillColor", m_fill);
    m_offCurve = ColourOr(c, "disabledTextColor", m_offCurve);
    setToolTip(c.tip);
    update();
}

void CEqCurveView::SetColumns(const std::vector<int> &xs) {
    m_columns = xs;
    update();
}

void CEqCurveView::SetGains(const std::array<float, kEqBands> &gains, bool enabled) {
    m_gains = gains;
    m_enabled = enabled;
    update();
}

int CEqCurveView::YOf(float dB) const {
    // Two pixels of room keep the line whole at the ends of the range.
    const double clamped =
        std::clamp(static_cast<double>(dB), -double(kMaxGainDb), double(kMaxGainDb));
    const double span = std::max(1, height() - 5);
    // Worked example at height 56: span is 51, so +12 dB maps to 2, 0 dB to 2 + lround(25.5) = 28,
    // and -12 dB to 53.
    return 2 + static_cast<int>(std::lround((kMaxGainDb - clamped) / (2 * kMaxGainDb) * span));
}

std::vector<QPointF> CEqCurveView::BandPoints() const {
    std::vector<QPointF> points;
    // Without columns the bands spread evenly over the width.
    for (int b = 0; b < kEqBands; ++b) {
        // Only bands beyond the measured columns are spread evenly. At width 330 with no columns,
        // band 0 sits at x 16.5 and band 9 at 313.5.
        const double x = b < static_cast<int>(m_columns.size()) ? m_columns[size_t(b)]
                                                                : (b + 0.5) * width() / kEqBands;
        points.emplace_back(x, YOf(m_gains[size_t(b)]));
    }
    return points;
}

void CEqCurveView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    const int zero = YOf(0);
    p.setPen(m_zeroLine);
    p.drawLine(0, zero, width(), zero);

    // A smooth curve through the band points (Catmull-Rom segments as
    // cubic Béziers), held level out to both edges.
    const std::vector<QPointF> points = BandPoints();
    // The path starts at the left edge at the first band's height, so the curve runs level to the
    // edge.
    QPainterPath curve(QPointF(0, points.front().y()));
    curve.lineTo(points.front());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // At the ends the missing neighbour is the end point itself: index 0 for the first
        // segment, the last point for the final one. This keeps the tangents inside the band
        // range.
        const QPointF &p0 = points[i == 0 ? 0 : i - 1];
        const QPointF &p1 = points[i];
        const QPointF &p2 = points[i + 1];
        const QPointF &p3 = points[std::min(i + 2, points.size() - 1)];
        // The Catmull-Rom tangent (p2 - p0) / 2, taken over a third of the segment, gives the
        // Bézier control offset (p2 - p0) / 6.
        curve.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    curve.lineTo(width(), points.back().y());

    p.setRenderHint(QPainter::Antialiasing);
    // The filled area closes the curve down to or up to the zero line, so boosts and cuts are both
    // shaded towards 0 dB.
    QPainterPath area = curve;
    area.lineTo(width(), zero);
    area.lineTo(0, zero);
    area.closeSubpath();
    QColor fill = m_fill;
    // While the equaliser is off the fill is fainter and the curve and dots use the off colour.
    fill.setAlpha(m_enabled ? 200 : 90);
    p.fillPath(area, fill);
    p.setPen(QPen(m_enabled ? m_curve : m_offCurve, 1.6));
    p.drawPath(curve);
    p.setBrush(m_enabled ? m_curve : m_offCurve);
    p.setPen(Qt::NoPen);
    for (const QPointF &point : points)
        p.drawEllipse(point, 2.2, 2.2);
}

CEqualizerDlg::CEqualizerDlg(PlayerCore *core, QWidget *parentWindow)
    : CAbstractMusicEventDialog(187, parentWindow),
      m_core(core),
      m_target(new CSliderMessageTarget(
          this, [this](int band, int position) { OnSliderMessage(band, position); })),
      m_title(new CStyleButton(this)),
      m_close(new CStyleButton(this)),
      m_enable(new CStyleButton(this)),
      m_preset(new CStyleButton(this)),
      m_curve(new CEqCurveView(this)) {
    setWindowTitle(QStringLiteral("均衡器"));
    // The fixed labels come first, then one eqLabel per band. ArrangeComponents binds them all by
    // these ids.
    for (const char *id : kLabelIds)
        m_labels.emplace_back(QString::fromLatin1(id), new CStyleButton(this));
    for (int b = 0; b < kEqBands; ++b) {
        m_labels.emplace_back(BandLabelId(b), new CStyleButton(this));
        auto *slider = new CStyleSlider(this);
        // All sliders share one message target and are told apart by the band index given here.
        slider->SetMessageTarget(m_target, b);
        // The filter takes over the slider's arrow and page keys, because its positions run
        // opposite to the gain.
        slider->installEventFilter(this);
        m_sliders[size_t(b)] = slider;
    }
    connect(m_close, &CStyleButton::clicked, this, [this] {
        // Closing only hides the window; the owner learns of it through closed().
        hide();
        emit closed();
    });
    // The switch is a checkbox: its click has set the check already.
    connect(m_enable, &CStyleButton::clicked, this, [this] { SetEnabled(m_enable->IsChecked()); });
    connect(m_preset, &CStyleButton::clicked, this, &CEqualizerDlg::ShowPresetMenu);
}

CEqualizerDlg::~CEqualizerDlg() {
    if (m_core)
        m_core->RemoveListener(this);
}

bool CEqualizerDlg::Init() {
    if (!Create())
        return false;
    // The listener is added only after the skin layout was created.
    if (m_core)
        m_core->AddListener(this);
    // The controls show the stored configuration before the window is first shown.
    Reflect();
    return true;
}

void CEqualizerDlg::ArrangeComponents(bool first, bool restyle) {
    // Skin styles are applied only on the first arrangement or on a restyle. Geometry is bound
    // every time.
    const bool style = first || restyle;
    m_title->Bind(*this, QStringLiteral("title"), style);
    m_close->Bind(*this, QStringLiteral("close"), style);
    m_enable->Bind(*this, QStringLiteral("eqEnable"), style);
    m_preset->Bind(*this, QStringLiteral("eqPreset"), style);
    for (const auto &[id, label] : m_labels)
        label->Bind(*this, id, style);
    for (int b = 0; b < kEqBands; ++b) {
        CStyleSlider *slider = m_sliders[size_t(b)];
        slider->Bind(*this, QStringLiteral("eqSlider%1").arg(b), style);
        // The skin's range is in whole dB; the window works in tenths.
        slider->SetRange(0, kSliderSteps);
    }
    if (CComponentInfo *curve = BindComponent(m_curve, QStringLiteral("eqCurve"), QSize(330, 56));
        curve && style)
        m_curve->ApplyStyle(*curve);
    std::vector<int> columns;
    for (CStyleSlider *slider : m_sliders)
        columns.push_back(slider->geometry().center().x() - m_curve->x());
    m_curve->SetColumns(columns);
    Reflect();
}

int CEqualizerDlg::SliderPositionOf(float dB) {
    // Worked example: 3.5 dB gives (12 - 3.5) × 10 = 85. A preset gain of 15 dB gives -30, which
    // is clamped to 0, the top.
    const long tenths = std::lround((kMaxGainDb - static_cast<double>(dB)) * 10);
    return static_cast<int>(std::clamp(tenths, 0L, long(kSliderSteps)));
}

float CEqualizerDlg::GainAt(int sliderPosition) {
    // From whole tenths, so that -0.1 is the float nearest to it.
    const int tenths = kSliderSteps / 2 - std::clamp(sliderPosition, 0, kSliderSteps);
    return static_cast<float>(tenths) / 10.0f;
}

QString CEqualizerDlg::PresetCaption(int eqStyle) {
    const auto &presets = EqPresets();
    // Style 0, negative or too large falls back to entry 0, the custom entry.
    const bool named = eqStyle > 0 && eqStyle < static_cast<int>(presets.size());
    return QStringLiteral("预设：%1 ▾")
        .arg(QString::fromUtf8(presets[named ? size_t(eqStyle) : 0].name));
}

std::vector<MenuItemInfo> CEqualizerDlg::PresetMenuItems() const {
    const auto &presets = EqPresets();
    const int count = static_cast<int>(presets.size());
    const int style = m_core ? m_core->Config().eqStyle : 0;
    // Uses the same fallback as PresetCaption, so the checked item matches the caption.
    const int current = style > 0 && style < count ? style : 0;
    std::vector<MenuItemInfo> items;
    for (int i = 0; i < count; ++i) {
        MenuItemInfo item;
        item.text = QString::fromUtf8(presets[size_t(i)].name);
        // Menu ids are offset by kPresetMenuBase; ShowPresetMenu subtracts it again before
        // ChoosePreset.
        item.id = kPresetMenuBase + i;
        item.checked = i == current;
        items.push_back(item);
        // A separator follows entry 0 to set the custom entry apart from the named presets.
        if (i == 0) {
            MenuItemInfo separator;
            separator.separator = true;
            items.push_back(separator);
        }
    }
    return items;
}

void CEqualizerDlg::ShowPresetMenu() {
    // The menu and its connection are made once. The items are rebuilt on each opening so the
    // check follows the current eqStyle.
    if (!m_menu) {
        m_menu = new CStylePopupMenu(this);
        connect(m_menu, &CStylePopupMenu::commandChosen, this,
                [this](int id) { ChoosePreset(id - kPresetMenuBase); });
    }
    m_menu->Build(PresetMenuItems());
    // Pops up just below the preset link's bottom-left corner.
    m_menu->popup(m_preset->mapToGlobal(QPoint(0, m_preset->height())));
}

void CEqualizerDlg::ChoosePreset(int index) {
    if (!m_core)
        return;
    const EqPresetChoice choice = ChooseEqPreset(index);
    AppConfig &config = m_core->Config();
    config.eqStyle = choice.eqStyle;
    config.eqValues = choice.gains;
    config.eqEnable = choice.enabled ? 1 : 0;
    // A preset replaces all gains at once, so the limiter is reset; single band moves and the
    // switch keep its state.
    PushToEngine(true);
    Reflect();
}

void CEqualizerDlg::MoveBand(int band, int sliderPosition) {
    if (!m_core || band < 0 || band >= kEqBands)
        return;
    AppConfig &config = m_core->Config();
    const float gain = GainAt(sliderPosition);
    float &stored = config.eqValues[size_t(band)];
    // A slider left where the configuration has it (a preset gain beyond
    // the range shows at the end) changes nothing.
    if (SliderPositionOf(stored) == std::clamp(sliderPosition, 0, kSliderSteps) && config.eqEnable)
        return;
    stored = gain;
    // Any band moved by hand makes the setting custom (style 0) and turns the equaliser on.
    config.eqStyle = 0;
    config.eqEnable = 1;
    PushToEngine(false);
    Reflect();
}

void CEqualizerDlg::SetEnabled(bool enabled) {
    if (!m_core)
        return;
    m_core->Config().eqEnable = enabled ? 1 : 0;
    PushToEngine(false);
    Reflect();
}

// The engine's equaliser reads the gains and the switch for each buffer,
// so writing them is all a change needs while a track plays.
void CEqualizerDlg::PushToEngine(bool resetLimiter) {
    // Assumes m_core is non-null; each caller returns earlier without it. Without an engine or
    // equaliser only the configuration changes.
    CMediaCoreController *engine = m_core->Engine();
    CEqualizer *eq = engine ? engine->Equalizer() : nullptr;
    if (!eq)
        return;
    const AppConfig &config = m_core->Config();
    for (int b = 0; b < kEqBands; ++b)
        eq->SetBandGain(b, config.eqValues[size_t(b)]);
    if (resetLimiter)
        eq->ResetLimiter();
    // The switch is written after the gains.
    eq->SetEnabled(config.eqEnable != 0);
}

// A band slider's positions grow downwards (the top is +12 dB), so its
// arrow and page keys are taken here: up raises the gain, down lowers it.
bool CEqualizerDlg::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return CAbstractMusicEventDialog::eventFilter(watched, event);
    // Only key presses on one of the band sliders are handled here; everything else goes to the
    // base class.
    const auto band = std::find(m_sliders.begin(), m_sliders.end(), watched);
    if (band == m_sliders.end())
        return CAbstractMusicEventDialog::eventFilter(watched, event);
    int tenths = 0;
    switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
            tenths = 1;
            break;
        case Qt::Key_Down:
            tenths = -1;
            break;
        case Qt::Key_PageUp:
            tenths = kKeyPageTenths;
            break;
        case Qt::Key_PageDown:
            tenths = -kKeyPageTenths;
            break;
        default:
            return CAbstractMusicEventDialog::eventFilter(watched, event);
    }
    CStyleSlider *slider = *band;
    // Subtracting raises the gain. For example, PageUp at position 120 (0 dB) gives 110, which is
    // +1.0 dB.
    slider->SetPosition(slider->Position() - tenths);
    MoveBand(static_cast<int>(band - m_sliders.begin()), slider->Position());
    // Consuming the key keeps the slider's own handling from moving it the other way.
    return true;
}

void CEqualizerDlg::OnSliderMessage(int band, int position) {
    // Slider messages with a band index outside 0 to 9 are dropped.
    if (band >= 0 && band < kEqBands)
        MoveBand(band, position);
}

void CEqualizerDlg::Reflect() {
    // Without a core there is no configuration, so the controls keep what they show.
    if (!m_core)
        return;
    const AppConfig &config = m_core->Config();
    m_enable->SetChecked(config.eqEnable != 0);
    m_preset->SetCaption(PresetCaption(config.eqStyle));
    for (int b = 0; b < kEqBands; ++b) {
        CStyleSlider *slider = m_sliders[size_t(b)];
        // A slider being dragged keeps the thumb where the hand is.
        if (!slider->IsDragging())
            slider->SetPosition(SliderPositionOf(config.eqValues[size_t(b)]));
    }
    // The curve gets the stored gains unclamped; YOf clamps them when drawing.
    m_curve->SetGains(config.eqValues, config.eqEnable != 0);
}
