/*
 * Builds the scrolling orders page, statistic cards above a paged table, and keeps both in step
 * with the shell's live data. OrdersTab::forShell() connects that data to setData(), which
 * rebuilds the cards and hands the orders to OrdersList. OrdersList cuts a page from the orders it
 * holds or loads it through a callback, and rebuild() draws what m_page and m_pending then say:
 * progress ring, retry button, empty notice or rows. Loads carry a serial number, so an answer
 * that comes too late is dropped.
 */
#include "orders/orders_tab.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "api/mobile_api_client.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/fitted_text.h"
#include "core/icons.h"
#include "core/pagination.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "orders/marketplace_photo_button.h"
#include "orders/order_display_widgets.h"
#include "orders/order_source_visual.h"
#include "orders/ready_photo_uploads.h"
#include "shell/home_shell.h"

namespace {

constexpr double kPagePadding = 16;
constexpr double kGap = 10;
constexpr double kCardPadding = 16;
constexpr int kScrollIntoViewMs = 180;

QColor mutedColor()
{
    // A theme may leave the variant colour unset; secondary text then takes the normal text colour
    // instead of an invalid one.
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Labels draw with WindowText and push buttons with ButtonText, so both are set. Starting from
    // the widget's own palette leaves its other roles alone.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// One line of server text, cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
        : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setTextColor(this, color);
        // Ignored leaves the width to the layout's stretch weights, so columns line up from row to
        // row however long their text is. A label that must follow its text needs another policy,
        // as the customer name does below.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(text);
        QLabel::setText(text);
    }
    QString fullText() const { return m_full; }
    // The whole text's size, whatever is shown now: a cut text must not keep the label narrow.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        // Rounding up and adding 2 pixels keeps a label that gets exactly its hinted width from
        // being cut by a rounding difference.
        const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 2;
        return {text + margins.left() + margins.right() + 2 * margin(), QLabel::sizeHint().height()};
    }
    // A minimum width of 0 lets the layout squeeze the label below its text, which the ellipsis
    // then handles.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The cut starts from m_full, not from the text shown, so a label that widens gets its
        // letters back. The tooltip is set only while part of the text is hidden.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width() - 2 * margin());
        if (shown != text())
            QLabel::setText(shown);
        setToolTip(shown != m_full ? m_full : QString());
    }

private:
    QString m_full;
};

// The payment state: a 10-wide dot on a 20-wide disc of its colour.
class PaymentDotView : public QWidget {
public:
    PaymentDotView(const P4VPaymentDot &dot, QWidget *parent) : QWidget(parent), m_dot(dot)
    {
        setFixedSize(p4vScaledSize(20, 20));
        setToolTip(dot.tooltip);
        setAccessibleName(dot.tooltip);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor color = QColor::fromRgba(m_dot.color);
        const QPointF centre = QRectF(rect()).center();
        // The halo's opacity multiplies the colour's own alpha: alpha 0.5 with a halo of 0.2 gives
        // 0.1. It is painted first so that the dot lies on top.
        painter.setBrush(p4vWithOpacity(color, color.alphaF() * m_dot.haloOpacity));
        painter.drawEllipse(centre, p4vScaled(10), p4vScaled(10));
        painter.setBrush(color);
        painter.drawEllipse(centre, p4vScaled(5), p4vScaled(5));
    }

private:
    P4VPaymentDot m_dot;
};

// A 1-high (or thicker) line in the theme's outline colour.
class Rule : public QWidget {
public:
    Rule(double thickness, QWidget *parent) : QWidget(parent)
    {
        // At least one pixel, or a thin line could round to 0 at a small display scale and vanish.
        setFixedHeight(std::max(1, p4vScaledPx(thickness)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), p4vTheme().outline);
    }
};

