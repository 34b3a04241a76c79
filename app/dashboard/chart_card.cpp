/*
 * Shows a total amount over rounded bars, with a threshold line, a dashed comparison line, tick
 * labels and a period popup. A chart enters through the card's setChart, which hands it on to the
 * texts, the tick row and the bar field; the field turns values into ratios of the scale and
 * animates from what it was showing. The two lines are child widgets laid over the field that let
 * the mouse through, so the field answers tooltips itself. A chosen period leaves through the
 * callback, and the button's label follows when a chart with that period is set.
 */
#include "dashboard/chart_card.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"

namespace {

constexpr int kBarAnimationMs = 220;

// The primary tone is read from the theme at each call, so a repaint after a theme change picks it
// up; the other tones are fixed colours.
QColor toneColor(DashboardBarTone tone)
{
    switch (tone) {
    case DashboardBarTone::green:
        return QColor::fromRgba(kDashboardGreen);
    case DashboardBarTone::orange:
        return QColor::fromRgba(kDashboardOrange);
    case DashboardBarTone::red:
        return QColor::fromRgba(kDashboardRed);
    case DashboardBarTone::primary:
        break;
    }
    return p4vTheme().primary;
}

// Blends each channel, alpha included. t has to stay within 0 to 1 for fromRgbF to get valid
// channels; the OutCubic curve that drives it does not overshoot.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                            float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
}

double ratioOf(double value, double scaleMax)
{
    const double ratio = value / dashboardChartScaleMax(scaleMax);
    // A NaN let through would stay NaN in each later blend of the bar's ratio, so it counts as 0.
    // Ratios above 1 are not clamped here.
    return std::isnan(ratio) ? 0.0 : ratio;
}

// The threshold line: 1.5 px at the bottom of its own strip, in the on-surface colour.
class ThresholdLine : public QWidget {
public:
    explicit ThresholdLine(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dashboard-profitability-threshold"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double line = p4vScaled(1.5);
        // The strip is a whole number of pixels high and can be taller than the line; drawing at
        // its bottom keeps the line's lower edge on the threshold.
        painter.fillRect(QRectF(0, height() - line, width(), line), p4vTheme().onSurface);
    }
};

// One tick label per bar, centred in its cell and free to run over its neighbours.
class TickRow : public QWidget {
public:
    explicit TickRow(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dashboardChartTicks"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        p4vOnThemeChanged(this, [this] { update(); });
    }
    void setTicks(QStringList ticks)
    {
        m_ticks = std::move(ticks);
        update();
    }
    const QStringList &ticks() const { return m_ticks; }
    // The width hint is 0 because the cells share whatever width the row gets, so long labels do
    // not widen the card.
    QSize sizeHint() const override { return {0, int(std::ceil(QFontMetricsF(p4vFont(9, 400, this)).lineSpacing()))}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_ticks.isEmpty())
            return;
        QPainter painter(this);
        painter.setFont(p4vFont(9, 400, this));
        painter.setPen(p4vTheme().onSurfaceVariant);
        // This is the same division as in DashboardBarField::trackRect, and both widgets fill the
        // same column, so label i sits under bar i. At 700 px and 7 ticks a cell is 100 px and the
        // label at index 2 is centred at 250.
        const double cell = double(width()) / m_ticks.size();
        const QFontMetricsF metrics(painter.font());
        for (int i = 0; i < m_ticks.size(); ++i) {
            // An empty label still uses up its cell, which keeps the later labels under their own
            // bars.
            if (m_ticks[i].isEmpty())
                continue;
            const double textWidth = metrics.horizontalAdvance(m_ticks[i]);
            const double centre = (i + 0.5) * cell;
            painter.drawText(QRectF(centre - textWidth / 2 - 1, 0, textWidth + 2, height()), Qt::AlignCenter, m_ticks[i]);
        }
    }

private:
    QStringList m_ticks;
};

