/*
 * Shows the history of an order and merges one unpaid note into another. The timeline is fetched
 * first and its dialog then built from the finished list or error, while the merge dialog opens at
 * once and loads its choices itself. In the merge dialog, load(), choose() and submit() change the
 * members and call refresh(), which rebuilds the dropdown and message from them. The merged id
 * travels back through a shared result that the opener reads after the dialog has closed;
 * p4vMergeActiveOrder() then reports the change through the page's callbacks.
 */
#include "orders/order_history_dialogs.h"

#include <exception>
#include <stdexcept>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "api/order_endpoints_types.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_layout_lab_page.h"
#include "orders/product_options_dialog.h"
#include "orders/rules/order_dialog_rules.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

const QString kMergeUnavailable = QString::fromUtf16(u"La fusion est momentanément indisponible.");

// A rounded box in a fill with an optional border.
class ToneBox : public QWidget {
public:
    ToneBox(QColor fill, std::optional<QColor> border, double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the outline, so half its width would fall outside the widget and be
        // cut. With a border 2 pixels wide the box shrinks by 1 on each side; without a border it
        // fills the widget.
        const double inset = m_border ? px(1.5) / 2.0 : 0.0;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setBrush(m_fill);
        if (m_border)
            painter.setPen(QPen(*m_border, px(1.5)));
        else
            painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(box, px(m_radius), px(m_radius));
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    double m_radius;
};

// Prepares an empty body, and on request an empty footer, for the constructors below to fill. The
// merge dialog asks for the footer; the timeline puts its button in the body column instead.
WhiteSiteDialog::Options plainFrame(const QString &title, bool withFooter)
{
    WhiteSiteDialog::Options options;
    options.title = title;
    options.child = new QWidget();
    if (withFooter) {
        options.footer = new QWidget();
        options.liftFooter = false;
    }
    return options;
}

// Builds one event as a card with an icon badge beside the texts. The card has no parent yet: it
// gets one when the dialog adds it to its column.
QWidget *eventCard(const OrderTimelineEvent &event)
{
    const QColor tone = p4vTimelineToneColor(event.tone);
    auto *card = new ToneBox(p4vTimelineToneBackground(event.tone), tone, 10);
    card->setObjectName(QStringLiteral("timelineCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(px(10), px(10), px(10), px(10));
    row->setSpacing(px(10));
    auto *badge = new ToneBox(tone, std::nullopt, 12);
    badge->setFixedSize(px(32), px(32));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new P4VIcon(p4vOutlineIcon(p4vTimelineIcon(event.icon)), 16, QColor(Qt::white)), 0,
                           Qt::AlignCenter);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(px(2));
    QLabel *title = p4vPlainLabel(p4vTimelineTitle(event), 14, kP4VRegularWeight, QColor::fromRgba(0xFF06070B));
    title->setObjectName(QStringLiteral("timelineTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    const QString meta = p4vTimelineMeta(event);
    // The line is left out when there is nothing to say, so that no empty row adds height and
    // spacing to the card.
    if (!meta.isEmpty()) {
        QLabel *line = p4vPlainLabel(meta, 12, kP4VRegularWeight, p4vMutedInk());
        line->setObjectName(QStringLiteral("timelineMeta"));
        line->setWordWrap(true);
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    return card;
}

} // namespace

// ---- Timeline -------------------------------------------------------------------------------------

OrderTimelineDialog::OrderTimelineDialog(QList<OrderTimelineEvent> events, QString error, QWidget *parent)
    : WhiteSiteDialog(plainFrame(QStringLiteral("Timeline"), false), parent)
{
    setObjectName(QStringLiteral("orderTimelineDialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(8));
    // One message box serves both cases, and an error wins: if the fetch failed, the list is not
    // shown. With no error and an empty list the box is grey and says that no action was recorded.
    if (!error.isEmpty() || events.isEmpty()) {
        const bool failed = !error.isEmpty();
        QColor fill = failed ? p4vDangerRed() : QColor::fromRgba(0xFFF1F1F2);
        // The same red at a tenth of its opacity makes the background, so the full red of the text
        // stays readable on it.
        if (failed)
            fill.setAlphaF(0.10f);
        auto *box = new ToneBox(fill, std::nullopt, 10);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(px(14), px(14), px(14), px(14));
        m_message = p4vPlainLabel(failed ? error : QStringLiteral("Aucune action enregistrée pour le moment."),
                                  failed ? 14 : 14, kP4VRegularWeight, failed ? p4vDangerRed() : p4vMutedInk());
        m_message->setObjectName(QStringLiteral("timelineMessage"));
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignCenter);
        inside->addWidget(m_message);
        column->addWidget(box);
    } else {
        for (const OrderTimelineEvent &event : std::as_const(events)) {
            QWidget *card = eventCard(event);
            m_cards.append(card);
            column->addWidget(card);
        }
    }
    QPointer<OrderTimelineDialog> self(this);
    SolidSiteBtn *close = orderModalPrimaryFooter(QStringLiteral("Fermer"), [self] {
        if (!self)
            return;
        // Closing goes through the route that hosts the dialog; without a route the tap does
        // nothing.
        if (P4VDialogRoute *route = P4VDialogRoute::of(self))
            route->pop();
    });
    close->setObjectName(QStringLiteral("timelineClose"));
    column->addWidget(close);
}

QCoro::Task<> p4vOpenTimelineModal(OrderLayoutLabPage &target)
{
    // The reference is turned into a QPointer before the first await, since the page may be
    // destroyed while the timeline loads.
    QPointer<OrderLayoutLabPage> page(&target);
    const std::int64_t orderId = page->order().id;
    if (orderId <= 0) {
        p4vShowNotice(page, QStringLiteral("Timeline indisponible pour cette commande."));
        co_return;
    }
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    QList<OrderTimelineEvent> events;
    QString error;
    try {
        if (!client)
            throw std::runtime_error("no client");
        events = co_await client->fetchOrderTimeline(orderId);
    } catch (const P4VApiException &failure) {
        // Failures do not stop the flow: the text goes into the dialog, which shows it in place of
        // the cards.
        error = failure.message;
    } catch (...) {
        error = QStringLiteral("Chargement timeline impossible.");
    }
    if (!page)
        co_return;
    // The builder holds its own copies of the list and the error, so it does not depend on when
    // the dialog is built.
    P4VDialogBuilder builder = [events, error]() -> QWidget * { return new OrderTimelineDialog(events, error); };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(page, std::move(builder), options);
    co_await dialog;
}

// ---- Merge ----------------------------------------------------------------------------------------

OrderMergeDialog::OrderMergeDialog(std::shared_ptr<P4VMobileApiClient> client, std::int64_t sourceOrderId,
                                   std::shared_ptr<std::optional<std::int64_t>> result, QWidget *parent)
    : WhiteSiteDialog(plainFrame(QStringLiteral("Fusionner cette note"), true), parent), m_client(std::move(client)),
      m_sourceId(sourceOrderId), m_result(std::move(result))
{
    setObjectName(QStringLiteral("orderMergeDialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    column->addWidget(p4vPlainLabel(QString::fromUtf16(u"Note à conserver"), 14, kP4VRegularWeight, p4vMutedInk()));
    // m_column and m_button must be set before refresh(), which reads the layout of the first and
    // writes the label and state of the second.
    m_column = body();
    QHBoxLayout *footer = p4vDialogFooterRow(this);
    QPointer<OrderMergeDialog> self(this);
    m_button = orderModalPrimaryFooter(QStringLiteral("Fusionner"), [self] {
        if (self)
            self->submit();
    });
    m_button->setObjectName(QStringLiteral("mergeSubmit"));
    footer->addWidget(m_button);
    // The first refresh shows the loading text. The task of load() is dropped on purpose: a QCoro
    // task starts at once and runs on without its handle, which is why load() guards against a
    // destroyed dialog.
    refresh();
    load();
}

QString OrderMergeDialog::blockReason() const
{
    // Combines the reason tied to the chosen note with the one the server gave for the source. An
    // empty string means that the merge may go ahead.
    return p4vMergeBlockReason(m_chosen, m_sourceBlockReason);
}

QString OrderMergeDialog::messageText() const
{
    // refresh() leaves either the alert or the note in place, so the visible text is the alert's
    // if there is one, else the note's.
    if (m_alert)
        return m_alert->text();
    return m_note ? m_note->text() : QString();
}

void OrderMergeDialog::choose(qint64 destinationId)
{
    // Ignored while a merge runs, so the destination cannot change under the request, and ignored
    // while there is nothing to choose from.
    if (m_submitting || !m_destinations || m_destinations->empty())
        return;
    // The choice is cleared before the search, so the placeholder's id 0, or an id not in the
    // list, leaves nothing chosen. Picking 57 copies the destination whose id is 57.
    m_chosen.reset();
    for (const boost::json::object &destination : *m_destinations)
        if (destinationId > 0 && p4vInt(p4vMember(destination, "id")) == destinationId) {
            m_chosen = destination;
            break;
        }
    // An error from an earlier attempt does not belong to the new choice, so it goes before the
    // redraw.
    m_error.reset();
    refresh();
}

// Rebuilds the dropdown and the message under it from the members, then sets the button and the
// close guard. Code that changes m_destinations, m_chosen, m_error or m_submitting calls it
// afterwards to make the change visible.
void OrderMergeDialog::refresh()
{
    // The cast relies on the constructor having given the body a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    // choose() arrives from the dropdown's own callback, so the old widget may still be on the
    // call stack. It is hidden now and deleted later by the event loop.
    for (QWidget *old : {static_cast<QWidget *>(m_dropdown), static_cast<QWidget *>(m_alert), static_cast<QWidget *>(m_note)})
        if (old) {
            column->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    m_dropdown = nullptr;
    m_alert = nullptr;
    m_note = nullptr;

    // The first entry has id 0, which choose() reads as no choice and which is also the shown
    // value while m_chosen is empty.
    std::vector<P4VDropdownItem> items{P4VDropdownItem{qint64(0), QStringLiteral("Choisir une note")}};
    if (m_destinations)
        for (const boost::json::object &destination : *m_destinations)
            items.push_back(P4VDropdownItem{qint64(p4vInt(p4vMember(destination, "id"))), p4vMergeDestinationLabel(destination)});
    const qint64 shown = m_chosen ? p4vInt(p4vMember(*m_chosen, "id")) : 0;
    QPointer<OrderMergeDialog> self(this);
    m_dropdown = new ModalDropdownField(shown, std::move(items), [self](const QVariant &value) {
        if (self)
            self->choose(value.toLongLong());
    });
    m_dropdown->setObjectName(QStringLiteral("mergeDestinations"));
    // Selectable once the list has arrived with at least one note, and locked again while the
    // merge runs.
    m_dropdown->setEnabled(m_destinations && !m_destinations->empty() && !m_submitting);
    column->addWidget(m_dropdown);

    const QString reason = blockReason();
    // A block reason takes precedence over a request error, since it keeps the button disabled
    // whatever the last attempt returned.
    if (!reason.isEmpty() || m_error) {
        m_alert = new ModalAlertBanner(!reason.isEmpty() ? reason : *m_error, false);
        m_alert->setObjectName(QStringLiteral("mergeAlert"));
        column->addWidget(m_alert);
    } else {
        QString text = QStringLiteral("Chargement des notes…");
        // Without an error there are three texts: still loading while the list is unset, no other
        // note when it is empty, and otherwise what the chosen note will keep.
        if (m_destinations)
            text = m_destinations->empty() ? QStringLiteral("Aucune autre commande du jour non payée.")
                                           : QStringLiteral("La note choisie gardera sa référence et son mode.");
        m_note = p4vPlainLabel(text, 13, kP4VRegularWeight, p4vMutedInk());
        m_note->setObjectName(QStringLiteral("mergeNote"));
        m_note->setWordWrap(true);
        column->addWidget(m_note);
    }
    m_button->setLabel(m_submitting ? QString::fromUtf16(u"Fusion en cours…") : QStringLiteral("Fusionner"));
    // Mirrors the checks at the start of submit(), so the button is not active when a tap would do
    // nothing.
    m_button->setEnabled(m_chosen.has_value() && !m_submitting && reason.isEmpty());
    // While the merge runs the dialog takes no input and stays open.
    body()->setAttribute(Qt::WA_TransparentForMouseEvents, m_submitting);
    if (P4VDialogRoute *route = P4VDialogRoute::of(this)) {
        QPointer<OrderMergeDialog> guard(this);
        // The guard reads m_submitting when the route asks, not when it is set. It answers false
        // during a merge, which keeps the dialog open, and true once the dialog itself is gone.
        route->setPopGuard([guard] { return !guard || !guard->m_submitting; });
    }
    // The new message may take more or fewer lines than the old one, so the dialog is fitted again
    // after the widgets have changed.
    p4vRefitDialogContent(this);
}

QCoro::Task<> OrderMergeDialog::load()
{
    QPointer<OrderMergeDialog> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const P4VOrderMergeChoices choices = co_await client->orderMergeChoices(m_sourceId);
        // The members may not be touched once the dialog is destroyed, so the guard is tested
        // after the await and in both catch blocks.
        if (!self)
            co_return;
        m_destinations = choices.destinations;
        m_sourceBlockReason = choices.sourceBlockReason;
    } catch (const P4VApiException &failure) {
        if (!self)
            co_return;
        // m_destinations stays unset after a failure, so refresh() shows the error and keeps the
        // dropdown and the button disabled.
        m_error = failure.message;
    } catch (...) {
        if (!self)
            co_return;
        m_error = kMergeUnavailable;
    }
    refresh();
}

QCoro::Task<> OrderMergeDialog::submit()
{
    // The id is copied before the await and 0 stands for no choice, so the test below covers an
    // empty choice and an unusable id alike.
    const std::int64_t destinationId = m_chosen ? p4vInt(p4vMember(*m_chosen, "id")) : 0;
    if (destinationId <= 0 || m_submitting || !blockReason().isEmpty())
        co_return;
    QPointer<OrderMergeDialog> self(this);
    // Raised before the request starts, so a second tap returns at the test above and a merge is
    // not sent twice. The refresh locks the dialog at the same moment.
    m_submitting = true;
    m_error.reset();
    refresh();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        if (!client)
            throw std::runtime_error("no client");
        const std::int64_t merged = co_await client->mergeOrder(m_sourceId, destinationId);
        if (!self)
            co_return;
        // Must be lowered before pop(), because the route's guard refuses to close while it is
        // set. The result is also written before the pop, so that it is there when the opener
        // resumes.
        m_submitting = false;
        *m_result = merged;
        // A route that is already closing is left alone, so it is not popped a second time.
        if (P4VDialogRoute *route = P4VDialogRoute::of(this); route && !route->isClosing())
            route->pop(QVariant(true));
        co_return;
    } catch (const P4VApiException &failure) {
        if (!self)
            co_return;
        m_error = failure.message;
    } catch (...) {
        if (!self)
            co_return;
        m_error = kMergeUnavailable;
    }
    // Reached after a failure. The chosen note is kept, so the user can read the error and press
    // the button again without choosing anew.
    m_submitting = false;
    refresh();
}

QCoro::Task<std::optional<std::int64_t>> p4vOpenOrderMergeDialog(QWidget *context,
                                                                 std::shared_ptr<P4VMobileApiClient> client,
                                                                 std::int64_t sourceOrderId)
{
    // Shared between the dialog and this coroutine, so the id outlives the dialog. It stays empty
    // when the dialog closes without a merge, and that is what the caller gets; the dialog's own
    // bool is not read.
    auto result = std::make_shared<std::optional<std::int64_t>>();
    P4VDialogBuilder builder = [client, sourceOrderId, result]() -> QWidget * {
        return new OrderMergeDialog(client, sourceOrderId, result);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(context, std::move(builder), options);
    co_await dialog;
    const std::optional<std::int64_t> merged = *result;
    co_return merged;
}

QCoro::Task<> p4vMergeActiveOrder(OrderLayoutLabPage &target)
{
    QPointer<OrderLayoutLabPage> page(&target);
    const std::int64_t sourceId = page->order().id;
    // A merge does not start while a cart change or a payment save is running on the page, nor for
    // an order without a real id.
    if (!page->inputs().canMergeOrders || sourceId <= 0 || page->cartMutationBusy() || page->savingPayment())
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = page->client();
    const std::optional<std::int64_t> merged = co_await p4vOpenOrderMergeDialog(page, client, sourceId);
    if (!page || !merged)
        co_return;
    std::optional<Order> order;
    try {
        if (!client)
            throw std::runtime_error("no client");
        order = co_await client->fetchOrder(*merged);
    } catch (...) {
        // The merge is already done on the server, so a failed fetch does not end the flow. The
        // source note is still reported as deleted and a notice replaces the display of the merged
        // order.
        order.reset();
    }
    if (!page)
        co_return;
    // A copy of the callback, because running it may destroy the page that owns the original. The
    // page is tested again after the call for the same reason.
    const auto onOrderDeleted = page->inputs().onOrderDeleted;
    if (onOrderDeleted)
        onOrderDeleted(sourceId);
    if (!page)
        co_return;
    if (!order) {
        p4vShowNotice(page, QStringLiteral("Notes fusionnées. Retrouvez la note dans les commandes."));
        co_return;
    }
    // Both callbacks are copied before the first one runs, so the second can still be called if
    // the first closes the page. The updated order is handed over before it is shown.
    const auto onOrderUpdated = page->inputs().onOrderUpdated;
    const auto onShowMergedOrder = page->inputs().onShowMergedOrder;
    if (onOrderUpdated)
        onOrderUpdated(*order);
    if (onShowMergedOrder)
        onShowMergedOrder(*order);
}
