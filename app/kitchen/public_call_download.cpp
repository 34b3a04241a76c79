/*
 * Sends one HTTP request and returns the body of a 2xx answer, or throws an error that names the
 * kind of failure. The coroutine moves through fixed stages: request sent, response head, status
 * check, then body chunks. Each wait has its own time limit, so a slow but steady body can take
 * longer than the timeout in total.
 */
#include "kitchen/public_call_download.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "api/reply_wait.h"

using p4v::detail::ReplyCloser;
using p4v::detail::ReplyStage;
using p4v::detail::ReplyWait;

namespace {

[[noreturn]] void fail(PublicCallDownloadError::Kind kind, const char *text)
{
    throw PublicCallDownloadError(kind, text);
}

} // namespace

QCoro::Task<QByteArray> publicCallDownload(std::shared_ptr<QNetworkAccessManager> network, QUrl url, qint64 maxBytes,
                                           QByteArray method, std::chrono::milliseconds timeout)
{
    using Kind = PublicCallDownloadError::Kind;
    QNetworkRequest request(url);
    // A redirect status is a failure like any other status outside 2xx.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // With both cookie settings on Manual, the request sends no stored cookies and the answer
    // saves none.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // The unique_ptr hands the reply to ReplyCloser on every way out, including the throws below.
    std::unique_ptr<QNetworkReply, ReplyCloser> owner(network->sendCustomRequest(request, method));
    QNetworkReply *reply = owner.get();
    if (!co_await ReplyWait(reply, ReplyStage::Sent, timeout))
        fail(Kind::timeout, "Call screen connection timed out");
    if (!co_await ReplyWait(reply, ReplyStage::Head, timeout))
        fail(Kind::timeout, "Call screen response timed out");
    // Without a status attribute no HTTP response arrived, so this is a transport failure and not
    // an HTTP one.
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        fail(Kind::transport, "Call screen connection failed");
    const int status = statusValue.toInt();
    if (status < 200 || status > 299) {
        // The body is read away within one limit, then the status fails.
        QElapsedTimer clock;
        clock.start();
        while (!reply->isFinished()) {
            reply->readAll();
            // All chunks share one limit here: with a timeout of 10 s and 4 s used, the next wait
            // gets 6 s.
            const auto left = timeout - std::chrono::milliseconds(clock.elapsed());
            if (left <= std::chrono::milliseconds(0))
                break;
            const bool more = co_await ReplyWait(reply, ReplyStage::Chunk, left);
            if (!more)
                break;
        }
        fail(Kind::http, "Call screen request failed");
    }
    QByteArray body;
    while (true) {
        // The size is checked before the bytes are appended. With maxBytes 100 and 90 held, 11
        // waiting bytes fail and 10 pass.
        if (reply->bytesAvailable() > maxBytes - body.size())
            fail(Kind::format, "Call screen response too large");
        body += reply->readAll();
        // The end is tested after reading, so bytes that arrived together with it are kept.
        if (reply->isFinished())
            break;
        if (!co_await ReplyWait(reply, ReplyStage::Chunk, timeout))
            fail(Kind::timeout, "Call screen body timed out");
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy errors below 200. A body cut off by a lost connection is
    // caught here although its status was 2xx.
    if (error != QNetworkReply::NoError && int(error) < 200)
        fail(Kind::transport, "Call screen connection lost");
    co_return body;
}
