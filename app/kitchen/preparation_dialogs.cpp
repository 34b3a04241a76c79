/*
 * Builds the dialogs of order preparation: choosing a delay, showing an order's contacts with an
 * optional cancellation, and looking at a photo of the order. Small widgets that paint themselves
 * come first, and the dialogs lay them out and pass them closures to run on a tap. A dialog closes
 * by popping the P4VDialogRoute it finds for itself; the delay dialog pops with the chosen minutes
 * as result. The cancel dialog calls its handlers instead, learns of progress and outcome through
 * setCancelling and setFeedback, and redraws both in refresh. The photo box starts an asynchronous
 * load when built, then shows either the picture or a message. Sizes are written unscaled and
 * converted by the p4vScaled helpers where they are used.
 */
#include "kitchen/preparation_dialogs.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/icons.h"
#include "core/image_loader.h"
#include "core/network_image.h"
#include "core/readers.h"
#include "core/theme.h"
#include "kitchen/preparation_rules.h"
#include "orders/rules/order_vocabulary.h"

namespace {

// A rounded box of one colour (the grey frames and the dark squares of the dialogs).
class FilledBox : public QWidget {
public:
    FilledBox(const QColor &fill, double radius, QWidget *parent = nullptr) : QWidget(parent), m_fill(fill), m_radius(radius) {}
    // Replaces both colours at once: calling it without a border drops an earlier one, because an
    // invalid QColor makes paintEvent draw with no pen.
    void setFill(const QColor &fill, const QColor &border = QColor())
    {
        m_fill = fill;
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole border inside
        // the widget instead of cutting off its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(m_radius), p4vScaled(m_radius));
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

// A square dark button holding a white icon (the call button of a contact row).
class SquareIconButton : public P4VPaintedButton {
public:
    // The side is kept unscaled in m_side for the icon, while the widget itself is fixed at the
    // scaled size.
    SquareIconButton(char32_t icon, const QColor &fill, const QColor &ink, double side, std::function<void()> onTap)
        : m_icon(icon), m_fill(fill), m_ink(ink), m_side(side)
    {
        setOnTap(std::move(onTap));
        setFixedSize(p4vScaledSize(side, side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_fill.lighter(130) : m_fill);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
        // The icon takes half the button and is centred by splitting what remains: at scale 1, a
        // side of 42 gives an icon of 21 with 10.5 px around it.
        const double side = p4vScaled(m_side * 0.5);
        p4vPaintIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), p4vOutlineIcon(m_icon), side,
                     m_ink);
    }

private:
    char32_t m_icon;
    QColor m_fill;
    QColor m_ink;
    double m_side;
};

// One cancellation reason: a square check box and the label; dark when chosen.
class ReasonRow : public QWidget {
public:
    // The row only reports a tap and never selects itself; the dialog decides which row is chosen
    // and calls setSelected on it.
    ReasonRow(const kitchen::CancelReason &reason, std::function<void()> onTap)
        : m_label(reason.label), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("cancelReason"));
        setAccessibleName(reason.label);
        // The dialog keeps its rows as plain QWidget pointers, so selectReason and refresh read
        // the key back through this property to find the chosen row.
        setProperty("reasonKey", reason.key);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(p4vScaledPx(44));
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(160);
        // m_progress runs from 0 (not chosen) to 1 (chosen), and paintEvent derives the row's
        // colours from it, so each step of the animation needs a repaint.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toDouble();
            update();
        });
    }
    // Does nothing when the state is unchanged, so a refresh of the dialog in the middle of a fade
    // lets the fade run on. The first call takes effect at once even if animate is true, since
    // there is no earlier state to fade from.
    void setSelected(bool selected, bool animate)
    {
        if (selected == m_selected && m_initialised)
            return;
        m_selected = selected;
        const double target = selected ? 1.0 : 0.0;
        m_animation->stop();
        if (animate && m_initialised) {
            // Starting from the current progress avoids a jump when the choice changes mid-fade: a
            // row at 0.4 that loses its selection fades from 0.4 down to 0.
            m_animation->setStartValue(m_progress);
            m_animation->setEndValue(target);
            m_animation->start();
        } else {
            m_progress = target;
            update();
        }
        m_initialised = true;
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Blends each channel in a straight line by m_progress: from 0.9 to 0.1 at progress 0.25
        // gives 0.9 - 0.8 * 0.25 = 0.7. Alpha is not blended, so the result is opaque.
        auto mix = [this](const QColor &from, const QColor &to) {
            return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * m_progress,
                                    from.greenF() + (to.greenF() - from.greenF()) * m_progress,
                                    from.blueF() + (to.blueF() - from.blueF()) * m_progress);
        };
        // Background and ink cross over together, grey under dark text becoming dark under white
        // text. The white box and its check mark below depend on m_selected and switch at once,
        // without fading.
        const QColor fill = mix(p4vFieldGrey(), p4vInk());
        const QColor ink = mix(p4vInk(), Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
        const double box = p4vScaled(20);
        // In a row 44 high, a box of 20 leaves (44 - 20) / 2 = 12 above and below, the same as its
        // left margin.
        const QRectF boxRect(p4vScaled(12), (height() - box) / 2, box, box);
        painter.setBrush(m_selected ? QColor(Qt::white) : QColor(Qt::transparent));
        painter.setPen(QPen(ink, p4vScaled(1.5)));
        painter.drawRoundedRect(boxRect, p4vScaled(4), p4vScaled(4));
        if (m_selected)
            p4vPaintIcon(painter, boxRect, p4vOutlineIcon(kitchen::icons::prepared), p4vScaled(16), p4vInk());
        painter.setPen(ink);
        painter.setFont(p4vFont(15, 500, this));
        // The label starts at 12 + 20 + 12 = 44 units from the left. The rectangle reaches past
        // the row's right edge, but painting is clipped to the widget.
        painter.drawText(QRectF(boxRect.right() + p4vScaled(12), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m_label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the row cancels the tap, as with an ordinary button.
        if (rect().contains(event->position().toPoint()) && m_onTap) {
            // The closure runs from a local copy because a tap may lead to this row being deleted,
            // which would destroy m_onTap while it is still executing.
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    QString m_label;
    std::function<void()> m_onTap;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 0;
    bool m_selected = false;
    bool m_initialised = false;
};

} // namespace

// ---- Delay dialog ----------------------------------------------------------------------------------

DelayModalButton::DelayModalButton(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_label(label), m_onTap(std::move(onTap))
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(p4vScaledPx(52));
    // The width is fixed but the height follows the row it stands in. In the delay frame, 60 high
    // with margins of 6, that leaves 60 - 2 * 6 = 48, the height given by sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize DelayModalButton::sizeHint() const
{
    return {p4vScaledPx(52), p4vScaledPx(48)};
}

void DelayModalButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xDA, 0xDA, 0xDC));
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
    painter.setPen(p4vInk());
    painter.setFont(p4vFont(22, 500, this));
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

void DelayModalButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the button only, and calls a local copy so that the closure survives
    // if the tap destroys the button.
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        const auto onTap = m_onTap;
        onTap();
    }
}

