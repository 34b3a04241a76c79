/*
 * Turns the free strings and numbers of the loss records into the texts, colours, signs and glyphs
 * to paint. Keys are trimmed and lower-cased before they are compared, so " Danger " and "danger"
 * give the same result, and an unknown key falls to a fixed default instead of failing. The
 * functions keep nothing between calls, so their order does not matter.
 */
#include "dashboard/perte_rules.h"

#include <QHash>

#include "dashboard/card_kit_rules.h"

QString perteShownPeriodLabel(const QString &periodLabel)
{
    const QString label = periodLabel.trimmed();
    return label.isEmpty() ? QString::fromUtf16(u"Aujourd’hui") : label;
}

PerteHeadlineCards perteHeadlineCards(const QList<P4VPerteCard> &cards, const QString &periodLabel)
{
    QHash<QString, P4VPerteCard> byKey;
    for (const P4VPerteCard &card : cards)
        byKey.insert(card.key.trimmed().toLower(), card);
    // A card found in the reply is returned as it came, even with a blank label, which
    // perteCardLabel fills in later; the label passed here serves a missing card alone.
    const auto cardOr = [&byKey](const QString &key, const QString &label) {
        if (const auto found = byKey.constFind(key); found != byKey.cend())
            return *found;
        P4VPerteCard card;
        card.key = key;
        card.label = label;
        return card;
    };
    return {cardOr(QStringLiteral("main"), perteShownPeriodLabel(periodLabel)),
            cardOr(QStringLiteral("last30"), QStringLiteral("30 derniers jours")),
            cardOr(QStringLiteral("last7"), QStringLiteral("7 derniers jours"))};
}

QString perteCardLabel(const P4VPerteCard &card)
{
    const QString label = card.label.trimmed();
    return label.isEmpty() ? QStringLiteral("Période") : label;
}

QString perteTrendText(const QString &trendClass, std::int64_t trendPct)
{
    const QString key = trendClass.trimmed().toLower();
    // A zero or negative percentage also gives the empty text, on which the headline card leaves
    // its badge out.
    if (key == QLatin1String("vide") || trendPct < 1)
        return {};
    return (key == QLatin1String("up") ? QStringLiteral("↑") : QStringLiteral("↓")) + QString::number(trendPct)
        + QLatin1Char('%');
}

QColor perteTrendColor(const QString &trendClass)
{
    const QString key = trendClass.trimmed().toLower();
    if (key == QLatin1String("up"))
        return QColor::fromRgba(kDashboardRed);
    if (key == QLatin1String("down"))
        return QColor::fromRgba(kDashboardGreen);
    return Qt::transparent;
}

QColor perteSeverityColor(const QString &severity)
{
    const QString key = severity.trimmed().toLower();
    if (key == QLatin1String("danger"))
        return QColor::fromRgba(kDashboardRed);
    if (key == QLatin1String("success"))
        return QColor::fromRgba(kDashboardGreen);
    return QColor::fromRgba(kDashboardOrange);
}

QString perteLineSign(const P4VPerteLine &line, bool orderLoss)
{
    const QString severity = line.severity.trimmed().toLower();
    // An order's own prefix is not looked at: a "warning" order with the prefix "+" gets no sign,
    // while the same line in another list gets "+".
    if (orderLoss)
        return severity == QLatin1String("danger") ? QStringLiteral("-") : QString();
    const QString prefix = line.amountPrefix.trimmed();
    if (!prefix.isEmpty())
        return prefix;
    return severity == QLatin1String("warning") ? QStringLiteral("≈") : QStringLiteral("-");
}

P4VGlyph perteLineIcon(const QString &icon)
{
    const QString key = icon.trimmed().toLower();
    if (key == QLatin1String("x-circle"))
        return p4vOutlineIcon(0xE01F);
    if (key == QLatin1String("trending_down"))
        return p4vOutlineIcon(0xE06F);
    if (key == QLatin1String("alert"))
        return p4vOutlineIcon(0xE001);
    return p4vOutlineIcon(0xE021);
}

bool perteListsSideBySide(double width)
{
    // The bound itself stacks: 768 gives one column, 769 the row.
    return width > 768;
}
