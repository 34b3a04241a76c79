/*
 * Shows the appliances whose temperatures are to be taken, removes them on confirmation, and adds
 * new ones from a preset or a free type. openDashboardEquipmentsModal drives the flow as a loop:
 * it reads the list through the client, shows it, and on "Ajouter" closes it, runs the add dialog
 * and returns to a freshly read list. The dialogs keep the state and the validation but send no
 * request themselves; their callbacks start removeEquipment and saveEquipment, which call the
 * client and report back. A dialog, its coroutine and the shell can end at different times, so
 * results travel through shared flags and guarded pointers are tested again after a co_await.
 */
#include "haccp/equipment_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_dialog_parts.h"
#include "haccp/thermal_rules.h"
#include "shell/home_shell.h"

namespace {

constexpr char32_t kDeleteIcon = 0xE06E;
constexpr char32_t kSaveIcon = 0xE027;
const QColor kInk = QColor::fromRgb(0x06070B);
const QColor kGrey = QColor::fromRgb(0xE6E6E7);
const QColor kRed = QColor::fromRgb(0xFF4242);

// Whole pixels, for layouts and fixed sizes; the painting code calls p4vScaled directly where a
// fraction may be kept.
int px(double logical)
{
    return p4vScaledPx(logical);
}

QColor muted(double opacity = 0.6)
{
    QColor color = kInk;
    color.setAlphaF(float(opacity));
    return color;
}

// The stored name may carry badly decoded accents, so it is repaired before display. "-" is the
// fallback handed to p4vString. The same text serves the row, the tooltip and the removal
// question.
QString nameOf(const boost::json::object &item)
{
    return repairMojibake(p4vString(p4vMember(item, "nom_appareil"), QStringLiteral("-")));
}

// An icon button of the list rows.
class IconButton : public QAbstractButton {
public:
    IconButton(char32_t icon, double size, QColor color, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_icon(icon), m_size(size), m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(p4vScaledSize(36, 36));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color;
        // setRemoving() disables these buttons during a request, and since the icon is painted by
        // hand the fading has to be done here too.
        if (!isEnabled())
            color.setAlphaF(0.35f);
        p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(m_size), color);
    }

private:
    char32_t m_icon;
    double m_size;
    QColor m_color;
};

// A preset tile: the name (two lines at most) over the range label; dark when selected.
class EquipmentTile : public QAbstractButton {
public:
    EquipmentTile(QString name, QString label, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_name(std::move(name)), m_label(std::move(label))
    {
        setText(m_name);
        setAccessibleName(m_name);
        // A checkable button toggles itself on each click, with no button group to hold the
        // others. The dialog's redraw() sets every tile's state again after the click, which is
        // why a second click on the selected tile leaves it checked.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(px(76));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(12), p4vScaled(12));
        painter.fillPath(shape, isChecked() ? kInk : kGrey);
        const QRectF box = QRectF(rect()).adjusted(p4vScaled(10), p4vScaled(8), -p4vScaled(10), -p4vScaled(8));
        const QFont nameFont = p4vFont(14, 600, this);
        painter.setFont(nameFont);
        painter.setPen(isChecked() ? Qt::white : kInk);
        const QFontMetrics metrics(nameFont);
        // "Autre" has no range label, so no height is reserved and its name is centred in the
        // whole box.
        const double labelHeight = m_label.isEmpty() ? 0 : QFontMetrics(p4vFont(12, 400, this)).height();
        QRectF nameBox = box.adjusted(0, 0, 0, -labelHeight);
        QString shown = m_name;
        // A name that wraps to more than two lines is cut to about two box widths of text, less
        // one average character. With a box 150 wide and an average character of 8, it is elided
        // at 150 * 2 - 8 = 292 pixels, then wrapped by drawText.
        if (metrics.boundingRect(nameBox.toRect(), Qt::TextWordWrap, shown).height() > metrics.lineSpacing() * 2)
            shown = metrics.elidedText(shown, Qt::ElideRight, int(nameBox.width() * 2 - metrics.averageCharWidth()));
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
        if (!m_label.isEmpty()) {
            painter.setFont(p4vFont(12, 400, this));
            QColor label = isChecked() ? QColor(Qt::white) : muted(0.65);
            painter.setPen(label);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, m_label);
        }
    }

private:
    QString m_name;
    QString m_label;
};

