#pragma once
// Waiting in a coroutine for one emission of a signal, with or without a time limit.
//
// Every connection of the wait has its receiver owned by the awaiting coroutine's frame, so an
// emission that comes after the wait ended, or after the frame is gone, reaches nothing. (The
// time-out form of QCoro 0.8's qCoro(object, signal, timeout) connects on the sender with a queued
// call that Qt 6.4 still delivers after its disconnect: a second emission, or one racing the time
// limit, then resumes a coroutine that has already finished.)

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace p4v::engine {

namespace detail {

template <typename... Args> struct SignalValue {
    using type = std::tuple<std::remove_cvref_t<Args>...>;
};
template <typename Arg> struct SignalValue<Arg> {
    using type = std::remove_cvref_t<Arg>;
};

template <typename Signal> struct SignalTraits;
template <typename Class, typename Result, typename... Args> struct SignalTraits<Result (Class::*)(Args...)> {
    using Value = typename SignalValue<Args...>::type;
};

} // namespace detail

// The awaiter: resumes with the signal's argument (a tuple for none or several), or with nothing
// when the limit passes or the sender is destroyed first. The coroutine is resumed from the event
// loop, never from inside the sender's emission.
template <typename Sender, typename Signal>
class SignalWait {
public:
    using Value = typename detail::SignalTraits<Signal>::Value;

    SignalWait(Sender *sender, Signal signal, std::optional<std::chrono::milliseconds> limit)
        : m_sender(sender), m_signal(signal), m_limit(limit)
    {
    }
    // Movable until awaited (g++ 12 moves the awaiter into the frame); the connections are made
    // in await_suspend, once it no longer moves.
    SignalWait(SignalWait &&) = default;
    SignalWait &operator=(SignalWait &&) = delete;

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_receiver = std::make_unique<QObject>();
        QObject::connect(m_sender.data(), m_signal, m_receiver.get(), [this](auto &&...args) {
            if (m_ended)
                return;
            m_value.emplace(std::forward<decltype(args)>(args)...);
            end();
        });
        QObject::connect(m_sender.data(), &QObject::destroyed, m_receiver.get(), [this] { end(); });
        if (m_limit) {
            m_timer = new QTimer(m_receiver.get());
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, m_receiver.get(), [this] { end(); });
            m_timer->start(std::max(*m_limit, std::chrono::milliseconds(0)));
        }
    }

    std::optional<Value> await_resume() { return std::move(m_value); }

private:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_timer)
            m_timer->stop();
        // Posted to the frame's receiver: dropped with it if the frame goes first.
        QMetaObject::invokeMethod(m_receiver.get(), [handle = m_handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_limit;
    std::coroutine_handle<> m_handle;
    std::optional<Value> m_value;
    bool m_ended = false;
    std::unique_ptr<QObject> m_receiver; // the context of every connection; the timer's parent
    QTimer *m_timer = nullptr;
};

// co_await waitForSignal(sender, &Sender::signal, limit): the argument, or nothing on time-out.
// Plain overloads, no defaulted argument: g++ 12 mishandles those inside co_await.
template <typename Sender, typename Signal>
SignalWait<Sender, Signal> waitForSignal(Sender *sender, Signal signal, std::chrono::milliseconds limit)
{
    return SignalWait<Sender, Signal>(sender, signal, limit);
}

// Without a limit: nothing only when the sender is destroyed before it emits.
template <typename Sender, typename Signal>
SignalWait<Sender, Signal> waitForSignal(Sender *sender, Signal signal)
{
    return SignalWait<Sender, Signal>(sender, signal, std::nullopt);
}

} // namespace p4v::engine
