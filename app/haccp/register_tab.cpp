#include "haccp/register_tab.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/readers.h"
#include "core/theme.h"
#include "core/progress_ring.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

} // namespace

HygieneRegisterTab::HygieneRegisterTab(Inputs inputs, Table table, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_table(std::move(table))
{
}

HygieneRegisterTab::~HygieneRegisterTab() = default;

void HygieneRegisterTab::start(const QList<QWidget *> &headerActions)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *spinnerPage = new QWidget(this);
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    m_spinner = new P4VProgressRing(26, 2.5, spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    m_stack->addWidget(spinnerPage);

    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("hygieneRegisterList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(12), px(12), px(12), px(12));
    column->setSpacing(0);

    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("hygieneRegisterError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(p4vFont(13, kP4VRegularWeight, this));
    QPalette pal = m_errorLabel->palette();
    pal.setColor(QPalette::WindowText, p4vDangerRed());
    m_errorLabel->setPalette(pal);
    auto *errorInner = new QWidget();
    auto *errorColumn = new QVBoxLayout(errorInner);
    errorColumn->setContentsMargins(px(12), px(12), px(12), px(12));
    errorColumn->addWidget(m_errorLabel);
    auto *errorCard = new P4VCard(errorInner, content);
    m_errorCard = new QWidget(content);
    auto *errorHolder = new QVBoxLayout(m_errorCard);
    errorHolder->setContentsMargins(0, 0, 0, px(10));
    errorHolder->addWidget(errorCard);
    column->addWidget(m_errorCard);

    auto *header = new HygieneRegisterHeader(m_table.title, headerActions, m_table.singleRowHeader);
    auto *table = new HygieneRegisterTable(m_table.columns, m_table.emptyText);
    m_card = new HygieneRegisterCard(header, table, content);
    column->addWidget(m_card);
    column->addStretch(1);
    m_list->setWidget(content);
    content->setAutoFillBackground(false);
    m_stack->addWidget(m_list);

    redraw();
    refresh();
}

void HygieneRegisterTab::setInputs(Inputs inputs)
{
    const bool changed = inputs.start.trimmed() != m_inputs.start.trimmed()
        || inputs.end.trimmed() != m_inputs.end.trimmed() || std::exchange(m_extraChanged, false)
        || extraInputsChanged();
    m_inputs = std::move(inputs);
    if (!changed)
        return;
    if (m_busy) {
        // Run once the load in flight has ended, with the inputs known then.
        m_reloadHeld = true;
        return;
    }
    refresh();
}

QCoro::Task<> HygieneRegisterTab::refresh()
{
    if (m_busy)
        co_return;
    QPointer<HygieneRegisterTab> self(this);
    m_busy = true;
    m_reloadHeld = false;
    m_errorText.clear();
    redraw();
    // Both days, or neither (the server's own period).
    const auto [startYmd, endYmd] = p4vRangeYmd(m_inputs.start, m_inputs.end);
    const std::shared_ptr<P4VMobileApiClient> client = m_inputs.client;
    std::function<void()> store;
    bool failed = false;
    QString failure;
    try {
        QCoro::Task<std::function<void()>> call = fetch(client, startYmd, endYmd);
        store = co_await call;
    } catch (const P4VApiException &error) {
        failed = true;
        failure = error.message;
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("Erreur de chargement.");
    }
    if (!self)
        co_return;
    m_busy = false;
    m_loading = false;
    if (failed) {
        m_errorText = failure;
    } else {
        if (store)
            store();
        m_errorText.clear();
    }
    redraw();
    // New inputs came while loading: their load now.
    if (m_reloadHeld)
        co_await refresh();
}

void HygieneRegisterTab::redraw()
{
    if (!m_stack)
        return;
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const QString error = m_errorText.trimmed();
    m_errorLabel->setText(m_errorText);
    m_errorCard->setVisible(!error.isEmpty());
    if (HygieneRegisterTable *shown = table())
        shown->setRows(rows());
}

QString HygieneRegisterTab::shownError() const
{
    return m_errorCard && m_errorCard->isVisibleTo(this) ? m_errorLabel->text() : QString();
}
