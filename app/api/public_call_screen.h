#pragma once
// The public call screen handed out by the server: a screen key and the two addresses (board and
// WebSocket) through which the customer-facing screen reads its board on its own.

#include <boost/json/object.hpp>
#include <QString>
#include <QUrl>

struct P4VPublicCallScreen {
    QString restaurantName = QStringLiteral("Restaurant");
    QUrl boardUri;  // absolute, on the client's server
    QUrl socketUri; // absolute, ws or wss

    // Accepts only the server's own relative addresses of the expected form, resolved against the
    // client's base; anything else fails with "Écran d’appel indisponible.".
    static P4VPublicCallScreen fromResponse(const QUrl &base, const boost::json::object &reply);
    bool operator==(const P4VPublicCallScreen &) const = default;
};