// Called while the base class is still waiting to be constructed, so it must work from its
// argument alone and touch no member of the dialog.
WhiteSiteDialog::Options PreparationDelayDialog::frame(QWidget *body)
{
    Options options;
    options.title = QStringLiteral("Retarder la commande");
    options.child = body;
    options.maxWidth = 420;
    options.maxHeight = 260;
    options.liftFooter = false;
    return options;
}

// The starting value is forced into 0 to kMaxDelayMinutes, so a negative delay opens at 0. An
// empty body goes to the base class first and is filled here, because the buttons capture this and
// need the dialog to exist.
PreparationDelayDialog::PreparationDelayDialog(int minutes, QWidget *parent)
    : WhiteSiteDialog(frame(new QWidget()), parent), m_minutes(std::clamp(minutes, 0, kitchen::kMaxDelayMinutes))
{
    setObjectName(QStringLiteral("preparationDelayDialog"));
    QWidget *content = body();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(14));
    auto *frameBox = new FilledBox(p4vFieldGrey(), 12);
    frameBox->setFixedHeight(p4vScaledPx(60));
    auto *row = new QHBoxLayout(frameBox);
    row->setContentsMargins(p4vScaledMargins(6));
    row->addWidget(new DelayModalButton(QString(QChar(0x2212)), [this] { step(-5); }));
    m_value = p4vPlainLabel(QString(), 20, 600, p4vInk());
    m_value->setObjectName(QStringLiteral("delayValue"));
    m_value->setAlignment(Qt::AlignCenter);
    row->addWidget(m_value, 1);
    row->addWidget(new DelayModalButton(QStringLiteral("+"), [this] { step(5); }));
    column->addWidget(frameBox);
    SolidSiteBtn::Options send;
    send.label = QStringLiteral("Retarder");
    // Reads m_minutes at the time of the tap, so the value returned is the one on display. The
    // caller receives it as an int in the route's result; outside a route the tap does nothing.
    send.onTap = [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop(QVariant(m_minutes));
    };
    auto *button = new SolidSiteBtn(send);
    p4vSetDialogMainAction(button);
    column->addWidget(button);
    // Writes the first value into the label by the same path as the buttons, so the text is
    // formatted in one place.
    step(0);
    // The body was still empty when the base class was constructed, so the fit is done again now
    // that the content is in place.
    p4vRefitDialogContent(this);
}

