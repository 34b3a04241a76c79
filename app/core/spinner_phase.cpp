/*
 * Runs a looping 0 to 1 animation that repaints its host widget at each step. The constructor,
 * setTurning and the host's show and hide events lead to sync, which alone starts and stops the
 * animation.
 */
#include "core/spinner_phase.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

P4VSpinnerPhase::P4VSpinnerPhase(QWidget *host, int periodMs, bool turning)
    : QObject(host), m_host(host), m_animation(new QVariantAnimation(this)), m_turning(turning)
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(periodMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toDouble();
        m_host->update();
    });
    // Show and hide events reach the host also when an ancestor is shown or hidden.
    host->installEventFilter(this);
    // Starts at once if the host is already visible; otherwise its Show event does it.
    sync();
}

void P4VSpinnerPhase::setTurning(bool turning)
{
    if (m_turning == turning)
        return;
    m_turning = turning;
    sync();
}

bool P4VSpinnerPhase::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

bool P4VSpinnerPhase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        sync();
    // The event is only observed, so the host still handles it.
    return QObject::eventFilter(watched, event);
}

void P4VSpinnerPhase::sync()
{
    const bool run = m_turning && m_host->isVisible();
    // A stopped animation restarts from 0, not from where it was hidden.
    if (run && !isRunning())
        m_animation->start();
    else if (!run && isRunning())
        m_animation->stop();
}
