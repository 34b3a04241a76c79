/*
 * Keeps the home page as one scrolling column of blocks and draws it again when the dashboard
 * data, the permissions, a running action, the theme or the width class changes. These triggers
 * lead to rebuild(), which reads the shell's current result, parks the widgets that hold state in
 * a hidden stash, deletes the others and adds the blocks back in a fixed order. Taps leave through
 * callbacks that hold guarded pointers, and those that start a coroutine go through
 * p4vDashboardLaunch. The revision, permissions and layout signature recorded by rebuild() are
 * what later triggers are compared with.
 */
#include "dashboard/dashboard_tab.h"

#include "dashboard/marketplace_cards.h"
#include "orders/ready_photo_uploads.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/json/object.hpp>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/alerts.h"
#include "dashboard/card_kit.h"
#include "dashboard/chart_card.h"
#include "dashboard/dashboard_actions.h"
#include "dashboard/operational_cards.h"
#include "dashboard/statistics_cards.h"
#include "shell/home_shell.h"
#include "timeclock/pointage_qr.h"

namespace {

// Space under a block in logical pixels; it goes through p4vScaledPx before a layout gets it.
constexpr double kGap = 8;

// One block at the full width of the page, lined up with the grids' cards.
QWidget *fullWidth(QWidget *block)
{
    auto *rows = new DashboardRows();
    rows->addRow({block}, 1, true);
    return rows;
}

// Gives the callbacks a task to return when their target is gone, so that both sides of their
// conditions have one type and the caller can await the result without a check.
QCoro::Task<> noAction()
{
    co_return;
}

} // namespace

// The task is started and not awaited, so the tap handler gets control back at the first
// suspension. The function is passed to the inner lambda as a parameter, not captured: parameters
// live in the coroutine's frame until it ends, while the captures of this temporary lambda would
// be gone after the statement. What start captured therefore stays alive for the whole action.
void p4vDashboardLaunch(std::function<QCoro::Task<>()> start)
{
    if (!start)
        return;
    [](std::function<QCoro::Task<>()> run) -> QCoro::Task<> {
        try {
            co_await run();
        } catch (...) {
        }
    }(std::move(start));
}

