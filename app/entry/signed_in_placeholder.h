#pragma once
// The signed-in page shown until the home shell exists: who is signed in, in which
// establishment, the theme switch and "Déconnexion".

#include <chrono>
#include <memory>

#include <QCoroTask>
#include <QWidget>

#include "api/mobile_session.h"

class P4VMobileApiClient;
class P4VRootNavigator;
class SolidSiteBtn;

class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    SignedInPlaceholder(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                        P4VMobileSession session, QWidget *parent = nullptr);

    std::shared_ptr<P4VMobileApiClient> client() const { return m_client; }
    const P4VMobileSession &session() const { return m_session; }
    // Limit of the server's revocation at logout; tests shorten it.
    std::chrono::milliseconds revokeLimit{4000};

    void logout();

private:
    QCoro::Task<> runLogout();

    P4VRootNavigator *m_navigator;
    std::shared_ptr<P4VMobileApiClient> m_client;
    P4VMobileSession m_session;
    bool m_loggingOut = false;
    SolidSiteBtn *m_logout = nullptr;
};

// "Prénom Nom", else the e-mail, else "Utilisateur".
QString p4vSessionDisplayName(const P4VMobileSession &session);
