/*
 * Builds the home page's statistics cards and lays out the wide row that holds them. Result
 * records are turned into texts and colours, then into a card: dashboardKpiCards fills a content
 * struct per figure for dashboardKpiCard, and dashboardMiniCardColumn calls dashboardMiniCard for
 * each entry. Both card kinds share valueRow, so value and badge line up the same way. Sizes are
 * picked from the size class while a card is being built. DashboardWideStats has no layout
 * manager: heightForWidth measures and place positions, and the two must use the same columns and
 * gap.
 */
#include "dashboard/statistics_cards.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/article_image.h"
#include "core/asset_images.h"
#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/rayon_color_dot.h"
#include "core/readers.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/report_activity_grid.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/dashboard_rules.h"
#include "dashboard/operational_cards.h"

namespace {

// In logical pixels. heightForWidth and place both scale it, so the measured height and the placed
// cards agree.
constexpr double kGap = 8;

// Height of a one-line value row: the value size through the desktop scaler with a reduction of 2,
// times a line factor, rounded up to a whole logical pixel.
int valueRowHeight(double size, double factor)
{
    // If the scaler returns 35 for a size, a factor of 0.95 gives 33.25, which becomes 34.
    // Rounding up keeps the row from being a fraction too short for its text.
    const double logical = std::ceil(factor * desktopTextScaler(nullptr, 2).scale(size));
    return p4vScaledPx(logical);
}

// The warning flag wins over the trend colour. The neutral colour is swapped for the theme's
// onSurface, so such a badge follows the light or dark theme; other colours pass through
// unchanged.
QColor badgeColor(const QColor &trendColor, bool warningBadge)
{
    if (warningBadge)
        return QColor::fromRgba(kDashboardOrange);
    if (trendColor.rgba() == kDashboardNeutral)
        return p4vTheme().onSurface;
    return trendColor;
}

// The value of a statistic, scaled down to fit, with its trend badge after it.
QWidget *valueRow(const QString &value, double size, double letterSpacing, double lineFactor, const QString &trendText,
                  const QColor &badge)
{
    auto *row = new QWidget();
    // The height comes from the value's size alone, so what sits below does not move whether or
    // not there is a badge.
    row->setFixedHeight(valueRowHeight(size, lineFactor));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(4));
    DashboardText::Style style;
    style.size = size;
    style.weight = 700;
    style.letterSpacing = letterSpacing;
    style.reduction = 2;
    style.fitDown = true;
    auto *text = new DashboardText(value, style);
    text->setObjectName(QStringLiteral("dashboardStatValue"));
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    // A text of only spaces counts as no trend, and the badge is left out.
    if (!trendText.trimmed().isEmpty())
        layout->addWidget(ComparisonBadge::trend(nullptr, trendText, badge), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}


} // namespace

// ---- KPI cards ----------------------------------------------------------------------------------

