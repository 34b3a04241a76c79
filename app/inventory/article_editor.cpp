/*
 * Builds and runs the form that creates or edits an inventory article. openInventoryArticleEditor
 * loads what the form needs, then shows the editor in a side panel and reports how it closed.
 * m_fields is the single source of the form's values: controls write into it, and rebuild() makes
 * the contents of the slots again from it, while the text inputs and the links section are built
 * once and stay. Photo picking, the Quivane link and saving run as coroutines, which check after
 * waiting that the editor still exists before touching it.
 */
#include "inventory/article_editor.h"

#include <boost/json.hpp>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/ajax_success.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/image_loader.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/article_zone_checks.h"
#include "inventory/delivery_links_section.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"

namespace json = boost::json;

namespace {

// In logical pixels: the photo column and the preview's decoding scale it themselves, while
// InventoryPhotoPicker receives it unscaled.
constexpr double kPhotoSide = 104;

// Options 1 to 6 in rows: three columns from 420 logical pixels of width, else two.
class OptionGrid : public QWidget {
public:
    explicit OptionGrid(QList<QWidget *> fields) : m_fields(std::move(fields))
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(p4vScaledPx(8));
        for (QWidget *field : m_fields)
            field->setParent(this);
        // The width is not known yet, so the grid starts with two columns and resizeEvent corrects
        // it.
        place(2);
    }
    static int columnsFor(double logicalWidth) { return logicalWidth >= 420 ? 3 : 2; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The event's width is in scaled pixels and is converted back, so the 420 limit means the
        // same at each display scale.
        const int columns = columnsFor(p4vLogical(event->size().width()));
        if (columns != m_columns)
            place(columns);
    }

private:
    // Fills the grid row by row. Option 5 has index 4: with two columns it goes to row 2, column
    // 0, and with three to row 1, column 1.
    void place(int columns)
    {
        m_columns = columns;
        // The fields leave their old cells before any takes a new one, so that no two meet in one
        // cell.
        for (QWidget *field : m_fields)
            m_grid->removeWidget(field);
        for (int i = 0; i < m_fields.size(); ++i)
            m_grid->addWidget(m_fields[i], i / columns, i % columns);
        // All three columns are set, also when two are used: a stretch of 1 left from a
        // three-column layout would keep an empty third column wide.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }

    QList<QWidget *> m_fields;
    QGridLayout *m_grid = nullptr;
    int m_columns = 0;
};

QLabel *smallText(const QString &text, double size, const QColor &color)
{
    QLabel *label = p4vPlainLabel(text, size, 400, color);
    // A long text, such as a Quivane error, takes more lines instead of widening the form.
    label->setWordWrap(true);
    return label;
}

// Empties a slot and returns its layout for refilling. The cast relies on newSlot having made the
// layout, so pass no other widget. Calling it twice in one rebuild would drop what the first call
// had added.
QVBoxLayout *slotLayout(QWidget *slot)
{
    auto *layout = static_cast<QVBoxLayout *>(slot->layout());
    inventoryClearLayout(layout);
    return layout;
}

// An empty place in the form that rebuild() fills again and again. The slot itself stays, so the
// order of the form does not change when its contents do.
QWidget *newSlot(QWidget *parent)
{
    auto *slot = new QWidget(parent);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

} // namespace

// Builds the permanent parts once, in the order they appear, and then lets rebuild() fill the
// slots. The callbacks handed to other widgets hold a QPointer to the editor and test it before
// use.
InventoryArticleEditor::InventoryArticleEditor(InventoryArticleEditorFields fields,
                                               std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                               QString apiOrigin, DesktopPhotoPicker picker, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_client(std::move(client)), m_entreprise(entreprise),
      m_apiOrigin(std::move(apiOrigin)), m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("inventoryArticleEditor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(inventoryModalHeader(m_fields.isNew() ? QStringLiteral("Ajouter un article")
                                                           : QStringLiteral("Modifier un article")));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("inventoryArticleForm"));
    auto *column = new QVBoxLayout(body);
    column->setSpacing(p4vScaledPx(12));
    QPointer<InventoryArticleEditor> self(this);

    // Photo | name, price and VAT.
    auto *top = new QHBoxLayout;
    top->setSpacing(p4vScaledPx(12));
    auto *photoColumn = new QWidget(body);
    photoColumn->setFixedWidth(p4vScaledPx(kPhotoSide));
    auto *photoLayout = new QVBoxLayout(photoColumn);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->setSpacing(p4vScaledPx(4));
    photoLayout->addWidget(inventoryModalLabel(QStringLiteral("Photo")));
    m_photoSlot = newSlot(photoColumn);
    photoLayout->addWidget(m_photoSlot);
    photoLayout->addStretch();
    top->addWidget(photoColumn, 0, Qt::AlignTop);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(p4vScaledPx(10));
    m_name = new QLineEdit(m_fields.name, body);
    m_name->setObjectName(QStringLiteral("inventoryArticleName"));
    m_name->setAccessibleName(QStringLiteral("Nom"));
    m_name->setMaxLength(120);
    inventoryModalInputDecoration(m_name);
    // Typing updates m_fields without a rebuild. The input already shows the text, and making it
    // again would lose the cursor.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_fields.name = text; });
    identity->addWidget(labeledField(QStringLiteral("Nom"), m_name));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(p4vScaledPx(8));
    m_price = new QLineEdit(m_fields.price, body);
    m_price->setObjectName(QStringLiteral("inventoryArticlePrice"));
    m_price->setAccessibleName(QStringLiteral("Prix"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    inventoryModalInputDecoration(m_price, QStringLiteral("0.00"));
    inventoryAttachPriceRule(m_price, [this](const QString &text) { m_fields.price = text; });
    priceRow->addWidget(labeledField(QStringLiteral("Prix"), m_price), 42);
    m_vatSlot = newSlot(body);
    priceRow->addWidget(m_vatSlot, 54);
    identity->addLayout(priceRow);
    top->addLayout(identity, 1);
    column->addLayout(top);

    // The identifier is read from m_fields at the moment of the click, not copied when the form is
    // built.
    m_uuid = new InventoryCopyField(m_fields.uuid, [self] {
        if (self)
            copyInventoryValue(self, self->m_fields.uuid);
    }, body);
    m_uuid->field()->setAccessibleName(QStringLiteral("UUID article"));
    column->addWidget(labeledField(QStringLiteral("UUID article"), m_uuid));

    m_description = new QPlainTextEdit(m_fields.description, body);
    m_description->setObjectName(QStringLiteral("inventoryArticleDescription"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    inventoryModalInputDecoration(m_description);
    // Tab moves on to the next control here instead of inserting a tab character in the text.
    m_description->setTabChangesFocus(true);
    const QFontMetrics metrics(m_description->font());
    m_description->setFixedHeight(2 * metrics.lineSpacing() + p4vScaledPx(26)); // always two lines
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_fields.description = m_description->toPlainText(); });
    column->addWidget(labeledField(QStringLiteral("Description"), m_description));

    m_rayonSlot = newSlot(body);
    column->addWidget(m_rayonSlot);
    m_optionSlot = newSlot(body);
    column->addWidget(m_optionSlot);
    m_zoneSlot = newSlot(body);
    column->addWidget(m_zoneSlot);
    m_dispoSlot = newSlot(body);
    column->addWidget(m_dispoSlot);
    m_linksSlot = newSlot(body);
    column->addWidget(m_linksSlot);
    // Kept outside the slots, so the state of its loading survives each rebuild().
    m_links = new InventoryDeliveryLinksSection(InventoryLinkKind::product, m_fields.links.savedLinks, m_client, body);
    column->addWidget(m_links);
    m_error = inventoryFormErrorBox(body);
    column->addWidget(m_error);
    column->addStretch();
    outer->addWidget(inventoryFormScroll(body, this), 1);

    const InventoryEditorActions actions = inventoryEditorActions(this, m_fields.isNew(), [self] {
        if (self)
            self->save();
    });
    actions.bar->setObjectName(QStringLiteral("inventory-article-footer"));
    m_cancel = actions.cancel;
    m_submit = actions.submit;
    outer->addWidget(actions.bar);

    // Has to come after the error box and both footer buttons are made, since rebuild() sets their
    // text and state.
    rebuild();
    // The first build starts the link loads, once.
    if (!m_links->links().started) {
        m_links->start();
        // A new article has no id yet, so there is no Quivane link to ask for. The task is not
        // waited for; its reply reaches the form through rebuild().
        if (m_fields.article)
            loadQuivaneLink(m_fields.article->id);
    }
}

// Reads the links section directly, because m_fields.links receives its state just before a save
// and would be out of date here.
bool InventoryArticleEditor::uberLoading() const
{
    return m_links->links().loading;
}

// Asked after each wait together with the QPointer test: the pointer tells whether the editor
// still exists, this tells whether its panel is still on display.
bool InventoryArticleEditor::shown() const
{
    return inventoryPanelShown(this);
}

// Returns null for a blank or default image, so the picker is given no preview. Otherwise the
// widget has no parent yet and the caller has to place it.
QWidget *InventoryArticleEditor::buildInventoryArticlePreview(const QString &image, const QString &apiOrigin)
{
    const QString text = p4vTrim(image);
    if (text.isEmpty() || inventoryIsDefaultProductImage(text))
        return nullptr;
    auto *preview = new P4VNetworkImage;
    preview->setObjectName(QStringLiteral("inventoryArticlePreview"));
    preview->setFit(P4VImageFit::cover);
    preview->setFallbackPainter([](QPainter &painter, const QRectF &box) { inventoryPaintPhotoPlaceholder(painter, box); });
    // A photo just picked is held in the image value itself as a data URL and is decoded without
    // the network. Other values are addresses, resolved against the API origin and loaded.
    if (const std::optional<QByteArray> bytes = inventoryDataUrlBytes(text)) {
        // Decoded under the loader's limits, at the square's size.
        const int side = p4vScaledPx(kPhotoSide) * 2;
        preview->setImage(P4VImageLoader::decode(*bytes, QSize(side, side)).image);
    } else {
        preview->setUrl(resolveArticleImageUrl(text, apiOrigin));
    }
    return preview;
}

QWidget *InventoryArticleEditor::compactSelect(const QString &label, std::int64_t value,
                                               const std::vector<P4VModalSelectItem> &items,
                                               std::function<void(std::int64_t)> onChanged)
{
    // The field shows and preselects what safeSelect returns. The value in m_fields is not changed
    // by this; it changes when the user picks something.
    const qint64 effective = safeSelect(value, items);
    const std::optional<P4VModalSelectItem> shownItem = inventoryShownItem(QVariant::fromValue(effective), items);
    auto *field = new InventoryModalSelectField({}, shownItem ? shownItem->label : QString(),
                                                shownItem ? shownItem->parentLabel : QString());
    field->setAccessibleName(label);
    QPointer<QWidget> guard(field);
    // qint64 and std::int64_t can be different types of the same width depending on the platform,
    // so the callback is wrapped to match the picker's type.
    std::function<void(const qint64 &)> picked = [onChanged](const qint64 &id) { onChanged(id); };
    // The list and the value are copied into the click handler, since the arguments are gone by
    // the time of a click. A later rebuild makes a new field with fresh copies.
    connect(field, &QAbstractButton::clicked, field,
            [guard, effective, items, picked] { inventoryPickInto<qint64>(inventoryPanelOf(guard), effective, items, picked); });
    return labeledField(label, field);
}

// The shown text is separate from the current value because they can differ: a VAT rate of 20 is
// shown as 20% but compared and stored as 20. An empty label gives the bare field.
QWidget *InventoryArticleEditor::textSelect(const QString &label, const QString &shownText, QString current,
                                            std::vector<P4VModalSelectItem> items,
                                            std::function<void(const QString &)> onChanged)
{
    auto *field = new InventoryModalSelectField({}, shownText);
    field->setAccessibleName(label);
    QPointer<QWidget> guard(field);
    connect(field, &QAbstractButton::clicked, field,
            [guard, current, items, onChanged] { inventoryPickInto<QString>(inventoryPanelOf(guard), current, items, onChanged); });
    return label.isEmpty() ? static_cast<QWidget *>(field) : labeledField(label, field);
}

// Brings everything except the typed texts and the links section in line with m_fields. Call it
// after changing m_fields from code; a change made without it stays invisible in the slots.
void InventoryArticleEditor::rebuild()
{
    QPointer<InventoryArticleEditor> self(this);
    // Wraps a change to one field into a callback that applies it and then rebuilds. A picker can
    // answer after the editor is gone, so the pointer is tested first. The value's type is left
    // open, which lets the same wrapper serve texts and ids.
    const auto later = [self](auto change) {
        return [self, change](auto value) {
            if (!self)
                return;
            change(self->m_fields, value);
            self->rebuild();
        };
    };

    slotLayout(m_photoSlot)->addWidget(new InventoryPhotoPicker(kPhotoSide,
                                                                buildInventoryArticlePreview(m_fields.image, m_apiOrigin),
                                                                [self] {
                                                                    if (self)
                                                                        self->pickPhoto();
                                                                }));

    slotLayout(m_vatSlot)->addWidget(textSelect(QStringLiteral("TVA"), m_fields.vatRate + QLatin1Char('%'), m_fields.vatRate,
                                                inventoryVatItems(),
                                                later([](InventoryArticleEditorFields &f, const QString &rate) { f.vatRate = rate; })));

    // Rayons 1 and 2 side by side, 3 over the whole width.
    QVBoxLayout *rayons = slotLayout(m_rayonSlot);
    rayons->setSpacing(p4vScaledPx(12));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(p4vScaledPx(8));
    // Slots are numbered from 1 in the labels and in the setters, but from 0 in the array.
    for (int slot = 1; slot <= 3; ++slot) {
        QWidget *select = compactSelect(QStringLiteral("Rayon %1").arg(slot), m_fields.rayonSlots[std::size_t(slot - 1)],
                                        m_fields.rayonItems,
                                        later([slot](InventoryArticleEditorFields &f, std::int64_t id) { inventorySetRayon(f, slot, id); }));
        if (slot < 3)
            pair->addWidget(select, 1);
        else
            rayons->addWidget(select);
    }
    // Rayon 3 was added to the layout during the loop, so the pair is inserted at index 0 to stand
    // above it.
    rayons->insertLayout(0, pair);

    QList<QWidget *> options;
    for (int slot = 1; slot <= 6; ++slot)
        options.append(compactSelect(QStringLiteral("Option %1").arg(slot), m_fields.optionSlots[std::size_t(slot - 1)],
                                     m_fields.optionItems,
                                     later([slot](InventoryArticleEditorFields &f, std::int64_t id) { inventorySetOption(f, slot, id); })));
    // The new grid becomes the parent of the six fields and starts at two columns until its first
    // resize.
    slotLayout(m_optionSlot)->addWidget(new OptionGrid(options));

    QVBoxLayout *zones = slotLayout(m_zoneSlot);
    // Without zones the slot is hidden as a whole, so the form's column leaves no gap for it.
    m_zoneSlot->setVisible(!m_fields.zones.isEmpty());
    if (!m_fields.zones.isEmpty()) {
        P4VZoneChoices choices;
        for (const PreparationZone &zone : std::as_const(m_fields.zones))
            choices.append({zone.id, zone.name});
        const QSet<std::int64_t> selected(m_fields.selectedZoneIds.begin(), m_fields.selectedZoneIds.end());
        // The callback carries the zone's id and not its new state: inventoryToggleZone works from
        // the selection held in m_fields.
        zones->addWidget(new ArticlePreparationZoneChecks(
            choices, selected, later([](InventoryArticleEditorFields &f, std::int64_t id) { inventoryToggleZone(f, id); })));
    }

    slotLayout(m_dispoSlot)->addWidget(textSelect(QStringLiteral("Disponibilite"),
                                                  inventoryAvailabilityLabel(m_fields.availabilityMode),
                                                  m_fields.availabilityMode, inventoryAvailabilityItems(),
                                                  later([](InventoryArticleEditorFields &f, const QString &mode) {
                                                      f.availabilityMode = mode;
                                                  })));

    fillLinks(m_linksSlot);

    // Both the error and the saving flag are changed by the running save through pointers into
    // m_fields; this is where they become visible. An error of just spaces keeps the box hidden.
    m_error->setText(m_fields.formError);
    m_error->setVisible(!m_fields.formError.trimmed().isEmpty());
    // Both buttons are blocked during a save, so the form can be neither sent twice nor cancelled
    // from the footer meanwhile.
    m_cancel->setEnabled(!m_fields.saving);
    m_submit->setEnabled(!m_fields.saving);
}

void InventoryArticleEditor::fillLinks(QWidget *slot)
{
    QVBoxLayout *column = slotLayout(slot);
    column->setSpacing(p4vScaledPx(6));
    QPointer<InventoryArticleEditor> self(this);

    // The link belongs to a stored article, so the field is left out for a new one as well as when
    // Quivane is not configured.
    if (m_fields.quivaneConfigured && m_fields.article) {
        const std::int64_t articleId = m_fields.article->id;
        auto *field = new InventoryModalSelectField([self, articleId] {
            if (self)
                self->pickQuivaneArticle(articleId);
        }, inventoryQuivaneFieldText(m_fields));
        field->setAccessibleName(QString::fromUtf8("Article Quivane lié"));
        column->addWidget(labeledField(QString::fromUtf8("Article Quivane lié"), field));
        column->addWidget(smallText(QString::fromUtf8("Synchronisation de la disponibilité en attente côté Quivane."), 12,
                                    p4vWithOpacity(p4vInk(), 0.6)));
    }
    // Stands outside the block above, so a failed load of the link is shown even when the field
    // itself is not.
    if (!m_fields.quivaneError.isEmpty()) {
        QLabel *error = smallText(m_fields.quivaneError, 12, p4vDangerRed());
        error->setObjectName(QStringLiteral("inventoryQuivaneError"));
        column->addWidget(error);
    }

}

// Lets the user choose a photo and stores it as a data URL in the image field. Cancelling, an
// unreadable file or an exception leaves the former image in place.
QCoro::Task<> InventoryArticleEditor::pickPhoto()
{
    QPointer<InventoryArticleEditor> self(this);
    // A copy in the coroutine's frame, so the picker outlives the editor if the panel closes while
    // the user is choosing.
    DesktopPhotoPicker picker = m_picker;
    std::optional<QString> dataUrl;
    try {
        const std::optional<double> none;
        QCoro::Task<std::optional<QString>> picking = picker.pickWithCamera(this, 85, P4VImageSource::gallery, none, none);
        const std::optional<QString> file = co_await picking;
        if (file) {
            QFile source(*file);
            if (source.open(QIODevice::ReadOnly))
                dataUrl = inventoryImageDataUrl(source.readAll(), *file);
        }
    } catch (...) {
        dataUrl.reset(); // the image value stays as it was
    }
    // The pointer is tested first because shown() and m_fields belong to the editor. Between the
    // wait and this test the code touches local variables alone.
    if (!self || !dataUrl || p4vTrim(*dataUrl).isEmpty() || !shown())
        co_return;
    m_fields.image = *dataUrl;
    rebuild();
}

// Asks for the article's Quivane link and rebuilds when inventoryApplyQuivaneLink returns true. An
// API error is shown in the form; other failures leave it as it was.
QCoro::Task<> InventoryArticleEditor::loadQuivaneLink(std::int64_t articleId)
{
    QPointer<InventoryArticleEditor> self(this);
    // A share of its own in the client, so the request can finish even if the editor is destroyed
    // meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        const json::object reply = co_await client->fetchQuivaneArticleLink(articleId);
        if (!self || !shown())
            co_return;
        if (inventoryApplyQuivaneLink(m_fields, reply))
            rebuild();
        co_return;
    } catch (const P4VApiException &error) {
        // The message is kept and shown after the catch blocks, once the editor is known to be
        // still there.
        failure = error.message;
    } catch (...) {
        co_return; // dropped
    }
    if (!self || !shown())
        co_return;
    m_fields.quivaneError = failure;
    rebuild();
}

