// Call board, accounting export and time-clock endpoints: the calls that do not fit the shared
// pipelines.
#include <coroutine>
#include <memory>
#include <stdexcept>

#include <boost/json/serialize.hpp>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>

#include "api/ajax_success.h"
#include "api/reply_wait.h"
#include "api/call_board.h"
#include "api/compta_records.h"
#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/readers.h"
#include "engine/plugins.h"

using namespace p4v::detail;
namespace json = boost::json;

namespace {

// Calls the server for the call board, the accounting export and the time clock. Call-board and
// export methods build their own requests, so they check the token and set the session headers
// themselves before sending. The export is vetted by address, then by reply head, and only then
// streamed to a temporary file that the result keeps alive. Time-clock calls use the shared
// pipelines, adding one retry for reads and a device id kept in secure storage. The export link is
// only built here, for the browser to open.
const QString kDeviceKey = QStringLiteral("platevora_pointage_device");

// The value changes with each millisecond, so repeated calls get different addresses and a cache
// keyed on the address cannot answer them.
QString nowMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Keeps scheme, host and port only. The call-board scripts sit under /admin, beside the JSON base
// and not below it, so their path is appended to this.
QString originOf(const QString &baseUrl)
{
    return QUrl(baseUrl)
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

// The call board's own envelope: its fallback sentence differs from the shared pipeline's.
json::object checkCallBoardReply(const HttpExchange &reply)
{
    const json::object map = P4VMobileApiClient::asMap(decodeReplyBody(reply.body));
    const json::value *message = map.if_contains("message");
    const json::value null;
    if (reply.status >= 200 && reply.status <= 299) {
        const json::value *ok = map.if_contains("ok");
        // Only a boolean false fails a 2xx reply; a missing "ok", or one of another type, passes.
        // The exception then carries the 2xx status, so a status code alone does not mean an HTTP
        // failure.
        if (ok && ok->is_bool() && !ok->get_bool())
            throw P4VApiException(p4vString(message ? *message : null, QStringLiteral("Erreur API d'appel")), reply.status);
        return map;
    }
    // A 503 without a message, for instance, reads "Erreur API HTTP 503".
    throw P4VApiException(p4vString(message ? *message : null, QStringLiteral("Erreur API HTTP %1").arg(reply.status)),
                          reply.status);
}

[[noreturn]] void badCallParameters()
{
    throw P4VApiException(QStringLiteral("Paramètres d'appel invalides."));
}

// A transport failure of the time-clock page: no reply reached us.
bool isPointageTransportFailure(const P4VApiException &error)
{
    // A status code means the server answered, so the action may have been handled and must not
    // count as a lost connection.
    if (error.statusCode)
        return false;
    // Recognition rests on these exact texts. Rewording them where they are thrown would silently
    // turn off the retry and the advice given by pointagePageAction.
    return error.message.startsWith(QLatin1String("Erreur HTTP:"))
        || error.message == QLatin1String("Connexion API impossible.")
        || error.message == QLatin1String("API hors délai.");
}

// Failures of the connection and of the time limits, passed on without a French sentence.
[[noreturn]] void csvTransportFailure(const QString &text)
{
    // This is not a P4VApiException, and fetchComptabiliteCsv does not convert it, so its callers
    // must handle std::exception too.
    throw std::runtime_error(text.toStdString());
}

QString csvFilename(const QByteArray &disposition)
{
    // The quoted name may hold only letters, digits, "_" and "-" before ".csv". A name with a path
    // separator, such as "../a.csv", does not match and gives the default name.
    static const QRegularExpression pattern(QStringLiteral("filename=\"([a-z0-9_-]+\\.csv)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(disposition));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("comptabilite.csv");
}

QString mediaType(const QByteArray &contentType)
{
    // Drops parameters and case: "Text/CSV; charset=utf-8" gives "text/csv". A missing header
    // gives an empty string.
    return p4vTrim(QString::fromLatin1(contentType.split(';').value(0))).toLower();
}

} // namespace

QCoro::Task<P4VCallBoardResult> P4VMobileApiClient::fetchCallBoard(QString endSql, int entreprise, QString screenId,
                                                                   QString startSql)
{
    const QString screen = p4vTrim(screenId);
    // Tested after trimming, so a screen id made of blanks is refused before anything is sent.
    if (entreprise <= 0 || screen.isEmpty())
        badCallParameters();
    try {
        const P4VForm query{{QStringLiteral("f"), QStringLiteral("ajax_orders_call_board.php")},
                            {QStringLiteral("ecran_id"), screen},
                            {QStringLiteral("entreprise"), QString::number(entreprise)},
                            {QStringLiteral("start_sql"), p4vTrim(startSql)},
                            {QStringLiteral("end_sql"), p4vTrim(endSql)},
                            {QStringLiteral("_ts"), nowMs()}};
        // Built inside the try block so that an address that fails to parse also leaves through
        // rethrowAsApiException.
        QNetworkRequest request(
            parseRequestUrl(originOf(m_baseUrl) + QStringLiteral("/admin/ajax.php?") + p4vEncodeForm(query)));
        request.setRawHeader("accept", "application/json");
        if (m_token.isEmpty())
            throw P4VApiException(QStringLiteral("Session API absente."));
        setAuthHeaders(request);
        const HttpExchange reply = co_await sendHttp(m_http, request, QByteArrayLiteral("GET"), std::nullopt, exchangeLimits());
        co_return P4VCallBoardResult::fromApiJson(checkCallBoardReply(reply));
    } catch (...) {
        rethrowAsApiException();
    }
}

QCoro::Task<json::object> P4VMobileApiClient::callBoardAction(int entreprise, long long orderId, QString screenId,
                                                             int state)
{
    const QString screen = p4vTrim(screenId);
    // Orders start at 1 and only states 1 and 2 are accepted. The screen and establishment travel
    // in the query, the order and its state in the form: order 57 in state 2 is sent as
    // "order_id=57&status_preparation=2".
    if (entreprise <= 0 || screen.isEmpty() || orderId < 1 || (state != 1 && state != 2))
        badCallParameters();
    try {
        const P4VForm query{{QStringLiteral("f"), QStringLiteral("ajax_orders_call_action.php")},
                            {QStringLiteral("ecran_id"), screen},
                            {QStringLiteral("entreprise"), QString::number(entreprise)},
                            {QStringLiteral("_ts"), nowMs()}};
        QNetworkRequest request(
            parseRequestUrl(originOf(m_baseUrl) + QStringLiteral("/admin/ajax.php?") + p4vEncodeForm(query)));
        request.setRawHeader("accept", "application/json");
        if (m_token.isEmpty())
            throw P4VApiException(QStringLiteral("Session API absente."));
        setAuthHeaders(request);
        request.setRawHeader("content-type", "application/x-www-form-urlencoded; charset=utf-8");
        const P4VForm form{{QStringLiteral("order_id"), QString::number(orderId)},
                           {QStringLiteral("status_preparation"), QString::number(state)}};
        const HttpExchange reply
            = co_await sendHttp(m_http, request, QByteArrayLiteral("POST"), p4vEncodeForm(form).toUtf8(), exchangeLimits());
        co_return checkCallBoardReply(reply);
    } catch (...) {
        rethrowAsApiException();
    }
}

QCoro::Task<P4VComptaCsvFile> P4VMobileApiClient::fetchComptabiliteCsv(QUrl link)
{
    const QUrl base(m_baseUrl);
    const auto sameOrigin = [&] {
        // Ports are compared as written: one left out counts as -1, so an explicit 443 does not
        // match a base that leaves it out.
        return link.scheme().toLower() == base.scheme().toLower() && link.host().toLower() == base.host().toLower()
            && link.port(-1) == base.port(-1);
    };
    QString basePath = base.path();
    // Without this, a base path ending in "/" would yield a double slash below and refuse valid
    // links.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // The link is given by the caller and the request will carry the session headers, so it must
    // point to the export script of this client's own server.
    if (!link.isValid() || link.authority().isEmpty() || !sameOrigin() || !link.userInfo().isEmpty()
        || link.path() != basePath + QStringLiteral("/comptabilite_export.php")) {
        throw P4VApiException(QStringLiteral("Lien d’export CSV invalide."));
    }
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));

    QUrlQuery query(link);
    // The session goes in the headers, so every "token" item is taken out of the address; the
    // other query items stay.
    query.removeAllQueryItems(QStringLiteral("token"));
    QUrl target = link;
    target.setQuery(query);
    target.setFragment(QString());

    QNetworkRequest request(target);
    // A redirect is not followed with the session headers; its 3xx status simply makes the reply
    // unusable below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("accept", "text/csv");
    setAuthHeaders(request);

    // The owner releases the reply on every way out, including the throws below.
    std::unique_ptr<QNetworkReply, ReplyCloser> owner(m_http->get(request));
    QNetworkReply *reply = owner.get();
    // Each stage has its own limit. By default, 12 s to get the request out, then 20 s for the
    // response head.
    if (!co_await ReplyWait(reply, ReplyStage::Sent, m_limits.connect))
        csvTransportFailure(QStringLiteral("délai de connexion dépassé"));
    if (!co_await ReplyWait(reply, ReplyStage::Head, m_limits.request))
        csvTransportFailure(QStringLiteral("délai de réponse dépassé"));
    // No status means the exchange ended before a response head came, so the network error is
    // reported.
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        csvTransportFailure(reply->errorString());

    const int status = statusValue.toInt();
    const QString filename = csvFilename(reply->rawHeader("content-disposition"));
    // A 200 reply of type text/csv is still a failure when it bears the error file's name.
    const bool usable = status == 200 && mediaType(reply->rawHeader("content-type")) == QLatin1String("text/csv")
        && filename != QLatin1String("comptabilite_export_error.csv");

    if (usable) {
        // Refuses an oversized export before any of it is stored. The length may not be announced,
        // so the loop below counts as well.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > m_limits.csvExportBytes)
            throw P4VApiException(QStringLiteral("Réponse du serveur trop volumineuse."));
    }
    // The body goes to a private temporary file as it arrives; the limit applies to the wait for
    // each chunk. Any other answer is read to its end within one limit and dropped.
    auto stored = std::make_shared<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("platevora-export-XXXXXX.csv")));
    if (usable && !stored->open())
        throw std::runtime_error("fichier temporaire indisponible");
    QElapsedTimer unusableClock;
    unusableClock.start();
    qint64 size = 0;
    while (true) {
        if (usable) {
            // Checked before reading, so the stored size never passes the limit. With 256 MiB
            // allowed and 250 stored, 7 MiB waiting is refused.
            if (reply->bytesAvailable() > m_limits.csvExportBytes - size)
                throw P4VApiException(QStringLiteral("Réponse du serveur trop volumineuse."));
            const QByteArray chunk = reply->readAll();
            if (stored->write(chunk) != chunk.size())
                throw std::runtime_error("écriture du fichier temporaire impossible");
            size += chunk.size();
        } else {
            reply->readAll();
        }
        // Tested after the read, with no wait between them, so the last bytes are taken before the
        // loop ends.
        if (reply->isFinished())
            break;
        // A usable body gets the full limit again for each chunk, so a slow but steady export can
        // run long. Any other body shares one limit: after 15 of 20 s, 5 s remain.
        const auto limit = usable ? m_limits.request
                                  : m_limits.request - std::chrono::milliseconds(unusableClock.elapsed());
        if (limit <= std::chrono::milliseconds(0))
            csvTransportFailure(QStringLiteral("délai de lecture dépassé"));
        if (!co_await ReplyWait(reply, ReplyStage::Chunk, limit))
            csvTransportFailure(QStringLiteral("délai de lecture dépassé"));
    }
    if (!usable)
        throw P4VApiException(QStringLiteral("L’export CSV est indisponible."));
    // Qt numbers connection and proxy errors below 200 and errors about the content from 201. A
    // connection broken mid-body shows up here, which keeps a truncated export from being
    // returned.
    const auto error = reply->error();
    if (error != QNetworkReply::NoError && static_cast<int>(error) < 200)
        csvTransportFailure(reply->errorString());
    if (size == 0)
        throw P4VApiException(QStringLiteral("L’export CSV est vide."));
    // Pushes buffered bytes to the file, so that a late write failure is reported here and a
    // reader opening it by name finds it whole.
    if (!stored->flush())
        throw std::runtime_error("écriture du fichier temporaire impossible");
    P4VComptaCsvFile file{std::move(stored), size, filename};
    co_return file;
}

