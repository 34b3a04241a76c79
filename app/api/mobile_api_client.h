#pragma once
// P4VMobileApiClient: the one client of the vendor server. Every server call of the application
// is a method of this class; the endpoint groups each live in their own source file
// (mobile_api_client_<group>.cpp) and declare their methods in their section below.
//
// The request pipelines (request, requestForm, requestFormUri) and the text helpers are public
// so that every endpoint group, and the few screens that call the admin route directly, can use
// them; screens otherwise call endpoint methods only. All methods run on the UI thread; a
// failure is thrown as P4VApiException.

#include <chrono>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "api/api_exception.h"
#include "api/app_config.h"
#include "api/http_exchange.h"
#include "api/mobile_session.h"
#include "api/print_channel.h"
#include "api/realtime_events.h"

class QNetworkAccessManager;
class QTimer;
class QWebSocket;
class P4VPendingAttempt;

// Every value given to option on the program's command line ("--option=value" or "--option"
// followed by the value), in order; the option as last argument gives an empty value.
QStringList p4vCommandLineValues(const QStringList &arguments, const QString &option);
// The base URL chosen with --api-base-url=… (or "--api-base-url" followed by the value) in the
// program's arguments, else the build's default; normalised like the client's own base.
QString p4vApiBaseUrlFromArguments(const QStringList &arguments);
// The same from the command line only: none when no usable --api-base-url is given.
std::optional<QString> p4vGivenApiBaseUrl(const QStringList &arguments);
// Whether two JSON bases name the same server: scheme, host, port (the scheme's own when left
// out) and path without trailing slashes; query and fragment do not count.
bool p4vSameApiBase(const QString &first, const QString &second);
// The first --api-base-url value that is not an absolute http(s) address with a host (empty,
// missing, a bare word, another scheme), as given; none when every such option is usable. The
// program refuses to start with it rather than fall back to another server.
std::optional<QString> p4vRejectedApiBaseUrl(const QStringList &arguments);

struct P4VApiCallResult {
    boost::json::value data; // an empty map for a blank body, {"message": text} for text
};

// Time and size limits of the client. Members so that tests can shorten them.
struct P4VApiLimits {
    std::chrono::milliseconds connect{12000};          // TCP and TLS, until the request is written
    std::chrono::milliseconds request{20000};          // response head, then body, each
    std::chrono::milliseconds ordersSocketConnect{12000};
    std::chrono::milliseconds ordersSocketPing{20000}; // ping frames; a missed pong closes the socket
    std::chrono::milliseconds ordersKeepAlive{6000};   // "ping" events while the socket is open
    std::chrono::milliseconds eventStreamMargin{10000}; // read limit of the long poll: wait + margin
    std::chrono::milliseconds establishmentWatchSilence{50000};
    std::chrono::milliseconds eventWaitSecond{1000};   // length of one second of an event wait
    qint64 replyBytes = qint64(32) << 20;              // a JSON or text reply
    qint64 csvExportBytes = qint64(256) << 20;         // the accounting export, kept on disk
    qint64 socketMessageBytes = qint64(16) << 20;      // one WebSocket message
};

struct P4VRequestOptions {
    std::optional<boost::json::value> body;   // sent as JSON after sanitizeForJson
    QString contentTypeOverride;              // content type of requestBodyRaw
    std::optional<QString> requestBodyRaw;    // a ready body, sent as UTF-8
    QNetworkAccessManager *requestClient = nullptr; // replaces the shared HTTP client once
    std::optional<std::chrono::milliseconds> requestTimeout; // head and body each; default limits().request
    bool requiresAuth = true;
};

struct P4VRegistrationForm {
    QString multiRestaurantCode;
    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    QString password;
    QString companyName;
    QString address;
    QString zip;
    QString city;
    QString country;
    QString siret;
    QString vat;
    bool cguAccepted = false;
};

class P4VMobileApiClient : public QObject {
    Q_OBJECT
public:
    // baseUrl: the JSON base ("…/admin/mobile_api"); none gives defaultBaseUrl(). Trailing
    // slashes are removed.
    explicit P4VMobileApiClient(std::optional<QString> baseUrl = std::nullopt, QObject *parent = nullptr);
    // Closes the orders WebSocket and its keep-alive timer.
    ~P4VMobileApiClient() override;

    // The base of clients built without one: the build's server, or what the entry set from the
    // command line.
    static QString defaultBaseUrl();
    static void setDefaultBaseUrl(const QString &baseUrl);