DashboardKpiScale::DashboardKpiScale(std::int64_t position, bool lossScale, QWidget *parent)
    : QWidget(parent), m_position(position), m_lossScale(lossScale)
{
    setObjectName(QStringLiteral("dashboardKpiScale"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A repaint is enough on a theme change, because paintEvent reads the marker's colour from the
    // theme each time.
    p4vOnThemeChanged(this, [this] { update(); });
}

// The width of 0 states no wish: the Preferred policy lets the column stretch the scale to the
// card. The height is what counts, as the vertical policy is Fixed.
QSize DashboardKpiScale::sizeHint() const
{
    return {0, p4vScaledPx(9)};
}

double DashboardKpiScale::markerLeft() const
{
    const double marker = p4vScaled(2);
    // Maps an alignment from -1 to 1 onto the free track, the width less the marker itself, so the
    // marker stays whole at both ends. With a width of 202 and a marker of 2, alignment -1 gives
    // 0, 0.5 gives 150 and 1 gives 200. The max covers a widget narrower than its marker.
    return (dashboardKpiMarkerAlignment(m_position) + 1.0) / 2.0 * std::max(0.0, width() - marker);
}

void DashboardKpiScale::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double bar = p4vScaled(1.5);
    const QRectF track(0, (height() - bar) / 2, w, bar);
    QPainterPath pill;
    pill.addRoundedRect(track, bar / 2, bar / 2);
    painter.save();
    // Clipping to the pill rounds the outer ends of the bar while the joins between the bands stay
    // straight.
    painter.setClipPath(pill);
    const QColor red = QColor::fromRgba(kDashboardRed);
    const QColor orange = QColor::fromRgba(kDashboardOrange);
    const QColor green = QColor::fromRgba(kDashboardGreen);
    // The bands take 50, 20 and 30 percent: on a width of 200 they run 0 to 100, 100 to 140 and
    // 140 to 200. A loss scale swaps the two outer colours but keeps these widths.
    painter.fillRect(QRectF(0, track.top(), w * 0.5, bar), m_lossScale ? green : red);
    painter.fillRect(QRectF(w * 0.5, track.top(), w * 0.2, bar), orange);
    painter.fillRect(QRectF(w * 0.7, track.top(), w * 0.3, bar), m_lossScale ? red : green);
    // The clip must be lifted here: the marker is as tall as the widget, and would otherwise be
    // cut to the thin bar.
    painter.restore();
    // The same marker width as in markerLeft; if they differed, the marker would no longer end
    // flush with the right edge.
    const double marker = p4vScaled(2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vTheme().onSurface);
    painter.drawRoundedRect(QRectF(markerLeft(), 0, marker, height()), marker / 2, marker / 2);
}

// Returns either the card itself or a tap area around it, depending on onTap, so callers should
// treat the result as a plain widget. The object name sits on the inner card in both cases.
QWidget *dashboardKpiCard(const DashboardKpiCardContent &figure)
{
    const DashboardSizeClass sizeClass = dashboardSizeClass(nullptr);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    DashboardText::Style labelStyle;
    labelStyle.size = dashboardPick(sizeClass, 12.0, 13.0, 15.0);
    labelStyle.tone = DashboardText::Tone::onSurfaceVariant;
    auto *label = new DashboardText(figure.label, labelStyle);
    label->setObjectName(QStringLiteral("dashboardKpiLabel"));
    column->addWidget(label);
    column->addSpacing(p4vScaledPx(7));
    column->addWidget(valueRow(figure.value, dashboardPick(sizeClass, 23.0, 25.0, 33.0), -0.8, 1.0, figure.trendText,
                               badgeColor(figure.trendColor, figure.warningBadge)));
    if (figure.showProgress) {
        column->addSpacing(p4vScaledPx(dashboardPick(sizeClass, 10.0, 8.0, 10.0)));
        column->addWidget(new DashboardKpiScale(figure.scalePosition, figure.lossScale));
    }
    // Takes up spare height, so the content stays at the top when the wide row stretches the last
    // card.
    column->addStretch(1);
    const double padding = dashboardPick(sizeClass, 10.0, 14.0, 14.0);
    P4VCard *card = dashboardCardShell(content, nullptr, QMarginsF(padding, padding, padding, padding), true);
    card->setObjectName(QStringLiteral("dashboardKpiCard"));
    if (!figure.onTap)
        return card;
    return new DashboardTapArea(card, dashboardTapRadius(sizeClass), figure.onTap);
}

// The unpaid card has no scale and uses the warning badge, which decides the badge colour whatever
// the trend colour is. The loss card uses the inverted trend colours and the reversed scale,
// because a higher loss is worse where a higher revenue score is better. It alone gets a tap
// action, and with an empty onOpenLosses it stays a plain card.
QList<QWidget *> dashboardKpiCards(const P4VDashboardKpis &kpis, std::function<void()> onOpenLosses)
{
    DashboardKpiCardContent unpaid;
    unpaid.label = dashboardUnpaidLabel(kpis.unpaidCount);
    unpaid.value = dashboardMoney(kpis.unpaidAmount);
    unpaid.trendText = QStringLiteral("à encaisser");
    unpaid.trendColor = QColor::fromRgba(kDashboardOrange);
    unpaid.showProgress = false;
    unpaid.warningBadge = true;

    DashboardKpiCardContent revenue;
    revenue.label = QStringLiteral("Score de rentabilité");
    revenue.value = QString::number(kpis.rentScore) + QLatin1Char('%');
    revenue.trendText = dashboardTrendText(kpis.rentTrendClass, kpis.rentTrendPct);
    revenue.trendColor = dashboardTrendColor(kpis.rentTrendClass);
    revenue.scalePosition = kpis.rentBar;

    DashboardKpiCardContent loss;
    loss.label = QStringLiteral("Score de perte");
    loss.value = QString::number(kpis.lossScore) + QLatin1Char('%');
    loss.trendText = dashboardTrendText(kpis.lossTrendClass, kpis.lossTrendPct);
    loss.trendColor = dashboardTrendColorInverted(kpis.lossTrendClass);
    loss.scalePosition = kpis.lossBar;
    loss.lossScale = true;
    loss.onTap = std::move(onOpenLosses);
    return {dashboardKpiCard(unpaid), dashboardKpiCard(revenue), dashboardKpiCard(loss)};
}

// ---- Mini cards ---------------------------------------------------------------------------------

QWidget *dashboardMiniCard(const P4VDashboardMiniCard &card, const QString &label, const QString &logo,
                           std::function<void()> onOpenLosses)
{
    const DashboardSizeClass sizeClass = dashboardSizeClass(nullptr);
    // The label passed in wins over the record's own. The chosen one is also what decides, further
    // down, whether the card opens the losses.
    const QString shownLabel = label.isEmpty() ? card.label : label;
    auto *texts = new QWidget();
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(valueRow(dashboardMiniCardValue(card), dashboardPick(sizeClass, 23.0, 25.0, 37.0), -0.6, 0.95,
                               dashboardTrendText(card.trendClass, card.trendPct), dashboardMiniCardTrendColor(card)));
    column->addSpacing(p4vScaledPx(dashboardPick(sizeClass, 2.0, 1.0, 2.0) + 1));
    DashboardText::Style labelStyle;
    labelStyle.size = p4vStatsSubtitleSize(nullptr);
    labelStyle.tone = DashboardText::Tone::onSurfaceVariant;
    auto *caption = new DashboardText(shownLabel, labelStyle);
    caption->setObjectName(QStringLiteral("dashboardMiniLabel"));
    column->addWidget(caption);

    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(6));
    // Without a logo, stretches above and below centre the texts in the card. With one, the row's
    // vertical alignment centres the texts and the tile side by side.
    if (logo.isEmpty()) {
        auto *centred = new QVBoxLayout();
        centred->addStretch(1);
        centred->addWidget(texts);
        centred->addStretch(1);
        row->addLayout(centred, 1);
    } else {
        row->addWidget(texts, 1, Qt::AlignVCenter);
        row->addWidget(dashboardLogoTile(logo, 32), 0, Qt::AlignVCenter);
    }
    const double padding = dashboardPick(sizeClass, 10.0, 14.0, 14.0);
    P4VCard *frame = dashboardCardShell(content, nullptr, QMarginsF(padding, padding, padding, padding), true);
    frame->setObjectName(QStringLiteral("dashboardMiniCard"));
    if (!dashboardMiniCardOpensLosses(card, shownLabel))
        return frame;
    return new DashboardTapArea(frame, dashboardTapRadius(sizeClass), std::move(onOpenLosses));
}

