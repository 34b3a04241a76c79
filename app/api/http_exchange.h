#pragma once
// The transport under every pipeline of the client: one HTTP exchange with its three separate
// limits, the failure kinds the pipelines turn into French sentences, and the shared encoders.

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>
#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include "api/api_exception.h"

class QNetworkAccessManager;

// A urlencoded form or query: pairs in the order they are sent.
using P4VForm = std::vector<std::pair<QString, QString>>;

// Percent-encodes one query or form component: UTF-8; letters, digits and - _ . ! ~ * ' ( )
// kept; a space becomes "+". Unpaired surrogates are replaced first.
QString p4vEncodeQueryComponent(const QString &text);
// The same for a URI component placed in a path or sent to services that read "+" as itself:
// a space becomes "%20", a slash "%2F"; letters, digits and - _ . ! ~ * ' ( ) kept.
QString p4vEncodeUriComponent(const QString &text);
// key=value pairs joined by "&", every key and value cleaned of unpaired surrogates.
QString p4vEncodeForm(const P4VForm &form);
// The UTF-8 JSON text of a value sent to the server, texts cleaned of unpaired surrogates. A
// number JSON has no text for (NaN, ±infinity) throws P4VApiException("Erreur API inattendue: …"),
// so that nothing is sent.
QByteArray p4vEncodeJson(const boost::json::value &value);
// The same text as a form or query value.
QString p4vEncodeJsonForForm(const boost::json::value &value);
// Throws that same failure for a number sent as text that has no decimal form (NaN, ±infinity).
void p4vCheckWritableNumber(double number);

namespace p4v::detail {

enum class TransportKind { Socket, Tls, Timeout, Protocol, InvalidArgument, Unexpected, TooLarge };

struct TransportFailure {
    TransportKind kind;
    QString text;
};

struct ExchangeLimits {
    std::chrono::milliseconds connect{12000};
    std::chrono::milliseconds head{20000};
    std::chrono::milliseconds body{20000};
    // Head and body share one budget of `head` (the event stream's overall read limit).
    bool sharedBudget = false;
    // A longer body is not read: it fails as TooLarge.
    qint64 maxBodyBytes = qint64(32) << 20;
};

struct HttpExchange {
    int status = 0;
    QString body;
    // The body's bytes were not valid UTF-8 (body then holds replacement characters).
    bool malformedUtf8 = false;
};

// An absolute http(s) address with a host; throws TransportFailure otherwise.
QUrl parseRequestUrl(const QString &text);
// Header values must not carry line breaks or other control characters.
void checkHeaderValue(const QString &value);

// Sends the request and reads the whole body (lenient UTF-8). Throws TransportFailure for
// anything that is not an HTTP reply. Any status is returned as is. Redirects are followed only
// within the request's origin (scheme, host, port), unless the request chose another policy;
// any other redirect fails like a lost connection.
QCoro::Task<HttpExchange> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray method,
                                   std::optional<QByteArray> body, ExchangeLimits limits);

// The French sentence of a transport failure. In the form-to-address flavour every kind past the
// first five reads "Erreur requête API: …", except a reply too large, which keeps its sentence.
P4VApiException mapTransportFailure(const TransportFailure &failure, bool formUriFlavour = false);

// Called from a catch (...) handler of a server call: a P4VApiException goes on as it is, a
// transport failure becomes its French sentence, any other std::exception reads
// "<unexpectedPrefix><what>"; anything else goes on unchanged.
[[noreturn]] void rethrowAsApiException(const QString &unexpectedPrefix = QStringLiteral("Erreur API inattendue: "),
                                        bool formUriFlavour = false);

// Blank → empty map; JSON → its value; anything else → {"message": text}.
boost::json::value decodeReplyBody(const QString &body);
// Throws for a 2xx envelope whose ok is false and for any other status.
void checkEnvelope(int status, const boost::json::value &data, bool readCode);

} // namespace p4v::detail
