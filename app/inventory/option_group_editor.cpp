/*
 * Shows one option group in a side-panel form and posts it, reporting whether the panel closed
 * after a save. openInventoryGroupEditor reads an existing group again before it builds the
 * widget. From then on m_fields holds the form's state: text edits, toggles and the type picker
 * write into it, and refresh() redraws what depends on it. save() checks and converts m_fields in
 * one go, with no wait between the check and the form.
 */
#include "inventory/option_group_editor.h"

#include <boost/json.hpp>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/settings_kit.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"

namespace {

// The row starts unchecked with an empty callback. The constructor's refresh() gives it its real
// state and click handler, so a new toggle must be added there too.
P4VCheckRow *groupToggle(const QString &label, QWidget *parent)
{
    P4VCheckRow::Look look;
    look.padH = 10;
    look.padV = 9;
    look.radius = 8;
    auto *row = new P4VCheckRow(label, false, {}, look, parent);
    row->setAccessibleName(label);
    return row;
}

} // namespace

InventoryGroupEditor::InventoryGroupEditor(InventoryGroupEditorFields fields, std::shared_ptr<P4VMobileApiClient> client,
                                           QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_client(std::move(client))
{
    setObjectName(QStringLiteral("inventoryGroupEditor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(inventoryModalHeader(m_fields.isNew() ? QStringLiteral("Ajouter un groupe d'options")
                                                           : QStringLiteral("Modifier un groupe d'options")));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(0);

    m_name = new QLineEdit(m_fields.name, form);
    m_name->setAccessibleName(QStringLiteral("Nom"));
    m_name->setMaxLength(190);
    inventoryModalInputDecoration(m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.name = text; });
    column->addWidget(labeledField(QStringLiteral("Nom"), m_name));
    column->addSpacing(p4vScaledPx(8));

    m_internal = new QLineEdit(m_fields.internalName, form);
    m_internal->setAccessibleName(QStringLiteral("Nom interne"));
    m_internal->setMaxLength(120);
    inventoryModalInputDecoration(m_internal);
    connect(m_internal, &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.internalName = text; });
    column->addWidget(labeledField(QStringLiteral("Nom interne"), m_internal));
    column->addSpacing(p4vScaledPx(8));

    // Holds the type selector's place between the internal name and the maximum while refresh()
    // replaces the selector itself.
    m_typeSlot = new QWidget(form);
    auto *typeLayout = new QVBoxLayout(m_typeSlot);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_typeSlot);

    m_maximum = new QLineEdit(m_fields.maxChoices, form);
    m_maximum->setAccessibleName(QStringLiteral("Nombre maximum de choix"));
    // The pattern also matches empty text, so the field can be cleared while typing. It sets no
    // range either: 0 or 99999999999 can be entered, and inventoryGroupSaveError refuses them at
    // save when the type is 2.
    m_maximum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_maximum));
    m_maximum->setInputMethodHints(Qt::ImhDigitsOnly);
    inventoryModalInputDecoration(m_maximum);
    connect(m_maximum, &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.maxChoices = text; });
    // Label, field and the gap above them share one block, so hiding it for other types leaves no
    // empty space.
    m_maximumBlock = new QWidget(form);
    auto *maximumLayout = new QVBoxLayout(m_maximumBlock);
    maximumLayout->setContentsMargins(0, p4vScaledPx(10), 0, 0);
    maximumLayout->addWidget(labeledField(QStringLiteral("Nombre maximum de choix"), m_maximum));
    column->addWidget(m_maximumBlock);

    column->addSpacing(p4vScaledPx(10));
    column->addWidget(inventoryModalLabel(QStringLiteral("Obligatoire ?")));
    column->addSpacing(p4vScaledPx(4));
    m_required = groupToggle(QStringLiteral("Obligatoire"), form);
    column->addWidget(m_required);
    column->addSpacing(p4vScaledPx(6));
    m_editOnly = groupToggle(QStringLiteral("N'afficher que lors d'une modification de produit"), form);
    column->addWidget(m_editOnly);
    column->addSpacing(p4vScaledPx(8));
    QPointer<InventoryGroupEditor> self(this);
    const InventoryEditorTail tail = inventoryEditorTail(this, outer, form, column, m_fields.isNew(), [self] {
        if (self)
            self->save();
    });
    m_error = tail.error;
    m_cancel = tail.actions.cancel;
    m_submit = tail.actions.submit;
    // Must stay after the tail's widgets are stored, because refresh() dereferences the error
    // label and both buttons.
    refresh();
}

