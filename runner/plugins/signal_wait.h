#pragma once
// Waiting in a coroutine for an object that may be destroyed before it answers.

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace p4v::runner {

class Latch : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Resumes after `signal` of `sender` or when `sender` is destroyed, whichever comes first.
template <typename Sender, typename Signal>
QCoro::Task<> waitForSignalOrDestroyed(Sender *sender, Signal signal)
{
    Latch latch;
    QObject::connect(sender, signal, &latch, &Latch::open);
    QObject::connect(sender, &QObject::destroyed, &latch, &Latch::open);
    co_await qCoro(&latch, &Latch::opened);
}

} // namespace p4v::runner
