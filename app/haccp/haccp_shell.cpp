/*
 * Connects the register pages and dialogs to the shell: it derives their period, passes live-data
 * changes on, turns server failures into texts to show, and follows a dialog until it has closed.
 * Widgets and routes that may vanish during a wait are held in QPointers and tested again
 * afterwards. Openers take a guard pass first, then load, then show their dialog.
 */
#include "haccp/haccp_shell.h"

#include <QPointer>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/readers.h"
#include "engine/signal_wait.h"
#include "haccp/register_tab.h"
#include "shell/home_shell.h"
#include "shell/shell_rules.h"

P4VHaccpPeriodTexts p4vHaccpPeriodTexts(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                                        const QString &endSql)
{
    const auto [start, end] = p4vShellPeriodTexts(now, serviceTime, startSql, endSql);
    return {start, end};
}

P4VHaccpPeriodTexts p4vHaccpPeriodTexts(const HomeShell &shell)
{
    const P4VShellLiveData &data = shell.liveData();
    return p4vHaccpPeriodTexts(shell.now(), data.serviceTime(), data.ordersPeriodStartSql(), data.ordersPeriodEndSql());
}

namespace {

// A free function rather than a coroutine lambda, so the guarded pointer lives in the coroutine's
// own frame.
QCoro::Task<> refreshRegister(QPointer<HygieneRegisterTab> tab)
{
    if (tab)
        co_await tab->refresh();
}

} // namespace

void p4vAttachRegisterToShell(HomeShell &shell, int page, HygieneRegisterTab *tab)
{
    QPointer<HomeShell> self(&shell);
    // Runs on every live-data change, whatever changed, and hands over the client as well as the
    // period. With the tab as context, the connection ends when the tab is deleted.
    QObject::connect(&shell.liveData(), &P4VShellLiveData::changed, tab, [self, tab] {
        if (!self)
            return;
        const P4VHaccpPeriodTexts period = p4vHaccpPeriodTexts(*self);
        tab->setInputs({self->sharedClient(), period.start, period.end});
    });
    const QPointer<HygieneRegisterTab> guarded(tab);
    shell.setPageRefresh(page, tab, [guarded] { return refreshRegister(guarded); });
}

QCoro::Task<P4VHygieneAnswer> p4vHygieneAction(std::shared_ptr<P4VMobileApiClient> client, QString action,
                                               boost::json::object extra, QString fallback)
{
    P4VHygieneAnswer answer;
    try {
        answer.reply = co_await client->dashboardHygieneAction(std::move(action), std::move(extra));
    } catch (const P4VApiException &error) {
        // This handler has to come before the general one, which would otherwise catch the error
        // too and lose the server's message.
        answer.failure = error.message;
    } catch (...) {
        answer.failure = fallback;
    }
    co_return answer;
}

QCoro::Task<std::optional<boost::json::object>> p4vLoadForHygieneDialog(QPointer<QWidget> opener,
                                                                         std::function<QCoro::Task<boost::json::object>()> load)
{
    std::optional<boost::json::object> reply;
    QString failure;
    try {
        // The loader is a by-value parameter and so stays in this frame, which keeps the captures
        // of a coroutine lambda valid while it loads.
        QCoro::Task<boost::json::object> loading = load();
        reply = co_await loading;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Erreur de chargement.");
    }
    // Checked before the notice is shown, since the opener may have been deleted during the load.
    // A reply that did arrive is dropped too, as there is nothing left to open a dialog over.
    if (!opener)
        co_return std::nullopt;
    if (!reply)
        p4vShowNoticeFromSnackBar(opener, P4VSnackBar{failure, {}});
    co_return reply;
}

QCoro::Task<> p4vShowHygieneDialog(QWidget *context, P4VDialogBuilder builder)
{
    P4VDialogRoute *route = p4vPushBlurDialog(context, builder);
    if (!route)
        co_return;
    // Guarded before the wait, because the route can already be deleted when its result arrives.
    QPointer<P4VDialogRoute> routeGuard(route);
    QCoro::Task<QVariant> closing = p4vRouteResult(route);
    co_await closing;
    // Done once the closing fade has ended (the route then deletes itself).
    if (routeGuard)
        co_await p4v::engine::waitForSignal(routeGuard.data(), &QObject::destroyed, kP4VDialogFadeLimit);
}

void p4vCloseHygieneDialog(QWidget *dialog)
{
    // Does nothing for a null dialog or one without a route.
    if (P4VDialogRoute *route = dialog ? P4VDialogRoute::of(dialog) : nullptr)
        route->pop();
}

std::optional<P4VHaccpOpenerGuard::Pass> P4VHaccpOpenerGuard::enter(const QString &key)
{
    if (m_running->contains(key))
        return std::nullopt;
    // The key goes in before the pass exists, and the pass takes it out again. Moving a pass
    // empties the weak pointer of its source, so only the final holder removes the key.
    m_running->insert(key);
    return Pass(m_running, key);
}
