/*
 * Builds and runs the side panel in which one rayon is created or edited. Opening first asks the
 * server for an existing rayon's details, makes sure there is a UUID, and only then creates the
 * widget. From there m_fields is the one state: callbacks from the inputs write into it, refresh()
 * pushes it back to the widgets, and save() builds the posted form from it. Requests and pickers
 * are coroutines, so widgets can disappear while one is suspended. If the details could not be
 * read at opening, save() reads them again before posting.
 */
#include "inventory/rayon_editor.h"

#include <boost/json.hpp>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/ajax_success.h"
#include "api/api_exception.h"
#include "core/readers.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "inventory/article_editor_state.h"
#include "core/rayon_color_dot.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"
#include "inventory/rayon_photo_fields.h"

namespace {

// Runs on its own copies: the field that started it may be rebuilt while the picker is open.
QCoro::Task<> pickParent(QPointer<QWidget> panel, qint64 current, std::vector<P4VModalSelectItem> items,
                         std::function<void(std::int64_t parentId)> onChange)
{
    QCoro::Task<std::optional<qint64>> picking = openInventorySelectPicker<qint64>(panel, current, std::move(items));
    const std::optional<qint64> picked = co_await picking;
    // The panel may have closed while the picker was open, so it is tested again after the wait. A
    // picker left without a choice gives no value and changes nothing; a picked 0 is still a value
    // and is passed on.
    if (panel && picked && inventoryPanelShown(panel) && onChange)
        onChange(*picked);
}

} // namespace

InventoryModalSelectField *inventoryRayonParentField(std::int64_t rayonId, bool hasChildren,
                                                     std::function<void(std::int64_t parentId)> onChange,
                                                     std::int64_t parentId, const QList<InventoryRayon> &candidates)
{
    // The map keeps insertion order, so the picker lists the parents in the order the choices were
    // built.
    const InventoryOrderedMap<std::int64_t, QString> choices =
        inventoryRayonParentChoices(rayonId, hasChildren, parentId, candidates);
    // A parent that is not among the choices shows the label stored under 0. With parentId 7 and
    // choices 0 and 3, the field shows the label of 0.
    const QString shown = choices.contains(parentId) ? choices.value(parentId) : choices.value(0);
    std::vector<P4VModalSelectItem> items;
    // Ids are wrapped as qint64, the type pickParent asks the picker for.
    for (const auto &[id, label] : choices)
        items.push_back({QVariant::fromValue(qint64(id)), label, QString()});
    auto *field = new InventoryModalSelectField({}, shown);
    field->setAccessibleName(QStringLiteral("Rayon parent"));
    field->setInteractive(choices.size() >= 2);
    if (choices.size() >= 2) {
        QPointer<InventoryModalSelectField> guard(field);
        const qint64 current = parentId;
        // Everything is captured by value because the click comes long after this function has
        // returned. The panel is looked up from the field at click time, not here.
        QObject::connect(field, &QAbstractButton::clicked, field,
                         [guard, current, items, onChange] { pickParent(inventoryPanelOf(guard), current, items, onChange); });
    }
    return field;
}