// A row of the type picker: 42 high, centred, the highlighted one on white at 70 %.
class TypeRow : public QAbstractButton {
public:
    TypeRow(const QString &text, bool highlighted, QWidget *parent) : QAbstractButton(parent), m_highlighted(highlighted)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(px(42));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Black at alpha 18 of 255, about 7 %, turns the white fill just above into a light grey.
        if (m_highlighted)
            painter.fillRect(rect(), QColor(0, 0, 0, 18));
        painter.setPen(QColor(0, 0, 0, 30));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
        painter.setPen(kInk);
        painter.setFont(p4vFont(16, 400, this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_highlighted;
};

} // namespace

// The order matters: the add dialog lays its tiles out in this order and keeps the choice as an
// index into this vector. The vector is built once and returned by reference, so references to its
// entries stay valid. The limits are texts because they go to the client as they are; a single
// target is written as equal limits, such as "-18" and "-18".
const std::vector<P4VEquipmentPreset> &p4vEquipmentPresets()
{
    static const std::vector<P4VEquipmentPreset> presets{
        {QString::fromUtf16(u"Réfrigérateur"), "0", "4"},
        {QString::fromUtf16(u"Congélateur"), "-18", "-18"},
        {QStringLiteral("Chambre froide positive"), "0", "4"},
        {QString::fromUtf16(u"Chambre froide négative"), "-24", "-16"},
        {QStringLiteral("Maintien-chaud"), "63", "63"},
        // The same range as the fryer.
        {QStringLiteral("Vitrine chaude"), "160", "180"},
        {QStringLiteral("Friteuse"), "160", "180"},
    };
    return presets;
}

// These carry no target range, so an appliance saved with one of them is sent with empty limits.
// The "Autre" here is a type that can be saved, unlike the "Autre" tile, which opens the choice of
// these types.
QStringList p4vFreeEquipmentTypes()
{
    return {QString::fromUtf16(u"Appareil à kebab"), QStringLiteral("Four"), QStringLiteral("Piano"),
            QStringLiteral("Plancha"), QStringLiteral("Plaque de cuisson"), QStringLiteral("Autre")};
}

// " four " finds "Four" at index 1 of the free types, while an empty or unknown text gives 0.
// Blank options are skipped and cannot match. An empty list gives 0 as well, which is no valid
// index, so callers must rule that case out first.
int p4vEquipmentTypeHighlight(const QStringList &options, const QString &current)
{
    const QString wanted = current.trimmed();
    for (int i = 0; i < options.size(); ++i) {
        const QString option = options[i].trimmed();
        if (!option.isEmpty() && option.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

// ---- List ----------------------------------------------------------------------------------------------

EquipmentListDialog::EquipmentListDialog(std::vector<boost::json::object> items,
                                         std::function<void(std::int64_t, QString)> onRemove, std::function<void()> onAdd,
                                         QWidget *parent)
    : WhiteSiteDialog(
          [&] {
              // The base class needs its content before any member of this class exists, so the
              // widgets are built in a lambda that touches no member. They are given object names,
              // by which the constructor body finds them again.
              auto *body = new QWidget;
              auto *column = new QVBoxLayout(body);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(px(12));
              auto *rows = new QWidget;
              rows->setObjectName(QStringLiteral("equipmentRows"));
              auto *rowsLayout = new QVBoxLayout(rows);
              rowsLayout->setContentsMargins(0, 0, px(4), 0);
              rowsLayout->setSpacing(px(10));
              QScrollArea *scroll = p4vTransparentScrollArea(body);
              scroll->setWidget(rows);
              // Must follow setWidget(), which turns the automatic background fill on for the
              // widget it receives; earlier, this would be undone and the rows would hide the
              // frame's background.
              rows->setAutoFillBackground(false);
              scroll->setObjectName(QStringLiteral("equipmentScroll"));
              column->addWidget(scroll);
              SolidSiteBtn *add = p4vHygieneDialogButton(QStringLiteral("Ajouter"), kInk, body);
              add->setObjectName(QStringLiteral("equipmentAdd"));
              column->addWidget(add);
              return p4vHygieneDialogFrame(title(), body, 680, 760);
          }(),
          parent),
      m_items(std::move(items)), m_onRemove(std::move(onRemove)), m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("equipmentListDialog"));
    // The names must match those given in the builder above: the results are used without a null
    // test, here and in rebuild().
    m_rows = findChild<QWidget *>(QStringLiteral("equipmentRows"));
    m_rowsLayout = qobject_cast<QVBoxLayout *>(m_rows->layout());
    m_add = findChild<SolidSiteBtn *>(QStringLiteral("equipmentAdd"));
    // Comes last because rebuild() ends in setRemoving(), which needs m_add.
    rebuild();
}

QStringList EquipmentListDialog::rowTexts() const
{
    QStringList texts;
    for (const boost::json::object &item : m_items)
        texts << nameOf(item) + QStringLiteral(" | ") + hygieneEquipmentTempLabel(item);
    return texts;
}

// Null when the id has no row, and also for rows whose id is not positive, as those get no button.
// If an id occurs twice, the first button is returned.
QAbstractButton *EquipmentListDialog::deleteButton(std::int64_t id) const
{
    for (const auto &[key, button] : m_deletes)
        if (key == id)
            return button;
    return nullptr;
}

// Locks the list while a removal is under way: the delete buttons are disabled and "Ajouter" gets
// an empty action. The flag is kept in m_removing so that rebuild() can apply it to the buttons it
// creates.
void EquipmentListDialog::setRemoving(bool removing)
{
    m_removing = removing;
    for (const auto &[id, button] : m_deletes)
        button->setEnabled(!removing);
    m_add->setOnTapAction(removing ? std::function<void()>() : std::function<void()>([this] {
        // Called through a copy, because this callback closes the dialog and the member could be
        // destroyed while it is still running.
        if (const auto onAdd = m_onAdd)
            onAdd();
    }));
}

// Usually called while the removal still holds the lock; the rebuilt rows stay disabled until
// setRemoving(false).
void EquipmentListDialog::dropEquipment(std::int64_t id)
{
    std::erase_if(m_items, [id](const boost::json::object &item) { return p4vInt(p4vMember(item, "id")) == id; });
    rebuild();
}

void EquipmentListDialog::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widget goes through deleteLater() in case one of its own signals is still being handled.
    // The stretch at the end has no widget, only the item.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old buttons are on their way out, so their pointers must not stay within reach of
    // deleteButton() and setRemoving().
    m_deletes.clear();
    if (m_items.empty()) {
        m_rowsLayout->addWidget(p4vHygieneDialogLabel(emptyText(), 14, muted(), m_rows));
    }
    for (const boost::json::object &item : m_items) {
        auto *line = new QWidget(m_rows);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(px(2));
        const QString name = nameOf(item);
        texts->addWidget(p4vHygieneDialogLabel(name, 16, kInk, line));
        texts->addWidget(p4vHygieneDialogLabel(hygieneEquipmentTempLabel(item), 13, muted(), line));
        row->addLayout(texts, 1);
        const std::int64_t id = p4vInt(p4vMember(item, "id"));
        // Without a positive id there is nothing to ask the server to delete; the appliance is
        // still listed, but without a button.
        if (id > 0) {
            auto *remove = new IconButton(kDeleteIcon, 18, kRed, line);
            remove->setToolTip(QStringLiteral("Supprimer ") + name);
            remove->setAccessibleName(remove->toolTip());
            // The handler captures the id and the name by value, so it does not depend on m_items,
            // which dropEquipment() changes. Testing m_removing keeps a second removal from
            // starting during the first one's request.
            connect(remove, &QAbstractButton::clicked, this, [this, id, name] {
                if (m_removing)
                    return;
                if (const auto onRemove = m_onRemove)
                    onRemove(id, name);
            });
            row->addWidget(remove, 0, Qt::AlignVCenter);
            m_deletes.emplace_back(id, remove);
        }
        m_rowsLayout->addWidget(line);
    }
    m_rowsLayout->addStretch(1);
    // The list takes its rows' height, scrolling beyond 430.
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("equipmentScroll"))) {
        // The layout is recomputed first so that the size hint counts the rows just added. At
        // scale 1, rows needing 300 give a height of 300, and rows needing 900 stop at 430.
        m_rowsLayout->activate();
        scroll->setFixedHeight(std::min(m_rows->sizeHint().height(), px(430)));
    }
    // New buttons start enabled, so the current lock is applied to them again.
    setRemoving(m_removing);
}

