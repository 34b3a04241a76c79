#pragma once
// The server side of a live plan, shared by the live page and the assignment dialog: one load of
// the plan with its failure text, and one step of the loop on the order event channel. Each runs
// on its own copy of the client, so that the screen that asked may go away meanwhile.

#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>

#include "api/tableplan_records.h"

class P4VMobileApiClient;

// The plan, or the text to show for its failure: the server's message, else the fixed sentence.
struct P4VTablePlanFetch {
    std::optional<P4VTablePlanResult> plan;
    QString failure;
};
QCoro::Task<P4VTablePlanFetch> p4vFetchTablePlan(std::shared_ptr<P4VMobileApiClient> client);

// The next event: its cursor (empty: keep the current one) and whether it reloads the plan.
// Fails as the event channel fails.
struct P4VTablePlanEventStep {
    QString cursor;
    bool reloads = false;
};
QCoro::Task<P4VTablePlanEventStep> p4vNextTablePlanEvent(std::shared_ptr<P4VMobileApiClient> client, QString cursor,
                                                         int waitSeconds);

// What a failure says, for the log.
QString p4vTablePlanFailureText(std::exception_ptr error);