// The sole place where the delay changes after construction: m_minutes and the label are set
// together and cannot drift apart. The limits of a step are left to steppedDelay.
void PreparationDelayDialog::step(int step)
{
    m_minutes = kitchen::steppedDelay(m_minutes, step);
    m_value->setText(QString::number(m_minutes) + QStringLiteral(" min"));
}

// ---- Contacts and the cancel dialog -------------------------------------------------------------

QWidget *preparationContactBlock(char32_t icon, const QString &phone, const QString &pin, const QString &name,
                                 const QString &photoUrl, std::function<void(const QString &, const QString &)> onCall)
{
    const QString p = p4vTrim(phone);
    const QString code = p4vTrim(pin);
    const QString photo = p4vTrim(photoUrl);
    // A name alone makes no row: a phone, a code or a photo must remain after trimming. Callers
    // have to check for nullptr before adding the result to a layout.
    if (p.isEmpty() && code.isEmpty() && photo.isEmpty())
        return nullptr;
    // The row is created without a parent, so it belongs to the caller until a layout installed on
    // a widget adopts it.
    auto *row = new FilledBox(p4vFieldGrey(), 12);
    row->setObjectName(QStringLiteral("contactBlock"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(p4vScaledMargins(10));
    layout->setSpacing(p4vScaledPx(10));

    auto *avatar = new FilledBox(p4vInk(), 10);
    avatar->setObjectName(QStringLiteral("contactAvatar"));
    avatar->setFixedSize(p4vScaledSize(42, 42));
    auto *avatarLayout = new QVBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    // The courier's photo comes from the server: the same checks as every picture.
    const QString address = photo.isEmpty() ? QString() : p4vNormalizeImageUrl(photo);
    // Goes by the normalised address, not the raw one: a photo text that normalises to nothing
    // still gives a row, with the icon in the avatar's place.
    if (!address.isEmpty()) {
        auto *image = new P4VNetworkImage(avatar);
        image->setFit(P4VImageFit::cover);
        image->setCornerRadius(10);
        // If the picture cannot be shown, the avatar falls back on the same white icon as a
        // contact without a photo, again at half the box. The icon is captured by value because
        // painting happens long after this function has returned.
        image->setFallbackPainter([icon](QPainter &painter, const QRectF &box) {
            const double side = box.width() * 0.5;
            p4vPaintIcon(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                         p4vOutlineIcon(icon), side, Qt::white);
        });
        // Asks for twice the avatar's side, 84 by 84 at scale 1, so the picture keeps its detail
        // when drawn at 42 by 42 on a dense screen.
        image->setUrl(address, p4vScaledSize(42, 42) * 2);
        avatarLayout->addWidget(image);
    } else {
        avatarLayout->addWidget(new P4VIcon(p4vOutlineIcon(icon), 22, QColor(Qt::white), avatar), 0, Qt::AlignCenter);
    }
    layout->addWidget(avatar);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(p4vScaledPx(2));
    const QString shownName = p4vTrim(name).isEmpty() ? QStringLiteral("Client") : p4vTrim(name);
    QLabel *nameLabel = p4vPlainLabel(shownName, 15, 600, p4vInk());
    nameLabel->setObjectName(QStringLiteral("contactName"));
    texts->addWidget(nameLabel);
    const QString details = kitchen::contactDetails(p, code);
    if (!details.isEmpty()) {
        QLabel *detailsLabel = p4vPlainLabel(details, 13, 400, p4vMutedInk());
        detailsLabel->setObjectName(QStringLiteral("contactDetails"));
        texts->addWidget(detailsLabel);
    }
    layout->addLayout(texts, 1);
    // Without a phone there is nothing to dial, so a contact with just a code or a photo gets no
    // call button. The callback receives the trimmed phone and code.
    if (!p.isEmpty()) {
        auto *call = new SquareIconButton(kitchen::icons::call, p4vInk(), Qt::white, 42, [onCall, p, code] {
            if (onCall)
                onCall(p, code);
        });
        call->setObjectName(QStringLiteral("contactCall"));
        call->setAccessibleName(QStringLiteral("Appeler"));
        call->setToolTip(QStringLiteral("Appeler"));
        layout->addWidget(call);
    }
    return row;
}

// Like the delay dialog's frame, it runs before the base class exists and uses only its arguments.
// The uber flag picks the title and the height: 680 leaves room for the extra contacts, the
// reasons and the button, 330 serves the customer's details alone.
WhiteSiteDialog::Options PreparationCancelDialog::frame(const Order &order, bool uber, QWidget *body)
{
    Options options;
    options.title = (uber ? QStringLiteral("Annuler la commande ") : QString::fromUtf16(u"Coordonnées client "))
        + p4vOrderDisplayReference(order);
    options.child = body;
    options.maxWidth = 520;
    options.maxHeight = uber ? 680 : 330;
    options.liftFooter = false;
    return options;
}

// One class serves two uses. With uber set it offers up to three contacts, the reasons and the
// cancel button; otherwise it is just a card of the customer's contact details.
PreparationCancelDialog::PreparationCancelDialog(const Order &order, bool uber, Handlers handlers, QWidget *parent)
    : WhiteSiteDialog(frame(order, uber, new QWidget()), parent), m_handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("preparationCancelDialog"));
    QWidget *content = body();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    const auto call = m_handlers.call;
    if (QWidget *customer = preparationContactBlock(kitchen::icons::contact, order.phone, order.pinCode,
                                                    kitchen::cancelCustomerName(order), QString(), call))
        column->addWidget(customer);
    // From here on the feedback box, the reason rows and the cancel button are not created, which
    // is why refresh tests those pointers before using them.
    if (!uber) {
        p4vRefitDialogContent(this);
        return;
    }
    const QString driver = p4vTrim(order.driverName).isEmpty() ? QStringLiteral("Livreur Uber Eats") : p4vTrim(order.driverName);
    if (QWidget *courier = preparationContactBlock(kitchen::icons::contact, order.deliveryPhone, order.deliveryPinCode,
                                                   driver, order.driverPhotoUrl, call))
        column->addWidget(courier);
    if (QWidget *support = preparationContactBlock(kitchen::icons::cancel, order.supportPhone, order.supportPinCode,
                                                   QStringLiteral("Support Uber Eats"), QString(), call))
        column->addWidget(support);

    m_feedbackBox = new FilledBox(Qt::transparent, 10);
    m_feedbackBox->setObjectName(QStringLiteral("cancelFeedback"));
    auto *feedbackLayout = new QVBoxLayout(m_feedbackBox);
    feedbackLayout->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    m_feedbackLabel = p4vPlainLabel(QString(), 14, 500, p4vInk());
    m_feedbackLabel->setWordWrap(true);
    feedbackLayout->addWidget(m_feedbackLabel);
    column->addWidget(m_feedbackBox);

    for (const kitchen::CancelReason &reason : kitchen::cancelReasons()) {
        const QString key = reason.key;
        // Each closure holds its own copy of the key, so a tap names its reason even though the
        // loop variable is gone.
        auto *row = new ReasonRow(reason, [this, key] { selectReason(key); });
        m_reasonRows.append(row);
        column->addWidget(row);
    }
    SolidSiteBtn::Options cancel;
    cancel.label = QStringLiteral("Annuler la commande");
    // A tap during a running cancellation is dropped, so the handler is not started twice once
    // setCancelling(true) has been called. The dialog does not close here: it stays open to show
    // the outcome until closeDialog or another route action removes it.
    cancel.onTap = [this] {
        if (m_cancelling || !m_handlers.cancel)
            return;
        const auto run = m_handlers.cancel;
        run(m_selectedReason);
    };
    m_cancelButton = new SolidSiteBtn(cancel);
    m_cancelButton->setObjectName(QStringLiteral("cancelOrderButton"));
    column->addWidget(m_cancelButton);
    // Brings the new widgets in line with the state: rows take their first selection without a
    // fade, and the feedback box is hidden while its text is empty.
    refresh();
    p4vRefitDialogContent(this);
}