    QString baseUrl() const { return m_baseUrl; }
    bool hasToken() const { return !m_token.isEmpty(); }
    // The session token, empty when signed out. Pages that hand it to a server page put it in the
    // page's address; never log it.
    QString token() const { return m_token; }
    int entreprise() const { return m_entreprise; }
    int printChannel() const { return m_printChannel; }
    const P4VApiLimits &limits() const { return m_limits; }
    void setLimits(const P4VApiLimits &limits);
    QNetworkAccessManager *http() const { return m_http; }

    // The print relay the home shell attaches (and detaches with nullptr). The session setters
    // close it and drop it.
    std::shared_ptr<P4VPrintRelay> printRelay() const { return m_printRelay; }
    void setPrintRelay(std::shared_ptr<P4VPrintRelay> relay) { m_printRelay = std::move(relay); }

    // ---- Request pipelines and text helpers ---------------------------------------------
    // Overloads rather than braced default arguments: g++ 12 destroys a default argument built
    // inside a caller's co_await twice. The short forms are plain functions that forward.
    QCoro::Task<P4VApiCallResult> request(QString method, QString pathAndQuery, P4VRequestOptions options);
    QCoro::Task<P4VApiCallResult> request(QString method, QString pathAndQuery)
    {
        return request(std::move(method), std::move(pathAndQuery), P4VRequestOptions());
    }
    QCoro::Task<P4VApiCallResult> requestForm(P4VForm form, QString path, QNetworkAccessManager *requestClient = nullptr);
    // POST of a form to an absolute address, without session headers.
    QCoro::Task<P4VApiCallResult> requestFormUri(P4VForm form, QUrl uri);
    // Lenient UTF-8: malformed sequences become U+FFFD; the declared charset is not consulted.
    static QString readResponseBody(const QByteArray &bytes);
    static QString sanitizeUtf16(const QString &text);
    // Strings re-read as lenient UTF-8 (no unpaired surrogate survives), lists and maps cleaned
    // recursively, other values unchanged. Build outgoing text with jsonText() so that unpaired
    // surrogates become U+FFFD before UTF-8 encoding.
    static boost::json::value sanitizeForJson(const boost::json::value &value);
    static boost::json::string jsonText(const QString &text);
    static boost::json::object asMap(const boost::json::value &value);
    // Back-office integrations page for the embedded web view (carries the token in its query).
    QString adminWebViewUrl() const;

    // ---- Session state ------------------------------------------------------------------
    void restoreToken(const QString &token);
    void setEntreprise(int entreprise);
    void clearToken();
    void setPrintChannel(long long channel);
    static P4VMobileSession sessionFromAuthPayload(const boost::json::value &payload);

    // ---- Session, account and establishment endpoints -----------------------------------
    QCoro::Task<P4VMobileSession> login(QString email, QString password);
    QCoro::Task<P4VMobileSession> refreshSession();
    QCoro::Task<> revokeSession();
    QCoro::Task<std::optional<P4VMobileSession>> verifyUnlockCode(QString code);
    QCoro::Task<P4VMobileAppConfig> fetchAppConfig();
    QCoro::Task<std::optional<P4VAppUpdate>> fetchAppUpdate();
    // Encoded query items describing the application build; always empty on the desktop.
    QCoro::Task<QStringList> appBuildQuery();
    QCoro::Task<QString> requestPasswordReset(QString email);
    QCoro::Task<boost::json::object> checkRegistrationEmail(QString email, QString code);
    QCoro::Task<P4VMobileSession> registerAccount(P4VRegistrationForm form);
    QCoro::Task<boost::json::object> fetchEstablishments(bool picker = false, bool summary = false);
    QCoro::Task<P4VMobileSession> switchEstablishment(int entreprise);
    QCoro::Task<> verifyEstablishmentEmail(std::optional<QString> code);
    QCoro::Task<> verifyEstablishmentEmail();
    QCoro::Task<boost::json::object> generateEstablishmentCode();
    QCoro::Task<P4VStartPrompts> dismissStartPrompt(QString key);
    // The sign-up address: the base URL's scheme, host and port with the path /admin/register.php.
    QUrl registrationUrl() const;

    // ---- Order event channel ------------------------------------------------------------
    // One event since the cursor: the event-stream long poll first, the orders WebSocket when
    // that fails for any reason but 401/403.
    QCoro::Task<P4VRealtimeEvent> waitForOrdersEvent(QString cursor, int timeoutSeconds);
    QCoro::Task<P4VRealtimeEvent> waitForOrdersEventViaSse(QString cursor, int timeoutSeconds);
    QCoro::Task<P4VRealtimeEvent> waitForOrdersEventViaWebSocket(QString cursor, int timeoutSeconds);
    QCoro::Task<> ensureOrdersWsConnected(QString cursor);
    QUrl buildOrdersWsUri(const QString &cursor, int entreprise, bool withItems = true) const;
    void closeOrdersWs();
    bool hasOrdersSocket() const { return m_ordersSocket != nullptr; }
    // A new watch for one listener; its work starts with start().
    std::unique_ptr<P4VEstablishmentWatch> watchEstablishmentChanges(int entreprise) const;

