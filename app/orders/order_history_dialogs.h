/*
 * Declares two dialogs for an order and the coroutines that open them. The timeline window is
 * handed its events and error text ready-made, so it holds no client. The merge window keeps a
 * client and works in steps: load() and submit() are coroutines, and choose() sets a destination
 * between them. Its answer leaves through a shared optional id given to the constructor, not
 * through a getter.
 */
#pragma once
// The order page's history ("Timeline") and merge ("Fusionner cette note") dialogs.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "api/order.h"
#include "core/site_dialog.h"

class ModalAlertBanner;
class ModalDropdownField;
class OrderLayoutLabPage;
class P4VMobileApiClient;
class QLabel;
class SolidSiteBtn;

class OrderTimelineDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    OrderTimelineDialog(QList<OrderTimelineEvent> events, QString error, QWidget *parent = nullptr);
    QList<QWidget *> cards() const { return m_cards; }
    QLabel *messageLabel() const { return m_message; }

private:
    QList<QWidget *> m_cards;
    QLabel *m_message = nullptr;
};

// The "Historique" action.
QCoro::Task<> p4vOpenTimelineModal(OrderLayoutLabPage &page);

class OrderMergeDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    // The result is held by shared ownership, so the slot stays valid whether the caller or the
    // dialog goes first.
    OrderMergeDialog(std::shared_ptr<P4VMobileApiClient> client, std::int64_t sourceOrderId,
                     std::shared_ptr<std::optional<std::int64_t>> result, QWidget *parent = nullptr);

    // No value and an empty list are two different states here, so test the optional before
    // reading its size.
    const std::optional<std::vector<boost::json::object>> &destinations() const { return m_destinations; }
    const std::optional<boost::json::object> &chosen() const { return m_chosen; }
    QString blockReason() const;
    std::optional<QString> error() const { return m_error; }
    bool submitting() const { return m_submitting; }
    // 0: "Choisir une note".
    Q_INVOKABLE void choose(qint64 destinationId);
    ModalDropdownField *dropdown() const { return m_dropdown; }
    QString messageText() const;
    // The banner pointer doubles as the flag, so m_alert must be null whenever no alert is up.
    bool messageIsAlert() const { return m_alert != nullptr; }
    SolidSiteBtn *mergeButton() const { return m_button; }

    QCoro::Task<> load();
    QCoro::Task<> submit();

private:
    void refresh();

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::int64_t m_sourceId;
    // The copy of the constructor's slot. It shares the caller's optional, so a write here is
    // visible to the caller.
    std::shared_ptr<std::optional<std::int64_t>> m_result;
    std::optional<std::vector<boost::json::object>> m_destinations;
    std::optional<boost::json::object> m_chosen;
    QString m_sourceBlockReason;
    std::optional<QString> m_error;
    bool m_submitting = false;

    QWidget *m_column = nullptr;
    ModalDropdownField *m_dropdown = nullptr;
    ModalAlertBanner *m_alert = nullptr;
    QLabel *m_note = nullptr;
    SolidSiteBtn *m_button = nullptr;
};

// The merged order's id, none when the dialog was left.
QCoro::Task<std::optional<std::int64_t>> p4vOpenOrderMergeDialog(QWidget *context,
                                                                 std::shared_ptr<P4VMobileApiClient> client,
                                                                 std::int64_t sourceOrderId);
// The "Fusionner cette note" action.
QCoro::Task<> p4vMergeActiveOrder(OrderLayoutLabPage &page);
