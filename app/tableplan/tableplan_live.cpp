/*
 * Wraps the client's calls for the plan in coroutines that touch no widget. The plan load turns
 * every exception into a text beside an empty plan, while the event step lets exceptions through
 * to the loop awaiting it, which decides how to pause and retry.
 */
#include "tableplan/tableplan_live.h"

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "tableplan/tableplan_rules.h"

QCoro::Task<P4VTablePlanFetch> p4vFetchTablePlan(std::shared_ptr<P4VMobileApiClient> client)
{
    P4VTablePlanFetch fetch;
    try {
        fetch.plan = co_await client->fetchTablePlanLive();
    } catch (const P4VApiException &error) {
        fetch.failure = error.message;
    } catch (...) {
        fetch.failure = QStringLiteral("Chargement du plan de tables impossible.");
    }
    co_return fetch;
}

QCoro::Task<P4VTablePlanEventStep> p4vNextTablePlanEvent(std::shared_ptr<P4VMobileApiClient> client, QString cursor,
                                                         int waitSeconds)
{
    // Client and cursor are by-value parameters, so they live in the coroutine frame through the
    // wait.
    const P4VRealtimeEvent event = co_await client->waitForOrdersEvent(cursor, waitSeconds);
    P4VTablePlanEventStep step;
    step.cursor = p4vTrim(p4vString(p4vMember(event.payload, "cursor")));
    step.reloads = p4vTablePlanEventReloads(event);
    co_return step;
}

QString p4vTablePlanFailureText(std::exception_ptr error)
{
    // The pointer must not be null, as std::rethrow_exception requires; callers pass
    // std::current_exception() from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const P4VApiException &failure) {
        return failure.message;
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}
