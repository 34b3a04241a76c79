/*
 * Turns accepted kitchen replies into the new-order sound: a rule compares each reply with its
 * baseline, the page and the lock decide whether the result is heard, and a flag and a minimum
 * spacing hold back overlapping starts.
 */
#include "kitchen/preparation_sound.h"

#include "api/orders_result.h"
#include "kitchen/kitchen_sounds.h"
#include "shell/home_shell.h"

PreparationNewOrderSound::PreparationNewOrderSound(HomeShell &shell) : m_shell(&shell)
{
}

void PreparationNewOrderSound::handlePreparationSound(const P4VOrdersResult &answer)
{
    if (!m_shell)
        return;
    // Another zone than the stored reply's: this reply only sets a new baseline.
    if (answer.preparationZoneId != m_shell->liveData().preparationZoneId())
        m_rule.unprime();
    // Runs before the page and lock checks, so the rule also takes in replies that stay silent.
    const bool fresh = m_rule.handle(answer.orders, answer.preparationChanges);
    if (fresh && m_shell->page() == 5 && !m_shell->locked())
        playPrepareNewOrderSound();
}

QCoro::Task<> PreparationNewOrderSound::playPrepareNewOrderSound()
{
    if (m_playing)
        co_return;
    const QDateTime started = now();
    if (!kitchen::soundSpacingAllows(m_lastPrepareSoundAt, started))
        co_return;
    // Flag and time are set before the wait, so a call made meanwhile already sees them.
    m_playing = true;
    m_lastPrepareSoundAt = started;
    QPointer<PreparationNewOrderSound> self(this);
    p4v::engine::BinaryMessenger *audio = HomeShell::hostMessenger();
    QString method = QStringLiteral("playPrepareSound");
    co_await p4vPlayKitchenSound(audio, std::move(method));
    if (self)
        m_playing = false;
}