// The scroll area, the block layout, the stash and the signature's inputs must exist before the
// closing rebuild(), which uses them all.
DashboardTab::DashboardTab(HomeShell &shell, QWidget *parent) : QWidget(parent), m_shell(&shell)
{
    setObjectName(QStringLiteral("dashboardTab"));
    m_actions = &P4VDashboardActions::of(shell);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and takes at least the height its layout asks for.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The blocks get the page's whole width: the scroll bar floats over their right edge.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("dashboardContent"));
    m_content->setAutoFillBackground(false);
    m_blocks = new QVBoxLayout(m_content);
    // Room for the cards' shadows at the edges; the blocks line up on the cards' boxes.
    const QMarginsF room = p4vCardShadowRoom();
    m_blocks->setContentsMargins(p4vScaledMargins(room.left(), room.top(), room.right(), room.bottom()));
    m_blocks->setSpacing(0);
    m_scroll->setWidget(m_content);
    root->addWidget(m_scroll);
    // Hidden parent of the blocks that outlive a rebuild. It owns them while they are off the
    // page, and being a child of the tab it takes them along when the tab goes.
    m_stash = new QWidget(this);
    m_stash->hide();
    // The inner scroll bar is switched off as a widget but still holds the position and the range;
    // this visible one is a second bar kept in step with it.
    m_overlayBar = new QScrollBar(Qt::Vertical, this);
    m_overlayBar->setObjectName(QStringLiteral("dashboardScrollBar"));
    QScrollBar *inner = m_scroll->verticalScrollBar();
    // Content 1500 high in a viewport of 600 gives a maximum of 900 and a visible bar; content
    // that fits gives minimum equal to maximum and hides it. The bar is raised each time because
    // it overlaps the scroll area.
    const auto syncRange = [this, inner] {
        m_overlayBar->setRange(inner->minimum(), inner->maximum());
        m_overlayBar->setPageStep(inner->pageStep());
        m_overlayBar->setSingleStep(inner->singleStep());
        m_overlayBar->setVisible(inner->maximum() > inner->minimum());
        m_overlayBar->raise();
    };
    connect(inner, &QScrollBar::rangeChanged, this, syncRange);
    // These two connections form a loop that ends by itself: setValue() emits nothing when the
    // value is already the same.
    connect(inner, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
    connect(m_overlayBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // rangeChanged only reports later changes, so the starting range is copied by hand.
    syncRange();

    // Only the live data passes through a filter, onDataChanged(); the other sources rebuild
    // straight away.
    connect(&shell.liveData(), &P4VShellLiveData::changed, this, &DashboardTab::onDataChanged);
    connect(m_actions.data(), &P4VDashboardActions::changed, this, &DashboardTab::rebuild);
    connect(&shell, &HomeShell::newOrderBusyChanged, this, &DashboardTab::rebuild);
    // Colours are written into the widgets when they are made, as for the scan button, so a new
    // theme needs new widgets.
    p4vOnThemeChanged(this, [this] { rebuild(); });
    rebuild();
}

DashboardTab::~DashboardTab() = default;

// Callers ask for the result again in each pass instead of keeping the reference, since the live
// data behind it changes.
const P4VDashboardResult &DashboardTab::result() const
{
    // Parsed from an empty object, so its fields hold the reader's own defaults and the blocks
    // need no separate case for a missing answer.
    static const P4VDashboardResult empty = P4VDashboardResult::fromApiJson(boost::json::object());
    if (m_shell && m_shell->liveData().dashboard())
        return *m_shell->liveData().dashboard();
    return empty;
}

// Measured on the tab itself, as no scroll bar takes width from the blocks. With a shadow room of
// 10 on each side, a tab 800 wide gives 780; a tab narrower than the room gives 0, not a negative
// width.
double DashboardTab::pageWidth() const
{
    const QMarginsF room = p4vCardShadowRoom();
    return std::max(0.0, p4vLogical(width()) - room.left() - room.right());
}

DashboardWidthClass DashboardTab::widthClass() const
{
    return dashboardWidthClass(pageWidth(), p4vIsPhone(this));
}

// Names the layout step the page is in: a page 1000 wide off the phone gives "2:0:0", one 700 wide
// "0:0:1". On a phone the class is narrow at any width, so only the third part notices the
// crossing of 768, where buildStatistics() changes its KPI rows.
QString DashboardTab::layoutSignature() const
{
    return QStringLiteral("%1:%2:%3").arg(int(widthClass())).arg(p4vIsPhone(this)).arg(pageWidth() <= 768);
}

// The overlay bar belongs to no layout, so its place on the right edge is set here by hand.
void DashboardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int barWidth = m_overlayBar->sizeHint().width();
    m_overlayBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_overlayBar->raise();
    // Within one signature the existing blocks are kept and only stretched. The constructor built
    // with the widget's initial size, so the first real resize may already ask for another build.
    if (layoutSignature() != m_signature)
        rebuild();
}

// Skips signals that bring neither a new dashboard revision nor other permissions than the last
// rebuild() saw. The permissions are compared on their own because they decide which blocks appear
// even when the result is unchanged.
void DashboardTab::onDataChanged()
{
    if (!m_shell)
        return;
    const int revision = m_shell->liveData().revisions().dashboard;
    const P4VBoolMap &permissions = m_shell->effectivePermissionSession().permissions;
    if (revision == m_seenRevision && permissions == m_seenPermissions)
        return;
    rebuild();
}

// Once the shell is gone, the permissions recorded by the last rebuild() are used.
bool DashboardTab::allowed(const QString &moduleKey) const
{
    const P4VBoolMap &user = m_shell ? m_shell->effectivePermissionSession().permissions : m_seenPermissions;
    return dashboardModuleAllowed(result().modulePermissions, user, moduleKey);
}

// Has to run before clearBlocks(): the chart card and the clock card sit inside a larger block and
// would be deleted with it. A pointer that is null, because its block was never made or is already
// deleted, is passed over.
void DashboardTab::stashPersistent()
{
    for (QWidget *widget : {m_updateCard.data(), static_cast<QWidget *>(m_connectBanner.data()),
                            static_cast<QWidget *>(m_setupBanners.data()), static_cast<QWidget *>(m_chartCard.data()),
                            static_cast<QWidget *>(m_pointageCard.data()),
                            static_cast<QWidget *>(m_marketplaceCards.data())}) {
        if (widget)
            widget->setParent(m_stash);
    }
}

void DashboardTab::clearBlocks()
{
    // takeAt() hands over the layout item but not its widget, so the two are freed separately.
    // Spacings and the final stretch are items without a widget.
    while (QLayoutItem *item = m_blocks->takeAt(0)) {
        // Blocks that live on were moved to the stash already; only the page's own go.
        if (QWidget *widget = item->widget(); widget && widget->parentWidget() == m_content) {
            // Later: a tap on one of these may be what asked for the rebuild.
            widget->hide();
            // Detached at once, so the content no longer counts the old block among its children
            // while it waits for deletion.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// Pass gap as false when the block brings its own space below or when the caller adds the space
// itself.
void DashboardTab::addBlock(QWidget *block, bool gap)
{
    m_blocks->addWidget(block);
    // Qt hides a widget when its parent changes, so a block coming out of the stash must be shown
    // again.
    block->show();
    if (gap)
        m_blocks->addSpacing(p4vScaledPx(kGap));
}

// The block order on the page is the order of the numbered steps. A block that keeps state is made
// in the stash on first need, updated on later passes, and for most of them dropped when its
// condition ends.
void DashboardTab::rebuild()
{
    if (!m_shell || m_rebuilding)
        return;
    // A signal connected to this method that fired while blocks are being added would clear the
    // half-built list; such a nested call returns at once.
    m_rebuilding = true;
    ++m_rebuilds;
    HomeShell &shell = *m_shell;
    P4VDashboardActions *actions = m_actions;
    const P4VDashboardResult &data = result();
    // Recorded before any block is made: onDataChanged() and resizeEvent() compare with these
    // values, and the marketplace step below uses the revision.
    m_seenRevision = shell.liveData().revisions().dashboard;
    m_seenPermissions = shell.effectivePermissionSession().permissions;
    m_signature = layoutSignature();
    // Read before the list is emptied, since a shorter content shrinks the range and cuts the
    // value down with it.
    const int scroll = m_scroll->verticalScrollBar()->value();

    stashPersistent();
    clearBlocks();

    // The callbacks end up in widgets and coroutine frames that may outlast the shell or the
    // actions, so they hold guarded pointers and test them at the tap.
    QPointer<HomeShell> shellRef(&shell);
    QPointer<P4VDashboardActions> actionsRef(actions);
    // The outer call only fixes the page number and returns a callback; selectPage(8) opens
    // nothing until that callback runs.
    const auto selectPage = [shellRef](int page) {
        return [shellRef, page] {
            if (shellRef)
                shellRef->selectPage(page);
        };
    };
    const std::function<void()> openLosses = selectPage(8);
    const P4VShellFrameHooks &hooks = HomeShell::frameHooks();
    // The alert is copied into the task because the reference points into a result that may be
    // replaced while the action is still running.
    const auto onAlertTap = [actionsRef](const P4VDashboardAlert &alert) {
        p4vDashboardLaunch([actionsRef, alert]() { return actionsRef ? actionsRef->handleAlertTap(alert) : noAction(); });
    };
    // Returns the task without launching it: the banners take it as their callback's result, and
    // the settings line launches it itself.
    const auto dismissPrompt = [actionsRef](QString key) {
        return actionsRef ? actionsRef->dismissStartPrompt(std::move(key)) : noAction();
    };

    // 1. Ticket scan.
    if (shell.canOpenPage(1) && data.checkoutScanOrders) {
        DashboardButton::Look look;
        look.background = p4vTheme().primary;
        look.foreground = p4vTheme().onPrimary;
        look.border = Qt::transparent;
        look.fontSize = 14;
        auto *scan = new DashboardButton(QStringLiteral("Scanner un ticket"), p4vOutlineIcon(0xE06B), look, [shellRef] {
            if (shellRef)
                shellRef->handleNewOrderFromHeader(true);
        });
        scan->setObjectName(QStringLiteral("dashboardScanTicket"));
        // The button is drawn once with the present state; newOrderBusyChanged is connected to
        // rebuild(), which draws it enabled again.
        scan->setEnabled(!shell.newOrderBusy());
        addBlock(fullWidth(scan));
    }

    // 2. Desktop update card, made once; it follows its own controller.
    if (!m_updateCard && hooks.desktopUpdateCard) {
        // The hook may return null, and then it is asked again at the next rebuild.
        m_updateCard = hooks.desktopUpdateCard(shell);
        if (m_updateCard)
            m_updateCard->setParent(m_stash);
    }
    if (m_updateCard)
        addBlock(m_updateCard, false);

    // 3. Connect banner: kept while its prompt stays on, so that a closed one stays closed.
    if (data.startPrompts.connect) {
        if (!m_connectBanner) {
            P4VConnectRestaurantsBanner::Options options = p4vConnectRestaurantsBannerOptions();
            options.onTap = [shellRef] {
                if (shellRef)
                    shellRef->openVirtualRestaurantsModal();
            };
            options.onDismiss = [dismissPrompt] { return dismissPrompt(QStringLiteral("dashboard")); };
            m_connectBanner = new P4VConnectRestaurantsBanner(std::move(options), m_stash);
            connect(m_connectBanner, &P4VConnectRestaurantsBanner::dismissedChanged, this, &DashboardTab::rebuild);
        }
        // A closed banner stays alive in the stash, where dismissed() still answers true on the
        // next pass. It is deleted only when the prompt goes off, so a prompt that comes back
        // later starts with a fresh, open banner.
        if (!m_connectBanner->dismissed())
            addBlock(m_connectBanner);
    } else if (m_connectBanner) {
        // The banner's own signal can be what led here, so it must not be deleted on the spot. The
        // pointer is cleared by hand because a QPointer becomes null only at the real deletion.
        m_connectBanner->deleteLater();
        m_connectBanner = nullptr;
    }

    // 4. Lock-code and inventory banners.
    if (data.startPrompts.lock || data.startPrompts.inventory) {
        if (!m_setupBanners) {
            m_setupBanners = new P4VDashboardSetupBanners(selectPage(28), selectPage(9), dismissPrompt, m_stash);
            connect(m_setupBanners, &P4VDashboardSetupBanners::dismissedChanged, this, &DashboardTab::rebuild);
        }
        m_setupBanners->setPrompts(data.startPrompts);
        // With both banners closed the block is left out, so no empty gap remains.
        if (!m_setupBanners->shownBanners().isEmpty())
            addBlock(m_setupBanners);
    } else if (m_setupBanners) {
        m_setupBanners->deleteLater();
        m_setupBanners = nullptr;
    }

    // 5. Settings prompt.
    if (data.startPrompts.settings) {
        addBlock(dashboardSettingsPromptLine(selectPage(27), selectPage(24), selectPage(14), [dismissPrompt] {
            p4vDashboardLaunch([dismissPrompt] { return dismissPrompt(QStringLiteral("dashboard-settings")); });
        }));
    }

    // 6. App update notice.
    if (data.appUpdate && !data.appUpdate->required) {
        // Stays empty when no store hook is set, and the banner then gets no action to run.
        std::function<void()> open;
        if (hooks.openAppUpdateStore) {
            const P4VAppUpdate update = *data.appUpdate;
            open = [shellRef, update] {
                // The hook is looked up again at the tap and copied into the task, which then
                // depends on nothing local to rebuild().
                const auto openStore = HomeShell::frameHooks().openAppUpdateStore;
                if (shellRef && openStore)
                    p4vDashboardLaunch([shellRef, update, openStore] { return shellRef ? openStore(*shellRef, update) : noAction(); });
            };
        }
        addBlock(dashboardAppUpdateBanner(*data.appUpdate, std::move(open)));
    }

    // 7. Alerts, HACCP incidents apart.
    for (const P4VDashboardAlert &alert : data.alerts) {
        if (alert.action != QLatin1String("haccp_incidents"))
            addBlock(dashboardAlertLine(alert, onAlertTap));
    }

    // 8. Statistics.
    const bool showStats = shell.effectivePermissionSession().can(QStringLiteral("module_home_stats"));
    // Only the session permission counts here, while the payments and top sales cards also ask
    // allowed(). When the result's map refuses the module, the statistics can show without those
    // cards. With the block off, an existing chart card waits in the stash.
    if (showStats)
        addBlock(buildStatistics());

    // 9. Loss alerts.
    if (allowed(QStringLiteral("module_home_loss_messages")) && !data.lossAlerts.isEmpty())
        addBlock(dashboardLossAlertsGrid(data.lossAlerts, pageWidth(), p4vIsPhone(this), openLosses));

    // 10. HACCP incident banners.
    if (hooks.haccpIncidentBanner) {
        const double iconSize = dashboardAlertIconSize(dashboardSizeClass(this));
        for (const P4VDashboardAlert &alert : data.alerts) {
            if (alert.action != QLatin1String("haccp_incidents"))
                continue;
            // The alert is captured by copy, since the loop variable refers into the result and
            // the tap comes later.
            if (QWidget *banner = hooks.haccpIncidentBanner(alert, [onAlertTap, alert] { onAlertTap(alert); }, iconSize))
                addBlock(banner);
        }
    }

    // 11. Marketplace order cards.
    if (allowed(QStringLiteral("module_marketplace_photo")) && !data.marketplaceOrders.isEmpty()) {
        if (!m_marketplaceCards) {
            m_marketplaceCards = new DashboardMarketplaceCards([shellRef](const Order &order) {
                if (!shellRef)
                    return;
                P4VReadyPhotoUploads *uploads = &P4VReadyPhotoUploads::of(*shellRef);
                QPointer<P4VReadyPhotoUploads> uploadsRef(uploads);
                // This lambda is a coroutine that needs its captures across the wait. They stay
                // valid because p4vDashboardLaunch keeps the function in its own frame until the
                // task ends.
                p4vDashboardLaunch([uploadsRef, order]() -> QCoro::Task<> {
                    if (uploadsRef)
                        co_await uploadsRef->uploadOrderReadyPhotoFromOrders(order, P4VImageSource::camera);
                });
            }, {}, m_stash);
            // Marks the new strip as unfilled, so the check below gives it its orders even when
            // the revision is one an earlier strip already had.
            m_marketplaceRevision = -1;
        }
        // Another reply is another list: its cards are drawn and the timer armed again.
        if (m_marketplaceRevision != m_seenRevision) {
            m_marketplaceRevision = m_seenRevision;
            m_marketplaceCards->setOrders(data.marketplaceOrders);
        }
        // No gap is added: the strip's own height already counts one under each row.
        addBlock(m_marketplaceCards, false);
    } else if (m_marketplaceCards) {
        m_marketplaceCards->deleteLater();
        m_marketplaceCards = nullptr;
    }

    // 12. HACCP task cards.
    if (hooks.haccpCards && dashboardHaccpCardsAllowed(data.modulePermissions, shell.effectivePermissionSession().permissions)
        && data.hygiene.enabled && !data.hygiene.overview.modules.isEmpty()) {
        const auto onOpen = [shellRef](const P4VHygieneOverviewModule &module) {
            const auto open = HomeShell::frameHooks().openHaccpEntryModule;
            if (shellRef && open)
                p4vDashboardLaunch([shellRef, open, module] { return shellRef ? open(*shellRef, module) : noAction(); });
        };
        if (QWidget *cards = hooks.haccpCards(shell, data.hygiene.overview.modules, onOpen))
            addBlock(cards);
    }

    // 13. Operational cards.
    QList<QWidget *> operational;
    if (allowed(QStringLiteral("module_caisse_open_close"))) {
        // The card is a snapshot of these flags; the actions' changed signal is connected to
        // rebuild(), which draws it again with the new ones.
        DashboardCaisseCardState state;
        state.caisse = data.caisse;
        state.caisseBusy = actions->caisseBusy();
        state.ticketXBusy = actions->ticketXBusy();
        state.ticketZBusy = actions->ticketZBusy();
        state.narrow = widthClass() == DashboardWidthClass::narrow;
        DashboardCaisseCardActions callbacks;
        callbacks.onCaisseAction = [actionsRef] {
            p4vDashboardLaunch([actionsRef] { return actionsRef ? actionsRef->runCaisseActionFromCard() : noAction(); });
        };
        callbacks.onPrintTicketX = [actionsRef] {
            p4vDashboardLaunch([actionsRef] { return actionsRef ? actionsRef->printTicketX() : noAction(); });
        };
        callbacks.onPrintTicketZ = [actionsRef] {
            p4vDashboardLaunch([actionsRef] { return actionsRef ? actionsRef->printTicketZ() : noAction(); });
        };
        operational << dashboardCaisseCard(state, callbacks);
    }
    if (allowed(QStringLiteral("module_pointage")))
        operational << pointageCard();
    else if (m_pointageCard) {
        // Deleted and not left in the stash, where its QR surface would go on reading its state.
        m_pointageCard->deleteLater();
        m_pointageCard = nullptr;
    }
    const bool statsModule = showStats && allowed(QStringLiteral("module_home_stats"));
    if (statsModule)
        operational << dashboardPaymentsCard(data.paymentMethods);
    if (!operational.isEmpty())
        addBlock(buildOperational(operational), false);

    // 14. Top sales.
    if (statsModule && data.salesCards) {
        // The operational block was added without a gap, so the space is put in only when both
        // blocks are there.
        if (!operational.isEmpty())
            m_blocks->addSpacing(p4vScaledPx(kGap));
        addBlock(buildOperational({dashboardSalesCard(QStringLiteral("Produits vendus"), data.salesCards->products, false),
                                   dashboardSalesCard(QStringLiteral("Rayons vendus"), data.salesCards->rayons, true),
                                   dashboardAffluenceCard(data.salesCards->activity,
                                                          dashboardAffluenceGridWidth(pageWidth(), widthClass()))}),
                 false);
    }
    // Takes the height left over, so a short list stays at the top of the page.
    m_blocks->addStretch(1);

    // The page keeps its place in the list.
    m_scroll->verticalScrollBar()->setValue(scroll);
    // The new blocks are laid out only later, so the range may still be too small now: with a
    // maximum of 400, a position of 600 is cut to 400. Setting it again from the event loop
    // restores 600 once the range has grown.
    QPointer<QScrollArea> scrollArea(m_scroll);
    QTimer::singleShot(0, this, [scrollArea, scroll] {
        if (scrollArea)
            scrollArea->verticalScrollBar()->setValue(scroll);
    });
    m_rebuilding = false;
}

// Builds the KPI cards and mini cards anew and puts the one lasting chart card among them, side by
// side in the wide class and one under another otherwise.
QWidget *DashboardTab::buildStatistics()
{
    const P4VDashboardResult &data = result();
    const DashboardWidthClass widthClass = this->widthClass();
    const bool wide = widthClass == DashboardWidthClass::wide;
    const bool phone = p4vIsPhone(this);
    QPointer<HomeShell> shellRef(m_shell);
    const std::function<void()> openLosses = [shellRef] {
        if (shellRef)
            shellRef->selectPage(8);
    };
    QList<QWidget *> kpis = dashboardKpiCards(data.kpis, openLosses);
    DashboardRows *mini = dashboardMiniCardColumn(data, dashboardMiniGridColumns(widthClass, phone), phone, wide, openLosses);

    // Made once so that its bars and their animation carry on; each pass only hands it the current
    // chart and the height mode.
    if (!m_chartCard) {
        QPointer<P4VDashboardActions> actionsRef(m_actions);
        m_chartCard = new DashboardChartCard(
            [actionsRef](const QString &key) {
                p4vDashboardLaunch([actionsRef, key] { return actionsRef ? actionsRef->selectChartPeriod(key) : noAction(); });
            },
            m_stash);
    }
    m_chartCard->setChart(data.chart);
    m_chartCard->setBoundedHeight(wide);
    if (wide)
        return new DashboardWideStats(kpis, m_chartCard, mini);

    auto *block = new QWidget();
    block->setObjectName(QStringLiteral("dashboardStats"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget *> row = kpis;
    // Up to 768 the first KPI card gets a row of its own and the others share the next one: three
    // cards become 1 and 2, while above 768 all three stand in one row. takeFirst() relies on the
    // list holding at least one card.
    if (pageWidth() <= 768) {
        column->addWidget(fullWidth(row.takeFirst()));
        column->addSpacing(p4vScaledPx(kGap));
    }
    auto *kpiRow = new DashboardRows();
    kpiRow->setObjectName(QStringLiteral("dashboardKpiRow"));
    kpiRow->addRow(row, int(row.size()), false);
    column->addWidget(kpiRow);
    column->addSpacing(p4vScaledPx(kGap));
    column->addWidget(fullWidth(m_chartCard));
    // The mini-card column can be null, and then neither it nor its gap is added.
    if (mini) {
        column->addSpacing(p4vScaledPx(kGap));
        column->addWidget(mini);
    }
    return block;
}

// Serves both the caisse, clock and payments cards, one to three of them, and the three top sales
// cards. Their number and the width class choose the layout.
QWidget *DashboardTab::buildOperational(QList<QWidget *> cards)
{
    auto *rows = new DashboardRows();
    rows->setObjectName(QStringLiteral("dashboardOperational"));
    switch (dashboardOperationalLayout(widthClass(), int(cards.size()))) {
    case DashboardOperationalLayout::stacked:
        for (QWidget *card : cards)
            rows->addRow({card}, 1, true);
        break;
    case DashboardOperationalLayout::row:
        rows->addRow(cards, int(cards.size()), true);
        break;
    case DashboardOperationalLayout::twoThenOne:
        // With three cards, mid(0, 2) takes the first two and mid(2) leaves the third for the
        // full-width row.
        rows->addRow(cards.mid(0, 2), 2, true);
        rows->addRow(cards.mid(2), 1, true);
        break;
    }
    return rows;
}

// Called by the QR surface and not by rebuild(). Keeping the content in m_pointageContent lets
// pointageCard() refresh the users later without touching the surface.
QWidget *DashboardTab::pointageContentFor(bool manualAllowed, QWidget *scanAction)
{
    QPointer<P4VDashboardActions> actionsRef(m_actions);
    auto *content = new DashboardPointageContent(manualAllowed, scanAction, [actionsRef](const P4VDashboardPointageUser &user) {
        p4vDashboardLaunch([actionsRef, user] { return actionsRef ? actionsRef->togglePointage(user) : noAction(); });
    });
    content->setUsers(result().pointageUsers, m_actions ? m_actions->pointageBusyIds() : QSet<std::int64_t>());
    m_pointageContent = content;
    return content;
}

// The first call makes the card and later ones return the same one, with the users and the busy
// marks brought up to date.
QWidget *DashboardTab::pointageCard()
{
    if (!m_pointageCard && m_shell) {
        // The time clock's QR surface reads its state now and every 20 s and lives as long as the
        // card: the content follows the dashboard through setUsers below.
        QPointer<DashboardTab> self(this);
        QPointer<HomeShell> shellRef(m_shell);
        auto *surface = new PointageQrSurface(
            m_shell->sharedClient(),
            [shellRef]() -> QCoro::Task<> {
                if (shellRef)
                    return shellRef->refreshDashboard(true);
                return noAction();
            },
            [self](bool manualAllowed, QWidget *scanAction) -> QWidget * {
                // The surface expects a widget back, so it gets an empty one when the tab is gone.
                if (!self)
                    return new QWidget();
                return self->pointageContentFor(manualAllowed, scanAction);
            });
        m_pointageCard = dashboardCardShell(surface, this, QMarginsF(14, 14, 14, 0));
        // Waits in the stash until buildOperational() puts it in a row.
        m_pointageCard->setParent(m_stash);
        m_pointageCard->setObjectName(QStringLiteral("dashboardPointageCard"));
    } else if (m_pointageContent) {
        m_pointageContent->setUsers(result().pointageUsers, m_actions ? m_actions->pointageBusyIds() : QSet<std::int64_t>());
    }
    return m_pointageCard;
}