// Each set starts on a row of its own: with 2 columns, 3 other cards and 2 channel cards make rows
// of 2, 1 and 2. The value of columns must be at least 1, as the loop advances by it. The callback
// is copied into each card and not moved, since the next card needs it too. Callers must handle
// the null result.
DashboardRows *dashboardMiniCardColumn(const P4VDashboardResult &result, int columns, bool stretch, bool fill,
                                       std::function<void()> onOpenLosses)
{
    const DashboardMiniCardSets sets = dashboardMiniCards(result);
    if (sets.isEmpty())
        return nullptr;
    auto *rows = new DashboardRows();
    rows->setObjectName(QStringLiteral("dashboardMiniCards"));
    for (const QList<DashboardMiniCardEntry> *set : {&sets.others, &sets.channels}) {
        QList<QWidget *> cards;
        for (const DashboardMiniCardEntry &entry : *set)
            cards << dashboardMiniCard(entry.card, entry.label, entry.logo, onOpenLosses);
        for (int start = 0; start < cards.size(); start += columns)
            rows->addRow(cards.mid(start, columns), columns, stretch);
    }
    rows->setFillLastRow(fill);
    return rows;
}

// ---- Top sales ----------------------------------------------------------------------------------

QWidget *dashboardSalesCard(const QString &title, const QList<DashboardSalesRow> &rows, bool rayon)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(title));
    if (rows.isEmpty()) {
        column->addSpacing(p4vScaledPx(10));
        DashboardText::Style style;
        style.tone = DashboardText::Tone::onSurfaceVariant;
        style.maxLines = 0;
        column->addWidget(new DashboardText(QStringLiteral("Aucune vente sur cette période."), style));
    }
    // Shows at most five rows in the order given; sorting is up to the caller. The first row has
    // no rule above it because it follows the title.
    for (int i = 0; i < rows.size() && i < 5; ++i) {
        const DashboardSalesRow &sale = rows[i];
        auto *row = new DashboardRuledRow(i == 0 ? DashboardRuledRow::Edge::none : DashboardRuledRow::Edge::top);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, p4vScaledPx(8), 0, p4vScaledPx(8));
        line->setSpacing(0);
        QWidget *thumbnail = nullptr;
        if (rayon) {
            // An empty colour and the word "second" are not parsed as CSS; both give the theme's
            // onSurfaceVariant.
            const QColor color = !sale.color.isEmpty() && sale.color != QLatin1String("second") ? inventoryColorFromCss(sale.color)
                                                                                               : p4vTheme().onSurfaceVariant;
            thumbnail = new RayonColorDot(color);
        } else {
            // The size handed to the loader is twice the shown side, so a side of 32 pixels asks
            // for 64 by 64.
            const int side = p4vScaledPx(32);
            P4VNetworkImage *image = p4vArticleImage(QStringLiteral("assets/images/product.png"), sale.image,
                                                     P4VImageFit::cover, QSize(side, side) * 2);
            image->setFixedSize(side, side);
            image->setCornerRadius(12);
            thumbnail = image;
        }
        line->addWidget(thumbnail, 0, Qt::AlignVCenter);
        line->addSpacing(p4vScaledPx(8));
        DashboardText::Style nameStyle;
        nameStyle.tone = DashboardText::Tone::onSurfaceVariant;
        // The name has the row's only stretch factor and takes the width left over, while the
        // total's Fixed policy keeps the amount at its full width.
        line->addWidget(new DashboardText(sale.name, nameStyle), 1);
        line->addSpacing(p4vScaledPx(8));
        DashboardText::Style totalStyle;
        totalStyle.size = 13;
        auto *total = new DashboardText(dashboardMoney(sale.total), totalStyle);
        total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(total, 0, Qt::AlignVCenter);
        line->addSpacing(p4vScaledPx(6));
        line->addWidget(ComparisonBadge::trend(nullptr, QString::number(sale.share) + QLatin1Char('%'), p4vTheme().onSurface),
                        0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    column->addStretch(1);
    QWidget *card = dashboardCardShell(content, nullptr);
    card->setObjectName(rayon ? QStringLiteral("dashboardRayonSales") : QStringLiteral("dashboardProductSales"));
    return card;
}

