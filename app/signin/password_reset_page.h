#pragma once
// `ForgotPasswordPage`: asks the server to e-mail a password reset link. Pushed by the login page
// with its client; "Retour à la connexion" closes it.

#include <memory>

#include <QCoroTask>
#include <QWidget>

class P4VErrorBox;
class P4VMobileApiClient;
class P4VRootNavigator;
class P4VTextButton;
class QLineEdit;
class SolidSiteBtn;

class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    ForgotPasswordPage(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                       QWidget *parent = nullptr);

    QLineEdit *emailField() const { return m_email; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }

    // The primary button's action.
    void sendResetLink();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runSendResetLink();
    bool stillShown() const;
    void setBusy(bool busy);
    void setError(const QString &text);

    P4VRootNavigator *m_navigator;
    std::shared_ptr<P4VMobileApiClient> m_client;
    bool m_busy = false;
    QString m_error;
    QLineEdit *m_email = nullptr;
    P4VErrorBox *m_errorBox = nullptr;
    SolidSiteBtn *m_submit = nullptr;
    P4VTextButton *m_back = nullptr;
};
