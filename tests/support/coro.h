#pragma once
// Runs a coroutine to completion on the test's event loop.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace p4v::test {

// Holds the coroutines that await it until the test opens it: a keyring or a load that answers
// late. Once open, later waits pass at once.
class Gate {
public:
    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{this}; }
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
            handle.resume();
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// Drives the event loop until the task finishes (or timeoutMs elapses, which fails the test by
// throwing). Exceptions thrown by the task are rethrown here.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto wrapper = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if (!finished)
        throw std::runtime_error("task did not finish in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace p4v::test
