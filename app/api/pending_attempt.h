#pragma once
// A shared attempt that later callers wait for instead of starting their own; it ends once,
// whether it succeeded or not.

#include <memory>

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

class P4VPendingAttempt : public QObject {
    Q_OBJECT
public:
    bool hasEnded() const { return m_ended; }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        Q_EMIT ended();
    }

    // Returns when the attempt has ended (at once when it already has).
    static QCoro::Task<> waitFor(std::shared_ptr<P4VPendingAttempt> attempt)
    {
        if (!attempt || attempt->hasEnded())
            co_return;
        co_await qCoro(attempt.get(), &P4VPendingAttempt::ended);
    }

Q_SIGNALS:
    void ended();

private:
    bool m_ended = false;
};
