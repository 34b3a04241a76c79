/*
 * Keeps one customers result as a flat list and paints its rows as tiles inside a single widget.
 * setResult resets the model, and the grid answers that reset by asking for a new height and
 * repainting. Painting and hit testing both derive the column count and tile size from the current
 * width, so a tap finds the tile that was drawn there. The grid rules work in logical pixels,
 * while the rectangles and heights handed to Qt are scaled to widget pixels.
 */
#include "customers/customers_model.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/theme.h"
#include "customers/crm_kit.h"
#include "customers/crm_rules.h"

using namespace p4v::crm;

P4VCustomersModel::P4VCustomersModel(QObject *parent) : QAbstractListModel(parent) {}

void P4VCustomersModel::setResult(P4VCustomersResult result)
{
    // The swap sits between the two reset calls so that views drop their old rows; the modelReset
    // signal sent at the end is what makes ClientCrmGrid measure and paint again.
    beginResetModel();
    m_result = std::move(result);
    endResetModel();
}

double P4VCustomersModel::ratio(int row) const
{
    // The row is not checked here, so callers must pass one below rowCount(). The largest
    // spender's amount, m_result.maxSpent, is the full bar: 50 spent out of 200 gives 0.25.
    return spendingRatio(m_result.customers[row].spent, m_result.maxSpent);
}

int P4VCustomersModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_result.customers.size());
}

QVariant P4VCustomersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const P4VCustomerSummary &customer = summary(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return customer.displayName();
    case RatioRole:
        return ratio(index.row());
    case SummaryRole:
        // This role hands out the customer's id as a qlonglong, not the whole summary; code that
        // needs the record calls summary(row).
        return QVariant::fromValue(qlonglong(customer.id));
    default:
        return {};
    }
}

// The grid keeps a plain pointer to the model and reads it on each paint, measure and tap, so the
// model must stay alive as long as the grid is used.
ClientCrmGrid::ClientCrmGrid(P4VCustomersModel *model, std::function<void(int row)> onTap, QWidget *parent)
    : QWidget(parent), m_model(model), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("clientCrmGrid"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag on the policy, a parent layout would not ask heightForWidth, and the
    // height would not follow the column count.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // A new result can change the number of lines, hence the new geometry; the repaint is
        // still needed when the size stays the same.
        updateGeometry();
        update();
    });
    p4vOnThemeChanged(this, [this] { update(); });
}

double ClientCrmGrid::tileHeight()
{
    return 76;
}

int ClientCrmGrid::columns() const
{
    return gridColumns(p4vLogical(width()));
}

QRectF ClientCrmGrid::tileRect(int row) const
{
    const int count = columns();
    const double gap = p4vScaled(kGridGap);
    const double w = p4vScaled(tileWidth(p4vLogical(width()), count));
    const double h = p4vScaled(tileHeight());
    return QRectF((row % count) * (w + gap), (row / count) * (h + gap), w, h);
}

int ClientCrmGrid::rowAt(const QPoint &point) const
{
    const int count = columns();
    const double gap = p4vScaled(kGridGap);
    const double w = p4vScaled(tileWidth(p4vLogical(width()), count));
    const double h = p4vScaled(tileHeight());
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / (w + gap));
    const int line = int(point.y() / (h + gap));
    if (column >= count)
        return -1;
    const int row = line * count + column;
    // The division counts the gap after a tile as part of it, so the rectangle test rejects taps
    // between tiles. At width 1024 and scale 1, x 250 gives column 0, but that tile ends at 248.5.
    // The row limit covers the empty places of the last line.
    if (row >= m_model->rowCount() || !tileRect(row).contains(point))
        return -1;
    return row;
}

int ClientCrmGrid::heightForWidth(int width) const
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return 0;
    // Rounds up to whole lines: 5 customers in 4 columns give (5 + 3) / 4 = 2 lines, so 2 * 76 +
    // 10 = 162 logical pixels. It uses the width passed in, not the current one, because layouts
    // ask about widths not yet applied.
    const int lines = (rows + gridColumns(p4vLogical(width)) - 1) / gridColumns(p4vLogical(width));
    return int(std::ceil(p4vScaled(lines * tileHeight() + (lines - 1) * kGridGap)));
}

