/*
 * Shows a form for a new ticket beside the list of existing ones, and puts a conversation page in
 * their place when a row is tapped. The state lives in members: the actions change them and call
 * render, which copies them into the widgets and rebuilds the rows. The network actions are QCoro
 * coroutines that start at once and may resume after the tab is gone, so they check a QPointer
 * before touching a member again. loadTickets also refreshes the choices behind the selects, and
 * the conversation page calls it through reloadTickets to keep the hidden list current.
 */
#include "customers/tickets_tab.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "customers/support_rules.h"
#include "customers/support_ticket_detail_page.h"

using namespace p4v::support;

namespace {

// Label of the unfiltered choice and the fallback of shownStatus. The filter value that goes with
// it is the empty string, not this text.
const QString kAllStatuses = QStringLiteral("Tous");

// Taking the pointer by value keeps a copy in the coroutine's frame, so it outlives the callback
// that started the reload. If the tab is already destroyed, the task ends without doing anything.
QCoro::Task<> reloadTickets(QPointer<TicketsTab> tab)
{
    if (tab)
        co_await tab->loadTickets();
}

// A rounded box (the error and empty boxes, the ticket rows).
class SupportBox : public QWidget {
public:
    SupportBox(QColor fill, QColor border, double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius)
    {
    }
    // Left empty for the message boxes, which then ignore clicks.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid colour means no outline, which is how the empty-list box is drawn.
        painter.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        // The half-pixel inset keeps a 1 px pen, centred on the path, inside the widget instead of
        // clipped at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(m_radius), p4vScaled(m_radius));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (onTap) {
            // Runs a copy, so the closure stays alive even if the tap replaces onTap or deletes
            // this box, as a rebuild of the rows would.
            const auto tap = onTap;
            tap();
        }
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

// The box is made without a parent; adding it to the rows' layout gives it one, and
// p4vClearSupportLayout takes it out again on the next renderRows.
QWidget *messageBox(const QString &text, const QColor &fill, const QColor &border, const QColor &ink)
{
    auto *box = new SupportBox(fill, border, 10);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(p4vScaledMargins(12));
    QLabel *label = p4v::support::label(text, 13, ink, box);
    label->setWordWrap(true);
    layout->addWidget(label);
    return box;
}

} // namespace

// Both cards must be built before render and loadTickets, since the first writes to the fields
// they create and the second reads the search text. The first load is not awaited: it runs up to
// its first suspension here and finishes later from the event loop.
TicketsTab::TicketsTab(std::shared_ptr<P4VMobileApiClient> client, Options options, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("ticketsTab"));
    m_stack = new QStackedLayout(this);
    m_listView = new QWidget(this);
    auto *outer = new QVBoxLayout(m_listView);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = p4vTransparentScrollArea(m_listView);
    // Has no parent yet because the scroll area takes ownership in setWidget.
    auto *content = new QWidget();
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_cards->setContentsMargins(p4vScaledMargins(10));
    m_cards->setSpacing(p4vScaledPx(10));
    m_cards->addWidget(buildCreationCard(), 1);
    m_cards->addWidget(buildListCard(), 1);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    m_stack->addWidget(m_listView);
    render();
    loadTickets();
}

// ---- cards --------------------------------------------------------------------------------------

