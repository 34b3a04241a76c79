#pragma once
// The customers page: the establishment's customers as a grid of painted tiles; a tap opens the
// customer's record in place of the grid, and the shell's back action closes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "api/crm_records.h"

class P4VMobileApiClient;
class P4VCustomersModel;
class ClientCrmGrid;
class ClientCrmDetailPage;
class QLabel;
class QScrollArea;

class ClientsCrmTab : public QWidget {
    Q_OBJECT
public:
    // onDetailChanged: the open customer's name, or none when no record is open.
    ClientsCrmTab(std::shared_ptr<P4VMobileApiClient> client,
                  std::function<void(std::optional<QString>)> onDetailChanged, QWidget *parent = nullptr);

    QCoro::Task<> load();
    // Closes the open record and reloads the grid; false (and nothing changes) when none is open.
    bool closeDetail();
    void openClient(const P4VCustomerSummary &summary);
    // F5: the open record reloads, else the grid.
    QCoro::Task<> refresh();

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    const P4VCustomersResult &result() const { return m_result; }
    std::optional<std::int64_t> openCustomerId() const { return m_openCustomerId; }
    QString openCustomerName() const { return m_openCustomerName; }
    ClientCrmGrid *grid() const { return m_grid; }
    ClientCrmDetailPage *detailPage() const;
    P4VCustomersModel *model() const { return m_model; }
    bool gridShown() const;

private:
    void render();
    void onRecordTitle(std::optional<QString> title);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<void(std::optional<QString>)> m_onDetailChanged;
    bool m_loading = true;
    QString m_error;
    P4VCustomersResult m_result;
    std::optional<std::int64_t> m_openCustomerId;
    QString m_openCustomerName;

    P4VCustomersModel *m_model = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_gridView = nullptr;
    ClientCrmGrid *m_grid = nullptr;
    QLabel *m_emptyText = nullptr;
    QPointer<ClientCrmDetailPage> m_detail;
};
