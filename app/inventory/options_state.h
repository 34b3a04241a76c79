#pragma once
// The options page's state, apart from any widget: the establishment's option groups and every
// option of the selected group, read page by page from the back office's HTML options list.
// Screens read fields() and follow changed(); load() and switchGroup() never throw and drop
// their result once this object is gone (the page closed).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "inventory/inventory_records.h"

class P4VMobileApiClient;

struct InventoryOptionsFields {
    bool loading = true;      // a load of groups or options runs
    bool blockingLoad = true; // until the first load has ended, with or without success
    QString error;
    QList<InventoryOptionGroup> groups;
    QList<InventoryOption> options; // of the selected group
    std::int64_t selectedGroupId = 0; // 0: none
    bool savingOrder = false; // a new order of groups or options is being saved
    std::optional<std::int64_t> draggingGroupId;
    std::optional<std::int64_t> draggingOptionId;
    bool busy() const { return loading || savingOrder; }
};

class InventoryOptionsTabState : public QObject {
    Q_OBJECT
public:
    explicit InventoryOptionsTabState(std::shared_ptr<P4VMobileApiClient> client, QObject *parent = nullptr);

    std::shared_ptr<P4VMobileApiClient> client() const { return m_client; }
    const InventoryOptionsFields &fields() const { return m_fields; }
    void update(const std::function<void(InventoryOptionsFields &)> &change);

    // The groups, the kept or first group and its options. Refused while the order is saved and
    // while another load runs (except during the first load). The refresh entry of the page.
    QCoro::Task<> load();
    // Every option of a group in server order, one per id (a later page's option replaces the
    // earlier one in its first place); empty for an id below 1. Throws P4VApiException.
    QCoro::Task<QList<InventoryOption>> loadOptions(std::int64_t groupId);
    // Shows another group's options; refused while loading or while the order is saved.
    QCoro::Task<> switchGroup(std::int64_t groupId);
    // Moves the dragged group (groups) or option onto the target's place at once and posts the
    // whole order; a reply whose `success` is not exactly true puts both lists back and tells why.
    QCoro::Task<> saveOrder(std::int64_t draggedId, bool groups, std::int64_t targetId);
    // After the confirmation: the deletion, then the options (or everything for a group) again.
    // The reply's `success` is not read: the reload shows the outcome. A client failure is told
    // and reloads nothing.
    QCoro::Task<> deleteOption(InventoryOption option);
    QCoro::Task<> deleteGroup(InventoryOptionGroup group);

Q_SIGNALS:
    void changed();
    // A message for the page to show: danger (a refused order), or of the tone its words give.
    void notice(const QString &message, bool danger);

private:
    // The deletion post; a client failure is told. True when it went through and this still lives.
    QCoro::Task<bool> postDeletion(QString handler, std::int64_t id);

    std::shared_ptr<P4VMobileApiClient> m_client;
    InventoryOptionsFields m_fields;
};