// Lays the statistic cards on rows of four (two on narrow pages), each as wide as its grid slot.
class StatsGrid : public QWidget {
public:
    explicit StatsGrid(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    // Replaces the list without deleting the former cards: the caller deletes them first. Changing
    // a widget's parent hides it, hence the explicit show().
    void setCards(QList<OrdersStatCard *> cards)
    {
        m_cards = std::move(cards);
        for (OrdersStatCard *card : m_cards) {
            card->setParent(this);
            card->show();
        }
        place();
    }
    const QList<OrdersStatCard *> &cards() const { return m_cards; }

    // By the page's width, not the grid's.
    int columns() const
    {
        const int page = parentWidget() ? parentWidget()->width() : width();
        // The table compares its own width with the same limit. It sits inside the page's margins
        // and is narrower, so it can turn compact while the cards still stand four to a row.
        return p4vLogical(page) > kP4VOrdersCompactWidth ? 4 : 2;
    }
    int heightFor() const
    {
        const int columns = this->columns();
        // Rounds up: 5 cards on 4 columns give (5 + 3) / 4 = 2 rows. Without cards the result is 0
        // rows, and the max() below keeps the height at 0 instead of a negative gap.
        const int rows = (int(m_cards.size()) + columns - 1) / columns;
        return rows * rowHeight() + std::max(0, rows - 1) * p4vScaledPx(kGap);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    int rowHeight() const
    {
        int height = 0;
        for (const OrdersStatCard *card : m_cards)
            height = std::max(height, card->sizeHint().height());
        return height;
    }
    void place()
    {
        // The rows the width allows decide the height.
        const int needed = heightFor();
        // place() also runs from resizeEvent(), and fixing the height causes another resize. The
        // test stops that round once the height is right; the minimum is checked too because a
        // height that merely happens to match is not yet fixed.
        if (height() != needed || minimumHeight() != needed)
            setFixedHeight(needed);
        if (m_cards.isEmpty())
            return;
        const int columns = this->columns();
        const double gap = p4vScaled(kGap);
        const double slot = p4vGridSlotWidth(width(), gap, columns == 4 ? 25 : 50);
        const int height = rowHeight();
        for (int i = 0; i < m_cards.size(); ++i) {
            const int column = i % columns;
            const int row = i / columns;
            const double x = column * (slot + gap);
            // Both edges are rounded and the width is their difference, so fractions do not add up
            // along a row. With slots of 100.4 and a gap of 10, the second card runs from 110 to
            // 211 and is 101 wide, the first 100.
            m_cards[i]->setGeometry(int(std::lround(x)), row * (height + p4vScaledPx(kGap)),
                                    int(std::lround(x + slot)) - int(std::lround(x)), height);
        }
    }

    QList<OrdersStatCard *> m_cards;
};

// The cell weights of the table, by layout: reference, customer, date, amount, status.
struct Columns {
    int reference, customer, date, amount, status;
};
// Each set adds up to 100, so the weights read as percentages. A 0 means the column is left out:
// the header skips it and the compact row does not build its cell.
constexpr Columns kWide{32, 20, 15, 10, 23};
constexpr Columns kCompact{68, 0, 0, 0, 32};

QWidget *cell(QWidget *parent)
{
    auto *box = new QWidget(parent);
    // Without Ignored a long reference would widen its own row's cell and the columns would no
    // longer stand under their titles.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return box;
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    // The header and the rows share this spacing and keep the side margins at 0. Equal weights
    // give equal column edges only as long as both stay the same; the rows change just the top and
    // bottom margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(p4vScaledPx(8));
    return layout;
}

// The tile side: 60 (45 on phones), 4 less with desktop controls, × 0.9, then × 0.85 with
// desktop controls: about 42.8 on a desktop.
double tileSide(const QWidget *context)
{
    const bool desktop = p4vUsesDesktopControls(context);
    double side = (p4vIsPhone(context) ? 45 : 60) - (desktop ? 4 : 0);
    side *= 0.9;
    // An iOS tablet without desktop controls gets this second cut but not the 4 off: 60 × 0.9 ×
    // 0.85 = 45.9. A phone without desktop controls skips both and gets 45 × 0.9 = 40.5.
    if (desktop || p4vIsIosTablet(context))
        side *= 0.85;
    return side;
}

// The page of a shell's period, 20 orders from offset; the period is sent only while custom.
QCoro::Task<QList<Order>> loadShellOrdersPage(QPointer<HomeShell> shell, int offset)
{
    // OrdersList::runLoad() catches this and shows the retry button.
    if (!shell)
        throw std::runtime_error("the shell is gone");
    // The shared pointer keeps the client alive while the request runs, even if the shell closes
    // meanwhile. For the same reason the period is read before co_await, and the shell is not
    // touched after it.
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    const P4VShellLiveData &data = shell->liveData();
    const QString start = data.ordersPeriodCustom() ? data.ordersPeriodStartSql() : QString();
    const QString end = data.ordersPeriodCustom() ? data.ordersPeriodEndSql() : QString();
    QCoro::Task<P4VOrdersResult> fetching = client->fetchOrders(kP4VOrdersPageSize, start, end, offset);
    const P4VOrdersResult result = co_await fetching;
    co_return result.orders;
}

bool showsStatistics(const HomeShell &shell)
{
    return shell.effectivePermissionSession().can(QStringLiteral("module_home_stats"));
}

} // namespace

// ---- Statistic card -------------------------------------------------------------------------------

OrdersStatCard::OrdersStatCard(const P4VOrdersStatFigure &figure, QWidget *parent)
    : P4VCard(nullptr, parent), m_figure(figure)
{
    const P4VTheme &theme = p4vTheme();
    const bool phone = p4vIsPhone(parent);
    // The card is constructed without a child because the body needs the card as its parent;
    // setChild() hands it over once it is filled.
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(kCardPadding, 12, kCardPadding, 12));
    column->setSpacing(p4vScaledPx(2));

