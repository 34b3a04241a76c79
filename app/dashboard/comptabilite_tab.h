#pragma once
// The accounting page (shell page 12): the server's accounting records of the shell's orders
// period. A spinner until the first load ends; a failed load's message with "Réessayer"; else the
// header card (title, period line, period and refresh buttons), the server's error in a red card,
// the receipts beside (or under) the payments, and the fiscal journal, each row opening its detail.
// Its print buttons send print-view links to the server's print dispatch and carry out the plan.

#include <functional>
#include <memory>
#include <utility>

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "api/compta_records.h"
#include "dashboard/compta_rules.h"
#include "dashboard/page_body.h"

class HomeShell;
class P4VMobileApiClient;
namespace p4v::engine {
class FileSelectorPlugin;
class WebViewPlugin;
}

class ComptabiliteTab : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::shared_ptr<P4VMobileApiClient> client;
        QString start;       // the period's first service start, server date-time text
        QString end;         // the business day holding the period's end, at midnight
        QString serviceTime; // HH:MM:SS
        QString periodLabel;
        std::function<void()> onOpenPeriod;
        p4v::engine::WebViewPlugin *webView = nullptr; // shows the periodic Z ticket
        p4v::engine::FileSelectorPlugin *fileSelector = nullptr; // asks where the CSV goes
    };
    // start: the first load begins at once (tests may hold it).
    explicit ComptabiliteTab(Params params, bool start = true, QWidget *parent = nullptr);
    // The page of a shell: it follows the shell's period and service time from then on.
    static ComptabiliteTab *forShell(HomeShell &shell);

    const Params &params() const { return m_params; }
    // New parameters from the shell: another range key loads again; a new label only redraws.
    void setParams(Params params);

    bool loading() const { return m_loading; }
    bool exportingCsv() const { return m_exportingCsv; }
    const QString &error() const { return m_error; }
    const P4VComptaResult &result() const { return m_result; }
    const QString &lastRangeKey() const { return m_lastRangeKey; }
    QString rangeKey() const;
    std::pair<QString, QString> selectedRangeYmd() const;
    QString displayRangeLabel() const;

    // Loads the records of the selected days; completes once the reply or the failure applied.
    // Loads may overlap: a reply whose range key is no longer the last one asked is dropped.
    QCoro::Task<> refresh();
    // Shows a reply's records: the first one ends the spinner.
    void showResult(P4VComptaResult result);
    // Prints a receipt, a register ticket or an action's document; ends in a notice, never fails.
    // A second tap on a link while its dispatch runs is ignored.
    QCoro::Task<> openPrint(QString link, QString mode);
    // Opens an http(s) address in the system's browser; "Impossible d'ouvrir le lien." when it
    // could not. False when nothing opened (a blank or unreadable link says nothing).
    QCoro::Task<bool> openLink(QString link);
    // Downloads the period's CSV export and saves it, unchanged, where the user chooses; one at a
    // time. Another page than the export page opens in the browser instead.
    QCoro::Task<> downloadExport(QString link);
    // Opens an http(s) address in the system's browser, trying twice; "Impossible d'ouvrir le
    // lien." when it could not. False when nothing opened.
    QCoro::Task<bool> openInAppBrowser(QString address);
    // The periodic Z ticket dialog for a preview address of the client's own server; completes
    // when it closes.
    QCoro::Task<> openPeriodicTicket(QString previewUrl);
    QCoro::Task<> openEventDetail(P4VComptaEventRow row);
    QCoro::Task<> openTicketDetail(P4VComptaTicketCaisseRow row);

    // Views, laid out for the width they get.
    QWidget *buildEventsTable();
    QWidget *buildTicketsTable();
    QWidget *buildPaymentsAndTickets();
    QWidget *buildSummaryCards();
    QWidget *buildTopSection();
    QWidget *buildPaymentsTable();

    // The events table's columns (the last one holds the detail button) and its trailing minimum.
    static const QList<double> &eventsBaseWidths();
    static const QList<double> &ticketsBaseWidths();
    static const QList<double> &paymentsBaseWidths();

private:
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildErrorCard();

    Params m_params;
    bool m_loading = true;
    bool m_exportingCsv = false; // the CSV export's busy flag
    QString m_error;
    P4VComptaResult m_result;
    QString m_lastRangeKey;
    QSet<QString> m_printing; // links whose dispatch runs
    DashboardPageBody m_body;
};

// The page's parameters from the shell: its client, orders period, service time and label.
ComptabiliteTab::Params p4vComptabiliteTabParams(HomeShell &shell);
