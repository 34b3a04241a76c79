/*
 * Builds the editor page's address and the scripts run in it, and turns what comes back into typed
 * values. An address made by ticketAppearanceUrl is what matchesTicketEditor later compares other
 * addresses with. Text from the page goes through parseTicketAppearanceMessage, which yields
 * either a complete message or none. The functions keep no state, so they can be called in any
 * order.
 */
#include "settings/ticket_appearance_rules.h"

#include <algorithm>

#include <boost/json/parse.hpp>
#include <QMap>
#include <QUrlQuery>

#include "api/http_exchange.h"
#include "core/readers.h"
#include "core/web_view_controller.h"

namespace json = boost::json;

namespace settings {

QString ticketAppearanceHeightProbe()
{
    // Rounding up keeps a fractional height from cutting the last line: 412.3 is answered as 413.
    return QStringLiteral("document.querySelector('.p4v-ticket-appearance') ? "
                          "Math.ceil(document.querySelector('main').getBoundingClientRect().height) : 0");
}

QUrl ticketAppearanceUrl(const QString &baseUrl, const QString &token, bool dark)
{
    const QString query = QStringLiteral("token=") + p4vEncodeUriComponent(token) + QStringLiteral("&theme=")
        + (dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral("&embedded=1&picker=app");
    // Strict parsing makes an address with illegal characters invalid instead of repairing it, and
    // matchesTicketEditor then answers false for it.
    return QUrl(baseUrl + QStringLiteral("/ticket_appearance_webview.php?") + query, QUrl::StrictMode);
}

namespace {

// Values are compared decoded, so two spellings of the same percent-encoded text are equal. A
// repeated key keeps its last value: "a=1&a=2" gives a = 2.
QMap<QString, QString> queryMap(const QUrl &url)
{
    QMap<QString, QString> map;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        map.insert(key, value);
    return map;
}

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// The parser stores 180 as an integer and 180.5 as a double, so all three number kinds must be
// accepted. Text such as "180" is not converted.
std::optional<double> numberOf(const json::value &value)
{
    if (value.is_double())
        return value.get_double();
    if (value.is_int64())
        return double(value.get_int64());
    if (value.is_uint64())
        return double(value.get_uint64());
    return std::nullopt;
}

} // namespace

bool matchesTicketEditor(const std::optional<QUrl> &editor, const QUrl &url)
{
    if (!editor || !url.isValid() || !editor->isValid())
        return false;
    // Scheme and host ignore case, but the path does not. The sorted maps make the order of the
    // query keys irrelevant.
    return url.scheme().toLower() == editor->scheme().toLower() && url.host().toLower() == editor->host().toLower()
        && portOf(url) == portOf(*editor) && url.path() == editor->path() && queryMap(url) == queryMap(*editor);
}

std::optional<TicketAppearanceMessage> parseTicketAppearanceMessage(const QString &message)
{
    // Named rather than temporary because the view given to the parser points into these bytes.
    const QByteArray utf8 = message.toUtf8();
    boost::system::error_code error;
    const json::value parsed = json::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())), error);
    if (error || !parsed.is_object())
        return std::nullopt;
    const json::object &object = parsed.get_object();
    const json::value *typeValue = object.if_contains("type");
    const std::optional<QString> type = typeValue ? p4vStringIfText(*typeValue) : std::nullopt;
    // A missing value is treated as JSON null, so each branch below applies its own type check
    // without a separate test for absence.
    const json::value none;
    const json::value *found = object.if_contains("value");
    const json::value &value = found ? *found : none;
    TicketAppearanceMessage out;
    if (type == QLatin1String("height")) {
        const std::optional<double> height = numberOf(value);
        if (!height)
            return std::nullopt;
        out.kind = TicketAppearanceMessage::Kind::height;
        out.height = *height;
        return out;
    }
    if (type == QLatin1String("focus")) {
        out.kind = TicketAppearanceMessage::Kind::focus;
        // [120, 168] gives a rectangle from 120 down to 168; further elements are ignored. A value
        // of another shape still returns a focus message, with no rectangle.
        if (value.is_array() && value.get_array().size() >= 2) {
            const std::optional<double> top = numberOf(value.get_array()[0]);
            const std::optional<double> bottom = numberOf(value.get_array()[1]);
            if (top && bottom)
                out.focus = QRectF(QPointF(0, *top), QPointF(1, *bottom));
        }
        return out;
    }
    if (type == QLatin1String("pickImage")) {
        const std::optional<QString> slot = p4vStringIfText(value);
        if (!slot || (*slot != QLatin1String("header_image") && *slot != QLatin1String("footer_image")))
            return std::nullopt;
        out.kind = TicketAppearanceMessage::Kind::pickImage;
        out.text = *slot;
        return out;
    }
    if (type == QLatin1String("saved") || type == QLatin1String("error")) {
        const std::optional<QString> text = p4vStringIfText(value);
        if (!text)
            return std::nullopt;
        out.kind = type == QLatin1String("saved") ? TicketAppearanceMessage::Kind::saved : TicketAppearanceMessage::Kind::error;
        out.text = *text;
        return out;
    }
    return std::nullopt;
}

double ticketAppearanceProbeHeight(const std::optional<QString> &result)
{
    if (!result)
        return 0;
    bool ok = false;
    const double height = result->trimmed().toDouble(&ok);
    return ok ? height : 0;
}

std::optional<QString> ticketImageType(const QByteArray &bytes)
{
    // The lengths are explicit because the signatures are raw bytes, not text. The file's name
    // plays no part in the decision.
    if (bytes.size() >= 8 && bytes.startsWith(QByteArray("\x89PNG", 4)))
        return QStringLiteral("image/png");
    if (bytes.size() >= 3 && bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return QStringLiteral("image/jpeg");
    return std::nullopt;
}

QString ticketImageScript(const QString &slot, const QString &fileName, const QString &type, const QByteArray &bytes)
{
    const QString separator = QStringLiteral(", ");
    return QStringLiteral("window.p4vSetTicketImage(") + p4vJavaScriptString(slot) + separator
        + p4vJavaScriptString(fileName) + separator + p4vJavaScriptString(type) + separator
        + p4vJavaScriptString(QString::fromLatin1(bytes.toBase64())) + QStringLiteral(")");
}

// With offset 0, a field from 700 to 750 and a viewport of 600, room is 550, a is 645 and b is
// 205, so the answer is 205. A field near the top can give a negative offset; scroll limits are
// not applied here.
double ticketEditorRevealOffset(double currentOffset, double fieldTop, double fieldBottom, double viewportHeight)
{
    // The field placed at 10 % (a) and at 90 % (b) of the room the viewport leaves around it.
    const double top = currentOffset + fieldTop;
    const double room = viewportHeight - (fieldBottom - fieldTop);
    const double a = top - room * 0.1;
    const double b = top - room * 0.9;
    // std::clamp needs its lower bound first, and b exceeds a once the field is taller than the
    // viewport.
    if (a >= b)
        return std::clamp(currentOffset, b, a);
    return a;
}

} // namespace settings
