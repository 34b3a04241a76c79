#pragma once
// The upper block of the rayon editors: on the left the rayon's photo, which a tap replaces with
// a picture chosen from the computer (at most 960 pixels on its longer side, sent as PNG); on the
// right the name field and the read-only UUID with its "copier" button.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "desktop/desktop_photo_picker.h"

class QLabel;
class QLineEdit;
class InventoryCopyField;
class InventoryPhotoPicker;

class InventoryRayonPhotoFields : public QWidget {
    Q_OBJECT
public:
    // apiOrigin: the server origin a relative image path resolves against.
    InventoryRayonPhotoFields(const QString &name, const QString &uuid, const QString &imagePath,
                              const QString &apiOrigin, DesktopPhotoPicker picker,
                              std::function<void(const QByteArray &png)> onPhotoPicked,
                              std::function<void()> onCopyUuid, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    InventoryCopyField *uuidField() const { return m_uuid; }
    InventoryPhotoPicker *photoPicker() const { return m_photo; }
    bool isPicking() const { return m_picking; }
    const std::optional<QByteArray> &pickedBytes() const { return m_pickedBytes; }

    // The photo's side for a width of the block (logical pixels): a quarter, within 56 … 100.
    static double photoSide(double width);
    // The stored image's address: an absolute one unchanged, a path joined to the origin.
    static QString resolvedImagePath(const QString &imagePath, const QString &apiOrigin);

    QCoro::Task<> pickPhoto();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPreview();

    QString m_imagePath;
    QString m_apiOrigin;
    DesktopPhotoPicker m_picker;
    std::function<void(const QByteArray &)> m_onPhotoPicked;
    std::optional<QByteArray> m_pickedBytes;
    bool m_picking = false;
    QWidget *m_photoColumn = nullptr;
    InventoryPhotoPicker *m_photo = nullptr;
    QLineEdit *m_name = nullptr;
    InventoryCopyField *m_uuid = nullptr;
};
