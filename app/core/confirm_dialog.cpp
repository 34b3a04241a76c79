/*
 * Asks a yes-or-no question on a white rounded card and hands the answer back as an awaitable
 * bool. The buttons store nothing: a click looks up the route that holds the card and pops it with
 * false or true. p4vConfirm() awaits that value, and a dialog that ends without one counts as no.
 */
#include "core/confirm_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/theme.h"

P4VConfirmDialog::P4VConfirmDialog(const QString &title, const QString &cancelLabel, const QString &confirmLabel,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("p4vConfirmDialog"));
    p4vModalContent(this);
    auto *column = new QVBoxLayout(this);
    const int pad = p4vScaledPx(20);
    column->setContentsMargins(pad, pad, pad, p4vScaledPx(16));
    column->setSpacing(p4vScaledPx(20));
    QLabel *heading = p4vPlainLabel(title, 18, 500, p4vInk());
    heading->setWordWrap(true);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(10));
    row->addStretch(1);
    auto *cancel = new OutlineSiteBtn(cancelLabel, p4vInk(), [this] {
        // Looked up at the click, because the card is built before its route exists.
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop(QVariant(false));
    }, 15);
    SolidSiteBtn::Options confirm;
    confirm.label = confirmLabel;
    confirm.background = p4vDangerRed();
    confirm.fontSize = 15;
    confirm.onTap = [this] {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop(QVariant(true));
    };
    auto *yes = new SolidSiteBtn(confirm);
    // Enter clicks the second button, unless the first has focus and is clicked instead. Escape
    // clicks the first when a tap outside may not close the dialog.
    p4vSetDialogCloseAction(cancel);
    p4vSetDialogMainAction(yes);
    row->addWidget(cancel);
    row->addWidget(yes);
    column->addLayout(row);
}

QSize P4VConfirmDialog::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    // At least 340 logical pixels wide. The wrapped heading makes the height depend on the width,
    // so the route asks for it again at the final width.
    return {std::max(inner.width(), p4vScaledPx(340)), inner.height()};
}

void P4VConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p4vWhite());
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(16), p4vScaled(16));
}

QCoro::Task<bool> p4vConfirm(QWidget *context, QString title, QString cancelLabel, QString confirmLabel)
{
    P4VDialogBuilder builder = [title, cancelLabel, confirmLabel]() -> QWidget * {
        return new P4VConfirmDialog(title, cancelLabel, confirmLabel);
    };
    const std::optional<bool> answer = co_await p4vShowDialog<bool>(context, std::move(builder));
    co_return answer.value_or(false);
}