    auto *line = new QHBoxLayout();
    line->setSpacing(p4vScaledPx(8));
    auto *value = new P4VFittedText(figure.value, p4vFont(phone ? 28 : 36, 700, parent), theme.onSurface, body);
    value->setObjectName(QStringLiteral("ordersStatValue"));
    line->addWidget(value, 0);
    // A blank trend gets no badge, so the value stands alone on its line.
    if (!figure.trend.trimmed().isEmpty()) {
        m_badge = ComparisonBadge::trend(parent, figure.trend, QColor::fromRgba(figure.trendColor), body);
        line->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    column->addLayout(line);

    auto *title = new ElidedLabel(figure.title, p4vFont(p4vStatsSubtitleSize(parent), 400, parent), mutedColor(), body);
    title->setObjectName(QStringLiteral("ordersStatTitle"));
    column->addWidget(title);
    setChild(body);
    setAccessibleName(figure.title + u' ' + figure.value);
}

// ---- Row ---------------------------------------------------------------------------------------------

OrdersTableRow::OrdersTableRow(const Order &order, const P4VOrdersRowModel &model, bool compact,
                               const P4VOrdersCallbacks &callbacks, QWidget *parent)
    : QWidget(parent), m_order(order), m_model(model), m_open(callbacks.open)
{
    const P4VTheme &theme = p4vTheme();
    const bool phone = p4vIsPhone(parent);
    // Must be the same choice the header makes from m_compact, or titles and cells would use
    // different weights.
    const Columns columns = compact ? kCompact : kWide;
    setCursor(Qt::PointingHandCursor);
    // Lets the keyboard reach a row, where keyPressEvent() opens it as a click would.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(model.reference);
    auto *layout = rowLayout(this);
    layout->setContentsMargins(0, p4vScaledPx(10), 0, p4vScaledPx(10));

    // Reference: payment dot, source tile, references.
    QWidget *reference = cell(this);
    auto *referenceRow = new QHBoxLayout(reference);
    referenceRow->setContentsMargins(0, 0, 0, 0);
    referenceRow->setSpacing(p4vScaledPx(8));
    referenceRow->addWidget(new PaymentDotView(model.dot, reference), 0, Qt::AlignVCenter);
    P4VSourceVisualOptions tileOptions;
    tileOptions.fit = model.coverLogo ? P4VImageFit::cover : P4VImageFit::contain;
    tileOptions.webListSource = true;
    referenceRow->addWidget(orderSourceVisual(reference, model.logoAsset, model.logoUrl, order.mode, order.type,
                                              tileSide(parent), tileOptions),
                            0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    names->setContentsMargins(p4vScaledPx(2), 0, 0, 0);
    auto *title = new P4VFittedText(model.reference, p4vFont(phone ? 19 : 20, 700, parent), theme.onSurface, reference);
    title->setObjectName(QStringLiteral("ordersRowReference"));
    names->addWidget(title);
    names->addWidget(new ElidedLabel(model.modeLabel, p4vFont(p4vStatsSubtitleSize(parent), 400, parent), mutedColor(),
                                     reference));
    referenceRow->addLayout(names, 1);
    layout->addWidget(reference, columns.reference);

    const QFont cellFont = p4vFont(phone ? 14 : 15, 400, parent);
    if (!compact) {
        QWidget *customer = cell(this);
        auto *customerRow = new QHBoxLayout(customer);
        customerRow->setContentsMargins(0, 0, 0, 0);
        customerRow->setSpacing(p4vScaledPx(6));
        const bool named = !model.customer.isEmpty();
        auto *name = new ElidedLabel(named ? model.customer : QString::fromUtf16(u"—"), cellFont, theme.onSurface, customer);
        name->setObjectName(QStringLiteral("ordersRowCustomer"));
        // Undoes the label's Ignored policy. The name now claims the width of its text, so the
        // count badge follows it directly; ignored, its hint would count for nothing beside the
        // stretch at the end.
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        customerRow->addWidget(name, 0);
        // The badge needs a known customer and a second order: a count of 1 shows nothing, and
        // neither does a dash in place of a name.
        if (named && model.customerOrderCount > 1) {
            ComparisonBadge::Options count;
            count.text = QString::number(model.customerOrderCount);
            count.color = mutedColor();
            count.compact = true;
            count.fontSize = 11;
            count.icon = p4vOutlineIcon(0xE024);
            count.trailingIcon = true;
            count.singleLine = true;
            auto *badge = new ComparisonBadge(count, customer);
            badge->setObjectName(QStringLiteral("ordersRowCustomerCount"));
            badge->setAccessibleName(count.text + QStringLiteral(" commandes"));
            customerRow->addWidget(badge, 0, Qt::AlignVCenter);
        }
        customerRow->addStretch(1);
        layout->addWidget(customer, columns.customer);

        auto *date = new ElidedLabel(model.date, cellFont, theme.onSurface, this);
        date->setObjectName(QStringLiteral("ordersRowDate"));
        layout->addWidget(date, columns.date);
        auto *amount = new ElidedLabel(model.amount, cellFont, theme.onSurface, this);
        amount->setObjectName(QStringLiteral("ordersRowAmount"));
        layout->addWidget(amount, columns.amount);
    }

    // Status: the badge on the right, then the camera button of a marketplace order.
    QWidget *status = cell(this);
    // The weight of 32 would keep growing with the row; past this cap the extra width goes to the
    // reference.
    if (compact)
        status->setMaximumWidth(p4vScaledPx(176));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(p4vScaledPx(6));
    statusRow->addStretch(1);
    const std::optional<double> badgeLimit = phone ? std::optional<double>(172) : std::nullopt;
    auto *badge = new OrderStatusBadge(order.statusCode, order.type, true, badgeLimit, 0, status);
    badge->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    statusRow->addWidget(badge, 0, Qt::AlignVCenter);
    if (model.photoButton) {
        const std::function<void(const Order &)> readyPhoto = callbacks.readyPhoto;
        // The click handler owns copies of the callback and the order. The callbacks argument is
        // only a reference and may be gone when the button is pressed.
        const Order photoOrder = order;
        m_photoButton = new MarketplaceOrderPhotoButton(model.displayReference, [readyPhoto, photoOrder] {
            if (readyPhoto)
                readyPhoto(photoOrder);
        }, status);
        statusRow->addWidget(m_photoButton, 0, Qt::AlignVCenter);
    }
    layout->addWidget(status, columns.status);

    if (model.paid) {
        // Fades the whole row, badge and camera button included. The widget takes ownership of the
        // effect, and rowOpacity() reads the value back from it.
        auto *faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.4);
        setGraphicsEffect(faded);
    }
}

double OrdersTableRow::rowOpacity() const
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void OrdersTableRow::open()
{
    // The callback may rebuild the table holding this row: it runs on a copy.
    const std::function<void(const Order &)> openOrder = m_open;
    const Order order = m_order;
    if (openOrder)
        openOrder(order);
}

void OrdersTableRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes this row receive the matching release. QWidget's own handler
        // would ignore the press and pass it to the parent.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OrdersTableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts only if it both began and ended on this row, so dragging away before letting
    // go cancels it. The flag is cleared before open(), whose callback may replace the table.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped) {
        event->accept();
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OrdersTableRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Table -----------------------------------------------------------------------------------------

OrdersList::OrdersList(QList<Order> orders, std::int64_t total, P4VOrdersCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_orders(std::move(orders)), m_total(total), m_callbacks(std::move(callbacks))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(p4vScaledMargins(kCardPadding, 8, kCardPadding, kCardPadding));
    m_layout->setSpacing(0);
    // The 1 of 1 is a placeholder that rebuild() overwrites. The pagination, the layout and
    // m_compact must all exist before the first rebuild() call, which uses them.
    m_pagination = new NumberedPagination(1, 1, [this](int page) { showPage(page); }, this);
    m_compact = compactFor(width());
    // The first page is always cut from the orders held.
    rebuild();
    p4vOnThemeChanged(this, [this] {
        // The header's labels took their colour when they were built, and rebuild() keeps an
        // existing header. Deleting it and clearing the pointer is what makes it come back in the
        // new colours.
        delete m_header;
        m_header = nullptr;
        rebuild();
    });
}

bool OrdersList::compactFor(int width) const
{
    // A width of 0, before any real layout, counts as wide. The limit itself is compact.
    return width > 0 && p4vLogical(width) <= kP4VOrdersCompactWidth;
}

QList<Order> OrdersList::shownOrders() const
{
    // While m_pending exists it alone decides: a finished load gives its orders, cut to one page
    // in case more came back, and a running or failed one gives none. Otherwise the page is a
    // slice of the orders held.
    if (m_pending)
        return m_pending->done && !m_pending->failed ? m_pending->orders.mid(0, kP4VOrdersPageSize) : QList<Order>();
    return p4vOrdersPageSlice(m_orders, m_page);
}

QList<OrdersTableRow *> OrdersList::rows() const
{
    return m_body ? m_body->findChildren<OrdersTableRow *>(QString(), Qt::FindDirectChildrenOnly) : QList<OrdersTableRow *>();
}

void OrdersList::setOrders(QList<Order> orders, std::int64_t total)
{
    // isSharedWith() asks whether both lists are the same data in memory, so it costs nothing on
    // long lists. Equal orders in a separate list count as new and rebuild the table.
    if (orders.isSharedWith(m_orders) && total == m_total)
        return;
    m_orders = std::move(orders);
    m_total = total;
    // The new total may mean fewer pages: a user on page 5 of what are now 3 pages moves to page
    // 3.
    m_page = std::min(m_page, pageCount());
    loadPage();
}

void OrdersList::showPage(int page)
{
    // Out-of-range requests land on the nearest page, so 9 of 4 becomes 4. Choosing the current
    // page does nothing: no reload and no scrolling.
    page = std::clamp(page, 1, pageCount());
    if (page == m_page)
        return;
    m_page = page;
    loadPage();
    // Sent for a page change through showPage() only, so a data update or a new period does not
    // scroll the view.
    Q_EMIT pageSelected();
}

void OrdersList::resetToFirstPage()
{
    m_page = 1;
    // Page 1 needs no load. An answer still under way will find no m_pending and be dropped.
    m_pending.reset();
    ++m_loadSerial;
    rebuild();
}

void OrdersList::loadPage()
{
    // Raised even when nothing has to be loaded, so that an earlier request no longer counts as
    // the latest.
    ++m_loadSerial;
    const std::optional<int> offset = p4vOrdersPageLoadOffset(m_page, total(), m_orders.size());
    // Without an offset the page can be cut from m_orders, and dropping m_pending is what makes
    // shownOrders() do so.
    if (!offset) {
        m_pending.reset();
        rebuild();
        return;
    }
    PendingLoad pending;
    pending.serial = m_loadSerial;
    pending.offset = *offset;
    // Must be in place before runLoad(): a load that ends without waiting looks for its serial
    // here and would otherwise be thrown away.
    m_pending = pending;
    rebuild();
    // Not awaited: the coroutine carries on by itself after the returned task is destroyed, and it
    // handles its own errors.
    runLoad(m_loadSerial, *offset);
}

QCoro::Task<> OrdersList::runLoad(int serial, int offset)
{
    // The list can be deleted during the wait, so self is checked before any member is read. The
    // callback is copied for the same reason, since its captures must outlive the call.
    QPointer<OrdersList> self(this);
    const std::function<QCoro::Task<QList<Order>>(int)> load = m_callbacks.loadPage;
    QList<Order> loaded;
    // With no callback set the load counts as failed at once and the table offers a retry.
    bool failed = !load;
    if (load) {
        try {
            QCoro::Task<QList<Order>> loading = load(offset);
            loaded = co_await loading;
        } catch (...) {
            failed = true;
        }
    }
    // Only the latest load of the page shown may land.
    if (!self || !m_pending || m_pending->serial != serial)
        co_return;
    // Reached only with the matching serial. If page 2 was asked for with serial 4 and page 3 then
    // with serial 5, the answer to 4 stops at the test above and page 3 keeps its ring.
    m_pending->done = true;
    m_pending->failed = failed;
    m_pending->orders = std::move(loaded);
    rebuild();
}

void OrdersList::rebuildHeader()
{
    delete m_header;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("ordersTableHeader"));
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(8));
    auto *titles = new QWidget(m_header);
    auto *row = rowLayout(titles);
    const Columns columns = m_compact ? kCompact : kWide;
    const QFont font = p4vFont(p4vIsPhone(this) ? 13 : 15, 400, this);
    const QColor color = mutedColor();
    const auto add = [&](const QString &text, int weight, Qt::Alignment alignment) {
        // Skips the columns that the compact weights set to 0.
        if (weight <= 0)
            return;
        auto *label = new ElidedLabel(text, font, color, titles);
        label->setAlignment(alignment | Qt::AlignVCenter);
        row->addWidget(label, weight);
    };
    add(QString::fromUtf16(u"Référence"), columns.reference, Qt::AlignLeft);
    add(QStringLiteral("Client"), columns.customer, Qt::AlignLeft);
    add(QStringLiteral("Date"), columns.date, Qt::AlignLeft);
    add(QStringLiteral("Montant"), columns.amount, Qt::AlignLeft);
    add(QStringLiteral("Statut"), columns.status, Qt::AlignRight);
    column->addWidget(titles);
    column->addWidget(new Rule(2, m_header));
    m_layout->insertWidget(0, m_header);
}

