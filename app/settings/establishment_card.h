#pragma once
// The business settings' "Ajouter un établissement" card: the account's establishments with
// their company badge (resuming the unfinished ones), and a link code asked from the server for
// registering a new one. Also the 32 px company badge (logo or initials).

#include <vector>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class P4VNetworkImage;
class QLabel;
class QVBoxLayout;
class SettingsBusinessTab;
class SettingsSectionCard;
class CardHeaderAction;

// Up to three upper-case initials of the company's display name.
QString p4vCompanyShortLabel(const QString &companyName);

// The 32 × 32 badge: the logo covering a dark rounded box ringed in the primary colour, or the
// initials when there is no logo or it cannot be loaded.
class CompanyMenuBadge : public QWidget {
    Q_OBJECT
public:
    CompanyMenuBadge(const QString &companyName, const QString &logoUrl, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }
    QString imageUrl() const { return m_imageUrl; }
    P4VNetworkImage *image() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_initials;
    QString m_imageUrl;
    P4VNetworkImage *m_image = nullptr;
};
QWidget *p4vCompanyMenuBadge(const QString &companyName, QWidget *context, const QString &logoUrl);

class SettingsEstablishmentCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsEstablishmentCard(SettingsBusinessTab &tab, QWidget *parent = nullptr);

    QCoro::Task<> generateEstablishmentCode();
    // "Copier": the code to the clipboard, then the notice.
    void copyCode();
    void openRegistration();

    bool generating() const { return m_generatingEstablishmentCode; }
    QString code() const { return m_establishmentCode; }
    QString codeEmail() const { return m_establishmentCodeEmail; }
    QString codeError() const { return m_establishmentCodeError; }
    SettingsSectionCard *sectionCard() const { return m_card; }
    CardHeaderAction *addButton() const { return m_addButton; }

private:
    void render();

    QPointer<SettingsBusinessTab> m_tab;
    bool m_generatingEstablishmentCode = false;
    QString m_establishmentCode;
    QString m_establishmentCodeEmail;
    QString m_establishmentCodeError;
    std::vector<boost::json::object> m_shownEstablishments;

    SettingsSectionCard *m_card = nullptr;
    CardHeaderAction *m_addButton = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_content;
};