// The arguments are moved into the members first, so the body must read m_fields and not the
// emptied parameter. The child widgets have to exist before the closing refresh(), which uses the
// parent slot, the palette, the error box and both buttons.
InventoryRayonEditor::InventoryRayonEditor(InventoryRayonEditorFields fields, std::shared_ptr<P4VMobileApiClient> client,
                                           int entreprise, QList<InventoryRayon> parentCandidates, QString apiOrigin,
                                           DesktopPhotoPicker picker, InventoryRayonEditorOptions options,
                                           QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_client(std::move(client)), m_entreprise(entreprise),
      m_candidates(std::move(parentCandidates))
{
    setObjectName(QStringLiteral("inventoryRayonEditor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(inventoryModalHeader(inventoryRayonEditorTitle(m_fields.isNew(), options.parentPreset)));

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(0);

    QPointer<InventoryRayonEditor> self(this);
    m_photo = new InventoryRayonPhotoFields(
        m_fields.name, m_fields.uuid, m_fields.imagePath, apiOrigin, std::move(picker),
        [self](const QByteArray &png) {
            if (self)
                self->m_fields.newPhoto = png; // kept without redrawing the form
        },
        [self] {
            if (self)
                copyInventoryValue(self, self->m_fields.uuid);
        },
        form);
    // The name is stored at each keystroke, so a save never has to read the input, and refresh()
    // is not needed while typing.
    connect(m_photo->nameField(), &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.name = text; });
    column->addWidget(m_photo);
    column->addSpacing(p4vScaledPx(14));
    column->addWidget(inventoryModalLabel(QStringLiteral("Rayon parent")));
    column->addSpacing(p4vScaledPx(4));
    // A fixed place in the form for the parent field, which is replaced at every refresh; the slot
    // keeps its position between the photo block and the colours.
    m_parentSlot = new QWidget(form);
    auto *parentLayout = new QVBoxLayout(m_parentSlot);
    parentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_parentSlot);
    column->addSpacing(p4vScaledPx(14));
    column->addWidget(inventoryModalLabel(QStringLiteral("Couleur")));
    column->addSpacing(p4vScaledPx(6));
    m_colours = buildInventoryColorPicker(
        [self](const QString &key) {
            if (!self)
                return;
            self->m_fields.couleur = key;
            self->refresh();
        },
        m_fields.couleur);
    m_colours->setParent(form);
    column->addWidget(m_colours);
    column->addSpacing(p4vScaledPx(14));
    m_error = inventoryFormErrorBox(form);
    column->addWidget(m_error);
    // Room for the last field to scroll clear of the action bar.
    if (options.roomForBar)
        column->addSpacing(p4vScaledPx(92));
    column->addStretch();
    m_scroll = inventoryFormScroll(form, this);
    outer->addWidget(m_scroll, 1);

    const InventoryEditorActions actions = inventoryEditorActions(this, m_fields.isNew(), [self] {
        if (self)
            self->save();
    });
    actions.bar->setObjectName(QStringLiteral("inventoryRayonActions"));
    m_bar = actions.bar;
    m_cancel = actions.cancel;
    m_submit = actions.submit;
    outer->addWidget(m_bar);
    // This first call fills the empty parent slot and hides the error box when there is no
    // message.
    refresh();
}

void InventoryRayonEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On a phone-sized window the form and its action bar take at most 500 px together.
    const int limit = p4vScaledPx(500) - m_bar->sizeHint().height();
    // The cap is lifted again when the window is not phone-sized. With a 500 px limit and a bar of
    // 72 px, the form gets 428 px and scrolls beyond that; a bar taller than the limit gives 0
    // rather than a negative height.
    m_scroll->setMaximumHeight(p4vIsPhone(this) ? std::max(limit, 0) : QWIDGETSIZE_MAX);
}

void InventoryRayonEditor::refreshParent()
{
    // The previous field is taken out first, otherwise each refresh would stack another one in the
    // slot.
    inventoryClearLayout(m_parentSlot->layout());
    QPointer<InventoryRayonEditor> self(this);
    m_parentSlot->layout()->addWidget(inventoryRayonParentField(
        m_fields.rayonId, m_fields.hasChildren,
        [self](std::int64_t parentId) {
            if (!self)
                return;
            // Stored before the refresh, because the rebuilt field takes its label from
            // m_fields.parentId.
            self->m_fields.parentId = parentId;
            self->refresh();
        },
        m_fields.parentId, m_candidates));
}

// Pushes m_fields to the parent field, palette, error box and buttons. The photo block is left
// out, so whoever changes the UUID must also update its field there.
void InventoryRayonEditor::refresh()
{
    refreshParent();
    m_colours->setSelectedKey(inventoryPaletteKey(m_fields.couleur));
    m_error->setText(m_fields.formError);
    m_error->setVisible(!m_fields.formError.trimmed().isEmpty());
    m_cancel->setEnabled(!m_fields.saving);
    m_submit->setEnabled(!m_fields.saving);
}

QString inventoryRayonEditorTitle(bool isNew, std::int64_t parentPreset)
{
    if (!isNew)
        return QStringLiteral("Modifier un rayon");
    // Only a preset of 1 or more counts as a parent: 12 gives the sub-rayon title, 0 or a negative
    // value the plain one.
    return parentPreset >= 1 ? QStringLiteral("Ajouter un sous-rayon") : QStringLiteral("Ajouter un rayon");
}

