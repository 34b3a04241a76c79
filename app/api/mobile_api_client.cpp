/*
 * Works out which server the client talks to and carries its HTTP calls. The address comes from
 * the command line, a process-wide override or the built-in default, and is fixed in the client at
 * construction. A call then builds its request, waits in sendHttp, decodes the reply and checks
 * the envelope; failures on the way are turned into P4VApiException by one handler at the end. The
 * text helpers replace unpaired surrogates before anything is written as JSON. The token and
 * limits are client state, read when a call starts.
 */
#include "api/mobile_api_client.h"

#include <tuple>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

#include "api/pending_attempt.h"
#include "core/readers.h"

using namespace p4v::detail;

namespace {

const QString kApiPath = QStringLiteral("/admin/mobile_api");

// Removes a whole run of slashes at the end, so a path that starts with a slash can be appended
// directly.
QString stripTrailingSlashes(QString text)
{
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    return text.remove(trailing);
}

// A server named without a path gets the JSON interface's path.
QString apiBaseFromServer(const QString &text)
{
    // Slashes go before the path test: a server typed with a lone "/" then has an empty path and
    // gets the interface path. A bare name without a scheme has no host for QUrl and is returned
    // unchanged.
    const QString base = stripTrailingSlashes(p4vTrim(text));
    const QUrl url(base);
    if (url.isValid() && !url.host().isEmpty() && url.path().isEmpty())
        return base + kApiPath;
    return base;
}

// One value for the whole process, created on first use; empty means that no override is set.
QString &defaultBaseOverride()
{
    static QString value;
    return value;
}

} // namespace

// Accepts "--x=a" and "--x a" and keeps repeats in order: "--x=a --x b" gives "a", "b". An option
// at the very end gives an empty text.
QStringList p4vCommandLineValues(const QStringList &arguments, const QString &option)
{
    QStringList values;
    // The separate form also advances i, so the value is not examined again as an option, even if
    // it starts with dashes.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(option + QLatin1Char('=')))
            values << argument.mid(option.size() + 1);
        else if (argument == option)
            values << (i + 1 < arguments.size() ? arguments.at(++i) : QString());
    }
    return values;
}

