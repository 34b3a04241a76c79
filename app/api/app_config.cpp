#include "api/app_config.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "core/readers.h"

namespace {

const boost::json::value &member(const boost::json::object &map, const char *key)
{
    static const boost::json::value null;
    const auto *found = map.if_contains(key);
    return found ? *found : null;
}

bool isJsonTrue(const boost::json::value &value)
{
    return value.is_bool() && value.get_bool();
}

} // namespace

P4VMobileAppConfig P4VMobileAppConfig::fromApiJson(const boost::json::object &json)
{
    P4VMobileAppConfig config;
    config.showRegistrationAndSubscription = p4vBool(member(json, "show_registration_and_subscription"));
    return config;
}

std::optional<P4VAppUpdate> P4VAppUpdate::fromApiJson(const boost::json::object &json, const P4VAppStoreSettings &stores)
{
    if (!isJsonTrue(member(json, "available")))
        return std::nullopt;
    P4VAppUpdate update;
    update.platform = p4vString(member(json, "platform"));
    const QUrl url(p4vString(member(json, "store_url")), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (update.platform == QLatin1String("ios")) {
        if (host != stores.appleStoreHost.toLower()
            || !url.path().endsWith(QStringLiteral("/id") + stores.appleAppId))
            return std::nullopt;
    } else if (update.platform == QLatin1String("android")) {
        if (host != stores.googlePlayHost.toLower() || url.path() != QLatin1String("/store/apps/details")
            || QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded) != stores.androidPackage)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    update.required = isJsonTrue(member(json, "required"));
    update.message = p4vString(member(json, "message"));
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
    prompts.connect = p4vBool(member(json, "connect"));
    prompts.inventory = p4vBool(member(json, "inventory"));
    prompts.lock = p4vBool(member(json, "lock"));
    prompts.settings = p4vBool(member(json, "settings"));
    return prompts;
}
