/*
 * Shows the accounting page of the dashboard for the period chosen in the shell, and runs its
 * prints, CSV export and detail dialogs. Parameters come in through the constructor or setParams;
 * refresh fetches the records for their range into m_result, and rebuild redraws the whole page
 * from the members, so a change of state shows only once rebuild has run. m_lastRangeKey ties a
 * reply to the range that asked for it, while m_printing and m_exportingCsv hold back repeated
 * taps. Work that waits on the network or a dialog runs in coroutines that the page may not
 * outlive, so those that use the page after a wait hold a QPointer and test it first.
 */
#include "dashboard/comptabilite_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/compta_detail.h"
#include "dashboard/compta_sections.h"
#include "dashboard/compta_table.h"
#include "dashboard/dashboard_tab.h"
#include "dashboard/periodic_ticket_dialog.h"
#include "engine/plugins.h"
#include "shell/home_shell.h"
#include "shell/shell_rules.h"

namespace {

// The page number under which forShell registers the refresh with the shell.
constexpr int kPage = 12;
// Glyph codes for p4vOutlineIcon. They lie in Unicode's private use area, so they have no meaning
// outside the icon set.
constexpr char32_t kPeriodIcon = 0xE012;
constexpr char32_t kRefreshIcon = 0xE056;
constexpr char32_t kDetailIcon = 0xE02E;
constexpr char32_t kPrintIcon = 0xE053;
constexpr char32_t kDownloadIcon = 0xE02B;

// Stands in for a print failure that brings no readable message of its own.
const QString kPrintError = QStringLiteral("Erreur d'impression");

} // namespace

