/*
 * Holds the on/off choice for a fixed list of notification topics and carries it to and from
 * QSettings as one JSON text. Reading begins with the defaults and lays over them the stored
 * values it understands, so a topic absent from the stored text keeps its default. Writing
 * serialises the whole map and syncs at once, so that a failure surfaces in the save itself. The
 * topic list is the common source of keys, defaults and order for both directions.
 */
#include "settings/notification_preferences.h"

#include <cmath>
#include <stdexcept>

#include <boost/json.hpp>
#include <QSettings>

namespace json = boost::json;

namespace {

// Titles and descriptions are UTF-16 literals because some hold the ’ sign, which Latin-1 lacks.
// The key is read as Latin-1 and has to stay plain ASCII.
P4VNotificationTopic topic(const char *key, const char16_t *title, const char16_t *description, bool on)
{
    return {QString::fromLatin1(key), QString::fromUtf16(title), QString::fromUtf16(description), on};
}

// A stored value: a bool as is, a number true when its whole part is 1, a text "1" or "true";
// anything else (null included) leaves the default.
std::optional<bool> storedValue(const json::value &value)
{
    if (value.is_bool())
        return value.get_bool();
    // Boost.JSON parses an integer as int64 and turns to uint64 only beyond that range, so a
    // parsed 1 is settled here.
    if (value.is_int64())
        return value.get_int64() == 1;
    if (value.is_uint64())
        return value.get_uint64() == 1;
    // 1.9 is cut to 1 and reads as on, while 0.9 and 2.0 read as off.
    if (value.is_double())
        return std::trunc(value.get_double()) == 1.0;
    if (value.is_string()) {
        const QString text = QString::fromUtf8(value.get_string().data(), qsizetype(value.get_string().size()));
        // Any other text is an explicit off, not a return to the default: "yes" or " true" with
        // its space switches off even a topic that is on by default.
        return text == QLatin1String("1") || text.toLower() == QLatin1String("true");
    }
    return std::nullopt;
}

} // namespace

const QList<P4VNotificationTopic> &P4VNotificationTopic::all()
{
    // Built once on first use and alive until the program ends, so the returned reference can be
    // kept. The keys are also the stored names: renaming one makes a saved choice for it
    // unreadable and brings back its default.
    static const QList<P4VNotificationTopic> topics = {
        topic("new_order", u"Nouvelle commande", u"Toutes les nouvelles commandes.", false),
        topic("new_marketplace_order", u"Nouvelle commande Uber/Deliveroo", u"Commandes reçues depuis les plateformes.", true),
        topic("new_site_order", u"Nouvelle commande site de commandes", u"Commandes reçues depuis le site de commandes.", true),
        topic("item_unavailable", u"Article ou option indisponible", u"Un article ou une option passe indisponible.", true),
        topic("order_deleted", u"Suppression de commande", u"Une commande a été supprimée en caisse.", false),
        topic("virtual_restaurant_offline", u"Restaurant Uber/Deliveroo indisponible", u"Un restaurant virtuel est hors ligne.", true),
        topic("virtual_restaurant_online", u"Restaurant Uber/Deliveroo disponible", u"Un restaurant virtuel est en ligne.", true),
        topic("support_reply", u"Nouvelle réponse à un ticket", u"Lorsque notre support vous répond.", true),
        topic("haccp_task_due", u"Tâches HACCP", u"Échéances et rappels de retard des tâches d’hygiène.", true),
        topic("haccp_anomaly", u"Anomalies sanitaires HACCP", u"Écarts à surveiller et non-conformités sanitaires.", true),
        topic("cash_closing", u"Clôture de caisse", u"Notification avec le montant de clôture.", true),
        topic("restaurant_delivery_delivered", u"Commande livrée par les livreurs", u"Notification avec la référence commande.", true),
        topic("marketplace_order_cancelled", u"Commande annulée Uber/Deliveroo", u"Annulation reçue depuis une plateforme.", true),
        topic("employee_clock", u"Employé pointé/dépointé", u"Un employé pointe ou dépointe.", true),
        topic("new_refund", u"Nouveau remboursement", u"Notification avec le montant du remboursement.", true),
    };
    return topics;
}

P4VNotificationPreferences P4VNotificationPreferences::defaults()
{
    P4VNotificationPreferences preferences;
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all())
        preferences.values.insert(topic.key, topic.enabledByDefault);
    return preferences;
}

bool P4VNotificationPreferences::defaultFor(const QString &key)
{
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all()) {
        if (topic.key == key)
            return topic.enabledByDefault;
    }
    return false;
}

bool P4VNotificationPreferences::enabled(const QString &key) const
{
    const auto found = values.constFind(key);
    // A missing key and a stored false differ: the first takes the topic's default, the second
    // stays off.
    return found != values.constEnd() ? *found : defaultFor(key);
}

P4VNotificationPreferences P4VNotificationPreferences::copyWithValue(const QString &key, bool value) const
{
    // QMap shares its data until one side changes, so the insert detaches the copy and leaves this
    // object as it was.
    P4VNotificationPreferences copy = *this;
    copy.values.insert(key, value);
    return copy;
}

QByteArray P4VNotificationPreferences::toJson() const
{
    json::object out;
    // A Boost.JSON object keeps insertion order while QMap iterates sorted by key, hence this
    // first pass over the topic list to fix the order.
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all()) {
        if (values.contains(topic.key))
            out[topic.key.toStdString()] = values.value(topic.key);
    }
    // Adds the keys that are no topic. They are written but do not come back on the next load,
    // since fromStoredText looks up topics only.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!out.contains(it.key().toStdString()))
            out[it.key().toStdString()] = it.value();
    }
    return QByteArray::fromStdString(json::serialize(out));
}

P4VNotificationPreferences P4VNotificationPreferences::fromStoredText(const QString &text)
{
    // Starting from the full defaults lets every early return below hand back a complete map.
    P4VNotificationPreferences preferences = defaults();
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return preferences;
    boost::system::error_code error;
    const json::value decoded = json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
    // Valid JSON that is not an object, such as [] or true, is treated like damaged text. The
    // error_code form of parse reports bad input without throwing.
    if (error || !decoded.is_object())
        return preferences;
    const json::object &stored = decoded.get_object();
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all()) {
        const json::value *value = stored.if_contains(topic.key.toStdString());
        if (!value)
            continue;
        if (const std::optional<bool> on = storedValue(*value))
            preferences.values.insert(topic.key, *on);
    }
    return preferences;
}

P4VNotificationPreferences P4VNotificationPreferenceStorage::load()
{
    // This constructor finds its store through the organisation and application names of
    // QCoreApplication, so these have to be set before the first call.
    QSettings settings;
    const QString text = settings.value(QString::fromLatin1(kPreferenceKey)).toString();
    // QSettings does not throw on failure. Without this check an unreadable store would look like
    // one never written and quietly give the defaults.
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("notification preferences unreadable");
    return P4VNotificationPreferences::fromStoredText(text);
}

void P4VNotificationPreferenceStorage::save(const P4VNotificationPreferences &preferences)
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kPreferenceKey), QString::fromUtf8(preferences.toJson()));
    // setValue may change only the copy in memory; sync forces the write, so that the status read
    // next reflects it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("notification preferences not written");
}
