/*
 * Supplies the frame of a catalogue page and the labels, rows, badges and cards that fill it. A
 * subclass of InventoryPageFrame asks for a rebuild with scheduleRebuild; when the event loop next
 * runs, its rebuild refills top() and hands a new body to setBody. Colours are copied into the
 * widgets when they are built, so a theme change goes through that same path and replaces them.
 * Old widgets are released with deleteLater, since the click that led to the rebuild may still be
 * running inside one of them.
 */
#include "inventory/inventory_view_kit.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "inventory/inventory_reorder.h"
#include "core/icons.h"
#include "core/theme.h"
#include "core/progress_ring.h"

// In a card, the header and the scroll area sit in a column inside the card; bare, they go
// straight into the outer layout. rebuild is pure virtual here, so the constructor only wires the
// theme callback, and a subclass has to schedule its first build.
InventoryPageFrame::InventoryPageFrame(bool inCard, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(p4vScaledMargins(12));
    QWidget *content = this;
    auto *column = outer;
    if (inCard) {
        auto *card = new P4VCard(nullptr, this);
        m_card = card;
        outer->addWidget(card);
        content = new QWidget(card);
        card->setChild(content);
        column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
    }
    column->setSpacing(0);
    m_top = new QVBoxLayout();
    m_top->setSpacing(0);
    column->addLayout(m_top);
    m_scroll = new QScrollArea(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    p4vOnThemeChanged(this, [this] { scheduleRebuild(); });
}

void InventoryPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_card)
        return;
    const double screen = p4vLogical(window()->height());
    const double height = inventoryScreenCardHeight(p4vLogical(m_card->height()), screen, 0);
    // The minimum is the computed height capped at 260: a result of 500 gives 260, one of 180
    // gives 180.
    m_card->setMinimumHeight(p4vScaledPx(std::min(height, 260.0)));
}

// A hidden frame has no laid-out viewport to rely on, so its own width less the two margins of 12
// stands in. At scale 1, a frame of 1000 gives 976; once shown with a viewport of 960, it gives
// 960.
double InventoryPageFrame::bodyWidth() const
{
    const int viewport = m_scroll->viewport()->width();
    const int page = width() - 2 * p4vScaledPx(12);
    return p4vLogical(m_scroll->isVisible() && viewport > 0 ? std::min(viewport, page) : page);
}

void InventoryPageFrame::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuild runs, so that a request made during the rebuild starts another
        // one instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// body must not be null. takeWidget detaches the old body first, because setWidget would delete it
// on the spot, perhaps under a handler still running in it.
void InventoryPageFrame::setBody(QWidget *body, bool keepScroll)
{
    const int kept = keepScroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
    // Has to follow setWidget, which turns the fill on.
    body->setAutoFillBackground(false); // the card shows through
    // Bounded by the new range: a shorter body ends up at its last position.
    m_scroll->verticalScrollBar()->setValue(kept);
}

QLabel *inventoryLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this QLabel guesses the format, and text that looks like HTML would be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(p4vFont(size, weight, parent));
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QLabel *inventoryErrorLine(const QString &text, QWidget *parent)
{
    QLabel *label = inventoryLabel(text, 13, 400, p4vDangerRed(), parent);
    label->setObjectName(QStringLiteral("inventoryError"));
    label->setWordWrap(true);
    return label;
}

QWidget *inventoryHeaderAction(char32_t icon, const QString &tooltip, std::function<void()> onTap, bool enabled,
                               QWidget *parent)
{
    CardHeaderAction::Options options;
    options.icon = p4vOutlineIcon(icon);
    options.tooltip = tooltip;
    options.iconSize = 16;
    if (enabled)
        options.onTap = std::move(onTap);
    auto *action = new CardHeaderAction(std::move(options), parent);
    action->setEnabled(enabled);
    return action;
}

QWidget *inventoryLoadingRing(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(p4vScaledMargins(24));
    layout->addStretch();
    layout->addWidget(new P4VProgressRing(32, 3, box));
    layout->addStretch();
    return box;
}