class PeriodMenuFrame : public QFrame {
public:
    explicit PeriodMenuFrame(QWidget *parent) : QFrame(parent, Qt::Popup)
    {
        setObjectName(QStringLiteral("dashboardPeriodMenu"));
        setAttribute(Qt::WA_DeleteOnClose);
        // Without this, the press on the period button that closes the popup would be replayed to
        // the button and open the menu again.
        setAttribute(Qt::WA_NoMouseReplay);
        // The corners outside the rounded shape have to stay see-through, since paintEvent fills
        // only the shape.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(8);
        QPainterPath shape;
        // Moved in by half a pixel, the 1 px outline covers whole pixels and stays inside the
        // widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(shape, p4vTheme().surface);
        painter.strokePath(shape, QPen(p4vTheme().outline, 1));
    }
};

} // namespace

// ---- Comparison line ---------------------------------------------------------------------------

DashboardComparisonPainter::DashboardComparisonPainter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboard-comparison-curve"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Compares with the colour used by the last paint, so a theme change that keeps on-surface
    // costs no repaint.
    p4vOnThemeChanged(this, [this] {
        if (p4vTheme().onSurface != m_paintedColor)
            update();
    });
}

void DashboardComparisonPainter::setValues(std::vector<std::optional<double>> values, double scaleMax)
{
    if (values == m_values && scaleMax == m_scaleMax)
        return;
    m_values = std::move(values);
    m_scaleMax = scaleMax;
    // Counts accepted changes of the data, not calls of paintEvent.
    ++m_paints;
    update();
}

void DashboardComparisonPainter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paintedColor = p4vTheme().onSurface;
    // Geometry in logical pixels, drawn at the display scale.
    painter.scale(kP4VDisplayScale, kP4VDisplayScale);
    // The painter is scaled, so 1.5 is in logical pixels, like the points below. Flat caps keep
    // each dash at its own length; square or round ones would eat into the gaps.
    painter.setPen(QPen(m_paintedColor, 1.5, Qt::SolidLine, Qt::FlatCap));
    const QList<QList<QPointF>> runs = dashboardComparisonRuns(m_values, m_scaleMax, p4vLogical(width()), p4vLogical(height()));
    // Each run is dashed by itself, so no dash joins the end of one run to the start of the next.
    for (const QList<QPointF> &run : runs) {
        for (const QLineF &dash : dashboardDashes(run))
            painter.drawLine(dash);
    }
}

// ---- Bar field -----------------------------------------------------------------------------------

DashboardBarField::DashboardBarField(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardBarField"));
    setMouseTracking(true);
    m_threshold = new ThresholdLine(this);
    m_comparison = new DashboardComparisonPainter(this);
    m_comparison->hide();
    // One animation drives m_progress from 0 to 1 for the whole field; ratioNow and colorNow
    // derive each bar's state from it.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kBarAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    p4vOnThemeChanged(this, [this] { update(); });
}

double DashboardBarField::ratioNow(const Bar &bar) const
{
    // From 0.2 to 0.6 at progress 0.5 this gives 0.4.
    return bar.fromRatio + (bar.toRatio - bar.fromRatio) * m_progress;
}

QColor DashboardBarField::colorNow(const Bar &bar) const
{
    if (m_progress >= 1.0)
        return toneColor(bar.toTone);
    return mix(toneColor(bar.fromTone), toneColor(bar.toTone), m_progress);
}