QWidget *dashboardAffluenceCard(const ReportActivity &activity, double gridWidth)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(reportAffluenceContent(activity, gridWidth, false));
    // Keeps the grid at the top when the card is given more height than it needs.
    column->addStretch(1);
    QWidget *card = dashboardCardShell(content, nullptr);
    card->setObjectName(QStringLiteral("dashboardAffluence"));
    return card;
}

// ---- Wide statistics row -----------------------------------------------------------------------

DashboardWideStats::DashboardWideStats(QList<QWidget *> kpiCards, QWidget *chart, DashboardRows *miniColumn, QWidget *parent)
    : QWidget(parent), m_chart(chart), m_mini(miniColumn)
{
    setObjectName(QStringLiteral("dashboardWideStats"));
    // setParent hides a widget, so each child has to be shown again. From here on this row owns
    // the children, and QPointers keep track of any that are deleted or replaced elsewhere.
    for (QWidget *card : kpiCards) {
        card->setParent(this);
        card->show();
        m_kpis << card;
    }
    chart->setParent(this);
    chart->show();
    // The mini column may be null, unlike the chart, which is used without a test.
    if (miniColumn) {
        miniColumn->setParent(this);
        miniColumn->show();
    }
}

// Only forgets the chart: it remains a child until the caller gives it another parent. After this,
// place leaves it alone, and the row's height does not change because the chart is not measured.
void DashboardWideStats::detachChart()
{
    m_chart = nullptr;
}

