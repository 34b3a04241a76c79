#pragma once
// The customer form of an order: name, telephone and delivery address, filled from the order, a
// live search among the customers on file, address completion through the places service and a
// delivery quote for delivery orders. It saves nothing itself: the caller's save does. A
// marketplace order's form is a read-only view of what the platform sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "api/customer.h"
#include "api/order.h"
#include "api/places.h"
#include "core/site_dialog.h"
#include "orders/rules/checkout_rules.h"

class P4VMobileApiClient;
class P4VProgressRing;
class QFrame;
class QLabel;
class QTimer;
class QVBoxLayout;
class SolidSiteBtn;

class CheckoutCustomerForm : public WhiteSiteDialog {
    Q_OBJECT
public:
    using SaveCallback = std::function<QCoro::Task<Order>(boost::json::object customer)>;

    CheckoutCustomerForm(std::shared_ptr<P4VMobileApiClient> client, bool fullscreen, const Order &order,
                         SaveCallback save, const QString &prefillPhone, QWidget *parent = nullptr);

    // The debounce of the delivery quote and the pause before an address search.
    static constexpr int quoteDelayMs = 450;
    static constexpr int addressDelayMs = 220;

    bool marketplace() const { return m_marketplace; }
    bool delivery() const { return m_delivery; }
    bool saving() const { return m_saving; }
    bool searching() const { return m_searching; }
    bool addressLoading() const { return m_addressLoading; }
    QString searchError() const { return m_searchError; }
    QString addressError() const { return m_addressError; }
    const QList<AppCustomer> &results() const { return m_results; }
    const QList<P4VGooglePlaceSuggestion> &suggestions() const { return m_suggestions; }
    QString quoteText() const { return m_quoteText; }
    bool quoteOk() const { return m_quoteOk; }
    bool quotePending() const;
    std::int64_t customerId() const { return m_draft.customerId; }
    // The form's values as they are now.
    P4VCheckoutCustomerDraft draft() const;
    boost::json::object customerMap() const { return p4vCheckoutCustomerMap(draft()); }
    // What save answered, once it succeeded.
    const std::optional<Order> &savedOrder() const { return m_saved; }

    WhiteField *searchField() const { return m_search; }
    WhiteField *firstNameField() const { return m_firstName; }
    WhiteField *lastNameField() const { return m_lastName; }
    WhiteField *addressField() const { return m_address; }
    WhiteField *complementField() const { return m_complement; }
    WhiteField *zipField() const { return m_zip; }
    WhiteField *cityField() const { return m_city; }
    WhiteField *countryField() const { return m_country; }
    WhiteField *phoneField() const { return m_phone; }
    WhiteField *noteField() const { return m_note; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    QWidget *resultsList() const { return m_resultsList; }
    QWidget *suggestionsBox() const { return m_suggestionsBox; }
    QLabel *quoteLabel() const { return m_quoteLabel; }

    QCoro::Task<> runSearch(QString text);
    void pickCustomer(const AppCustomer &customer);
    QCoro::Task<> runAddressSearch(QString text);
    QCoro::Task<> pickGoogleAddress(P4VGooglePlaceSuggestion suggestion);
    void scheduleDeliveryQuote();
    QCoro::Task<> refreshDeliveryQuote();
    QCoro::Task<> saveCustomer();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static Options frame(bool fullscreen, const Order &order, QWidget *body);
    WhiteField *addField(const QString &label, const QString &text, std::function<void(const QString &)> onChanged = {});
    bool gone() const { return m_closed; }
    QColor fieldFill() const;
    // Sets a field's text without running what typing in it runs.
    void setQuietly(WhiteField *field, const QString &text);
    void render();
    void renderResults();
    void renderSuggestions();
    void placeResults();
    void onPhoneChanged(const QString &text);

    std::shared_ptr<P4VMobileApiClient> m_client;
    SaveCallback m_save;
    bool m_fullscreen = false;
    bool m_marketplace = false;
    bool m_delivery = false;
    QString m_type;
    P4VCheckoutCustomerDraft m_draft; // the id chosen; the fields hold the rest
    bool m_closed = false;
    QPointer<QObject> m_watchedRoute;

    QList<AppCustomer> m_results;
    bool m_searching = false;
    QString m_searchError;
    QList<P4VGooglePlaceSuggestion> m_suggestions;
    bool m_addressLoading = false;
    QString m_addressError;
    bool m_saving = false;
    int m_searchSeq = 0;
    int m_addressSeq = 0;
    int m_quoteSeq = 0;
    QString m_quoteText;
    bool m_quoteOk = false;
    QTimer *m_quoteTimer = nullptr;
    std::optional<Order> m_saved;

    WhiteField *m_search = nullptr;
    WhiteField *m_firstName = nullptr;
    WhiteField *m_lastName = nullptr;
    WhiteField *m_address = nullptr;
    WhiteField *m_complement = nullptr;
    WhiteField *m_zip = nullptr;
    WhiteField *m_city = nullptr;
    WhiteField *m_country = nullptr;
    WhiteField *m_phone = nullptr;
    WhiteField *m_note = nullptr;
    P4VProgressRing *m_searchSpinner = nullptr;
    QFrame *m_resultsList = nullptr;
    QFrame *m_suggestionsBox = nullptr;
    QLabel *m_quoteLabel = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// `_showCheckoutCustomerForm`: full screen through the checkout's page frame, else a modal
// dialog. Completes when the form has closed; onSaved then gets save's answer when it saved.
QCoro::Task<> p4vShowCheckoutCustomerForm(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, bool fullscreen,
                                          Order order, CheckoutCustomerForm::SaveCallback save, QString prefillPhone,
                                          std::function<void(const Order &)> onSaved);
