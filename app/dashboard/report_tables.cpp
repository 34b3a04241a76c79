/*
 * Builds the rows, cells and cards that show the sales reports. Plain lists use reportRow, while
 * tables stack a header row and ReportTableRow lines inside a ReportTableCard, which scrolls them
 * sideways when they need more width than it has. Columns line up because table rows share the
 * same stretch factors, 30 for the label and 17 for a metric, and the card derives its table width
 * from those numbers. Sizes are written in logical pixels and scaled when used. The builder
 * functions return widgets without a parent, so the caller must put them in a layout or give them
 * one.
 */
#include "dashboard/report_tables.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/article_image.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_table.h"
#include "dashboard/reports_state.h"

namespace {

// In logical pixels. The card's margins and the width estimate in fit() both use it and must
// agree.
constexpr double kPadding = 12;

QColor ruleColor()
{
    const P4VTheme &theme = p4vTheme();
    // Looked up at paint time, so a repaint is enough to follow a theme change.
    return theme.outline.isValid() ? theme.outline : theme.onSurface;
}

DashboardText *text(const QString &content, double size, DashboardText::Tone tone, const QColor &color = {})
{
    DashboardText::Style style;
    style.size = size;
    style.tone = tone;
    style.color = color;
    // Created without a parent: it belongs to nobody until a layout or setParent takes it.
    return new DashboardText(content, style);
}

ComparisonBadge *badge(QWidget *context, const QString &content, const QColor &color)
{
    // An invalid colour means none was chosen, and the muted text colour is used.
    return ComparisonBadge::trend(context, content,
                                  color.isValid() ? color : p4vTheme().onSurfaceVariant);
}

// The badge then the value, at the end of the cell: side by side when they fit, else on two lines
// (2 px apart) when wrapping.
class ValueCell : public QWidget {
public:
    ValueCell(const ReportCell &cell, bool wrap) : m_wrap(wrap)
    {
        m_value = text(cell.text, 13, DashboardText::Tone::onSurface);
        m_value->setParent(this);
        // Without a trend text no badge is made, so m_badge stays null and the size and layout
        // code must test it.
        const QString trend = ReportsState::trendText(cell.trend);
        if (!trend.isEmpty()) {
            m_badge = ComparisonBadge::trend(this, trend, ReportsState::trendColor(cell.trend), this);
            m_badge->setObjectName(QStringLiteral("reportTrend"));
        }
        // The content's width is ignored so that the row's stretch factors alone set the column
        // width; otherwise a long amount would push its column out of line.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        return {rowWidth(), heightForWidth(rowWidth())};
    }
    // At width 0 a wrapping cell with a badge reports its two-line height, the tallest it can
    // need.
    QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }
    // Layouts ask for heightForWidth only when this is true, so cells that do not wrap keep a
    // single height.
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override
    {
        const int value = m_value->sizeHint().height();
        if (!m_badge)
            return value;
        const int badge = m_badge->sizeHint().height();
        // With a value 50 wide, a badge 30 wide and the gap of 5, one line needs 85. A wrapping
        // cell 80 wide therefore stacks them, and its height is both heights plus 2.
        if (!m_wrap || width >= rowWidth())
            return std::max(value, badge);
        return badge + p4vScaledPx(2) + value;
    }

protected:
    // Must choose between one and two lines by the same test as heightForWidth, or the children
    // would not fit the height the layout reserved.
    void resizeEvent(QResizeEvent *) override
    {
        const QSize value = m_value->sizeHint();
        const int w = width();
        const int h = height();
        if (!m_badge) {
            const int vw = std::min(value.width(), w);
            m_value->setGeometry(w - vw, (h - value.height()) / 2, vw, value.height());
            return;
        }
        const QSize badge = m_badge->sizeHint();
        if (!m_wrap || w >= rowWidth()) {
            // The badge keeps its width and the value gives way. In a non-wrapping cell 70 wide, a
            // value of 50 shrinks to 70 - 30 - 5 = 35 and the badge starts at 0.
            const int vw = std::min(value.width(), std::max(0, w - badge.width() - p4vScaledPx(5)));
            m_value->setGeometry(w - vw, (h - value.height()) / 2, vw, value.height());
            m_badge->setGeometry(w - vw - p4vScaledPx(5) - badge.width(), (h - badge.height()) / 2, badge.width(),
                                 badge.height());
        } else {
            const int bw = std::min(badge.width(), w);
            // Centres the pair as one block when the row is taller than the two lines.
            const int top = (h - heightForWidth(w)) / 2;
            m_badge->setGeometry(w - bw, top, bw, badge.height());
            const int vw = std::min(value.width(), w);
            m_value->setGeometry(w - vw, top + badge.height() + p4vScaledPx(2), vw, value.height());
        }
    }

private:
    int rowWidth() const
    {
        // The gap of 5 must match the one used in resizeEvent, since this width decides whether
        // the cell wraps.
        return m_value->sizeHint().width() + (m_badge ? m_badge->sizeHint().width() + p4vScaledPx(5) : 0);
    }
    bool m_wrap;
    DashboardText *m_value = nullptr;
    ComparisonBadge *m_badge = nullptr;
};

