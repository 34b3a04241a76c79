#pragma once
// Which kinds of event may raise a push notification on this device: the fixed list of topics,
// the choice (topic key -> on), and its store in the device preferences under
// "p4v_notification_preferences_v1". Nothing of it goes to the server.

#include <QList>
#include <QMap>
#include <QString>

struct P4VNotificationTopic {
    QString key;
    QString title;
    QString description;
    bool enabledByDefault = false;

    // The 15 topics, in display order.
    static const QList<P4VNotificationTopic> &all();
};

struct P4VNotificationPreferences {
    QMap<QString, bool> values;

    static P4VNotificationPreferences defaults();
    // The first topic's default for that key; false for a key that is no topic.
    static bool defaultFor(const QString &key);
    bool enabled(const QString &key) const;
    P4VNotificationPreferences copyWithValue(const QString &key, bool value) const;
    // The stored form: an object of topic key -> true/false, keys in list order (others after them).
    QByteArray toJson() const;
    // The stored text read by the rules of the store: damaged text gives the defaults.
    static P4VNotificationPreferences fromStoredText(const QString &text);

    bool operator==(const P4VNotificationPreferences &) const = default;
};

class P4VNotificationPreferenceStorage {
public:
    static constexpr const char *kPreferenceKey = "p4v_notification_preferences_v1";
    // Throw std::runtime_error when the preferences store cannot be read or written.
    static P4VNotificationPreferences load();
    static void save(const P4VNotificationPreferences &preferences);
};
