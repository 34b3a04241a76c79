/*
 * Shows a rayon's photo beside its name and UUID, and lets the user replace the photo. A tap
 * starts a coroutine that waits for a file, converts it to PNG, stores the bytes, rebuilds the
 * preview and then hands the PNG to the owner's callback. The preview is a fresh picker widget
 * after each choice, whereas a resize just changes the side of the present one. The coroutine can
 * outlive the widget, so a guarded pointer is tested after the wait and before members are used
 * again.
 */
#include "inventory/rayon_photo_fields.h"

#include <algorithm>

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/rayon_editor_state.h"

namespace {

// Goes with the stored image's address to articleCardPhoto; a picked photo is shown from its own
// bytes instead.
constexpr int kStoredPhotoDecode = 240;

} // namespace

InventoryRayonPhotoFields::InventoryRayonPhotoFields(const QString &name, const QString &uuid, const QString &imagePath,
                                                     const QString &apiOrigin, DesktopPhotoPicker picker,
                                                     std::function<void(const QByteArray &png)> onPhotoPicked,
                                                     std::function<void()> onCopyUuid, QWidget *parent)
    : QWidget(parent), m_imagePath(imagePath), m_apiOrigin(apiOrigin), m_picker(std::move(picker)),
      m_onPhotoPicked(std::move(onPhotoPicked))
{
    setObjectName(QStringLiteral("inventoryRayonPhotoFields"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(10));

    m_photoColumn = new QWidget(this);
    auto *left = new QVBoxLayout(m_photoColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(p4vScaledPx(4));
    left->addWidget(inventoryModalLabel(QStringLiteral("Photo")));
    // With the label at index 0 and this stretch at index 1, showPreview() can insert the first
    // picker at 1, between the two.
    left->addStretch();
    row->addWidget(m_photoColumn, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(inventoryModalLabel(QStringLiteral("Nom")));
    right->addSpacing(p4vScaledPx(4));
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("inventoryRayonName"));
    m_name->setAccessibleName(QStringLiteral("Nom"));
    // The limit also applies to the text already in the field: a longer name is cut to 190
    // characters.
    m_name->setMaxLength(190);
    inventoryModalInputDecoration(m_name);
    right->addWidget(m_name);
    right->addSpacing(p4vScaledPx(8));
    right->addWidget(inventoryModalLabel(QStringLiteral("UUID rayon")));
    right->addSpacing(p4vScaledPx(4));
    m_uuid = new InventoryCopyField(uuid, std::move(onCopyUuid), this);
    m_uuid->field()->setAccessibleName(QStringLiteral("UUID rayon"));
    right->addWidget(m_uuid);
    row->addLayout(right, 1);
    // Comes last because it needs the photo column and its layout. The width is not final yet;
    // resizeEvent() corrects the side later.
    showPreview();
}

// A width of 200 gives 56 (a quarter would be 50), 320 gives 80 and 600 gives 100.
double InventoryRayonPhotoFields::photoSide(double width)
{
    return std::clamp(width / 4, 56.0, 100.0);
}

QString InventoryRayonPhotoFields::resolvedImagePath(const QString &imagePath, const QString &apiOrigin)
{
    const QString path = p4vTrim(imagePath);
    return QUrl(apiOrigin).resolved(QUrl(path)).toString();
}

// Picked bytes take precedence over the stored path. With neither, the picker receives a null
// preview.
void InventoryRayonPhotoFields::showPreview()
{
    QWidget *preview = nullptr;
    if (m_pickedBytes) {
        auto *image = new P4VNetworkImage;
        image->setFit(P4VImageFit::cover);
        image->setImage(QImage::fromData(*m_pickedBytes));
        preview = image;
    } else if (!p4vTrim(m_imagePath).isEmpty()) {
        preview = articleCardPhoto(resolvedImagePath(m_imagePath, m_apiOrigin), kStoredPhotoDecode);
    }
    const double side = photoSide(p4vLogical(std::max(width(), 1)));
    QPointer<InventoryRayonPhotoFields> self(this);
    auto *picker = new InventoryPhotoPicker(side, preview, [self] {
        if (self)
            self->pickPhoto();
    });
    picker->setObjectName(QStringLiteral("inventoryRayonPhoto"));
    auto *column = static_cast<QVBoxLayout *>(m_photoColumn->layout());
    if (m_photo) {
        column->replaceWidget(m_photo, picker);
        // Deletion waits for the event loop, since the old picker's own tap may have led here and
        // its handler could still be running.
        m_photo->deleteLater();
    } else {
        column->insertWidget(1, picker);
    }
    m_photo = picker;
}

void InventoryRayonPhotoFields::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_photo)
        m_photo->setSide(photoSide(p4vLogical(event->size().width())));
}

// Runs detached when started by a tap. Cancelling the file choice leaves photo and callback
// untouched and shows no notice.
QCoro::Task<> InventoryRayonPhotoFields::pickPhoto()
{
    // A second tap while a choice is open does nothing. The flag is cleared at the end, on
    // success, cancellation and failure alike.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<InventoryRayonPhotoFields> self(this);
    // A copy in the coroutine's frame, so the picker stays valid during the wait even if this
    // widget is destroyed.
    DesktopPhotoPicker picker = m_picker;
    bool failed = false;
    try {
        const std::optional<double> bound = 960.0;
        QCoro::Task<std::optional<QString>> picking = picker.pickImage(this, bound, bound, 88);
        const std::optional<QString> file = co_await picking;
        if (!self)
            co_return;
        if (file) {
            QFile source(*file);
            // A file that cannot be opened gives empty bytes, which the PNG conversion refuses, so
            // it ends in the same notice as a damaged picture.
            const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
            const std::optional<QByteArray> png = inventoryRayonPhotoPng(bytes);
            if (png) {
                // Stored before showPreview(), which reads it to choose what to show.
                m_pickedBytes = png;
                showPreview();
                if (m_onPhotoPicked)
                    m_onPhotoPicked(*png);
            } else {
                failed = true;
            }
        }
    } catch (...) {
        failed = true;
    }
    // Tested again because the owner's callback may have destroyed this widget.
    if (!self)
        co_return;
    if (failed)
        p4vShowNotice(this, QStringLiteral("Impossible de charger cette photo."), P4VNoticeTone::danger);
    m_picking = false;
}