// ---- Add -----------------------------------------------------------------------------------------------

AddEquipmentDialog::AddEquipmentDialog(std::function<void(Fields)> submit,
                                       std::function<QCoro::Task<std::optional<QString>>(QString)> pickType, QWidget *parent)
    : WhiteSiteDialog(
          [&] {
              // Built before the members exist, as in the list dialog, and found again by object
              // name in the constructor body.
              auto *body = new QWidget;
              body->setObjectName(QStringLiteral("addEquipmentBody"));
              auto *column = new QVBoxLayout(body);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(px(10));
              WhiteField::Options name;
              name.label = QStringLiteral("Nom de l'appareil");
              name.hint = QStringLiteral("Ex: Frigo 1");
              auto *field = new WhiteField(name, body);
              field->lineEdit()->setObjectName(QStringLiteral("equipmentName"));
              column->addWidget(field);
              column->addWidget(p4vHygieneDialogLabel(QString::fromUtf16(u"Sélectionner un équipement"), 12, muted(), body));
              auto *grid = new QGridLayout;
              grid->setSpacing(px(8));
              int index = 0;
              // Two columns, filled row by row. The seven presets take indexes 0 to 6, the last
              // landing in row 3, column 0; "Autre" follows at index 7, in row 3, column 1.
              for (const P4VEquipmentPreset &preset : p4vEquipmentPresets()) {
                  // The limits are wrapped in an object shaped like a stored appliance so that the
                  // tile shows its range through the same formatter as the list rows.
                  const boost::json::object range{{"target_min", preset.targetMin.toStdString()},
                                                  {"target_max", preset.targetMax.toStdString()}};
                  auto *tile = new EquipmentTile(preset.name, hygieneEquipmentTempLabel(range), body);
                  tile->setObjectName(QStringLiteral("equipmentTile"));
                  grid->addWidget(tile, index / 2, index % 2);
                  ++index;
              }
              // Has to be created after the preset tiles: the constructor body takes the last tile
              // found as "Autre" and the position of each other tile as its preset index.
              auto *other = new EquipmentTile(otherLabel(), QString(), body);
              other->setObjectName(QStringLiteral("equipmentTile"));
              grid->addWidget(other, index / 2, index % 2);
              column->addLayout(grid);
              auto *free = new QWidget(body);
              free->setObjectName(QStringLiteral("equipmentFreeType"));
              auto *freeColumn = new QVBoxLayout(free);
              freeColumn->setContentsMargins(0, 0, 0, 0);
              freeColumn->setSpacing(px(6));
              freeColumn->addWidget(p4vHygieneDialogLabel(QStringLiteral("Type d'équipement"), 12, muted(), free));
              P4VSelectBox::Look look;
              look.fill = kGrey;
              look.text = kInk;
              look.chevron = muted();
              look.chevronSize = 16;
              look.height = 40;
              look.themed = false;
              freeColumn->addWidget(new P4VSelectBox(look, {}, free));
              column->addWidget(free);
              QLabel *error = p4vHygieneErrorLabel(body);
              error->setObjectName(QStringLiteral("equipmentError"));
              column->addWidget(error);
              SolidSiteBtn *save = p4vHygieneDialogButton(QStringLiteral("Enregistrer"), kInk, body, p4vOutlineIcon(kSaveIcon));
              save->setObjectName(QStringLiteral("equipmentSave"));
              column->addWidget(save);
              return p4vHygieneDialogFrame(title(), body, 700, 780);
          }(),
          parent),
      m_submit(std::move(submit)), m_pickType(std::move(pickType))
{
    setObjectName(QStringLiteral("addEquipmentDialog"));
    m_name = findChild<QLineEdit *>(QStringLiteral("equipmentName"));
    // findChildren() returns siblings in the order they were created, which is what makes a tile's
    // position usable as a preset index.
    for (QAbstractButton *tile : findChildren<QAbstractButton *>(QStringLiteral("equipmentTile")))
        m_tiles << tile;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const bool other = i == m_tiles.size() - 1;
        connect(m_tiles[i], &QAbstractButton::clicked, this, [this, i, other] { other ? selectOther() : selectPreset(i); });
    }
    m_freeBox = findChild<QWidget *>(QStringLiteral("equipmentFreeType"));
    m_typeBox = m_freeBox->findChild<P4VSelectBox *>();
    // The returned task is dropped on purpose-free terms: a QCoro coroutine starts at once and
    // carries on without its task object.
    m_typeBox->setOnTap([this] { openTypePicker(); });
    m_errorLabel = findChild<QLabel *>(QStringLiteral("equipmentError"));
    m_save = findChild<SolidSiteBtn *>(QStringLiteral("equipmentSave"));
    redraw();
}

