#pragma once
// Page 11: the option groups and the options of the selected group. Owns the page state and, for
// now, draws a read-only view of it: a tap on a group shows its options; nothing is edited.

#include <memory>

#include <QStringList>
#include <QWidget>

#include "inventory/inventory_view_kit.h"
#include "inventory/options_state.h"

class InventoryOptionsTab : public InventoryPageFrame {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(QString errorText READ errorText)
    Q_PROPERTY(QStringList groupNames READ groupNames)
    Q_PROPERTY(QStringList optionNames READ optionNames)
    Q_PROPERTY(qint64 selectedGroupId READ selectedGroupId)
public:
    explicit InventoryOptionsTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);

    InventoryOptionsTabState *state() const { return m_state; }
    bool loading() const { return m_state->fields().loading; }
    QString errorText() const { return m_state->fields().error; }
    QStringList groupNames() const;
    QStringList optionNames() const;
    qint64 selectedGroupId() const { return m_state->fields().selectedGroupId; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild() override;
    QWidget *buildGroupsPanel();
    QWidget *buildOptionsPanel();
    bool wide() const;

    InventoryOptionsTabState *m_state = nullptr;
    bool m_builtWide = false;
};