// Separates reads from writes when the connection is lost. A read can be repeated; a write may
// already have been recorded, so the user is told to refresh and look.
QCoro::Task<json::object> P4VMobileApiClient::pointagePageAction(P4VForm form)
{
    QString action;
    // If "action" occurs more than once, the last one decides.
    for (const auto &[key, value] : form) {
        if (key == QLatin1String("action"))
            action = value;
    }
    const bool read = action == QLatin1String("state") || action == QLatin1String("history");
    // A coroutine lambda keeps its captures in the closure object, not in its own frame. The
    // closure is a local here and outlives both awaits.
    const auto attempt = [this](P4VForm body, QNetworkAccessManager *nam) -> QCoro::Task<json::object> {
        const auto result = co_await requestForm(std::move(body), QStringLiteral("/pointage_page.php"), nam);
        json::object map = asMap(result.data);
        requireAjaxSuccess(map, QStringLiteral("Erreur pointage."));
        co_return map;
    };
    const QString readFailure = QStringLiteral("Connexion interrompue. Réessayez d’actualiser le pointage.");
    const QString writeFailure
        = QStringLiteral("Connexion interrompue. Actualisez le pointage pour vérifier si l’action a été enregistrée.");

    try {
        // The form is copied, because a retry needs it again.
        co_return co_await attempt(form, m_http);
    } catch (const P4VApiException &error) {
        if (!isPointageTransportFailure(error))
            throw;
        // A read leaves the handler and goes on to the retry below, since co_await is not allowed
        // inside a handler.
        if (!read)
            throw P4VApiException(writeFailure);
    }

    // A read that lost its connection is tried once more on fresh connections.
    auto *retryClient = new QNetworkAccessManager(this);
    // Runs on each way out of the retry. Deletion is deferred to the event loop, so the manager is
    // not destroyed while its own signals may still be running.
    const auto dropClient = [retryClient] {
        retryClient->clearConnectionCache();
        retryClient->deleteLater();
    };
    try {
        json::object map = co_await attempt(std::move(form), retryClient);
        dropClient();
        co_return map;
    } catch (const P4VApiException &error) {
        dropClient();
        // A second lost connection gets the reading advice; an answer from the server passes
        // unchanged.
        if (isPointageTransportFailure(error))
            throw P4VApiException(readFailure);
        throw;
    } catch (...) {
        dropClient();
        throw;
    }
}