void OrdersList::rebuild()
{
    if (!m_header)
        rebuildHeader();
    if (m_body) {
        // A click on a row or on the retry button can lead here while that widget is still
        // handling it, so the old body is deleted later, from the event loop. Until then it is
        // hidden and out of the layout, and rows() looks only in the new one.
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("ordersTableBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const P4VTheme &theme = p4vTheme();

    if (m_pending && !m_pending->done) {
        auto *ring = new P4VProgressRing(26, 2.5, m_body);
        ring->setObjectName(QStringLiteral("ordersPageLoading"));
        column->addSpacing(p4vScaledPx(36));
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addSpacing(p4vScaledPx(36));
    } else if (m_pending && m_pending->failed) {
        auto *retry = new QPushButton(QStringLiteral("Réessayer le chargement de la page"), m_body);
        retry->setFlat(true);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setFont(p4vFont(15, 500, this));
        setTextColor(retry, theme.primary);
        const int offset = m_pending->offset;
        // Repeats the steps of loadPage() with the offset already known. The new serial shuts out
        // the failed attempt, and the offset is captured by value because m_pending is replaced
        // here.
        connect(retry, &QPushButton::clicked, this, [this, offset] {
            ++m_loadSerial;
            PendingLoad pending;
            pending.serial = m_loadSerial;
            pending.offset = offset;
            m_pending = pending;
            rebuild();
            runLoad(m_loadSerial, offset);
        });
        column->addSpacing(p4vScaledPx(24));
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addSpacing(p4vScaledPx(24));
    } else {
        const QList<Order> shown = shownOrders();
        if (shown.isEmpty()) {
            auto *empty = new QLabel(QStringLiteral("Aucune commande sur cette période"), m_body);
            empty->setObjectName(QStringLiteral("ordersEmpty"));
            empty->setTextFormat(Qt::PlainText);
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            empty->setFont(p4vFont(p4vIsPhone(this) ? 14 : 16, 400, this));
            setTextColor(empty, mutedColor());
            column->addSpacing(p4vScaledPx(28));
            column->addWidget(empty);
            column->addSpacing(p4vScaledPx(28));
        }
        // Taken once, so that the dates of one page are all worked out against the same moment,
        // even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i > 0)
                column->addWidget(new Rule(1, m_body));
            column->addWidget(new OrdersTableRow(shown[i], p4vOrdersRowModel(shown[i], now), m_compact, m_callbacks, m_body));
        }
    }
    // The header holds index 0 and the old body has been taken out, so index 1 lies between the
    // header and the pagination.
    m_layout->insertWidget(1, m_body);

    const int pages = pageCount();
    m_pagination->setPages(m_page, pages);
    m_pagination->setVisible(pages > 1);
    // True only on the first pass. Later passes leave the spacing and the pagination where they
    // are, or a new gap would be added each time.
    if (m_layout->indexOf(m_pagination) < 0) {
        m_layout->addSpacing(p4vScaledPx(12));
        m_layout->addWidget(m_pagination, 0, Qt::AlignHCenter);
    }
    updateGeometry();
}

QSize OrdersList::sizeHint() const
{
    // A fixed width hint keeps the rows' contents from influencing how wide the table asks to be;
    // the height still follows the layout.
    return {p4vScaledPx(600), QWidget::sizeHint().height()};
}

void OrdersList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = compactFor(width());
    // Rows and header are rebuilt only when the width crosses the limit. Other resizes are left to
    // the layout, which spares the widgets during a window drag.
    if (compact != m_compact) {
        m_compact = compact;
        delete m_header;
        m_header = nullptr;
        rebuild();
    }
}


