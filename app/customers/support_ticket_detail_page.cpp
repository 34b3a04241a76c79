/*
 * Shows one support ticket as a conversation beside its details, and lets the person reply, attach
 * an image or change the status. The constructor builds the fixed widgets once; render() then
 * copies the page's members into them and rebuilds the thread and the side rows. A reply or a
 * status change goes to the server, then load() fetches the ticket again and onChanged is called,
 * so the display follows the server's answer instead of a local guess. The page can be deleted
 * while a coroutine is suspended, so each coroutine holds it through a QPointer and tests that
 * after every co_await before touching a member.
 */
#include "customers/support_ticket_detail_page.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "customers/support_rules.h"

using namespace p4v::support;

namespace {

// A filled rounded box around its layout.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, double radius, QWidget *parent = nullptr) : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        // The radius is stored unscaled and converted at each paint, so callers pass design units.
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(m_radius), p4vScaled(m_radius));
    }

private:
    QColor m_fill;
    double m_radius;
};

// The thread box: as tall as its messages, 500 at most, scrolling beyond.
class ThreadScroll : public QScrollArea {
public:
    explicit ThreadScroll(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, so long messages wrap; with the horizontal bar
        // off, they could not be reached otherwise.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    QSize sizeHint() const override
    {
        int height = 0;
        if (QWidget *content = widget()) {
            // Wrapped text has a height only for a given width. A viewport that has no width yet
            // falls back on the width the content would like.
            const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
            height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        }
        // At a scale of 1, content 300 high asks for 302, and from 498 up the answer stays at 500
        // and the rest scrolls.
        return QSize(QScrollArea::sizeHint().width(), std::min(height + 2, p4vScaledPx(500)));
    }
    // Using the full hint as the minimum keeps the surrounding layout from squeezing the thread
    // below the height of its messages or the cap.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // A new width rewraps the messages and so changes the hint. A change of height alone does
        // not, and asking for a new layout then would be needless work.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

// `_SupportSideRow`: the label, 3 px, then the child, in a page-coloured box.
QWidget *sideRow(const QString &labelText, QWidget *child)
{
    // The box is returned without a parent, so the caller has to put it in a layout, which adopts
    // it. The child passes to the box and is deleted with it.
    auto *box = new RoundedBox(p4vTheme().background, 10);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
    column->setSpacing(p4vScaledPx(3));
    column->addWidget(label(labelText, 11, muted(), box));
    child->setParent(box);
    column->addWidget(child);
    return box;
}

// `_SupportSideText`.
QWidget *sideText(const QString &labelText, const QString &value)
{
    QLabel *text = label(value, 13, p4vTheme().onSurface);
    text->setWordWrap(true);
    return sideRow(labelText, text);
}

} // namespace

// ---- bubble -------------------------------------------------------------------------------------

SupportMessageBubble::SupportMessageBubble(const P4VSupportMessage &message, const QString &vendorOrigin,
                                           QWidget *parent)
    : QWidget(parent), m_message(message), m_support(message.isSupport())
{
    setObjectName(QStringLiteral("supportMessageBubble"));
    setMaximumWidth(p4vScaledPx(520));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(0);
    QLabel *text = label(message.message, 13, p4vTheme().onSurface, this);
    text->setWordWrap(true);
    column->addWidget(text);
    if (!message.attachmentPath.isEmpty()) {
        column->addSpacing(p4vScaledPx(8));
        // This label stands in for the picture: it shows when the path gives no acceptable address
        // or when the image fails, so an attachment is never dropped silently.
        auto *missing = label(QStringLiteral("Pièce jointe"), 12, muted(), this);
        missing->setObjectName(QStringLiteral("supportAttachmentMissing"));
        const std::optional<QUrl> url = attachmentUrl(vendorOrigin, message.attachmentPath);
        if (url) {
            auto *image = new P4VNetworkImage(this);
            image->setObjectName(QStringLiteral("supportAttachmentImage"));
            image->setFixedSize(p4vScaledSize(220, 160));
            image->setFit(P4VImageFit::cover);
            image->setCornerRadius(8);
            missing->hide();
            // Connected before setUrl(), so that a failure reported during that call is not
            // missed.
            connect(image, &P4VNetworkImage::failed, this, [image, missing] {
                image->hide();
                missing->show();
            });
            image->setUrl(url->toString(QUrl::FullyEncoded));
            // An image that already shows its fallback and holds no address is treated as failed
            // at once, without waiting for the signal.
            if (image->showsFallback() && image->url().isEmpty()) {
                image->hide();
                missing->show();
            }
            column->addWidget(image);
        }
        column->addWidget(missing);
    }
    column->addSpacing(p4vScaledPx(5));
    QLabel *footer = label(senderLabel() + QStringLiteral(" • ") + message.createdAt, 10, muted(), this);
    footer->setWordWrap(true);
    column->addWidget(footer);
    // Both texts are measured as one unwrapped line, which gives the width the bubble would take
    // if nothing limited it.
    int natural = std::max(text->fontMetrics().horizontalAdvance(message.message),
                           footer->fontMetrics().horizontalAdvance(footer->text()));
    if (!message.attachmentPath.isEmpty())
        natural = std::max(natural, p4vScaledPx(220));
    // Adds the left and right margins of 10 each and 4 px of slack. At a scale of 1, a widest text
    // of 150 gives 174; with an attachment the floor of 220 gives 244.
    m_naturalWidth = natural + p4vScaledPx(20) + 4;
}

QSize SupportMessageBubble::sizeHint() const
{
    // A short message gets a narrow bubble and a long one stops at 520 and wraps, so the height
    // must be asked for this same width.
    const int width = std::min(m_naturalWidth, p4vScaledPx(520));
    return QSize(width, layout()->heightForWidth(width));
}

QString SupportMessageBubble::senderLabel() const
{
    // A name made only of spaces counts as missing, and the side that wrote the message decides
    // the substitute.
    const QString name = m_message.senderName.trimmed();
    if (!name.isEmpty())
        return name;
    return m_support ? QStringLiteral("Support PLATEVORA") : QStringLiteral("Utilisateur");
}

QColor SupportMessageBubble::fill() const
{
    return p4vWithOpacity(m_support ? green() : red(), 0.10);
}

void SupportMessageBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
}