bool DashboardBarField::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Builds the new bars so that each starts from the state on screen. Old and new bars are paired by
// index, and the animation runs only when some bar's ratio or tone differs from its start.
void DashboardBarField::setChart(const P4VDashboardChart &chart)
{
    // Bars and progress are kept before they are overwritten: together they say what is on screen,
    // even in the middle of an animation.
    const std::vector<Bar> previous = m_bars;
    const double previousProgress = m_progress;
    m_scaleMax = dashboardChartScaleMax(chart.scaleMax);
    m_base = chart.rentabiliteBase;
    std::vector<Bar> bars;
    bars.reserve(size_t(chart.bars.size()));
    bool moved = false;
    for (int i = 0; i < chart.bars.size(); ++i) {
        Bar bar;
        bar.data = chart.bars[i];
        bar.toRatio = ratioOf(bar.data.value, m_scaleMax);
        bar.toTone = dashboardBarTone(bar.data, m_base);
        if (size_t(i) < previous.size()) {
            const Bar &old = previous[size_t(i)];
            // The blend of ratioNow with the old progress: a bar on its way from 0 to 0.8 and
            // caught at 0.5 starts again from 0.4, without a jump.
            bar.fromRatio = old.fromRatio + (old.toRatio - old.fromRatio) * previousProgress;
            // A colour caught mid-change continues from the nearer of its two tones.
            bar.fromTone = previousProgress >= 0.5 ? old.toTone : old.fromTone;
        } else {
            // A bar with no predecessor starts at its target, so the first chart appears at once
            // instead of growing from zero.
            bar.fromRatio = bar.toRatio;
            bar.fromTone = bar.toTone;
        }
        moved = moved || bar.fromRatio != bar.toRatio || bar.fromTone != bar.toTone;
        bars.push_back(bar);
    }
    m_bars = std::move(bars);
    std::vector<std::optional<double>> comparison;
    bool anyComparison = false;
    // One entry per bar, empty where a bar has no comparison, so positions in the list still match
    // the bars.
    for (const Bar &bar : m_bars) {
        comparison.push_back(bar.data.comparisonValue);
        anyComparison = anyComparison || bar.data.comparisonValue.has_value();
    }
    m_comparison->setValues(std::move(comparison), m_scaleMax);
    m_comparison->setVisible(anyComparison);
    // Stopped before m_progress is set, as a running animation would write its own value over it
    // at the next tick.
    m_animation->stop();
    if (moved) {
        m_progress = 0;
        m_animation->start();
    } else {
        m_progress = 1;
    }
    // The threshold depends on the base, the scale and the number of bars, which have all just
    // been set.
    placeOverlays();
    update();
}

QRectF DashboardBarField::trackRect(int index) const
{
    const int n = barCount();
    // This also covers an empty field, so the division below never meets n = 0.
    if (index < 0 || index >= n)
        return {};
    const double slot = double(width()) / n;
    const double w = p4vScaled(dashboardBarWidth(p4vLogical(width()), n));
    // The bar is centred in its slot: 700 px, 7 bars and a bar 40 px wide put index 2 at 200 + 30
    // = 230.
    return {slot * index + (slot - w) / 2, 0, w, double(height())};
}

QRectF DashboardBarField::valueRect(int index) const
{
    const QRectF track = trackRect(index);
    // A future bar has no value rectangle, so paintEvent shows its track alone.
    if (track.isNull() || m_bars[size_t(index)].data.isFuture)
        return {};
    // The height uses the animated ratio, and the rectangle hangs on the track's bottom, so bars
    // grow and shrink at their upper end.
    const double h = p4vScaled(dashboardBarHeight(ratioNow(m_bars[size_t(index)]), p4vLogical(height()), 1.0));
    return {track.x(), track.bottom() - h, track.width(), h};
}

QColor DashboardBarField::barColor(int index) const
{
    if (index < 0 || index >= barCount())
        return {};
    return colorNow(m_bars[size_t(index)]);
}

int DashboardBarField::indexAt(const QPoint &position) const
{
    const int n = barCount();
    if (n == 0 || width() <= 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        // The full track counts, widened by 1 px on each side, so a short bar can be hovered
        // anywhere in its column.
        if (trackRect(i).adjusted(-1, 0, 1, 0).contains(position))
            return i;
    }
    return -1;
}

QString DashboardBarField::toolTipAt(const QPoint &position) const
{
    const int index = indexAt(position);
    return index < 0 ? QString() : dashboardBarTooltip(m_bars[size_t(index)].data);
}

bool DashboardBarField::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), p4vPlainToolTip(text), this); // server text, never markup
        // Handled even when there is no text: passing the event on could let a parent show its own
        // tooltip over the gap between bars.
        return true;
    }
    return QWidget::event(event);
}