// Choosing one reason clears the others, because every row is compared with the same key. Tapping
// the chosen row again leaves it chosen; there is no way back to no choice from here.
void PreparationCancelDialog::selectReason(const QString &key)
{
    m_selectedReason = key;
    // The cast holds because the constructor puts nothing but ReasonRow objects in this list. The
    // list is typed QWidget since ReasonRow is known only inside this source file.
    for (QWidget *row : std::as_const(m_reasonRows))
        static_cast<ReasonRow *>(row)->setSelected(row->property("reasonKey").toString() == key, true);
}

// An empty text hides the feedback box; otherwise success selects green and failure red.
void PreparationCancelDialog::setFeedback(const QString &text, bool success)
{
    m_feedback = text;
    m_success = success;
    refresh();
}

void PreparationCancelDialog::setCancelling(bool cancelling)
{
    m_cancelling = cancelling;
    refresh();
}

// Pops without a result, unlike the delay dialog, and does nothing when the dialog is not in a
// route.
void PreparationCancelDialog::closeDialog()
{
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop();
}

// Redraws everything that depends on the stored state, so setters change their fields first and
// then call it. It can run at any moment, including in the contact-only form where most of these
// widgets do not exist.
void PreparationCancelDialog::refresh()
{
    for (QWidget *row : std::as_const(m_reasonRows))
        static_cast<ReasonRow *>(row)->setSelected(row->property("reasonKey").toString() == m_selectedReason, false);
    if (m_feedbackBox) {
        const QColor tone = m_success ? p4vSuccessGreen() : p4vDangerRed();
        // One tone colours the whole box: a tenth of its opacity for the fill, full strength for
        // the border and the text.
        static_cast<FilledBox *>(m_feedbackBox)->setFill(p4vWithOpacity(tone, 0.1), tone);
        QPalette palette = m_feedbackLabel->palette();
        palette.setColor(QPalette::WindowText, tone);
        m_feedbackLabel->setPalette(palette);
        m_feedbackLabel->setText(m_feedback);
        m_feedbackBox->setVisible(!m_feedback.isEmpty());
    }
    if (m_cancelButton)
        m_cancelButton->setBusyState(m_cancelling);
    // Showing or hiding the feedback changes the height of the content, so the dialog is fitted
    // again after each change.
    p4vRefitDialogContent(this);
}

