#pragma once
// `RegisterAccountPage`: creates an account with its first establishment (sign-up mode) or adds an
// establishment to an existing account (add-establishment mode, with the administrator's e-mail),
// in two steps on one card. Step 0 asks for the person, step 1 for the business, with an address
// search. When the server has registered the account, the new session goes to onAuthenticated.

#include <chrono>
#include <functional>
#include <memory>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "api/mobile_session.h"
#include "api/places.h"

class OutlineSiteBtn;
class P4VErrorBox;
class P4VMobileApiClient;
class P4VRootNavigator;
class P4VTextButton;
class P4VWrappingTextButton;
class PageTitle;
class P4VCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;
class SolidSiteBtn;

class RegisterAccountPage : public QWidget {
    Q_OBJECT
public:
    using OnAuthenticated = std::function<QCoro::Task<>(P4VMobileSession session)>;

    // Debounce delays; members so that tests can shorten them.
    struct Timings {
        std::chrono::milliseconds emailDebounce{350};
        std::chrono::milliseconds addressDebounce{220};
    };

    RegisterAccountPage(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client, QString adminEmail,
                        OnAuthenticated onAuthenticated, QWidget *parent = nullptr);
    ~RegisterAccountPage() override;

    void setTimings(const Timings &timings) { m_timings = timings; }

    int step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    bool emailTaken() const { return m_emailTaken; }
    bool codeMode() const { return m_codeMode; }
    bool termsAccepted() const { return m_terms; }
    QString errorText() const { return m_error; }
    int emailSequence() const { return m_emailSeq; }
    const QList<P4VGooglePlaceSuggestion> &suggestions() const { return m_suggestions; }
    bool addressLoading() const { return m_addressLoading; }
    QString addressError() const { return m_addressError; }
    // The results box under "Adresse" while it is shown, else nullptr.
    QWidget *addressResults() const { return m_results; }

    // The fields by their hint: "Prénom", "Nom", "Email", "Téléphone", "Mot de passe",
    // "Code multi-restaurant", "Nom de la société", "Adresse", "Code postal", "Ville", "Pays",
    // "SIRET", "TVA"; nullptr for another text.
    QLineEdit *field(const QString &hint) const;

    // The actions of the card.
    void next();
    void back();
    void setTermsAccepted(bool accepted);
    void claimTakenAddress();
    void pickGoogleAddress(const P4VGooglePlaceSuggestion &suggestion);
    void openCgu();
    // The terms page: the vendor web site's /cgu. The site is P4V_VENDOR_SITE_URL, else the
    // preference "p4v_vendor_site_url", else the server of the client.
    QUrl cguUrl() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> runNext();
    QCoro::Task<bool> checkEmail(bool verifyCode = false);
    QCoro::Task<> registerAccount();
    QCoro::Task<> runAddressSearch(QString text, int sequence);
    QCoro::Task<> runPick(P4VGooglePlaceSuggestion suggestion);
    QCoro::Task<> runOpenCgu();
    void emailChanged(const QString &text);
    void addressChanged(const QString &text);
    bool validateAccount();
    bool validateBusiness();
    void showError(const QString &text);
    void setBusy(bool busy);
    void setStep(int step);
    void setEmailTaken(bool taken);
    void setCodeMode(bool on);
    bool stillShown() const;
    void clearFocus();

    // The results box.
    bool showAddressResults() const;
    void scheduleAddressOverlaySync();
    void syncAddressOverlay();
    void removeAddressOverlay();
    double addressOverlayWidth() const;
    void placeAddressOverlay();

    QLineEdit *makeField(const QString &hint, bool obscured = false);

    P4VRootNavigator *m_navigator;
    std::shared_ptr<P4VMobileApiClient> m_client;
    QString m_adminEmail;
    OnAuthenticated m_onAuthenticated;
    Timings m_timings;

    int m_step = 0;
    bool m_busy = false;
    bool m_terms = false;
    QTimer *m_emailTimer = nullptr;
    int m_emailSeq = 0;
    bool m_emailTaken = false;
    bool m_codeMode = false;
    QString m_error;
    QTimer *m_addressTimer = nullptr;
    int m_addressSeq = 0;
    bool m_addressLoading = false;
    QString m_addressError;
    QList<P4VGooglePlaceSuggestion> m_suggestions;
    QPointer<QWidget> m_results;
    bool m_overlaySyncQueued = false;

    QList<QLineEdit *> m_fields;
    QLineEdit *m_firstName = nullptr, *m_lastName = nullptr, *m_email = nullptr, *m_phone = nullptr,
              *m_password = nullptr, *m_code = nullptr;
    QLineEdit *m_company = nullptr, *m_address = nullptr, *m_zip = nullptr, *m_city = nullptr, *m_country = nullptr,
              *m_siret = nullptr, *m_vat = nullptr;
    PageTitle *m_title = nullptr;
    QWidget *m_step0 = nullptr;
    QWidget *m_step1 = nullptr;
    P4VWrappingTextButton *m_takenButton = nullptr;
    QWidget *m_codeRow = nullptr;
    QWidget *m_passwordBox = nullptr;
    P4VCheckBox *m_termsBox = nullptr;
    P4VErrorBox *m_errorBox = nullptr;
    OutlineSiteBtn *m_backButton = nullptr;
    SolidSiteBtn *m_primary = nullptr;
};
