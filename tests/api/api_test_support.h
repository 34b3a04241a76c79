#pragma once
// Shared pieces of the client tests: a client on the fake server with short limits, JSON helpers
// and a way to catch the client's failure.

#include <memory>
#include <ostream>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "api/mobile_api_client.h"
#include "support/coro.h"
#include "support/fake_server.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace p4v::test {

inline P4VApiLimits shortLimits()
{
    using namespace std::chrono_literals;
    P4VApiLimits limits;
    limits.connect = 2000ms;
    limits.request = 2000ms;
    limits.ordersSocketConnect = 2000ms;
    limits.ordersSocketPing = 20000ms;
    limits.ordersKeepAlive = 6000ms;
    limits.eventStreamMargin = 300ms;
    limits.establishmentWatchSilence = 50000ms;
    limits.eventWaitSecond = 40ms; // a wait of 5 s lasts 200 ms
    return limits;
}

inline std::unique_ptr<P4VMobileApiClient> clientOn(const FakeServer &server, const QString &token = {},
                                                    int entreprise = 0)
{
    auto client = std::make_unique<P4VMobileApiClient>(server.baseUrl().toString());
    client->setLimits(shortLimits());
    if (!token.isEmpty())
        client->restoreToken(token);
    client->setEntreprise(entreprise);
    return client;
}

inline boost::json::value parseJson(const QByteArray &bytes)
{
    return boost::json::parse(boost::json::string_view(bytes.constData(), bytes.size()));
}

inline std::string text(const boost::json::value &value)
{
    return boost::json::serialize(value);
}

// Runs the task and answers the P4VApiException it fails with; fails the test when it succeeds.
template <typename T> P4VApiException apiFailureOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (const P4VApiException &error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return P4VApiException(QStringLiteral("<no failure>"));
}

} // namespace p4v::test
