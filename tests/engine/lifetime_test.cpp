// The signal-or-time-out wait: one resumption whatever arrives after it, nothing on time-out or
// when the sender goes. Run under AddressSanitizer in CI.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "engine/signal_wait.h"
#include "support/coro.h"

using namespace std::chrono_literals;
using p4v::engine::waitForSignal;
using p4v::test::runTask;

namespace {

// A sender with public signals of one, two and no arguments.
using Emitter = QSlider;

// Counts how often the awaiting coroutine ran on after its wait.
template <typename Wait> QCoro::Task<std::optional<typename Wait::Value>> awaitCounted(Wait wait, int *resumed)
{
    auto result = co_await std::move(wait);
    ++*resumed;
    co_return result;
}

TEST(SignalWaitLifetime, TwoEmissionsBeforeTheLoopRunsResumeOnceWithTheFirst)
{
    Emitter emitter;
    int resumed = 0;
    auto waiting = awaitCounted(waitForSignal(&emitter, &Emitter::valueChanged, 1000ms), &resumed);
    Q_EMIT emitter.valueChanged(1);
    Q_EMIT emitter.valueChanged(2);
    EXPECT_EQ(resumed, 0); // resumed from the event loop, not inside the emission
    EXPECT_EQ(runTask(std::move(waiting)), 1);
    Q_EMIT emitter.valueChanged(3);
    QTest::qWait(20);
    EXPECT_EQ(resumed, 1);
}

TEST(SignalWaitLifetime, EmissionRacingTheLimitResumesOnce)
{
    Emitter emitter;
    int resumed = 0;
    QTimer beat;
    beat.setSingleShot(true);
    QObject::connect(&beat, &QTimer::timeout, &emitter, [&] { Q_EMIT emitter.valueChanged(7); });
    beat.start(30ms);
    auto waiting = awaitCounted(waitForSignal(&emitter, &Emitter::valueChanged, 50ms), &resumed);
    QThread::msleep(80); // both fall due in the same pass, the emission first
    EXPECT_EQ(runTask(std::move(waiting)), 7);
    QTest::qWait(20);
    EXPECT_EQ(resumed, 1);
}

TEST(SignalWaitLifetime, LimitSenderGoneAndNoSender)
{
    {
        Emitter emitter;
        int resumed = 0;
        auto waiting = awaitCounted(waitForSignal(&emitter, &Emitter::valueChanged, 20ms), &resumed);
        EXPECT_EQ(runTask(std::move(waiting)), std::nullopt);
        Q_EMIT emitter.valueChanged(1); // after the limit: reaches nothing
        QTest::qWait(20);
        EXPECT_EQ(resumed, 1);
    }
    {
        auto emitter = std::make_unique<Emitter>();
        int resumed = 0;
        auto waiting = awaitCounted(waitForSignal(emitter.get(), &Emitter::valueChanged), &resumed);
        emitter.reset();
        EXPECT_EQ(runTask(std::move(waiting), 1000), std::nullopt);
        EXPECT_EQ(resumed, 1);
    }
    {
        QPointer<Emitter> gone;
        int resumed = 0;
        EXPECT_EQ(runTask(awaitCounted(waitForSignal(gone.data(), &Emitter::valueChanged), &resumed)), std::nullopt);
    }
}

TEST(SignalWaitLifetime, ArgumentsOfTheSignal)
{
    Emitter emitter;
    int resumed = 0;
    auto both = awaitCounted(waitForSignal(&emitter, &Emitter::rangeChanged, 1000ms), &resumed);
    Q_EMIT emitter.rangeChanged(4, 9);
    EXPECT_EQ(runTask(std::move(both)), std::make_tuple(4, 9));
    auto none = awaitCounted(waitForSignal(&emitter, &Emitter::sliderPressed, 1000ms), &resumed);
    Q_EMIT emitter.sliderPressed();
    EXPECT_TRUE(runTask(std::move(none)).has_value());
    // A private signal (the argument list ends with Qt's private tag).
    auto named = awaitCounted(waitForSignal(&emitter, &QObject::objectNameChanged, 1000ms), &resumed);
    emitter.setObjectName(QStringLiteral("curseur"));
    EXPECT_EQ(std::get<0>(runTask(std::move(named)).value()), QStringLiteral("curseur"));
    // A signal that ends its sender's life can be awaited too.
    auto doomed = std::make_unique<Emitter>();
    auto destroyed = awaitCounted(waitForSignal(doomed.get(), &QObject::destroyed), &resumed);
    doomed.reset();
    runTask(std::move(destroyed), 1000);
    EXPECT_EQ(resumed, 4);
}

} // namespace
