/*
 * Builds the waiting and failed bodies as parentless widget trees and passes each through one
 * helper that centres it between two stretches. Neither function keeps a pointer to its result, so
 * the caller must place or delete the returned widget; deleting it takes the label, the button and
 * the click connection with it.
 */
#include "kitchen/kitchen_page_states.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/display_scale.h"
#include "core/theme.h"

namespace {

// The child arrives without a parent; adding it to the installed layout makes box its parent and
// owner.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

} // namespace

QWidget *kitchenLoadingBody(const QString &objectName)
{
    auto *ring = new P4VProgressRing();
    ring->setObjectName(objectName);
    return centred(ring);
}

QWidget *kitchenRetryBody(const QString &text, const QString &textName, std::function<void()> retry)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setSpacing(p4vScaledPx(10));
    QLabel *label = p4vPlainLabel(text, 15, 400, p4vTheme().onSurface, box);
    label->setObjectName(textName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    auto *button = new QPushButton(QString::fromUtf16(u"Réessayer"), box);
    button->setCursor(Qt::PointingHandCursor);
    // A copy: the retry may rebuild the page and delete this button.
    QObject::connect(button, &QPushButton::clicked, box, [retry] {
        // Calling an empty std::function throws, so without a retry a click does nothing.
        if (retry) {
            const std::function<void()> run = retry;
            run();
        }
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    return centred(box);
}
