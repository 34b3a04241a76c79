#pragma once
// A shell data source whose every list answers empty at once: shell tests that are about a page
// replace only the reads they follow.

#include "shell/live_data.h"

inline P4VShellDataSource p4vQuietShellDataSource()
{
    P4VShellDataSource source;
    source.fetchOrders = [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchPreparationOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchDashboard = [](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
        co_return P4VDashboardResult{};
    };
    source.fetchOrder = [](std::int64_t id, QString) -> QCoro::Task<Order> {
        Order order;
        order.id = id;
        co_return order;
    };
    source.fetchPerte = [](QString, QString) -> QCoro::Task<P4VPerteResult> { co_return P4VPerteResult{}; };
    return source;
}
