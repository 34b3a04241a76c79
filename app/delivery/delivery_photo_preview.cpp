#include "delivery/delivery_photo_preview.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/image_loader.h"
#include "core/theme.h"
#include "delivery/delivery_list_rules.h"

namespace {

// The photo fitted into the view; the wheel zooms (up to eight times), a drag pans, a double
// click fits it again.
class PhotoViewer : public QGraphicsView {
public:
    explicit PhotoViewer(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
    {
        setObjectName(QStringLiteral("deliveryPhotoViewer"));
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(Qt::white);
    }
    void fit()
    {
        if (!scene() || scene()->items().isEmpty())
            return;
        fitInView(scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
        m_fitted = transform().m11();
    }
    double zoom() const { return m_fitted > 0 ? transform().m11() / m_fitted : 1.0; }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const double factor = event->angleDelta().y() > 0 ? 1.2 : 1 / 1.2;
        const double next = zoom() * factor;
        if (next < 1.0)
            fit();
        else if (next <= 8.0)
            scale(factor, factor);
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        fit();
        event->accept();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QGraphicsView::resizeEvent(event);
        if (zoom() <= 1.0001)
            fit();
    }

private:
    double m_fitted = 0;
};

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
        painter.setBrush(isDown() ? p4vFieldGrey().darker(108) : p4vFieldGrey());
        painter.drawEllipse(QRectF(rect()));
        const double side = p4vScaled(18);
        p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                     p4vOutlineIcon(p4v::delivery::icons::close), side, p4vInk());
    }
};

} // namespace

DeliveryPhotoPreview::DeliveryPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize,
                                           QSizeF screen, QWidget *parent)
    : QWidget(parent), m_url(url.trimmed()), m_box(p4v::delivery::photoPreviewBox(naturalSize, screen))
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
    m_title = new QLabel(QStringLiteral("Photo livraison ") + heading);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("deliveryPhotoTitle"));
    m_title->setFont(p4vFont(17, 600, this));
    QPalette ink = m_title->palette();
    ink.setColor(QPalette::WindowText, p4vInk());
    m_title->setPalette(ink);
    header->addWidget(m_title, 1);
    auto *close = new CloseButton(this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
    });
    p4vSetDialogCloseAction(close);
    header->addWidget(close);
    column->addLayout(header);

    auto *box = new QWidget();
    box->setFixedSize(p4vScaledPx(m_box.width()), p4vScaledPx(m_box.height()));
    {
        // The photo's box has rounded corners of its own.
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box->size())), p4vScaled(12), p4vScaled(12));
        box->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }
    m_stack = new QStackedLayout(box);
    m_viewer = new PhotoViewer(new QGraphicsScene(this), box);
    m_stack->addWidget(m_viewer);
    m_message = new QLabel();
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("deliveryPhotoMessage"));
    m_message->setFont(p4vFont(15, 500, this));
    m_message->setPalette(ink);
    m_message->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_message);
    column->addWidget(box, 0, Qt::AlignHCenter);

    if (m_url.isEmpty()) {
        showMessage(QStringLiteral("Photo introuvable."));
        return;
    }
    QPointer<DeliveryPhotoPreview> self(this);
    // Decoded at the size it is shown with room to zoom in.
    const QSize decode = (m_box * p4vScaled(2) * devicePixelRatioF()).toSize();
    P4VImageLoader::shared().load(m_url, decode, this, [self](const P4VLoadedImage &loaded) {
        if (!self)
            return;
        if (!loaded.ok()) {
            self->showMessage(QStringLiteral("Impossible de charger la photo."));
            return;
        }
        self->m_item = self->m_viewer->scene()->addPixmap(QPixmap::fromImage(loaded.image));
        self->m_item->setTransformationMode(Qt::SmoothTransformation);
        static_cast<PhotoViewer *>(self->m_viewer)->fit();
    });
}

QString DeliveryPhotoPreview::title() const
{
    return m_title->text();
}

QString DeliveryPhotoPreview::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

bool DeliveryPhotoPreview::photoShown() const
{
    return m_item != nullptr && m_stack->currentWidget() == m_viewer;
}

void DeliveryPhotoPreview::showMessage(const QString &text)
{
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}

void DeliveryPhotoPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p4vWithOpacity(p4vInk(), 0.12), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, p4vScaled(14), p4vScaled(14));
}
