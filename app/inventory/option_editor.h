#pragma once
// The option editor of the options page, in the side panel: name, price, option group,
// availability and the option's Uber Eats links. The save waits for a running link load, and an
// existing option whose opening read failed is read again first (its uuid and stored links are
// never sent blank); it closes the panel with true.

#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "inventory/inventory_modal_kit.h"
#include "inventory/options_rules.h"

class P4VMobileApiClient;
class InventoryDeliveryLinksSection;
class QLabel;
class QLineEdit;
class OutlineSiteBtn;
class SolidSiteBtn;

class InventoryOptionEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString formError READ formError)
    Q_PROPERTY(bool saving READ saving)
    Q_PROPERTY(bool uberLoading READ uberLoading)
public:
    InventoryOptionEditor(InventoryOptionEditorFields fields, QList<InventoryOptionGroup> groups,
                          std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);

    const InventoryOptionEditorFields &fields() const { return m_fields; }
    QString formError() const { return m_fields.error; }
    bool saving() const { return m_fields.saving; }
    bool uberLoading() const;
    InventoryDeliveryLinksSection *links() const { return m_links; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *priceField() const { return m_price; }
    QCoro::Task<> save();
    QCoro::Task<> pickGroup();
    QCoro::Task<> pickDispo();

private:
    friend QCoro::Task<std::optional<std::int64_t>> openInventoryOptionEditor(QWidget *,
                                                                              std::shared_ptr<P4VMobileApiClient>,
                                                                              std::optional<InventoryOption>, std::int64_t,
                                                                              QList<InventoryOptionGroup>);
    void refresh();
    static QCoro::Task<InventorySavePlan> prepareSave(QPointer<InventoryOptionEditor> editor);

    InventoryOptionEditorFields m_fields;
    QList<InventoryOptionGroup> m_groups;
    std::shared_ptr<P4VMobileApiClient> m_client;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_price = nullptr;
    QWidget *m_groupSlot = nullptr;
    QWidget *m_dispoSlot = nullptr;
    InventoryDeliveryLinksSection *m_links = nullptr;
    QLabel *m_error = nullptr;
    OutlineSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_submit = nullptr;
    std::shared_ptr<std::int64_t> m_savedGroup;
};

// Reads an existing option first (a failure opens the row's values), then shows the editor unless
// context is gone. The saved option's group once it closed after a save, else none.
QCoro::Task<std::optional<std::int64_t>> openInventoryOptionEditor(QWidget *context,
                                                                   std::shared_ptr<P4VMobileApiClient> client,
                                                                   std::optional<InventoryOption> option,
                                                                   std::int64_t selectedGroupId,
                                                                   QList<InventoryOptionGroup> groups);
// The option's read ("ajax_option_get.php") over fields; throws the client's failures.
QCoro::Task<> inventoryReadOption(std::shared_ptr<P4VMobileApiClient> client, InventoryOptionEditorFields *fields,
                                  QList<InventoryOptionGroup> groups);
