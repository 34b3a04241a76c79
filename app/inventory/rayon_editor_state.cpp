/*
 * Builds and converts the values of the rayon editor without touching a widget. The fields start
 * from the list's record, take the server's details and get a UUID if they still lack one; the
 * name check then comes before the save form is built from the same fields. A chosen picture takes
 * a separate path, from raw bytes to a reduced PNG that the form carries as base64.
 */
#include "inventory/rayon_editor_state.h"

#include <algorithm>
#include <cmath>

#include <boost/json.hpp>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "core/readers.h"

InventoryRayonEditorFields inventoryRayonEditorFields(const std::optional<InventoryRayon> &rayon)
{
    // Without a record the defaults stay: ids 0, empty texts, no children. The UUID is left empty
    // even for an existing rayon, as it comes from the details reply.
    InventoryRayonEditorFields fields;
    fields.rayon = rayon;
    if (rayon) {
        fields.name = rayon->nom;
        fields.couleur = rayon->couleur;
        fields.rayonId = rayon->id;
        fields.parentId = rayon->parentId;
        fields.hasChildren = rayon->hasChildren;
        fields.imagePath = rayon->image;
    }
    return fields;
}

// The name is not read here, so the one already held stays. The UUID and the image path are passed
// no fallback: what the reply gives replaces them.
void inventoryReadRayonGet(const boost::json::object &reply, InventoryRayonEditorFields &fields)
{
    const boost::json::object &map = asMapStatic(p4vMember(reply, "rayon"));
    fields.rayonId = p4vInt(p4vMember(map, "id"), fields.rayonId);
    fields.uuid = p4vString(p4vMember(map, "uuid"));
    fields.imagePath = p4vString(p4vMember(map, "image"));
    fields.couleur = p4vString(p4vMember(map, "couleur"), fields.couleur);
    fields.parentId = p4vInt(p4vMember(map, "parent_id"), fields.parentId);
    fields.hasChildren = p4vBool(p4vMember(map, "has_children"), fields.hasChildren);
}

void inventoryEnsureRayonUuid(InventoryRayonEditorFields &fields, const std::function<QString()> &uuid)
{
    // The generator is tested before the call because calling an empty std::function throws.
    if (p4vTrim(fields.uuid).isEmpty() && uuid)
        fields.uuid = uuid();
}

InventoryOrderedMap<std::int64_t, QString> inventoryRayonParentChoices(std::int64_t rayonId, bool hasChildren,
                                                                        std::int64_t parentId,
                                                                        const QList<InventoryRayon> &candidates)
{
    InventoryOrderedMap<std::int64_t, QString> choices;
    choices.insert(0, QStringLiteral("Rayon principal"));
    // The tree has two levels: a rayon with sub-rayons stays at the top.
    if (!hasChildren) {
        for (const InventoryRayon &candidate : candidates) {
            if (candidate.id >= 1 && candidate.id != rayonId && candidate.parentId == 0)
                choices.insert(candidate.id, candidate.nom);
        }
    }
    // Keeps the current parent selectable when the loop did not offer it. For rayon 5 under 8,
    // with candidates 3 (top level), 5 and 8 (under 3), the choices are 0, 3 and then 8 as "Rayon
    // #8".
    if (parentId > 0 && !choices.contains(parentId))
        choices.insert(parentId, QStringLiteral("Rayon #") + QString::number(parentId));
    return choices;
}

QString inventoryRayonSaveError(const InventoryRayonEditorFields &fields)
{
    return p4vTrim(fields.name).isEmpty() ? QStringLiteral("Le nom du rayon est obligatoire.") : QString();
}

P4VForm inventoryRayonSaveForm(const InventoryRayonEditorFields &fields, int entreprise)
{
    P4VForm form;
    // An empty id stands for a rayon that has no id of 1 or more yet.
    form.emplace_back(QStringLiteral("id"), fields.rayonId >= 1 ? QString::number(fields.rayonId) : QString());
    form.emplace_back(QStringLiteral("uuid"), p4vTrim(fields.uuid));
    form.emplace_back(QStringLiteral("nom"), p4vTrim(fields.name));
    // Without a new photo the key is left out altogether, not sent empty.
    if (fields.newPhoto)
        form.emplace_back(QStringLiteral("rayon_photo_base64"), QString::fromLatin1(fields.newPhoto->toBase64()));
    form.emplace_back(QStringLiteral("parent_id"), QString::number(fields.parentId));
    form.emplace_back(QStringLiteral("couleur"), fields.couleur);
    form.emplace_back(QStringLiteral("apply_color_all"), QStringLiteral("0"));
    form.emplace_back(QStringLiteral("entreprise"), QString::number(entreprise));
    return form;
}

QSize inventoryRayonPhotoSize(const QSize &size)
{
    if (size.width() < 1 || size.height() < 1)
        return size;
    // 4000 x 3000 gives 0.24, hence 960 x 720; 3000 x 1 gives 0.32, whose height would round to 0
    // and is raised to 1. The cap of 1.0 leaves 500 x 400 as it is.
    const double scale = std::min(1.0, 960.0 / std::max(size.width(), size.height()));
    return QSize(std::max(1L, std::lround(size.width() * scale)), std::max(1L, std::lround(size.height() * scale)));
}

std::optional<QByteArray> inventoryRayonPhotoPng(const QByteArray &bytes)
{
    // The buffer and the reader work through pointers to what is declared before them, so this
    // order of declaration keeps the bytes alive until both are gone.
    QByteArray source = bytes;
    QBuffer input(&source);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&input);
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty())
        return std::nullopt;
    // Set before read() so that the picture is delivered at its reduced size. This needs the size
    // beforehand, which is why a picture that reports none is refused above.
    reader.setScaledSize(inventoryRayonPhotoSize(natural));
    const QImage frame = reader.read();
    if (frame.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer output(&png);
    if (!output.open(QIODevice::WriteOnly) || !QImageWriter(&output, "png").write(frame) || png.isEmpty())
        return std::nullopt;
    return png;
}