// Without create, an unreadable store and a missing id both give an empty string. With create, the
// result is a stored id or an exception.
QCoro::Task<QString> P4VMobileApiClient::pointageDevice(bool create)
{
    p4v::engine::SecureStoragePlugin *storage = P4VMobileSessionStorage::secureStorage();
    QString id;
    bool readFailed = storage == nullptr;
    if (storage) {
        try {
            id = p4vTrim((co_await storage->read(kDeviceKey)).value_or(QString()));
        } catch (const p4v::engine::SecureStorageUnavailable &) {
            readFailed = true;
        }
    }
    // A failed read must not pass for "no id yet": a new id would then overwrite the one this
    // device already has.
    if (readFailed && create)
        throw P4VApiException(QStringLiteral("Impossible de lire le stockage de cet appareil."));
    if (create && id.isEmpty()) {
        // Eight 32-bit words from the system's generator make 32 bytes, written as 64 hex digits.
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
        const QString fresh = QString::fromLatin1(bytes.toHex());
        try {
            co_await storage->write(kDeviceKey, fresh);
        } catch (const p4v::engine::SecureStorageUnavailable &) {
            throw P4VApiException(QStringLiteral("Impossible d’enregistrer cet appareil."));
        }
        // Set only once the write has succeeded, so an id that would be lost is never sent to the
        // server.
        id = fresh;
    }
    co_return id;
}

