#pragma once
// The rayon editor's state and rules, apart from any widget: the values it opens with and reads
// from the server, the parents it offers, the checks and the form of its save, and the photo it
// sends (at most 960 pixels on its longer side, as PNG).

#include <cstdint>
#include <functional>
#include <optional>

#include <boost/json/fwd.hpp>
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include "api/http_exchange.h"
#include "inventory/inventory_records.h"

struct InventoryRayonEditorFields {
    std::optional<InventoryRayon> rayon; // none for a new rayon
    QString name;
    QString couleur; // as read (a raw server class) until a swatch is tapped, then a palette key
    std::int64_t rayonId = 0;
    std::int64_t parentId = 0;
    bool hasChildren = false;
    QString imagePath;
    std::optional<QByteArray> newPhoto; // PNG bytes
    QString uuid;
    QString formError;
    bool saving = false;
    // False when an existing rayon's details could not be read: its UUID is then unknown and
    // the save reads it again before sending anything.
    bool detailsRead = true;

    bool isNew() const { return !rayon.has_value(); }
};

// The values of the list's record (all empty for a new rayon).
InventoryRayonEditorFields inventoryRayonEditorFields(const std::optional<InventoryRayon> &rayon);
// The `rayon` of "ajax_rayon_get.php", each value falling back to the one already held (the
// image path excepted: the server's, empty when absent).
void inventoryReadRayonGet(const boost::json::object &reply, InventoryRayonEditorFields &fields);
// A fresh UUID when the one held is blank.
void inventoryEnsureRayonUuid(InventoryRayonEditorFields &fields, const std::function<QString()> &uuid);

// Parent id -> label: 0 "Rayon principal"; unless the rayon has sub-rayons, every top-level
// candidate other than itself; the current parent as "Rayon #<id>" when it is none of those.
InventoryOrderedMap<std::int64_t, QString> inventoryRayonParentChoices(std::int64_t rayonId, bool hasChildren,
                                                                        std::int64_t parentId,
                                                                        const QList<InventoryRayon> &candidates);

// "Le nom du rayon est obligatoire." for a blank name, else empty.
QString inventoryRayonSaveError(const InventoryRayonEditorFields &fields);
P4VForm inventoryRayonSaveForm(const InventoryRayonEditorFields &fields, int entreprise);

// The size a chosen photo is sent at: scaled so that its longer side is at most 960 (never
// enlarged), each side rounded (halves away from zero) and at least 1.
QSize inventoryRayonPhotoSize(const QSize &size);
// The photo's first frame at that size, as PNG; none when the bytes are no readable picture.
std::optional<QByteArray> inventoryRayonPhotoPng(const QByteArray &bytes);
