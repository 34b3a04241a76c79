#include "dashboard/report_losses_chart.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/display_scale.h"
#include "core/readers.h"
#include "core/theme.h"
#include "dashboard/reports_state.h"

namespace {
constexpr double kLabelLine = 24;
const QColor kLossRed(0xFF, 0x42, 0x42);
} // namespace

ReportLossesChart ReportLossesChart::of(const ReportBreakdowns &breakdowns)
{
    ReportLossesChart chart;
    if (!breakdowns.losses)
        return chart;
    const qsizetype n = qsizetype(breakdowns.lossPeriodDays);
    const qsizetype count = breakdowns.losses->size();
    if (n < 1 || count < 2 * n || count != breakdowns.days.size())
        return chart;
    chart.usable = true;
    chart.days = n;
    chart.current = count - n;
    chart.amounts = *breakdowns.losses;
    chart.dayDates = breakdowns.days;
    for (qsizetype i = count - 2 * n; i < count; ++i)
        chart.scaleMax = std::max(chart.scaleMax, chart.amounts.at(i));
    for (qsizetype i = chart.current; i < count; ++i)
        chart.total += chart.amounts.at(i);
    return chart;
}

double ReportLossesChart::gap(double width) const
{
    return days > 0 ? std::min(width / double(days) * 0.18, 2.0) : 0.0;
}

double ReportLossesChart::barHeight(double amount, double scaleMax, double areaHeight)
{
    if (amount > 0 && scaleMax > 0)
        return areaHeight * std::max(0.12, amount / scaleMax);
    return std::min(areaHeight, 5.0);
}

QList<ReportLossesChart::Bar> ReportLossesChart::bars(const QSizeF &size) const
{
    QList<Bar> out;
    if (!usable)
        return out;
    const double area = std::max(0.0, size.height() - kLabelLine);
    const double columnWidth = size.width() / double(days);
    const double g = gap(size.width());
    const double barWidth = std::max(0.0, (columnWidth - g - g) / 2.0);
    for (qsizetype k = 0; k < days; ++k) {
        const double left = k * columnWidth + g / 2.0;
        for (const bool now : {false, true}) {
            const qsizetype index = now ? current + k : current - days + k;
            const double amount = amounts.at(index);
            const double h = barHeight(amount, scaleMax, area);
            const double x = now ? left + barWidth + g : left;
            out.append({index, amount, now, QRectF(x, area - h, barWidth, h)});
        }
    }
    return out;
}

QList<ReportLossesChart::Label> ReportLossesChart::labels(const QSizeF &size) const
{
    QList<Label> out;
    if (!usable)
        return out;
    const double area = std::max(0.0, size.height() - kLabelLine);
    const double columnWidth = size.width() / double(days);
    for (qsizetype s = 0; s < days; s += 5) {
        const qsizetype left = days - s;
        const qsizetype span = std::min<qsizetype>(left, 5);
        out.append({current + s + std::min<qsizetype>(left - 1, 2),
                    QRectF(s * columnWidth, area, span * columnWidth, kLabelLine)});
    }
    return out;
}

QString ReportLossesChart::tooltip(qsizetype index) const
{
    if (index < 0 || index >= amounts.size())
        return {};
    return p4vDisplayDay(dayDates.value(index)) + QString::fromUtf16(u" · ") + ReportsState::money(amounts.at(index));
}

// ---- View ---------------------------------------------------------------------------------------

ReportLossesChartView::ReportLossesChartView(ReportLossesChart chart, QWidget *parent)
    : QWidget(parent), m_chart(std::move(chart))
{
    setObjectName(QStringLiteral("reportLossesChart"));
    setWide(false);
    p4vOnThemeChanged(this, [this] { update(); });
}

void ReportLossesChartView::setWide(bool wide)
{
    m_wide = wide;
    if (wide) {
        setMinimumHeight(p4vScaledPx(120));
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setFixedHeight(p4vScaledPx(184));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void ReportLossesChartView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

qsizetype ReportLossesChartView::barAt(const QPoint &point) const
{
    const QPointF logical(p4vLogical(point.x()), p4vLogical(point.y()));
    const QSizeF size(p4vLogical(width()), p4vLogical(height()));
    for (const ReportLossesChart::Bar &bar : m_chart.bars(size)) {
        // The whole height of the bar's column is its target: stubs are small.
        const QRectF column(bar.rect.left(), 0, bar.rect.width(), std::max(0.0, size.height() - kLabelLine));
        if (column.contains(logical))
            return bar.index;
    }
    return -1;
}

void ReportLossesChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = p4vScaled(1);
    painter.scale(scale, scale);
    const QSizeF size(p4vLogical(width()), p4vLogical(height()));
    painter.setPen(Qt::NoPen);
    QColor faded = kLossRed;
    faded.setAlphaF(0.5);
    for (const ReportLossesChart::Bar &bar : m_chart.bars(size)) {
        painter.setBrush(bar.currentPeriod ? kLossRed : faded);
        const double radius = std::min({6.0, bar.rect.width() / 2, bar.rect.height() / 2});
        painter.drawRoundedRect(bar.rect, radius, radius);
    }
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(p4vTheme().onSurfaceVariant);
    const QFontMetricsF metrics(font);
    for (const ReportLossesChart::Label &label : m_chart.labels(size)) {
        const QString day = p4vDisplayDay(m_chart.dayDates.value(label.dayIndex)).left(5);
        painter.drawText(label.rect, Qt::AlignCenter, metrics.elidedText(day, Qt::ElideRight, label.rect.width()));
    }
}

void ReportLossesChartView::mouseReleaseEvent(QMouseEvent *event)
{
    const qsizetype index = barAt(event->position().toPoint());
    if (index < 0)
        return;
    m_lastTooltip = m_chart.tooltip(index);
    QToolTip::showText(event->globalPosition().toPoint(), m_lastTooltip, this);
}