// ---- Page ---------------------------------------------------------------------------------------------

OrdersTab::OrdersTab(QList<Order> orders, P4VOrdersStats stats, bool showStatistics, P4VOrdersCallbacks callbacks,
                     QWidget *parent)
    : QWidget(parent), m_orders(std::move(orders)), m_stats(std::move(stats)), m_showStatistics(showStatistics)
{
    setObjectName(QStringLiteral("ordersTab"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what the grid measures to choose its
    // columns. It also means nothing needs to scroll sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll);

    // Created without a parent because setWidget() below hands it to the scroll area.
    m_content = new QWidget();
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(p4vScaledMargins(kPagePadding));
    column->setSpacing(p4vScaledPx(kGap));
    m_cards = new StatsGrid(m_content);
    column->addWidget(m_cards);

    m_list = new OrdersList(m_orders, p4vOrdersStatisticCount(m_orders, m_stats), std::move(callbacks));
    auto *card = new P4VCard(m_list, m_content);
    m_tableCard = card;
    column->addWidget(card);
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    connect(m_list, &OrdersList::pageSelected, this, &OrdersTab::scrollTableIntoView);

    rebuildCards();
    p4vOnThemeChanged(this, [this] {
        // The cards fixed their colours when built, and with the figures unchanged rebuildCards()
        // would keep them. Emptying m_figures makes the comparison fail.
        m_figures.clear();
        rebuildCards();
    });
}

QList<OrdersStatCard *> OrdersTab::statCards() const
{
    return static_cast<StatsGrid *>(m_cards)->cards();
}

void OrdersTab::rebuildCards()
{
    auto *grid = static_cast<StatsGrid *>(m_cards);
    const QList<P4VOrdersStatFigure> figures = p4vOrdersStatFigures(m_orders, m_stats);
    grid->setVisible(m_showStatistics);
    // Hiding the statistics also deletes the cards and forgets the figures, so showing them again
    // builds new ones.
    if (!m_showStatistics) {
        qDeleteAll(grid->cards());
        grid->setCards({});
        m_figures.clear();
        return;
    }
    // Same figures, same cards: a live data change that touches only the orders' details leaves
    // these widgets standing.
    if (figures == m_figures && !grid->cards().isEmpty())
        return;
    m_figures = figures;
    // The grid still lists the deleted cards until setCards() replaces them, so nothing between
    // the two calls may make it lay them out. The new cards belong to the tab at first and move to
    // the grid there.
    qDeleteAll(grid->cards());
    QList<OrdersStatCard *> cards;
    for (const P4VOrdersStatFigure &figure : figures) {
        cards.append(new OrdersStatCard(figure, this));
    }
    grid->setCards(cards);
}

void OrdersTab::setData(QList<Order> orders, P4VOrdersStats stats, bool showStatistics)
{
    // The orders are compared by shared memory, the statistics by value. A notification that
    // changes none of the three inputs stops here.
    const bool same = orders.isSharedWith(m_orders) && stats == m_stats && showStatistics == m_showStatistics;
    if (same)
        return;
    m_orders = std::move(orders);
    m_stats = std::move(stats);
    m_showStatistics = showStatistics;
    rebuildCards();
    // The list makes its own check: when only the statistics moved and the total is the same, the
    // table is not rebuilt and a running page load goes on.
    m_list->setOrders(m_orders, p4vOrdersStatisticCount(m_orders, m_stats));
}

void OrdersTab::startNewPeriod()
{
    m_list->resetToFirstPage();
}

void OrdersTab::scrollTableIntoView()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The card's position within the content uses the same pixels as the scroll bar's value, so
    // the two can be compared directly.
    const int top = m_tableCard->y();
    const int bottom = top + m_tableCard->height();
    const int viewTop = bar->value();
    const int viewBottom = viewTop + m_scroll->viewport()->height();
    // Already whole on screen: nothing moves.
    if (top >= viewTop && bottom <= viewBottom)
        return;
    // A table too tall for the view is brought to its top. Near the end of the page the bar cannot
    // go that far: a top of 300 with a maximum of 220 gives 220.
    const int target = std::clamp(top, bar->minimum(), bar->maximum());
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setDuration(kScrollIntoViewMs);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [bar](const QVariant &value) { bar->setValue(value.toInt()); });
    }
    // The one animation is reused. Stopping it and starting from the bar's present value lets a
    // quick second page change continue from where the first had got to.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(viewTop);
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

