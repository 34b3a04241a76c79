#pragma once
// The pieces of the dispatch map's screen: the map body (map and panel side by side or laid
// over), the panel frame with its header, a driver's section, an order chip (dragged after a
// long press, and a drop target itself), the driver avatar and the map's markers.

#include <cstdint>
#include <functional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "api/delivery_records.h"
#include "core/buttons.h"
#include "core/network_image.h"

class DeliveryMapTab;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class P4VSpinnerPhase;

// The mime type a dragged order travels as: its id in decimal text.
inline constexpr char kP4VDeliveryOrderMime[] = "application/x-platevora-delivery-order";
// The order id a drag carries; 0 when it carries none.
std::int64_t p4vDraggedOrderId(const class QMimeData *mime);

// Colours that carry meaning on the dispatch map.
QColor p4vDispatchDriverColor(const QString &colorKey);
QColor p4vDispatchNeutralColor();
QColor p4vDispatchBorderTone();
// The route lines' colour of the theme.
QColor p4vDispatchRouteColor();

// A round avatar: the photo cropped to a circle, else the name's first letter in the colour
// over a disc of the colour at 18 %.
class DeliveryDriverAvatar : public P4VNetworkImage {
    Q_OBJECT
public:
    DeliveryDriverAvatar(const QColor &color, const QString &name, const QString &photoUrl, double size,
                         QWidget *parent = nullptr);
    QString letter() const { return m_letter; }

private:
    QColor m_color;
    QString m_letter;
};

// An order's dot on the map; a tap shows its tooltip above it for a while.
class DeliveryOrderMarker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 orderId READ orderId)
public:
    DeliveryOrderMarker(std::int64_t orderId, const QColor &fill, bool assigned, QString tooltip, int tooltipMs,
                        QWidget *parent = nullptr);
    std::int64_t orderId() const { return m_orderId; }
    QColor fill() const { return m_fill; }
    const QString &tooltipText() const { return m_tooltip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::int64_t m_orderId;
    QColor m_fill;
    bool m_assigned;
    QString m_tooltip;
    int m_tooltipMs;
};

// A driver's position on the map: the avatar inside a white ring.
class DeliveryDriverMarker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 driverUserId READ driverUserId)
public:
    DeliveryDriverMarker(const P4VDeliveryMapLiveDriver &driver, QWidget *parent = nullptr);
    std::int64_t driverUserId() const { return m_driverUserId; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::int64_t m_driverUserId;
};

// The small round button of a driver's route guess; a ring turns while the guess runs.
class DeliveryRouteGuessButton : public P4VPaintedButton {
    Q_OBJECT
public:
    DeliveryRouteGuessButton(std::function<void()> onTap, bool busy, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return hasOnTap() && !isBusy(); }
    void paintEvent(QPaintEvent *event) override;
};

// An order's card in a section: "#reference", the customer or the address, and the address.
// A long press starts dragging it; it takes drops itself, before its own place.
class DeliveryOrderChip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 orderId READ orderId)
    Q_PROPERTY(qint64 driverUserId READ driverUserId)
    Q_PROPERTY(int position READ position)
public:
    DeliveryOrderChip(DeliveryMapTab *tab, const P4VDeliveryMapOrder &order, std::int64_t driverUserId, int position,
                      QWidget *parent = nullptr);
    std::int64_t orderId() const { return m_order.id; }
    std::int64_t driverUserId() const { return m_driverUserId; }
    int position() const { return m_position; }
    const P4VDeliveryMapOrder &order() const { return m_order; }
    QStringList lines() const;
    // The picture under the pointer while dragging: the chip 220 logical pixels wide at 60 %.
    QPixmap dragPicture() const;
    // The chip left in place while its order is dragged.
    void setDragSource(bool dragged);
    bool isDragSource() const { return m_dragSource; }
    bool hovered() const { return m_hover > 0; }
    bool longPressPending() const { return m_longPress.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints a chip into the box (window pixels); dragging: drawn at 60 %.
    static void paintChip(QPainter &painter, const QRectF &box, const QStringList &lines, bool dragging,
                          const QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void animateHover(bool on);

    QPointer<DeliveryMapTab> m_tab;
    P4VDeliveryMapOrder m_order;
    std::int64_t m_driverUserId;
    int m_position;
    bool m_dragSource = false;
    double m_hover = 0; // 0..1
    QVariantAnimation *m_hoverAnimation = nullptr;
    QTimer m_longPress;
    QPoint m_pressAt;
};

// One driver's section (driver 0: "Non assignées"): header, then the driver's orders in
// delivery order. The whole section takes drops; a drop puts the order last.
class DeliveryDriverSection : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 driverUserId READ driverUserId)
    Q_PROPERTY(int orderCount READ orderCount)
    Q_PROPERTY(QString title READ title)
public:
    DeliveryDriverSection(DeliveryMapTab *tab, const QString &colorKey, std::int64_t driverUserId,
                          const QList<P4VDeliveryMapOrder> &orders, const QString &photoUrl, const QString &title,
                          bool showAvatar, QWidget *parent = nullptr);
    std::int64_t driverUserId() const { return m_driverUserId; }
    int orderCount() const { return m_orderCount; }
    QString title() const { return m_title; }
    QList<DeliveryOrderChip *> chips() const;
    bool hovered() const { return m_hover > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<DeliveryMapTab> m_tab;
    std::int64_t m_driverUserId;
    int m_orderCount;
    QString m_title;
    QWidget *m_bodyBox = nullptr;
    double m_hover = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
};

// The panel's frame: the header (title, hint, collapse and refresh buttons) and the scrolling
// sections.
class DeliveryPanelShell : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryPanelShell(DeliveryMapTab *tab, QWidget *parent = nullptr);
    // overlay: laid over the map (card colour at 97 %), else beside it (opaque).
    void setMode(bool overlay, bool collapsed, bool roundLeft, bool roundRight);
    // Replaces the sections, keeping the scroll position.
    void setSections(QWidget *content);
    QWidget *sections() const { return m_content; }
    int headerHeight() const;
    void restyle();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<DeliveryMapTab> m_tab;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    CardHeaderAction *m_collapse = nullptr;
    CardHeaderAction *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    bool m_overlay = false;
    bool m_collapsed = false;
    bool m_roundLeft = false;
    bool m_roundRight = true;
};

// The map and the panel in the page's card: side by side, or the panel laid over the map's right
// edge (on a phone, and whenever the panel is collapsed).
class DeliveryMapBody : public QWidget {
    Q_OBJECT
public:
    DeliveryMapBody(QWidget *map, DeliveryPanelShell *panel, QWidget *parent = nullptr);
    void setLayoutMode(bool phone, bool collapsed, double panelWidth);
    bool panelOverlaid() const { return m_phone || m_collapsed; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QWidget *m_map;
    DeliveryPanelShell *m_panel;
    bool m_phone = false;
    bool m_collapsed = false;
    double m_panelWidth = 300;
};

// The centred ring shown while the first load runs.
class DeliveryMapSpinner : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryMapSpinner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    P4VSpinnerPhase *m_spin;
};
