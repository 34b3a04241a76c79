/*
 * Carries an HTTP request from its encoding to a checked reply, on Qt's network classes and
 * coroutines. The encoders turn forms and JSON into request text and refuse numbers that JSON
 * cannot write. sendHttp waits for the request to go out, then for the reply's head, then for its
 * body, and throws a TransportFailure when a time limit, the size cap or the network stops it. A
 * reply with an HTTP error status is not such a failure: it comes back as an HttpExchange, whose
 * text suits decodeReplyBody and whose status suits checkEnvelope. rethrowAsApiException turns
 * whatever was thrown into the exception that callers see.
 */
#include "api/http_exchange.h"

#include <cmath>
#include <coroutine>
#include <memory>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace {

// Works on the UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9". A
// space becomes "+" or "%20" depending on the flag, while a literal plus always becomes "%2B", so
// the two cannot be confused.
QString encodeComponent(const QString &text, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = P4VMobileApiClient::sanitizeUtf16(text).toUtf8();
    QString out;
    // Three characters per byte is the worst case, so the string does not grow again in the loop.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // char may be signed, and a negative value would index outside hex. For the byte 0xE9 the
        // two halves are 14 and 9, written "E9".
        const auto u = static_cast<unsigned char>(c);
        // The characters left as they are match those of JavaScript's encodeURIComponent.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
            || u == '.' || u == '!' || u == '~' || u == '*' || u == '\'' || u == '(' || u == ')') {
            out += QLatin1Char(c);
        } else if (u == ' ' && spaceAsPlus) {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        }
    }
    return out;
}

} // namespace

QString p4vEncodeQueryComponent(const QString &text)
{
    return encodeComponent(text, true);
}

QString p4vEncodeUriComponent(const QString &text)
{
    return encodeComponent(text, false);
}

QString p4vEncodeForm(const P4VForm &form)
{
    QString out;
    for (const auto &[key, value] : form) {
        // Every pair adds at least "=", so out is empty only before the first pair, even if that
        // pair has an empty key and value.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += p4vEncodeQueryComponent(key);
        out += QLatin1Char('=');
        out += p4vEncodeQueryComponent(value);
    }
    return out;
}

namespace {

// Puts a key or "[index]" in front of a place.
void prependPlace(QString &where, const QString &step)
{
    // An index attaches without a dot: "lignes" before "[2].prix" gives "lignes[2].prix", while
    // "[2]" before "prix" gives "[2].prix".
    if (!where.isEmpty() && !where.startsWith(QLatin1Char('[')))
        where.prepend(QLatin1Char('.'));
    where.prepend(step);
}

// The first number JSON cannot write, with its place in `where` ("lignes[2].prix").
std::optional<double> firstUnwritableNumber(const boost::json::value &value, QString &where)
{
    // Searches depth first and stops at the first hit. The place is built on the way back, each
    // level putting its own step in front, so where must be empty at the start and stays empty
    // when nothing is found or when the root itself is the number.
    switch (value.kind()) {
    case boost::json::kind::double_:
        if (std::isfinite(value.get_double()))
            return std::nullopt;
        return value.get_double();
    case boost::json::kind::array: {
        const boost::json::array &list = value.get_array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (const auto found = firstUnwritableNumber(list[i], where)) {
                prependPlace(where, QStringLiteral("[%1]").arg(i));
                return found;
            }
        }
        return std::nullopt;
    }
    case boost::json::kind::object:
        for (const auto &entry : value.get_object()) {
            if (const auto found = firstUnwritableNumber(entry.value(), where)) {
                prependPlace(where, QString::fromUtf8(entry.key().data(), static_cast<qsizetype>(entry.key().size())));
                return found;
            }
        }
        return std::nullopt;
    // Integers, strings, booleans and null can always be written.
    default:
        return std::nullopt;
    }
}