// Lets the user choose another Quivane article and saves the choice at once, apart from the form's
// own save.
QCoro::Task<> InventoryArticleEditor::pickQuivaneArticle(std::int64_t articleId)
{
    if (m_fields.quivaneSaving)
        co_return;
    QPointer<InventoryArticleEditor> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString current = m_fields.quivaneProductId;
    std::vector<P4VModalSelectItem> items = m_fields.quivaneItems;
    QCoro::Task<std::optional<QString>> picking = openInventorySelectPicker<QString>(this, current, std::move(items));
    const std::optional<QString> picked = co_await picking;
    // Checked again after the wait: while the picker was open the editor may have closed, the link
    // may have changed or another save may have begun. Picking the article already linked sends
    // nothing.
    if (!self || !shown() || !picked || *picked == m_fields.quivaneProductId || m_fields.quivaneSaving)
        co_return;
    const QString value = *picked;
    m_fields.quivaneSaving = true;
    m_fields.quivaneError.clear();
    // Removes the error of an earlier attempt from the form before the request starts.
    rebuild();
    QString failure;
    bool saved = false;
    try {
        co_await client->saveQuivaneArticleLink(articleId, value);
        saved = true;
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        // Nothing to tell: the flag is cleared below.
    }
    if (!self || !shown())
        co_return;
    // The stored id changes after the server has accepted it. If a change from A to B fails, the
    // field still shows A, with the error below it.
    if (saved)
        m_fields.quivaneProductId = value;
    else if (!failure.isEmpty())
        m_fields.quivaneError = failure;
    m_fields.quivaneSaving = false;
    rebuild();
}

