/*
 * Draws the sales reports page from a ReportsState, which holds the inputs, the loaded data and
 * the loading flags; the widget itself turns them into cards. Shell data comes in through
 * p4vReportsTabParams and setParams, which passes it to the state and learns from it whether a
 * reload is due. The state's changed signal, a theme change or a new period label leads to
 * rebuild, which asks the build methods for fresh widgets. Callbacks that reach the page, the
 * state or the shell hold QPointers, since a click or a suspended coroutine can come back after
 * its target is gone.
 */
#include "dashboard/reports_tab.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/comparison_badge.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_table.h"
#include "dashboard/report_cards.h"
#include "core/dialogs.h"
#include "dashboard/dashboard_tab.h"
#include "dashboard/report_activity_grid.h"
#include "shell/home_shell.h"
#include "shell/shell_rules.h"

ReportsTab::ReportsTab(Params params, bool start, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_body(this)
{
    setObjectName(QStringLiteral("reportsTab"));
    m_state = new ReportsState(this);
    // The inputs go in before changed is connected, so the first drawing comes from the explicit
    // rebuild below and not from a signal sent here.
    m_state->setInputs({m_params.orders, m_params.client, m_params.startSql, m_params.endSql, m_params.serviceTime});
    connect(m_state, &ReportsState::changed, this, &ReportsTab::rebuild);
    p4vOnThemeChanged(this, [this] { rebuild(); });
    rebuild();
    if (start)
        m_state->start();
}

// Builds the tab with start set to false because the state needs the shell's clock first: nowMs is
// assigned, and only then does start() run. Passing true would begin the first load before that
// clock was in place.
ReportsTab *ReportsTab::forShell(HomeShell &shell)
{
    auto *tab = new ReportsTab(p4vReportsTabParams(shell), false);
    tab->state().nowMs = shell.liveData().nowMs;
    tab->state().start();
    // The tab is the connection's context object, so Qt drops the connection when the tab dies.
    // The guarded pointer covers the other case, the shell going first.
    QPointer<HomeShell> shellRef(&shell);
    // The page keeps its key: it follows the shell's data instead of being built again.
    QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [tab, shellRef] {
        if (shellRef)
            tab->setParams(p4vReportsTabParams(*shellRef));
    });
    return tab;
}

// Takes a snapshot of the shell, so a later change needs another call. The period is worked out
// from the current time, the service time and the two stored bounds, then written as SQL text.
// Both callbacks do nothing once the shell is gone.
ReportsTab::Params p4vReportsTabParams(HomeShell &shell)
{
    const P4VShellLiveData &data = shell.liveData();
    ReportsTab::Params params;
    params.orders = data.orders();
    params.client = shell.sharedClient();
    const QString serviceTime = data.serviceTime();
    const P4VShellPeriod period = p4vShellPeriod(QDateTime::fromMSecsSinceEpoch(data.nowMs()), serviceTime,
                                                 data.ordersPeriodStartSql(), data.ordersPeriodEndSql());
    params.startSql = p4vToSqlDateTime(period.start);
    params.endSql = p4vToSqlDateTime(period.end);
    params.serviceTime = serviceTime;
    params.periodLabel = shell.ordersPeriodLabel();
    QPointer<HomeShell> shellRef(&shell);
    params.onOpenPeriod = [shellRef] {
        if (shellRef)
            shellRef->openOrdersPeriodModal();
    };
    params.onRefresh = [shellRef]() -> QCoro::Task<> {
        if (shellRef) {
            QPointer<P4VShellLiveData> data(&shellRef->liveData());
            co_await data->refreshOrders(false);
        }
    };
    return params;
}

void ReportsTab::setParams(Params params)
{
    // Compared before the move below, which overwrites the old label.
    const bool labelChanged = params.periodLabel != m_params.periodLabel;
    m_params = std::move(params);
    const bool reload
        = m_state->setInputs({m_params.orders, m_params.client, m_params.startSql, m_params.endSql, m_params.serviceTime});
    // A reload leaves the redraw to the state's changed signal. A new label alone needs no data,
    // so the page is just drawn again; when neither applies, the widgets on screen stay.
    if (reload)
        m_state->reloadForNewInputs();
    else if (labelChanged)
        rebuild();
}

