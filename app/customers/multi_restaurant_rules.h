#pragma once
// What the multi-establishment page decides without widgets: figures, trend colours, which
// establishments are followed live and when the periodic check asks for a new summary.

#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include <boost/json/object.hpp>
#include <QString>

namespace p4v::establishments {

inline constexpr int kMultiRestaurantPage = 35;
inline constexpr std::chrono::milliseconds kRefreshDebounce{80};
inline constexpr std::chrono::milliseconds kTickInterval{5000};
inline constexpr std::chrono::milliseconds kSummaryMaxAge{30000};

enum class TrendTone { good, bad, muted };

// "money" 12.5 -> "12.50€", "percent" 12.5 -> "13%", anything else the rounded integer.
QString metricValueText(double value, const QString &format);
// Arrow, trend_pct and "%".
QString metricTrendText(const QString &trendClass, const QString &trendPct);
// A fall is good only for "losses" and "loss_score"; "flat" is muted, an unknown class bad.
TrendTone metricTrendTone(const QString &key, const QString &trendClass);

// A missing or null "realtime" counts as live.
bool isRealtime(const boost::json::object &summary);
// The ids to hold a change stream for (live ones, each once).
std::set<int> liveIds(const std::optional<std::vector<boost::json::object>> &summaries);
// The tick's choice: true asks for a summary, false only re-checks the streams.
bool tickNeedsRefresh(std::size_t liveCount, std::size_t subscriptionCount,
                      std::optional<std::chrono::steady_clock::time_point> lastRefreshAt,
                      std::chrono::steady_clock::time_point now);
// The metrics' rows: the first three, then all the others.
std::pair<std::vector<boost::json::object>, std::vector<boost::json::object>>
metricRows(const std::vector<boost::json::object> &metrics);

} // namespace p4v::establishments
