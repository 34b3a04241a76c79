#pragma once
// What the shell tests share: loads that answer at once with nothing, and the client limits that
// keep the live loop's waits short.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QSettings>

#include "api/mobile_api_client.h"
#include "shell/app_lock_storage.h"
#include "shell/live_data.h"
#include "recording_navigator.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"

// Every load answers at once: no orders, an empty dashboard; the order asked for, by its id.
inline P4VShellDataSource quietShellSource()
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

// Connect and request limits of 2 s; an event wait of n "seconds" lasts n × 20 ms.
inline P4VApiLimits shortShellTestLimits()
{
    using namespace std::chrono_literals;
    P4VApiLimits limits;
    limits.connect = 2000ms;
    limits.request = 2000ms;
    limits.eventStreamMargin = 300ms;
    limits.eventWaitSecond = 20ms;
    return limits;
}

// A signed-in client of the fake server (token "tok", establishment 4, user 2), an unlocked device
// with an in-memory secure store, and an event stream that holds each request as the server does
// while nothing happens (the held replies are in held).
class ShellTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        P4VMobileSessionStorage::setSecureStorage(&store);
        server.onDeferred("GET", "/orders_events.php",
                          [this](const p4v::test::RecordedRequest &, std::shared_ptr<p4v::test::Responder> r) {
                              held << r;
                          });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->setLimits(shortShellTestLimits());
        client->restoreToken(QStringLiteral("tok"));
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
    }
    void TearDown() override { P4VMobileSessionStorage::setSecureStorage(nullptr); }

    p4v::test::FakeServer server;
    p4v::test::FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    RecordingNavigator navigator;
    QList<std::shared_ptr<p4v::test::Responder>> held;
};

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
