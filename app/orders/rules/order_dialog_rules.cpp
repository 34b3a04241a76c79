/*
 * Turns billing JSON, history events and merge candidates into the French texts, colours and icon
 * codes the dialogs display. Nothing is kept between calls except the constant list of form
 * fields, so the functions can be called in any order. Text is trimmed before it is tested, so a
 * value made of blanks counts as absent. Empty strings carry meaning in the results: no error for
 * the invoice name, no reason for the merge block.
 */
#include "orders/rules/order_dialog_rules.h"

#include <QStringList>

#include "core/icons.h"
#include "core/readers.h"
#include "orders/rules/order_vocabulary.h"

const QList<P4VBillingField> &p4vBillingFields()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference.
    static const QList<P4VBillingField> fields{
        {"company", QString::fromUtf16(u"Nom de l’entreprise"), 120, Qt::ImhNone},
        {"first_name", QString::fromUtf16(u"Prénom"), 80, Qt::ImhNone},
        {"last_name", QStringLiteral("Nom"), 80, Qt::ImhNone},
        {"address", QStringLiteral("Adresse"), 180, Qt::ImhNone},
        {"postal_code", QStringLiteral("Code postal"), 16, Qt::ImhNone},
        {"city", QStringLiteral("Ville"), 100, Qt::ImhNone},
        {"siret", QStringLiteral("SIRET"), 32, Qt::ImhDigitsOnly},
        {"phone", QString::fromUtf16(u"Téléphone"), 32, Qt::ImhDialableCharactersOnly},
    };
    return fields;
}

QString p4vInvoiceNameError(const boost::json::object &billing)
{
    const auto text = [&billing](std::string_view key) { return p4vString(p4vMember(billing, key)).trimmed(); };
    // A company alone is enough. Without one, both names are needed: "Ana" with a blank last name
    // still gives the error.
    if (text("company").isEmpty() && (text("first_name").isEmpty() || text("last_name").isEmpty()))
        return QString::fromUtf16(u"Renseignez le nom de l’entreprise ou le prénom et le nom.");
    return QString();
}

QColor p4vTimelineToneColor(const QString &tone)
{
    const QString key = tone.trimmed().toLower();
    if (key == u"success")
        return QColor::fromRgba(0xFF2DC702);
    if (key == u"danger")
        return QColor::fromRgba(0xFFFF4242);
    return QColor::fromRgba(0xFFFF8903);
}

QColor p4vTimelineToneBackground(const QString &tone)
{
    QColor color = p4vTimelineToneColor(tone);
    // Only the alpha changes, so a background follows its tone's colour, including the orange
    // fallback.
    color.setAlphaF(0.10f);
    return color;
}

char32_t p4vTimelineIcon(const QString &key)
{
    const QString name = key.trimmed().toLower();
    if (name == u"plus-circle")
        return 0xE01E;
    if (name == u"credit-card")
        return 0xE023;
    if (name == u"check-circle")
        return 0xE016;
    if (name == u"x-circle")
        return 0xE01F;
    if (name == u"rotate-ccw")
        return 0xE058;
    if (name == u"shuffle")
        return 0xE006;
    if (name == u"user")
        return 0xE073;
    if (name == u"edit-3")
        return 0xE047;
    return 0xE021;
}

QString p4vTimelineTitle(const OrderTimelineEvent &event)
{
    const QString details = event.details.trimmed();
    return details.isEmpty() ? event.actionLabel : event.actionLabel + u' ' + details;
}

QString p4vTimelineMeta(const OrderTimelineEvent &event)
{
    QStringList parts;
    const QString created = event.createdAt.trimmed();
    if (!created.isEmpty())
        parts << p4vDisplayOrderDate(created);
    parts << event.userName.trimmed();
    QString source = event.source.trimmed();
    // The lower-case copy serves the comparison only; a source outside the list keeps its own
    // capitals.
    const QString lower = source.toLower();
    if (lower == u"caisse" || lower == u"application mobile" || lower == u"application_mobile" || lower == u"mobile_app")
        source = QStringLiteral("Caisse");
    parts << source;
    // Removes the blank user or source appended above, which would otherwise leave two bullets in
    // a row. With no date, user "Ana" and source "mobile_app", the line reads "Ana • Caisse".
    parts.removeAll(QString());
    return parts.join(QString::fromUtf16(u" • "));
}

QString p4vMergeDestinationLabel(const boost::json::object &destination)
{
    QStringList parts{QStringLiteral("Commande ") + p4vString(p4vMember(destination, "reference")).trimmed()};
    const QString table = p4vString(p4vMember(destination, "table_number")).trimmed();
    if (!table.isEmpty())
        parts << QStringLiteral("Table ") + table;
    const QString date = p4vString(p4vMember(destination, "date")).trimmed();
    // Tested again after formatting, so a date that formats to nothing adds no trailing separator.
    const QString shown = date.isEmpty() ? QString() : p4vDisplayOrderDateFull(date);
    if (!shown.isEmpty())
        parts << shown;
    return parts.join(QString::fromUtf16(u" · "));
}

QString p4vMergeBlockReason(const std::optional<boost::json::object> &chosen, const QString &sourceReason)
{
    // A chosen destination with a blank reason falls through to the source's, and the result is
    // empty when neither has one.
    if (chosen) {
        const QString own = p4vString(p4vMember(*chosen, "merge_block_reason")).trimmed();
        if (!own.isEmpty())
            return own;
    }
    return sourceReason.trimmed();
}