OrdersTab *OrdersTab::forShell(HomeShell &shell)
{
    // The callbacks hold this guarded pointer instead of a reference, so one that runs after the
    // shell has closed does nothing, or fails the page load, instead of using a dead object.
    QPointer<HomeShell> guard(&shell);
    P4VOrdersCallbacks callbacks;
    callbacks.open = [guard](const Order &order) {
        if (guard)
            guard->openOrderInTestApp(order, QStringLiteral("order"));
    };
    callbacks.readyPhoto = [guard](const Order &order) {
        if (guard)
            P4VReadyPhotoUploads::of(*guard).uploadOrderReadyPhotoFromOrders(order, P4VImageSource::camera);
    };
    callbacks.loadPage = [guard](int offset) { return loadShellOrdersPage(guard, offset); };
    const P4VShellLiveData &data = shell.liveData();
    auto *tab = new OrdersTab(data.orders(), data.ordersStats(), showsStatistics(shell), std::move(callbacks));
    // The page stays while its key does: it follows the live data instead of being rebuilt.
    auto period = std::make_shared<int>(data.ordersPeriodRevision());
    // With the tab as context the connection ends when the tab is deleted. The period number sits
    // behind a shared pointer because a lambda that is not mutable could not change a plain copy.
    connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [tab, guard, period] {
        if (!guard)
            return;
        const P4VShellLiveData &live = guard->liveData();
        if (live.ordersPeriodRevision() != *period) {
            *period = live.ordersPeriodRevision();
            // Goes before setData(): the new orders must meet page 1, or the list would first load
            // the old page number in the new period.
            tab->startNewPeriod();
        }
        // The permission is asked again at each change, so the statistics appear or vanish with it
        // while the page stays open.
        tab->setData(live.orders(), live.ordersStats(), showsStatistics(*guard));
    });
    return tab;
}