// Hands the work to inventoryRunEditorSave and is no coroutine itself. The validation error is
// computed right here, from the fields as they are at the click, while the form to send is built
// later by prepareSave.
QCoro::Task<> InventoryArticleEditor::save()
{
    QPointer<InventoryArticleEditor> self(this);
    InventorySavePrepare prepare = [self]() { return prepareSave(self); };
    // The two pointers lead into this editor's m_fields and are valid as long as the editor lives.
    return inventoryRunEditorSave(this, &m_fields.saving, &m_fields.formError, inventoryArticleSaveError(m_fields),
                                  [this] { rebuild(); }, m_client, QStringLiteral("ajax_article_save.php"),
                                  std::move(prepare), true);
}

// Static, with a guarded pointer, because the editor can be destroyed while the links are still
// loading. The plan then comes back without a form.
QCoro::Task<InventorySavePlan> InventoryArticleEditor::prepareSave(QPointer<InventoryArticleEditor> editor)
{
    InventorySavePlan plan;
    // The links are sent as the section knows them: a running load is awaited first.
    if (editor)
        co_await editor->m_links->settled();
    if (!editor)
        co_return plan;
    // The order matters: inventoryArticleSaveForm reads the links from m_fields, so the section's
    // settled state is copied there first.
    editor->m_fields.links = editor->m_links->links();
    plan.form = inventoryArticleSaveForm(editor->m_fields, editor->m_entreprise);
    co_return plan;
}

