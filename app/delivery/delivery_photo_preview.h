#pragma once
// The proof-of-delivery photo of an order: "Photo livraison " and its heading, the photo fitted
// into its box in a viewer that pans and zooms, or a sentence when there is none or it fails.

#include <optional>

#include <QSizeF>
#include <QWidget>

class QGraphicsView;
class QGraphicsPixmapItem;
class QLabel;
class QStackedLayout;

class DeliveryPhotoPreview : public QWidget {
    Q_OBJECT
public:
    // screen: the window's size in logical pixels; naturalSize: the photo's own size when known.
    DeliveryPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize, QSizeF screen,
                         QWidget *parent = nullptr);
    QString url() const { return m_url; }
    QString title() const;
    // "Photo introuvable.", "Impossible de charger la photo." or empty while the photo shows.
    QString message() const;
    bool photoShown() const;
    // The photo's box in logical pixels.
    QSizeF photoBox() const { return m_box; }
    QGraphicsView *viewer() const { return m_viewer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMessage(const QString &text);

    QString m_url;
    QSizeF m_box;
    QLabel *m_title = nullptr;
    QGraphicsView *m_viewer = nullptr;
    QGraphicsPixmapItem *m_item = nullptr;
    QLabel *m_message = nullptr;
    QStackedLayout *m_stack = nullptr;
};