void DashboardBarField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlays are in no layout and have to be moved by hand at each resize.
    placeOverlays();
}

void DashboardBarField::placeOverlays()
{
    const double bottom = p4vScaled(dashboardThresholdBottom(p4vLogical(height()), m_base, m_scaleMax));
    const int strip = int(std::ceil(p4vScaled(1.5)));
    // The strip ends where the threshold lies: with height 200, bottom 60 and a strip of 2 it
    // covers 138 to 140.
    m_threshold->setGeometry(0, int(std::lround(height() - bottom)) - strip, width(), strip);
    m_threshold->setVisible(barCount() > 0);
    m_comparison->setGeometry(rect());
    // Raised last, so the comparison line is drawn over the threshold.
    m_comparison->raise();
}

void DashboardBarField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor track = p4vBadgeBackground(p4vTheme().primary);
    const double radius = p4vScaled(7);
    for (int i = 0; i < barCount(); ++i) {
        painter.setBrush(track);
        painter.drawRoundedRect(trackRect(i), radius, radius);
        const QRectF value = valueRect(i);
        // Future bars and heights of zero leave the bare track.
        if (value.isEmpty())
            continue;
        painter.setBrush(barColor(i));
        painter.drawRoundedRect(value, radius, radius);
    }
}

// ---- Period menu ---------------------------------------------------------------------------------

DashboardPeriodMenu::DashboardPeriodMenu(std::function<void(const QString &key)> onSelected, QWidget *parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)), m_selected(QStringLiteral("month"))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout made above, which takes the button, and m_selected, which gives its first
    // label.
    buildButton();
}

QFont DashboardPeriodMenu::entryFont() const
{
    return p4vFont(13, 400, this);
}

double DashboardPeriodMenu::menuWidth() const
{
    const QFontMetricsF metrics(entryFont());
    double widest = 0;
    for (const DashboardChartPeriod &period : dashboardChartPeriods())
        widest = std::max(widest, p4vLogical(metrics.horizontalAdvance(period.label)));
    return std::ceil(widest) + 26;
}

// Changes the button alone and does not call m_onSelected, so setting a chart cannot ask for
// another one.
void DashboardPeriodMenu::setSelected(const QString &key)
{
    if (key == m_selected)
        return;
    m_selected = key;
    m_button->setLabel(dashboardChartPeriodLabel(m_selected));
    updateGeometry();
}

void DashboardPeriodMenu::buildButton()
{
    DashboardButton::Look look;
    look.radius = 9;
    look.paddingHorizontal = 8;
    look.minHeight = 32;
    look.fontSize = 13;
    look.iconSize = 13;
    look.iconGap = 5;
    look.trailingIcon = true;
    look.mutedIcon = true;
    // The tap handler holds a guarded pointer, so it does nothing once this widget is gone.
    QPointer<DashboardPeriodMenu> self(this);
    m_button = new DashboardButton(dashboardChartPeriodLabel(m_selected), p4vOutlineIcon(0xE01A), look, [self] {
        if (self)
            self->toggleMenu();
    });
    m_button->setObjectName(QStringLiteral("dashboardPeriodButton"));
    m_button->setToolTip(QStringLiteral("Période du graphique"));
    layout()->addWidget(m_button);
    updateGeometry();
}

QSize DashboardPeriodMenu::sizeHint() const
{
    return m_button ? m_button->sizeHint() : QSize();
}