// The first value that is not blank after trimming wins. A lone "/" also ends up empty and is
// skipped.
std::optional<QString> p4vGivenApiBaseUrl(const QStringList &arguments)
{
    for (const QString &given : p4vCommandLineValues(arguments, QStringLiteral("--api-base-url"))) {
        const QString value = apiBaseFromServer(given);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

QString p4vApiBaseUrlFromArguments(const QStringList &arguments)
{
    return p4vGivenApiBaseUrl(arguments).value_or(apiBaseFromServer(p4vDefaultApiBaseUrl()));
}

// Compares scheme, host, port and path; query, fragment and user name play no part. A trailing
// slash makes no difference.
bool p4vSameApiBase(const QString &first, const QString &second)
{
    const auto parts = [](const QString &text) {
        const QUrl url(p4vTrim(text));
        const QString scheme = url.scheme().toLower();
        // Fills in the port where none is written, so an https address without a port equals the
        // same one with 443. Other schemes get -1.
        const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
        return std::tuple(url.isValid() && !url.host().isEmpty(), scheme, url.host().toLower(), url.port(defaultPort),
                          stripTrailingSlashes(url.path()));
    };
    const auto a = parts(first);
    // An address without a host names no server, not even the same one.
    return std::get<0>(a) && a == parts(second);
}

// Returns the first unusable value exactly as typed. That value may be an empty text, so callers
// must test the optional and not the string.
std::optional<QString> p4vRejectedApiBaseUrl(const QStringList &arguments)
{
    for (const QString &given : p4vCommandLineValues(arguments, QStringLiteral("--api-base-url"))) {
        // Checked as given, before a path is added, and in strict mode, because QUrl's default
        // tolerant mode would repair some mistakes.
        const QUrl url(p4vTrim(given), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty())
            return given;
    }
    return std::nullopt;
}

// An explicit base loses just its trailing slashes; the interface path is not added, so the caller
// has to include it.
P4VMobileApiClient::P4VMobileApiClient(std::optional<QString> baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(stripTrailingSlashes(baseUrl ? *baseUrl : defaultBaseUrl()))
    , m_http(new QNetworkAccessManager(this))
{
    // Requests that choose no policy of their own stay on their origin.
    m_http->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

// The socket is closed here, while the members and child objects still exist; QObject deletes the
// children later.
P4VMobileApiClient::~P4VMobileApiClient()
{
    closeOrdersWs();
}

QString P4VMobileApiClient::defaultBaseUrl()
{
    const QString &chosen = defaultBaseOverride();
    return chosen.isEmpty() ? apiBaseFromServer(p4vDefaultApiBaseUrl()) : chosen;
}

// Affects clients constructed afterwards, since a client copies its base. A blank text clears the
// override and brings back the built-in default. No interface path is added here.
void P4VMobileApiClient::setDefaultBaseUrl(const QString &baseUrl)
{
    defaultBaseOverride() = stripTrailingSlashes(p4vTrim(baseUrl));
    // Root-relative picture addresses from this server live on this server.
    p4vSetImageBaseUrl(defaultBaseOverride());
}

void P4VMobileApiClient::setLimits(const P4VApiLimits &limits)
{
    m_limits = limits;
    // The timer may not exist yet. If it is running, the new interval restarts its countdown;
    // exchanges already under way keep the limits they were given.
    if (m_ordersKeepAlive)
        m_ordersKeepAlive->setInterval(m_limits.ordersKeepAlive);
}

ExchangeLimits P4VMobileApiClient::exchangeLimits(std::optional<std::chrono::milliseconds> requestTimeout) const
{
    const auto limit = requestTimeout.value_or(m_limits.request);
    // Values go in by position, so they must follow the field order of ExchangeLimits. Head and
    // body each get the full limit: with 20 s, a slow reply may take 20 s for its head and another
    // 20 s for its body.
    return ExchangeLimits{m_limits.connect, limit, limit, false, m_limits.replyBytes};
}

ExchangeLimits P4VMobileApiClient::exchangeLimits() const
{
    return exchangeLimits(std::nullopt);
}

void P4VMobileApiClient::setAuthHeaders(QNetworkRequest &request) const
{
    // Checked before the token is put into either header; a failure surfaces through the handler
    // of request.
    checkHeaderValue(m_token);
    const QByteArray token = m_token.toLatin1();
    request.setRawHeader("authorization", "Bearer " + token);
    request.setRawHeader("X-Mobile-Token", token);
}

// Static and given a QPointer, so it can be called after a wait even when the client has been
// destroyed; the caller must have taken the pointer before waiting.
void P4VMobileApiClient::throwIfGone(const QPointer<P4VMobileApiClient> &self)
{
    if (!self)
        throw P4VApiException(QStringLiteral("Session API absente."));
}

// Arguments are taken by value because the coroutine frame has to own them across the wait.
QCoro::Task<P4VApiCallResult> P4VMobileApiClient::request(QString method, QString pathAndQuery,
                                                          P4VRequestOptions options)
{
    try {
        // Built inside the try, so a bad address ends as an API exception like any other failure.
        // pathAndQuery must bring its own leading slash.
        QNetworkRequest request(parseRequestUrl(m_baseUrl + pathAndQuery));
        request.setRawHeader("accept", "application/json");
        request.setRawHeader("X-P4V-Client", "desktop");
        if (options.requiresAuth) {
            // Without a token the call ends here and nothing is sent.
            if (m_token.isEmpty())
                throw P4VApiException(QStringLiteral("Session API absente."));
            setAuthHeaders(request);
        }
        std::optional<QByteArray> body;
        // A raw body wins over a JSON body when both are set; with neither, the request has no
        // body.
        if (options.requestBodyRaw) {
            checkHeaderValue(options.contentTypeOverride);
            request.setHeader(QNetworkRequest::ContentTypeHeader, options.contentTypeOverride);
            body = options.requestBodyRaw->toUtf8();
        } else if (options.body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
            body = p4vEncodeJson(*options.body);
        }
        // A client passed in the options is borrowed and has to live until the exchange ends.
        QNetworkAccessManager *nam = options.requestClient ? options.requestClient : m_http;
        // No member is used after this wait. Code added below that needs one must first make sure
        // the client still exists.
        const HttpExchange reply
            = co_await sendHttp(nam, request, method.toUtf8(), std::move(body), exchangeLimits(options.requestTimeout));
        // Decoded before the status is judged, because the envelope check needs the data of error
        // replies too.
        boost::json::value data = decodeReplyBody(reply.body);
        checkEnvelope(reply.status, data, true);
        // The data is moved out, so this must stay after the check that reads it.
        P4VApiCallResult result{std::move(data)};
        co_return result;
    } catch (...) {
        rethrowAsApiException();
    }
}

// Delegates to request, which adds the token and converts failures, so no handler is needed here.
QCoro::Task<P4VApiCallResult> P4VMobileApiClient::requestForm(P4VForm form, QString path,
                                                              QNetworkAccessManager *requestClient)
{
    P4VRequestOptions options;
    options.contentTypeOverride = QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8");
    options.requestBodyRaw = p4vEncodeForm(form);
    options.requestClient = requestClient;
    options.requiresAuth = true;
    co_return co_await request(QStringLiteral("POST"), path, std::move(options));
}

// Posts to a complete address instead of the client's base and sends no token. Failures use the
// form-to-address wording.
QCoro::Task<P4VApiCallResult> P4VMobileApiClient::requestFormUri(P4VForm form, QUrl uri)
{
    try {
        // Goes back through text so that this address passes the same checks as the others.
        QNetworkRequest request(parseRequestUrl(uri.toString(QUrl::FullyEncoded)));
        request.setRawHeader("accept", "application/json");
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        const HttpExchange reply
            = co_await sendHttp(m_http, request, QByteArrayLiteral("POST"), p4vEncodeForm(form).toUtf8(), exchangeLimits());
        boost::json::value data = decodeReplyBody(reply.body);
        checkEnvelope(reply.status, data, false);
        P4VApiCallResult result{std::move(data)};
        co_return result;
    } catch (...) {
        rethrowAsApiException(QStringLiteral("Erreur requête API: "), true);
    }
}

// Bytes that are not valid UTF-8 become replacement characters instead of causing a failure.
QString P4VMobileApiClient::readResponseBody(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
}

// Keeps the length: each unpaired surrogate is replaced by one U+FFFD, so "a", a lone high half,
// "b" stays three units. Valid pairs are untouched.
QString P4VMobileApiClient::sanitizeUtf16(const QString &text)
{
    QString out = text;
    const qsizetype size = out.size();
    // data() detaches the copy, so the writes below don't reach the caller's text.
    QChar *units = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = units[i];
        if (unit.isHighSurrogate()) {
            if (i + 1 < size && units[i + 1].isLowSurrogate())
                ++i;
            else
                units[i] = QChar(QChar::ReplacementCharacter);
        } else if (unit.isLowSurrogate()) {
            // Reached just for a low half without a high one before it, as the loop steps over the
            // second half of a valid pair.
            units[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

// Builds a new tree by recursion, as deep as the value is nested, and leaves the input unchanged.
// Array and key order are kept; numbers, booleans and null are copied.
boost::json::value P4VMobileApiClient::sanitizeForJson(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::string: {
        const auto &text = value.get_string();
        return jsonText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    case boost::json::kind::array: {
        boost::json::array out;
        out.reserve(value.get_array().size());
        for (const auto &item : value.get_array())
            out.push_back(sanitizeForJson(item));
        return out;
    }
    case boost::json::kind::object: {
        boost::json::object out;
        out.reserve(value.get_object().size());
        for (const auto &entry : value.get_object())
            out.insert_or_assign(entry.key(), sanitizeForJson(entry.value()));
        return out;
    }
    default:
        return value;
    }
}

boost::json::string P4VMobileApiClient::jsonText(const QString &text)
{
    // Cleaned before the conversion, so the bytes are valid UTF-8. The length is passed explicitly
    // below, which keeps embedded zero characters.
    const QByteArray bytes = sanitizeUtf16(text).toUtf8();
    return boost::json::string(boost::json::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Returns a copy; anything but an object gives an empty one.
boost::json::object P4VMobileApiClient::asMap(const boost::json::value &value)
{
    return value.is_object() ? value.get_object() : boost::json::object();
}

QString P4VMobileApiClient::adminWebViewUrl() const
{
    if (m_token.isEmpty())
        throw P4VApiException(QStringLiteral("Session API absente."));
    const QUrl base(m_baseUrl);
    // Drops the interface path from the base and keeps scheme, host and port, because the page
    // lives elsewhere on the same server.
    const QString origin
        = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
              .toString(QUrl::FullyEncoded);
    // Encoding keeps a character such as "&" in the token from splitting the query. The
    // millisecond time makes addresses built at different moments differ, so a cache keyed by
    // address does not match an earlier one.
    return origin + QStringLiteral("/admin/integrations.php?app=1&token=") + p4vEncodeQueryComponent(m_token)
        + QStringLiteral("&_ts=") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

void P4VMobileApiClient::setPrintChannel(long long channel)
{
    // The normalised number is stored, so readers of the member don't see the raw argument.
    m_printChannel = p4vNormalizePrintChannel(channel);
}
