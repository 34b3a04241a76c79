/*
 * Shows one option in a side-panel form and posts it, returning the group it was saved in.
 * openInventoryOptionEditor reads the option first, builds the widget and waits for the panel to
 * close. While the panel is open, m_fields holds the form's state: the line edits write into it,
 * refresh() redraws selectors, error and buttons from it, and the save form is built from it.
 * save() passes prepareSave to inventoryRunEditorSave, and prepareSave may wait twice before the
 * form exists. The editor can be destroyed during such waits, so code that resumes checks a
 * QPointer before touching it.
 */
#include "inventory/option_editor.h"

#include <algorithm>

#include <boost/json.hpp>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "inventory/article_editor_state.h"
#include "inventory/delivery_links_section.h"
#include "inventory/inventory_view_kit.h"

namespace {

// A margin-free holder with a fixed place in the column. refresh() can throw away and rebuild the
// selector inside it without disturbing the order of the fields around it.
QWidget *newSlot(QWidget *parent)
{
    auto *slot = new QWidget(parent);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

} // namespace

// fields is used again after the wait, so its target must outlive the request. Both callers here
// pass a local of their own suspended coroutine. A failed request throws before anything is
// written to it.
QCoro::Task<> inventoryReadOption(std::shared_ptr<P4VMobileApiClient> client, InventoryOptionEditorFields *fields,
                                  QList<InventoryOptionGroup> groups)
{
    const P4VForm query{{QStringLiteral("id"), QString::number(fields->optionId)}};
    const boost::json::object reply = co_await client->adminAjaxGet(QStringLiteral("ajax_option_get.php"), query);
    inventoryApplyOptionRead(*fields, reply, groups);
}

InventoryOptionEditor::InventoryOptionEditor(InventoryOptionEditorFields fields, QList<InventoryOptionGroup> groups,
                                             std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_groups(std::move(groups)), m_client(std::move(client))
{
    setObjectName(QStringLiteral("inventoryOptionEditor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(inventoryModalHeader(m_fields.isNew() ? QStringLiteral("Ajouter une option")
                                                           : QStringLiteral("Modifier une option")));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(p4vScaledPx(12));

    m_name = new QLineEdit(m_fields.name, form);
    m_name->setAccessibleName(QStringLiteral("Nom"));
    m_name->setMaxLength(190);
    inventoryModalInputDecoration(m_name);
    // Passing this as the connection's context ends the connection with the editor, so the raw
    // capture cannot dangle.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.name = text; });
    column->addWidget(labeledField(QStringLiteral("Nom"), m_name));

    m_price = new QLineEdit(m_fields.price, form);
    m_price->setAccessibleName(QString::fromUtf8("Prix (€)"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    inventoryModalInputDecoration(m_price);
    inventoryAttachPriceRule(m_price, [this](const QString &text) { m_fields.price = text; });
    column->addWidget(labeledField(QString::fromUtf8("Prix (€)"), m_price));

    m_groupSlot = newSlot(form);
    column->addWidget(m_groupSlot);
    m_dispoSlot = newSlot(form);
    column->addWidget(m_dispoSlot);
    m_links = new InventoryDeliveryLinksSection(InventoryLinkKind::option, m_fields.savedLinks, m_client, form);
    column->addWidget(m_links);
    QPointer<InventoryOptionEditor> self(this);
    const InventoryEditorTail tail = inventoryEditorTail(this, outer, form, column, m_fields.isNew(), [self] {
        if (self)
            self->save();
    });
    m_error = tail.error;
    m_cancel = tail.actions.cancel;
    m_submit = tail.actions.submit;
    // refresh() dereferences both slots, the error label and the two buttons, so it has to come
    // after the tail has supplied them.
    refresh();
    // Started with the form complete. A save pressed while the links load does not fail:
    // prepareSave waits for them.
    m_links->start();
}

bool InventoryOptionEditor::uberLoading() const
{
    return m_links->links().loading;
}

// Brings the widgets in line with m_fields, so it must follow a change to groupId, dispoMode,
// error or saving. The selectors are made anew, while the line edits are left alone to keep the
// text and cursor of someone typing.
void InventoryOptionEditor::refresh()
{
    QPointer<InventoryOptionEditor> self(this);
    // Starts from the first group, the same fallback as inventoryOptionGroupFor: with groups 3 and
    // 7 and a groupId of 9, the name of 3 is shown. The loop does not stop at a match, so a
    // repeated id shows its last name.
    QString groupName = m_groups.isEmpty() ? QString() : m_groups.first().nom;
    for (const InventoryOptionGroup &group : std::as_const(m_groups)) {
        if (group.id == m_fields.groupId)
            groupName = group.nom;
    }
    inventoryClearLayout(m_groupSlot->layout());
    auto *group = new InventoryModalSelectField([self] {
        if (self)
            self->pickGroup();
    }, groupName);
    group->setAccessibleName(QStringLiteral("Groupe d'options"));
    m_groupSlot->layout()->addWidget(labeledField(QStringLiteral("Groupe d'options"), group));
    inventoryClearLayout(m_dispoSlot->layout());
    auto *dispo = new InventoryModalSelectField([self] {
        if (self)
            self->pickDispo();
    }, inventoryOptionDispoLabel(m_fields.dispoMode));
    dispo->setAccessibleName(QString::fromUtf8("Disponibilité"));
    m_dispoSlot->layout()->addWidget(labeledField(QString::fromUtf8("Disponibilité"), dispo));
    m_error->setText(m_fields.error);
    m_error->setVisible(!m_fields.error.trimmed().isEmpty());
    // Both buttons are locked during a save, which keeps a second press from sending the option
    // twice.
    m_cancel->setEnabled(!m_fields.saving);
    m_submit->setEnabled(!m_fields.saving);
}

// Not a coroutine itself: it builds the list and hands back the picker's task. The choice arrives
// in the callback, possibly after the editor has gone, hence the check on self.
QCoro::Task<> InventoryOptionEditor::pickGroup()
{
    QPointer<InventoryOptionEditor> self(this);
    std::vector<P4VModalSelectItem> items;
    // std::int64_t and qint64 can be different C++ types of the same size, so the id is stored as
    // the exact type that inventoryPickInto is asked for.
    for (const InventoryOptionGroup &group : std::as_const(m_groups))
        items.push_back({QVariant::fromValue(qint64(group.id)), group.nom, QString()});
    return inventoryPickInto<qint64>(inventoryPanelOf(this), qint64(m_fields.groupId), std::move(items),
                                     [self](const qint64 &id) {
                                         if (!self)
                                             return;
                                         self->m_fields.groupId = id;
                                         self->refresh();
                                     });
}

// Works like pickGroup, but with text: dispoMode keeps the mode word, such as "today", and
// refresh() looks up its label.
QCoro::Task<> InventoryOptionEditor::pickDispo()
{
    QPointer<InventoryOptionEditor> self(this);
    return inventoryPickInto<QString>(inventoryPanelOf(this), m_fields.dispoMode, inventoryOptionDispoItems(),
                                      [self](const QString &mode) {
                                          if (!self)
                                              return;
                                          self->m_fields.dispoMode = mode;
                                          self->refresh();
                                      });
}

// The check of m_fields runs at once, when the arguments are evaluated. The form is built later by
// prepareSave, from m_fields as they stand after its waits.
QCoro::Task<> InventoryOptionEditor::save()
{
    QPointer<InventoryOptionEditor> self(this);
    // The lambda is no coroutine. It calls a static one that keeps the pointer in its own frame,
    // so nothing depends on the lambda object surviving a suspension.
    InventorySavePrepare prepare = [self]() { return prepareSave(self); };
    return inventoryRunEditorSave(this, &m_fields.saving, &m_fields.error, inventoryOptionSaveError(m_fields),
                                  [this] { refresh(); }, m_client, QStringLiteral("ajax_option_save.php"),
                                  std::move(prepare), false);
}

// Yields the form to send, a failure message when the repeated read fails, or an untouched plan
// when the editor has gone.
QCoro::Task<InventorySavePlan> InventoryOptionEditor::prepareSave(QPointer<InventoryOptionEditor> editor)
{
    InventorySavePlan plan;
    if (!editor)
        co_return plan;
    // An option whose opening read failed is read again: its uuid and links are never sent blank.
    if (editor->m_fields.readFailed) {
        // The read works on copies held in this frame, so the editor may be destroyed while the
        // request runs.
        InventoryOptionEditorFields read = editor->m_fields;
        const std::shared_ptr<P4VMobileApiClient> client = editor->m_client;
        const QList<InventoryOptionGroup> groups = editor->m_groups;
        try {
            co_await inventoryReadOption(client, &read, groups);
        } catch (const P4VApiException &error) {
            plan.failure = error.message;
        } catch (...) {
            plan.failure = QStringLiteral("Erreur serveur");
        }
        // On failure readFailed stays true, so the next press of the save button tries the read
        // again.
        if (!editor || !plan.failure.isEmpty())
            co_return plan;
        // Only the id, uuid and links are taken over. If the price was changed from 2.50 to 3.00
        // and the read returns 2.50, 3.00 is still what gets sent.
        editor->m_fields.readFailed = false;
        editor->m_fields.optionId = read.optionId;
        editor->m_fields.uuid = read.uuid;
        editor->m_fields.savedLinks = read.savedLinks;
        // The section was built before these links were known, so it must receive them before its
        // links are put into the form.
        editor->m_links->setSavedLinks(read.savedLinks);
    }
    // The links are sent as the section knows them: a running load is awaited first.
    co_await editor->m_links->settled();
    if (!editor)
        co_return plan;
    plan.form = inventoryOptionSaveForm(editor->m_fields, inventoryVirtualLinks(editor->m_links->links()));
    // Null when the editor was not made by openInventoryOptionEditor. The group is noted before
    // the request goes out, but the opener returns it only if the panel closed with true, so a
    // refused save followed by a cancel yields none.
    if (editor->m_savedGroup)
        *editor->m_savedGroup = editor->m_fields.groupId;
    co_return plan;
}

QCoro::Task<std::optional<std::int64_t>> openInventoryOptionEditor(QWidget *context,
                                                                   std::shared_ptr<P4VMobileApiClient> client,
                                                                   std::optional<InventoryOption> option,
                                                                   std::int64_t selectedGroupId,
                                                                   QList<InventoryOptionGroup> groups)
{
    QPointer<QWidget> screen(context);
    std::optional<std::int64_t> none;
    if (!client)
        co_return none;
    InventoryOptionEditorFields fields = inventoryOptionEditorFields(option, selectedGroupId, groups);
    if (option) {
        // The reply is applied to a copy and taken over only when complete, so an exception
        // part-way cannot leave a mix of row and reply values.
        InventoryOptionEditorFields read = fields;
        try {
            co_await inventoryReadOption(client, &read, groups);
            fields = read;
        } catch (...) {
            fields.readFailed = true; // the row's values; the save reads it again
        }
    }
    // The request may have outlasted the page, in which case there is nowhere to show the panel.
    if (!screen)
        co_return none;
    // The group the save sent, written by the editor (gone once its panel closed).
    const auto savedGroup = std::make_shared<std::int64_t>(fields.groupId);
    // Everything is captured by value, and the shared group id is the same object the last lines
    // read. An option moved from group 3 to 7 therefore returns 7.
    std::function<QWidget *()> builder = [fields, groups, client, savedGroup]() -> QWidget * {
        auto *editor = new InventoryOptionEditor(fields, groups, client);
        editor->m_savedGroup = savedGroup;
        return editor;
    };
    QCoro::Task<std::optional<bool>> showing = showInventorySideModal(screen, builder);
    const std::optional<bool> closed = co_await showing;
    if (!closed.value_or(false))
        co_return none;
    std::optional<std::int64_t> group = *savedGroup;
    co_return group;
}
