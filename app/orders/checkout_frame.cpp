/*
 * Puts a caller-built widget on a painted surface, opens that surface as a dialog route with
 * dimming, blur and motion switched off, and suspends until the route delivers its result. The
 * surface paints a single stored colour, which a theme change animates instead of replacing at
 * once. Separately, the request id is made by turning 16 random bytes into text through the hex
 * helper.
 */
#include "orders/checkout_frame.h"

#include <sodium.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/theme.h"

CheckoutFullscreenSurface::CheckoutFullscreenSurface(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content), m_color(p4vTheme().surface)
{
    setProperty("p4vDialogPlacement", int(P4VDialogPlacement::fill));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(200);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_color = value.value<QColor>();
        update();
    });
    // The fade starts from m_color, the shade on screen now, not from the old theme's colour. A
    // second theme change halfway through a fade therefore continues smoothly instead of jumping
    // back.
    p4vOnThemeChanged(this, [this, fade] {
        // The page takes the theme it is drawn in; its surface eases to the new colour.
        setPalette(p4vTheme().palette());
        fade->stop();
        fade->setStartValue(m_color);
        fade->setEndValue(p4vTheme().surface);
        fade->start();
    });
}

void CheckoutFullscreenSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

QCoro::Task<std::optional<QVariant>> p4vShowCheckoutFullscreen(QWidget *context, P4VDialogBuilder builder)
{
    // Without a window or a builder the task ends here, before builder() has created a widget.
    QWidget *window = context ? context->window() : nullptr;
    if (!window || !builder)
        co_return std::nullopt;
    P4VDialogRoute::Options options;
    options.barrierDismissible = false;
    options.blurSigma = 0;
    options.overlayColor = Qt::transparent;
    options.transitionMs = 0;
    options.scaleIn = false;
    auto *surface = new CheckoutFullscreenSurface(builder());
    auto *route = new P4VDialogRoute(window, surface, options);
    // The route gives its content the dialogs' light look; this page keeps the opener's theme.
    surface->setPalette(p4vTheme().palette());
    const QVariant value = co_await p4vRouteResult(route);
    if (!value.isValid())
        co_return std::nullopt;
    std::optional<QVariant> result = value;
    co_return result;
}

QString p4vLowerHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString p4vCheckoutRequestId()
{
    // The bytes may start uninitialised because both branches fill all 16; the fallback writes 16
    // / 4 = 4 quint32 values.
    QByteArray bytes(16, Qt::Uninitialized);
    // sodium_init() returns 1 when the library is already initialised, so >= 0 accepts repeated
    // calls and only -1 takes the fallback.
    if (sodium_init() >= 0) {
        randombytes_buf(bytes.data(), size_t(bytes.size()));
    } else {
        // The system's own secure source, should the library not start.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    }
    return p4vLowerHex(bytes);
}
