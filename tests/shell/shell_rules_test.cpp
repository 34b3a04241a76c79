// Business day, kitchen thresholds, the temperature timer, event steps and the lock rules.
#include <gtest/gtest.h>

#include "shell/shell_rules.h"

namespace {

// Builds the local times that the tests below pass to the shell's rules as the current time, as
// limits and as expected results. The rules take the current time as an argument, so the outcome
// does not depend on when the tests run. The tests share no state, can run in any order, and
// mostly probe values at a limit and just beside it.
QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

TEST(ShellBusinessDay, ServiceStart)
{
    const QDate day(2026, 3, 10);
    struct Case {
        const char *serviceTime;
        QDateTime expected;
    };
    // The parts are read one by one after trimming: an unreadable or missing hour counts as 4, an
    // unreadable or missing minute or second as 0. So "xx:15:05" gives 04:15:05 and "06:yy:10"
    // gives 06:00:10. An hour of 25 is not refused but runs over to 01:00 the next day.
    const Case cases[] = {
        {"04:00:00", at(2026, 3, 10, 4)},
        {"4", at(2026, 3, 10, 4)},
        {"", at(2026, 3, 10, 4)},
        {"  23:30 ", at(2026, 3, 10, 23, 30)},
        {"xx:15:05", at(2026, 3, 10, 4, 15, 5)},
        {"06:yy:10", at(2026, 3, 10, 6, 0, 10)},
        {"25:00:00", at(2026, 3, 11, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vServiceStartForDay(day, QString::fromLatin1(c.serviceTime)), c.expected) << c.serviceTime;
}

TEST(ShellBusinessDay, AnchorAndPeriod)
{
    const QString service = QStringLiteral("04:00:00");
    // A time before the service start belongs to the day before: 02:00 on the 10th counts for the
    // 9th, while 04:00 exactly opens the 10th.
    EXPECT_EQ(p4vServiceBusinessDayAnchor(at(2026, 3, 10, 2), service), QDate(2026, 3, 9));
    EXPECT_EQ(p4vServiceBusinessDayAnchor(at(2026, 3, 10, 4), service), QDate(2026, 3, 10));
    // One second before the start on 1 March, the step back crosses into February, which has 28
    // days in 2026.
    EXPECT_EQ(p4vServiceBusinessDayAnchor(at(2026, 3, 1, 3, 59, 59), service), QDate(2026, 2, 28));

    // Without stored limits the period is the current business day, from its service start to one
    // second before the next one.
    const P4VShellPeriod today = p4vShellPeriod(at(2026, 3, 10, 2), service, {}, {});
    EXPECT_EQ(today.start, at(2026, 3, 9, 4));
    EXPECT_EQ(today.end, at(2026, 3, 10, 3, 59, 59));
    EXPECT_EQ(today.endBusinessDay, QDate(2026, 3, 9));

    const P4VShellPeriod stored = p4vShellPeriod(at(2026, 3, 10, 12), service, QStringLiteral("2026-03-01 04:00:00"),
                                                 QStringLiteral("2026-03-08 03:59:59"));
    EXPECT_EQ(stored.start, at(2026, 3, 1, 4));
    EXPECT_EQ(stored.end, at(2026, 3, 8, 3, 59, 59));
    // 03:59:59 on the 8th lies before that day's service start, so the last business day covered
    // is the 7th.
    EXPECT_EQ(stored.endBusinessDay, QDate(2026, 3, 7));

    EXPECT_EQ(p4vEffectiveServiceTime(QStringLiteral(" 05:00:00 "), QStringLiteral("06:00:00")), "05:00:00");
    // Spaces alone count as not set and give way to the second value; with neither set, 04:00:00
    // applies.
    EXPECT_EQ(p4vEffectiveServiceTime(QStringLiteral("  "), QStringLiteral("06:00:00")), "06:00:00");
    EXPECT_EQ(p4vEffectiveServiceTime({}, {}), "04:00:00");
}

TEST(ShellRules, PrepThresholds)
{
    struct Case {
        long long normal, late;
        int warn, alert;
    };
    // A normal time of zero or less becomes 400. The alert must come after the warning, so it is
    // at least one second later: 300 against 400 gives 401, and 500 against 500 gives 501.
    const Case cases[] = {{0, 300, 400, 401}, {450, 600, 450, 600}, {-5, 0, 400, 401}, {500, 500, 500, 501}};
    for (const Case &c : cases) {
        const P4VPrepThresholds t = p4vPrepThresholds(c.normal, c.late);
        EXPECT_EQ(t.warnSeconds, c.warn) << c.normal << "/" << c.late;
        EXPECT_EQ(t.alertSeconds, c.alert) << c.normal << "/" << c.late;
    }
}

TEST(ShellRules, TemperatureRefreshDelay)
{
    // Zero or a negative time means there is nothing to wait for, so no timer is due.
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(0, 1000), std::nullopt);
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(-1, 1000), std::nullopt);
    // A time already past waits a fixed 30 s instead of firing at once, which would loop.
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(500, 1000), 30000);
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(1000, 1000), 250);
    // The delay is the time left plus 250 ms: 61000 - 1000 + 250 = 60250.
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(61000, 1000), 60250);
    // Forty days are 3,456,000,000 ms, more than an int holds, so the delay stops at the largest
    // int. The LL suffix keeps the product itself from overflowing.
    EXPECT_EQ(p4vTemperatureRefreshDelayMs(1000 + 40LL * 86400000, 1000), std::numeric_limits<int>::max());
}

