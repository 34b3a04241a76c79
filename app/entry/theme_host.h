#pragma once
// `ThemeHost`: the top of the program below the display scale. It owns the light/dark choice
// (stored under "p4v_mobile_theme_mode_v1", dark by default), the user-activity clock fed by an
// application-wide event filter, the required-update barrier, and the page stack: it is the
// root navigator every screen asks to open the shell, the login page or a page above.
//
// The desktop self-update checker and its install overlay belong here too: the entry gives the
// factory that makes them, and the host keeps the checker for its whole life.

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "api/app_config.h"
#include "entry/root_navigator.h"
#include "entry/session_gate.h"
#include "signin/login_page.h"
#include "core/theme.h"

class QStackedLayout;

class ThemeHost : public QWidget, public P4VRootNavigator {
    Q_OBJECT
public:
    static constexpr const char *kThemeModeKey = "p4v_mobile_theme_mode_v1";

    // Builds the signed-in screen (the home shell; a minimal signed-in page until it exists).
    using HomeFactory = std::function<QWidget *(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                                                const P4VMobileSession &session, const P4VMobileAppConfig &appConfig,
                                                bool showStartupOverlay, bool pickStartPage)>;
    // Builds the full-screen notice of a required store update.
    using RequiredUpdateScreenFactory = std::function<QWidget *(const P4VAppUpdate &update)>;
    // Makes, publishes and starts the one update checker of the program (and lays its install
    // overlay over the host); the host keeps what it returns and ends it with itself.
    using DesktopUpdatesFactory = std::function<QObject *(ThemeHost &host)>;

    explicit ThemeHost(p4v::engine::PluginRegistry *plugins, QWidget *parent = nullptr);
    ~ThemeHost() override;

    // Shows the session gate (the first page).
    void start();

    // Time limits handed to the pages the host builds; tests shorten them.
    SessionGate::Timings gateTimings;
    LoginPage::Timings loginTimings;
    std::chrono::milliseconds appUpdateLimit{6000};

    void setHomeFactory(HomeFactory factory) { m_homeFactory = std::move(factory); }
    void setRequiredUpdateScreenFactory(RequiredUpdateScreenFactory factory);
    // Called once; the checker is made at once.
    void setDesktopUpdatesFactory(const DesktopUpdatesFactory &factory);
    QObject *desktopUpdates() const { return m_desktopUpdates; }

    // The theme mode stored text read leniently: "light" (any case, blanks around) gives light,
    // anything else dark.
    static P4VBrightness themeModeFromText(const QString &text);
    P4VBrightness themeMode() const { return m_mode; }

    // Every key, pointer press, move and wheel event of the application lands here.
    void recordActivity();
    QDateTime lastActivity() const { return m_lastActivity; }

    const std::optional<P4VAppUpdate> &requiredUpdate() const { return m_requiredUpdate; }
    // Asks the server for a store update (single flight, 6 s limit); run when the application
    // becomes active again.
    QCoro::Task<> refreshAppUpdate();

    // The page on top of the stack, nullptr when none.
    QWidget *currentPage() const;
    QList<QWidget *> pages() const;

    // P4VRootNavigator
    void openHome(std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session, P4VMobileAppConfig appConfig,
                  bool showStartupOverlay = false, bool pickStartPage = true) override;
    void openLogin(bool restoreStoredSession, P4VMobileAppConfig appConfig) override;
    void push(QWidget *page) override;
    bool pop(QWidget *page) override;
    bool isShown(const QWidget *page) const override;
    void toggleTheme() override;
    p4v::engine::PluginRegistry *plugins() const override { return m_plugins; }

signals:
    void activityRecorded();
    void pageChanged(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreThemeMode();
    void applyThemeMode(P4VBrightness mode);
    void replaceAll(QWidget *page);
    void showTop();
    void updateRequiredUpdateScreen();

    p4v::engine::PluginRegistry *m_plugins;
    P4VBrightness m_mode = P4VBrightness::dark;
    QDateTime m_lastActivity;
    std::optional<P4VAppUpdate> m_requiredUpdate;
    bool m_updateCheckRunning = false;
    std::shared_ptr<P4VMobileApiClient> m_updateClient;
    RequiredUpdateScreenFactory m_requiredUpdateFactory;
    QPointer<QWidget> m_requiredUpdateScreen;
    QPointer<QObject> m_desktopUpdates;
    HomeFactory m_homeFactory;
    QStackedLayout *m_stack = nullptr;
    QList<QPointer<QWidget>> m_pages;
};