QWidget *TicketsTab::buildCreationCard()
{
    // Like the list's body, it is built without a parent and handed to the AssistanceCard returned
    // at the end.
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    column->addWidget(new AssistanceCardHeader(QStringLiteral("Créer un ticket"),
                                               QStringLiteral("Délai moyen actuel : 6 heures"), body));
    m_subject = assistanceLineEdit(QStringLiteral("Ex: Impossible de synchroniser Uber"), body);
    column->addWidget(assistanceField(QStringLiteral("Objet"), m_subject, body));
    auto *selects = new QHBoxLayout();
    selects->setSpacing(p4vScaledPx(10));
    const QPointer<TicketsTab> self(this);
    // The value starts empty and is filled by render. The choices are gathered when the select is
    // opened, so they follow the latest answer from the server without the field being rebuilt.
    m_categoryField = new AssistanceSelectField(QStringLiteral("Catégorie"), QString(), [self] {
        if (!self)
            return;
        P4VLabelMap items;
        // Categories have no separate code, so the same text serves as the value and as the label.
        for (const QString &category : self->effectiveCategories())
            items.append({category, category});
        // The choice comes back later, possibly after the tab is gone, so the inner callback tests
        // the pointer again instead of relying on the test above.
        p4vOpenAssistanceSelect(self, [self](QString chosen) { if (self) self->chooseCategory(chosen); }, items,
                                self->m_category);
    }, body);
    m_priorityField = new AssistanceSelectField(QStringLiteral("Priorité"), QString(), [self] {
        if (self)
            p4vOpenAssistanceSelect(self, [self](QString chosen) { if (self) self->choosePriority(chosen); },
                                    self->effectivePriorities(), self->m_priority);
    }, body);
    selects->addWidget(m_categoryField, 1);
    selects->addWidget(m_priorityField, 1);
    column->addLayout(selects);
    m_message = assistanceTextArea(QStringLiteral("Décris le problème, l'action effectuée, et le résultat attendu."), body);
    column->addWidget(assistanceField(QStringLiteral("Message"), m_message, body));
    auto *actions = new QHBoxLayout();
    actions->setSpacing(p4vScaledPx(10));
    m_imageButton = new AssistanceButton(QStringLiteral("Ajouter une image"), false, p4vOutlineIcon(0xE04A), [self] {
        if (self)
            self->pickTicketImage();
    }, body);
    m_createButton = new AssistanceButton(QStringLiteral("Créer"), true, std::nullopt, [self] {
        if (self)
            self->createTicket();
    }, body);
    // Fixed at its own size hint, so the image button beside it takes the rest of the row. A
    // change of its text therefore needs the updateGeometry call in render.
    m_createButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    actions->addWidget(m_imageButton, 1);
    actions->addWidget(m_createButton);
    column->addLayout(actions);
    column->addStretch(1);
    return new AssistanceCard(body);
}

QWidget *TicketsTab::buildListCard()
{
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_listHeader = new AssistanceCardHeader(QStringLiteral("Mes tickets"), QString(), body);
    column->addWidget(m_listHeader);
    // Kept as a member because applyPhoneLayout changes the stretch of its second item, the search
    // field.
    m_searchRow = new QHBoxLayout();
    m_searchRow->setSpacing(p4vScaledPx(10));
    const QPointer<TicketsTab> self(this);
    m_statusField = new AssistanceSelectField(QStringLiteral("Statut"), kAllStatuses, [self] {
        if (!self)
            return;
        // The empty code stands for no filter, so choosing this first entry clears m_statusFilter.
        P4VLabelMap items{{QString(), kAllStatuses}};
        items.append(self->effectiveStatuses());
        p4vOpenAssistanceSelect(self, [self](QString chosen) { if (self) self->chooseStatus(chosen); }, items,
                                self->m_statusFilter);
    }, body);
    m_search = assistanceLineEdit(QStringLiteral("Code, objet..."), body);
    m_search->addAction(QIcon(p4vIconPixmap(p4vOutlineIcon(0xE078), 18, muted(), devicePixelRatioF())),
                        QLineEdit::TrailingPosition);
    // The search runs on Enter only: typing alone does not reload.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { loadTickets(); });
    m_searchRow->addWidget(m_statusField, 1);
    m_searchRow->addWidget(assistanceField(QStringLiteral("Recherche"), m_search, body), 2);
    column->addLayout(m_searchRow);
    column->addSpacing(p4vScaledPx(12));
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(p4vScaledPx(8));
    column->addLayout(m_rows);
    column->addStretch(1);
    return new AssistanceCard(body);
}

