#include "dashboard/report_cards.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>

#include "core/article_image.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/readers.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_rules.h"
#include "dashboard/compta_table.h"
#include "dashboard/page_body.h"
#include "dashboard/report_activity_grid.h"
#include "dashboard/report_losses_chart.h"
#include "dashboard/report_tables.h"
#include "dashboard/reports_state.h"
#include "orders/order_source_visual.h"

namespace {

const QColor kOrange(0xFF, 0x89, 0x03);
const QColor kLossRed(0xFF, 0x42, 0x42);

// A card 12 px in at the left, top and right, holding a column.
P4VCard *columnCard(QVBoxLayout *&column, const QString &objectName)
{
    auto *content = new QWidget();
    column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(12, 12, 12, 4));
    column->setSpacing(0);
    auto *card = new P4VCard(content);
    card->setObjectName(objectName);
    return card;
}

DashboardText *mutedLine(const QString &text)
{
    DashboardText *line = dashboardMutedText(text, 14);
    line->setObjectName(QStringLiteral("reportEmptyLine"));
    line->setContentsMargins(p4vScaledMargins(0, 10, 0, 10));
    return line;
}

QString signedDuration(std::int64_t change)
{
    const std::int64_t magnitude = change < 0 ? -change : change;
    return QLatin1String(change < 0 ? "-" : "+") + ReportsState::formatDuration(magnitude);
}

QWidget *legendKey(const QColor &color, const QString &text)
{
    auto *box = new QWidget();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(6));
    auto *square = new QWidget();
    square->setFixedSize(p4vScaledSize(10, 10));
    square->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                              .arg(color.name(QColor::HexArgb))
                              .arg(p4vScaledPx(3)));
    row->addWidget(square, 0, Qt::AlignVCenter);
    DashboardText *label = dashboardMutedText(text, 12);
    row->addWidget(label, 0, Qt::AlignVCenter);
    return box;
}

// A rayon's colour dot.
class Dot : public QWidget {
public:
    explicit Dot(const QString &colorKey) : m_key(colorKey.trimmed()) { setFixedSize(p4vScaledSize(10, 10)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vColorFromKey(m_key, p4vTheme().onSurfaceVariant));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QString m_key;
};

} // namespace

QWidget *reportPlatformVisual(const ReportPlatformVisualMeta &visual)
{
    P4VSourceVisualOptions options;
    options.imageBackground = true;
    options.webListSource = visual.key == QLatin1String("web");
    if (visual.key == QLatin1String("quivane"))
        options.sourceBackground = QColor(0xFF, 0xF2, 0x00);
    const QString mode = visual.key == QLatin1String("livraison") ? QStringLiteral("del") : visual.key;
    OrderSourceVisual *tile = orderSourceVisual(nullptr, visual.asset, visual.imageUrl, mode, visual.key, 41, options);
    tile->setObjectName(QStringLiteral("reportPlatformVisual"));
    return tile;
}

P4VCard *reportPlatformsCard(const QList<ReportPlatformCardRow> &rows)
{
    QVBoxLayout *column = nullptr;
    P4VCard *card = columnCard(column, QStringLiteral("reportsPlatforms"));
    column->addWidget(new ReportSectionTitle(QStringLiteral("Plateformes"), 0));
    if (rows.isEmpty())
        column->addWidget(mutedLine(QStringLiteral("Aucune donnée")));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportPlatformCardRow &row = rows.at(i);
        ReportRowParts parts;
        parts.leading = reportPlatformVisual(row.visual);
        parts.mutedValue = true;
        parts.trailingSecondary = QString::number(row.share) + QLatin1Char('%');
        if (row.share > 0) {
            parts.inlineBadgeText = ReportsState::trendText(row.trend);
            parts.inlineBadgeColor = ReportsState::trendColor(row.trend);
        }
        column->addWidget(reportRow(i + 1 < rows.size(), row.visual.label, ReportsState::money(row.revenue), parts));
    }
    column->addStretch(1);
    return card;
}

P4VCard *reportPreparationCard(const QList<ReportPrepCardRow> &rows)
{
    QVBoxLayout *column = nullptr;
    P4VCard *card = columnCard(column, QStringLiteral("reportsPreparation"));
    column->addWidget(new ReportSectionTitle(QString::fromUtf16(u"Temps de préparation"), 0));
    if (rows.isEmpty())
        column->addWidget(mutedLine(QStringLiteral("Aucune donnée")));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportPrepCardRow &row = rows.at(i);
        ReportRowParts parts;
        parts.leading = reportPlatformVisual(row.visual);
        parts.customBadge = signedDuration(row.change);
        parts.customBadgeColor = kOrange;
        column->addWidget(reportRow(i + 1 < rows.size(), row.visual.label, ReportsState::formatDuration(row.average), parts));
    }
    column->addStretch(1);
    return card;
}