// The row is as tall as the taller of the KPI stack and the mini cards; the chart just fills it.
// Three KPI cards of 100 with gaps of 8 need 316, so a mini column of 280 still gives 316. Columns
// are computed in logical pixels and scaled back before measuring.
int DashboardWideStats::heightForWidth(int width) const
{
    const DashboardStatsColumns columns = dashboardWideStatsColumns(p4vLogical(width), !m_mini.isNull());
    const double gap = p4vScaled(kGap);
    double kpi = 0;
    for (int i = 0; i < m_kpis.size(); ++i) {
        if (m_kpis[i])
            kpi += dashboardSlotHeight(m_kpis[i], p4vScaled(columns.kpi)) + (i > 0 ? gap : 0);
    }
    const double mini = m_mini ? m_mini->naturalHeight(int(std::lround(p4vScaled(columns.mini)))) : 0;
    return int(std::ceil(std::max(kpi, mini)));
}

QSize DashboardWideStats::sizeHint() const
{
    // Before the row has a width, 1000 logical pixels stand in for it so that a height can be
    // given.
    const int width = this->width() > 0 ? this->width() : p4vScaledPx(1000);
    return {width, heightForWidth(width)};
}

void DashboardWideStats::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DashboardWideStats::event(QEvent *event)
{
    // Sent when a child's size hint changes. With no layout manager to react, the row tells its
    // parent that its own hint may differ and places the children again, since an unchanged row
    // size would bring no resizeEvent.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void DashboardWideStats::place()
{
    const DashboardStatsColumns columns = dashboardWideStatsColumns(p4vLogical(width()), !m_mini.isNull());
    const double gap = p4vScaled(kGap);
    const double kpiWidth = p4vScaled(columns.kpi);
    const double rowHeight = height();
    double y = 0;
    for (int i = 0; i < m_kpis.size(); ++i) {
        QWidget *card = m_kpis[i];
        if (!card)
            continue;
        double h = dashboardSlotHeight(card, kpiWidth);
        // The last card takes what is left: in a row of 400 with cards of 100 and gaps of 8 it
        // starts at 216 and becomes 184 tall. The max keeps its natural height when the row is too
        // short.
        if (i == m_kpis.size() - 1)
            h = std::max(h, rowHeight - y);
        dashboardPlaceInSlot(card, QRectF(0, y, kpiWidth, h));
        y += h + gap;
    }
    // Worked out from the column widths, not from the chart, so the mini cards keep their place
    // after detachChart.
    const double chartLeft = kpiWidth + gap;
    const double chartWidth = p4vScaled(columns.chart);
    if (m_chart)
        dashboardPlaceInSlot(m_chart, QRectF(chartLeft, 0, chartWidth, rowHeight));
    if (m_mini)
        dashboardPlaceInSlot(m_mini, QRectF(chartLeft + chartWidth + gap, 0, p4vScaled(columns.mini), rowHeight));
}