// where: the number's place in a JSON value; none for a number sent as text.
[[noreturn]] void refuseUnwritableNumber(double number, const std::optional<QString> &where)
{
    QString name;
    // NaN has to be tested first: it is not greater than zero and would otherwise be named
    // "-infini".
    if (std::isnan(number))
        name = QStringLiteral("NaN");
    else if (number > 0)
        name = QStringLiteral("+infini");
    else
        name = QStringLiteral("-infini");
    QString reason;
    if (!where)
        reason = QStringLiteral("nombre non représentable (%1)").arg(name);
    else if (where->isEmpty())
        reason = QStringLiteral("nombre non représentable en JSON (%1)").arg(name);
    else
        reason = QStringLiteral("nombre non représentable en JSON (%1) dans « %2 »").arg(name, *where);
    throw P4VApiException(QStringLiteral("Erreur API inattendue: ") + reason);
}

} // namespace

QByteArray p4vEncodeJson(const boost::json::value &value)
{
    // Boost.JSON would write NaN and Infinity as they are, which no JSON reader accepts.
    QString where;
    if (const auto number = firstUnwritableNumber(value, where))
        refuseUnwritableNumber(*number, where);
    // The number check has already run on the caller's own value, so the place in its message uses
    // the caller's keys.
    const std::string text = boost::json::serialize(P4VMobileApiClient::sanitizeForJson(value));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString p4vEncodeJsonForForm(const boost::json::value &value)
{
    return QString::fromUtf8(p4vEncodeJson(value));
}

// For numbers that are turned into text outside a JSON value: NaN and the infinities throw, any
// finite number passes.
void p4vCheckWritableNumber(double number)
{
    if (!std::isfinite(number))
        refuseUnwritableNumber(number, std::nullopt);
}

namespace p4v::detail {
namespace {

// What a wait is for. A reply that finishes ends the wait at any stage, since after an error the
// expected signal may never come.
enum class ReplyStage { Sent, Head, Chunk, Finished };

// A finished reply counts even without a status, so a failed connection ends the wait and its
// error is examined afterwards.
bool headArrived(QNetworkReply *reply)
{
    return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Resumes the coroutine when the reply reaches the stage, or when the limit passes. Everything it
// connects lives on the reply: a reply destroyed meanwhile (its client went away) never resumes
// a coroutine whose objects are gone.
class ReplyStageAwaiter {
public:
    ReplyStageAwaiter(QNetworkReply *reply, ReplyStage stage, std::chrono::milliseconds limit)
        : m_reply(reply), m_stage(stage), m_limit(limit)
    {
    }

    bool await_ready() const
    {
        // finished will not be emitted again, so suspending now would only end at the time limit.
        if (m_reply->isFinished())
            return true;
        // Bytes already buffered may bring no further readyRead, so they count at once.
        if (m_stage == ReplyStage::Chunk)
            return m_reply->bytesAvailable() > 0;
        // Sent is not tested here, so that stage suspends unless the reply has already finished.
        return m_stage == ReplyStage::Head && headArrived(m_reply);
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The lambdas capture this. That holds because the awaiter stays in the coroutine's frame
        // until the co_await ends, and resume disconnects them before that.
        m_handle = handle;
        m_connections.push_back(
            QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] { resume(false); }));
        if (m_stage == ReplyStage::Chunk) {
            m_connections.push_back(
                QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] { resume(false); }));
        } else if (m_stage != ReplyStage::Finished) {
            // Serves Sent as well as Head: a head that has arrived proves that the request went
            // out.
            m_connections.push_back(QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [this] {
                if (headArrived(m_reply))
                    resume(false);
            }));
        }
        if (m_stage == ReplyStage::Sent) {
            m_connections.push_back(
                QObject::connect(m_reply, &QNetworkReply::requestSent, m_reply, [this] { resume(false); }));
        }
        // As a child of the reply, the timer disappears with it and cannot fire for a reply that
        // is gone.
        m_timer = new QTimer(m_reply);
        m_timer->setSingleShot(true);
        m_connections.push_back(QObject::connect(m_timer, &QTimer::timeout, m_reply, [this] { resume(true); }));
        // A negative limit becomes zero. The timer then fires from the event loop, not inside this
        // call.
        m_timer->start(std::max<std::chrono::milliseconds>(m_limit, std::chrono::milliseconds(0)));
    }

    // True when the stage was reached in time.
    bool await_resume() const { return !m_timedOut; }

