// The back office's AJAX route (primed web session) and the hygiene route inside the JSON interface.
#include <QDateTime>
#include <QNetworkRequest>

#include "api/mobile_api_client.h"
#include "api/pending_attempt.h"
#include "core/readers.h"

using namespace p4v::detail;

namespace {

// Keys cleaned of unpaired surrogates and trimmed; an entry whose key ends up empty is dropped.
P4VForm cleanPairs(const P4VForm &pairs)
{
    P4VForm out;
    out.reserve(pairs.size());
    for (const auto &[key, value] : pairs) {
        // Sanitising comes before trimming, so the emptiness test sees the final key. Order and
        // repeated keys are kept. Values are sanitised but not trimmed: (" a ", " b ") becomes
        // ("a", " b ").
        const QString cleanKey = p4vTrim(P4VMobileApiClient::sanitizeUtf16(key));
        if (!cleanKey.isEmpty())
            out.emplace_back(cleanKey, P4VMobileApiClient::sanitizeUtf16(value));
    }
    return out;
}

// Adds the establishment id unless it is zero or negative, or the caller has already set the key;
// even an empty value counts as set. With entreprise 12, a form holding x=1 gains entreprise=12,
// while one holding entreprise=3 keeps the 3.
void addEntreprise(P4VForm &pairs, int entreprise)
{
    if (entreprise <= 0)
        return;
    for (const auto &pair : pairs) {
        if (pair.first == QLatin1String("entreprise"))
            return;
    }
    pairs.emplace_back(QStringLiteral("entreprise"), QString::number(entreprise));
}

} // namespace

// Primes the web session at most once at a time. A failed priming is swallowed rather than thrown,
// so the caller goes on and learns of a missing session from its own request.
QCoro::Task<> P4VMobileApiClient::ensureAdminWebSession()
{
    if (m_adminWebSessionReady)
        co_return;
    // A call that finds a priming under way waits for its end and returns whatever the outcome; it
    // does not start a second one.
    if (m_adminWebSessionPending) {
        co_await P4VPendingAttempt::waitFor(m_adminWebSessionPending);
        co_return;
    }
    auto attempt = std::make_shared<P4VPendingAttempt>();
    // Published before the first suspension, so calls arriving while the GET is in flight find
    // this attempt instead of sending their own.
    m_adminWebSessionPending = attempt;
    bool primed = false;
    try {
        // The reply is discarded: finishing without an exception is what counts as primed. The
        // millisecond timestamp makes the address differ between calls, which keeps a cached page
        // from standing in for a real request.
        co_await request(QStringLiteral("GET"),
                         QStringLiteral("/ticket_x_print_view.php?autoprint=0&dbt_service=04:00:00&_ts=")
                             + QString::number(QDateTime::currentMSecsSinceEpoch()));
        primed = true;
    } catch (...) {
        // The next admin call primes again.
    }
    // A priming started for an earlier token or establishment does not count for the current one.
    if (m_adminWebSessionPending == attempt) {
        m_adminWebSessionReady = primed;
        m_adminWebSessionPending.reset();
    }
    // Ended outside the test above, because calls may still be waiting on an attempt that has
    // since been replaced.
    attempt->end();
}

// The query goes into the URL for both verbs, the form into the body for POST alone. Handler and
// verb are checked before the try block, so a bad argument fails without priming the session or
// touching the network.
QCoro::Task<boost::json::object> P4VMobileApiClient::requestAdminAjax(QString handler, QString method, P4VForm query,
                                                                      P4VForm form)
{
    const QString name = p4vTrim(handler);
    if (name.isEmpty())
        throw P4VApiException(QStringLiteral("Endpoint AJAX invalide."));
    const QString verb = p4vTrim(method).toUpper();
    if (verb != QLatin1String("GET") && verb != QLatin1String("POST"))
        throw P4VApiException(QStringLiteral("Méthode AJAX invalide."));
    try {
        // The client can be destroyed while this coroutine is suspended, so the guard is tested
        // before m_entreprise, m_baseUrl or m_token is read.
        QPointer<P4VMobileApiClient> self(this);
        co_await ensureAdminWebSession();
        throwIfGone(self);
        P4VForm fullQuery{{QStringLiteral("f"), name}};
        for (auto &pair : cleanPairs(query))
            fullQuery.push_back(std::move(pair));
        // Read after the wait, so the call carries the establishment current at that moment. A
        // POST gets it in the query here and not in the body.
        addEntreprise(fullQuery, m_entreprise);

        const QUrl base(m_baseUrl);
        // Keeps the scheme, host and port: a base path such as /api/v1 is removed, so
        // /admin/ajax.php starts at the root of the host.
        const QString origin
            = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                  .toString(QUrl::FullyEncoded);
        QNetworkRequest request(parseRequestUrl(origin + QStringLiteral("/admin/ajax.php?") + p4vEncodeForm(fullQuery)));
        request.setRawHeader("accept", "application/json");
        // Tested after the priming wait, so a token cleared in the meantime stops the call before
        // anything is sent.
        if (m_token.isEmpty())
            throw P4VApiException(QStringLiteral("Session API absente."));
        setAuthHeaders(request);
        std::optional<QByteArray> body;
        if (verb == QLatin1String("POST")) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
            body = p4vEncodeForm(cleanPairs(form)).toUtf8();
        }
        const HttpExchange reply = co_await sendHttp(m_http, request, verb.toUtf8(), std::move(body), exchangeLimits());
        const boost::json::value data = decodeReplyBody(reply.body);
        checkEnvelope(reply.status, data, false);
        co_return asMap(data);
    } catch (...) {
        // requestAdminAjaxWithHygieneFallback catches P4VApiException alone, so other kinds of
        // failure have to be converted here for it to judge them.
        rethrowAsApiException();
    }
}