// A label made only of spaces counts as empty. Both ends of the range must parse, otherwise the
// range is dropped whole and the fixed text is used. Both days are printed even when they are the
// same.
QString ReportsTab::periodText(const QString &periodLabel, const ReportRangeSql &appliedRange)
{
    const QString label = periodLabel.trimmed();
    if (!label.isEmpty())
        return label;
    const QDateTime start = p4vParseSqlDateTime(appliedRange.start);
    const QDateTime end = p4vParseSqlDateTime(appliedRange.end);
    if (start.isValid() && end.isValid())
        return p4vDisplayDay(start) + QString::fromUtf16(u" → ") + p4vDisplayDay(end);
    return QString::fromUtf16(u"Aujourd’hui");
}

// The order of the checks matters: loading hides an error that is still set, and an error hides
// the cards of an earlier load.
void ReportsTab::rebuild()
{
    ++m_rebuilds;
    const ReportsState &state = *m_state;
    if (state.loading()) {
        m_body.showSpinner(QStringLiteral("reportsLoading"));
    } else if (!state.error().isEmpty()) {
        // "Réessayer" loads the reports again without asking for new breakdowns.
        QPointer<ReportsState> stateRef(m_state);
        m_body.showRetry(state.error(), [stateRef] {
            if (stateRef)
                stateRef->refreshReports();
        }, QStringLiteral("reportsError"));
    } else {
        QList<QWidget *> cards{buildHeader(), buildKeyFigures(), buildChannelCards()};
        cards << reportProductCards(state.products());
        cards << buildBreakdowns();
        m_body.showColumn(cards, QStringLiteral("reportsScroll"));
    }
}

QWidget *ReportsTab::buildHeader()
{
    QPointer<ReportsTab> self(this);
    // Stays empty while a refresh runs, so the button has no action to call and cannot start a
    // second one.
    std::function<void()> refresh;
    if (!m_state->refreshing()) {
        refresh = [self] {
            if (!self)
                return;
            // Read from the parameters at click time and copied, so the coroutine gets the newest
            // callback and afterwards depends on the guarded state, not on the page.
            const std::function<QCoro::Task<>()> onRefresh = self->m_params.onRefresh;
            p4vDashboardLaunch([state = QPointer<ReportsState>(self->m_state), onRefresh]() -> QCoro::Task<> {
                if (state)
                    co_await state->manualRefreshReports(onRefresh);
            });
        };
    }
    const std::function<void()> openPeriod = m_params.onOpenPeriod;
    P4VCard *card = dashboardPageHeader(
        QStringLiteral("Rapports"), dashboardMutedText(periodText(m_params.periodLabel, m_state->appliedRange()), 14),
        {new ReportHeaderButton(p4vOutlineIcon(0xE056), QStringLiteral("Actualiser les rapports"), refresh),
         new ReportHeaderButton(p4vOutlineIcon(0xE012), QStringLiteral("Changer la période des rapports"), [openPeriod] {
             if (openPeriod)
                 openPeriod();
         })});
    card->setObjectName(QStringLiteral("reportsHeader"));
    return card;
}

QWidget *ReportsTab::buildKeyFigures()
{
    QList<QWidget *> cards;
    for (const ReportsState::KeyFigure &figure : m_state->keyFigures()) {
        auto *content = new QWidget();
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(p4vScaledMargins(14));
        column->setSpacing(p4vScaledPx(4));
        auto *top = new QHBoxLayout();
        top->setSpacing(p4vScaledPx(8));
        DashboardText::Style valueStyle;
        valueStyle.size = 26;
        valueStyle.weight = 700;
        valueStyle.fitDown = true;
        auto *value = new DashboardText(figure.value, valueStyle);
        value->setObjectName(QStringLiteral("reportsFigureValue"));
        value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        top->addWidget(value, 0, Qt::AlignVCenter);
        const QString trend = ReportsState::trendText(figure.trend);
        // A figure without a trend text gets no badge. The stretch added after it keeps value and
        // badge together on the left.
        if (!trend.isEmpty()) {
            ComparisonBadge *badge = ComparisonBadge::trend(this, trend, ReportsState::trendColor(figure.trend));
            badge->setObjectName(QStringLiteral("reportsFigureTrend"));
            top->addWidget(badge, 0, Qt::AlignVCenter);
        }
        top->addStretch(1);
        column->addLayout(top);
        DashboardText *label = dashboardMutedText(figure.label, p4vStatsSubtitleSize(this));
        label->setObjectName(QStringLiteral("reportsFigureLabel"));
        // Ignored takes the label's own width out of the layout's sums, so a long label cannot
        // widen its card.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(label);
        auto *card = new P4VCard(content);
        card->setObjectName(QStringLiteral("reportsFigure"));
        cards.append(card);
    }
    auto *grid = new ComptaCardGrid(cards, 4, 2);
    grid->setObjectName(QStringLiteral("reportsKeyFigures"));
    return grid;
}