private:
    void resume(bool timedOut)
    {
        // The handle is cleared by the first signal, so a later one cannot resume the coroutine
        // twice.
        if (!m_handle)
            return;
        m_timedOut = timedOut;
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
        if (m_timer) {
            m_timer->stop();
            // This may be running inside the timer's own timeout signal, so it must not be deleted
            // on the spot.
            m_timer->deleteLater();
            m_timer = nullptr;
        }
        // Resuming can end the co_await and destroy this awaiter. The handle is therefore moved to
        // a local first, and no member may be touched after the call.
        auto handle = std::exchange(m_handle, {});
        handle.resume();
    }

    QNetworkReply *m_reply;
    ReplyStage m_stage;
    std::chrono::milliseconds m_limit;
    std::coroutine_handle<> m_handle;
    std::vector<QMetaObject::Connection> m_connections;
    QTimer *m_timer = nullptr;
    bool m_timedOut = false;
};

// Stops a reply that is still running and deletes it through the event loop, because the coroutine
// may have been resumed from one of the reply's own signals.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // Qt numbers content errors from 201 and server errors from 401, so a 404 arrives as 203 and a
    // 500 as 401. A 400 is reported as ProtocolInvalidOperationError, which lies outside both
    // ranges and is named separately.
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

TransportFailure failureOf(QNetworkReply *reply)
{
    const auto error = reply->error();
    // Qt's texts may quote the address; its query can hold the session token (event stream).
    QString text = reply->errorString();
    const QUrl url = reply->url();
    if (url.hasQuery()) {
        const QString bare = url.adjusted(QUrl::RemoveQuery).toString();
        // The error text may spell the address in several ways, so each form is replaced by the
        // address without its query. The query alone is then replaced too, in case it is quoted by
        // itself.
        for (const QString &form : {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())})
            text.replace(form, bare);
        text.replace(url.query(QUrl::FullyEncoded), QStringLiteral("…"));
        text.replace(url.query(QUrl::PrettyDecoded), QStringLiteral("…"));
    }
    // These errors are picked out by name before the number ranges below, which would otherwise
    // report the handshake, timeout and redirect-count errors as Socket.
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return {TransportKind::Tls, text};
    case QNetworkReply::TimeoutError:
        return {TransportKind::Timeout, text};
    case QNetworkReply::InsecureRedirectError:
        // A redirect to another origin, or from https to http: not followed, as if the
        // connection had failed.
        return {TransportKind::Socket, text};
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
        return {TransportKind::Protocol, text};
    default:
        break;
    }
    const int code = static_cast<int>(error);
    // 1 to 99 are Qt's network errors and 101 to 199 its proxy errors; both mean that the server
    // was not properly reached.
    if ((code >= 1 && code <= 99) || (code >= 101 && code <= 199))
        return {TransportKind::Socket, text};
    return {TransportKind::Unexpected, text};
}

} // namespace

QUrl parseRequestUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw TransportFailure{TransportKind::Unexpected, QStringLiteral("adresse invalide (%1)").arg(url.errorString())};
    const QString scheme = url.scheme().toLower();
    // The scheme and host tests give InvalidArgument, while an address that cannot be parsed gives
    // Unexpected, and the two are worded differently for the user. "http:/chemin" has a valid
    // scheme but no host and fails the next test.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw TransportFailure{TransportKind::InvalidArgument,
                               QStringLiteral("schéma d’adresse non pris en charge « %1 »").arg(url.scheme())};
    if (url.host().isEmpty())
        throw TransportFailure{TransportKind::InvalidArgument, QStringLiteral("adresse sans hôte")};
    return url;
}

