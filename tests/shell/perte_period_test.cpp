// The losses period of the shell at a fixed now: the days asked, the preset a reply's days stand
// for, the label, the dialog's starting choice, and the loads over them.
#include <gtest/gtest.h>

#include "api/mobile_api_client.h"
#include "shell/live_data.h"
#include "shell/perte_period.h"
#include "shell/period_panel.h"
#include "support/coro.h"

namespace {

QDate day(int y, int m, int d)
{
    return QDate(y, m, d);
}

QDateTime at(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

TEST(PertePeriod, DaysAskedFollowThePresetAndTheClock)
{
    const struct {
        QDateTime now;
        QString preset, start, end;
        QString expected;
    } cases[] = {
        // Before the service start the business day is the day before.
        {at(2024, 3, 10, 2), "today", "", "", "2024-03-09|2024-03-09"},
        {at(2024, 3, 10, 2), "", "", "", "2024-03-09|2024-03-09"},
        {at(2024, 3, 10, 12), " LAST7 ", "2020-01-01", "2020-01-02", "2024-03-04|2024-03-10"},
        {at(2023, 3, 10, 12), "last30", "", "", "2023-02-09|2023-03-10"},
        {at(2024, 3, 10, 12), "last30", "", "", "2024-02-10|2024-03-10"},
        // Custom days in the wrong order are sent in order; a day that does not read is the anchor.
        {at(2024, 3, 20, 12), "custom", "2024-03-12", "2024-03-05", "2024-03-05|2024-03-12"},
        {at(2024, 3, 20, 12), "custom", "12/03/2024", "2024-03-25", "2024-03-20|2024-03-25"},
        {at(2024, 3, 20, 12), "custom", "", "", "2024-03-20|2024-03-20"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString() + " " + c.preset.toStdString());
        const QDate anchor = p4vPerteBusinessDayAnchor(c.now, QString(), QString());
        const P4VPerteRange range = p4vPerteAppliedRange(anchor, c.preset, c.start, c.end);
        EXPECT_EQ(range.startYmd + QLatin1Char('|') + range.endYmd, c.expected);
    }
    // The losses' own service time first, then the shell's.
    EXPECT_EQ(p4vPerteBusinessDayAnchor(at(2024, 3, 10, 5, 30), QStringLiteral(" 06:00 "), QStringLiteral("04:00:00")),
              day(2024, 3, 9));
    EXPECT_EQ(p4vPerteBusinessDayAnchor(at(2024, 3, 10, 5, 30), QStringLiteral(" "), QStringLiteral("06:00:00")),
              day(2024, 3, 9));
}

TEST(PertePeriod, PresetsLabelsAndDays)
{
    EXPECT_EQ(p4vPertePresetFromDates(day(2024, 3, 10), day(2024, 3, 4), day(2024, 3, 10)), QStringLiteral("last7"));
    EXPECT_EQ(p4vPertePresetFromDates(day(2024, 3, 11), day(2024, 3, 4), day(2024, 3, 10)), QStringLiteral("custom"));
    EXPECT_EQ(p4vPertePresetFromDates(day(2024, 3, 10), day(2024, 3, 10), day(2024, 3, 10)), QStringLiteral("today"));
    EXPECT_EQ(p4vPertePresetFromDates(day(2024, 3, 10), day(2024, 2, 10), day(2024, 3, 10)), QStringLiteral("last30"));
    EXPECT_EQ(p4vPertePresetFromDates(day(2024, 3, 10), day(2024, 3, 5), day(2024, 3, 10)), QStringLiteral("custom"));

    const struct {
        QString selected, preset, start, end, expected;
    } labels[] = {
        {" Semaine 10 ", "last7", "", "", "Semaine 10"}, // the reply's label first
        {"", "custom", "2024-03-05", "2024-03-12", "05/03/2024 → 12/03/2024"},
        {"", " Last30 ", "2024-03-05", "2024-03-12", "30 derniers jours"},
        {"", "today", "", "", "Aujourd’hui"},
        {"", "last7", "", "", "7 derniers jours"},
        {"", "custom", "2024-03-05", "", "Aujourd’hui"},
    };
    for (const auto &c : labels)
        EXPECT_EQ(p4vPertePeriodLabel(c.selected, c.preset, c.start, c.end), c.expected) << c.expected.toStdString();

    // Days: trimmed, exactly four, two and two digits; out-of-range parts carry over.
    EXPECT_EQ(p4vPerteParseYmd(QStringLiteral(" 2024-03-05 ")), day(2024, 3, 5));
    EXPECT_EQ(p4vPerteParseYmd(QStringLiteral("2024-02-30")), day(2024, 3, 1));
    EXPECT_EQ(p4vPerteParseYmd(QStringLiteral("2024-13-01")), day(2025, 1, 1));
    EXPECT_EQ(p4vPerteParseYmd(QStringLiteral("2024-03-00")), day(2024, 2, 29));
    EXPECT_FALSE(p4vPerteParseYmd(QStringLiteral("2024-3-5")));
    EXPECT_FALSE(p4vPerteParseYmd(QStringLiteral("2024-03-05T00:00")));
    EXPECT_EQ(p4vPerteToYmd(day(2024, 3, 5)), QStringLiteral("2024-03-05"));
}

TEST(PertePeriod, TheDialogOpensOnThePresetTheStoredDaysStandFor)
{
    const QDate anchor = day(2024, 3, 10);
    // Stored days of the last seven days reopen as "7 jours", even under another stored preset.
    EXPECT_EQ(p4vPerteDialogSelection(anchor, QStringLiteral("custom"), QStringLiteral("2024-03-04"),
                                      QStringLiteral("2024-03-10")),
              (P4VPeriodSelection{day(2024, 3, 4), day(2024, 3, 10), QStringLiteral("last7")}));
    EXPECT_EQ(p4vPerteDialogSelection(anchor, QStringLiteral("last30"), QString(), QString()),
              (P4VPeriodSelection{day(2024, 2, 10), anchor, QStringLiteral("last30")}));
    EXPECT_EQ(p4vPerteDialogSelection(anchor, QString(), QString(), QString()),
              (P4VPeriodSelection{anchor, anchor, QStringLiteral("today")}));
    EXPECT_EQ(p4vPerteDialogSelection(anchor, QStringLiteral("custom"), QStringLiteral("2024-03-12"),
                                      QStringLiteral("2024-03-05")),
              (P4VPeriodSelection{day(2024, 3, 5), day(2024, 3, 12), QStringLiteral("custom")}));
    EXPECT_EQ(p4vPerteDialogSelection(anchor, QStringLiteral("other"), QStringLiteral("x"), QString()),
              (P4VPeriodSelection{anchor, anchor, QStringLiteral("custom")}));
    EXPECT_EQ(p4vPerteAppliedPreset(QStringLiteral("last7")), QStringLiteral("last7"));
    EXPECT_EQ(p4vPerteAppliedPreset(QStringLiteral("other")), QStringLiteral("custom"));
    // The picker opens within its days, whatever day the server stored.
    EXPECT_EQ(p4vPeriodPickerInitialDay(day(2019, 12, 31)), day(2020, 1, 1));
    EXPECT_EQ(p4vPeriodPickerInitialDay(day(2101, 1, 1)), day(2100, 12, 31));
    EXPECT_EQ(p4vPeriodPickerInitialDay(QDate()), day(2020, 1, 1));
    EXPECT_EQ(p4vPeriodPickerInitialDay(day(2024, 3, 5)), day(2024, 3, 5));
}

namespace {

struct PerteLoads {
    QStringList asked;
    P4VPerteResult reply;
    bool fail = false;
    int errorsSeenAtStart = -1;
    P4VShellLiveData *data = nullptr;

    P4VShellDataSource source()
    {
        P4VShellDataSource s;
        s.fetchPerte = [this](QString start, QString end) -> QCoro::Task<P4VPerteResult> {
            asked << start + QLatin1Char('|') + end;
            if (data)
                errorsSeenAtStart = data->perteError().isEmpty() ? 0 : 1;
            if (fail)
                throw P4VApiException(QStringLiteral("Serveur indisponible"));
            // A copy: co_return of a member moves from it.
            P4VPerteResult answer = reply;
            co_return answer;
        };
        return s;
    }
};

} // namespace

TEST(PertePeriod, LoadsAskTheAppliedDaysAndReadThePresetFromTheReply)
{
    PerteLoads loads;
    P4VShellLiveData data(nullptr, loads.source());
    loads.data = &data;
    data.nowMs = [] { return at(2024, 3, 10, 2).toMSecsSinceEpoch(); };

    // At start: today's business day twice (9 March before 04:00 on the 10th).
    loads.reply.serviceTime = QStringLiteral("04:00:00");
    loads.reply.period.start = QStringLiteral("2024-03-03");
    loads.reply.period.end = QStringLiteral("2024-03-09");
    p4v::test::runTask(data.refreshPerte(true));
    EXPECT_EQ(loads.asked, QStringList{QStringLiteral("2024-03-09|2024-03-09")});
    // The reply's days are the last seven days: the shell now holds that preset and label.
    EXPECT_EQ(data.pertePreset(), QStringLiteral("last7"));
    EXPECT_EQ(data.pertePeriodLabel(), QStringLiteral("7 derniers jours"));
    EXPECT_EQ(data.perteStartYmd(), QStringLiteral("2024-03-03"));

    // The same reply read a day later is a custom range; the reply's own label wins.
    data.nowMs = [] { return at(2024, 3, 11, 12).toMSecsSinceEpoch(); };
    loads.reply.period.selectedLabel = QStringLiteral("Du 03/03 au 09/03");
    p4v::test::runTask(data.refreshPerte(true));
    EXPECT_EQ(loads.asked.last(), QStringLiteral("2024-03-05|2024-03-11")); // "last7" follows the clock
    EXPECT_EQ(data.pertePreset(), QStringLiteral("custom"));
    EXPECT_EQ(data.pertePeriodLabel(), QStringLiteral("Du 03/03 au 09/03"));

    // A visible load clears the error before it asks; a failing silent one with losses shown
    // leaves the page as it was.
    loads.fail = true;
    p4v::test::runTask(data.refreshPerte(false));
    EXPECT_EQ(data.perteError(), QStringLiteral("Serveur indisponible"));
    const int revision = data.revisions().losses;
    p4v::test::runTask(data.refreshPerte(true));
    EXPECT_EQ(data.perteError(), QStringLiteral("Serveur indisponible"));
    EXPECT_EQ(data.revisions().losses, revision);
    loads.fail = false;
    p4v::test::runTask(data.refreshPerte(false));
    EXPECT_EQ(loads.errorsSeenAtStart, 0);
    EXPECT_TRUE(data.perteError().isEmpty());
    EXPECT_TRUE(data.perte().has_value());
}
