#pragma once
// The rayon editor of the rayons page: photo, name, parent, colour and the read-only UUID of one
// rayon in the side panel, saved through the back office. The panel closes with true after a
// save; a refused save keeps it open with the server's message.

#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "desktop/desktop_photo_picker.h"
#include "inventory/rayon_editor_state.h"

class P4VMobileApiClient;
class P4VColorPalette;
class QLabel;
class QScrollArea;
class InventoryModalSelectField;
class InventoryRayonPhotoFields;
class OutlineSiteBtn;
class SolidSiteBtn;

// The parent selector: the label of the current parent (of "Rayon principal" when none holds
// it); with two choices or more a chevron and a tap open the picker, which hands the chosen id
// to onChange.
InventoryModalSelectField *inventoryRayonParentField(std::int64_t rayonId, bool hasChildren,
                                                     std::function<void(std::int64_t parentId)> onChange,
                                                     std::int64_t parentId, const QList<InventoryRayon> &candidates);

// Where the editor is opened from. The articles page gives the opened top-level rayon as the
// parent of a new rayon (a sub-rayon); the rayons page's sheet is not full width on a phone and
// its form keeps room at its end for the action bar.
struct InventoryRayonEditorOptions {
    std::int64_t parentPreset = 0;
    bool fullWidthOnPhone = false;
    bool roomForBar = true;
};

class InventoryRayonEditor : public QWidget {
    Q_OBJECT
    // Read-only, for observers that only see the widget tree.
    Q_PROPERTY(QString formError READ formError)
    Q_PROPERTY(bool saving READ saving)
public:
    InventoryRayonEditor(InventoryRayonEditorFields fields, std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                         QList<InventoryRayon> parentCandidates, QString apiOrigin, DesktopPhotoPicker picker,
                         InventoryRayonEditorOptions options = {}, QWidget *parent = nullptr);

    const InventoryRayonEditorFields &fields() const { return m_fields; }
    QString formError() const { return m_fields.formError; }
    bool saving() const { return m_fields.saving; }
    InventoryRayonPhotoFields *photoFields() const { return m_photo; }

    QCoro::Task<> save();
    // The UUID of an existing rayon whose details were not read, read again; false (with the
    // message shown) when that fails.
    QCoro::Task<bool> rereadDetails();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshParent();

    InventoryRayonEditorFields m_fields;
    std::shared_ptr<P4VMobileApiClient> m_client;
    int m_entreprise = 0;
    QList<InventoryRayon> m_candidates;
    InventoryRayonPhotoFields *m_photo = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_parentSlot = nullptr;
    P4VColorPalette *m_colours = nullptr;
    QLabel *m_error = nullptr;
    OutlineSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_submit = nullptr;
};

// Reads the rayon (any failure leaves the list's values), makes a UUID when it has none, then
// shows the editor unless context is gone. True once it closed after a save.
QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                           std::optional<InventoryRayon> rayon, QList<InventoryRayon> parentCandidates,
                                           DesktopPhotoPicker picker, InventoryRayonEditorOptions options);
QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                           std::optional<InventoryRayon> rayon, QList<InventoryRayon> parentCandidates,
                                           DesktopPhotoPicker picker);
// The title: "Modifier un rayon", else "Ajouter un sous-rayon" under a parent, else "Ajouter un rayon".
QString inventoryRayonEditorTitle(bool isNew, std::int64_t parentPreset);
