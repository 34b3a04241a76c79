#pragma once
// The invoices the service provider issued to the establishment (pages 29 and 32): the list, an
// invoice in place of it (parties, lines, totals, payment terms and what the delivery platforms
// paid back), and its printable page opened in the browser. The shell shows the open invoice's
// number with a back control that calls closeDetail.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class P4VMobileApiClient;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class SettingsFacturesTab : public QWidget {
    Q_OBJECT
public:
    // onDetailChanged: the open invoice's number, none when the list shows again.
    SettingsFacturesTab(std::shared_ptr<P4VMobileApiClient> client,
                        std::function<void(std::optional<QString> number)> onDetailChanged, QWidget *parent = nullptr);
    ~SettingsFacturesTab() override;

    QCoro::Task<> load();
    QCoro::Task<> openInvoice(boost::json::object invoice);
    // True when an invoice (or its load, or its failure) was open and is now closed.
    bool closeDetail();
    // Opens the open invoice's printable page in the browser.
    QCoro::Task<> print();

    bool loading() const { return m_loading; }
    bool detailLoading() const { return m_detailLoading; }
    QString error() const { return m_error; }
    QString detailError() const { return m_detailError; }
    const std::vector<boost::json::object> &invoices() const { return m_invoices; }
    const boost::json::object &detail() const { return m_detail; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *invoiceTable();
    QWidget *invoiceRow(const boost::json::object &invoice);
    QWidget *invoiceDetailView();
    QWidget *invoiceParties();
    QWidget *invoiceLinesTable(const std::vector<boost::json::object> &lines);
    QWidget *invoiceEconomiesCard(const boost::json::object &economies);
    // A table of the given width on phone-sized windows (scrolling sideways), else the full width.
    QWidget *sideways(QWidget *table);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<void(std::optional<QString>)> m_onDetailChanged;

    bool m_loading = true;
    bool m_detailLoading = false;
    QString m_error;
    QString m_detailError;
    std::vector<boost::json::object> m_invoices;
    boost::json::object m_detail;
    bool m_phone = false;

    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_scrollColumn = nullptr;
    QPointer<QWidget> m_content;
};
