#pragma once
// Runs a coroutine to completion on the test's event loop.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <type_traits>

namespace p4v::test {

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