TEST(ShellRules, RealtimeSteps)
{
    EXPECT_EQ(p4vRealtimeStepFor(QStringLiteral("ping")), P4VRealtimeStep::Ping);
    EXPECT_EQ(p4vRealtimeStepFor(QStringLiteral("orders_changed")), P4VRealtimeStep::Refresh);
    EXPECT_EQ(p4vRealtimeStepFor(QStringLiteral("snapshot")), P4VRealtimeStep::Refresh);
    // Names that carry no order change, the empty one included, lead to a pause and not to a
    // refresh.
    EXPECT_EQ(p4vRealtimeStepFor(QStringLiteral("hello")), P4VRealtimeStep::Pause);
    EXPECT_EQ(p4vRealtimeStepFor(QStringLiteral("message")), P4VRealtimeStep::Pause);
    EXPECT_EQ(p4vRealtimeStepFor(QString()), P4VRealtimeStep::Pause);
}

TEST(ShellLockRules, IdleDelayAndActivity)
{
    // Positive delays are held between 30 s and one day. Zero and negative values take the default
    // of 600 s, not the minimum.
    EXPECT_EQ(p4vClampIdleLockSeconds(10), 30);
    EXPECT_EQ(p4vClampIdleLockSeconds(0), 600);
    EXPECT_EQ(p4vClampIdleLockSeconds(-20), 600);
    EXPECT_EQ(p4vClampIdleLockSeconds(100000), 86400);
    EXPECT_EQ(p4vClampIdleLockSeconds(900), 900);

    const QDateTime t0 = at(2026, 3, 10, 12);
    // An invalid last time means no activity was counted yet, so the first one counts. After that
    // 250 ms must pass.
    EXPECT_TRUE(p4vPointerActivityCounts(QDateTime(), t0));
    EXPECT_FALSE(p4vPointerActivityCounts(t0, t0.addMSecs(249)));
    EXPECT_TRUE(p4vPointerActivityCounts(t0, t0.addMSecs(250)));

    // Reaching the delay exactly is enough: 600 s of 600 locks, 599 s does not.
    EXPECT_TRUE(p4vIdleDelayReached(t0, t0.addSecs(600), 600));
    EXPECT_FALSE(p4vIdleDelayReached(t0, t0.addSecs(599), 600));
    EXPECT_TRUE(p4vIdleDelayReached(t0, t0.addSecs(30), 10));
}

TEST(ShellLockRules, Keypad)
{
    EXPECT_EQ(p4vLockCodeAfterKey(QStringLiteral("12"), QStringLiteral("3")), QStringLiteral("123"));
    // No value means the key is ignored; six digits are already a full code.
    EXPECT_EQ(p4vLockCodeAfterKey(QStringLiteral("123456"), QStringLiteral("7")), std::nullopt);
    EXPECT_EQ(p4vLockCodeAfterKey(QStringLiteral("1"), QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(p4vLockCodeAfterKey(QStringLiteral("1"), QStringLiteral("12")), std::nullopt);
    // QChar::isDigit() would accept this Arabic-Indic three, but the keypad rule does not.
    EXPECT_EQ(p4vLockCodeAfterKey(QStringLiteral("1"), QString::fromUtf16(u"٣")), std::nullopt);

    // The code is text, so a leading zero counts as one of the six digits.
    EXPECT_TRUE(p4vIsCompleteUnlockCode(QStringLiteral("012345")));
    EXPECT_FALSE(p4vIsCompleteUnlockCode(QStringLiteral("01234")));
    EXPECT_FALSE(p4vIsCompleteUnlockCode(QStringLiteral("01234a")));
    EXPECT_FALSE(p4vIsCompleteUnlockCode(QStringLiteral("0123456")));
}
