#pragma once
// The establishment's online-ordering site (page 33): the site's identity, colours, texts,
// services, payment modes and keys, featured product, opening hours, custom domain, QR code and
// customer reviews. One load fills the page; the site card and the hours card save the whole site
// (hours included), the reviews card the publish flags; every answer fills the page again and the
// shell is told after each successful save. A custom-domain order is followed by a one-shot poll
// every 20 s while it is pending.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "settings/settings_page_parts.h"
#include "settings/site_command_rules.h"

class P4VMobileApiClient;
class P4VProgressRing;
class P4VQrCode;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SettingsColorField;
class SettingsField;
class SettingsResponsiveGrid;
class SettingsSaveButton;
class SettingsSectionCard;
class SettingsSelect;
class SiteCommandCheck;
namespace p4v::engine {
class FileSelectorPlugin;
class UrlLauncherPlugin;
}
namespace settings::site {
class SiteLogoBox;
class SiteToneBox;
}

// What the shell hands the page.
struct SettingsSiteCommandTabArguments {
    std::function<void()> onSaved; // after every successful site or reviews save
    p4v::engine::FileSelectorPlugin *fileSelector = nullptr;
    p4v::engine::UrlLauncherPlugin *urlLauncher = nullptr;
};

class SettingsSiteCommandTab : public QWidget {
    Q_OBJECT
public:
    SettingsSiteCommandTab(std::shared_ptr<P4VMobileApiClient> client, SettingsSiteCommandTabArguments arguments,
                           QWidget *parent = nullptr);
    ~SettingsSiteCommandTab() override;

    // ---- the page's cycle
    QCoro::Task<> load();
    void apply(const boost::json::object &answer);
    // Validates the hours, then sends the whole site; ignored while a site save runs.
    QCoro::Task<> saveSite();
    QCoro::Task<> saveReviews();
    QCoro::Task<> pickLogo();
    QCoro::Task<> checkOrOrderDomain();
    // One poll of the held domain order (what the poll timer runs).
    QCoro::Task<> pollDomain();
    void scheduleDomainPoll();
    QCoro::Task<> openSite();
    QCoro::Task<> downloadQr();

    // ---- the site's address
    QString activeDomain() const;
    QString slugPreview() const;
    QString publicUrl() const;

    // ---- editing (the cards' actions, also for tests)
    void addSlot(const QString &day);
    void removeSlot(const QString &day, int position);
    void setSlotTimes(const QString &day, int position, const QString &start, const QString &end);
    void toggleFlag(const QString &key);
    void toggleReviewPublished(int id);
    void toggleDomainConsent();
    void setFeaturedChoice(const QString &value);

    // ---- state, for the cards and tests
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool savingSite() const { return m_savingSite; }
    bool savingReviews() const { return m_savingReviews; }
    bool domainBusy() const { return m_domainBusy; }
    QString domainError() const { return m_domainError; }
    bool domainConsentAccepted() const { return m_domainConsentAccepted; }
    const boost::json::object &domainOrder() const { return m_domainOrder; }
    const boost::json::object &domainCheck() const { return m_domainCheck; }
    QString domainPrice() const { return m_domainPrice; }
    const settings::site::SiteHours &hours() const { return m_hours; }
    const std::vector<boost::json::object> &reviews() const { return m_reviews; }
    const std::map<int, bool> &reviewPublished() const { return m_reviewPublished; }
    bool flag(const QString &key) const;
    QString featuredChoice() const { return m_featuredChoice; }
    bool hasPickedLogo() const { return m_newLogoBytes.has_value(); }
    QTimer *domainPollTimer() const { return m_domainPollTimer; }
    // The save's `data`, keys in the order the server expects.
    boost::json::object siteData() const;
    // The card with that title among the cards shown now, nullptr when absent.
    SettingsSectionCard *card(const QString &title) const;
    P4VQrCode *qrCode() const { return m_qrCode; }
    QLineEdit *domainNameEdit() const;

Q_SIGNALS:
    // After every change of what the page shows.
    void stateChanged();

private:
    // View (settings_site_command_cards.cpp, settings_site_command_more_cards.cpp)
    void buildView();
    void render();
    void renderSiteCard();
    void renderDomainCard();
    void rebuildHours();
    void rebuildReviews();
    SettingsSectionCard *buildSiteCard();
    SettingsSectionCard *buildHoursCard();
    SettingsSectionCard *buildQrCard();
    SettingsSectionCard *buildDomainCard();
    SettingsSectionCard *buildReviewsCard();
    SettingsField *siteField(const QString &label, bool masked = false, bool rebuilds = false);
    SettingsColorField *siteColorField(const QColor &fallback, const QString &label, const QString &placeholder = {});
    SettingsSaveButton *siteSaveButton();
    QWidget *hourSlotRow(const QString &day, int position, const settings::site::SiteCommandHourSlot &slot);
    QWidget *reviewRow(const boost::json::object &review, bool last);
    // After a site or reviews save: the failure's notice, else the answer applied (or read again
    // when it lacks the site), the success notice and the shell told.
    void finishSave(const settings::Outcome &outcome, const QString &savedText);
    void domainNameEdited();
    void applyDomainAnswer(const boost::json::object &answer, const QString &typed);