void checkHeaderValue(const QString &value)
{
    for (const QChar c : value) {
        // A line break in a value would start a new header line. Tabs and other control characters
        // are refused too, as is anything beyond Latin-1: "é" (0xE9) passes, "€" (0x20AC) does
        // not.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0xFF)
            throw TransportFailure{TransportKind::Unexpected, QStringLiteral("valeur d’en-tête invalide")};
    }
}

QCoro::Task<HttpExchange> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray method,
                                   std::optional<QByteArray> body, ExchangeLimits limits)
{
    // Session headers and bodies must never follow a redirect to another server.
    if (!request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Known limit of Qt 6.4: when the connection closes after the request went out but before
    // any reply byte, Qt sends the request once more on a new connection, whatever the method,
    // and no request attribute turns that off. A write can then reach the server twice.
    QNetworkReply *raw = nullptr;
    // A GET with a body cannot use get and goes out as a custom request. Except for the plain GET,
    // a missing body is sent as an empty one.
    if (method == "GET" && !body)
        raw = nam->get(request);
    else if (method == "POST")
        raw = nam->post(request, body.value_or(QByteArray()));
    else
        raw = nam->sendCustomRequest(request, method, body.value_or(QByteArray()));
    // Owns the reply from here on, so every throw below also aborts and releases it.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // Started before the connection wait, so the time spent connecting counts in the shared budget
    // below.
    QElapsedTimer clock;
    clock.start();
    // The connection: until the request has been written (TLS handshake included).
    if (!co_await ReplyStageAwaiter(raw, ReplyStage::Sent, limits.connect)) {
        // Running out of time here is reported as a failed connection (Socket); the later waits
        // report Timeout.
        raw->abort();
        throw TransportFailure{TransportKind::Socket, QStringLiteral("délai de connexion dépassé")};
    }
    if (!co_await ReplyStageAwaiter(raw, ReplyStage::Head, limits.head)) {
        raw->abort();
        throw TransportFailure{TransportKind::Timeout, QStringLiteral("délai de réponse dépassé")};
    }
    const auto tooLarge = [raw] {
        raw->abort();
        return TransportFailure{TransportKind::TooLarge, QStringLiteral("réponse trop volumineuse")};
    };
    // Refuses an oversized body before reading it. The length may be absent, so the loop applies
    // the cap again to what really arrives.
    const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > limits.maxBodyBytes)
        throw tooLarge();
    auto bodyLimit = limits.body;
    // The body gets what connection and head left of the head limit: with 30 s allowed and 12 s
    // used, 18 s remain. The result can be negative, which the loop turns into zero.
    if (limits.sharedBudget)
        bodyLimit = limits.head - std::chrono::milliseconds(clock.elapsed());
    // Read as it arrives, so that a body past the cap is never held whole.
    QElapsedTimer bodyClock;
    bodyClock.start();
    QByteArray bytes;
    for (;;) {
        // Compares with the room left, before reading: with a cap of 1000 and 700 bytes held, 400
        // waiting bytes exceed the remaining 300.
        if (raw->bytesAvailable() > limits.maxBodyBytes - bytes.size())
            throw tooLarge();
        // Reading comes before the finished test, so the last bytes of a completed reply are not
        // lost.
        bytes += raw->readAll();
        if (raw->isFinished())
            break;
        // Past the limit the wait still looks at what already arrived, with no time left.
        const auto left = std::max(bodyLimit - std::chrono::milliseconds(bodyClock.elapsed()), std::chrono::milliseconds(0));
        if (!co_await ReplyStageAwaiter(raw, ReplyStage::Chunk, left)) {
            raw->abort();
            throw TransportFailure{TransportKind::Timeout, QStringLiteral("délai de lecture dépassé")};
        }
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports statuses such as 404 as errors; with a status present these go back to the
    // caller. A connection cut in the middle of the body still throws, even if a 200 had arrived.
    if (raw->error() != QNetworkReply::NoError && !(isHttpStatusError(raw->error()) && status.isValid()))
        throw failureOf(raw);
    if (!status.isValid())
        throw TransportFailure{TransportKind::Protocol, QStringLiteral("réponse sans statut HTTP")};
    QString text;
    bool malformed = false;
    if (!bytes.isEmpty()) {
        text = QString::fromUtf8(bytes);
        // Invalid bytes are already replaced in text, so the flag is the only trace of them left
        // for the caller.
        malformed = !bytes.isValidUtf8();
    }
    HttpExchange exchange{status.toInt(), std::move(text), malformed};
    co_return exchange;
}

// Must be called from inside a catch block: the bare throw needs a current exception, and without
// one the program terminates. A P4VApiException passes unchanged and keeps its status and code.
void rethrowAsApiException(const QString &unexpectedPrefix, bool formUriFlavour)
{
    try {
        throw;
    } catch (const P4VApiException &) {
        throw;
    } catch (const TransportFailure &failure) {
        throw mapTransportFailure(failure, formUriFlavour);
    } catch (const std::exception &error) {
        throw P4VApiException(unexpectedPrefix + QString::fromUtf8(error.what()));
    }
}

P4VApiException mapTransportFailure(const TransportFailure &failure, bool formUriFlavour)
{
    switch (failure.kind) {
    case TransportKind::Socket:
        return P4VApiException(QStringLiteral("Connexion API impossible."));
    case TransportKind::Tls:
        return P4VApiException(QStringLiteral("Connexion SSL/TLS impossible."));
    case TransportKind::Timeout:
        return P4VApiException(QStringLiteral("API hors délai."));
    case TransportKind::Protocol:
        return P4VApiException(QStringLiteral("Erreur HTTP: ") + failure.text);
    case TransportKind::InvalidArgument:
        return P4VApiException(QStringLiteral("Erreur requête API: ") + failure.text);
    case TransportKind::TooLarge:
        return P4VApiException(QStringLiteral("Réponse du serveur trop volumineuse."));
    // Leaves the switch for the last return, where formUriFlavour chooses between the two
    // prefixes.
    case TransportKind::Unexpected:
        break;
    }
    return P4VApiException((formUriFlavour ? QStringLiteral("Erreur requête API: ") : QStringLiteral("Erreur API inattendue: "))
                           + failure.text);
}

boost::json::value decodeReplyBody(const QString &body)
{
    // A blank body counts as an empty object, so a success reply without content passes
    // checkEnvelope.
    if (p4vTrim(body).isEmpty())
        return boost::json::object();
    const QByteArray bytes = body.toUtf8();
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(boost::json::string_view(bytes.constData(), bytes.size()), error);
    if (error) {
        boost::json::object map;
        // Text that is not JSON becomes the message, so a 502 with the body "Bad Gateway" shows
        // these words as the error.
        map["message"] = boost::json::string_view(bytes.constData(), bytes.size());
        return map;
    }
    return value;
}

void checkEnvelope(int status, const boost::json::value &data, bool readCode)
{
    const boost::json::object &map = asMapStatic(data);
    static const boost::json::value null;
    // The explicit return type keeps this a reference; a missing key refers to the static null.
    const auto member = [&](const char *key) -> const boost::json::value & {
        const auto *found = map.if_contains(key);
        return found ? *found : null;
    };
    const QString code = readCode ? p4vString(member("status")) : QString();
    if (status >= 200 && status <= 299) {
        // Within 200 to 299 only an explicit false in "ok" is an error. A missing "ok", or one
        // that is not a boolean, counts as success.
        const auto &ok = member("ok");
        if (ok.is_bool() && !ok.get_bool())
            throw P4VApiException(p4vString(member("message"), QStringLiteral("Erreur API")), status, code);
        return;
    }
    // Every status outside 200 to 299 throws, redirects included. With no usable message, a 503
    // gives "Erreur API HTTP 503".
    throw P4VApiException(p4vString(member("message"), QStringLiteral("Erreur API HTTP %1").arg(status)), status, code);
}

} // namespace p4v::detail
