#pragma once
// What the checkout and its neighbours share: the window-filling page the wizard, the ticket scan,
// the full-screen customer form and the table choice are shown in, and the id that makes a
// new-order request safe to send twice.

#include <functional>
#include <optional>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include "core/dialogs.h"

// The page builder's content over the whole window, opened and closed without transition, on the
// theme's surface colour. Completes with the value the page's route is closed with (none when it
// closes without one, or when there is no window to show it in).
QCoro::Task<std::optional<QVariant>> p4vShowCheckoutFullscreen(QWidget *context, P4VDialogBuilder builder);

// The same, the value read as T.
template <typename T>
QCoro::Task<std::optional<T>> p4vShowCheckoutFullscreenAs(QWidget *context, P4VDialogBuilder builder)
{
    QCoro::Task<std::optional<QVariant>> shown = p4vShowCheckoutFullscreen(context, std::move(builder));
    const std::optional<QVariant> value = co_await shown;
    if (!value)
        co_return std::nullopt;
    std::optional<T> result = p4vVariantResult<T>(*value);
    co_return result;
}

// 32 lower-case hexadecimal digits from the system's secure random source.
QString p4vCheckoutRequestId();
// The bytes as two lower-case hexadecimal digits each, joined.
QString p4vLowerHex(const QByteArray &bytes);

// The surface the full-screen page is drawn on: the theme's surface colour, which follows a theme
// change over 200 ms.
class CheckoutFullscreenSurface : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutFullscreenSurface(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QColor surfaceColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    QColor m_color;
};