QCoro::Task<bool> InventoryRayonEditor::rereadDetails()
{
    QPointer<InventoryRayonEditor> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Set before the request so that both buttons are disabled and another save() returns at once
    // while it runs.
    m_fields.saving = true;
    m_fields.formError.clear();
    refresh();
    QString failure;
    QString uuid;
    try {
        const P4VForm query{{QStringLiteral("id"), QString::number(m_fields.rayonId)}};
        const boost::json::object reply = co_await client->adminAjaxGet(QStringLiteral("ajax_rayon_get.php"), query);
        requireAjaxSuccess(reply, QStringLiteral("Erreur serveur"));
        InventoryRayonEditorFields read = m_fields;
        // Emptied so that a UUID found after the read can only come from the reply, not from the
        // one made at opening.
        read.uuid.clear();
        inventoryReadRayonGet(reply, read);
        uuid = p4vTrim(read.uuid);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        // Any other exception becomes a message too; if it escaped, saving would stay set and the
        // buttons disabled.
        failure = QStringLiteral("Erreur serveur");
    }
    if (!self || !inventoryPanelShown(self))
        co_return false;
    m_fields.saving = false;
    if (!failure.isEmpty()) {
        // detailsRead stays false here, so the next save tries the read again.
        m_fields.formError = failure;
        refresh();
        co_return false;
    }
    // The server's UUID; a rayon that has none keeps the one made at opening.
    if (!uuid.isEmpty()) {
        // Only the UUID is taken over from the reply; name, parent and colour keep what the user
        // has entered.
        m_fields.uuid = uuid;
        m_photo->uuidField()->field()->setText(uuid);
    }
    m_fields.detailsRead = true;
    refresh();
    co_return true;
}

QCoro::Task<> InventoryRayonEditor::save()
{
    if (m_fields.saving)
        co_return;
    // The extra read is made only when the fields pass validation. Otherwise the validation
    // message goes straight to the save helper below, without waiting for a request.
    if (!m_fields.detailsRead && inventoryRayonSaveError(m_fields).isEmpty()) {
        QPointer<InventoryRayonEditor> self(this);
        const bool read = co_await rereadDetails();
        if (!read || !self)
            co_return;
    }
    // The error and the form are computed after the reread, so the posted form carries the UUID it
    // has just stored.
    co_await inventoryRunEditorSave(this, &m_fields.saving, &m_fields.formError, inventoryRayonSaveError(m_fields),
                                  [this] { refresh(); }, m_client, QStringLiteral("ajax_rayon_save.php"),
                                  inventoryRayonSaveForm(m_fields, m_entreprise));
}

QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                           std::optional<InventoryRayon> rayon, QList<InventoryRayon> parentCandidates,
                                           DesktopPhotoPicker picker)
{
    // Default options: no preset parent, not full width on a phone, and room kept for the action
    // bar.
    return openInventoryRayonEditor(context, std::move(client), entreprise, std::move(rayon),
                                    std::move(parentCandidates), std::move(picker), InventoryRayonEditorOptions());
}

QCoro::Task<bool> openInventoryRayonEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                           std::optional<InventoryRayon> rayon, QList<InventoryRayon> parentCandidates,
                                           DesktopPhotoPicker picker, InventoryRayonEditorOptions options)
{
    QPointer<QWidget> screen(context);
    InventoryRayonEditorFields fields = inventoryRayonEditorFields(rayon);
    // A negative preset becomes 0: -5 gives 0, 12 stays 12. An existing rayon ignores the preset
    // and keeps its own parent.
    if (!rayon)
        fields.parentId = std::max<std::int64_t>(options.parentPreset, 0);
    if (rayon && client) {
        try {
            const P4VForm query{{QStringLiteral("id"), QString::number(rayon->id)}};
            const boost::json::object reply = co_await client->adminAjaxGet(QStringLiteral("ajax_rayon_get.php"), query);
            requireAjaxSuccess(reply, QStringLiteral("Erreur serveur"));
            inventoryReadRayonGet(reply, fields);
        } catch (...) {
            // The editor opens with the list's values; its save reads the UUID again.
            fields.detailsRead = false;
        }
    }
    // Must come after the read, so that a UUID is made only if neither the list nor the server
    // supplied one.
    inventoryEnsureRayonUuid(fields, generateInventoryUuid);
    // The context may have been destroyed during the request. Without a client no editor is shown,
    // and the result is false as if nothing was saved.
    if (!screen || !client)
        co_return false;
    const QString origin = inventoryApiOrigin(client->baseUrl());
    // The builder holds copies of all it needs, including the fields as they stand after the read.
    std::function<QWidget *()> builder = [fields, client, entreprise, parentCandidates, origin, picker,
                                          options]() -> QWidget * {
        return new InventoryRayonEditor(fields, client, entreprise, parentCandidates, origin, picker, options);
    };
    QCoro::Task<std::optional<bool>> showing = showInventorySideModal(screen, builder, options.fullWidthOnPhone, true);
    const std::optional<bool> closed = co_await showing;
    // A panel closed without a result counts as not saved.
    co_return closed.value_or(false);
}
