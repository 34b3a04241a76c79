#pragma once
// The proof-of-delivery photo of an order: "Photo livraison " and its heading over the photo,
// fitted into its box in the preparation screen's viewer (pan and zoom), or a sentence when there
// is none or it fails.

#include <optional>

#include <QSizeF>
#include <QWidget>

class PrepPhotoBox;
class QLabel;

class DeliveryPhotoPreview : public QWidget {
    Q_OBJECT
public:
    // screen: the window's size in logical pixels; naturalSize: the photo's own size when known.
    DeliveryPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize, QSizeF screen,
                         QWidget *parent = nullptr);
    QString title() const;
    // "Photo introuvable.", "Impossible de charger la photo." or empty while the photo shows.
    QString message() const;
    bool photoShown() const;
    // The photo's box in logical pixels.
    QSizeF photoBox() const { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_box;
    QLabel *m_title = nullptr;
    PrepPhotoBox *m_photo = nullptr;
};