// A 1 px rule painted under its child.
class RuledRow : public QWidget {
public:
    explicit RuledRow(bool rule) : m_rule(rule) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_rule)
            return;
        QPainter painter(this);
        const double line = p4vScaled(1);
        // Drawn along the bottom edge, in the extra pixel reportRow adds to its lower margin when
        // a rule is wanted.
        painter.fillRect(QRectF(0, height() - line, width(), line), ruleColor());
    }

private:
    bool m_rule;
};

class ImageBox : public QWidget {
public:
    explicit ImageBox(const QString &url)
    {
        setFixedSize(p4vScaledSize(41, 41));
        auto *layout = new QVBoxLayout(this);
        // Margins of 4 on each side leave 33 of the 41 pixels for the image, with the painted
        // background showing around it.
        layout->setContentsMargins(p4vScaledMargins(4));
        P4VNetworkImage *image = p4vArticleImage(kP4VAppLogoAsset, url, P4VImageFit::contain,
                                                 QSize(p4vScaledPx(41), p4vScaledPx(41)));
        layout->addWidget(image);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vInk());
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
    }
};

} // namespace

// ---- Section title ------------------------------------------------------------------------------

ReportSectionTitle::ReportSectionTitle(const QString &title, double margin, double bottomPadding, QWidget *trailing,
                                       QWidget *parent)
    : QWidget(parent), m_margin(margin)
{
    auto *layout = new QHBoxLayout(this);
    // The bottom margin reserves room for the rule and the space on both sides of it. With the
    // table card's values, margin 5 and bottomPadding 4, that is 11: 4 above the rule, 2 for it
    // and 5 below.
    layout->setContentsMargins(0, 0, 0, p4vScaledPx(bottomPadding + 2 + margin));
    layout->setSpacing(p4vScaledPx(8));
    DashboardText::Style style;
    style.size = 22;
    auto *label = new DashboardText(title, style, this);
    label->setObjectName(QStringLiteral("reportSectionTitle"));
    // The title takes the free width, which pushes the trailing widget to the right edge.
    layout->addWidget(label, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    // The rule's colour is read while painting, so a new theme shows only after a repaint.
    p4vOnThemeChanged(this, [this] { update(); });
}

void ReportSectionTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double rule = p4vScaled(2);
    // Measured up from the bottom by the margin and the rule's thickness, so it falls in the strip
    // left by the layout margin; change the two together.
    painter.fillRect(QRectF(0, height() - p4vScaled(m_margin) - rule, width(), rule), ruleColor());
}

// ---- Report rows --------------------------------------------------------------------------------

