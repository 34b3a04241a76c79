/*
 * Translates between the server's JSON and the values of the call-screen form, without widgets or
 * state. Replies become an appearance and a display choice, and the form's values become the body
 * of one of two saves, told apart by their "action". The logo helpers check a picked file's first
 * bytes and turn the server's logo text into an address that can be loaded.
 */
#include "kitchen/call_screen_settings_rules.h"

#include <QUrl>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace kitchen {

// The order matters: the other functions and the form match colours to keys by index 0 to 2.
const std::array<CallScreenColorKey, 3> &callScreenColorKeys()
{
    static const std::array<CallScreenColorKey, 3> keys{{
        {"background_color", QStringLiteral("Couleur du fond"), QColor::fromRgba(0xFFF7F7F7)},
        {"secondary_color", QString::fromUtf16(u"Couleur en préparation"), QColor::fromRgba(0xFFFF8903)},
        {"primary_color", QString::fromUtf16(u"Couleur prête"), QColor::fromRgba(0xFF2DC702)},
    }};
    return keys;
}

CallScreenAppearance callScreenAppearanceFrom(const boost::json::object &reply)
{
    CallScreenAppearance appearance;
    for (size_t i = 0; i < 3; ++i) {
        const boost::json::value *value = reply.if_contains(callScreenColorKeys()[i].key);
        appearance.colors[i] = value ? p4vString(*value) : QString();
    }
    const boost::json::value *logo = reply.if_contains("logo");
    appearance.logo = logo ? p4vString(*logo) : QString();
    return appearance;
}

// None tells the caller to keep the categories it has, which an empty result would wipe.
std::optional<CallScreenDisplay> callScreenDisplayFrom(const boost::json::object &reply)
{
    const boost::json::value *categories = reply.if_contains("categories");
    const boost::json::value *displayed = reply.if_contains("display_categories");
    if (!categories || !categories->is_object() || !displayed || !displayed->is_array())
        return std::nullopt;
    CallScreenDisplay display;
    // A boost::json::object iterates in insertion order, so the categories keep the order of the
    // reply.
    for (const auto &entry : categories->get_object()) {
        const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        display.categories.emplace_back(key, p4vString(entry.value()));
    }
    for (const boost::json::value &element : displayed->get_array()) {
        // Elements that aren't strings are skipped and repeated keys kept once, at their first
        // place. Keys missing from the categories are kept too.
        if (!element.is_string())
            continue;
        const QString key = QString::fromUtf8(element.get_string().data(), qsizetype(element.get_string().size()));
        if (!display.displayed.contains(key))
            display.displayed.append(key);
    }
    return display;
}

boost::json::object callScreenDisplayBody(const QStringList &displayed)
{
    boost::json::object body;
    body["action"] = "display";
    boost::json::array keys;
    for (const QString &key : displayed)
        keys.push_back(P4VMobileApiClient::jsonText(key));
    body["display_categories"] = std::move(keys);
    return body;
}

boost::json::object callScreenAppearanceBody(const std::array<QString, 3> &colors,
                                             const std::optional<QByteArray> &pickedLogo, bool removeLogo)
{
    boost::json::object body;
    body["action"] = "appearance";
    for (size_t i = 0; i < 3; ++i)
        body[callScreenColorKeys()[i].key] = P4VMobileApiClient::jsonText(p4vTrim(colors[i]));
    // With no picked logo and no removal, the body names no logo at all. The two fields are
    // independent here; the caller keeps them from being set together.
    if (pickedLogo)
        body["logo_base64"] = P4VMobileApiClient::jsonText(QString::fromLatin1(pickedLogo->toBase64()));
    if (removeLogo)
        body["remove_logo"] = true;
    return body;
}

// Compares signatures only; the picture is not decoded, so a damaged file with a good start
// passes.
bool isPngOrJpeg(const QByteArray &bytes)
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray jpeg("\xFF\xD8\xFF", 3);
    return bytes.startsWith(png) || bytes.startsWith(jpeg);
}

QString callScreenLogoAddress(const QString &baseUrl, const QString &logo)
{
    const QString text = p4vTrim(logo);
    if (text.isEmpty())
        return {};
    // A relative logo is completed from the base address, while a full address replaces it.
    const QUrl resolved = QUrl(baseUrl).resolved(QUrl(text));
    const QString scheme = resolved.scheme().toLower();
    // An address without a host, or with a scheme such as file or data, counts as no logo.
    if (!resolved.isValid() || resolved.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return resolved.toString(QUrl::FullyEncoded);
}

} // namespace kitchen
