/*
 * Runs the home page's actions as coroutines against the shell's client and live data. The ticket,
 * register and clock actions follow one path: refuse while their own busy flag or id is set, read
 * what the request needs, raise the flag, call the server, show its message or error, refresh the
 * dashboard, then lower the flag and emit changed(). Alert taps go to the shell's frame hooks
 * instead, and the chart period and start prompts write to the shell's live data without any busy
 * flag.
 */
#include "dashboard/dashboard_actions.h"

#include <memory>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "shell/home_shell.h"

namespace {

const QString kPrintError = QStringLiteral("Erreur d'impression");

QString replyMessage(const boost::json::object &reply)
{
    // A reply without the key gives an empty string, which runCaisseAction takes as nothing to
    // show.
    const boost::json::value *message = reply.if_contains("message");
    return message ? p4vString(*message) : QString();
}

} // namespace

boost::json::object p4vDashboardTicketPlan(const boost::json::object &reply, bool ticketZ)
{
    // Stays empty when the ticket is absent or isn't an object, so the plan then holds only null
    // "mode" and the reply's message.
    boost::json::object plan;
    if (const boost::json::value *ticket = reply.if_contains(ticketZ ? "ticket_z" : "ticket_x"); ticket && ticket->is_object())
        plan = ticket->get_object();
    const boost::json::value *mode = plan.if_contains("print_mode");
    // Copied before the insertions below: adding a key to a boost::json object can move its
    // storage and leave the mode pointer dangling. The message pointer is into the untouched
    // reply, so it needs no such copy.
    boost::json::value modeValue = mode ? *mode : boost::json::value(nullptr);
    const boost::json::value *message = reply.if_contains("message");
    plan["mode"] = std::move(modeValue);
    plan["message"] = message ? *message : boost::json::value(nullptr);
    return plan;
}

P4VDashboardActions::P4VDashboardActions(HomeShell &shell) : QObject(&shell), m_shell(&shell)
{
    // of() finds this object again by this name; changing it in one place only would create a
    // second instance with its own busy flags.
    setObjectName(QStringLiteral("dashboardActions"));
    // The register, the X and Z prints and the clock-in toggles hold an update's restart.
    shell.setRestartCheck(this, [this] {
        return !m_caisseBusy && !m_ticketXBusy && !m_ticketZBusy && m_pointageBusyIds.isEmpty();
    });
}

