// The time clock's rules: states and rows read from loose answers, the employee list, the texts
// the page derives, the QR state, the code form and the receipt.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/readers.h"
#include "timeclock/pointage_rules.h"

namespace json = boost::json;

namespace {

// Checks the rules as plain functions, without a server or a widget: JSON answers or employee
// values go in, and the returned values are compared. Several tests walk a table of cases and
// print the input of the one that fails. The answers are deliberately loose, with numbers or
// strings for flags, stray blanks and missing fields, to fix what each reader accepts. Text that
// is not valid JSON, or not an object, makes the helper here throw, which fails the test.
json::object parse(const char *text)
{
    return json::parse(text).as_object();
}

// The id and the name are required since employees are compared by them; a picture or initials
// left out stay empty, which selects the fallback rules.
P4VDashboardPointageUser user(std::int64_t id, const QString &name, const QString &imageUrl = {},
                              const QString &initials = {})
{
    P4VDashboardPointageUser u;
    u.id = id;
    u.name = name;
    u.imageUrl = imageUrl;
    u.initials = initials;
    return u;
}

TEST(PointageRules, UserStateFromAnswers)
{
    // An explicit no_work_today wins, even beside running. When it is missing or unreadable, it is
    // derived: false if the employee is running or worked today, true otherwise. So "x" with
    // worked_today "1" gives false, and an empty answer gives true.
    struct Case {
        const char *state;
        bool running;
        bool noWorkToday;
        const char *startHm;
    } cases[] = {
        {R"({})", false, true, ""},                                            // no state: not working, not today
        {R"({"running":true})", true, false, ""},                              // running: worked today
        {R"({"worked_today":true})", false, false, ""},                        // finished earlier
        {R"({"worked_today":"1","no_work_today":"x"})", false, false, ""},     // unreadable flag: the fallback
        {R"({"running":1,"no_work_today":true,"start_hm":" 08:02 "})", true, true, "08:02"},
        {R"({"running":"yes","worked_today":false,"no_work_today":0})", true, false, ""},
    };
    for (const Case &c : cases) {
        const PointageUserState state = PointageUserState::fromApi(parse(c.state));
        EXPECT_EQ(state.running, c.running) << c.state;
        EXPECT_EQ(state.noWorkToday, c.noWorkToday) << c.state;
        // The start time is trimmed: " 08:02 " is read as 08:02, and a missing one is empty.
        EXPECT_EQ(state.startHm, QString::fromUtf8(c.startHm)) << c.state;
    }
}

TEST(PointageRules, HistoryRowAndDashboardState)
{
    const PointageHistoryRow row = PointageHistoryRow::fromApi(
        parse(R"({"date":"02/05/2024","start_hm":"08:00","end_hm":null,"duration_hms":"01:00:00","running":"1",
                  "duration_seconds":3600.7})"));
    EXPECT_EQ(row.date, QStringLiteral("02/05/2024"));
    // A null end time becomes an empty string, as for a shift still running.
    EXPECT_EQ(row.endHm, QString());
    EXPECT_TRUE(row.running);
    // Fractions of a second are cut off, not rounded: 3600.7 gives 3600.
    EXPECT_EQ(row.durationSeconds, 3600);

    P4VDashboardPointageUser dashboard = user(4, QStringLiteral("Inès"));
    dashboard.running = true;
    dashboard.noWorkToday = false;
    dashboard.startHm = QStringLiteral("09:10");
    dashboard.lastEndHm = QStringLiteral("08:00");
    const PointageUserState state = PointageUserState::fromDashboard(dashboard);
    // The dashboard's lastEndHm fills the state's end time, the last of the four values compared.
    EXPECT_EQ(state, (PointageUserState{true, false, QStringLiteral("09:10"), QStringLiteral("08:00")}));
}

TEST(PointageRules, EmployeesAreNormalisedAndComparedByIdNameAndPicture)
{
    // Ids of zero or below are dropped first to last, and then a repeated id: 0, 3, -2, 5, 3
    // leaves 3 and 5, in their original order.
    const QList<P4VDashboardPointageUser> raw{user(0, QStringLiteral("Zéro")), user(3, QStringLiteral("Inès")),
                                              user(-2, QStringLiteral("Négatif")), user(5, QStringLiteral("Lucas")),
                                              user(3, QStringLiteral("Doublon"))};
    const QList<P4VDashboardPointageUser> shown = timeclock::normalizedUsersFrom(raw);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].name, QStringLiteral("Inès")); // the first of one id wins
    EXPECT_EQ(shown[1].id, 5);

    // Hours and running state play no part in the comparison, and neither does a duplicate that
    // normalising removes, so these two lists count as the same.
    QList<P4VDashboardPointageUser> hours = raw;
    hours[1].running = true;
    hours[1].startHm = QStringLiteral("08:00");
    hours[4].name = QStringLiteral("Autre doublon"); // a dropped duplicate
    EXPECT_TRUE(timeclock::sameUsers(raw, hours));
    QList<P4VDashboardPointageUser> renamed = raw;
    renamed[3].name = QStringLiteral("Lucas B.");
    EXPECT_FALSE(timeclock::sameUsers(raw, renamed));
    QList<P4VDashboardPointageUser> pictured = raw;
    pictured[1].imageUrl = QStringLiteral("/a.png");
    EXPECT_FALSE(timeclock::sameUsers(raw, pictured));
    // The first two entries have ids 0 and 3, so one employee is left after normalising, against
    // two in the full list.
    EXPECT_FALSE(timeclock::sameUsers(raw, raw.mid(0, 2)));
}

