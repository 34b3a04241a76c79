// The user dialog: its fields filled from the stored user, the administrator's selects and
// palette, the picture, the save, and the confirmation asked before a deletion.
#include "settings/settings_user_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/business_settings_rules.h"
#include "settings/settings_page_parts.h"

namespace json = boost::json;

namespace {

// Passed to failureOf() as the fallback text, and also the starting value of the result in save(),
// so a dialog built without a save callback reports this message.
const char16_t kSaveFailure[] = u"Enregistrement impossible.";
const char16_t kPictureFailure[] = u"Impossible de charger l'image.";
// Logical side, turned into pixels by px() where it is used.
constexpr double kPhotoSide = 94;

// Whole pixels for layout sizes and margins; the painting code calls p4vScaled() directly, where
// fractions are welcome.
int px(double logical)
{
    return p4vScaledPx(logical);
}

// The value is read as 0xAARRGGBB: alpha FF, then red 230, green 230 and blue 231. Shared by the
// text fields and the empty picture, so both keep the same tone.
QColor fieldGrey()
{
    return QColor::fromRgba(0xFFE6E6E7);
}

// Two parts side by side with equal widths, 10 px apart.
QHBoxLayout *pairRow(QWidget *left, QWidget *right)
{
    // Created without a parent: the caller must add the row to a layout, which then owns it and
    // adopts both widgets.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(10));
    // The equal stretch of 1 splits the width, and the top alignment keeps both labels level when
    // one part is taller than the other.
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return row;
}

} // namespace

// The 94 px picture of the dialog: the picked picture, else the stored one (a light grey square
// when there is none or it fails); a tap picks another.
class SettingsUserPhotoTile : public P4VPaintedButton {
public:
    explicit SettingsUserPhotoTile(std::function<void()> onTap)
    {
        setOnTap(std::move(onTap));
        setFixedSize(px(kPhotoSide), px(kPhotoSide));
        setObjectName(QStringLiteral("settingsUserPhoto"));
        setAccessibleName(QStringLiteral("Photo"));
        m_network = new P4VNetworkImage(this);
        // The network image covers the whole tile, so without this it would receive the clicks and
        // the button underneath would not react.
        m_network->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_network->setFit(P4VImageFit::cover);
        m_network->setCornerRadius(8);
        // The fallback draws its own rounded square, with the same radius of 8 as the picture, so
        // the tile keeps its shape with no image.
        m_network->setFallbackPainter([](QPainter &painter, const QRectF &box) {
            QPainterPath shape;
            shape.addRoundedRect(box, p4vScaled(8), p4vScaled(8));
            painter.fillPath(shape, fieldGrey());
        });
        // The fixed size set above is already in force here; resizeEvent() repeats this whenever
        // the tile changes size.
        m_network->setGeometry(rect());
    }