// Closes an open menu, else builds a new one. Building at each opening lets the highlighted entry
// and the colours match the current selection and theme.
void DashboardPeriodMenu::toggleMenu()
{
    if (m_menu) {
        m_menu->close();
        return;
    }
    auto *menu = new PeriodMenuFrame(this);
    m_menu = menu;
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(p4vScaledMargins(4));
    layout->setSpacing(0);
    const QColor primary = p4vTheme().primary;
    QPointer<DashboardPeriodMenu> self(this);
    for (const DashboardChartPeriod &period : dashboardChartPeriods()) {
        DashboardButton::Look look;
        look.border = Qt::transparent;
        look.radius = 5;
        look.minHeight = 32;
        look.paddingHorizontal = 8;
        look.fontSize = 13;
        look.alignStart = true;
        if (period.key == m_selected)
            look.background = p4vBadgeBackground(primary);
        const QString key = period.key;
        auto *entry = new DashboardButton(period.label, std::nullopt, look, [self, key] {
            if (!self)
                return;
            // The menu goes first, so it is closed whatever the callback does. WA_DeleteOnClose
            // deletes through the event loop, so the entry whose handler is running still exists
            // here.
            if (self->m_menu)
                self->m_menu->close();
            // Called through a local copy, so the function stays alive even if it leads to the
            // destruction of this widget; no member is touched after it. m_selected is left as it
            // is.
            const auto onSelected = self->m_onSelected;
            if (onSelected)
                onSelected(key);
        });
        entry->setObjectName(QStringLiteral("dashboardPeriodEntry"));
        layout->addWidget(entry);
    }
    const int menuWidth = int(std::lround(p4vScaled(this->menuWidth())));
    menu->setFixedWidth(menuWidth);
    menu->adjustSize();
    const QWidget *anchor = m_button;
    // Left to right, the right edges line up: a button of 90 and a menu of 120 give x = -30. Right
    // to left, the left edges do.
    const QPoint below(layoutDirection() == Qt::LeftToRight ? anchor->width() - menuWidth : 0,
                       anchor->height() + p4vScaledPx(4));
    // The popup is a window of its own, so its position is in screen coordinates.
    menu->move(anchor->mapToGlobal(below));
    menu->show();
}

// ---- Card ----------------------------------------------------------------------------------------

