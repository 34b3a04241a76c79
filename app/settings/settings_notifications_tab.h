#pragma once
// This device's push-notification topics (page 34, which the shell never offers): one switch per
// topic, written to the device preferences at once, and the operating system's permission with
// its "Autoriser" request. The desktop build has no push service: the permission stays refused.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/mobile_session.h"
#include "settings/notification_preferences.h"

class P4VMobileApiClient;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class SettingsNotificationsTab : public QWidget {
    Q_OBJECT
public:
    // The store and the push service; tests replace them.
    struct Services {
        std::function<P4VNotificationPreferences()> load = [] { return P4VNotificationPreferenceStorage::load(); };
        std::function<void(const P4VNotificationPreferences &)> save = [](const P4VNotificationPreferences &preferences) {
            P4VNotificationPreferenceStorage::save(preferences);
        };
        std::function<QCoro::Task<bool>()> requestPermission;
        std::function<QCoro::Task<>(P4VNotificationPreferences)> handOver;
    };

    // The session and the client are the shell's; the tab uses neither.
    SettingsNotificationsTab(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);
    SettingsNotificationsTab(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client, Services services,
                             QWidget *parent = nullptr);
    ~SettingsNotificationsTab() override;

    QCoro::Task<> load();
    QCoro::Task<> setTopic(QString key, bool value);
    QCoro::Task<> requestPermission();

    const P4VNotificationPreferences &preferences() const { return m_preferences; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool permissionGranted() const { return m_permissionGranted; }
    QString error() const { return m_error; }

private:
    void render();
    QWidget *topicTile(const P4VNotificationTopic &topic);

    P4VMobileSession m_session;
    std::shared_ptr<P4VMobileApiClient> m_client;
    Services m_services;

    P4VNotificationPreferences m_preferences = P4VNotificationPreferences::defaults();
    bool m_loading = true;
    bool m_busy = false;
    bool m_permissionGranted = false;
    QString m_error;
    // Raised by every switch moved: a load that started before it is dropped.
    int m_revision = 0;

    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_scrollColumn = nullptr;
    QPointer<QWidget> m_content;
};