    // Runs on every refresh() of the dialog, not just after a pick, so it must be cheap to repeat
    // with the same arguments.
    void showPicture(const std::optional<QByteArray> &picked, const QString &url)
    {
        // Bytes that Qt cannot decode give a null image, exactly as if nothing had been picked:
        // the network image stays visible and paintEvent() draws nothing.
        m_picked = picked ? QImage::fromData(*picked) : QImage();
        m_network->setVisible(m_picked.isNull());
        const QString address = p4vNormalizeImageUrl(url);
        // The address is set again only when it differs, so a refresh caused by a select does not
        // restart the picture. The requested size is twice the tile's side: 188 for a side of 94
        // pixels.
        if (address != m_network->url())
            m_network->setUrl(address, QSize(px(kPhotoSide) * 2, px(kPhotoSide) * 2));
        update();
    }
    bool showsPickedPicture() const { return !m_picked.isNull(); }
    P4VNetworkImage *networkImage() const { return m_network; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        P4VPaintedButton::resizeEvent(event);
        m_network->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override
    {
        // With no picked picture the child image does the drawing; with one, the child is hidden
        // and this paints in its place.
        if (m_picked.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        // The clip rounds the corners of the picked picture, which would otherwise be drawn
        // square, unlike the stored one.
        painter.setClipPath(shape);
        p4vPaintImage(painter, QRectF(rect()), m_picked, P4VImageFit::cover);
    }

private:
    P4VNetworkImage *m_network = nullptr;
    QImage m_picked;
};

// Static because the constructor calls it to build the base class's options, before any member of
// this dialog exists.
WhiteSiteDialog::Options SettingsUserDialog::frame(const json::object &user, QWidget *body, QWidget *footer)
{
    Options options;
    // An id below 1 marks a user that is not stored yet. It is read from the map itself since
    // m_form is not built at this point.
    const bool isNew = p4vInt(p4vMember(user, "id")) < 1;
    options.title = isNew ? QStringLiteral("Ajouter un utilisateur") : QStringLiteral("Modifier un utilisateur");
    options.child = body;
    options.footer = footer;
    options.maxWidth = 620;
    options.maxHeight = 680;
    options.liftFooter = false;
    return options;
}

SettingsUserDialog::SettingsUserDialog(json::object user, bool admin, SaveCallback onSave,
                                       p4v::engine::FileSelectorPlugin *fileSelector, QWidget *parent)
    : WhiteSiteDialog(frame(user, new QWidget(), new QWidget()), parent),
      m_form(settings::SettingsUserForm::fromUser(user)), m_admin(admin), m_onSave(std::move(onSave)),
      m_fileSelector(fileSelector)
{
    setObjectName(QStringLiteral("settingsUserDialog"));
    // These copies are what the selects and the palette change. m_form keeps the values the dialog
    // was opened with, and userSaveData() receives both.
    m_role = m_form.role;
    m_pointage = m_form.pointage;
    m_delivery = m_form.delivery;
    m_color = m_form.color;
    // The order matters: the selects read the copies made above, and refresh() touches widgets
    // from both the body and the footer, so it must come last.
    buildBody();
    buildFooter();
    refresh();
}

WhiteField *SettingsUserDialog::modalField(const QString &label, const QString &text, Qt::InputMethodHints keyboardType,
                                           P4VTextInputFormatters inputFormatters, bool obscureText,
                                           std::function<void(const QString &)> onSubmitted)
{
    WhiteField::Options options;
    options.label = label;
    options.text = text;
    options.labelSize = 12;
    options.textSize = 13;
    options.fillColor = fieldGrey();
    options.inputHints = keyboardType;
    options.formatters = std::move(inputFormatters);
    options.obscureText = obscureText;
    options.onSubmitted = std::move(onSubmitted);
    auto *field = new WhiteField(options);
    // This name is also the key by which field() finds the field, so changing a label changes what
    // callers must ask for.
    field->lineEdit()->setAccessibleName(label);
    return field;
}

// Fills the body widget created empty in the constructor. Each field starts from m_form and is
// read back by saveData().
void SettingsUserDialog::buildBody()
{
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));

    // Picture on the left; names and e-mail on the right.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(px(12));
    auto *photoColumn = new QVBoxLayout;
    photoColumn->setContentsMargins(0, 0, 0, 0);
    photoColumn->setSpacing(px(6));
    photoColumn->addWidget(p4vPlainLabel(QStringLiteral("Photo"), 12, kP4VRegularWeight, p4vWithOpacity(p4vInk(), 0.6)));
    // The returned task is dropped: a QCoro task starts running when called, and pickImage()
    // guards itself against a second tap.
    m_photo = new SettingsUserPhotoTile([this] { pickImage(); });
    m_photo->showPicture(std::nullopt, m_form.imageUrl);
    photoColumn->addWidget(m_photo);
    photoColumn->addStretch(1);
    top->addLayout(photoColumn);
    auto *names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(px(12));
    m_prenom = modalField(QString::fromUtf16(u"Prénom"), m_form.prenom);
    m_nom = modalField(QStringLiteral("Nom"), m_form.nom);
    names->addLayout(pairRow(m_prenom, m_nom));
    m_email = modalField(QStringLiteral("Email"), m_form.email, Qt::ImhEmailCharactersOnly);
    names->addWidget(m_email);
    top->addLayout(names, 1);
    column->addLayout(top);