    std::shared_ptr<P4VMobileApiClient> m_client;
    SettingsSiteCommandTabArguments m_arguments;

    // State
    bool m_loading = true;
    QString m_error;
    bool m_savingSite = false;
    bool m_savingReviews = false;
    boost::json::object m_site;
    std::vector<boost::json::object> m_products;
    std::vector<boost::json::object> m_reviews;
    std::map<int, bool> m_reviewPublished;
    settings::site::SiteHours m_hours;
    boost::json::object m_domainOrder;
    boost::json::object m_domainCheck;
    QString m_domainPrice;
    QString m_domainConsent;
    QString m_domainConsentVersion;
    QString m_domainError;
    bool m_domainConsentAccepted = false;
    bool m_domainBusy = false;
    QTimer *m_domainPollTimer = nullptr;
    std::map<QString, bool> m_flags;
    QString m_featuredChoice = QStringLiteral("0");
    QString m_newLogoDataUrl;
    std::optional<QByteArray> m_newLogoBytes;
    bool m_pickingLogo = false;

    // The text fields of the site's texts (the page's text controllers)
    SettingsField *m_restaurantName = nullptr;
    QLineEdit *m_subdomain = nullptr;
    SettingsColorField *m_primaryColor = nullptr;
    SettingsColorField *m_secondaryColor = nullptr;
    SettingsColorField *m_primaryTextColor = nullptr;
    SettingsColorField *m_backgroundColor = nullptr;
    SettingsColorField *m_topbarColor = nullptr;
    SettingsColorField *m_topbarTextColor = nullptr;
    SettingsField *m_heroEyebrow = nullptr;
    SettingsField *m_heroTitle = nullptr;
    QPlainTextEdit *m_heroText = nullptr;
    SettingsField *m_menuTitle = nullptr;
    SettingsField *m_stripePublishable = nullptr;
    SettingsField *m_stripeSecret = nullptr;
    SettingsField *m_mollieKey = nullptr;
    QLineEdit *m_domainName = nullptr;

    // Views
    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    SettingsResponsiveGrid *m_grid = nullptr;
    SettingsSectionCard *m_siteCard = nullptr;
    SettingsSectionCard *m_hoursCard = nullptr;
    SettingsSectionCard *m_qrCard = nullptr;
    SettingsSectionCard *m_domainCard = nullptr;
    SettingsSectionCard *m_reviewsCard = nullptr;
    QList<SettingsSaveButton *> m_siteSaveButtons;
    SettingsSaveButton *m_reviewsSave = nullptr;
    settings::site::SiteLogoBox *m_logoBox = nullptr;
    QWidget *m_subdomainBlock = nullptr;
    QWidget *m_activeDomainBlock = nullptr;
    QLabel *m_activeDomainLabel = nullptr;
    QLabel *m_urlText = nullptr;
    QLabel *m_urlBadge = nullptr;
    std::map<QString, SiteCommandCheck *> m_flagChecks;
    settings::site::SiteToneBox *m_stripeNotice = nullptr;
    settings::site::SiteToneBox *m_mollieNotice = nullptr;
    SettingsSelect *m_featuredSelect = nullptr;
    QVBoxLayout *m_hoursDays = nullptr;
    P4VQrCode *m_qrCode = nullptr;
    QLabel *m_qrUrl = nullptr;
    QWidget *m_domainFieldBlock = nullptr;
    settings::site::SiteToneBox *m_domainMessage = nullptr;
    SiteCommandCheck *m_domainConsentCheck = nullptr;
    QLabel *m_domainPriceLabel = nullptr;
    SettingsSaveButton *m_domainButton = nullptr;
    SettingsSaveButton *m_openSiteButton = nullptr;
    QVBoxLayout *m_reviewRows = nullptr;
    std::vector<std::pair<int, SiteCommandCheck *>> m_reviewChecks;
};