// Gathers the data one request after another, then shows the editor and waits for it to close. The
// result is false when there is no client, when required data fails to load, when the screen has
// gone, or when the panel closes without a value.
QCoro::Task<bool> openInventoryArticleEditor(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                             int entreprise, std::optional<InventoryArticle> article,
                                             QList<InventoryRayon> rayons, std::int64_t openedRayonId,
                                             DesktopPhotoPicker picker)
{
    // The requests below take time, and the screen may be destroyed before they are done.
    QPointer<QWidget> screen(context);
    if (!client)
        co_return false;
    InventoryArticleOpening opening;
    opening.article = article;
    opening.rayons = rayons;
    opening.openedRayonId = openedRayonId;
    const QString establishment = QString::number(entreprise);
    // The option groups are required: if they cannot be read, the editor does not open at all.
    try {
        const P4VForm query{{QStringLiteral("entreprise"), establishment}};
        const json::object groups = co_await client->adminAjaxGet(QStringLiteral("ajax_option_groups_values.php"), query);
        opening.optionGroups = inventoryOptionGroupsFromReply(groups);
    } catch (...) {
        co_return false;
    }
    try {
        opening.zones = co_await client->preparationZones();
    } catch (...) {
        // Zones are optional: after a failure the list is emptied and the editor opens without
        // that section.
        opening.zones.clear();
    }
    // An existing article is read again from the server. If that fails, nothing opens, so the user
    // does not edit an article that was read in part.
    if (article) {
        try {
            const P4VForm query{{QStringLiteral("id"), QString::number(article->id)},
                                {QStringLiteral("entreprise"), establishment}};
            const json::object reply = co_await client->adminAjaxGet(QStringLiteral("ajax_article_get.php"), query);
            inventoryReadArticleGet(reply, opening);
        } catch (...) {
            co_return false;
        }
    }
    // The last test before the screen is used; the requests above did not need it.
    if (!screen)
        co_return false;
    const InventoryArticleEditorFields fields = inventoryArticleEditorFields(opening);
    const QString origin = inventoryApiOrigin(client->baseUrl());
    // Everything is captured by copy, so the builder depends on nothing outside itself when the
    // panel calls it.
    std::function<QWidget *()> builder = [fields, client, entreprise, origin, picker]() -> QWidget * {
        return new InventoryArticleEditor(fields, client, entreprise, origin, picker);
    };
    QCoro::Task<std::optional<bool>> showing = showInventorySideModal(screen, builder, true, true);
    const std::optional<bool> closed = co_await showing;
    // A panel closed without an answer counts as false.
    co_return closed.value_or(false);
}