// ---- Ready photo preview -------------------------------------------------------------------------

namespace {

// Pans with the mouse and zooms with the wheel, never below the fitted size.
class PhotoViewer : public QGraphicsView {
public:
    explicit PhotoViewer(QGraphicsScene *scene, QWidget *parent = nullptr) : QGraphicsView(scene, parent)
    {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(Qt::white);
    }
    // Scales the whole scene into the view and remembers the resulting scale as the reference for
    // zoom(). With an empty scene it leaves everything as it is, so it may be called before the
    // photo has arrived.
    void fit()
    {
        if (!scene() || scene()->items().isEmpty())
            return;
        fitInView(scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
        m_fitted = transform().m11();
    }
    // Zoom is relative to the fitted size, not to the photo's pixels: a photo fitted at scale 0.25
    // and now drawn at 1.0 has a zoom of 4. Until a first fit it counts as 1.0, which also avoids
    // dividing by zero.
    double zoom() const { return m_fitted > 0 ? transform().m11() / m_fitted : 1.0; }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const double factor = event->angleDelta().y() > 0 ? 1.2 : 1 / 1.2;
        const double next = zoom() * factor;
        // A step that would go below the fitted size fits the photo again, which also recentres
        // it. A step past 8 is ignored rather than shortened: from 1.0, eleven steps of 1.2 reach
        // about 7.43 and the twelfth, about 8.92, is refused.
        if (next < 1.0) {
            fit();
        } else if (next <= 8.0) {
            scale(factor, factor);
        }
        // The base handler is not called, since it would scroll the view; accepting the event
        // keeps it from reaching the widgets behind.
        event->accept();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QGraphicsView::resizeEvent(event);
        // A photo at its fitted size follows the new view size, while one the user has zoomed into
        // keeps its scale. The small tolerance absorbs rounding left by repeated multiplications.
        if (zoom() <= 1.0001)
            fit();
    }

private:
    double m_fitted = 0;
};

} // namespace