QWidget *reportRow(bool notLast, const QString &label, const QString &value, const ReportRowParts &parts)
{
    auto *row = new RuledRow(notLast);
    row->setObjectName(QStringLiteral("reportRow"));
    auto *layout = new QHBoxLayout(row);
    // A ruled row gets 9 below instead of 8, so its content keeps the same spacing as in the last
    // row, which has no rule.
    layout->setContentsMargins(p4vScaledMargins(0, 8, 0, 8 + (notLast ? 1 : 0)));
    layout->setSpacing(0);
    // The layout gives the leading widget to the row, which then deletes it; the same widget
    // cannot serve two rows.
    if (parts.leading) {
        layout->addWidget(parts.leading, 0, Qt::AlignVCenter);
        layout->addSpacing(p4vScaledPx(10));
    }
    DashboardText *labelText = text(label, 14, DashboardText::Tone::onSurfaceVariant);
    labelText->setObjectName(QStringLiteral("reportRowLabel"));
    // Ignoring the label's own width lets it shrink before the badges and the value do.
    labelText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(labelText, 1, Qt::AlignVCenter);
    // A text of blanks counts as none, so neither the badge nor its gap is added.
    if (!parts.inlineBadgeText.trimmed().isEmpty()) {
        layout->addSpacing(p4vScaledPx(6));
        ComparisonBadge *inline_ = badge(row, parts.inlineBadgeText, parts.inlineBadgeColor);
        inline_->setObjectName(QStringLiteral("reportRowInlineBadge"));
        layout->addWidget(inline_, 0, Qt::AlignVCenter);
    }
    layout->addStretch(0);
    layout->addSpacing(p4vScaledPx(8));
    if (!parts.customBadge.trimmed().isEmpty()) {
        ComparisonBadge *custom = badge(row, parts.customBadge, parts.customBadgeColor);
        custom->setObjectName(QStringLiteral("reportRowCustomBadge"));
        layout->addWidget(custom, 0, Qt::AlignVCenter);
        layout->addSpacing(p4vScaledPx(5));
    }
    // Muting wins over a custom colour: with both set, the colour has no effect.
    DashboardText *valueText = parts.mutedValue ? text(value, 13, DashboardText::Tone::onSurfaceVariant)
        : parts.trailingMainColor.isValid()    ? text(value, 13, DashboardText::Tone::custom, parts.trailingMainColor)
                                               : text(value, 13, DashboardText::Tone::onSurface);
    valueText->setObjectName(QStringLiteral("reportRowValue"));
    layout->addWidget(valueText, 0, Qt::AlignVCenter);
    if (!parts.trailingSecondary.isEmpty()) {
        layout->addSpacing(p4vScaledPx(4));
        DashboardText *secondary = text(parts.trailingSecondary, 13, DashboardText::Tone::onSurfaceVariant);
        secondary->setObjectName(QStringLiteral("reportRowSecondary"));
        layout->addWidget(secondary, 0, Qt::AlignVCenter);
    }
    return row;
}

// ---- Table rows and cells -----------------------------------------------------------------------

ReportTableRow::ReportTableRow(QWidget *label, const QList<QWidget *> &cells, Rule rule, double minHeight,
                               QWidget *parent)
    : QWidget(parent), m_rule(rule)
{
    auto *layout = new QHBoxLayout(this);
    // The rule's thickness is added to the bottom margin so that it never runs under the cells;
    // paintEvent must use the same 2 and 1.
    const double ruleWidth = rule == Rule::header ? 2 : rule == Rule::thin ? 1 : 0;
    layout->setContentsMargins(p4vScaledMargins(0, 6, 0, 6 + ruleWidth));
    layout->setSpacing(p4vScaledPx(6));
    // Label and cells both drop their preferred width but keep their vertical policy. Otherwise
    // each row would share out its width by its own content and the columns would not line up from
    // row to row.
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    // With four cells the factors add up to 30 + 4 × 17 = 98, the figure tableWidth divides by.
    layout->addWidget(label, 30);
    for (QWidget *cell : cells) {
        cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
        layout->addWidget(cell, 17);
    }
    if (minHeight > 0)
        setMinimumHeight(p4vScaledPx(minHeight));
    p4vOnThemeChanged(this, [this] { update(); });
}

void ReportTableRow::paintEvent(QPaintEvent *)
{
    if (m_rule == Rule::none)
        return;
    QPainter painter(this);
    const double line = p4vScaled(m_rule == Rule::header ? 2 : 1);
    painter.fillRect(QRectF(0, height() - line, width(), line), ruleColor());
}

QWidget *reportProductHeaderCell(const QString &content)
{
    DashboardText *cell = text(content, 14, DashboardText::Tone::onSurface);
    cell->setObjectName(QStringLiteral("reportHeaderCell"));
    return cell;
}

QWidget *reportValueHeaderCell(const QString &content)
{
    DashboardText::Style style;
    style.size = 13;
    // Right-aligned because ValueCell places amounts against the right edge of the same column.
    style.alignment = Qt::AlignRight | Qt::AlignVCenter;
    auto *cell = new DashboardText(content, style);
    cell->setObjectName(QStringLiteral("reportHeaderCell"));
    return cell;
}

QWidget *reportTableHeaderRow(const QString &first, const QString &total)
{
    QList<QWidget *> cells;
    // This fixes the column order and count: rows under this header need four cells in the same
    // order, and their card a metricColumns of 4.
    for (const QString &header : {total, QStringLiteral("Caisse"), QStringLiteral("Uber Eats"), QStringLiteral("Deliveroo")})
        cells << reportValueHeaderCell(header);
    return new ReportTableRow(reportProductHeaderCell(first), cells, ReportTableRow::Rule::header);
}