// ---- state --------------------------------------------------------------------------------------

P4VLabelMap TicketsTab::effectiveStatuses() const
{
    return p4v::support::effectiveStatuses(m_statuses);
}

P4VLabelMap TicketsTab::effectivePriorities() const
{
    return p4v::support::effectivePriorities(m_priorities);
}

QList<QString> TicketsTab::effectiveCategories() const
{
    return p4v::support::effectiveCategories(m_categories);
}

QString TicketsTab::shownCategory() const
{
    const QList<QString> categories = effectiveCategories();
    // A category that is not offered shows the first one instead. value(0) gives an empty string
    // for an empty list, where first() would read out of bounds.
    return categories.contains(m_category) ? m_category : categories.value(0);
}

// Tries three sources in turn: the label of the chosen code, the first label on offer, then a
// fixed word if there are no priorities at all. Only the text shown is affected; m_priority is
// corrected in loadTickets.
QString TicketsTab::shownPriority() const
{
    const P4VLabelMap priorities = effectivePriorities();
    std::optional<QString> label = labelOf(priorities, m_priority);
    if (!label && !priorities.isEmpty())
        label = priorities.first().second;
    return label.value_or(QStringLiteral("Normale"));
}

QString TicketsTab::shownStatus() const
{
    if (m_statusFilter.isEmpty())
        return kAllStatuses;
    // A code missing from the known statuses reads the same as no filter.
    return labelOf(effectiveStatuses(), m_statusFilter).value_or(kAllStatuses);
}

QString TicketsTab::listSubtitle() const
{
    return QString::number(m_tickets.size()) + QStringLiteral(" ticket(s)");
}

void TicketsTab::chooseStatus(const QString &status)
{
    m_statusFilter = status;
    // Rendered before the request so that the field shows the new choice at once instead of after
    // the server answers.
    render();
    loadTickets();
}

void TicketsTab::chooseCategory(const QString &category)
{
    // Category and priority belong to the ticket being written, not to the list, so choosing one
    // redraws but does not reload.
    m_category = category;
    render();
}

void TicketsTab::choosePriority(const QString &priority)
{
    m_priority = priority;
    render();
}

// ---- view ---------------------------------------------------------------------------------------

void TicketsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPhoneLayout();
}

void TicketsTab::applyPhoneLayout()
{
    const bool phone = p4vIsPhone(this);
    // m_phone starts empty, which equals neither true nor false, so the first resize lays
    // everything out. Later ones stop here unless the answer has changed, which spares rebuilding
    // the rows at each step of a window drag.
    if (m_phone == phone)
        return;
    m_phone = phone;
    m_cards->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The search field is twice as wide as the status field on large screens, as wide on phones.
    m_searchRow->setStretch(1, phone ? 1 : 2);
    // Rows are built differently for each layout, so turning the cards around is not enough.
    renderRows();
}

void TicketsTab::render()
{
    m_categoryField->setValue(shownCategory());
    m_priorityField->setValue(shownPriority());
    m_statusField->setValue(shownStatus());
    m_imageButton->setText(m_attachment ? QFileInfo(*m_attachment).fileName() : QStringLiteral("Ajouter une image"));
    m_imageButton->update();
    m_createButton->setText(m_creating ? QStringLiteral("Création...") : QStringLiteral("Créer"));
    m_createButton->setEnabled(!m_creating);
    // The two labels differ in width, and the layout must ask for the size again to fit the new
    // one.
    m_createButton->updateGeometry();
    m_listHeader->setSubtitle(listSubtitle());
    renderRows();
}

