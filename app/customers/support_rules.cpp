/*
 * Works out, without any widget, what the support pages show and send: label sets, colours, card
 * positions, attachment contents and web addresses. Nothing here keeps state between calls;
 * readAttachment() reads the disk and vendorOrigin() consults the settings, while label lookups,
 * colours and the grid depend on their arguments alone. A picked file goes from
 * attachmentPayload() through readAttachment() to attachmentMime(), and a received path is joined
 * by attachmentUrl() to an origin.
 */
#include "customers/support_rules.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>

#include "core/readers.h"

namespace p4v::support {

QColor green()
{
    // fromRgba() reads the number as AARRGGBB and keeps the alpha byte, so the leading FF makes
    // the colour opaque.
    return QColor::fromRgba(0xFF2DC702);
}

QColor orange()
{
    return QColor::fromRgba(0xFFFF8903);
}

QColor red()
{
    return QColor::fromRgba(0xFFFF4242);
}

P4VLabelMap effectiveStatuses(const P4VLabelMap &statuses)
{
    // The sets are never merged: a server set with a single entry is used as it is, and codes it
    // lacks have no label.
    return statuses.isEmpty() ? P4VSupportTicketsResult::fallbackStatuses() : statuses;
}

P4VLabelMap effectivePriorities(const P4VLabelMap &priorities)
{
    return priorities.isEmpty() ? P4VSupportTicketsResult::fallbackPriorities() : priorities;
}

QList<QString> effectiveCategories(const QList<QString> &categories)
{
    return categories.isEmpty() ? P4VSupportTicketsResult::fallbackCategories() : categories;
}

std::optional<QString> labelOf(const P4VLabelMap &map, const QString &code)
{
    // Codes are compared exactly, case included, and the first match wins. An entry whose label is
    // empty still counts as found.
    for (const auto &[key, label] : map)
        if (key == code)
            return label;
    return std::nullopt;
}

bool hasCode(const P4VLabelMap &map, const QString &code)
{
    return labelOf(map, code).has_value();
}

QColor statusColor(const QString &status)
{
    if (status == QLatin1String("closed"))
        return green();
    if (status == QLatin1String("waiting_client") || status == QLatin1String("waiting_support"))
        return orange();
    // An unknown or empty status ends up here too.
    return red();
}

QColor priorityColor(const QString &priority)
{
    const QString code = priority.trimmed();
    if (code == QLatin1String("urgent") || code == QLatin1String("high"))
        return red();
    if (code == QLatin1String("low"))
        return green();
    // Any other code, including an empty one, counts as normal priority.
    return orange();
}

GridPlan gridPlan(double width, const QList<int> &spans)
{
    GridPlan plan;
    // Example: a width of 700 gives 2 columns of (700 - 14) / 2 = 343, the second starting at x =
    // 357.
    plan.columns = width < 620 ? 1 : width < 1060 ? 2 : 3;
    plan.columnWidth = (width - (plan.columns - 1) * kGridGap) / plan.columns;
    // all_of() is true for an empty list, so no cards with several columns gives rows = true and
    // no cells.
    plan.rows = plan.columns > 1 && std::all_of(spans.begin(), spans.end(), [](int span) { return span == 1; });
    if (plan.rows) {
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const int column = int(i % plan.columns);
            plan.cells.append({int(i / plan.columns), column * (plan.columnWidth + kGridGap), plan.columnWidth});
        }
        return plan;
    }
    // A flow: cards side by side while they fit, lines 14 px apart.
    int row = 0;
    double x = 0;
    for (const int rawSpan : spans) {
        // Clamping keeps a card within the grid: a span of 5 on two columns becomes 2, and 0
        // becomes 1.
        const int span = std::clamp(rawSpan, 1, plan.columns);
        const double cardWidth = plan.columns == 1 ? width : plan.columnWidth * span + (span - 1) * kGridGap;
        // x > 0 keeps a card that opens a line from leaving an empty line behind. The 0.5 absorbs
        // rounding in the divided widths. With a width of 700 and spans 1, 2, the second card
        // would end at 357 + 700, so it moves to row 1.
        if (x > 0 && x + cardWidth > width + 0.5) {
            ++row;
            x = 0;
        }
        plan.cells.append({row, x, cardWidth});
        x += cardWidth + kGridGap;
    }
    return plan;
}

QString attachmentMime(const QByteArray &firstBytes)
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    return firstBytes.startsWith(png) ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

std::optional<Attachment> readAttachment(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() reports a failure only through error(), so without this test a partly read file
    // would pass for a whole one. An empty file is a success with empty base64.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Attachment{QFileInfo(path).fileName(), attachmentMime(bytes.left(8)), QString::fromLatin1(bytes.toBase64())};
}

Attachment attachmentPayload(const std::optional<QString> &path)
{
    if (!path)
        return Attachment();
    std::optional<Attachment> read = readAttachment(*path);
    // Throwing keeps an unreadable file apart from no file at all, which is sent as empty texts.
    if (!read)
        throw std::runtime_error("unreadable attachment");
    return *read;
}

std::optional<QUrl> attachmentUrl(const QString &vendorOrigin, const QString &attachmentPath)
{
    const QUrl origin(vendorOrigin);
    if (attachmentPath.trimmed().isEmpty() || !origin.isValid() || origin.host().isEmpty())
        return std::nullopt;
    QString base = vendorOrigin.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    // The path follows the origin as it comes; what it does to the address is checked below.
    const QUrl url(base + attachmentPath);
    // Text glued to an origin can change more than the path: one starting with "@" turns the host
    // into user info, and one starting with ":" can set a port. Comparing the parsed parts catches
    // both, whatever the text looks like.
    if (!url.isValid() || url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(origin.host(), Qt::CaseInsensitive) != 0 || url.port() != origin.port()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString vendorOrigin(const QString &apiBaseUrl)
{
    const QUrl api(apiBaseUrl.trimmed());
    QString fallback = p4vPublicWebOrigin();
    const QString scheme = api.scheme().toLower();
    // Only an http or https address with a host replaces the public origin. The scheme, host and
    // port survive; the path, query, fragment and user info are dropped.
    if (api.isValid() && !api.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        fallback = api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                       .toString(QUrl::FullyEncoded);
    return p4vServiceAddressSetting("P4V_VENDOR_SITE_URL", QStringLiteral("p4v_vendor_site_url"), fallback);
}

P4VSupportTicket ticketAfterAnswer(const P4VSupportTicket &held, const P4VSupportTicket &answered)
{
    // The record is swapped whole; fields of the two tickets are not mixed.
    return answered.code.trimmed().isEmpty() ? held : answered;
}

} // namespace p4v::support
