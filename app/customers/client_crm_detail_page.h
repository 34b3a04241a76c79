#pragma once
// The customer record inside the customers page: the contact form with address completion, the
// products the customer ordered most and the movements of the loyalty points.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "api/crm_records.h"
#include "api/places.h"

class P4VMobileApiClient;
class CrmTextField;
class CrmSaveButton;
class CrmHeader;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class CrmAddressSuggestions;

// `_CrmAddressSuggestions`: the floating panel of address suggestions (at most 180 px high):
// "Recherche..." while loading, else the suggestions, else the error in red.
class CrmAddressSuggestions : public QWidget {
    Q_OBJECT
public:
    explicit CrmAddressSuggestions(QWidget *parent = nullptr);
    void setState(bool loading, const QString &error, const QList<P4VGooglePlaceSuggestion> &suggestions,
                  std::function<void(const P4VGooglePlaceSuggestion &)> onPick);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    int rowCount() const { return int(m_suggestions.size()); }
    // Taps a row as a person would (tests).
    void pick(int row);
    static constexpr double kMaxHeight = 180;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_loading = false;
    QString m_error;
    QList<P4VGooglePlaceSuggestion> m_suggestions;
    std::function<void(const P4VGooglePlaceSuggestion &)> m_onPick;
    QVBoxLayout *m_layout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};

class ClientCrmDetailPage : public QWidget {
    Q_OBJECT
public:
    // The wait after an address edit before a search starts.
    static constexpr int kAddressSearchDelayMs = 220;

    ClientCrmDetailPage(std::shared_ptr<P4VMobileApiClient> client, std::int64_t customerId, QString initialTitle,
                        std::function<void(QString title)> onTitleChanged, QWidget *parent = nullptr);
    ~ClientCrmDetailPage() override;

    QCoro::Task<> load();
    void save();
    void runAddressSearch(const QString &text);
    void pickAddress(const P4VGooglePlaceSuggestion &suggestion);

    std::int64_t customerId() const { return m_customerId; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    const std::optional<P4VCustomerDetail> &detail() const { return m_detail; }
    bool addressLoading() const { return m_addressLoading; }
    QString addressError() const { return m_addressError; }
    const QList<P4VGooglePlaceSuggestion> &addressSuggestions() const { return m_addressSuggestions; }
    int addressSearchSeq() const { return m_addressSearchSeq; }
    // The suggestions panel while it is shown, else null.
    CrmAddressSuggestions *addressOverlay() const { return m_addressOverlay; }
    // The nine fields in form order.
    QList<CrmTextField *> fields() const;
    CrmTextField *addressField() const { return m_address; }
    // Where the panel goes for the field's current place (window pixels).
    QRect overlayGeometry() const;
    bool cardsSideBySide() const { return m_sideBySide; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> saveTask();
    QCoro::Task<> addressSearchTask(QString text, int seq);
    QCoro::Task<> pickAddressTask(P4VGooglePlaceSuggestion suggestion);
    void fillControllers(const P4VCustomerDetail &detail);
    void syncAddressOverlay();
    void placeOverlay();
    void render();
    void renderCards();
    void relayoutCards();
    void reportTitle(const QString &title);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::int64_t m_customerId;
    std::function<void(QString)> m_onTitleChanged;

    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
    std::optional<P4VCustomerDetail> m_detail;
    QList<P4VGooglePlaceSuggestion> m_addressSuggestions;
    bool m_addressLoading = false;
    QString m_addressError;
    int m_addressSearchSeq = 0;
    QPointer<CrmAddressSuggestions> m_addressOverlay;
    QList<QPointer<QObject>> m_watched; // the field and its ancestors, followed for the panel
    bool m_sideBySide = false;

    QWidget *m_spinner = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_cards = nullptr;
    CrmTextField *m_firstName = nullptr, *m_lastName = nullptr, *m_phone = nullptr, *m_email = nullptr,
                 *m_address = nullptr, *m_complement = nullptr, *m_zip = nullptr, *m_city = nullptr,
                 *m_country = nullptr;
    CrmSaveButton *m_saveButton = nullptr;
    CrmHeader *m_historyHeader = nullptr;
    QVBoxLayout *m_productsList = nullptr;
    QVBoxLayout *m_historyList = nullptr;
};
