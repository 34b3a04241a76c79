#pragma once
// Page 10: the rayons, one back-office page at a time. Owns the page state and draws its table
// with the pagination and a refresh action; "Ajouter" and each row's edit action open the rayon
// editor, after whose save the current page reloads.

#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include "desktop/desktop_photo_picker.h"
#include "inventory/inventory_reorder.h"
#include "inventory/inventory_view_kit.h"

class InventoryDragController;
class QVBoxLayout;
#include "inventory/rayons_state.h"

class InventoryRayonsTab : public InventoryPageFrame {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(QString errorText READ errorText)
    Q_PROPERTY(QStringList rayonNames READ rayonNames)
    Q_PROPERTY(int page READ page)
    Q_PROPERTY(int totalPages READ totalPages)
public:
    // picker: where the editor's photos come from (none: the photo square picks nothing).
    InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise, std::optional<DesktopPhotoPicker> picker,
                       QWidget *parent = nullptr);
    InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QWidget *parent = nullptr);

    InventoryRayonsTabState *state() const { return m_state; }
    // The rayon editor for a new rayon (none) or that one; a save reloads the current page.
    QCoro::Task<> openEditor(std::optional<InventoryRayon> rayon);
    // After the red confirmation "Supprimer ce rayon ?".
    QCoro::Task<> deleteRayon(InventoryRayon rayon);
    InventoryDragController *drag() const { return m_drag; }
    bool loading() const { return m_state->fields().loading; }
    QString errorText() const { return m_state->fields().error; }
    QStringList rayonNames() const;
    int page() const { return m_state->fields().page; }
    int totalPages() const { return m_state->fields().totalPages; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild() override;
    // During a drag the rows stay and are put in the new order.
    void refreshDuringDrag();
    QWidget *buildBody();
    QWidget *buildRow(const InventoryRayon &rayon, const InventoryRayonsColumns &columns, bool last);

    InventoryRayonsTabState *m_state = nullptr;
    std::optional<DesktopPhotoPicker> m_picker;
    InventoryDragController *m_drag = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::vector<std::pair<std::int64_t, QWidget *>> m_rows;
};