// ---- page ---------------------------------------------------------------------------------------

SupportTicketDetailPage::SupportTicketDetailPage(std::shared_ptr<P4VMobileApiClient> client, P4VSupportTicket ticket,
                                                 Options options, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_options(std::move(options)), m_ticket(std::move(ticket))
{
    setObjectName(QStringLiteral("supportTicketDetailPage"));
    // The order of insertion matters: spinner 0, error 1, content 2. render() selects the content
    // by its index, so a view added before it would shift that number.
    m_stack = new QStackedLayout(this);
    m_spinnerView = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerView);
    spinnerLayout->addWidget(new P4VProgressRing(26, 2.5, m_spinnerView), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinnerView);
    m_errorView = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorView);
    m_errorLabel = label(QString(), 14, p4vTheme().onSurface, m_errorView);
    m_errorLabel->setObjectName(QStringLiteral("supportTicketError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    m_stack->addWidget(m_errorView);

    QScrollArea *scroll = p4vTransparentScrollArea(this);
    scroll->setWidgetResizable(true);
    m_content = new QWidget();
    // One box layout serves both arrangements, as applyWidth() only flips its direction and the
    // cards are never rebuilt.
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
    m_cards->setContentsMargins(p4vScaledMargins(10));
    m_cards->setSpacing(p4vScaledPx(14));

    // The conversation card.
    auto *conversation = new QWidget();
    auto *column = new QVBoxLayout(conversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    P4VTextStyle titleStyle;
    titleStyle.size = 18;
    titleStyle.color = p4vTheme().onSurface;
    m_title = new PageTitle(QString(), titleStyle, conversation);
    column->addWidget(m_title);
    column->addSpacing(p4vScaledPx(4));
    m_created = label(QString(), 12, muted(), conversation);
    column->addWidget(m_created);
    column->addSpacing(p4vScaledPx(12));
    m_threadScroll = new ThreadScroll(conversation);
    auto *threadBox = new RoundedBox(p4vTheme().surface, 12);
    m_thread = new QVBoxLayout(threadBox);
    m_thread->setContentsMargins(p4vScaledPx(8), p4vScaledPx(6), p4vScaledPx(8), p4vScaledPx(6));
    m_thread->setSpacing(p4vScaledPx(10));
    m_threadScroll->setWidget(threadBox);
    column->addWidget(m_threadScroll);
    column->addSpacing(p4vScaledPx(12));
    m_reply = assistanceTextArea(QStringLiteral("Rédige ta réponse ici..."), conversation);
    column->addWidget(assistanceField(QStringLiteral("Votre réponse"), m_reply, conversation));
    column->addSpacing(p4vScaledPx(8));
    auto *actions = new QHBoxLayout();
    actions->setSpacing(p4vScaledPx(10));
    // The callbacks below capture this guarded pointer instead of the page itself, so one that
    // runs after the page is gone does nothing.
    const QPointer<SupportTicketDetailPage> self(this);
    m_imageButton = new AssistanceButton(QStringLiteral("Ajouter une image"), false, p4vOutlineIcon(0xE04A), [self] {
        if (self)
            self->pickImage();
    }, conversation);
    m_sendButton = new AssistanceButton(QStringLiteral("Envoyer"), true, std::nullopt, [self] {
        if (self)
            self->sendReply();
    }, conversation);
    actions->addWidget(m_imageButton, 1);
    actions->addWidget(m_sendButton, 1);
    column->addLayout(actions);
    column->addStretch(1);
    // Side by side, the stretches 7 and 3 share the width: of 966 px left after margins and gap,
    // about 676 go here and 290 to the side card, unless their minimum sizes forbid it. Top
    // alignment lets each card keep its own height.
    m_cards->addWidget(new AssistanceCard(conversation), 7, Qt::AlignTop);

    // The side card.
    auto *side = new QWidget();
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(label(QStringLiteral("Détails du ticket"), 16, p4vTheme().onSurface, side));
    sideColumn->addSpacing(p4vScaledPx(10));
    // The changing rows have a layout of their own, so renderSide() can empty it without removing
    // the heading above or the status field below.
    m_side = new QVBoxLayout();
    m_side->setSpacing(p4vScaledPx(9));
    sideColumn->addLayout(m_side);
    sideColumn->addSpacing(p4vScaledPx(12));
    m_statusField = new AssistanceSelectField(QStringLiteral("Changer le statut"), QString(), [self] {
        if (self)
            self->openStatusChoice();
    }, side);
    sideColumn->addWidget(m_statusField);
    m_cards->addWidget(new AssistanceCard(side), 3, Qt::AlignTop);

    scroll->setWidget(m_content);
    m_stack->addWidget(scroll);
    // Called first so that the stack shows the view matching the initial state while the request
    // runs. The task returned by load() is dropped; a QCoro task starts at once and goes on
    // without its handle, so load() has to deal with its own failures.
    render();
    load();
}

QString SupportTicketDetailPage::statusLabel() const
{
    // Until the first answer fills the label sets, or when the code is not in them, the label
    // carried by the ticket itself is used.
    return labelOf(m_statuses, m_ticket.status).value_or(m_ticket.statusLabel);
}

QString SupportTicketDetailPage::priorityLabel() const
{
    return labelOf(m_priorities, m_ticket.priority).value_or(m_ticket.priorityLabel);
}

QString SupportTicketDetailPage::statusChoiceCurrent() const
{
    // The choice offers two entries, so every status other than closed is folded into open:
    // "waiting_client" marks "Ouvert".
    return m_ticket.status == QLatin1String("closed") ? QStringLiteral("closed") : QStringLiteral("open");
}

QList<SupportMessageBubble *> SupportTicketDetailPage::bubbles() const
{
    // Taken from the widget tree, so there is no second list to keep in step with renderThread().
    return m_threadScroll->widget()->findChildren<SupportMessageBubble *>();
}

void SupportTicketDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void SupportTicketDetailPage::applyWidth()
{
    // A phone is always stacked. Elsewhere a logical width of 899 stacks the cards and 900 puts
    // them side by side.
    const bool narrow = p4vIsPhone(this) || p4vLogical(width()) < 900;
    // Resizing sends many events; the layout is touched only when the limit is crossed.
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;
    m_cards->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void SupportTicketDetailPage::render()
{
    // The order sets the priority: loading hides an error, and an error hides the content. The
    // early returns leave the content widgets as they were, so they may be out of date until the
    // next full pass. The reply text is never written here, so a redraw keeps what the person has
    // typed.
    if (m_loading) {
        m_stack->setCurrentWidget(m_spinnerView);
        return;
    }
    if (!m_error.isEmpty()) {
        m_errorLabel->setText(m_error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    m_stack->setCurrentIndex(2);
    m_title->setTitle(m_ticket.code + QStringLiteral(" • ") + m_ticket.subject);
    m_created->setText(QStringLiteral("Créé le ") + m_ticket.createdAt);
    // The button doubles as the display of the chosen file; once the attachment is reset, the next
    // pass brings back the default text.
    m_imageButton->setText(m_attachment ? QFileInfo(*m_attachment).fileName() : QStringLiteral("Ajouter une image"));
    m_imageButton->update();
    m_sendButton->setText(m_sending ? QStringLiteral("Envoi...") : QStringLiteral("Envoyer"));
    m_sendButton->setEnabled(!m_sending);
    m_statusField->setValue(statusLabel());
    renderThread();
    renderSide();
}

void SupportTicketDetailPage::renderThread()
{
    // The thread is rebuilt from m_messages on each pass instead of being compared with what is
    // shown, so the list is the only source of its order and contents.
    p4vClearSupportLayout(m_thread);
    QWidget *host = m_threadScroll->widget();
    if (m_messages.isEmpty()) {
        QLabel *empty = label(QStringLiteral("Aucun message pour ce ticket."), 13, muted(), host);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(p4vScaledMargins(18));
        m_thread->addWidget(empty);
        // The scroll area's height comes from its content, so its parent layout has to be told
        // that the hint has changed.
        m_threadScroll->updateGeometry();
        return;
    }
    for (const P4VSupportMessage &message : std::as_const(m_messages)) {
        auto *bubble = new SupportMessageBubble(message, m_options.vendorOrigin, host);
        // The alignment also makes the layout give a bubble its own preferred width; without it
        // the bubble would stretch over the row up to its maximum.
        m_thread->addWidget(bubble, 0, bubble->isSupport() ? Qt::AlignLeft : Qt::AlignRight);
    }
    // Takes up spare height below the last message, so that a short thread stays at the top with
    // its normal gaps.
    m_thread->addStretch(1);
    m_threadScroll->updateGeometry();
}

void SupportTicketDetailPage::renderSide()
{
    p4vClearSupportLayout(m_side);
    auto *badges = new QWidget();
    auto *row = new QHBoxLayout(badges);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(8));
    // The text and the colour are found separately: a code with no known label still gets a
    // colour, as statusColor() has a default.
    row->addWidget(assistanceBadge(statusLabel(), statusColor(m_ticket.status), badges));
    row->addWidget(assistanceBadge(priorityLabel(), priorityColor(m_ticket.priority), badges));
    row->addStretch(1);
    m_side->addWidget(sideRow(QStringLiteral("Statut"), badges));
    m_side->addWidget(sideText(QStringLiteral("Code"), m_ticket.code));
    // This text is fixed and does not come from the ticket.
    m_side->addWidget(sideText(QStringLiteral("Service"), QStringLiteral("Admin")));
    m_side->addWidget(sideText(QStringLiteral("Catégorie"), m_ticket.category));
    m_side->addWidget(sideText(QStringLiteral("Dernière activité"), m_ticket.lastActivity));
    QString requester = m_ticket.requesterName;
    // The address goes on a second line, which is left out when there is none.
    if (!m_ticket.requesterEmail.isEmpty())
        requester += QLatin1Char('\n') + m_ticket.requesterEmail;
    m_side->addWidget(sideText(QStringLiteral("Demandeur"), requester));
}

// ---- actions ------------------------------------------------------------------------------------

QCoro::Task<> SupportTicketDetailPage::load()
{
    const QPointer<SupportTicketDetailPage> self(this);
    // The local copy keeps the client alive until the request ends, even if the page, which holds
    // the other reference, is deleted meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    m_error.clear();
    // Copied because m_ticket goes away with the page, while the request may still need the code.
    const QString code = m_ticket.code;
    try {
        P4VSupportTicketDetailResult result = co_await client->fetchSupportTicketDetail(code);
        if (!self)
            co_return;
        // An answer without its ticket keeps the one shown, so that later calls keep its code.
        m_ticket = ticketAfterAnswer(m_ticket, result.ticket);
        // The members are replaced only once the whole answer has arrived. After a failure the
        // earlier messages remain in memory, but render() shows the error view instead.
        m_messages = std::move(result.messages);
        m_statuses = p4v::support::effectiveStatuses(result.statuses);
        m_priorities = p4v::support::effectivePriorities(result.priorities);
    } catch (const P4VApiException &error) {
        if (!self)
            co_return;
        m_error = error.message;
    } catch (...) {
        if (!self)
            co_return;
        m_error = QStringLiteral("Ticket indisponible.");
    }
    // Reached after success and failure alike; left true, the flag would hold render() on the
    // spinner. load() never sets it back to true, so a reload after a reply or a status change
    // keeps the conversation visible while it runs.
    m_loading = false;
    render();
}

QCoro::Task<> SupportTicketDetailPage::sendReply()
{
    // Disabling the button is not the only guard: a second call during a send ends here, so the
    // reply is not posted twice.
    if (m_sending)
        co_return;
    const QString text = m_reply->toPlainText().trimmed();
    // The length is taken after trimming: " a " counts as 1 and is refused, "ok" passes.
    if (text.size() < 2) {
        p4vShowNotice(this, QStringLiteral("Réponse trop courte."), P4VNoticeTone::warning);
        co_return;
    }
    const QPointer<SupportTicketDetailPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Set before the first suspension, so that taps handled while the request runs already see it.
    m_sending = true;
    render();
    const QString code = m_ticket.code;
    const std::optional<QString> picked = m_attachment;
    try {
        // Inside the try because it throws when the file cannot be read; the person is then told
        // and nothing is sent.
        const Attachment attachment = attachmentPayload(picked);
        co_await client->replySupportTicket(attachment.base64, attachment.mime, attachment.name, code, text);
        if (!self)
            co_return;
        // Cleared only once the server has accepted the reply, so a refused one leaves the text
        // and the image in place for another attempt.
        m_reply->clear();
        m_attachment.reset();
        // load() handles its own exceptions, so a failed reload shows the error view and does not
        // reach the handlers below.
        co_await load();
        if (!self)
            co_return;
        // The callback is copied into the coroutine because it may lead to the page being deleted;
        // awaiting the member itself would then leave a running callback whose captures are gone.
        const auto changed = m_options.onChanged;
        if (changed)
            co_await changed();
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
    } catch (...) {
        if (self)
            p4vShowNotice(this, QStringLiteral("Réponse impossible."), P4VNoticeTone::danger);
    }
    // Success and failure meet here, which makes the send button usable again after either.
    if (!self)
        co_return;
    m_sending = false;
    render();
}

void SupportTicketDetailPage::openStatusChoice()
{
    const QPointer<SupportTicketDetailPage> self(this);
    // Waiting states are not offered. On a ticket waiting for the client, "Ouvert" is already
    // marked, and choosing it still sends "open".
    const P4VLabelMap items{{QStringLiteral("open"), QStringLiteral("Ouvert")}, {QStringLiteral("closed"), QStringLiteral("Fermé")}};
    p4vOpenAssistanceSelect(this, [self](QString chosen) {
        if (self)
            self->changeStatus(chosen);
    }, items, statusChoiceCurrent());
}

// The status is taken by value, so the text lives in the coroutine itself and stays valid while
// the request is suspended.
QCoro::Task<> SupportTicketDetailPage::changeStatus(QString status)
{
    const QPointer<SupportTicketDetailPage> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString code = m_ticket.code;
    try {
        // m_ticket is not changed here: the new status appears once load() has fetched it, and a
        // refusal leaves the old one on screen with nothing to undo.
        co_await client->updateSupportTicketStatus(code, status);
        if (!self)
            co_return;
        co_await load();
        if (!self)
            co_return;
        const auto changed = m_options.onChanged;
        if (changed)
            co_await changed();
    } catch (...) {
        // Left open as a silent failure before: the person is told.
        if (self)
            p4vShowNotice(this, QStringLiteral("Changement de statut impossible."), P4VNoticeTone::danger);
    }
}

QCoro::Task<> SupportTicketDetailPage::pickImage()
{
    const QPointer<SupportTicketDetailPage> self(this);
    const std::optional<QString> path = co_await p4vPickSupportImage(this, m_options.pickImage);
    // Giving up and a failed pick both arrive as no path, and an image chosen earlier is then
    // kept.
    if (!self || !path)
        co_return;
    // Only the path is stored, replacing any earlier choice. The file is read by
    // attachmentPayload() when the reply is sent, so it has to exist until then.
    m_attachment = *path;
    render();
}