void TicketsTab::renderRows()
{
    // The rows are rebuilt whole, so nothing may keep a pointer to a row widget across a render.
    p4vClearSupportLayout(m_rows);
    QWidget *host = m_rows->parentWidget();
    const P4VTheme &theme = p4vTheme();
    // The order of the tests sets the priority: spinner, error, empty notice, then rows. After a
    // failed reload m_tickets still holds the earlier tickets, but the error box is drawn instead
    // of them.
    if (m_loading) {
        auto *spinner = new P4VProgressRing(26, 2.5, host);
        m_rows->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!m_error.isEmpty()) {
        QWidget *box = messageBox(m_error, p4vWithOpacity(red(), 0.10), red(), red());
        box->setObjectName(QStringLiteral("ticketsError"));
        m_rows->addWidget(box);
        return;
    }
    if (m_tickets.isEmpty()) {
        m_rows->addWidget(messageBox(QStringLiteral("Aucun ticket trouvé avec ces filtres."), theme.background, QColor(),
                                     muted()));
        return;
    }
    // Before the first resize m_phone is unset, so the question is asked directly.
    const bool phone = m_phone.value_or(p4vIsPhone(this));
    if (!phone) {
        auto *head = new QWidget(host);
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(p4vScaledPx(12), 0, p4vScaledPx(12), 0);
        // The stretches 4, 1, 1 and the 12 px side margins repeat those of the rows below; change
        // both together or the headings leave their columns.
        row->addWidget(assistanceColumnLabel(QStringLiteral("Objet"), head), 4);
        row->addWidget(assistanceColumnLabel(QStringLiteral("Statut"), head), 1);
        row->addWidget(assistanceColumnLabel(QStringLiteral("Priorité"), head), 1);
        m_rows->addWidget(head);
    }
    const QPointer<TicketsTab> self(this);
    for (const P4VSupportTicket &ticket : std::as_const(m_tickets)) {
        auto *box = new SupportBox(theme.surface, theme.divider, 12, host);
        box->setObjectName(QStringLiteral("supportTicketRow"));
        box->setAccessibleName(ticket.subject);
        box->setCursor(Qt::PointingHandCursor);
        // Captures the ticket by value, because a reload can replace m_tickets while the row is
        // still on screen.
        box->onTap = [self, ticket] {
            if (self)
                self->openTicketPreview(ticket);
        };
        auto *status = assistanceBadge(ticket.statusLabel, statusColor(ticket.status), box);
        auto *priority = assistanceBadge(ticket.priorityLabel, priorityColor(ticket.priority), box);
        if (phone) {
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(p4vScaledMargins(12));
            column->setSpacing(p4vScaledPx(10));
            column->addWidget(new AssistanceTicketTitle(ticket, box));
            auto *badges = new QHBoxLayout();
            badges->setSpacing(p4vScaledPx(8));
            badges->addWidget(status);
            badges->addWidget(priority);
            badges->addStretch(1);
            column->addLayout(badges);
        } else {
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(p4vScaledMargins(12));
            row->addWidget(new AssistanceTicketTitle(ticket, box), 4);
            row->addWidget(status, 1, Qt::AlignLeft | Qt::AlignVCenter);
            row->addWidget(priority, 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
        m_rows->addWidget(box);
    }
}

// ---- actions ------------------------------------------------------------------------------------

QCoro::Task<> TicketsTab::loadTickets()
{
    const QPointer<TicketsTab> self(this);
    // Holds the client for as long as the request runs, even if the tab that owns m_client is
    // destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    m_error.clear();
    const QString search = m_search->text();
    const QString status = m_statusFilter;
    try {
        P4VSupportTicketsResult result = co_await client->fetchSupportTickets(search, status);
        // The tab can be destroyed during the await, so this test comes before any member is
        // touched, here and in both handlers.
        if (!self)
            co_return;
        m_tickets = std::move(result.tickets);
        m_statuses = p4v::support::effectiveStatuses(result.statuses);
        m_priorities = p4v::support::effectivePriorities(result.priorities);
        m_categories = p4v::support::effectiveCategories(result.categories);
        // Keeps the user's choice if the server still offers it, otherwise moves to the first
        // entry, so that createTicket sends a value from the current list.
        if (!m_categories.contains(m_category))
            m_category = m_categories.first();
        if (!hasCode(m_priorities, m_priority))
            m_priority = m_priorities.isEmpty() ? QStringLiteral("normal") : m_priorities.first().first;
    } catch (const P4VApiException &error) {
        if (!self)
            co_return;
        m_error = error.message;
    } catch (...) {
        if (!self)
            co_return;
        m_error = QStringLiteral("Tickets indisponibles.");
    }
    // Nothing here sets it back to true, so the spinner belongs to the first load; later reloads
    // leave the rows up until the answer is in.
    m_loading = false;
    render();
}

QCoro::Task<> TicketsTab::createTicket()
{
    // A second tap while a ticket is being sent must not create a duplicate.
    if (m_creating)
        co_return;
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->toPlainText().trimmed();
    // Lengths are measured after trimming: a subject of "  ab " counts 2 characters and is
    // refused, "abc" passes.
    if (subject.size() < 3 || message.size() < 5) {
        p4vShowNotice(this, QStringLiteral("Objet et message obligatoires."), P4VNoticeTone::warning);
        co_return;
    }
    const QPointer<TicketsTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    m_creating = true;
    render();
    // Copied before the await, so changing a select while the ticket is being sent does not alter
    // it.
    const QString category = m_category;
    const QString priority = m_priority;
    const std::optional<QString> picked = m_attachment;
    try {
        // Built inside the try, so an exception thrown here ends in the notice below and
        // m_creating is still reset.
        const Attachment attachment = attachmentPayload(picked);
        co_await client->createSupportTicket(attachment.base64, attachment.mime, attachment.name, category, message,
                                             priority, subject);
        if (!self)
            co_return;
        // The form is emptied only after the server has accepted the ticket; after a failure the
        // text and image remain for another attempt.
        m_subject->clear();
        m_message->clear();
        m_attachment.reset();
        p4vShowNotice(this, QStringLiteral("Ticket créé avec succès."), P4VNoticeTone::success);
        // m_creating stays true until the list has reloaded. loadTickets handles its own errors,
        // so a failed reload shows in the list and is not reported as a failed creation.
        co_await loadTickets();
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
    } catch (...) {
        if (self)
            p4vShowNotice(this, QStringLiteral("Création du ticket impossible."), P4VNoticeTone::danger);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; otherwise the button would stay disabled.
    m_creating = false;
    render();
}

QCoro::Task<> TicketsTab::pickTicketImage()
{
    const QPointer<TicketsTab> self(this);
    const std::optional<QString> path = co_await p4vPickSupportImage(this, m_options.pickImage);
    // Without a path, the image attached earlier is kept.
    if (!self || !path)
        co_return;
    m_attachment = *path;
    render();
}

// Adds a conversation page to the stack and brings it to the front. The list view stays alive
// behind it, which lets onChanged reload it while the conversation is open.
void TicketsTab::openTicketPreview(const P4VSupportTicket &ticket)
{
    m_openTicket = ticket;
    const QPointer<TicketsTab> self(this);
    SupportTicketDetailPage::Options options;
    options.onChanged = [self] { return reloadTickets(self); };
    options.pickImage = m_options.pickImage;
    options.vendorOrigin = m_options.vendorOrigin;
    m_detail = new SupportTicketDetailPage(m_client, ticket, std::move(options), this);
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_detail);
    // A code made only of spaces counts as blank, so the title becomes "Ticket".
    const QString code = ticket.code.trimmed();
    if (m_options.onDetailChanged)
        m_options.onDetailChanged(code.isEmpty() ? QStringLiteral("Ticket") : code);
}

QCoro::Task<> TicketsTab::refresh()
{
    // m_detail is set by openTicketPreview and not cleared in this class, so once a ticket has
    // been opened a refresh goes to its page.
    if (m_detail) {
        const QPointer<SupportTicketDetailPage> detail(m_detail);
        if (detail)
            co_await detail->load();
        co_return;
    }
    co_await loadTickets();
}
