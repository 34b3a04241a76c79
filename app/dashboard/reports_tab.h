#pragma once
// The sales reports page (shell page 7): the frame around the reports' data. A spinner until the
// first load ends; a failed load's message with "Réessayer"; otherwise the header card with the
// period and its two actions, the figures, and the server's breakdowns (a spinner while they
// load, "Rayons et affluence indisponibles" with a retry when they could not be had, else the
// activity grid under "Affluence").

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "dashboard/page_body.h"
#include "dashboard/reports_state.h"

class HomeShell;
class P4VMobileApiClient;

class ReportsTab : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<Order> orders;
        std::shared_ptr<P4VMobileApiClient> client;
        QString startSql;
        QString endSql;
        QString serviceTime;
        QString periodLabel;
        std::function<void()> onOpenPeriod;
        std::function<QCoro::Task<>()> onRefresh;
    };
    // start: begin the breakdowns and the first load at once (tests may set limits first).
    explicit ReportsTab(Params params, bool start = true, QWidget *parent = nullptr);
    // The page of a shell: it follows the shell's orders period from then on.
    static ReportsTab *forShell(HomeShell &shell);

    ReportsState &state() const { return *m_state; }
    const Params &params() const { return m_params; }
    // New parameters: another period, service time or client loads the reports again.
    void setParams(Params params);
    // The line under the title: the period label, else the loaded range's days, else "Aujourd’hui".
    static QString periodText(const QString &periodLabel, const ReportRangeSql &appliedRange);
    int rebuildCount() const { return m_rebuilds; }
    // `_openOptionGroupPicker`: the group picker; the chosen group redraws the options card.
    QCoro::Task<> openOptionGroupPicker();
    // The name the group selector shows.
    static QString shownOptionGroup(const QString &selected, const QStringList &groups);

private:
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildKeyFigures();
    QWidget *buildChannelCards();
    QWidget *buildBreakdowns();

    Params m_params;
    ReportsState *m_state = nullptr;
    DashboardPageBody m_body;
    int m_rebuilds = 0;
};

// The page's parameters from the shell: its orders, client, orders period and service time.
ReportsTab::Params p4vReportsTabParams(HomeShell &shell);
