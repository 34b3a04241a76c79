#pragma once
// The home page (shell page 0): the shell's current dashboard result as one scrolling list of
// blocks, from the ticket scan button down to the top sales. Built once by the shell, it follows
// the live data, the dashboard actions, the new-order action, the theme and its own width, and
// rebuilds its blocks in place: the scroll position, the start banners' closed state, the
// clock card's QR surface and the chart's bars (with their animation) survive a rebuild.

#include <functional>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/dashboard_records.h"
#include "core/cards.h"
#include "core/readers.h"
#include "dashboard/alerts.h"
#include "dashboard/chart_card.h"
#include "dashboard/dashboard_actions.h"
#include "dashboard/dashboard_rules.h"
#include "dashboard/operational_cards.h"

class HomeShell;
class QScrollBar;
class QScrollArea;
class QVBoxLayout;

class DashboardTab : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTab(HomeShell &shell, QWidget *parent = nullptr);
    ~DashboardTab() override;

    // Builds the blocks again from the shell's current state.
    void rebuild();
    int rebuildCount() const { return m_rebuilds; }
    // Width given to the blocks, in logical pixels.
    double pageWidth() const;
    DashboardWidthClass widthClass() const;

    QScrollArea *scrollArea() const { return m_scroll; }
    DashboardChartCard *chartCard() const { return m_chartCard; }
    P4VConnectRestaurantsBanner *connectBanner() const { return m_connectBanner; }
    P4VDashboardSetupBanners *setupBanners() const { return m_setupBanners; }
    DashboardPointageContent *pointageContent() const { return m_pointageContent; }
    // The result the page shows: the shell's, or the built-in empty one before the first answer.
    const P4VDashboardResult &result() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString layoutSignature() const;
    void stashPersistent();
    void clearBlocks();
    void addBlock(QWidget *block, bool gap = true);
    bool allowed(const QString &moduleKey) const;
    QWidget *buildStatistics();
    QWidget *buildOperational(QList<QWidget *> cards);
    QWidget *pointageCard();
    QWidget *pointageContentFor(bool manualAllowed, QWidget *scanAction);
    void onDataChanged();

    QPointer<HomeShell> m_shell;
    QPointer<P4VDashboardActions> m_actions;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_blocks = nullptr;
    QWidget *m_stash = nullptr;
    QScrollBar *m_overlayBar = nullptr;

    // Blocks that keep state of their own across rebuilds.
    QPointer<QWidget> m_updateCard;
    QPointer<P4VConnectRestaurantsBanner> m_connectBanner;
    QPointer<P4VDashboardSetupBanners> m_setupBanners;
    QPointer<DashboardChartCard> m_chartCard;
    QPointer<P4VCard> m_pointageCard;
    // The marketplace strip lives on while the reply stays the same, so its expiry timer does too.
    QPointer<class DashboardMarketplaceCards> m_marketplaceCards;
    int m_marketplaceRevision = -1;
    QPointer<DashboardPointageContent> m_pointageContent;

    int m_seenRevision = -1;
    P4VBoolMap m_seenPermissions;
    QString m_signature;
    int m_rebuilds = 0;
    bool m_rebuilding = false;
};

// Runs an action started by a tap; what it throws ends there (the actions report their own errors).
void p4vDashboardLaunch(std::function<QCoro::Task<>()> start);
