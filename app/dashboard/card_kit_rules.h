#pragma once
// What every dashboard card writes and colours the same way: trend texts and colours, tone
// colours, the alert icons, the two money formats and the size classes. No widgets.

#include <QColor>
#include <QString>

#include "core/icons.h"

// Meaningful colours of the cards.
inline constexpr QRgb kDashboardGreen = 0xFF2DC702;
inline constexpr QRgb kDashboardRed = 0xFFFF4242;
inline constexpr QRgb kDashboardOrange = 0xFFFF8903;
inline constexpr QRgb kDashboardNeutral = 0x9906070B;
inline constexpr QRgb kDashboardLogoBackdrop = 0xFF06070B;

// The badge text of a trend: "↑12%", "↓8%", "3%", or empty when there is nothing to show.
QString dashboardTrendText(const QString &trendClass, const QString &percentText);
// "up" green, "down" red, anything else the neutral grey.
QColor dashboardTrendColor(const QString &trendClass);
// The same for figures where a rise is bad (losses).
QColor dashboardTrendColorInverted(const QString &trendClass);
// "success"/"up" green, "danger"/"down" red, anything else orange.
QColor dashboardToneColor(const QString &tone);
// The icon of an alert's icon key; the alert circle for a key the table does not hold.
P4VGlyph dashboardIcon(const QString &key);

// "12.50€": two decimals (halves away from zero), a point, the euro sign. A value that is not a
// finite number is written as 0.
QString dashboardMoney(double amount);
// The amount cut toward zero to the cent, from its shortest decimal form (0.29 stays 0.29).
QString dashboardMoneyNoRound(double amount);

// Size classes of the cards; tablet statistics is tested before the compact sizes.
enum class DashboardSizeClass { tablet, compact, regular };
DashboardSizeClass dashboardSizeClassFor(bool tabletStats, bool compact);
template <typename T>
T dashboardPick(DashboardSizeClass sizeClass, T tablet, T compact, T regular)
{
    switch (sizeClass) {
    case DashboardSizeClass::tablet:
        return tablet;
    case DashboardSizeClass::compact:
        return compact;
    case DashboardSizeClass::regular:
        break;
    }
    return regular;
}
// The card frame's corner radius, a tap highlight's radius and the alert icon size.
double dashboardCardRadius(DashboardSizeClass sizeClass);
double dashboardTapRadius(DashboardSizeClass sizeClass);
double dashboardAlertIconSize(DashboardSizeClass sizeClass);