QCoro::Task<json::object> P4VMobileApiClient::pointageQr(QString action)
{
    return pointageQr(std::move(action), QString());
}

QCoro::Task<json::object> P4VMobileApiClient::pointageQr(QString action, QString code)
{
    // The wait on secure storage may outlast the client, so its survival is checked before any
    // member is used again.
    QPointer<P4VMobileApiClient> self(this);
    // Only "authorize_device" may create an id; other actions send the one on record, if there is
    // one.
    const QString device = co_await pointageDevice(action == QLatin1String("authorize_device"));
    throwIfGone(self);
    json::object body;
    body["action"] = jsonText(action);
    // An empty code or device is left out of the body instead of being sent as an empty string.
    if (!code.isEmpty())
        body["code"] = jsonText(code);
    if (!device.isEmpty())
        body["device"] = jsonText(device);
    P4VRequestOptions options;
    options.body = std::move(body);
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/pointage_qr.php"), std::move(options));
    co_return asMap(result.data);
}

// A browser opening this address sends no session headers, so the token goes in the query. The
// result must therefore stay out of logs. Empty dates are left out, while dbt_service is sent even
// when empty.
QString P4VMobileApiClient::pointageExportUrl(QString end, QString dbtService, QString start, long long userKey) const
{
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));
    P4VForm query{{QStringLiteral("action"), QStringLiteral("export")},
                  {QStringLiteral("user_key"), QString::number(userKey)},
                  {QStringLiteral("dbt_service"), dbtService}};
    if (!start.isEmpty())
        query.emplace_back(QStringLiteral("start"), start);
    if (!end.isEmpty())
        query.emplace_back(QStringLiteral("end"), end);
    query.emplace_back(QStringLiteral("token"), m_token);
    const QString address = m_baseUrl + QStringLiteral("/pointage_page.php?") + p4vEncodeForm(query);
    // Opened in the system's browser: only a web address may leave the program.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw P4VApiException(QStringLiteral("Lien d’export invalide."));
    return address;
}