QWidget *reportTableRowLabel(const QString &content, QWidget *leading)
{
    auto *box = new QWidget();
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(10));
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    DashboardText::Style style;
    style.size = 14;
    style.tone = DashboardText::Tone::onSurfaceVariant;
    // A long name may take two lines, and its ignored width keeps it from widening the column.
    style.maxLines = 2;
    auto *label = new DashboardText(content, style);
    label->setObjectName(QStringLiteral("reportRowLabel"));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return box;
}

QWidget *reportImageBox(const QString &imageUrl)
{
    auto *box = new ImageBox(imageUrl);
    box->setObjectName(QStringLiteral("reportImageBox"));
    return box;
}

QWidget *reportValueCell(const ReportCell &cell, bool wrap)
{
    // wrap lets the trend badge go above the amount in a narrow column, at the price of a taller
    // row.
    auto *widget = new ValueCell(cell, wrap);
    widget->setObjectName(QStringLiteral("reportValueCell"));
    return widget;
}

QWidget *reportEmptyLine(const QString &content)
{
    DashboardText *line = text(content, 14, DashboardText::Tone::onSurface);
    line->setObjectName(QStringLiteral("reportEmptyLine"));
    line->setContentsMargins(p4vScaledMargins(0, 10, 0, 10));
    return line;
}

// ---- Table card ---------------------------------------------------------------------------------

ReportTableCard::ReportTableCard(const QString &title, const QList<QWidget *> &rows, int metricColumns, QWidget *parent)
    : P4VCard(nullptr, parent), m_metricColumns(std::max(0, metricColumns))
{
    // The card starts without a child; the content is built in full first and then handed over by
    // setChild.
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(kPadding, kPadding, kPadding, kPadding));
    column->setSpacing(0);
    column->addWidget(new ReportSectionTitle(title, 5, 4));
    m_table = new QWidget();
    m_table->setObjectName(QStringLiteral("reportTable"));
    auto *rowsLayout = new QVBoxLayout(m_table);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // The rows become children of the table and are deleted with it, so the caller must not reuse
    // them.
    for (QWidget *row : rows)
        rowsLayout->addWidget(row);
    m_scroll = comptaSidewaysScroll(m_table, QStringLiteral("reportTableScroll"));
    // The scroll area can change width on its own when the card is laid out, so its resize events
    // are watched to fit the table again.
    m_scroll->installEventFilter(this);
    column->addWidget(m_scroll);
    // Takes up spare height, keeping the table at the top when the card is stretched beyond its
    // content.
    column->addStretch(1);
    setChild(content);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Comes last because it needs the scroll area and the filled table. With nothing laid out yet
    // it works from an estimate, corrected at a later resize.
    fit();
}

bool ReportTableCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize)
        fit();
    // The event is passed on, so the scroll area still handles its own resize.
    return P4VCard::eventFilter(watched, event);
}

double ReportTableCard::tableWidth(double availableWidth, int metricColumns)
{
    // The available width, at least 740, is what a label and four metric columns share. With four
    // columns, 600 available gives 740; with two, 740 × 64 / 98 is about 483, so columns are
    // equally wide in tables of different sizes.
    return std::max(availableWidth, 740.0) * (30.0 + 17.0 * metricColumns) / 98.0;
}

void ReportTableCard::fit()
{
    // The width the rows get: the scroll area's once laid out, else the card's box less its padding.
    const double available = m_scroll->width() > 0 && m_scroll->isVisible()
        ? p4vLogical(m_scroll->width())
        : std::max(0.0, p4vLogical(cardRect().width()) - 2 * kPadding);
    // Setting the height below can resize the scroll area again. Its width is then unchanged, so
    // this test ends the loop.
    if (available == m_fittedWidth)
        return;
    m_fittedWidth = available;
    const int width = int(std::floor(p4vScaled(tableWidth(available, m_metricColumns))));
    QLayout *layout = m_table->layout();
    // Wrapping cells make the height depend on the width, so the width must be settled first.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    m_table->resize(width, height);
    // One pixel of tolerance keeps rounding from being taken for a table that is too wide.
    const bool sideways = width > int(std::floor(p4vScaled(available))) + 1;
    const int bar = sideways ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    // The height is fixed to the whole table, plus the scroll bar when there is one, so the bar
    // does not cover the last row.
    m_scroll->setFixedHeight(height + bar);
}
