/*
 * Turns establishment summaries from the server into display texts, tones and refresh decisions.
 * The functions keep no state: the page passes in the clock readings and counts, so the same
 * arguments give the same answer. The texts and tones feed the metric tiles, while the live ids
 * and the tick decision steer the change streams.
 */
#include "customers/multi_restaurant_rules.h"

#include <cmath>

#include "core/readers.h"

namespace p4v::establishments {

QString metricValueText(double value, const QString &format)
{
    // NaN and infinity become zero before the cast to an integer, which has no defined result for
    // them; as money they read "0.00€".
    if (!std::isfinite(value))
        value = 0;
    if (format == QLatin1String("money"))
        return QString::number(value, 'f', 2) + QString::fromUtf16(u"€");
    // std::round takes halves away from zero.
    const QString rounded = QString::number(static_cast<long long>(std::round(value)));
    if (format == QLatin1String("percent"))
        return rounded + QLatin1Char('%');
    return rounded;
}

QString metricTrendText(const QString &trendClass, const QString &trendPct)
{
    // Any other class gets no arrow: "up" with "4.2" gives "↑ 4.2%", "flat" with "0" gives "0%".
    QString arrow;
    if (trendClass == QLatin1String("up"))
        arrow = QString::fromUtf16(u"↑ ");
    else if (trendClass == QLatin1String("down"))
        arrow = QString::fromUtf16(u"↓ ");
    return arrow + trendPct + QLatin1Char('%');
}

TrendTone metricTrendTone(const QString &key, const QString &trendClass)
{
    // Tested first, because the comparison below would call "flat" bad.
    if (trendClass == QLatin1String("flat"))
        return TrendTone::muted;
    const bool fallIsGood = key == QLatin1String("losses") || key == QLatin1String("loss_score");
    const QLatin1String good = fallIsGood ? QLatin1String("down") : QLatin1String("up");
    return trendClass == good ? TrendTone::good : TrendTone::bad;
}

bool isRealtime(const boost::json::object &summary)
{
    const auto found = summary.find("realtime");
    if (found == summary.end() || found->value().is_null())
        return true;
    return p4vBool(found->value());
}

std::set<int> liveIds(const std::optional<std::vector<boost::json::object>> &summaries)
{
    std::set<int> ids;
    // No answer yet gives the same empty set as an empty list.
    if (!summaries)
        return ids;
    for (const boost::json::object &summary : *summaries) {
        if (isRealtime(summary))
            ids.insert(int(p4vInt(p4vMember(summary, "id"))));
    }
    return ids;
}

bool tickNeedsRefresh(std::size_t liveCount, std::size_t subscriptionCount,
                      std::optional<std::chrono::steady_clock::time_point> lastRefreshAt,
                      std::chrono::steady_clock::time_point now)
{
    if (subscriptionCount < liveCount || !lastRefreshAt)
        return true;
    // With enough streams open, 29 s since the last answer is false and exactly 30 s is true.
    return now - *lastRefreshAt >= kSummaryMaxAge;
}

std::pair<std::vector<boost::json::object>, std::vector<boost::json::object>>
metricRows(const std::vector<boost::json::object> &metrics)
{
    // The minimum keeps the split inside the list: 5 metrics give rows of 3 and 2, 2 metrics give
    // 2 and an empty row.
    const std::size_t split = std::min<std::size_t>(3, metrics.size());
    return {std::vector<boost::json::object>(metrics.begin(), metrics.begin() + std::ptrdiff_t(split)),
            std::vector<boost::json::object>(metrics.begin() + std::ptrdiff_t(split), metrics.end())};
}

} // namespace p4v::establishments
