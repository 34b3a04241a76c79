/*
 * Checks the two addresses the server hands out for a call screen and makes them absolute on the
 * client's own server. Each must be a relative reference with a fixed path, and their queries must
 * agree on the screen key. The first failed check throws the same exception, so a result is never
 * partly filled.
 */
#include "api/public_call_screen.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "api/api_exception.h"
#include "core/readers.h"

namespace {

[[noreturn]] void unavailable()
{
    throw P4VApiException(QStringLiteral("Écran d’appel indisponible."));
}

// A relative reference (no scheme, no host, no user part) with exactly this path.
QUrl relativeWithPath(const boost::json::value *value, const QString &path)
{
    if (!value || !value->is_string())
        unavailable();
    const QUrl url(p4vString(*value), QUrl::StrictMode);
    // The host test catches "//other/ecran-appel", which has no scheme yet names another server.
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty() || !url.authority().isEmpty()
        || url.path() != path || url.hasFragment())
        unavailable();
    return url;
}

QString queryValue(const QUrl &url, const QString &key)
{
    // Decoded, so the values can be compared with plain text.
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// The base's scheme, host and port with the reference's path and query.
QUrl onBase(const QUrl &base, const QUrl &reference)
{
    // The port stays, while user name and password are dropped.
    QUrl out = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    out.setPath(reference.path());
    out.setQuery(reference.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return out;
}

} // namespace

P4VPublicCallScreen P4VPublicCallScreen::fromResponse(const QUrl &base, const boost::json::object &reply)
{
    // Exactly 32 lower-case hexadecimal digits.
    static const QRegularExpression screenKey(QStringLiteral("^[a-f0-9]{32}$"));
    const QUrl board = relativeWithPath(reply.if_contains("board_url"), QStringLiteral("/ecran-appel"));
    const QString key = queryValue(board, QStringLiteral("ecran"));
    if (queryValue(board, QStringLiteral("format")) != QLatin1String("json") || !screenKey.match(key).hasMatch())
        unavailable();
    const QUrl socket = relativeWithPath(reply.if_contains("websocket_url"), QStringLiteral("/ws/orders"));
    // The socket address carries the screen key in start_sql and a fixed word in end_sql; a key
    // differing from the board's is refused.
    if (queryValue(socket, QStringLiteral("start_sql")) != key
        || queryValue(socket, QStringLiteral("end_sql")) != QLatin1String("call-screen"))
        unavailable();
    if (!base.isValid() || base.host().isEmpty())
        unavailable();

    P4VPublicCallScreen out;
    const boost::json::value *restaurant = reply.if_contains("restaurant");
    out.restaurantName = p4vString(restaurant ? *restaurant : boost::json::value(), out.restaurantName);
    out.boardUri = onBase(base, board);
    out.socketUri = onBase(base, socket);
    out.socketUri.setScheme(base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                                  : QStringLiteral("ws"));
    return out;
}