// An index outside the presets is ignored and leaves the current choice alone. Choosing a preset
// leaves free mode, but m_freeType is kept and shown again if the user returns to "Autre".
void AddEquipmentDialog::selectPreset(int index)
{
    if (index < 0 || index >= int(p4vEquipmentPresets().size()))
        return;
    m_preset = index;
    m_freeMode = false;
    m_errorText.clear();
    // The preset's name is only a suggestion for a blank field. Text already there, typed or put
    // in by an earlier tile, is kept.
    if (m_name->text().trimmed().isEmpty())
        m_name->setText(p4vEquipmentPresets()[size_t(index)].name);
    redraw();
}

// The preset index goes back to -1 so that one mode at most is active; save() and redraw() depend
// on that.
void AddEquipmentDialog::selectOther()
{
    m_freeMode = true;
    m_preset = -1;
    m_errorText.clear();
    redraw();
}

QCoro::Task<> AddEquipmentDialog::openTypePicker()
{
    QPointer<AddEquipmentDialog> self(this);
    // The copy lives in the coroutine's frame, so the callback and what it captured last through
    // the await even if the dialog is destroyed meanwhile.
    const auto pick = m_pickType;
    if (!pick)
        co_return;
    const std::optional<QString> chosen = co_await pick(m_freeType);
    // The dialog may have been closed while the picker was open. No answer leaves the previous
    // type in place.
    if (!self || !chosen)
        co_return;
    self->m_freeType = *chosen;
    self->redraw();
}

