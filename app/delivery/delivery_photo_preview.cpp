/*
 * Lays out the delivery photo dialog: a title and a round close button above a photo box whose
 * size is fixed at construction from the photo's natural size and the window. On a phone-sized
 * window the widget asks for the bottom sheet placement and keeps its full area; otherwise it
 * keeps outer margins, which both the layout and the painted frame respect because they work from
 * the contents rectangle. After construction the accessors read title, message and photo state
 * straight from the child widgets, so no second copy can go stale.
 */
#include "delivery/delivery_photo_preview.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "delivery/delivery_list_rules.h"
#include "kitchen/preparation_dialogs.h"

namespace {

// The round close button of the title row.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(p4vScaledSize(34, 34));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Fermer"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // While the button is held, darker(108) divides the grey's brightness by 1.08.
        painter.setBrush(isDown() ? p4vFieldGrey().darker(108) : p4vFieldGrey());
        painter.drawEllipse(QRectF(rect()));
        // Before scaling, an 18 px icon in the 34 px circle leaves (34 - 18) / 2 = 8 px on each
        // side.
        const double side = p4vScaled(18);
        p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                     p4vOutlineIcon(p4v::delivery::icons::close), side, p4vInk());
    }
};

} // namespace

DeliveryPhotoPreview::DeliveryPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize,
                                           QSizeF screen, QWidget *parent)
    : QWidget(parent), m_box(p4v::delivery::photoPreviewBox(naturalSize, screen))
{
    setObjectName(QStringLiteral("deliveryPhotoPreview"));
    // On a phone-sized window the frame spans the width at the bottom of the screen.
    if (p4vIsPhoneSize(screen))
        setProperty("p4vDialogPlacement", int(P4VDialogPlacement::bottomSheet));
    else
        setContentsMargins(p4vScaledMargins(20, 24, 20, 24));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p4vScaledMargins(12));
    column->setSpacing(p4vScaledPx(12));
    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    m_title = p4vPlainLabel(QStringLiteral("Photo livraison ") + heading, 17, 600, p4vInk());
    m_title->setObjectName(QStringLiteral("deliveryPhotoTitle"));
    header->addWidget(m_title, 1);
    auto *close = new CloseButton(this);
    // The route is looked up at the click because the widget is built before it is placed in a
    // dialog. Outside a route the click does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
    });
    p4vSetDialogCloseAction(close);
    header->addWidget(close);
    column->addLayout(header);

    m_photo = new PrepPhotoBox(url, m_box, QStringLiteral("deliveryPhoto"));
    // The photo's box has 12 px corners of its own.
    QPainterPath rounded;
    // The mask is cut once from the size the box has at this point, so the box must already be
    // sized here.
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_photo->size())), p4vScaled(12), p4vScaled(12));
    m_photo->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    column->addWidget(m_photo, 0, Qt::AlignHCenter);
}

QString DeliveryPhotoPreview::title() const
{
    return m_title->text();
}

QString DeliveryPhotoPreview::message() const
{
    return m_photo->message();
}

bool DeliveryPhotoPreview::photoShown() const
{
    return m_photo->photoShown();
}

void DeliveryPhotoPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 px outline on whole pixels, and keeps it inside the contents
    // rectangle instead of being clipped at the edge.
    const QRectF frame = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p4vWithOpacity(p4vInk(), 0.12), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, p4vScaled(14), p4vScaled(14));
}