    m_phone = modalField(QString::fromUtf16(u"Téléphone"), m_form.phone, Qt::ImhDialableCharactersOnly,
                         {p4vPhoneSpacedFormatter()});
    // textEdited fires for typing but not for setText(), so filling in the stored number does not
    // count as an edit. saveData() passes the flag on beside the text.
    connect(m_phone->lineEdit(), &QLineEdit::textEdited, this, [this] { m_phoneEdited = true; });
    // Starts empty even for a stored user; the existing password is not shown.
    m_password = modalField(QStringLiteral("Mot de passe"), QString(), Qt::ImhNone, {}, true);
    column->addLayout(pairRow(m_phone, m_password));

    SettingsModalSelect::Options role;
    role.label = QString::fromUtf16(u"Rôle");
    role.value = m_role;
    // Anyone but an administrator sees the value with the select disabled. The same holds for the
    // two flags below.
    role.enabled = m_admin;
    role.items = settings::userRoleOptions();
    // The choice goes into the member first, then refresh() writes the members back to the
    // selects. Without the first step the old value would be put back.
    role.onChanged = [this](const QString &value) {
        m_role = value;
        refresh();
    };
    m_roleSelect = new SettingsModalSelect(role);
    SettingsModalSelect::Options pointage;
    pointage.label = QStringLiteral("Pointage");
    pointage.value = m_pointage;
    pointage.enabled = m_admin;
    pointage.items = settings::userFlagOptions();
    pointage.onChanged = [this](const QString &value) {
        m_pointage = value;
        refresh();
    };
    m_pointageSelect = new SettingsModalSelect(pointage);
    column->addLayout(pairRow(m_roleSelect, m_pointageSelect));

    SettingsModalSelect::Options delivery;
    delivery.label = QStringLiteral("Livraison");
    delivery.value = m_delivery;
    delivery.enabled = m_admin;
    delivery.items = settings::userFlagOptions();
    delivery.onChanged = [this](const QString &value) {
        m_delivery = value;
        refresh();
    };
    m_deliverySelect = new SettingsModalSelect(delivery);
    // Accepts digits only and at most 6 of them, shown obscured. Submitting just leaves the field;
    // it does not save. The callback reads m_lock when it runs, after the assignment is done.
    m_lock = modalField(QStringLiteral("Code verrouillage"), m_form.lockCode, Qt::ImhDigitsOnly,
                        {p4vDigitsOnlyFormatter(), p4vLengthLimitFormatter(6)}, true,
                        [this](const QString &) { m_lock->lineEdit()->clearFocus(); });
    column->addLayout(pairRow(m_deliverySelect, m_lock));

    auto *colour = new QVBoxLayout;
    colour->setContentsMargins(0, 0, 0, 0);
    colour->setSpacing(px(6));
    colour->addWidget(p4vPlainLabel(QStringLiteral("Couleur du livreur"), 12, kP4VRegularWeight,
                                    p4vWithOpacity(p4vInk(), 0.6)));
    // A fixed holder keeps the palette's place in the column, so rebuildPalette() can swap the
    // palette without touching the rest of the body.
    m_paletteHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_paletteHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    colour->addWidget(m_paletteHolder);
    column->addLayout(colour);
    rebuildPalette();
}