// Checks the name first, then the type, and shows one error at a time. "Frigo 1" with the first
// preset submits that preset's name as type with limits "0" and "4"; in free mode the limits stay
// empty. A call during a running save does nothing.
void AddEquipmentDialog::save()
{
    if (m_saving)
        return;
    Fields fields;
    fields.name = m_name->text().trimmed();
    if (fields.name.isEmpty()) {
        m_errorText = QStringLiteral("Nom de l'appareil obligatoire.");
    } else if (m_freeMode) {
        fields.type = m_freeType.trimmed();
        if (fields.type.isEmpty())
            m_errorText = QString::fromUtf16(u"Sélectionnez le type d'équipement.");
    } else if (m_preset < 0) {
        m_errorText = QString::fromUtf16(u"Sélectionnez un équipement.");
    } else {
        const P4VEquipmentPreset &preset = p4vEquipmentPresets()[size_t(m_preset)];
        fields.type = preset.name;
        fields.targetMin = preset.targetMin;
        fields.targetMax = preset.targetMax;
    }
    // Each refused case above leaves the name or the type empty, so this one test covers them all.
    if (fields.name.isEmpty() || fields.type.isEmpty()) {
        redraw();
        return;
    }
    m_errorText.clear();
    // The busy state is set and drawn before submitting. The submit callback starts running at
    // once, and a failure reported before it returned would otherwise be overwritten by the busy
    // state.
    m_saving = true;
    redraw();
    if (const auto submit = m_submit)
        submit(std::move(fields));
}