    // ---- Admin AJAX and hygiene routes --------------------------------------------------
    QCoro::Task<boost::json::object> requestAdminAjax(QString handler, QString method, P4VForm query, P4VForm form);
    QCoro::Task<boost::json::object> requestAdminAjax(QString handler, QString method, P4VForm query)
    {
        return requestAdminAjax(std::move(handler), std::move(method), std::move(query), P4VForm());
    }
    QCoro::Task<boost::json::object> requestAdminAjax(QString handler, QString method)
    {
        return requestAdminAjax(std::move(handler), std::move(method), P4VForm(), P4VForm());
    }
    QCoro::Task<boost::json::object> adminAjaxGet(QString handler, P4VForm query);
    QCoro::Task<boost::json::object> adminAjaxGet(QString handler) { return adminAjaxGet(std::move(handler), P4VForm()); }
    QCoro::Task<boost::json::object> adminAjaxPost(QString handler, P4VForm form);
    QCoro::Task<boost::json::object> requestAdminAjaxWithHygieneFallback(QString handler, QString method,
                                                                         P4VForm query, P4VForm form);
    QCoro::Task<boost::json::object> requestAdminAjaxWithHygieneFallback(QString handler, QString method,
                                                                         P4VForm query)
    {
        return requestAdminAjaxWithHygieneFallback(std::move(handler), std::move(method), std::move(query), P4VForm());
    }
    QCoro::Task<boost::json::object> requestAdminAjaxWithHygieneFallback(QString handler, QString method)
    {
        return requestAdminAjaxWithHygieneFallback(std::move(handler), std::move(method), P4VForm(), P4VForm());
    }
    QCoro::Task<boost::json::object> requestSharedHygieneAjax(QString handler, P4VForm form, QString method,
                                                              P4VForm query);
    static bool isRetryableAdminAjaxError(const P4VApiException &error);
    // Never fails: a failed priming is tried again by the next admin call.
    QCoro::Task<> ensureAdminWebSession();
    bool adminWebSessionReady() const { return m_adminWebSessionReady; }

    // ---- Endpoint groups ----------------------------------------------------------------
    // Each group declares its methods in a fragment of its own (methods/<group>.inc) and
    // defines them in mobile_api_client_<group>.cpp.
#include "api/methods/orders.inc"
#include "api/methods/print.inc"
#include "api/methods/backoffice_a.inc"
#include "api/methods/backoffice_b.inc"

Q_SIGNALS:
    // Every event of the orders WebSocket and every keep-alive beat, to every listener.
    void realtimeEvent(const P4VRealtimeEvent &event);

private:
    // After a wait that is not the client's own HTTP exchange (the keyring, a printer, another
    // caller's attempt), the client's last owner may have let it go: fails with "Session API
    // absente." when it is gone.
    static void throwIfGone(const QPointer<P4VMobileApiClient> &self);
    void forgetAdminWebSession();
    void setAuthHeaders(QNetworkRequest &request) const;
    p4v::detail::ExchangeLimits exchangeLimits(std::optional<std::chrono::milliseconds> requestTimeout) const;
    p4v::detail::ExchangeLimits exchangeLimits() const;
    void onOrdersSocketMessage(const QString &frame);
    void adoptSessionState(const P4VMobileSession &session, bool resetConnections);

    QString m_baseUrl;
    QString m_token; // empty: none
    int m_entreprise = 0;
    QNetworkAccessManager *m_http = nullptr;
    QWebSocket *m_ordersSocket = nullptr;
    std::shared_ptr<P4VPendingAttempt> m_ordersSocketConnecting;
    int m_ordersSocketEntreprise = 0;
    int m_printChannel = 1;
    std::shared_ptr<P4VPrintRelay> m_printRelay;
    QTimer *m_ordersKeepAlive = nullptr;
    bool m_adminWebSessionReady = false;
    std::shared_ptr<P4VPendingAttempt> m_adminWebSessionPending;
    P4VApiLimits m_limits;
    // The delivery quote of the last created order and that order's id.
    std::int64_t m_createdOrderQuoteId = 0;
    boost::json::object m_createdOrderQuote;
};