// The viewer and the message are two pages of one stack, with the viewer in front at first, so the
// box stays plain white until the load ends. The box size is given unscaled and scaled here.
PrepPhotoBox::PrepPhotoBox(const QString &url, QSizeF box, const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name + QStringLiteral("Box"));
    setFixedSize(p4vScaledPx(box.width()), p4vScaledPx(box.height()));
    m_stack = new QStackedLayout(this);
    // A QGraphicsView does not own its scene, so the box is made the parent and deletes it.
    auto *scene = new QGraphicsScene(this);
    m_viewer = new PhotoViewer(scene, this);
    m_viewer->setObjectName(name + QStringLiteral("Viewer"));
    m_stack->addWidget(m_viewer);
    m_message = p4vPlainLabel(QString(), 15, 500, p4vInk());
    m_message->setObjectName(name + QStringLiteral("Message"));
    m_message->setAlignment(Qt::AlignCenter);
    // The message page paints its own white background to match the viewer's, so switching pages
    // does not change the colour of the box.
    m_message->setAutoFillBackground(true);
    QPalette white = m_message->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_message->setPalette(white);
    m_stack->addWidget(m_message);

    const QString address = url.trimmed();
    if (address.isEmpty()) {
        showMessage(QStringLiteral("Photo introuvable."));
        return;
    }
    // Mouse events of a graphics view arrive at its viewport, so the filter for the double click
    // has to sit there and not on the viewer.
    m_viewer->viewport()->installEventFilter(this);
    // The load may finish after the dialog has been closed; the guarded pointer turns null when
    // the box is deleted and the callback then stops.
    QPointer<PrepPhotoBox> self(this);
    P4VImageLoader::shared().load(address, QSize(), this, [self](const P4VLoadedImage &loaded) {
        if (!self)
            return;
        if (!loaded.ok()) {
            self->showMessage(QStringLiteral("Impossible de charger la photo."));
            return;
        }
        // The scene owns the added item, and m_item only refers to it. If the layout gives the
        // viewer its size after this first fit, resizeEvent fits the photo again because the zoom
        // is still 1.
        self->m_item = self->m_viewer->scene()->addPixmap(QPixmap::fromImage(loaded.image));
        self->m_item->setTransformationMode(Qt::SmoothTransformation);
        static_cast<PhotoViewer *>(self->m_viewer)->fit();
    });
}