// Releases the lock taken by save() and keeps what was entered, so the user can try again. There
// is no counterpart for success, where the dialog is closed instead.
void AddEquipmentDialog::saveFailed(const QString &message)
{
    m_saving = false;
    m_errorText = message;
    redraw();
}

// Brings the widgets in line with the members; methods that change the choice, the error or the
// saving state end by calling it. The last tile follows m_freeMode and the others m_preset, so
// nothing is checked at first, with -1 and false.
void AddEquipmentDialog::redraw()
{
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChecked(i == m_tiles.size() - 1 ? m_freeMode : i == m_preset);
    m_freeBox->setVisible(m_freeMode);
    m_typeBox->setShownText(m_freeType.isEmpty() ? QString::fromUtf16(u"Sélectionner") : m_freeType);
    p4vShowHygieneError(m_errorLabel, m_errorText);
    p4vSetHygieneButton(m_save, m_saving, QStringLiteral("Enregistrer"), [this] { save(); });
}

// ---- Type picker ---------------------------------------------------------------------------------------

EquipmentTypeSheet::EquipmentTypeSheet(QStringList options, int highlighted, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("equipmentTypeSheet"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(px(12), 0, px(12), 0);
    bar->addStretch(1);
    auto *validate = new TypeRow(QStringLiteral("Valider"), false, this);
    validate->setFixedSize(p4vScaledSize(90, 46));
    m_validate = validate;
    // Pops without a value: the opener reads the choice from highlighted(), so this button, a row
    // and a dismissal all give their answer the same way.
    connect(validate, &QAbstractButton::clicked, this, [this] { P4VDialogRoute::of(this)->pop(); });
    bar->addWidget(validate);
    column->addLayout(bar);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *row = new TypeRow(m_options[i], i == m_highlighted, list);
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            // Set before the pop, because the opener reads the index once the sheet closes.
            m_highlighted = i;
            if (P4VDialogRoute *route = P4VDialogRoute::of(this))
                route->pop();
        });
        rows->addWidget(row);
        m_rows << row;
    }
    QScrollArea *scroll = p4vTransparentScrollArea(this);
    scroll->setWidget(list);
    // At scale 1, the six free types need 6 * 42 = 252 and fit; from eight rows, 336, the list
    // stops at 300 and scrolls.
    scroll->setFixedHeight(std::min(list->sizeHint().height(), px(300)));
    column->addWidget(scroll);
}

// Gives no answer when there are no options, the context is gone or the sheet could not be shown.
// Otherwise it returns an option even if the user merely dismisses the sheet: with an empty
// current text, the first option is highlighted and comes back.
QCoro::Task<std::optional<QString>> openEquipmentTypePicker(QPointer<QWidget> context, QString current, QStringList options)
{
    if (options.isEmpty() || !context)
        co_return std::nullopt;
    const int highlighted = p4vEquipmentTypeHighlight(options, current);
    auto sheet = std::make_shared<QPointer<EquipmentTypeSheet>>();
    // A copy of the choice that outlives the sheet, starting from the highlighted option in case
    // no row is ever clicked.
    auto last = std::make_shared<QString>(options.value(highlighted));
    const P4VDialogBuilder builder = [options, highlighted, sheet, last]() -> QWidget * {
        auto *widget = new EquipmentTypeSheet(options, highlighted);
        *sheet = widget;
        // Qt runs slots in the order they were connected. The sheet's own handler was connected in
        // its constructor, so the index is already updated when this one copies the choice.
        for (QAbstractButton *row : widget->rows())
            QObject::connect(row, &QAbstractButton::clicked, widget, [widget, last] { *last = widget->highlighted(); });
        return widget;
    };
    P4VDialogRoute *route = p4vPushModalBottomSheet(context, builder);
    if (!route)
        co_return std::nullopt;
    // The highlighted row is read as the sheet closes, whatever closed it.
    const QPointer<EquipmentTypeSheet> shownSheet = *sheet;
    co_await p4vRouteResult(route);
    // If the sheet still exists its own state is the latest; otherwise the copy made at the click,
    // or the initial option, stands.
    if (shownSheet)
        *last = shownSheet->highlighted();
    if (!context)
        co_return std::nullopt;
    const QString chosen = *last;
    co_return chosen;
}