// A blank choice falls back to the first group: "  " with groups A and B gives A, and with no
// groups the result is empty. A choice that is not blank is returned trimmed, without being looked
// up in the groups.
QString ReportsTab::shownOptionGroup(const QString &selected, const QStringList &groups)
{
    const QString trimmed = selected.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return groups.isEmpty() ? QString() : groups.first();
}

QWidget *ReportsTab::buildChannelCards()
{
    const ReportsState &state = *m_state;
    QWidget *selector = nullptr;
    if (!state.optionGroups().isEmpty()) {
        QPointer<ReportsTab> self(this);
        selector = new ReportOptionGroupSelector(shownOptionGroup(state.selectedOptionGroup(), state.optionGroups()),
                                                 [self] {
                                                     // The returned task is dropped on purpose: a QCoro
                                                     // task starts at once and runs on without being
                                                     // awaited.
                                                     if (self)
                                                         self->openOptionGroupPicker();
                                                 });
    }
    auto *grid = new ComptaCardGrid({reportPlatformsCard(state.platformAndPrepRows().platforms),
                                     reportPreparationCard(state.platformAndPrepRows().preparation),
                                     reportOptionsCard(state.options(), selector)},
                                    3, 1);
    grid->setObjectName(QStringLiteral("reportsChannels"));
    return grid;
}

QCoro::Task<> ReportsTab::openOptionGroupPicker()
{
    const QStringList groups = m_state->optionGroups();
    if (groups.isEmpty())
        co_return;
    const QString selected = m_state->selectedOptionGroup();
    // The stored choice may be empty or absent from the loaded groups; the picker then opens on
    // the first one.
    const QString current = groups.contains(selected) ? selected : groups.first();
    std::vector<P4VModalSelectItem> items;
    for (const QString &group : groups)
        items.push_back(p4vSelectItem(group, group));
    QPointer<ReportsTab> self(this);
    const std::optional<QString> picked = co_await p4vOpenModalSelectPicker<QString>(this, current, std::move(items));
    // The page may have been destroyed while the picker was open, so self is tested before any
    // member is touched. Without a picked value the earlier choice stays.
    if (!self || !picked)
        co_return;
    m_state->setSelectedOptionGroup(*picked);
}

// Pending is tested before missing data, so a running load shows the ring and not the retry card.
// These states concern this block alone; the cards above it are drawn either way.
QWidget *ReportsTab::buildBreakdowns()
{
    const ReportsState &state = *m_state;
    if (state.breakdownsPending()) {
        auto *box = new QWidget();
        box->setObjectName(QStringLiteral("reportsBreakdownsLoading"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(p4vScaledMargins(0, 20, 0, 20));
        layout->addWidget(new P4VProgressRing(), 0, Qt::AlignCenter);
        return box;
    }
    if (!state.breakdowns()) {
        auto *content = new QWidget();
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        P4VTextStyle titleStyle;
        titleStyle.size = 16;
        auto *title = new PageTitle(QStringLiteral("Rayons et affluence indisponibles"), titleStyle);
        title->setMaxLines(2);
        row->addWidget(title, 1);
        auto *retry = new QPushButton(QStringLiteral("Réessayer"));
        retry->setFlat(true);
        // This retry restarts the breakdowns only, whereas the one on the error page loads the
        // reports. With content as context, the connection ends with the card.
        QPointer<ReportsState> stateRef(m_state);
        connect(retry, &QPushButton::clicked, content, [stateRef] {
            if (stateRef)
                stateRef->restartBreakdowns();
        });
        row->addWidget(retry, 0, Qt::AlignVCenter);
        P4VCard *card = dashboardPaddedCard(content, 14);
        card->setObjectName(QStringLiteral("reportsBreakdownsUnavailable"));
        return card;
    }
    // The column's width (the block then follows its own width).
    const double width = std::max(0.0, p4vLogical(this->width()) - 6);
    // A page 806 logical pixels wide passes 800; one narrower than 6 passes 0, never a negative
    // width.
    return reportBreakdownsBlock(*state.breakdowns(), width);
}