DashboardChartCard::DashboardChartCard(std::function<void(const QString &key)> onPeriod, QWidget *parent) : P4VCard(nullptr, parent)
{
    setObjectName(QStringLiteral("dashboardChartCard"));
    auto *inner = new QWidget();
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(p4vScaledMargins(14));
    column->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setSpacing(p4vScaledPx(8));
    auto *left = new QVBoxLayout();
    left->setSpacing(0);
    DashboardText::Style titleStyle;
    titleStyle.weight = 500;
    titleStyle.tone = DashboardText::Tone::onSurfaceVariant;
    m_title = new DashboardText(QString::fromUtf16(u"Chiffre d’affaires"), titleStyle);
    DashboardText::Style amountStyle;
    amountStyle.weight = 700;
    amountStyle.letterSpacing = -0.8;
    amountStyle.reduction = 2;
    m_amount = new DashboardText(dashboardMoneyNoRound(0), amountStyle);
    m_amount->setObjectName(QStringLiteral("dashboardChartAmount"));
    left->addWidget(m_title);
    left->addSpacing(p4vScaledPx(1));
    left->addWidget(m_amount);
    // The stretch gives the texts on the left the width that the period column does not take.
    header->addLayout(left, 1);
    header->setAlignment(left, Qt::AlignTop);

    m_right = new QWidget();
    auto *right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(p4vScaledPx(4));
    m_menu = new DashboardPeriodMenu(std::move(onPeriod));
    right->addWidget(m_menu, 0, Qt::AlignRight);
    DashboardText::Style comparisonStyle;
    comparisonStyle.size = 11;
    comparisonStyle.tone = DashboardText::Tone::onSurfaceVariant;
    comparisonStyle.maxLines = 2;
    comparisonStyle.alignment = Qt::AlignRight | Qt::AlignTop;
    m_comparisonLabel = new DashboardText(QString(), comparisonStyle);
    m_comparisonLabel->hide();
    right->addWidget(m_comparisonLabel);
    header->addWidget(m_right, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(p4vScaledPx(12));

    m_area = new QWidget();
    auto *area = new QVBoxLayout(m_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_field = new DashboardBarField();
    // The field and the no-data text both stretch, but setChart shows one of them at a time, so
    // the visible one fills the area.
    area->addWidget(m_field, 1);
    area->addSpacing(p4vScaledPx(6));
    m_ticks = new TickRow(nullptr);
    area->addWidget(m_ticks);
    DashboardText::Style noDataStyle;
    noDataStyle.size = 13;
    noDataStyle.tone = DashboardText::Tone::onSurfaceVariant;
    noDataStyle.alignment = Qt::AlignCenter;
    m_noData = new DashboardText(QStringLiteral("Aucune donnée"), noDataStyle);
    m_noData->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    area->addWidget(m_noData, 1);
    column->addWidget(m_area, 1);

    desktopTextReduction(inner, 1);
    setChild(inner);
    // Runs after the texts and the chart area exist, since it writes to them.
    applySizes();
    // Starts from an empty chart, so the no-data text shows until bars arrive.
    setChart(P4VDashboardChart{});
}

void DashboardChartCard::applySizes()
{
    const DashboardSizeClass sizeClass = dashboardSizeClass(this);
    setRadius(dashboardCardRadius(sizeClass));
    // Each style is copied and given a new size, which keeps the weight, tone and spacing chosen
    // in the constructor.
    DashboardText::Style title = m_title->style();
    title.size = dashboardPick(sizeClass, 12.0, 13.0, 15.0);
    m_title->setStyle(title);
    DashboardText::Style amount = m_amount->style();
    amount.size = dashboardPick(sizeClass, 25.0, 27.0, 35.0);
    m_amount->setStyle(amount);
    // The fixed height of the other branch sets both minimum and maximum, so both are released
    // here; otherwise the area could not grow with the card.
    if (m_bounded) {
        m_area->setMinimumHeight(0);
        m_area->setMaximumHeight(QWIDGETSIZE_MAX);
        m_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        m_area->setFixedHeight(p4vScaledPx(dashboardPick(sizeClass, 180.0, 150.0, 180.0)));
    }
}

void DashboardChartCard::setBoundedHeight(bool bounded)
{
    if (bounded == m_bounded)
        return;
    m_bounded = bounded;
    applySizes();
}

// Gives the whole card one chart. An empty one swaps the bars and ticks for the no-data text.
void DashboardChartCard::setChart(const P4VDashboardChart &chart)
{
    m_amount->setText(dashboardMoneyNoRound(chart.totalValue));
    m_menu->setSelected(chart.period);
    const QString comparison = chart.comparisonLabel;
    m_comparisonLabel->setText(comparison.isEmpty() ? QString() : QStringLiteral("Comparaison · ") + comparison);
    m_comparisonLabel->setVisible(!comparison.isEmpty());
    const bool empty = chart.bars.isEmpty();
    m_field->setVisible(!empty);
    m_ticks->setVisible(!empty);
    m_noData->setVisible(empty);
    QStringList ticks;
    for (const P4VDashboardChartBar &bar : chart.bars)
        ticks << bar.tick;
    // TickRow is local to this file, so m_ticks is held as a base type; the constructor puts a
    // TickRow there, which makes the cast valid.
    static_cast<TickRow *>(m_ticks)->setTicks(ticks);
    // Called for an empty chart too: it clears the old bars, so the next chart does not animate
    // from them.
    m_field->setChart(chart);
}

QString DashboardChartCard::amountText() const
{
    return m_amount->text();
}

bool DashboardChartCard::showsNoData() const
{
    // Asks for the hidden flag instead of isVisible, which would be false as long as the card
    // itself is not on screen.
    return !m_noData->isHidden();
}

void DashboardChartCard::resizeEvent(QResizeEvent *event)
{
    P4VCard::resizeEvent(event);
    // 28 is the 14 px margin on both sides. The right column gets at most 68 % of the rest, 204 of
    // 300, so a long comparison text cannot push out the amount. A card narrower than its margins
    // gives 0, not a negative width.
    const double inner = cardRect().width() - p4vScaled(28);
    m_right->setMaximumWidth(std::max(0, int(0.68 * inner)));
}