// ---- Openers -------------------------------------------------------------------------------------------

namespace {

// Asks for confirmation, deletes through the client, then updates the list and the dashboard. The
// list's callback starts it without waiting, so all arguments are taken by value and live in the
// coroutine's frame.
QCoro::Task<> removeEquipment(QPointer<HomeShell> shell, QPointer<EquipmentListDialog> list,
                              std::shared_ptr<P4VMobileApiClient> client, std::int64_t id, QString name)
{
    const P4VDialogBuilder builder = [name]() -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(14));
        column->addWidget(p4vHygieneDialogLabel(QString::fromUtf16(u"Supprimer « ") + name
                                                    + QString::fromUtf16(u" » de la liste ? Ses relevés restent dans l’historique."),
                                                14, muted(), content));
        auto *buttons = new QWidget(content);
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(8));
        SolidSiteBtn::Options cancel;
        cancel.label = QStringLiteral("Annuler");
        cancel.background = kGrey;
        cancel.textColor = kInk;
        cancel.fontSize = 16;
        auto *no = new SolidSiteBtn(cancel, buttons);
        SolidSiteBtn::Options confirm = cancel;
        confirm.label = QStringLiteral("Supprimer");
        confirm.background = kRed;
        confirm.textColor = Qt::white;
        auto *yes = new SolidSiteBtn(confirm, buttons);
        no->setObjectName(QStringLiteral("removeEquipmentNo"));
        yes->setObjectName(QStringLiteral("removeEquipmentYes"));
        row->addWidget(no, 1);
        row->addWidget(yes, 1);
        column->addWidget(buttons);
        auto *dialog = new WhiteSiteDialog(p4vHygieneDialogFrame(QString::fromUtf16(u"Supprimer l’équipement ?"), content, 440, 640));
        dialog->setObjectName(QStringLiteral("removeEquipmentDialog"));
        // The popped value is the dialog's answer. Closing it another way may leave no answer,
        // which is treated below like "Annuler".
        no->setOnTapAction([dialog] { P4VDialogRoute::of(dialog)->pop(false); });
        yes->setOnTapAction([dialog] { P4VDialogRoute::of(dialog)->pop(true); });
        return dialog;
    };
    const std::optional<bool> answer = co_await p4vShowBlurDialog<bool>(shell, builder);
    if (!answer || !*answer || !shell || !list)
        co_return;
    // Locked before the request so that neither another removal nor "Ajouter" can start from the
    // list until the reply is in.
    list->setRemoving(true);
    std::exception_ptr failure;
    try {
        co_await client->hygieneDeleteEquipment(id);
    } catch (...) {
        // Kept beyond the catch so that success and failure both go on to the unlocking at the
        // end.
        failure = std::current_exception();
    }
    if (!failure) {
        // The user may have closed the list during the request. The two pointers are tested
        // separately, so the dashboard is still refreshed after a successful deletion when the
        // list is gone.
        if (list)
            list->dropEquipment(id);
        if (shell)
            shell->refreshDashboard(true);
    } else if (shell) {
        p4vShowNoticeFromSnackBar(shell, P4VSnackBar{p4vFailureText(failure, QString::fromUtf16(u"Impossible de supprimer l’équipement.")), {}});
    }
    if (list)
        list->setRemoving(false);
}

// Reports a failure in the dialog, which stays open for another try, and a success as a notice on
// the shell. The flag is shared with openDashboardAddEquipmentModal, which may finish before this
// request does.
QCoro::Task<> saveEquipment(QPointer<HomeShell> shell, QPointer<AddEquipmentDialog> dialog,
                            std::shared_ptr<P4VMobileApiClient> client, AddEquipmentDialog::Fields fields,
                            std::shared_ptr<bool> saved)
{
    boost::json::object reply;
    std::exception_ptr failure;
    try {
        reply = co_await client->hygieneSaveEquipment(fields.name, fields.type, fields.targetMin, fields.targetMax);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shell)
        co_return;
    if (failure) {
        if (dialog)
            dialog->saveFailed(p4vFailureText(failure, AddEquipmentDialog::saveFailedText()));
        co_return;
    }
    // The server's own message is preferred; the built-in text is used when the reply has none.
    const QString message = p4vString(p4vMember(reply, "message"));
    p4vShowNoticeFromSnackBar(shell, P4VSnackBar{repairMojibake(message.isEmpty() ? AddEquipmentDialog::savedText() : message), {}});
    *saved = true;
    // The flag is set before closing, because the close is what lets
    // openDashboardAddEquipmentModal go on and read it.
    if (dialog)
        p4vCloseHygieneDialog(dialog);
}

} // namespace

