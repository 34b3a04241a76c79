/*
 * Turns the server's wording of a store's status, or of the answer to a switch, into colours and a
 * notice tone. Both colour functions sort the label through toneOf, so text and background agree;
 * storeSwitchTone reads its message separately, with a narrower pause wording. Nothing is kept
 * between calls.
 */
#include "settings/virtual_restaurants_rules.h"

#include "core/theme.h"

namespace settings {

namespace {

enum class StoreTone { online, paused, other };

// Trimmed and lower-cased first, so "En ligne " counts. The online words are tested first and win
// in a label holding both; an empty label is other.
StoreTone toneOf(const QString &statusLabel)
{
    const QString words = statusLabel.trimmed().toLower();
    if (words.contains(QStringLiteral("en ligne")))
        return StoreTone::online;
    if (words.contains(QStringLiteral("pause")))
        return StoreTone::paused;
    return StoreTone::other;
}

} // namespace

QColor storeToneColor(const QString &statusLabel)
{
    switch (toneOf(statusLabel)) {
    case StoreTone::online:
        return QColor::fromRgba(0xFF2DC702);
    case StoreTone::paused:
        return QColor::fromRgba(0xFFFF4242);
    case StoreTone::other:
        break;
    }
    return QColor::fromRgba(0xFF06070B);
}

QColor storeToneBackground(const QString &statusLabel)
{
    if (toneOf(statusLabel) == StoreTone::other)
        return QColor::fromRgba(0xFFE6E6E7);
    return p4vWithOpacity(storeToneColor(statusLabel), 0.10);
}

P4VNoticeTone storeSwitchTone(const QString &message, const QString &action)
{
    const QString words = message.trimmed().toLower();
    if (words.contains(QStringLiteral("en ligne")))
        return P4VNoticeTone::success;
    if (words.contains(QStringLiteral("mis en pause")))
        return P4VNoticeTone::danger;
    if (action.trimmed().toLower() == QLatin1String("play")
        && (words.contains(QString::fromUtf16(u"fermé")) || words.contains(QStringLiteral("hors connexion"))))
        return P4VNoticeTone::danger;
    return P4VNoticeTone::warning;
}

} // namespace settings