// Redraws from m_fields whatever is not a line edit. It runs at construction and again after a
// toggle, a type choice or a change reported by the save.
void InventoryGroupEditor::refresh()
{
    QPointer<InventoryGroupEditor> self(this);
    inventoryClearLayout(m_typeSlot->layout());
    auto *type = new InventoryModalSelectField([self] {
        if (self)
            self->pickType();
    }, inventoryGroupTypeName(m_fields.type));
    type->setAccessibleName(QStringLiteral("Type"));
    m_typeSlot->layout()->addWidget(labeledField(QStringLiteral("Type"), type));
    // Hiding the block leaves its text in m_fields.maxChoices. Someone who enters 5, switches from
    // type 2 to 1 and back again finds the 5 still there.
    m_maximumBlock->setVisible(m_fields.type == 2);
    // The row does not decide its own state: a click flips the flag in m_fields, and refresh()
    // then passes the new value back. Both toggles follow this path, so screen and saved value
    // cannot drift apart.
    m_required->setState(m_fields.required, [self] {
        if (!self)
            return;
        self->m_fields.required = !self->m_fields.required;
        self->refresh();
    });
    m_editOnly->setState(m_fields.editOnly, [self] {
        if (!self)
            return;
        self->m_fields.editOnly = !self->m_fields.editOnly;
        self->refresh();
    });
    m_error->setText(m_fields.error);
    m_error->setVisible(!m_fields.error.trimmed().isEmpty());
    m_cancel->setEnabled(!m_fields.saving);
    m_submit->setEnabled(!m_fields.saving);
}

// Returns the picker's task without being a coroutine. Choosing type 2 makes the maximum appear,
// as the callback ends in refresh().
QCoro::Task<> InventoryGroupEditor::pickType()
{
    QPointer<InventoryGroupEditor> self(this);
    return inventoryPickInto<qint64>(inventoryPanelOf(this), qint64(m_fields.type), inventoryGroupTypeItems(),
                                     [self](const qint64 &type) {
                                         if (!self)
                                             return;
                                         self->m_fields.type = type;
                                         self->refresh();
                                     });
}

// Error and form are both computed before inventoryRunEditorSave is entered, so they describe the
// same m_fields, and later typing is not part of the request. The form is therefore built even
// when the check has failed, and inventoryGroupSaveForm has to cope with an invalid maximum. The
// two pointers and the refresh callback let the run show its progress and message.
QCoro::Task<> InventoryGroupEditor::save()
{
    return inventoryRunEditorSave(this, &m_fields.saving, &m_fields.error, inventoryGroupSaveError(m_fields),
                                  [this] { refresh(); }, m_client, QStringLiteral("ajax_option_group_save.php"),
                                  inventoryGroupSaveForm(m_fields));
}

QCoro::Task<bool> openInventoryGroupEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                           std::optional<InventoryOptionGroup> group)
{
    // The raw pointer could dangle after the read's wait, whereas this one turns null when the
    // page is destroyed.
    QPointer<QWidget> screen(context);
    if (!client)
        co_return false;
    InventoryGroupEditorFields fields = inventoryGroupEditorFields(group);
    // A new group has nothing to read, so its panel opens without a request.
    if (group) {
        // A failure needs no flag for the save, unlike in the option editor: each value the form
        // sends, including the id, is already in the list's row.
        try {
            const P4VForm query{{QStringLiteral("id"), QString::number(group->id)}};
            const boost::json::object reply = co_await client->adminAjaxGet(QStringLiteral("ajax_option_group_get.php"), query);
            inventoryApplyGroupRead(fields, reply);
        } catch (...) {
            // The editor opens with the list's values.
        }
    }
    if (!screen)
        co_return false;
    std::function<QWidget *()> builder = [fields, client]() -> QWidget * { return new InventoryGroupEditor(fields, client); };
    QCoro::Task<std::optional<bool>> showing = showInventorySideModal(screen, builder);
    const std::optional<bool> closed = co_await showing;
    // A result without a value counts as not saved, just like false.
    co_return closed.value_or(false);
}
