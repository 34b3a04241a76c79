/*
 * Runs a sandbox server inside the test process and sends it real HTTP requests, turning each
 * reply into a plain Answer. A test's set-up loads the fixtures and then listens, and only after
 * that can requests go out. api and signIn both end in send, which waits by running a nested event
 * loop, so tests read as straight sequences although the network code is asynchronous. The server
 * and the network client belong to the fixture, so no state passes from one test to the next.
 */
#pragma once
// The sandbox server over real HTTP on 127.0.0.1, loaded with the shipped fixtures, and a
// network client to talk to it.

#include <gtest/gtest.h>

#include <functional>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "sandbox/sandbox_server.h"

namespace p4v::test {

using namespace p4v::sandbox;

inline constexpr const char *demoPassword = "platevora-demo";

struct Answer {
    // Stays 0 when no HTTP answer came, for instance after a timeout.
    int status = 0;
    QByteArray body;
    // Remains null when the body is not JSON, as with a picture or an event stream; body holds the
    // raw bytes in either case.
    json::value json;
    QByteArray contentType;
    QByteArray allow; // the "Allow" header
};

class SandboxServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.loadFixtures(SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        // Port 0 lets the system pick a free port, so tests can run side by side; baseUrl then
        // gives the real address.
        ASSERT_TRUE(server.listen(0, &error)) << error.toStdString();
    }

    // Sends a request and drives the event loop until its answer (or timeoutMs) arrives.
    Answer send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &token = {}, const QByteArray &body = {},
                int timeoutMs = 5000, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        QNetworkRequest request(QUrl(server.baseUrl().toString() + pathAndQuery));
        request.setRawHeader("accept", "application/json");
        request.setRawHeader("X-P4V-Client", "desktop");
        if (!token.isEmpty()) {
            // The token goes out in both headers with the same value, because the server refuses a
            // request whose two headers disagree.
            request.setRawHeader("authorization", "Bearer " + token);
            request.setRawHeader("X-Mobile-Token", token);
        }
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        // After the default, so that a caller's Content-Type wins.
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        // The result is not used: after a timeout the reply is read as it stands, and the caller
        // notices by the status.
        waitFor([&] { return reply->isFinished(); }, timeoutMs);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->rawHeader("content-type");
        answer.allow = reply->rawHeader("allow");
        if (std::optional<json::value> parsed = p4v::sandbox::parseJson(answer.body))
            answer.json = std::move(*parsed);
        reply->deleteLater();
        return answer;
    }

    Answer api(const QByteArray &method, const QString &route, const QByteArray &token = {}, const QByteArray &body = {})
    {
        return send(method, QLatin1String(SandboxServer::apiBasePath) + route, token, body);
    }

    QByteArray signIn(const QString &email)
    {
        const Answer answer = api("POST", QStringLiteral("/login.php"), {},
                                  QStringLiteral(R"({"email":"%1","password":"%2"})").arg(email, QLatin1String(demoPassword)).toUtf8());
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. On failure the test goes on with whatever token the answer held.
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return textOf(member(answer.json, "token")).toUtf8();
    }

    // Checks the condition every 5 ms in a nested event loop, which lets network events be handled
    // in the meantime. Both timers are tied to the local loop, so a late timeout cannot reach it
    // once it is gone.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        poll.start(5);
        // A condition that already holds skips the loop, and the final call decides the result, so
        // one that comes true right at the deadline still counts.
        if (!done())
            loop.exec();
        return done();
    }

    SandboxServer server;
    // Declared after the server and therefore destroyed before it, so the client side closes
    // first.
    QNetworkAccessManager network;
};

} // namespace p4v::test
