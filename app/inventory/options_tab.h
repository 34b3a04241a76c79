#pragma once
// Page 11: the option groups and the options of the selected group, two cards side by side from
// 600 px of width. A tap on a group shows its options; both tables reorder by a long-press drag
// (rows stay in place while the drag hovers; the drop posts the new order); each row edits or
// deletes its item; "ajouter" opens the group or option editor, after whose save the page reloads.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include "inventory/inventory_view_kit.h"
#include "inventory/options_state.h"

class InventoryDragController;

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
    InventoryDragController *groupDrag() const { return m_groupDrag; }
    InventoryDragController *optionDrag() const { return m_optionDrag; }
    // Cards side by side (a screen at least 600 px wide).
    bool wide() const;

    // The editors (refused during a load or an order save); a save reloads the page.
    QCoro::Task<> openGroupEditor(std::optional<InventoryOptionGroup> group);
    QCoro::Task<> openOptionEditor(std::optional<InventoryOption> option);
    // After the red confirmation (refused during a load or an order save).
    QCoro::Task<> deleteGroup(InventoryOptionGroup group);
    QCoro::Task<> deleteOption(InventoryOption option);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild() override;
    QWidget *buildGroupsPanel(double available);
    QWidget *buildOptionsPanel(double available);
    QWidget *buildGroupRow(const InventoryOptionGroup &group, const struct InventoryGroupsColumns &columns, bool last);
    QWidget *buildOptionRow(const InventoryOption &option, const struct InventoryOptionsColumns &columns, bool last);
    InventoryDragController *makeDrag(bool groups);
    void highlight(bool groups, std::int64_t id, bool on);

    InventoryOptionsTabState *m_state = nullptr;
    InventoryDragController *m_groupDrag = nullptr;
    InventoryDragController *m_optionDrag = nullptr;
    std::vector<std::pair<std::int64_t, QWidget *>> m_groupRows;
    std::vector<std::pair<std::int64_t, QWidget *>> m_optionRows;
    bool m_builtWide = false;
    int m_builtWidth = 0;
};