TEST(PointageRules, PeriodDaysAndServiceTime)
{
    EXPECT_EQ(timeclock::rangeYmd(QStringLiteral("2024-05-01 04:00:00"), QStringLiteral("2024-05-07 00:00:00")),
              std::make_pair(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-07")));
    // Both ends must carry a date and a time; when one does not, the pair comes back empty, not
    // half filled.
    EXPECT_EQ(timeclock::rangeYmd(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-07 00:00:00")),
              std::make_pair(QString(), QString()));
    EXPECT_EQ(timeclock::rangeYmd(QStringLiteral("2024-05-01 04:00:00"), QString()), std::make_pair(QString(), QString()));
    // Years below 1000 are padded to four digits, which keeps the text in its fixed ten-character
    // form.
    EXPECT_EQ(toYmd(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
    // A blank setting falls back to four in the morning; one that is given is only trimmed.
    EXPECT_EQ(timeclock::serviceTime(QStringLiteral("  ")), QStringLiteral("04:00:00"));
    EXPECT_EQ(timeclock::serviceTime(QStringLiteral(" 05:30:00 ")), QStringLiteral("05:30:00"));
}

TEST(PointageRules, SubtitlesTotalsAndCells)
{
    EXPECT_EQ(timeclock::stateSubtitle({true, false, QStringLiteral("08:02"), {}}), QString::fromUtf16(u"a commencé à 08:02"));
    EXPECT_EQ(timeclock::stateSubtitle({true, false, QStringLiteral(" "), {}}), QString::fromUtf16(u"a commencé à --h--"));
    // Having no work today takes precedence over an end time, so the 17:00 here is not mentioned.
    EXPECT_EQ(timeclock::stateSubtitle({false, true, {}, QStringLiteral("17:00")}),
              QStringLiteral("n'a pas travaillé aujourd'hui"));
    EXPECT_EQ(timeclock::stateSubtitle({false, false, {}, QStringLiteral("17:00")}), QString::fromUtf16(u"a terminé à 17:00"));
    EXPECT_EQ(timeclock::stateSubtitle({false, false, {}, {}}), QString::fromUtf16(u"a terminé à --h--"));

    // Minutes are cut off, not rounded, and hours do not wrap at a day: 26100 s is 7 × 3600 + 900,
    // so 07h15; 3599 s stays 00h59; 360000 s gives 100h00.
    struct Total {
        std::int64_t seconds;
        const char *text;
    } totals[] = {{0, "00h00"}, {59, "00h00"}, {26100, "07h15"}, {360000, "100h00"}, {3599, "00h59"}};
    for (const Total &t : totals)
        EXPECT_EQ(timeclock::totalLabel(t.seconds), QString::fromLatin1(t.text)) << t.seconds;

    EXPECT_EQ(timeclock::historyCellText(QStringLiteral("  ")), QStringLiteral("--"));
    EXPECT_EQ(timeclock::historyCellText(QStringLiteral("08:00")), QStringLiteral("08:00"));
}

TEST(PointageRules, AvatarInitialsAndPicture)
{
    // Takes the first character of the first and last words, in upper case: "ab cd ef" gives AE. A
    // last word starting with # adds nothing, and a blank name gives U. Initials already supplied
    // are returned untouched, blanks included, unless they are entirely blank. The letter outside
    // the basic plane checks that a surrogate pair is not split.
    struct Case {
        const char16_t *name;
        const char16_t *initials;
        const char16_t *expected;
    } cases[] = {
        {u"ab cd ef", u"", u"AE"},  {u"ab #2", u"", u"A"},       {u"  ", u"", u"U"},
        {u"élodie", u"", u"É"},     {u"x y", u" zz ", u" zz "},  {u"\U0001D4D0bc d", u"", u"\U0001D4D0D"},
        {u" jean\tpaul ", u"  ", u"JP"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timeclock::avatarInitials(user(1, QString::fromUtf16(c.name), {}, QString::fromUtf16(c.initials))),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.name).toStdString();
    }
    // The generic picture is recognised after trimming, both as a bare path and within a full
    // address on another host.
    EXPECT_EQ(timeclock::avatarPictureUrl(user(1, {}, QStringLiteral(" /shared_restaurants/images/product.png "))), QString());
    EXPECT_EQ(timeclock::avatarPictureUrl(user(1, {}, QStringLiteral("https://cdn.test/shared_restaurants/images/product.png"))),
              QString());
    EXPECT_EQ(timeclock::avatarPictureUrl(user(1, {}, QStringLiteral(" /avatars/a.png "))), QStringLiteral("/avatars/a.png"));
    EXPECT_EQ(timeclock::avatarPictureUrl(user(1, {}, QString())), QString());
}

TEST(PointageRules, QrStateTakesOnlyExactBooleans)
{
    // Permissions need the JSON value true; 1, "1" and "true" all read as false. The mode must be
    // exactly "qr", so "QR" and " qr" give the same first value as no mode at all.
    struct Case {
        const char *answer;
        PointageQrState expected;
    } cases[] = {
        {R"({})", {true, false, false, false}},
        {R"({"mode":"qr","can_scan":true,"can_manage_device":true,"device_authorized":true})", {false, true, true, true}},
        {R"({"mode":"QR","can_scan":"true","can_manage_device":1,"device_authorized":"1"})", {true, false, false, false}},
        {R"({"mode":" qr","can_scan":1})", {true, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PointageQrState::fromApi(parse(c.answer)), c.expected) << c.answer;
}

TEST(PointageRules, CodeForm)
{
    const QString digits48 = QStringLiteral("0123456789abcdef").repeated(3);
    // The whole text must match: one digit too few or too many, a leading blank or a trailing
    // newline is refused. The newline matters because a pattern ending in $ can accept one.
    struct Case {
        QString text;
        bool valid;
    } cases[] = {
        {QStringLiteral("P4VP1-") + digits48, true},
        {QStringLiteral("P4VP1-") + digits48.toUpper(), false},
        {QStringLiteral("P4VP1-") + digits48.left(47), false},
        {QStringLiteral("P4VP1-") + digits48 + u'a', false},
        {QStringLiteral("P4VP2-") + digits48, false},
        {QStringLiteral("P4VP1-") + digits48 + u'\n', false},
        {QStringLiteral(" P4VP1-") + digits48, false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPointageCode(c.text), c.valid) << c.text.toStdString();
}

TEST(PointageRules, Receipts)
{
    // A blank name is left out together with its separator. An action other than exactly "start"
    // reads as a departure, so "START" gives "Départ".
    struct Case {
        const char *answer;
        const char16_t *text;
    } cases[] = {
        {R"({"employee_name":"AB","action":"start","time":"08:02"})", u"AB · Arrivée enregistrée à 08:02."},
        {R"({"employee_name":" ","action":"start","time":"08:02"})", u"Arrivée enregistrée à 08:02."},
        {R"({"employee_name":"AB","action":"stop","time":"17:30"})", u"AB · Départ enregistré à 17:30."},
        {R"({"action":"START","time":"17:30"})", u"Départ enregistré à 17:30."},
        // No time given: the sentence ends after the action.
        {R"({"employee_name":"AB","action":"start"})", u"AB · Arrivée enregistrée."},
        {R"({"action":"stop","time":"  "})", u"Départ enregistré."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pointageReceipt(parse(c.answer)), QString::fromUtf16(c.text)) << c.answer;
}

TEST(PointageRules, SecondsLeftRoundUp)
{
    // Part of a second counts as a whole one, so 29001 ms shows 30 and 29000 ms shows 29. Zero
    // therefore appears only once nothing is left, and negative values stay at zero.
    EXPECT_EQ(timeclock::secondsLeft(29700), 30);
    EXPECT_EQ(timeclock::secondsLeft(29001), 30);
    EXPECT_EQ(timeclock::secondsLeft(29000), 29);
    EXPECT_EQ(timeclock::secondsLeft(1), 1);
    EXPECT_EQ(timeclock::secondsLeft(0), 0);
    EXPECT_EQ(timeclock::secondsLeft(-5), 0);
}

} // namespace