// The first rebuild gives the page a content before any request is made. The load is launched as a
// coroutine, since a constructor cannot wait, and its QPointer turns it into a no-op if the page
// is deleted before it starts.
ComptabiliteTab::ComptabiliteTab(Params params, bool start, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_body(this)
{
    setObjectName(QStringLiteral("comptabiliteTab"));
    p4vOnThemeChanged(this, [this] { rebuild(); });
    rebuild();
    if (start) {
        QPointer<ComptabiliteTab> self(this);
        p4vDashboardLaunch([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
    }
}

// Builds the page and wires it to the shell in both directions: live data changes come in through
// setParams, and the shell's page refresh calls refresh. The tab is created without a parent, so
// the caller has to place or own it. The connection uses the tab as its context object, so it ends
// with the tab.
ComptabiliteTab *ComptabiliteTab::forShell(HomeShell &shell)
{
    auto *tab = new ComptabiliteTab(p4vComptabiliteTabParams(shell));
    QPointer<HomeShell> shellRef(&shell);
    // The page keeps its key: it follows the shell's data instead of being built again.
    QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [tab, shellRef] {
        if (shellRef)
            tab->setParams(p4vComptabiliteTabParams(*shellRef));
    });
    QPointer<ComptabiliteTab> shown(tab);
    shell.setPageRefresh(kPage, tab, [shown]() -> QCoro::Task<> {
        if (shown)
            co_await shown->refresh();
    });
    return tab;
}

// Gathers what the page needs from the shell at this moment. It is called again at each live data
// change, and setParams then works out whether the difference matters.
ComptabiliteTab::Params p4vComptabiliteTabParams(HomeShell &shell)
{
    const P4VShellLiveData &data = shell.liveData();
    ComptabiliteTab::Params params;
    params.client = shell.sharedClient();
    params.serviceTime = data.serviceTime();
    // The current time is the one the live data carries, not a fresh reading of the system clock,
    // so the period is worked out from the shell's own idea of now.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(data.nowMs());
    std::tie(params.start, params.end)
        = p4vShellPeriodTexts(now, params.serviceTime, data.ordersPeriodStartSql(), data.ordersPeriodEndSql());
    params.periodLabel = shell.ordersPeriodLabel();
    // The callback can be tapped long after this call, so it holds the shell weakly and does
    // nothing once the shell is gone.
    QPointer<HomeShell> shellRef(&shell);
    params.onOpenPeriod = [shellRef] {
        if (shellRef)
            shellRef->openOrdersPeriodModal();
    };
    // Plain pointers copied from the shell's plugin set; the page does not own them.
    // downloadExport handles a null file selector as a failure.
    params.webView = shell.plugins().webView;
    params.fileSelector = shell.plugins().fileSelector;
    return params;
}

// Three outcomes: a new range loads again, a new label alone redraws from the records already
// held, and otherwise nothing is redrawn, so frequent live data changes cost little.
void ComptabiliteTab::setParams(Params params)
{
    // Compared before the move below, which overwrites the old label.
    const bool labelChanged = params.periodLabel != m_params.periodLabel;
    m_params = std::move(params);
    // rangeKey reads m_params, so this test has to come after the move: it sets the new range
    // against the one last requested, whether or not that request has been answered.
    if (rangeKey() != m_lastRangeKey) {
        QPointer<ComptabiliteTab> self(this);
        p4vDashboardLaunch([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
    } else if (labelChanged) {
        rebuild();
    }
}

// Identifies a request by both ends of the period and the service time, so all three take part in
// deciding whether to load again.
QString ComptabiliteTab::rangeKey() const
{
    return comptaRangeKey(m_params.start, m_params.end, m_params.serviceTime);
}

std::pair<QString, QString> ComptabiliteTab::selectedRangeYmd() const
{
    return comptaSelectedRangeYmd(m_params.start, m_params.end);
}

// The dates passed are those of the last reply, not those of the parameters, so the label is built
// from the records on screen even while another range loads.
QString ComptabiliteTab::displayRangeLabel() const
{
    return comptaDisplayRangeLabel(m_params.periodLabel, m_result.start, m_result.end);
}

// One width per head of buildEventsTable, in the same order: seven values adding up to 882, the
// last for the action column. Adding or moving a column means changing this list, the heads, the
// switch in the text function and actionColumn together.
const QList<double> &ComptabiliteTab::eventsBaseWidths()
{
    static const QList<double> widths{162, 128, 118, 122, 108, 168, 76};
    return widths;
}

// Six widths adding up to 660, in the order of the heads in buildPaymentsTable. This table has no
// action column.
const QList<double> &ComptabiliteTab::paymentsBaseWidths()
{
    static const QList<double> widths{180, 98, 108, 104, 84, 86};
    return widths;
}

// Seven widths adding up to 689, in the order of the heads in buildTicketsTable; the final 88
// belongs to the action column.
const QList<double> &ComptabiliteTab::ticketsBaseWidths()
{
    static const QList<double> widths{72, 172, 105, 84, 84, 84, 88};
    return widths;
}

// ---- Loading -----------------------------------------------------------------------------------

QCoro::Task<> ComptabiliteTab::refresh()
{
    // After each wait below, members are reached only once this pointer has been tested, because
    // the page can be closed while the request runs.
    QPointer<ComptabiliteTab> self(this);
    const std::pair<QString, QString> days = selectedRangeYmd();
    const QString key = rangeKey();
    // Recorded before the wait, so that a later refresh for another range takes the key over. If
    // range A is loading when B is chosen, the key becomes B, and A's answer, finding its own key
    // different, is dropped.
    m_lastRangeKey = key;
    // The records held stay on screen while the new ones load.
    if (!m_error.isEmpty()) {
        // The error view takes the place of the cards, so it has to be cleared and redrawn for the
        // held records to come back during the retry.
        m_error.clear();
        rebuild();
    }
    // A copy of the shared pointer keeps the client alive through the wait, even if setParams
    // replaces m_params or the page is deleted.
    const std::shared_ptr<P4VMobileApiClient> client = m_params.client;
    QString failure;
    try {
        // Thrown inside the try so that a missing session takes the same path to the retry view as
        // a failed request.
        if (!client)
            throw P4VApiException(QStringLiteral("Session API absente."));
        P4VComptaResult result = co_await client->fetchComptabilite(days.first, days.second);
        // A reply of a range the page has left is not shown.
        if (!self || key != self->m_lastRangeKey)
            co_return;
        self->showResult(std::move(result));
        co_return;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Chargement de la comptabilité impossible.");
    }
    // The same test as for a good reply: a late failure for an earlier range must not cover the
    // records of the current one.
    if (!self || key != self->m_lastRangeKey)
        co_return;
    m_loading = false;
    m_error = failure;
    rebuild();
}

// Replaces the whole result and redraws. It leaves m_error alone, and rebuild puts an error ahead
// of the records, so the error must already be cleared, as refresh does before it asks.
void ComptabiliteTab::showResult(P4VComptaResult result)
{
    m_result = std::move(result);
    m_loading = false;
    rebuild();
}

// ---- Printing ----------------------------------------------------------------------------------

QCoro::Task<> ComptabiliteTab::openPrint(QString link, QString mode)
{
    const QString url = link.trimmed();
    if (url.isEmpty())
        co_return;
    // Normalised so that the mode compares the same whatever its case or surrounding spaces, both
    // here and when the plan is read.
    const QString linkMode = mode.trimmed().toLower();
    // Links that need no dispatch simply open as a page. They return before m_printing is touched,
    // so the one-at-a-time rule does not cover them.
    if (!comptaPrintGoesThroughDispatch(url, linkMode)) {
        co_await openInAppBrowser(url);
        co_return;
    }
    // One dispatch per link at a time: a second tap would print a second fiscal duplicate.
    if (m_printing.contains(url))
        co_return;
    m_printing.insert(url);
    QPointer<ComptabiliteTab> self(this);
    // Frees the link on every way out of the coroutine: success, early return or exception.
    // Without it a failed print would leave the link in m_printing and later taps on it would be
    // ignored. If the tab has gone, its set went with it and there is nothing to remove.
    struct Release {
        QPointer<ComptabiliteTab> tab;
        QString url;
        ~Release()
        {
            if (tab)
                tab->m_printing.remove(url);
        }
    } release{self, url};

    const std::shared_ptr<P4VMobileApiClient> client = m_params.client;
    QString failure;
    try {
        if (!client)
            throw P4VApiException(QStringLiteral("Session API absente."));
        boost::json::object plan = co_await client->comptabilitePrintDispatch(url);
        if (!self)
            co_return;
        // Read before the switch, because the devicePrint case moves the plan away.
        const ComptaPrintPlan read = comptaReadPrintPlan(plan, linkMode);
        std::optional<QString> warning;
        // Only the browser case can turn this to false; the other two report failure by throwing
        // or have nothing left to do here.
        bool printed = true;
        switch (comptaPlanAction(read.mode)) {
        case ComptaPlanAction::devicePrint:
            // The text returned, if there is one, is not a failure: it goes along with the print
            // notice below.
            warning = co_await client->handleTicketPrint(std::move(plan));
            break;
        case ComptaPlanAction::browser:
            // A browser plan without a page prints nothing: say so rather than "Ticket imprimé".
            if (read.printUrl.isEmpty()) {
                // The plan's own message is preferred, as it can tell why there is no page; the
                // fixed text covers a plan that gives none.
                const QString reason = read.message.isEmpty() ? QStringLiteral("Configuration d'impression invalide.")
                                                              : read.message;
                throw P4VApiException(reason);
            }
            printed = co_await self->openInAppBrowser(read.printUrl);
            break;
        // Nothing is left to do on this device, so control goes straight to the notice.
        case ComptaPlanAction::serverPrints:
            break;
        }
        if (!self)
            co_return;
        // The browser's own failure notice stays.
        if (printed)
            p4vShowTicketPrintNotice(self, warning);
        co_return;
    } catch (const P4VApiException &error) {
        failure = error.message.trimmed().isEmpty() ? kPrintError : error.message;
    } catch (...) {
        failure = kPrintError;
    }
    if (self)
        p4vShowNoticeFromSnackBar(self, P4VSnackBar{failure, {}});
}

// Hands a link to the system and returns whether that worked. An empty or malformed link returns
// false silently; a link that is not a web page, or that the system fails to open, also shows a
// notice.
QCoro::Task<bool> ComptabiliteTab::openLink(QString link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        co_return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        co_return false;
    QPointer<ComptabiliteTab> self(this);
    bool opened = false;
    // Only web pages reach the system: another kind of address could start any application.
    if (comptaIsWebLink(url)) {
        try {
            co_await p4vOpenPrintUrlOnDevice(text);
            opened = true;
        } catch (...) {
            // Whatever the exception, it counts as not opened, so callers get a plain false and
            // need no handler of their own.
            opened = false;
        }
    }
    if (!opened && self)
        p4vShowNotice(self, QStringLiteral("Impossible d'ouvrir le lien."));
    co_return opened;
}

// Tries the address directly, then falls back to openLink, which makes a second attempt and owns
// the failure notice. This is why no notice is shown here, and why openPrint shows none either
// when the result is false.
QCoro::Task<bool> ComptabiliteTab::openInAppBrowser(QString address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        co_return false;
    const QUrl url(text, QUrl::StrictMode);
    if (comptaIsWebLink(url)) {
        bool opened = false;
        try {
            co_await p4vOpenPrintUrlOnDevice(text);
            opened = true;
        } catch (...) {
            opened = false;
        }
        if (opened)
            co_return true;
    }
    // The first attempt may have waited, so the page is tested before one of its methods is
    // called.
    QPointer<ComptabiliteTab> self(this);
    bool opened = false;
    if (self)
        opened = co_await self->openLink(text);
    co_return opened;
}

// Fetches the CSV, asks where to save it and writes it. Links that are not exports go to openLink
// instead and leave the export flag untouched.
QCoro::Task<> ComptabiliteTab::downloadExport(QString link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!comptaIsExportLink(url)) {
        co_await openLink(link);
        co_return;
    }
    if (m_exportingCsv)
        co_return;
    // The rebuild is what makes the flag visible: buildTopSection reads it and disables the CSV
    // buttons. Any other redraw during the export keeps them disabled for the same reason.
    m_exportingCsv = true;
    rebuild();
    QPointer<ComptabiliteTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_params.client;
    p4v::engine::FileSelectorPlugin *selector = m_params.fileSelector;
    QString failure;
    try {
        if (!client)
            throw P4VApiException(QStringLiteral("Session API absente."));
        // Fetched before the save dialog opens, because the suggested file name comes with the
        // reply.
        const P4VComptaCsvFile file = co_await client->fetchComptabiliteCsv(url);
        // The page is gone: no dialog opens for it and nothing is written.
        if (!self)
            co_return;
        if (!selector)
            throw std::runtime_error("no file selector");
        // A plain runtime_error: its English text is not shown, since the catch-all below replaces
        // it with the French message.
        const QList<p4v::engine::FileFilter> noFilter;
        const QString noTitle;
        const std::optional<QString> path = co_await selector->saveFile(self, noTitle, file.filename, noFilter);
        // No path, or an empty one, means that no place was chosen: nothing is written, no notice
        // appears and failure stays empty.
        if (path && !path->isEmpty()) {
            if (!file.saveTo(*path))
                throw std::runtime_error("write failed");
            if (self)
                p4vShowNotice(self, QStringLiteral("Fichier CSV enregistré."));
        }
    } catch (const P4VApiException &error) {
        failure = error.message.trimmed().isEmpty() ? QString::fromUtf16(u"Impossible d’enregistrer le CSV.")
                                                    : error.message;
    } catch (...) {
        failure = QString::fromUtf16(u"Impossible d’enregistrer le CSV.");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        p4vShowNotice(self, failure, P4VNoticeTone::danger);
    // Reached after success, cancellation and failure alike, so the buttons come back in each case
    // while the page exists.
    self->m_exportingCsv = false;
    self->rebuild();
}

// Opens the preview in a dialog, but only if the link passes the check against the client's base
// address. Without a client the base is an empty URL.
QCoro::Task<> ComptabiliteTab::openPeriodicTicket(QString previewUrl)
{
    const QUrl link(previewUrl.trimmed(), QUrl::StrictMode);
    const QUrl base = m_params.client ? QUrl(m_params.client->baseUrl()) : QUrl();
    if (!comptaIsPeriodicTicketPreview(link, base)) {
        p4vShowNotice(this, QString::fromUtf16(u"Impossible d’ouvrir le ticket Z périodique."), P4VNoticeTone::danger);
        co_return;
    }
    p4v::engine::WebViewPlugin *plugin = m_params.webView;
    const double windowHeight = p4vScreenMetrics(this).size.height();
    // The builder captures the link, plugin and height by value, so it does not depend on this
    // page or its parameters when it runs.
    const P4VDialogBuilder builder = [link, plugin, windowHeight]() -> QWidget * {
        return p4vPeriodicTicketDialog(link, plugin, windowHeight);
    };
    const P4VBlurDialogOptions options;
    co_await p4vShowBlurDialog(this, builder, options);
}

// ---- Details -----------------------------------------------------------------------------------

QCoro::Task<> ComptabiliteTab::openEventDetail(P4VComptaEventRow row)
{
    const QString title = QStringLiteral("Détail événement fiscal");
    ComptaDetailEntries entries = comptaEventDetailEntries(row);
    co_await comptaOpenDetailModal(this, title, std::move(entries));
}

QCoro::Task<> ComptabiliteTab::openTicketDetail(P4VComptaTicketCaisseRow row)
{
    const QString title = QStringLiteral("Détail ticket de caisse");
    ComptaDetailEntries entries = comptaTicketDetailEntries(row);
    co_await comptaOpenDetailModal(this, title, std::move(entries));
}

// ---- Views -------------------------------------------------------------------------------------

void ComptabiliteTab::rebuild()
{
    if (m_loading) {
        m_body.showSpinner(QStringLiteral("comptaLoading"));
        return;
    }
    if (!m_error.trimmed().isEmpty()) {
        QPointer<ComptabiliteTab> self(this);
        m_body.showRetry(m_error, [self] {
            p4vDashboardLaunch([self]() -> QCoro::Task<> {
                if (self)
                    co_await self->refresh();
            });
        }, QStringLiteral("comptaError"));
        return;
    }
    QList<QWidget *> cards{buildHeader()};
    // m_result.error came inside a reply and is shown above its records, unlike m_error, which
    // replaces them when no reply could be used.
    if (!m_result.error.trimmed().isEmpty())
        cards.append(buildErrorCard());
    cards.append(buildSummaryCards());
    cards.append(buildTopSection());
    cards.append(buildPaymentsAndTickets());
    cards.append(buildEventsTable());
    m_body.showColumn(cards, QStringLiteral("comptaScroll"));
}

QWidget *ComptabiliteTab::buildHeader()
{
    DashboardText::Style labelStyle;
    labelStyle.size = 14;
    labelStyle.tone = DashboardText::Tone::onSurfaceVariant;
    auto *label = new DashboardText(displayRangeLabel(), labelStyle);
    label->setObjectName(QStringLiteral("comptaRangeLabel"));

    // The button holds its own copy of the callback, so it does not reach into m_params, which
    // setParams may replace while the button is on screen.
    const std::function<void()> openPeriod = m_params.onOpenPeriod;
    auto *period = new ComptaIconAction(p4vOutlineIcon(kPeriodIcon), [openPeriod] {
        if (openPeriod)
            openPeriod();
    }, {}, QSizeF(34, 30), 16);
    period->setObjectName(QStringLiteral("comptaPeriodButton"));
    QPointer<ComptabiliteTab> self(this);
    auto *refreshButton = new ComptaIconAction(p4vOutlineIcon(kRefreshIcon), [self] {
        p4vDashboardLaunch([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
    }, {}, QSizeF(34, 30), 16);
    refreshButton->setObjectName(QStringLiteral("comptaRefreshButton"));
    P4VCard *card = dashboardPageHeader(QStringLiteral("Comptabilité"), label, {period, refreshButton});
    card->setObjectName(QStringLiteral("comptaHeader"));
    return card;
}

QWidget *ComptabiliteTab::buildErrorCard()
{
    DashboardText::Style style;
    style.size = 13;
    style.tone = DashboardText::Tone::custom;
    // fromRgba keeps the alpha part of the constant, which the QColor constructor taking a QRgb
    // would ignore.
    style.color = QColor::fromRgba(kDashboardRed);
    style.maxLines = 0;
    P4VCard *card = dashboardPaddedCard(new DashboardText(m_result.error, style), 14);
    card->setObjectName(QStringLiteral("comptaServerError"));
    return card;
}

QWidget *ComptabiliteTab::buildPaymentsAndTickets()
{
    auto *block = new ComptaCardPair(buildPaymentsTable(), buildTicketsTable());
    block->setObjectName(QStringLiteral("comptaPaymentsAndTickets"));
    return block;
}

QWidget *ComptabiliteTab::buildSummaryCards()
{
    // The figures arrive as display text, so nothing is computed or formatted here.
    const P4VComptaSummary &summary = m_result.summary;
    const QList<std::pair<QString, QString>> figures{
        {summary.sumPaidDisplay, QString::fromUtf16(u"encaissé sur la période")},
        {summary.paymentsCountDisplay, QStringLiteral("paiements enregistrés")},
        {summary.sumTvaDisplay, QStringLiteral("TVA collectée")},
        {summary.ticketsCaisseCountDisplay, QStringLiteral("tickets de caisse")}};
    QList<QWidget *> cards;
    for (const auto &[value, caption] : figures)
        cards.append(comptaSummaryCard(value, caption, this));
    // Four cards in one row above 768 px, otherwise two rows of two.
    auto *grid = new ComptaCardGrid(cards, 4, 2);
    grid->setObjectName(QStringLiteral("comptaSummary"));
    return grid;
}

// Builds the actions, payment methods and Ticket Z cards. Button handlers copy their links instead
// of pointing into m_result, which a later reply replaces.
QWidget *ComptabiliteTab::buildTopSection()
{
    QPointer<ComptabiliteTab> self(this);
    // Shared by the actions and the Ticket Z rows. The link and mode are captured by value, and
    // the tap goes through openPrint, which ignores a blank link.
    const auto printButton = [self](const QString &link, const QString &mode) {
        return new ComptaIconAction(p4vOutlineIcon(kPrintIcon), [self, link, mode] {
            p4vDashboardLaunch([self, link, mode]() -> QCoro::Task<> {
                if (self)
                    co_await self->openPrint(link, mode);
            });
        });
    };

    QList<ComptaRowLine> actions;
    for (const P4VComptaAction &action : m_result.actions) {
        ComptaRowLine line{action.label, {}};
        // A preview link wins over a download link, while the print button is decided apart. An
        // action with all three links therefore gets preview and print, and no download.
        if (!action.previewUrl.trimmed().isEmpty()) {
            const QString link = action.previewUrl;
            auto *preview = new ComptaIconAction(p4vOutlineIcon(kDetailIcon), [self, link] {
                p4vDashboardLaunch([self, link]() -> QCoro::Task<> {
                    if (self)
                        co_await self->openPeriodicTicket(link);
                });
            }, QString::fromUtf16(u"Voir le ticket Z périodique"));
            preview->setObjectName(QStringLiteral("comptaPreviewButton"));
            line.trailing.append(preview);
        } else if (!action.downloadUrl.trimmed().isEmpty()) {
            const QString link = action.downloadUrl;
            auto *download = new ComptaIconAction(p4vOutlineIcon(kDownloadIcon), [self, link] {
                p4vDashboardLaunch([self, link]() -> QCoro::Task<> {
                    if (self)
                        co_await self->downloadExport(link);
                });
            }, QStringLiteral("Télécharger le CSV"));
            download->setObjectName(QStringLiteral("comptaCsvButton"));
            // Buttons are made anew at each rebuild, so the running export has to be applied here
            // again.
            download->setEnabled(!m_exportingCsv);
            line.trailing.append(download);
        }
        if (!action.printUrl.trimmed().isEmpty())
            line.trailing.append(printButton(action.printUrl, action.printMode));
        actions.append(line);
    }
    P4VCard *actionsCard = comptaRowsCard(QStringLiteral("Actions"), actions, {});
    actionsCard->setObjectName(QStringLiteral("comptaActions"));

    QList<ComptaRowLine> methods;
    for (const P4VComptaMethodTotal &method : m_result.methodTotals)
        methods.append({method.label, {comptaRowAmount(method.totalDisplay)}});
    P4VCard *methodsCard
        = comptaRowsCard(QStringLiteral("Modes de paiement"), methods, QString::fromUtf16(u"Aucun paiement sur la période"));
    methodsCard->setObjectName(QStringLiteral("comptaMethods"));

    const P4VComptaTicketZSection &section = m_result.ticketZ;
    auto *counts = new QWidget();
    auto *countsColumn = new QVBoxLayout(counts);
    countsColumn->setContentsMargins(0, p4vScaledPx(8), 0, 0);
    countsColumn->setSpacing(p4vScaledPx(8));
    DashboardText::Style countStyle;
    countStyle.size = 14;
    countStyle.tone = DashboardText::Tone::onSurfaceVariant;
    auto *countLine = new DashboardText(QStringLiteral("ouverts: ") + section.openCountDisplay
                                            + QString::fromUtf16(u" • finalisés: ") + section.finalizedCountDisplay,
                                        countStyle);
    countLine->setObjectName(QStringLiteral("comptaZCounts"));
    countsColumn->addWidget(countLine);
    // The divider parts the counts from the rows, so it is left out when no row follows.
    if (!section.rows.isEmpty())
        countsColumn->addWidget(comptaRule(2));
    QList<ComptaRowLine> zRows;
    for (const P4VComptaTicketZRow &row : section.rows) {
        // Addition binds tighter than the conditional, so each branch adds the date itself. An
        // open row reads "Ticket X • date"; a closed one with zNumber 42 reads "Ticket Z #42 •
        // date".
        const QString label = row.isOpen ? QString::fromUtf16(u"Ticket X • ") + row.dateBusiness
                                         : QStringLiteral("Ticket Z #") + QString::number(row.zNumber)
                + QString::fromUtf16(u" • ") + row.dateBusiness;
        zRows.append({label, {comptaRowAmount(row.totalTtcDisplay), printButton(row.printUrl, row.printMode)}});
    }
    P4VCard *zCard
        = comptaRowsCard(QStringLiteral("Ticket Z"), zRows, QString::fromUtf16(u"Aucun ticket Z sur la période"), counts);
    zCard->setObjectName(QStringLiteral("comptaTicketZ"));

    // Three cards side by side above 768 px, otherwise one per row in this order.
    auto *grid = new ComptaCardGrid({actionsCard, methodsCard, zCard}, 3, 1);
    grid->setObjectName(QStringLiteral("comptaTopSection"));
    return grid;
}

QWidget *ComptabiliteTab::buildPaymentsTable()
{
    // The table asks for its cells while painting, so its function needs rows that stay put. QList
    // shares its data, which makes this copy cheap, and a new m_result does not change the rows
    // under a table still on screen.
    const QList<P4VComptaPaymentRow> rows = m_result.payments;
    ComptaTable::Source source;
    source.heads = {{QStringLiteral("Date")},    {QStringLiteral("Référence")}, {QStringLiteral("Mode")},
                    {QStringLiteral("Montant")}, {QStringLiteral("Rendu")},     {QStringLiteral("Statut"), true}};
    // Taken from the same list the text function indexes, so row numbers below rowCount stay
    // within bounds.
    source.rowCount = int(rows.size());
    source.text = [rows](int row, int column) -> QString {
        const P4VComptaPaymentRow &payment = rows[row];
        switch (column) {
        case 0:
            return payment.date;
        case 1:
            return comptaReferenceText(payment.reference);
        case 2:
            return payment.mode;
        case 3:
            return payment.amountDisplay;
        case 4:
            return payment.changeDueDisplay;
        case 5:
            return payment.statusLabel;
        default:
            return {};
        }
    };
    source.emptyText = QString::fromUtf16(u"Aucun paiement sur la période");
    auto *card = new ComptaTableCard(QStringLiteral("Paiements"), new ComptaTable(std::move(source)), paymentsBaseWidths());
    card->setObjectName(QStringLiteral("comptaPayments"));
    return card;
}

QWidget *ComptabiliteTab::buildTicketsTable()
{
    const QList<P4VComptaTicketCaisseRow> rows = m_result.ticketsCaisse;
    ComptaTable::Source source;
    source.heads = {{QStringLiteral("Ticket")}, {QStringLiteral("Date")},       {QStringLiteral("Référence")},
                    {QStringLiteral("HT")},     {QStringLiteral("TVA")},        {QStringLiteral("TTC")},
                    {QStringLiteral("Actions"), true}};
    source.rowCount = int(rows.size());
    source.text = [rows](int row, int column) -> QString {
        const P4VComptaTicketCaisseRow &ticket = rows[row];
        switch (column) {
        case 0:
            return QStringLiteral("#") + QString::number(ticket.ticketNo);
        case 1:
            return ticket.dateTicket;
        case 2:
            return comptaReferenceText(ticket.reference);
        case 3:
            return ticket.totalHtDisplay;
        case 4:
            return ticket.totalTvaDisplay;
        case 5:
            return ticket.totalTtcDisplay;
        default:
            return {};
        }
    };
    // Index of the last head. The text function has no case for it and returns an empty string, as
    // this column holds buttons.
    source.actionColumn = 6;
    QPointer<ComptabiliteTab> self(this);
    source.actions = [rows, self](int row) {
        QList<ComptaRowAction> actions;
        const P4VComptaTicketCaisseRow &ticket = rows[row];
        // The print button is present only with a link, while the detail button is always added.
        // The detail button is thus at index 1 on a row that can print and at index 0 on one that
        // cannot, which matters to callers of actionRect.
        if (!ticket.printUrl.trimmed().isEmpty()) {
            const QString link = ticket.printUrl;
            const QString mode = ticket.printMode;
            actions.append({p4vOutlineIcon(kPrintIcon), [self, link, mode] {
                                p4vDashboardLaunch([self, link, mode]() -> QCoro::Task<> {
                                    if (self)
                                        co_await self->openPrint(link, mode);
                                });
                            }, {}});
        }
        actions.append({p4vOutlineIcon(kDetailIcon), [self, rows, row] {
                            // Copied out before the launch, so the coroutine carries its own
                            // ticket and no longer depends on the table's rows.
                            const P4VComptaTicketCaisseRow ticket = rows[row];
                            p4vDashboardLaunch([self, ticket]() -> QCoro::Task<> {
                                if (self)
                                    co_await self->openTicketDetail(ticket);
                            });
                        }, {}});
        return actions;
    };
    source.emptyText = QStringLiteral("Aucun ticket de caisse sur la période");
    // The trailing minimum of 72 leaves room for two 32 px buttons and the 8 px between them: 32 +
    // 8 + 32.
    auto *card = new ComptaTableCard(QStringLiteral("Tickets de caisse"), new ComptaTable(std::move(source)),
                                     ticketsBaseWidths(), 72);
    card->setObjectName(QStringLiteral("comptaTickets"));
    return card;
}

QWidget *ComptabiliteTab::buildEventsTable()
{
    // As in the other tables, the text and action functions share this copy, so the row shown and
    // the row opened by its button are the same.
    const QList<P4VComptaEventRow> rows = m_result.events;
    ComptaTable::Source source;
    source.heads = {{QStringLiteral("Date")},     {QStringLiteral("Événement")},     {QStringLiteral("Référence")},
                    {QStringLiteral("Paiement")}, {QStringLiteral("Montant")},       {QStringLiteral("Avant / Après")},
                    {QStringLiteral("Actions"), true}};
    source.rowCount = int(rows.size());
    source.text = [rows](int row, int column) -> QString {
        const P4VComptaEventRow &event = rows[row];
        switch (column) {
        case 0:
            return event.eventTime;
        case 1:
            return event.eventType;
        case 2:
            return comptaReferenceText(event.reference);
        case 3:
            return event.paymentMethod;
        case 4:
            return event.amountDisplay;
        case 5:
            return event.beforeAfterDisplay;
        default:
            return {};
        }
    };
    source.actionColumn = 6;
    QPointer<ComptabiliteTab> self(this);
    source.actions = [rows, self](int row) {
        // One button per row, always at index 0.
        return QList<ComptaRowAction>{{p4vOutlineIcon(kDetailIcon), [self, rows, row] {
                                           const P4VComptaEventRow event = rows[row];
                                           p4vDashboardLaunch([self, event]() -> QCoro::Task<> {
                                               if (self)
                                                   co_await self->openEventDetail(event);
                                           });
                                       }, {}}};
    };
    source.emptyText = QStringLiteral("Aucun événement fiscal sur la période");
    // With a single button per row, the trailing minimum is one button width, 32, against 72 for
    // the tickets.
    auto *card = new ComptaTableCard(QString::fromUtf16(u"Événements fiscaux"), new ComptaTable(std::move(source)),
                                     eventsBaseWidths(), 32);
    card->setObjectName(QStringLiteral("comptaEvents"));
    return card;
}
