#pragma once
// Rules of the shell's frame with no widgets: the navigation menu table, the layout choice, the
// top bar's texts and wrap, the orders period, the establishment list and the schedule of the
// store synchronisation. Screens only wire them.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "api/mobile_session.h"

// ---- Navigation menu -------------------------------------------------------------------------

enum class P4VMenuGroup { kitchen, analytics, inventory, crm, hygiene, settings, support };
inline constexpr int kP4VMenuGroupCount = 7;

// Page target of the "Multi-restaurants" entry (it runs the multi-establishment opener).
inline constexpr int kP4VMultiRestaurantPage = 35;

struct P4VMenuEntry {
    QString label;
    char32_t icon = 0;
    int page = 0;                 // page selected by a tap (35: the multi-establishment opener)
    bool multiRestaurant = false; // runs the opener instead of a plain selection
    bool highlighted = false;
    bool compact = false;         // inside a group
    bool lastChild = false;       // the tree branch ends at this child
};

struct P4VMenuRow {
    bool isGroup = false;
    P4VMenuEntry entry;           // the entry, or the group header (page unused)
    P4VMenuGroup group = P4VMenuGroup::kitchen;
    bool open = false;
    QList<P4VMenuEntry> children; // present only while the group is open
};

struct P4VMenuInputs {
    std::function<bool(int page)> canOpen;
    bool multipleReadyEstablishments = false;
    int page = 0;
    std::array<bool, kP4VMenuGroupCount> groupOpen{};
};

// The rows of the menu, in order, only those whose condition holds.
QList<P4VMenuRow> p4vNavigationMenu(const P4VMenuInputs &inputs);

// ---- Layouts ---------------------------------------------------------------------------------

inline constexpr double kP4VDesktopShellMinWidth = 1150; // scaled width strictly above it
inline constexpr double kP4VSidebarWidth = 248;

// The desktop layout: desktop controls and a scaled window width above 1150.
bool p4vUsesDesktopShellFor(bool desktopControls, double scaledWidth);
// The drawer: 84 % of the scaled width, between 220 and 285.
double p4vDrawerWidth(double scaledWidth);

// ---- Top bar ---------------------------------------------------------------------------------

// Row width of n actions of side s, 6 apart.
double p4vTopBarActionsWidth(int count, double actionSize);
// The actions leave the title row: on phone-sized windows narrower than 128 + their width, or in
// the narrow layout on larger windows with an order in the title, narrower than their width + 380.
bool p4vTopBarActionsBelow(bool phone, bool narrowLayout, bool orderInTitle, double scaledWidth, int count,
                           double actionSize);
// First name, else the e-mail's local part of the shell's own session, else "Utilisateur".
QString p4vTopBarUserName(const P4VMobileSession &effective, const P4VMobileSession &own);
// First grapheme of the user name and of the trimmed last name, upper-cased.
QString p4vTopBarInitials(const QString &userName, const QString &lastName);
// Page to return to from the order page: "prepare" 5, "table" 24, else 1.
int p4vOrderDetailBackIndex(const QString &origin);

// Three taps, each within the window of the previous one, make one toggle.
class P4VTripleTap {
public:
    explicit P4VTripleTap(std::chrono::milliseconds window = std::chrono::milliseconds(500)) : m_window(window) {}
    // True when this tap completes a sequence (the count then starts again).
    bool tap(std::int64_t nowMs);
    void reset();
    int count() const { return m_count; }
    std::chrono::milliseconds window() const { return m_window; }
    void setWindow(std::chrono::milliseconds window) { m_window = window; }

private:
    std::chrono::milliseconds m_window;
    int m_count = 0;
    std::int64_t m_lastMs = 0;
};

// ---- Orders period ---------------------------------------------------------------------------

struct P4VPeriodSelection {
    QDate start;
    QDate end;
    QString preset; // "today", "last7", "last30" or "custom"
    bool operator==(const P4VPeriodSelection &) const = default;
};

// The shell's service time trimmed, "04:00:00" when blank.
QString p4vPeriodServiceTime(const QString &serviceTime);
// The selection a quick choice gives from the anchor day (calendar days, so a clock change
// never drops or adds a day).
P4VPeriodSelection p4vPresetSelection(const QString &preset, const QDate &anchor);
// The selection the dialog opens with.
P4VPeriodSelection p4vInitialPeriodSelection(const QDateTime &now, const QString &serviceTime, bool custom,
                                             const QString &startSql, const QString &endSql, const QString &preset);
// A picked start or end day moves the other one when they would cross; the preset becomes "custom".
P4VPeriodSelection p4vPickPeriodStart(P4VPeriodSelection selection, const QDate &day);
P4VPeriodSelection p4vPickPeriodEnd(P4VPeriodSelection selection, const QDate &day);

struct P4VPeriodBounds {
    QString startSql;
    QString endSql;
};
// From the service start of the first day to one second before the service start after the last.
P4VPeriodBounds p4vOrdersPeriodBounds(const QDate &start, const QDate &end, const QString &serviceTime);
// The label of a quick choice ("today", "last7", "last30", trimmed, any case); none for another.
std::optional<QString> p4vPresetPeriodLabel(const QString &preset);
// "Aujourd’hui", "7 derniers jours", "30 derniers jours", or "DD/MM/YYYY → DD/MM/YYYY".
QString p4vOrdersPeriodLabel(const QString &preset, const QString &startSql, const QString &endSql,
                             const QString &serviceTime);

// ---- Establishments --------------------------------------------------------------------------

struct P4VEstablishments {
    std::vector<boost::json::object> list;
    bool canAdd = false;
    std::optional<bool> canView;
};
P4VEstablishments p4vReadEstablishments(const boost::json::object &reply);
// can_view when the server said it, else more than one ready entry.
bool p4vHasMultipleReadyEstablishments(const P4VEstablishments &establishments);
// Picker entries with an id of at least 1 that are ready (no "ready" counts as ready), in order.
std::vector<boost::json::object> p4vPickerEntries(const boost::json::object &reply);

// What the restaurant card shows.
struct P4VRestaurantCard {
    QString name;
    QString subtitle;
    QString logoUrl;
};
P4VRestaurantCard p4vRestaurantCard(const P4VMobileSession &session, const std::vector<boost::json::object> &list,
                                    bool several);
// The name of an establishment entry: trimmed, "PLATEVORA" when blank.
QString p4vEstablishmentDisplayName(const boost::json::object &entry);

// ---- Store synchronisation schedule ----------------------------------------------------------

struct P4VVirtualSyncLimits {
    std::chrono::milliseconds firstDelay{15000};
    std::chrono::milliseconds period{60000};
};
// When the next synchronisation is due: the first one after the first delay from the start;
// then every period counted from the moment the periodic timer started, the first tick strictly
// after `after`.
QDateTime p4vNextVirtualSync(const QDateTime &startedAt, const std::optional<QDateTime> &periodicSince,
                             const QDateTime &after, const P4VVirtualSyncLimits &limits);

// ---- New order -------------------------------------------------------------------------------

// The register's "state" object says it is open (is_open read leniently equals 1).
bool p4vCaisseIsOpen(const boost::json::object &reply);
// A refusal meaning the register is closed.
bool p4vIsCaisseClosedRefusal(int httpStatus, const QString &message);