// True once an appliance was saved by the time the dialog closed; false when there is no client or
// the dialog was closed without a save.
QCoro::Task<bool> openDashboardAddEquipmentModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    const std::shared_ptr<P4VMobileApiClient> client = shell.sharedClient();
    if (!client)
        co_return false;
    auto saved = std::make_shared<bool>(false);
    const P4VDialogBuilder builder = [self, client, saved]() -> QWidget * {
        // The callbacks are created before the dialog they refer to, so they share a holder that
        // is filled right after construction. It turns null by itself when the dialog is
        // destroyed.
        auto holder = std::make_shared<QPointer<AddEquipmentDialog>>();
        auto *dialog = new AddEquipmentDialog(
            [self, client, holder, saved](AddEquipmentDialog::Fields fields) {
                saveEquipment(self, *holder, client, std::move(fields), saved);
            },
            [self](QString current) -> QCoro::Task<std::optional<QString>> {
                QPointer<QWidget> context(self.data());
                std::optional<QString> chosen = co_await openEquipmentTypePicker(context, current, p4vFreeEquipmentTypes());
                co_return chosen;
            });
        *holder = dialog;
        return dialog;
    };
    QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
    co_await shown;
    co_return *saved;
}

QCoro::Task<> openDashboardEquipmentsModal(HomeShell &shell)
{
    QPointer<HomeShell> self(&shell);
    // The pass stays in scope until the coroutine ends, so it covers the list, the add dialog and
    // every reload in between.
    std::optional<P4VHaccpOpenerGuard::Pass> pass = shell.attachment<P4VHaccpOpenerGuard>().enter(QStringLiteral("equipments"));
    if (!pass)
        co_return;
    // One turn is one showing of the list. The loop goes round again only after "Ajouter"; closing
    // the list otherwise, a failed load or the loss of the shell or client ends it.
    while (self) {
        const std::shared_ptr<P4VMobileApiClient> client = self->sharedClient();
        if (!client)
            co_return;
        std::vector<boost::json::object> items;
        std::exception_ptr failure;
        try {
            items = co_await client->hygieneEquipmentList();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            p4vShowNoticeFromSnackBar(self, P4VSnackBar{p4vFailureText(failure, QStringLiteral("Erreur de chargement.")), {}});
            co_return;
        }
        // Created anew on each turn, so an earlier "Ajouter" cannot reopen the add dialog after a
        // plain close.
        auto adding = std::make_shared<bool>(false);
        const P4VDialogBuilder builder = [self, client, items, adding]() -> QWidget * {
            auto holder = std::make_shared<QPointer<EquipmentListDialog>>();
            auto *dialog = new EquipmentListDialog(
                items,
                [self, client, holder](std::int64_t id, QString name) { removeEquipment(self, *holder, client, id, name); },
                [holder, adding] {
                    *adding = true;
                    // The flag is already set at this point, since closing the list resumes the
                    // loop, which then reads it.
                    if (*holder)
                        p4vCloseHygieneDialog(*holder);
                });
            *holder = dialog;
            return dialog;
        };
        QCoro::Task<> shown = p4vShowHygieneDialog(self, builder);
        co_await shown;
        if (!self || !*adding)
            co_return;
        const bool saved = co_await openDashboardAddEquipmentModal(*self);
        if (!self)
            co_return;
        // The dashboard is refreshed only if something was saved, and awaited so that the list is
        // read again afterwards. Cancelling the add goes straight back to the list.
        if (saved) {
            co_await self->refreshDashboard(true);
            if (!self)
                co_return;
        }
        // The list again, freshly read, whatever the add returned.
    }
}