// Builds the first palette and replaces it after each choice, because the swatches are computed
// from the current colour.
void SettingsUserDialog::rebuildPalette()
{
    // A choice arrives from inside the old palette's own callback, so deleting it directly would
    // destroy the object still running. It is hidden at once, so two palettes never show together,
    // and deleted from the event loop.
    if (m_palette) {
        m_palette->hide();
        m_palette->deleteLater();
    }
    P4VColorPalette::OnSelected onSelect;
    // For anyone else the callback stays empty, so the palette has no way to change m_color.
    if (m_admin) {
        onSelect = [this](const QString &key) {
            m_color = key;
            // The swatches follow the colour: a chosen listed colour drops the extra one.
            rebuildPalette();
        };
    }
    m_palette = new P4VColorPalette(m_color.toUpper(), settings::deliverySwatches(m_color), std::move(onSelect));
    m_palette->setObjectName(QStringLiteral("settingsUserPalette"));
    m_paletteHolder->layout()->addWidget(m_palette);
}

void SettingsUserDialog::buildFooter()
{
    auto *row = new QHBoxLayout(footerArea());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(10));
    // Pops without a value, so the code waiting on the dialog gets an empty result. The route is
    // looked up at the click and may be null when the dialog is not shown through one.
    m_cancelButton = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vDangerRed(), [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
    });
    row->addWidget(m_cancelButton, 1);
    // No tap action is given here: refresh(), which the constructor calls next, connects the
    // button to save().
    SolidSiteBtn::Options save;
    save.label = m_form.isNew() ? QStringLiteral("Ajouter") : QStringLiteral("Enregistrer");
    save.background = p4vInk();
    save.textColor = Qt::white;
    m_saveButton = new SolidSiteBtn(save);
    p4vSetDialogMainAction(m_saveButton);
    row->addWidget(m_saveButton, 1);
}

// Brings the widgets in line with the members. It changes no state of its own, so it can follow
// any change.
void SettingsUserDialog::refresh()
{
    m_roleSelect->setValue(m_role);
    m_pointageSelect->setValue(m_pointage);
    m_deliverySelect->setValue(m_delivery);
    const QString label = m_saving ? QStringLiteral("Enregistrement...")
                                   : (m_form.isNew() ? QStringLiteral("Ajouter") : QStringLiteral("Enregistrer"));
    m_saveButton->setLabel(label);
    // While a save is running the button has an empty action; save() also checks m_saving itself,
    // since it can be called without the button.
    m_saveButton->setOnTapAction(m_saving ? std::function<void()>() : std::function<void()>([this] { save(); }));
    m_photo->showPicture(m_pickedImage, m_form.imageUrl);
}

QWidget *SettingsUserDialog::photoTile() const
{
    // Defined here because the header only forward-declares the tile's class, and the conversion
    // to QWidget needs its full definition.
    return m_photo;
}

WhiteField *SettingsUserDialog::field(const QString &label) const
{
    // Compares the accessible name set by modalField(), so "Email" finds its field while
    // "Pointage", the label of a select, gives null.
    for (WhiteField *field : {m_prenom, m_nom, m_email, m_phone, m_password, m_lock}) {
        if (field && field->lineEdit()->accessibleName() == label)
            return field;
    }
    return nullptr;
}

// Texts are read from the fields at the moment of the call; role, flags and colour come from the
// members the callbacks keep up to date.
json::object SettingsUserDialog::saveData() const
{
    settings::SettingsUserInput input;
    input.prenom = m_prenom->text();
    input.nom = m_nom->text();
    input.email = m_email->text();
    input.phone = m_phone->text();
    input.phoneEdited = m_phoneEdited;
    input.password = m_password->text();
    input.role = m_role;
    input.pointage = m_pointage;
    input.delivery = m_delivery;
    input.color = m_color;
    input.lockCode = m_lock->text();
    input.imageDataUrl = m_pickedImageUrl;
    return settings::userSaveData(m_form, input);
}

