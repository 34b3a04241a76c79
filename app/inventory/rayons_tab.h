#pragma once
// Page 10: the rayons, one back-office page at a time. Owns the page state and, for now, draws a
// read-only table of it with the pagination and a refresh action; it edits nothing.

#include <memory>

#include <QStringList>
#include <QWidget>

#include "inventory/inventory_view_kit.h"
#include "inventory/rayons_state.h"

class InventoryRayonsTab : public InventoryPageFrame {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(QString errorText READ errorText)
    Q_PROPERTY(QStringList rayonNames READ rayonNames)
    Q_PROPERTY(int page READ page)
    Q_PROPERTY(int totalPages READ totalPages)
public:
    InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QWidget *parent = nullptr);

    InventoryRayonsTabState *state() const { return m_state; }
    bool loading() const { return m_state->fields().loading; }
    QString errorText() const { return m_state->fields().error; }
    QStringList rayonNames() const;
    int page() const { return m_state->fields().page; }
    int totalPages() const { return m_state->fields().totalPages; }

private:
    void rebuild() override;
    QWidget *buildBody();

    InventoryRayonsTabState *m_state = nullptr;
};
