#pragma once
// The rayons page's state, apart from any widget: one back-office page of rayons at a time, with
// the rayons the rayon editor offers as parents. Screens read fields() and follow changed(); the
// operations never throw and drop their result once this object is gone (the page closed).

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "inventory/inventory_records.h"

class P4VMobileApiClient;

struct InventoryRayonsFields {
    bool loading = true;
    bool blockingLoad = true; // with loading: the page's loading placeholder
    QString error;
    QList<InventoryRayon> rayons; // the current page's rows, in the server's order
    QList<InventoryRayon> parentRayons;
    int page = 1;       // 1 … 1000
    int totalPages = 1; // 1 … 1000
    std::optional<std::int64_t> rayonHoverTargetId; // the row the dragged rayon last moved onto
    bool savingRayonOrder = false; // an order post and its reload run: no drag, no drop
    bool rayonOrderChanged = false;
};

class InventoryRayonsTabState : public QObject {
    Q_OBJECT
public:
    InventoryRayonsTabState(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QObject *parent = nullptr);

    std::shared_ptr<P4VMobileApiClient> client() const { return m_client; }
    int entreprise() const { return m_entreprise; }
    const InventoryRayonsFields &fields() const { return m_fields; }
    void update(const std::function<void(InventoryRayonsFields &)> &change);

    // The page's start: page 1, once.
    void start();
    QCoro::Task<> loadPage(int page, bool preserveRows);
    QCoro::Task<> loadPage(int page) { return loadPage(page, false); }
    // The refresh entry: the current page again, rows kept meanwhile; nothing while a load runs.
    QCoro::Task<> reloadCurrentPage();
    // Another page, only when no load runs and within 1 … totalPages.
    QCoro::Task<> changePage(int page);

    // Reordering by dragging rows: a row moves among the rows of its parent at once; the end
    // of the drag (once, whatever reported it) posts the whole page's order and reloads it.
    void dragStarted();
    bool dragEnter(std::int64_t carried, std::int64_t target); // false: refused
    void dragMove(std::int64_t carried, std::int64_t target);
    void dragLeave(std::int64_t target);
    QCoro::Task<> finishRayonDrag();
    QCoro::Task<> persistRayonsOrder(QList<InventoryRayon> rows); // throws the server's refusal
    // After the confirmation: the deletion, then the page again (rows kept).
    QCoro::Task<> deleteRayon(InventoryRayon rayon);

    // The rows of a rayons list page, with their colours (list_html_readers.cpp).
    static QList<InventoryRayon> parseRayonsFromListHtml(const QString &html);

Q_SIGNALS:
    void changed();
    void notice(const QString &message);

private:
    std::shared_ptr<P4VMobileApiClient> m_client;
    int m_entreprise = 0;
    InventoryRayonsFields m_fields;
    bool m_started = false;
    void moveOnto(std::int64_t carried, std::int64_t target);
    quint64 m_loadSerial = 0;
    bool m_finishingRayonDrag = false;
};