P4VCard *reportOptionsCard(const QList<ReportOptionRow> &rows, QWidget *selector)
{
    QVBoxLayout *column = nullptr;
    P4VCard *card = columnCard(column, QStringLiteral("reportsOptions"));
    column->addWidget(new ReportSectionTitle(QStringLiteral("Options par groupe"), 0, 8, selector));
    if (rows.isEmpty())
        column->addWidget(reportEmptyLine(QStringLiteral("Aucune option")));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportOptionRow &row = rows.at(i);
        ReportRowParts parts;
        parts.inlineBadgeText = ReportsState::trendText(row.trend);
        parts.inlineBadgeColor = ReportsState::trendColor(row.trend);
        parts.mutedValue = true;
        parts.trailingSecondary = row.share;
        column->addWidget(reportRow(i + 1 < rows.size(), row.text, row.value, parts));
    }
    column->addStretch(1);
    return card;
}

QList<QWidget *> reportProductCards(const QList<ReportProductRow> &rows)
{
    struct Table {
        const char16_t *title;
        const char16_t *first;
        const char16_t *total;
        QList<ReportCell> ReportProductRow::*cells;
        const char *objectName;
    };
    const Table tables[] = {
        {u"Totaux par produit", u"Produits", u"Total", &ReportProductRow::totals, "reportsProductTotals"},
        {u"Quantités par produit", u"Produits", u"Quantité", &ReportProductRow::quantities, "reportsProductQuantities"},
        {u"Pourcentages par produit", u"Pourcentages", u"Total", &ReportProductRow::percentages, "reportsProductShares"},
    };
    QList<QWidget *> cards;
    for (const Table &table : tables) {
        QList<QWidget *> lines{reportTableHeaderRow(QString::fromUtf16(table.first), QString::fromUtf16(table.total))};
        if (rows.isEmpty())
            lines << reportEmptyLine(QStringLiteral("Aucun produit"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ReportProductRow &row = rows.at(i);
            QList<QWidget *> cells;
            for (const ReportCell &cell : row.*table.cells)
                cells << reportValueCell(cell);
            const auto rule = i + 1 < rows.size() ? ReportTableRow::Rule::thin : ReportTableRow::Rule::none;
            lines << new ReportTableRow(reportTableRowLabel(row.name, reportImageBox(row.imageUrl)), cells, rule);
        }
        auto *card = new ReportTableCard(QString::fromUtf16(table.title), lines);
        card->setObjectName(QLatin1String(table.objectName));
        cards << card;
    }
    return cards;
}

ReportTableCard *reportRayonCard(const ReportBreakdowns &breakdowns, const QString &metric, const QString &title)
{
    QList<QWidget *> headers;
    for (const QString &column : breakdowns.columns)
        headers << reportValueHeaderCell(column);
    QList<QWidget *> lines{new ReportTableRow(reportProductHeaderCell(QStringLiteral("Rayon")), headers,
                                              ReportTableRow::Rule::header)};
    if (breakdowns.rayons.isEmpty())
        lines << reportEmptyLine(QString::fromUtf16(u"Aucune vente sur la période"));
    for (qsizetype i = 0; i < breakdowns.rayons.size(); ++i) {
        const boost::json::object &rayon = breakdowns.rayons.at(i);
        const auto textOf = [&rayon](const char *key) {
            const boost::json::value *found = rayon.if_contains(key);
            return found ? p4vString(*found).trimmed() : QString();
        };
        QList<QWidget *> cells;
        for (const ReportCell &cell : ReportsState::rayonCells(rayon, metric, breakdowns.columns.size()))
            cells << reportValueCell(cell, true);
        const auto rule = i + 1 < breakdowns.rayons.size() ? ReportTableRow::Rule::thin : ReportTableRow::Rule::none;
        lines << new ReportTableRow(reportTableRowLabel(textOf("name"), new Dot(textOf("color"))), cells, rule, 45);
    }
    auto *card = new ReportTableCard(title, lines, int(breakdowns.columns.size()));
    card->setObjectName(QStringLiteral("reportsRayon_") + metric);
    return card;
}

P4VCard *reportLossesCard(const ReportBreakdowns &breakdowns, bool wide)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(12));
    column->setSpacing(p4vScaledPx(6));
    column->addWidget(new ReportSectionTitle(QStringLiteral("Pertes"), 5, 4));
    ReportLossesChart chart = ReportLossesChart::of(breakdowns);
    if (!chart.usable) {
        column->addWidget(mutedLine(QStringLiteral("Aucune donnée")));
        column->addStretch(1);
    } else {
        DashboardText::Style totalStyle;
        totalStyle.size = 30;
        totalStyle.weight = 700;
        auto *total = new DashboardText(ReportsState::money(chart.total), totalStyle);
        total->setObjectName(QStringLiteral("reportsLossesTotal"));
        auto *head = new QWidget();
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(p4vScaledPx(12));
        headRow->addWidget(total, 0, Qt::AlignVCenter);
        QColor faded = kLossRed;
        faded.setAlphaF(0.5);
        const QString n = QString::number(chart.days);
        headRow->addWidget(legendKey(faded, n + QString::fromUtf16(u" jours précédents")), 0, Qt::AlignVCenter);
        headRow->addWidget(legendKey(kLossRed, n + QStringLiteral(" derniers jours")), 0, Qt::AlignVCenter);
        headRow->addStretch(1);
        column->addWidget(head);
        auto *view = new ReportLossesChartView(std::move(chart));
        view->setWide(wide);
        column->addWidget(view, 1);
    }
    auto *card = new P4VCard(content);
    card->setObjectName(QStringLiteral("reportsLosses"));
    return card;
}