P4VDashboardActions &P4VDashboardActions::of(HomeShell &shell)
{
    // The search stops at the shell's direct children, which is where the constructor's parent
    // argument puts the instance.
    if (auto *existing = shell.findChild<P4VDashboardActions *>(QStringLiteral("dashboardActions"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new P4VDashboardActions(shell);
}

void P4VDashboardActions::setTicketBusy(bool z, bool busy)
{
    (z ? m_ticketZBusy : m_ticketXBusy) = busy;
    Q_EMIT changed();
}

QCoro::Task<> P4VDashboardActions::printTicketX()
{
    co_await printTicket(false);
}

QCoro::Task<> P4VDashboardActions::printTicketZ()
{
    co_await printTicket(true);
}

QCoro::Task<> P4VDashboardActions::printTicket(bool z)
{
    // X and Z have separate flags, so one may print while the other runs; a second tap on the same
    // ticket ends here. The flag is raised before the first co_await, so no other tap can slip in
    // between.
    if (!m_shell || (z ? m_ticketZBusy : m_ticketXBusy))
        co_return;
    // This object and the shell may be destroyed while a call is awaited. These guarded pointers
    // live in the coroutine frame, so they can be tested after each resume without touching
    // members.
    QPointer<P4VDashboardActions> self(this);
    QPointer<HomeShell> shell = m_shell;
    // Holding a share keeps the client alive across the awaits even if the shell goes away.
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    const QString serviceTime = shell->liveData().dashboardServiceTime();
    setTicketBusy(z, true);
    try {
        const QString action = z ? QStringLiteral("print_z") : QStringLiteral("print_x");
        const boost::json::object reply = co_await client->dashboardCaisseAction(action, serviceTime);
        if (!self || !shell)
            co_return;
        boost::json::object plan = p4vDashboardTicketPlan(reply, z);
        const std::optional<QString> warnings = co_await client->handleTicketPrint(std::move(plan));
        if (!self || !shell)
            co_return;
        p4vShowTicketPrintNotice(shell, warnings);
        co_await shell->refreshDashboard(true);
    } catch (const P4VApiException &error) {
        // A blank server message falls back to the general print error. The try block also spans
        // the refresh, so a failure that escapes it is reported the same way.
        if (self && shell)
            p4vShowNotice(shell, error.message.trimmed().isEmpty() ? kPrintError : error.message);
    } catch (...) {
        if (self && shell)
            p4vShowNotice(shell, kPrintError);
    }
    if (self)
        setTicketBusy(z, false);
}

QCoro::Task<> P4VDashboardActions::runCaisseActionFromCard()
{
    if (!m_shell)
        co_return;
    const std::optional<P4VDashboardResult> &current = m_shell->liveData().dashboard();
    // With no result loaded yet, or any isOpen value other than 1, the card asks for "open".
    const bool open = current && current->caisse.isOpen == 1;
    co_await runCaisseAction(open ? QStringLiteral("close") : QStringLiteral("open"));
}

QCoro::Task<> P4VDashboardActions::runCaisseAction(QString action)
{
    if (!m_shell || m_caisseBusy)
        co_return;
    QPointer<P4VDashboardActions> self(this);
    QPointer<HomeShell> shell = m_shell;
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    const QString serviceTime = shell->liveData().dashboardServiceTime();
    m_caisseBusy = true;
    Q_EMIT changed();
    // Called on both the normal and the rethrow path, so the flag can't stay raised after an
    // unexpected failure. Capturing by reference works because the locals live in the coroutine
    // frame until it ends.
    const auto clear = [&] {
        if (!self)
            return;
        m_caisseBusy = false;
        Q_EMIT changed();
    };
    try {
        const boost::json::object reply = co_await client->dashboardCaisseAction(action, serviceTime);
        if (!self || !shell)
            co_return;
        const QString message = replyMessage(reply);
        if (!message.isEmpty())
            p4vShowNotice(shell, message);
        co_await shell->refreshDashboard(true);
    } catch (const P4VApiException &error) {
        // An empty server message shows nothing; either way control falls through to clear() and
        // the caller sees no exception.
        if (self && shell && !error.message.isEmpty())
            p4vShowNotice(shell, error.message);
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

QCoro::Task<> P4VDashboardActions::togglePointage(P4VDashboardPointageUser user)
{
    // The guard is per employee: two different employees can be toggled at once, but a second tap
    // on the same one is ignored. Ids of zero or less are refused.
    if (!m_shell || user.id <= 0 || m_pointageBusyIds.contains(user.id))
        co_return;
    QPointer<P4VDashboardActions> self(this);
    QPointer<HomeShell> shell = m_shell;
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    const QString serviceTime = shell->liveData().dashboardServiceTime();
    const bool running = user.running;
    const std::int64_t id = user.id;
    m_pointageBusyIds.insert(id);
    Q_EMIT changed();
    const auto clear = [&] {
        if (!self)
            return;
        m_pointageBusyIds.remove(id);
        Q_EMIT changed();
    };
    try {
        // The direction comes from the record as it was when tapped: an employee shown as running
        // gets "stop", even if the live data has changed since.
        const QString action = running ? QStringLiteral("stop") : QStringLiteral("start");
        co_await client->dashboardPointageAction(action, serviceTime, id);
        if (shell)
            co_await shell->refreshDashboard(true);
    } catch (const P4VApiException &error) {
        if (self && shell)
            p4vShowNotice(shell, error.message);
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

QCoro::Task<> P4VDashboardActions::handleAlertTap(P4VDashboardAlert alert)
{
    if (!m_shell)
        co_return;
    QPointer<HomeShell> shell = m_shell;
    // Trimmed and lowered, so " Oil_Change " still matches. An unknown action, or one whose hook
    // isn't set, does nothing.
    const QString action = alert.action.trimmed().toLower();
    const P4VShellFrameHooks &hooks = HomeShell::frameHooks();
    // Copies: a hook may be replaced while its dialog is open.
    if (action == QLatin1String("haccp_incidents") && hooks.openHaccpIncidents) {
        const auto open = hooks.openHaccpIncidents;
        co_await open(*shell);
    } else if (action == QLatin1String("temperature_due") && hooks.openDashboardTemperatureModal) {
        const auto open = hooks.openDashboardTemperatureModal;
        co_await open(*shell, alert.slotKey);
    } else if (action == QLatin1String("cleaning_due") && hooks.openDashboardCleaningModal) {
        const auto open = hooks.openDashboardCleaningModal;
        co_await open(*shell);
    } else if (action == QLatin1String("oil_change") && hooks.openDashboardOilChangeModal) {
        const auto open = hooks.openDashboardOilChangeModal;
        co_await open(*shell);
    }
}

QCoro::Task<> P4VDashboardActions::selectChartPeriod(QString key)
{
    if (!m_shell)
        co_return;
    QPointer<HomeShell> shell = m_shell;
    P4VShellLiveData &data = shell->liveData();
    // The loaded chart must match too: a key that is already selected still refreshes when there
    // is no result or the result shows another period.
    if (key == data.dashboardChartPeriod() && data.dashboard() && key == data.dashboard()->chart.period)
        co_return;
    data.setDashboardChartPeriod(key);
    co_await shell->refreshDashboard(true);
}

QCoro::Task<> P4VDashboardActions::dismissStartPrompt(QString key)
{
    if (!m_shell)
        co_return;
    QPointer<HomeShell> shell = m_shell;
    const std::shared_ptr<P4VMobileApiClient> client = shell->sharedClient();
    try {
        // The reply carries the prompts that remain, and they replace the live data's set as a
        // whole.
        const P4VStartPrompts prompts = co_await client->dismissStartPrompt(key);
        if (shell)
            shell->liveData().setDashboardStartPrompts(prompts);
    } catch (...) {
        // The banner is already hidden; the server's prompts return with the next refresh.
    }
}