// Returns the text only while the message page is in front, so an empty result means that no
// message is being shown, not that the photo has loaded.
QString PrepPhotoBox::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

// Needs both conditions: the viewer is also in front while the photo is still loading, when m_item
// is null.
bool PrepPhotoBox::photoShown() const
{
    return m_item != nullptr && m_stack->currentWidget() == m_viewer;
}

void PrepPhotoBox::showMessage(const QString &text)
{
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
}

bool PrepPhotoBox::eventFilter(QObject *watched, QEvent *event)
{
    // A double click brings the photo back to its fitted size.
    if (watched == m_viewer->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        static_cast<PhotoViewer *>(m_viewer)->fit();
        // Consumes the double click so that the viewer does not also take it as the start of a
        // drag.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Works out its layout from the screen and, when known, the photo's natural size. It is a plain
// widget, not a WhiteSiteDialog, so it paints its own card, builds its own header and closes its
// route itself.
ReadyPhotoPreview::ReadyPhotoPreview(const QString &url, const QString &heading, std::optional<QSizeF> naturalSize,
                                     QSizeF screen, QWidget *parent)
    : QWidget(parent), m_url(url)
{
    setObjectName(QStringLiteral("readyPhotoPreview"));
    const kitchen::PhotoPreviewSizes sizes = kitchen::photoPreviewSizes(screen, naturalSize);
    m_photoSize = sizes.photo;
    setMaximumSize(p4vScaledPx(sizes.outerMax.width()), p4vScaledPx(sizes.outerMax.height()));
    // A phone-sized window shows it as a sheet from the bottom.
    if (p4vIsPhoneSize(screen))
        setProperty("p4vDialogPlacement", int(P4VDialogPlacement::bottomSheet));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p4vScaledMargins(16));
    column->setSpacing(p4vScaledPx(12));
    auto *header = new QWidget();
    header->setFixedWidth(p4vScaledPx(sizes.headerWidth));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    QLabel *title = p4vPlainLabel(QString::fromUtf16(u"Photo de sécurité ") + heading, 17, 600, p4vInk());
    title->setObjectName(QStringLiteral("readyPhotoTitle"));
    headerRow->addWidget(title, 1);
    auto *close = new SquareIconButton(kitchen::icons::closePreview, p4vFieldGrey(), p4vInk(), 36, [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
    });
    close->setAccessibleName(QStringLiteral("Fermer"));
    close->setToolTip(QStringLiteral("Fermer"));
    p4vSetDialogCloseAction(close);
    headerRow->addWidget(close);
    column->addWidget(header, 0, Qt::AlignHCenter);
    // m_photoSize is passed unscaled because PrepPhotoBox scales it; scaling here as well would
    // apply the factor twice.
    m_box = new PrepPhotoBox(m_url, m_photoSize, QStringLiteral("readyPhoto"));
    column->addWidget(m_box, 0, Qt::AlignHCenter);
}

void ReadyPhotoPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(16), p4vScaled(16));
}
