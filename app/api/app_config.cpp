/*
 * Reads three server objects into plain records. The configuration and the start prompts are
 * simple flag copies, while an update notice must pass a chain of checks and yields nothing at the
 * first that fails. A returned notice therefore links to the store and application named in the
 * settings.
 */
#include "api/app_config.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "core/readers.h"

namespace {

// Stricter than p4vBool's callers need: the number 1 or the text "true" does not count.
bool isJsonTrue(const boost::json::value &value)
{
    return value.is_bool() && value.get_bool();
}

} // namespace

P4VMobileAppConfig P4VMobileAppConfig::fromApiJson(const boost::json::object &json)
{
    P4VMobileAppConfig config;
    config.showRegistrationAndSubscription = p4vBool(p4vMember(json, "show_registration_and_subscription"));
    return config;
}

std::optional<P4VAppUpdate> P4VAppUpdate::fromApiJson(const boost::json::object &json, const P4VAppStoreSettings &stores)
{
    if (!isJsonTrue(p4vMember(json, "available")))
        return std::nullopt;
    P4VAppUpdate update;
    update.platform = p4vString(p4vMember(json, "platform"));
    const QUrl url(p4vString(p4vMember(json, "store_url")), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (update.platform == QLatin1String("ios")) {
        // The slash before "id" makes the whole last segment match: with application id 42,
        // /app/x/id42 passes and /app/x/id142 does not.
        if (host != stores.appleStoreHost.toLower()
            || !url.path().endsWith(QStringLiteral("/id") + stores.appleAppId))
            return std::nullopt;
    } else if (update.platform == QLatin1String("android")) {
        // Other query parameters are tolerated; the path and the decoded id must match exactly,
        // case included.
        if (host != stores.googlePlayHost.toLower() || url.path() != QLatin1String("/store/apps/details")
            || QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded) != stores.androidPackage)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    update.required = isJsonTrue(p4vMember(json, "required"));
    update.message = p4vString(p4vMember(json, "message"));
    // The default sentence depends on required, which therefore has to be read first.
    if (update.message.isEmpty()) {
        update.message = update.required
            ? QStringLiteral("Cette mise à jour est nécessaire pour continuer")
            : QStringLiteral("Une nouvelle mise à jour est disponible, veuillez mettre à jour cet appareil.");
    }
    update.storeUrl = url.toString(QUrl::FullyEncoded);
    return update;
}

P4VStartPrompts P4VStartPrompts::fromApiJson(const boost::json::object &json)
{
    P4VStartPrompts prompts;
    prompts.connect = p4vBool(p4vMember(json, "connect"));
    prompts.inventory = p4vBool(p4vMember(json, "inventory"));
    prompts.lock = p4vBool(p4vMember(json, "lock"));
    prompts.settings = p4vBool(p4vMember(json, "settings"));
    return prompts;
}