QCoro::Task<boost::json::object> P4VMobileApiClient::adminAjaxGet(QString handler, P4VForm query)
{
    P4VForm form;
    boost::json::object reply
        = co_await requestAdminAjax(std::move(handler), QStringLiteral("GET"), std::move(query), std::move(form));
    co_return reply;
}

QCoro::Task<boost::json::object> P4VMobileApiClient::adminAjaxPost(QString handler, P4VForm form)
{
    P4VForm query;
    boost::json::object reply
        = co_await requestAdminAjax(std::move(handler), QStringLiteral("POST"), std::move(query), std::move(form));
    co_return reply;
}

// Uses the ordinary request path, so no admin session is primed. The trimmed handler name becomes
// the last segment of the path.
QCoro::Task<boost::json::object> P4VMobileApiClient::requestSharedHygieneAjax(QString handler, P4VForm form,
                                                                              QString method, P4VForm query)
{
    const QString name = p4vTrim(handler);
    if (name.isEmpty())
        throw P4VApiException(QStringLiteral("Endpoint hygiène invalide."));
    const QString verb = p4vTrim(method).toUpper();
    if (verb != QLatin1String("GET") && verb != QLatin1String("POST"))
        throw P4VApiException(QStringLiteral("Méthode hygiène invalide."));
    P4VForm cleanQuery = cleanPairs(query);
    addEntreprise(cleanQuery, m_entreprise);
    QString path = QStringLiteral("/shared_hygiene/ajax/") + name;
    if (!cleanQuery.empty())
        path += QLatin1Char('?') + p4vEncodeForm(cleanQuery);
    P4VForm cleanForm = cleanPairs(form);
    // A POST thus carries the establishment in both URL and body, each copy giving way to a value
    // the caller put there. For GET the cleaned form is left unused.
    addEntreprise(cleanForm, m_entreprise);
    P4VApiCallResult result;
    if (verb == QLatin1String("POST"))
        result = co_await requestForm(std::move(cleanForm), path);
    else
        result = co_await request(QStringLiteral("GET"), path);
    co_return asMap(result.data);
}

QCoro::Task<boost::json::object> P4VMobileApiClient::requestAdminAjaxWithHygieneFallback(QString handler, QString method,
                                                                                         P4VForm query, P4VForm form)
{
    try {
        // The arguments are copied, not moved, because the second route may still need them.
        co_return co_await requestAdminAjax(handler, method, query, form);
    } catch (const P4VApiException &error) {
        if (!isRetryableAdminAjaxError(error))
            throw;
    }
    // Placed after the handler because C++ forbids co_await inside a catch block. The form comes
    // before the method in this call, unlike in requestAdminAjax.
    co_return co_await requestSharedHygieneAjax(handler, form, method, query);
}

// Decides whether the hygiene route is worth trying. A listed status is enough; otherwise the
// message is searched, so a 403 or a failure without status can still qualify by its text.
// "Méthode AJAX invalide." holds no marker and is rethrown.
bool P4VMobileApiClient::isRetryableAdminAjaxError(const P4VApiException &error)
{
    if (error.statusCode) {
        const int status = *error.statusCode;
        if (status == 404 || status == 500 || status == 502 || status == 503)
            return true;
    }
    const QString message = p4vTrim(error.message).toLower();
    // Markers match anywhere in the lowercased message, so "INTERNAL_ERROR" counts. 502 and 503
    // are recognised by status alone.
    for (const char *marker : {"404", "500", "ajax_not_found", "invalid_ajax_route", "internal_error"}) {
        if (message.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}