QSize ClientCrmGrid::sizeHint() const
{
    // Before the widget has a width, 600 logical pixels stand in for it.
    return QSize(p4vScaledPx(600), heightForWidth(width() > 0 ? width() : p4vScaledPx(600)));
}

void ClientCrmGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing a column limit changes the height needed; asking only on a mismatch avoids a
    // needless layout pass at each resize.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void ClientCrmGrid::paintTile(QPainter &painter, const QRectF &box, const P4VCustomerSummary &summary, double ratio,
                              const QWidget *context)
{
    const P4VTheme &theme = p4vTheme();
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(8), p4vScaled(8));
    painter.fillPath(shape, theme.background);

    const double pad = p4vScaled(12);
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    const QFont pointsFont = p4vFont(14, 500, context);
    const QString points = QString::number(summary.points) + QStringLiteral(" pts");
    const double pointsWidth = QFontMetricsF(pointsFont).horizontalAdvance(points);
    // The points are measured first and keep their full width; the name and the orders line share
    // what is left and are elided to it. On a very narrow tile this room is 0, not negative.
    const double textRoom = std::max(0.0, inner.width() - pointsWidth - p4vScaled(8));

    const QFont nameFont = p4vFont(15, 500, context);
    const QFontMetricsF nameMetrics(nameFont);
    const QRectF nameBox(inner.left(), inner.top(), textRoom, nameMetrics.height());
    painter.setFont(nameFont);
    painter.setPen(theme.onSurface);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(summary.displayName(), Qt::ElideRight, textRoom));

    const QFont lineFont = p4vFont(12, 400, context);
    const QFontMetricsF lineMetrics(lineFont);
    const QRectF lineBox(inner.left(), nameBox.bottom() + p4vScaled(2), textRoom, lineMetrics.height());
    painter.setFont(lineFont);
    painter.setPen(mutedColor());
    painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter,
                     lineMetrics.elidedText(ordersAndSpentText(summary.orders, summary.spent), Qt::ElideRight, textRoom));

    painter.setFont(pointsFont);
    painter.setPen(successGreen());
    // The box spans both text lines, so the points are centred vertically beside them.
    painter.drawText(QRectF(inner.right() - pointsWidth, inner.top(), pointsWidth, lineBox.bottom() - inner.top()),
                     Qt::AlignRight | Qt::AlignVCenter, points);

    // The bar: the left part of a gradient spanning the whole bar, cut at the ratio.
    const double barHeight = p4vScaled(6);
    const QRectF bar(box.left(), inner.bottom() - barHeight, box.width(), barHeight);
    QPainterPath track;
    track.addRoundedRect(bar, barHeight / 2, barHeight / 2);
    painter.fillPath(track, theme.surface);
    if (ratio > 0) {
        // The gradient runs over the full bar, not the filled part, so a colour depends on its
        // position: a ratio of 0.5 ends on the middle colour.
        QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
        gradient.setColorAt(0, QColor::fromRgba(0xFFFF4242));
        gradient.setColorAt(0.5, QColor::fromRgba(0xFFFF8903));
        gradient.setColorAt(1, QColor::fromRgba(0xFF2DC702));
        QPainterPath filled;
        filled.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * ratio, bar.height()), barHeight / 2,
                              barHeight / 2);
        painter.fillPath(filled, gradient);
    }
}

void ClientCrmGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = columns();
    const double gap = p4vScaled(kGridGap);
    const double h = p4vScaled(tileHeight());
    // Only the lines the exposed area crosses.
    const int first = std::max(0, int(event->rect().top() / (h + gap))) * count;
    const int last = std::min(m_model->rowCount(), (int(event->rect().bottom() / (h + gap)) + 1) * count);
    for (int row = first; row < last; ++row)
        paintTile(painter, tileRect(row), m_model->summary(row), m_model->ratio(row), this);
}

void ClientCrmGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && m_onTap) {
        // A copy: the tap replaces the grid by the record.
        const std::function<void(int)> onTap = m_onTap;
        onTap(row);
    }
}
