#pragma once
// Pieces the shell tests share: loads that answer nothing at once, and a client on the fake
// server with short limits.

#include <chrono>
#include <memory>

#include "api/mobile_api_client.h"
#include "shell/live_data.h"
#include "support/fake_server.h"

inline P4VShellDataSource quietSource()
{
    P4VShellDataSource s;
    s.fetchOrders = [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    s.fetchPreparationOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    s.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    s.fetchDashboard = [](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> { co_return P4VDashboardResult{}; };
    s.fetchOrder = [](std::int64_t id, QString) -> QCoro::Task<Order> {
        Order order;
        order.id = id;
        co_return order;
    };
    return s;
}

// Signed in with the token "tok"; connections and requests limited to 2 s.
inline std::shared_ptr<P4VMobileApiClient> shellClientOn(const p4v::test::FakeServer &server)
{
    auto client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
    P4VApiLimits limits;
    limits.connect = std::chrono::milliseconds(2000);
    limits.request = std::chrono::milliseconds(2000);
    client->setLimits(limits);
    client->restoreToken(QStringLiteral("tok"));
    return client;
}
