#pragma once
// `LoginPage`: the e-mail and password card, with links to the password reset page and, when the
// server allows it, to account registration. On success the session is stored and the root
// navigator opens the signed-in shell. Opened after a logout, it first tries the stored session.

#include <chrono>
#include <memory>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "api/app_config.h"
#include "api/mobile_session.h"

class P4VCardPage;
class P4VMobileApiClient;
class P4VRootNavigator;
class P4VTextButton;
class QHBoxLayout;
class QLineEdit;
class SolidSiteBtn;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    // Time limits; members so that tests can shorten them.
    struct Timings {
        std::chrono::milliseconds restoreMinimum{500}; // shortest time the ring stays up
        std::chrono::milliseconds loadLimit{4000};     // reading the stored session
    };

    LoginPage(P4VRootNavigator *navigator, bool restoreStoredSession, P4VMobileAppConfig appConfig,
              QWidget *parent = nullptr);
    LoginPage(P4VRootNavigator *navigator, bool restoreStoredSession, P4VMobileAppConfig appConfig, Timings timings,
              QWidget *parent = nullptr);
    ~LoginPage() override;

    // The page's own client: every call of this page and of the pages it opens goes through it.
    std::shared_ptr<P4VMobileApiClient> client() const { return m_client; }
    const P4VMobileAppConfig &appConfig() const { return m_appConfig; }
    bool isBusy() const { return m_busy; }
    bool isRestoring() const { return m_restoring; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }

    // The primary button's action.
    void login();
    void openRegister();
    void openForgotPassword();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runLogin();
    QCoro::Task<> restorePersistedSession();
    QCoro::Task<> loadAppConfig();
    QCoro::Task<> handleRegisterAuthenticated(P4VMobileSession session);
    void openHome(std::shared_ptr<P4VMobileApiClient> client, const P4VMobileSession &session,
                  bool showStartupOverlay = false);
    bool stillShown() const;
    void setBusy(bool busy);
    void setRestoring(bool restoring);
    void updateLinks();

    P4VRootNavigator *m_navigator;
    Timings m_timings;
    P4VMobileAppConfig m_appConfig;
    std::shared_ptr<P4VMobileApiClient> m_client;
    bool m_busy = false;
    bool m_restoring = true;

    P4VCardPage *m_page = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    SolidSiteBtn *m_submit = nullptr;
    P4VTextButton *m_forgot = nullptr;
    P4VTextButton *m_register = nullptr;
    QHBoxLayout *m_links = nullptr;
};
