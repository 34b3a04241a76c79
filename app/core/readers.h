#pragma once
// Lenient readers of the server's loose JSON: they never fail, they turn any value into the
// wanted kind or a default. Also the server's date-time text and a few shared normalisers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>
#include <QDateTime>
#include <QString>

// The display form of any value: text as is, integers in decimal, doubles in their shortest
// round-trip form with a fraction or exponent ("12.0", "1e+21"), "true"/"false", "null" for null.
QString p4vTextForm(const boost::json::value &value);
// Unicode trimming: every white-space character and the byte-order mark.
QString p4vTrim(const QString &text);

QString p4vString(const boost::json::value &value, const QString &fallback = {});
std::int64_t p4vInt(const boost::json::value &value, std::int64_t fallback = 0);
double p4vDouble(const boost::json::value &value, double fallback = 0.0);
bool p4vBool(const boost::json::value &value, bool fallback = false);
// The text of a JSON string, untouched; none for any other kind of value.
std::optional<QString> p4vStringIfText(const boost::json::value &value);

// The same rules for values that are already text (form fields, preference values).
std::int64_t p4vIntFromText(const QString &text, std::int64_t fallback = 0);
double p4vDoubleFromText(const QString &text, double fallback = 0.0);
bool p4vBoolFromText(const QString &text, bool fallback = false);

// Ordered map of flags (first-insertion order kept, later duplicates replace the value).
class P4VBoolMap {
public:
    bool contains(const QString &key) const;
    // The flag, or fallback when the key is absent.
    bool value(const QString &key, bool fallback = false) const;
    void insert(const QString &key, bool flag);
    const std::vector<std::pair<QString, bool>> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    bool operator==(const P4VBoolMap &other) const { return m_entries == other.m_entries; }

private:
    std::vector<std::pair<QString, bool>> m_entries;
};

std::vector<std::int64_t> p4vIntList(const boost::json::value &value);
P4VBoolMap p4vBoolMap(const boost::json::value &value);
// The items of a list that are objects, copied; anything else gives an empty list.
std::vector<boost::json::object> p4vMapList(const boost::json::value &value);
// The object itself, or one shared empty object.
const boost::json::object &asMapStatic(const boost::json::value &value);
// A copy of the object, or a new empty object.
boost::json::object p4vMap(const boost::json::value &value);
// The value under key, or a shared null when the key is absent.
const boost::json::value &p4vMember(const boost::json::object &object, std::string_view key);
// The object under key, or the shared empty object.
const boost::json::object &p4vObjectAt(const boost::json::object &object, std::string_view key);

QString p4vNormalizeModeKey(const QString &text);
bool p4vZeroLike(const QString &text);
QString p4vNormalizeZip(const QString &text);
QString p4vNormalizeTextKey(const QString &text);
QString p4vNormalizeImageUrl(const QString &text);
QString p4vRoleLabelLikeSite(const QString &role);

// "YYYY-MM-DD HH:MM:SS" as local time; an invalid QDateTime when the text does not match.
QDateTime p4vParseSqlDateTime(const QString &text);
QString p4vToSqlDateTime(const QDateTime &dateTime);
// The date as "YYYY-MM-DD" (year zero-filled to four digits); empty for an invalid date.
QString toYmd(const QDate &date);
// The days of two server date-times, both "YYYY-MM-DD"; two empty texts unless both parse.
std::pair<QString, QString> p4vRangeYmd(const QString &startSql, const QString &endSql);
QString p4vDisplayDay(const QDateTime &dateTime);
QString p4vFormatElapsedLabel(std::int64_t seconds);

// The default server, from the build settings.
QString p4vDefaultApiBaseUrl();
// The vendor's public web origin ("https://host"), from the build settings.
QString p4vPublicWebOrigin();

// A setting given in the environment or the preferences: the environment variable's trimmed
// value when it is not blank, else the preference's trimmed value.
QString p4vSetting(const char *environmentVariable, const QString &preferenceKey);
// A service address given the same way, else the fallback; trailing slashes removed.
QString p4vServiceAddressSetting(const char *environmentVariable, const QString &preferenceKey, const QString &fallback);
// The server whose origin p4vNormalizeImageUrl puts before root-relative paths: the one the
// program talks to (the client sets it with its default base), else the build's default server.
// An empty text goes back to the build's default.
void p4vSetImageBaseUrl(const QString &baseUrl);
QString p4vImageBaseUrl();
