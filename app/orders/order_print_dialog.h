#pragma once
// The order's print dialog: a detailed receipt, a simplified receipt, or an invoice with the
// customer's billing details (with an address search); and the print itself, which asks the
// server for a print plan and runs it on this device.

#include <cstdint>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QHash>
#include <QList>
#include <QPointer>

#include <QCoroTask>

#include "api/places.h"
#include "core/site_dialog.h"

class OrderLayoutLabPage;
class P4VMobileApiClient;
class QLabel;
class QTimer;
class SolidSiteBtn;

// The dialog's result.
struct P4VOrderPrintSelection {
    bool simplified = false;
    std::optional<boost::json::object> billing;
};

class OrderPrintDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    OrderPrintDialog(std::shared_ptr<P4VMobileApiClient> client,
                     std::shared_ptr<std::optional<P4VOrderPrintSelection>> result, QWidget *parent = nullptr);
    ~OrderPrintDialog() override;

    bool invoiceMode() const { return m_invoice; }
    bool simplified() const { return m_simplified; }
    void setSimplified(bool simplified);
    QList<QWidget *> tiles() const { return m_tiles; }
    WhiteField *field(const char *key) const { return m_fields.value(QByteArray(key)); }
    QString errorText() const { return m_error; }
    bool searching() const { return m_searching; }
    QString searchMessage() const { return m_message; }
    const QList<P4VGooglePlaceSuggestion> &suggestions() const { return m_suggestions; }
    QWidget *suggestionsBox() const { return m_suggestionsBox; }
    SolidSiteBtn *printButton() const { return m_print; }

    // The three tiles of the first view.
    void chooseReceipt(bool simplified);
    void openInvoice();
    // The invoice's "Imprimer".
    void printInvoice();
    // The address field's edit; the timer's fire; a tap on a suggestion.
    void addressEdited();
    QCoro::Task<> searchAddress(int sequence, QString query);
    QCoro::Task<> pickSuggestion(P4VGooglePlaceSuggestion suggestion);

private:
    void finish(P4VOrderPrintSelection selection);
    void refreshSuggestions();
    void addressFailed(int sequence);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::shared_ptr<std::optional<P4VOrderPrintSelection>> m_result;
    bool m_invoice = false;
    bool m_simplified = false;
    QString m_error;
    QTimer *m_timer = nullptr;
    int m_sequence = 0;
    bool m_searching = false;
    bool m_fillingAddress = false;
    QString m_message;
    QList<P4VGooglePlaceSuggestion> m_suggestions;

    QWidget *m_choices = nullptr;
    QList<QWidget *> m_tiles;
    QWidget *m_form = nullptr;
    QHash<QByteArray, WhiteField *> m_fields;
    QWidget *m_suggestionsBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    SolidSiteBtn *m_print = nullptr;
};

// The "Imprimer" action: the dialog, then the print chosen there.
QCoro::Task<> p4vOpenOrderPrint(OrderLayoutLabPage &page);
// Prints the page's order (or one of its payments); single flight on the page's printing flag.
QCoro::Task<> p4vPrintActiveOrder(OrderLayoutLabPage &page, std::optional<boost::json::object> billing,
                                  std::optional<std::int64_t> paymentId, bool simplified);