QCoro::Task<> SettingsUserDialog::save()
{
    if (m_saving)
        co_return;
    // Cleared by Qt when the dialog is destroyed, which lets the code after the wait tell whether
    // its members may still be touched.
    QPointer<SettingsUserDialog> self(this);
    // Set before the wait, so a second call returns early and the button already shows
    // "Enregistrement...".
    m_saving = true;
    refresh();
    // The save runs on a copy: the dialog may close while it waits.
    const SaveCallback onSave = m_onSave;
    const QString fallback = QString::fromUtf16(kSaveFailure);
    // Starts as a failure and is replaced only when a callback exists; an empty result from
    // failureOf() means success.
    std::optional<QString> failure = fallback;
    // saveData() is evaluated before the wait begins, so text typed while the save is running is
    // not part of it.
    if (onSave)
        failure = co_await settings::failureOf(onSave(saveData()), fallback);
    if (!self)
        co_return;
    if (failure) {
        // The dialog stays open with what was typed.
        m_saving = false;
        refresh();
        p4vShowNotice(this, *failure, P4VNoticeTone::danger);
        co_return;
    }
    // Fetched before the pop, because the success notice must be shown on something that outlives
    // the dialog. m_saving stays true on this path, which keeps the button inert while the dialog
    // closes.
    QWidget *window = this->window();
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop(QVariant(true));
    p4vShowNotice(window, QString::fromUtf16(u"Utilisateur enregistré."), P4VNoticeTone::success);
}

QCoro::Task<> SettingsUserDialog::pickImage()
{
    // One file selection at a time; the flag is lowered below for all three outcomes, so the tile
    // can be tapped again.
    if (m_picking)
        co_return;
    QPointer<SettingsUserDialog> self(this);
    m_picking = true;
    const settings::PickedPicture picked = co_await settings::pickPicture(this, m_fileSelector, QStringLiteral("Choisir une photo"));
    if (!self)
        co_return;
    m_picking = false;
    // An earlier pick is kept, both its bytes and its data URL.
    if (picked.outcome == settings::PickedPicture::Outcome::cancelled)
        co_return; // nothing changes
    if (picked.outcome == settings::PickedPicture::Outcome::failed) {
        p4vShowNotice(this, QString::fromUtf16(kPictureFailure), P4VNoticeTone::danger);
        co_return;
    }
    // The two are set together: the tile draws the bytes, saveData() sends the URL. Changing one
    // alone would save a picture other than the one shown.
    m_pickedImage = picked.bytes;
    m_pickedImageUrl = settings::logoDataUrl(picked.bytes);
    refresh();
}

// ---- deletion confirmation --------------------------------------------------------------------

QCoro::Task<bool> settingsConfirmUserDeletion(QWidget *context)
{
    const P4VDialogBuilder builder = []() -> QWidget * {
        WhiteSiteDialog::Options options;
        options.title = QStringLiteral("Supprimer cet utilisateur ?");
        // The body is left empty, since the title already asks the question.
        options.child = new QWidget();
        options.footer = new QWidget();
        options.maxWidth = 440;
        options.maxHeight = 240;
        options.liftFooter = false;
        auto *dialog = new WhiteSiteDialog(options);
        dialog->setObjectName(QStringLiteral("settingsUserDeleteDialog"));
        auto *row = new QHBoxLayout(dialog->footerArea());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(10));
        // Closes without a value, which is turned into false below.
        auto *cancel = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vInk(), [dialog] {
            if (P4VDialogRoute *route = P4VDialogRoute::of(dialog))
                route->pop();
        });
        row->addWidget(cancel, 1);
        SolidSiteBtn::Options remove;
        remove.label = QStringLiteral("Supprimer");
        remove.background = p4vDangerRed();
        remove.onTap = [dialog] {
            if (P4VDialogRoute *route = P4VDialogRoute::of(dialog))
                route->pop(QVariant(true));
        };
        auto *confirm = new SolidSiteBtn(remove);
        row->addWidget(confirm, 1);
        // The harmless button is the close action, not the red one.
        p4vSetDialogCloseAction(cancel);
        return dialog;
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(context, builder, options);
    const std::optional<bool> answer = co_await dialog;
    // "Supprimer" pops true and gives true; a dialog closed without a value gives an empty answer
    // and so false. Deletion therefore needs an explicit yes.
    const bool confirmed = answer.value_or(false);
    co_return confirmed;
}
