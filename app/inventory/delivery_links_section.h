#pragma once
// The delivery-platform links section of the article and option editors: it reads the Uber Eats
// stores and, one store after the other, their menus (a store that fails offers nothing more
// than its stored link), draws one row per store with its select field, and keeps the links
// chosen in this opening. The editor's save waits for a running load (settled()) before it
// builds `virtual_links_json`.

#include <memory>

#include <QCoroTask>
#include <QWidget>

#include "inventory/delivery_links.h"

class P4VMobileApiClient;

class InventoryDeliveryLinksSection : public QWidget {
    Q_OBJECT
public:
    InventoryDeliveryLinksSection(InventoryLinkKind kind, InventoryStoredLinks saved,
                                  std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);

    const InventoryDeliveryLinks &links() const { return m_links; }
    // Once per opening: the stores and their menus (nothing the second time).
    void start();
    QCoro::Task<> loadUberLinks();
    QCoro::Task<> pickUberProduct(QString storeKey);
    // Completes once no load runs (at once when none does); the section may be gone after it.
    QCoro::Task<> settled();
    // Stored links read again after the editor's opening read failed.
    void setSavedLinks(const InventoryStoredLinks &saved);

Q_SIGNALS:
    void loaded();

private:
    void rebuild();
    bool shown() const;

    InventoryDeliveryLinks m_links;
    std::shared_ptr<P4VMobileApiClient> m_client;
};
