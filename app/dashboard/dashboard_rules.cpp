/*
 * Turns dashboard records into what the views draw, as functions without side effects: which
 * modules show, column counts and widths, mini card order, French texts and alert lines. The width
 * class computed from the page width steers several of the layout functions. An alert's text is
 * cut into pieces, some with a tap action of their own, and dashboardAlertForPiece turns such an
 * action back into an alert that can be routed like the original.
 */
#include "dashboard/dashboard_rules.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QRegularExpression>

#include "dashboard/card_kit_rules.h"

namespace {

constexpr double kGap = 8;

struct ChannelCard {
    // Must be lower case and without outer spaces, because card keys are trimmed and lowered
    // before they are compared with it.
    const char *key;
    const char16_t *label;
    const char *logo;
};
// The sales channels shown as cards of their own, in this order.
constexpr ChannelCard kChannels[] = {
    {"caisse", u"Caisse", ""},
    {"web", u"Site de commandes", ""},
    {"uber", u"Uber Eats", "assets/images/logo-uber.png"},
    {"deliveroo", u"Deliveroo", "assets/images/logo-deliveroo.png"},
};

bool isChannelKey(const QString &key)
{
    for (const ChannelCard &channel : kChannels) {
        if (key == QLatin1String(channel.key))
            return true;
    }
    return false;
}

QString plural(std::int64_t count)
{
    // French keeps the singular for zero: "0 paiement", "1 paiement", "2 paiements".
    return count >= 2 ? QStringLiteral("s") : QString();
}

QString timeOrBlank(const QString &time)
{
    return time.trimmed().isEmpty() ? QStringLiteral("--h--") : time;
}

const QRegularExpression &cleaningPattern()
{
    // Matches counted cleaning such as "nettoyer 3 éléments" or "nettoyer 1 élément"; compiled
    // once and shared by later calls.
    static const QRegularExpression pattern(QStringLiteral("nettoyer\\s+\\d+\\s+éléments?"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

// ---- Module switches -------------------------------------------------------------------------

bool dashboardModuleAllowed(const P4VBoolMap &resultPermissions, const P4VBoolMap &userPermissions, const QString &key)
{
    // The result's own entry wins, even when it is false; the user's entry counts only if the
    // result has none, and a key missing from both is allowed.
    if (resultPermissions.contains(key))
        return resultPermissions.value(key);
    return userPermissions.value(key, true);
}

bool dashboardHaccpCardsAllowed(const P4VBoolMap &resultPermissions, const P4VBoolMap &userPermissions)
{
    // Both switches must be on. The page switch is read from the user's permissions alone, so the
    // result can't override it.
    return dashboardModuleAllowed(resultPermissions, userPermissions, QStringLiteral("module_haccp"))
           && userPermissions.value(QStringLiteral("page_hygiene"), true);
}

// ---- Width classes and geometry ---------------------------------------------------------------

DashboardWidthClass dashboardWidthClass(double width, bool phone)
{
    // A phone is narrow at any width. Otherwise widths up to 768 are narrow, 940 and above wide,
    // and those between medium.
    if (phone || width <= 768)
        return DashboardWidthClass::narrow;
    if (width >= 940)
        return DashboardWidthClass::wide;
    return DashboardWidthClass::medium;
}

// The shares apply to the width left after the gaps, and the chart takes the remainder so the row
// fills exactly. With mini cards, 1016 leaves 1000: 200 for the KPI column, 400 for the mini
// cards, 400 for the chart. Without them, 348 leaves 340: about 110 and 230. Tiny widths are
// floored at zero.
DashboardStatsColumns dashboardWideStatsColumns(double width, bool withMiniCards)
{
    const double inner = std::max(0.0, width - kGap * (withMiniCards ? 2 : 1));
    DashboardStatsColumns columns;
    columns.kpi = (withMiniCards ? 0.2 : 0.3235294117647059) * inner;
    columns.mini = withMiniCards ? 0.4 * inner : 0.0;
    columns.chart = std::max(0.0, width - columns.kpi - kGap - (withMiniCards ? kGap + columns.mini : 0.0));
    return columns;
}

DashboardOperationalLayout dashboardOperationalLayout(DashboardWidthClass widthClass, int cardCount)
{
    if (widthClass == DashboardWidthClass::narrow || cardCount <= 1)
        return DashboardOperationalLayout::stacked;
    if (widthClass == DashboardWidthClass::wide || cardCount == 2)
        return DashboardOperationalLayout::row;
    // Reached only at medium width with three or more cards.
    return DashboardOperationalLayout::twoThenOne;
}

int dashboardLossGridColumns(int alertCount, double width, bool phone)
{
    int columns = phone ? 1 : (width >= 940 ? 3 : 2);
    // Avoids a ragged last row: four alerts at width 1000 make two rows of two, not three and one,
    // while three alerts keep three columns. A phone stays at one column because min only lowers
    // the count.
    if (alertCount == 1)
        columns = 1;
    else if (alertCount == 2 || alertCount == 4)
        columns = std::min(columns, 2);
    return columns;
}

double dashboardAffluenceGridWidth(double width, DashboardWidthClass widthClass)
{
    // In the wide class the grid sits in one of three columns: 1000 less 16 is 984, a third is
    // 328, and 28 off that leaves 300.
    return widthClass == DashboardWidthClass::wide ? (width - 16) / 3 - 28 : width - 28;
}

int dashboardMiniGridColumns(DashboardWidthClass widthClass, bool phone)
{
    return widthClass == DashboardWidthClass::wide || phone ? 2 : 4;
}

double dashboardKpiMarkerAlignment(std::int64_t position)
{
    // Maps 0 to 100 onto -1 to 1: 0 gives -1, 50 gives 0, 75 gives 0.5. Positions outside are
    // clamped, so 130 gives 1.
    return double(std::clamp<std::int64_t>(position, 0, 100)) / 50.0 - 1.0;
}

// ---- Mini cards --------------------------------------------------------------------------------

DashboardMiniCardSets dashboardMiniCards(const P4VDashboardResult &result)
{
    std::map<QString, P4VDashboardMiniCard> byKey;
    // When two cards share a normalized key, the later one is kept for the channel list.
    for (const P4VDashboardMiniCard &card : result.miniCards)
        byKey[card.key.trimmed().toLower()] = card;
    DashboardMiniCardSets sets;
    // Walking the table rather than the result gives the channels a fixed order whatever order the
    // cards came in; channels without a card are left out.
    for (const ChannelCard &channel : kChannels) {
        const auto found = byKey.find(QLatin1String(channel.key));
        if (found != byKey.end())
            sets.channels.append({found->second, QString::fromUtf16(channel.label), QString::fromLatin1(channel.logo)});
    }
    for (const P4VDashboardMiniCard &card : result.miniCards) {
        if (isChannelKey(card.key.trimmed().toLower()))
            continue;
        // The average basket takes the sales card's place in the order when the result has one;
        // otherwise the sales card itself is kept.
        if (card.key == QLatin1String("sales") && result.averageBasket)
            sets.others.append({*result.averageBasket, {}, {}});
        else
            sets.others.append({card, {}, {}});
    }
    return sets;
}

QString dashboardMiniCardValue(const P4VDashboardMiniCard &card)
{
    if (card.key == QLatin1String("sales") || card.key == QLatin1String("losses")
        || card.key == QLatin1String("average_basket"))
        return dashboardMoney(card.value);
    // Other values are rounded to whole numbers, halves away from zero: 2.5 gives 3. The limit
    // sits just under the 64-bit maximum, since llround has no defined result beyond it; NaN,
    // infinities and larger values show 0.
    return QString::number(std::isfinite(card.value) && std::fabs(card.value) < 9.2e18 ? std::llround(card.value) : 0);
}

QColor dashboardMiniCardTrendColor(const P4VDashboardMiniCard &card)
{
    return card.key == QLatin1String("losses") ? dashboardTrendColorInverted(card.trendClass)
                                               : dashboardTrendColor(card.trendClass);
}

bool dashboardMiniCardOpensLosses(const P4VDashboardMiniCard &card, const QString &label)
{
    // The label is a second way in, so a card with another key but a label like "Pertes du jour"
    // also opens the losses.
    return card.key.trimmed().toLower() == QLatin1String("losses") || label.toLower().contains(QStringLiteral("perte"));
}

// ---- Card texts ---------------------------------------------------------------------------------

QString dashboardUnpaidLabel(std::int64_t count)
{
    const QString s = plural(count);
    return QString::number(count) + QStringLiteral(" commande") + s + QStringLiteral(" non validée") + s;
}

QString dashboardPaymentCountText(std::int64_t count)
{
    return QString::number(count) + QStringLiteral(" paiement") + plural(count);
}

QString dashboardPointageStatus(const P4VDashboardPointageUser &user)
{
    // The order decides: someone clocked in shows the start time even if noWorkToday is also set.
    // A missing time reads "--h--".
    if (user.running)
        return QStringLiteral("a commencé à ") + timeOrBlank(user.startHm);
    if (user.noWorkToday)
        return QStringLiteral("n'a pas travaillé aujourd'hui");
    return QStringLiteral("a terminé à ") + timeOrBlank(user.lastEndHm);
}

QString dashboardLossBadgeText(const P4VDashboardLossAlert &alert)
{
    // Zero alone hides the badge only when the prefix is blank too; a prefix with a zero amount is
    // still shown.
    if (alert.prefix.trimmed().isEmpty() && alert.amount == 0.0)
        return {};
    return alert.prefix + dashboardMoney(alert.amount);
}

double dashboardLossIconSize(const QString &iconKey, bool compact)
{
    const QString key = iconKey.trimmed().toLower();
    const bool round = key == QLatin1String("alert-circle") || key == QLatin1String("x-circle")
                       || key == QLatin1String("check-circle");
    if (round)
        return compact ? 16 : 20;
    return compact ? 10 : 12;
}

// ---- Alert lines ------------------------------------------------------------------------------

DashboardAlertLine dashboardAlertLine(const P4VDashboardAlert &alert)
{
    DashboardAlertLine line;
    const QString action = alert.action.trimmed().toLower();
    const QRegularExpressionMatch cleaning = cleaningPattern().match(alert.text);
    line.cleaningWords = cleaning.hasMatch() ? cleaning.captured(0) : QStringLiteral("nettoyer");
    // Anchored to the end of the text and accepts both apostrophe forms. The final full stop stays
    // outside the capture: "depuis hier." yields "depuis hier", and the combined line adds its own
    // stop.
    static const QRegularExpression datePattern(
        QStringLiteral("(aujourd['’]hui|depuis hier|depuis le\\s+\\d{2}/\\d{2}/\\d{4})\\.?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch date = datePattern.match(alert.text.trimmed());
    line.datePhrase = date.hasMatch() ? date.captured(1).trimmed() : QStringLiteral("aujourd'hui");

    const QString lower = alert.text.toLower();
    // One alert that asks for two jobs. It is rebuilt as a fixed sentence with two tap targets, so
    // the line as a whole isn't tappable and other wording in the alert's text isn't kept.
    line.combined = action == QLatin1String("temperature_due")
                    && lower.contains(QStringLiteral("relever la température")) && lower.contains(QStringLiteral("nettoyer"));
    line.tappable = !action.isEmpty() && !line.combined;
    if (line.combined) {
        line.pieces = {
            {QStringLiteral("Il faut"), false, {}},
            {QStringLiteral("relever la température"), true, QStringLiteral("temperature_due")},
            {QStringLiteral("et"), false, {}},
            {line.cleaningWords, true, QStringLiteral("cleaning_due")},
            {line.datePhrase + QLatin1Char('.'), false, {}},
        };
        return line;
    }
    // Emphasis on the temperature words, the cleaning words and amounts, in text order.
    static const QRegularExpression emphasis(
        QStringLiteral("relever la température|nettoyer\\s+\\d+\\s+éléments?|\\d+(?:[.,]\\d{2})?€"),
        QRegularExpression::CaseInsensitiveOption);
    // End of the last match. "Perte de 12,50€ hier" becomes "Perte de ", the emphasized "12,50€",
    // then " hier"; these pieces carry no tap action of their own.
    qsizetype at = 0;
    QRegularExpressionMatchIterator matches = emphasis.globalMatch(alert.text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > at)
            line.pieces.append({alert.text.mid(at, match.capturedStart() - at), false, {}});
        line.pieces.append({match.captured(0), true, {}});
        at = match.capturedEnd();
    }
    // An empty text still gives one empty piece, so the line never comes back without pieces.
    if (at < alert.text.size() || line.pieces.isEmpty())
        line.pieces.append({alert.text.mid(at), false, {}});
    return line;
}

P4VDashboardAlert dashboardAlertForPiece(const P4VDashboardAlert &alert, const QString &tapAction)
{
    P4VDashboardAlert routed = alert;
    routed.action = tapAction;
    // The slot belongs to the temperature reading, so it is kept for that action and dropped for
    // cleaning.
    if (tapAction == QLatin1String("cleaning_due"))
        routed.slotKey.clear();
    return routed;
}