// The items of a layout don't own their widgets, hence the separate deleteLater. hide comes first
// because deletion waits for the event loop, and the old widgets would otherwise show among the
// new ones until then.
void inventoryClearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout *inner = item->layout())
            inventoryClearLayout(inner);
        // For a nested layout the item is the layout itself, emptied by the call above before it
        // is deleted.
        delete item;
    }
}

// Cells must not be null. A cell without a share gets 1: three cells with shares 2 and 1 split the
// row 2:1:1. A share of 0 keeps the cell's own width, which then lines up only between rows whose
// cells are equally wide.
QWidget *inventoryTableRow(const QList<QWidget *> &cells, const QList<int> &stretch, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
    layout->setSpacing(p4vScaledPx(10));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const int share = i < stretch.size() ? stretch[i] : 1;
        cells[i]->setParent(row);
        // Columns line up from row to row: their widths come from the shares alone.
        if (share > 0)
            cells[i]->setSizePolicy(QSizePolicy::Ignored, cells[i]->sizePolicy().verticalPolicy());
        layout->addWidget(cells[i], share);
    }
    return row;
}

QWidget *inventoryRule(QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, p4vTheme().divider);
    rule->setPalette(palette);
    return rule;
}

// Red is tested before orange, and unknown or empty text is green. " Today " is trimmed and
// lowered to "today" and gives orange; tones match on part of the text, modes on the whole.
QColor inventoryStockColor(const QString &toneOrMode)
{
    const QString key = toneOrMode.trimmed().toLower();
    if (key.contains(QLatin1String("danger")) || key == QLatin1String("indefinite"))
        return p4vDangerRed();
    if (key.contains(QLatin1String("warning")) || key == QLatin1String("today"))
        return p4vWarningOrange();
    return p4vSuccessGreen();
}

namespace {

class InventoryBadge : public QWidget {
public:
    InventoryBadge(const QString &text, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(p4vScaledMargins(10, 3, 10, 3));
        layout->addWidget(inventoryLabel(text, 13, 400, color, this));
        // Maximum keeps the pill from stretching beyond its text when the row has width to spare.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vBadgeBackground(m_color));
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor m_color;
};

} // namespace

QWidget *inventoryBadge(const QString &text, const QColor &color, QWidget *parent)
{
    return new InventoryBadge(text, color, parent);
}

QWidget *inventoryBadgeCell(const QString &text, const QColor &color, bool atEnd)
{
    auto *cell = new QWidget();
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    if (atEnd)
        row->addStretch();
    row->addWidget(inventoryBadge(text, color, cell));
    if (!atEnd)
        row->addStretch();
    return cell;
}

InventoryTapCard::InventoryTapCard(const QString &title, std::function<void()> onTap, QWidget *parent)
    : P4VCard(nullptr, parent), m_onTap(std::move(onTap))
{
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Key presses reach only the focused widget, so the card takes focus by Tab as well as by
    // click.
    setFocusPolicy(Qt::StrongFocus);
}

void InventoryTapCard::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void InventoryTapCard::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here.
    if (event->button() == Qt::LeftButton && m_onTap) {
        event->accept();
        return;
    }
    P4VCard::mousePressEvent(event);
}

void InventoryTapCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release inside the card; dragging off it before letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const std::function<void()> onTap = m_onTap; // the tap may rebuild the view that holds this card
        onTap();
        return;
    }
    P4VCard::mouseReleaseEvent(event);
}

void InventoryTapCard::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        const std::function<void()> onTap = m_onTap;
        onTap();
        return;
    }
    P4VCard::keyPressEvent(event);
}

void InventoryTapCard::paintEvent(QPaintEvent *event)
{
    // The base card is painted first, so that the frame lies on top of it.
    P4VCard::paintEvent(event);
    if (!m_highlighted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(p4vTheme().primary);
    pen.setWidthF(p4vScaled(1.5));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double radius = p4vScaled(12);
    painter.drawRoundedRect(cardRect().adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
