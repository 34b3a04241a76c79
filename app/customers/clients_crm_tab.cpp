/*
 * Fills one column with a spinner, an error card, the customer grid or an open customer record.
 * The open customer id, the loading flag and the error text decide which, and render() turns them
 * into visibility. load() fetches the customers into both the held result and the model behind the
 * grid; a tap on a tile goes through openClient(), which builds a record page in the same layout,
 * and closeDetail() drops that page and fetches the list again. The owner's callback carries the
 * open customer's name, or none once the record is closed.
 */
#include "customers/clients_crm_tab.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/progress_ring.h"
#include "core/theme.h"
#include "customers/client_crm_detail_page.h"
#include "customers/crm_kit.h"
#include "customers/crm_rules.h"
#include "customers/customers_model.h"

using namespace p4v::crm;

namespace {

// QScrollArea::setWidget() takes ownership of the content, so callers create it without a parent.
// As the content is resizable it fills the viewport, and the stretch at the end of each caller's
// column keeps a short card at the top.
QScrollArea *scrollOf(QWidget *content, QWidget *parent)
{
    QScrollArea *scroll = p4vTransparentScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

ClientsCrmTab::ClientsCrmTab(std::shared_ptr<P4VMobileApiClient> client,
                             std::function<void(std::optional<QString>)> onDetailChanged, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_onDetailChanged(std::move(onDetailChanged))
{
    setObjectName(QStringLiteral("clientsCrmTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(p4vScaledMargins(12));
    m_model = new P4VCustomersModel(this);

    m_spinner = new P4VProgressRing(26, 2.5, this);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);

    auto *errorBox = new QWidget();
    auto *errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = crmLabel(QString(), 13, mutedColor());
    m_errorLabel->setWordWrap(true);
    errorColumn->addWidget(new CrmCard(m_errorLabel));
    errorColumn->addStretch();
    m_errorView = scrollOf(errorBox, this);
    layout->addWidget(m_errorView, 1);

    auto *gridBox = new QWidget();
    auto *gridColumn = new QVBoxLayout(gridBox);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    auto *cardBody = new QWidget();
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    cardColumn->addWidget(new CrmHeader(QStringLiteral("Clients"), nullptr, std::nullopt, 10));
    // The row is looked up in the model at the tap, not when the grid is built, so the handler
    // still finds the right customer after a reload.
    m_grid = new ClientCrmGrid(m_model, [this](int row) { openClient(m_model->summary(row)); });
    cardColumn->addWidget(m_grid);
    m_emptyText = p4vCrmEmptyText(QStringLiteral("Aucun client pour le moment."));
    cardColumn->addWidget(m_emptyText);
    gridColumn->addWidget(new CrmCard(cardBody));
    gridColumn->addStretch();
    m_gridView = scrollOf(gridBox, this);
    layout->addWidget(m_gridView, 1);

    // These two labels got a fixed colour when they were built, so a new theme's muted colour has
    // to be written to them again.
    p4vOnThemeChanged(this, [this] {
        m_errorLabel->setStyleSheet(QStringLiteral("color: %1").arg(mutedColor().name()));
        m_emptyText->setStyleSheet(QStringLiteral("color: %1").arg(mutedColor().name()));
    });
    // The loading flag starts true, so this first render leaves the spinner alone on screen until
    // load() finishes.
    render();
    load();
}

ClientCrmDetailPage *ClientsCrmTab::detailPage() const
{
    return m_detail;
}

// An empty customer list counts as shown too: the view stays visible and render() swaps the grid
// for the empty text inside it.
bool ClientsCrmTab::gridShown() const
{
    return !m_openCustomerId && !m_loading && m_error.isEmpty();
}

void ClientsCrmTab::render()
{
    const bool record = m_openCustomerId.has_value();
    m_spinner->setVisible(!record && m_loading);
    m_errorView->setVisible(!record && !m_loading && !m_error.isEmpty());
    m_gridView->setVisible(gridShown());
    m_errorLabel->setText(m_error);
    m_grid->setVisible(!m_result.customers.isEmpty());
    m_emptyText->setVisible(m_result.customers.isEmpty());
    if (m_detail)
        m_detail->setVisible(record);
}

QCoro::Task<> ClientsCrmTab::load()
{
    // The loading flag is not raised again: a reload keeps the grid on screen.
    m_error.clear();
    // The tab can be destroyed while the request is awaited. The pointer then turns null and is
    // tested before a member is touched, while the local shared pointer keeps the client alive for
    // the call.
    QPointer<ClientsCrmTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        P4VCustomersResult answer = co_await client->fetchCrmCustomers();
        if (!self)
            co_return;
        // The model is fed from the member because the answer has just been moved away. A failed
        // request reaches neither line, so the previous customers stay held behind the error card.
        m_result = std::move(answer);
        m_model->setResult(m_result);
    } catch (...) {
        failure = failureMessage(QStringLiteral("Chargement clients impossible."));
    }
    if (!self)
        co_return;
    m_loading = false;
    m_error = failure;
    render();
}

QCoro::Task<> ClientsCrmTab::refresh()
{
    if (m_detail && m_openCustomerId) {
        // The member can be replaced while the record reloads; the coroutine keeps its own pointer
        // and touches nothing of the tab after the wait.
        const QPointer<ClientCrmDetailPage> record = m_detail;
        co_await record->load();
        co_return;
    }
    co_await load();
}

bool ClientsCrmTab::closeDetail()
{
    if (!m_openCustomerId)
        return false;
    m_openCustomerId.reset();
    m_openCustomerName.clear();
    // Deletion waits for the event loop, so a close that starts inside one of the record's own
    // handlers does not destroy it under running code.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = nullptr;
    render();
    if (m_onDetailChanged) {
        const auto onDetailChanged = m_onDetailChanged;
        onDetailChanged(std::nullopt);
    }
    load();
    return true;
}

void ClientsCrmTab::openClient(const P4VCustomerSummary &summary)
{
    QString name = summary.displayName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Client");
    m_openCustomerId = summary.id;
    m_openCustomerName = name;
    // A fresh record for each customer.
    if (m_detail)
        m_detail->deleteLater();
    const QPointer<ClientsCrmTab> self(this);
    // The callback holds a guarded pointer instead of the bare tab, so a title reported after the
    // tab is gone is dropped.
    m_detail = new ClientCrmDetailPage(m_client, summary.id, name, [self](QString title) {
        if (self)
            self->onRecordTitle(title);
    }, this);
    layout()->addWidget(m_detail);
    render();
    if (m_onDetailChanged) {
        const auto onDetailChanged = m_onDetailChanged;
        onDetailChanged(name);
    }
}

void ClientsCrmTab::onRecordTitle(std::optional<QString> title)
{
    if (!title) {
        if (!m_openCustomerName.isEmpty())
            m_openCustomerName.clear();
        if (m_onDetailChanged)
            m_onDetailChanged(std::nullopt);
        return;
    }
    // The held name may be empty, but the owner gets a readable one: "  Bistro " is held and
    // reported as "Bistro", while a title of spaces is held as empty and reported as "Client".
    const QString trimmed = title->trimmed();
    if (trimmed != m_openCustomerName)
        m_openCustomerName = trimmed;
    if (m_onDetailChanged)
        m_onDetailChanged(trimmed.isEmpty() ? QStringLiteral("Client") : trimmed);
}