namespace {

// Tells the losses chart whether the block is wide.
class BreakdownsBlock : public QWidget {
public:
    BreakdownsBlock() = default;
    void setChart(ReportLossesChartView *chart) { m_chart = chart; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const QMarginsF room = p4vCardShadowRoom();
        const bool wide = comptaBlockLayout(p4vLogical(width()) - room.left() - room.right()).sideBySide;
        if (m_chart && m_chart->isWide() != wide)
            m_chart->setWide(wide);
    }

private:
    QPointer<ReportLossesChartView> m_chart;
};

} // namespace

QWidget *reportBreakdownsBlock(const ReportBreakdowns &breakdowns, double width)
{
    auto *block = new BreakdownsBlock();
    block->setObjectName(QStringLiteral("reportsBreakdowns"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DashboardPageBody::cardSpacing(Qt::Vertical));
    const bool wide = width > 768;
    const double half = wide ? (width - 10) / 2 : width;
    column->addWidget(reportRayonCard(breakdowns, QStringLiteral("sales"), QStringLiteral("Totaux par rayon")));
    column->addWidget(new ComptaCardPair(
        reportRayonCard(breakdowns, QStringLiteral("qty"), QString::fromUtf16(u"Quantités par rayon")),
        reportRayonCard(breakdowns, QStringLiteral("share"), QStringLiteral("Pourcentages par rayon"))));
    P4VCard *activity = dashboardPaddedCard(reportAffluenceContent(breakdowns, std::max(0.0, half - 24), true), 12);
    activity->setObjectName(QStringLiteral("reportsActivity"));
    P4VCard *losses = reportLossesCard(breakdowns, wide);
    block->setChart(losses->findChild<ReportLossesChartView *>());
    column->addWidget(new ComptaCardPair(activity, losses));
    return block;
}

// ---- Group selector ---------------------------------------------------------------------------

ReportOptionGroupSelector::ReportOptionGroupSelector(const QString &shownName, std::function<void()> onTap,
                                                     QWidget *parent)
    : QWidget(parent), m_name(shownName), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("reportsOptionGroup"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(p4vScaledPx(36));
    setMaximumWidth(p4vScaledPx(p4vIsPhone(this) ? 148 : 190));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(shownName);
    p4vOnThemeChanged(this, [this] { update(); });
}

QSize ReportOptionGroupSelector::sizeHint() const
{
    QFont font = this->font();
    font.setPixelSize(p4vScaledPx(13));
    const int text = QFontMetrics(font).horizontalAdvance(m_name);
    return {std::min(text + p4vScaledPx(10 + 6 + 15 + 10), maximumWidth()), p4vScaledPx(36)};
}

void ReportOptionGroupSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    const double line = p4vScaled(1);
    painter.setPen(QPen(theme.outline, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), p4vScaled(6), p4vScaled(6));
    const double inset = p4vScaled(10);
    const double icon = p4vScaled(15);
    const QRectF iconRect(width() - inset - icon, (height() - icon) / 2, icon, icon);
    p4vPaintIcon(painter, iconRect, p4vOutlineIcon(0xE01A), icon, theme.onSurfaceVariant);
    QFont font = painter.font();
    font.setPixelSize(p4vScaledPx(13));
    painter.setFont(font);
    painter.setPen(theme.onSurface);
    const QRectF textRect(inset, 0, std::max(0.0, iconRect.left() - p4vScaled(6) - inset), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_name, Qt::ElideRight, textRect.width()));
}

void ReportOptionGroupSelector::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ReportOptionGroupSelector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
