/*
 * Exercises the rules that time an order's preparation, from raw date texts to the wording, state
 * and colours shown to the kitchen. One group of tests covers the fixed result of a finished
 * preparation, where a stored text or a previous copy comes before the dates. Another covers the
 * live clock, which counts from a start date to a given moment and takes its colour from two
 * thresholds. The last one covers the notice shown when printing goes wrong. Most cases sit in
 * small tables placed right on the limits, so moving a limit by one second breaks a test.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "core/notice.h"
#include "core/readers.h"
#include "orders/orders_test_support.h"
#include "orders/rules/preparation_timing.h"
#include "support/widget_helpers.h"

using p4v::test::orderFrom;

namespace {

// Builds an order whose preparation counts as complete: statusPreparation is 2 and the default
// status is 4. The dates stay plain text, so a test can also pass one that cannot be read.
Order finished(const QString &sent, const QString &prepared, std::int64_t status = 4)
{
    Order order;
    order.id = 7;
    order.statusCode = status;
    order.statusPreparation = 2;
    order.dateEnvoi = sent;
    order.datePreparation = prepared;
    return order;
}

} // namespace

// The rows sit on both sides of each limit: 06:39 is 399 s (state 1), 06:40 is 400 s (2), 08:19 is
// 499 s (2) and 08:20 is 500 s (3). Hours appear only when there are some: 3725 s reads 01:02:05,
// while 0 s reads 00:00.
TEST(PreparationTiming, FixedDurationFromTheKitchenDates)
{
    struct Case {
        const char *prepared, *text;
        std::int64_t state;
    };
    // The fixed result always uses 400 s and 500 s, whatever thresholds the server sends.
    const Case cases[] = {
        {"2024-05-10 12:06:39", "Commande préparée dans les temps : 06:39", 1},
        {"2024-05-10 12:06:40", "Temps de préparation élevé : 06:40", 2},
        {"2024-05-10 12:08:19", "Temps de préparation élevé : 08:19", 2},
        {"2024-05-10 12:08:20", "Temps de préparation trop élevé : 08:20", 3},
        {"2024-05-10 13:02:05", "Temps de préparation trop élevé : 01:02:05", 3},
        {"2024-05-10 12:00:00", "Commande préparée dans les temps : 00:00", 1},
    };
    for (const Case &c : cases) {
        // These statuses must all give the same result. The previous copy is a default Order, so
        // it has no text or state to offer and the dates decide.
        for (std::int64_t status : {1, 4, 5, 10}) {
            const Order fixed = p4vEnsureFixedPreparationDuration(
                finished(QStringLiteral("2024-05-10 12:00:00"), QString::fromUtf8(c.prepared), status), Order());
            EXPECT_EQ(fixed.preparationDuration, QString::fromUtf8(c.text)) << c.prepared << " " << status;
            EXPECT_EQ(fixed.preparationState, c.state) << c.prepared;
        }
    }
    // Across the spring clock change the real elapsed time counts: 01:59:00 to 03:01:00 is 2 min.
    const Order spring = p4vEnsureFixedPreparationDuration(
        finished(QStringLiteral("2024-03-31 01:59:00"), QStringLiteral("2024-03-31 03:01:00")), Order());
    // The wall clock moves by 62 minutes, which would read as far too long. The dates must be read
    // in a zone that skips 02:00 to 03:00 that night, which leaves one minute before the jump and
    // one after.
    EXPECT_EQ(spring.preparationDuration, QStringLiteral("Commande préparée dans les temps : 02:00"));
}

// Each order is passed as its own previous copy, and whole orders are compared, so a change to any
// compared field shows up.
TEST(PreparationTiming, FixedDurationLeftAloneOrCleared)
{
    // Preparation before sending, an unreadable date: unchanged.
    const Order backwards = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 11:59:59"));
    // The difference is -1 s. It is not raised to 0, which would have produced a text reading
    // 00:00.
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(backwards, backwards), backwards);
    const Order unreadable = finished(QStringLiteral("2024-05-10T12:00:00"), QStringLiteral("2024-05-10 12:05:00"));
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(unreadable, unreadable), unreadable);

    // A text already there stays, even when the dates now say otherwise.
    Order kept = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 12:30:00"));
    // The dates are 30 minutes apart, or 1800 s, which would give state 3 and another text if they
    // were used.
    kept.preparationDuration = QStringLiteral("Commande préparée dans les temps : 03:00");
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(kept, kept), kept);

    // The server's empty date: no completed preparation, so the text and state are cleared.
    Order empty = kept;
    empty.datePreparation = QStringLiteral("0000-00-00 00:00:00");
    empty.preparationState = 1;
    // The zero date is not treated like an unreadable one: it clears the result, where the
    // unreadable date above left the order as it was.
    const Order cleared = p4vEnsureFixedPreparationDuration(empty, empty);
    EXPECT_EQ(cleared.preparationDuration, QString());
    EXPECT_EQ(cleared.preparationState, 0);

    // Back in preparation (status 2): cleared too.
    Order back = kept;
    // Both copies have status 2 here, so the old text cannot come back through the previous copy
    // either.
    back.statusCode = 2;
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(back, back).preparationDuration, QString());
    Order plain;
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(plain, plain), plain);
}

TEST(PreparationTiming, FixedDurationFromThePreviousCopy)
{
    // Both copies have dates 180 s apart, while the previous text says 09:00, so the result shows
    // which source was used.
    Order previous = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 12:03:00"), 1);
    previous.preparationDuration = QStringLiteral("  Préparation en retard : 09:00 ");
    const Order order = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 12:03:00"), 4);
    // The previous text wins over the dates; its state is read from its words (retard: 3).
    Order fixed = p4vEnsureFixedPreparationDuration(order, previous);
    // The spaces around the previous text are trimmed on the way.
    EXPECT_EQ(fixed.preparationDuration, QStringLiteral("Préparation en retard : 09:00"));
    EXPECT_EQ(fixed.preparationState, 3);
    // The order's own state comes first, then the previous copy's.
    Order withState = order;
    withState.preparationState = 2;
    // The text still comes from the previous copy and says late (3), yet the order's own 2 is
    // kept.
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(withState, previous).preparationState, 2);
    previous.preparationState = 1;
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(order, previous).preparationState, 1);
    // A previous copy that was not finished does not count: the dates decide.
    previous.statusCode = 2;
    // With the previous text out of play, 180 s is under 400 and gives the on-time wording.
    EXPECT_EQ(p4vEnsureFixedPreparationDuration(order, previous).preparationDuration,
              QStringLiteral("Commande préparée dans les temps : 03:00"));
}

// The state is read from the words whatever their case. "trop élevé" contains "élevé", so the
// longer wording has to be recognised first or it would give 2 instead of 3. Text without known
// words gives 0, even though the dates are there.
TEST(PreparationTiming, ResolvedStateAndAlertMessage)
{
    struct Case {
        const char *text;
        std::int64_t state;
    };
    const Case cases[] = {
        {"Temps de préparation trop élevé : 09:00", 3},
        {"COMMANDE EN RETARD", 3},
        {"Temps de préparation élevé : 07:00", 2},
        {"Commande préparée DANS LES TEMPS : 03:00", 1},
        {"autre chose", 0},
        {"  ", 0},
    };
    for (const Case &c : cases) {
        Order order = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 12:03:00"));
        order.preparationDuration = QString::fromUtf8(c.text);
        EXPECT_EQ(p4vResolvePreparationState(order), c.state) << c.text;
    }
    Order stored = finished(QStringLiteral("2024-05-10 12:00:00"), QStringLiteral("2024-05-10 12:03:00"));
    stored.preparationState = 2;
    stored.preparationDuration = QStringLiteral(" dans les temps ");
    // The stored state 2 wins over words that would give 1.
    EXPECT_EQ(p4vResolvePreparationState(stored), 2);
    EXPECT_EQ(p4vResolvePreparationAlertMessage(stored), QStringLiteral("dans les temps"));
    // A preparation that is not complete has neither state nor message, although both fields are
    // still filled.
    stored.statusPreparation = 1;
    EXPECT_EQ(p4vResolvePreparationState(stored), 0);
    EXPECT_EQ(p4vResolvePreparationAlertMessage(stored), QString());
}

// The text is split so that the time can have its own style. Spaces before the time shrink to one
// and trailing ones go.
TEST(PreparationTiming, AlertSpans)
{
    const P4VTextStyle words{14, 400, Qt::black};
    const P4VTextStyle time{14, 700, Qt::red};
    using Spans = QList<P4VTextSpan>;
    EXPECT_EQ(p4vPreparationAlertSpans(QStringLiteral("Temps de préparation élevé :   06:40 "), words, time),
              (Spans{{QStringLiteral("Temps de préparation élevé : "), words}, {QStringLiteral("06:40"), time}}));
    EXPECT_EQ(p4vPreparationAlertSpans(QStringLiteral("trop élevé : 01:02:05"), words, time),
              (Spans{{QStringLiteral("trop élevé : "), words}, {QStringLiteral("01:02:05"), time}}));
    // A time alone still gets an empty span in front, so the time is the second span whenever
    // there is one.
    EXPECT_EQ(p4vPreparationAlertSpans(QStringLiteral("06:40"), words, time),
              (Spans{{QString(), words}, {QStringLiteral("06:40"), time}}));
    // 6:4 lacks the two-digit groups of a time, so the text stays in one piece.
    EXPECT_EQ(p4vPreparationAlertSpans(QStringLiteral("sans heure 6:4"), words, time),
              (Spans{{QStringLiteral("sans heure 6:4"), words}}));
    EXPECT_TRUE(p4vPreparationAlertSpans(QStringLiteral("   "), words, time).isEmpty());
}

// A normal limit of 0 or less becomes 400. A late limit at or under the resulting warning becomes
// that warning plus one: -3 and 0 give 400 and 401, not 500. The alert therefore stays above the
// warning.
TEST(PreparationTiming, Thresholds)
{
    struct Case {
        std::int64_t normal, late;
        int warn, alert;
    };
    const Case cases[] = {{400, 500, 400, 500}, {0, 500, 400, 500}, {-3, 0, 400, 401},
                          {400, 300, 400, 401}, {200, 300, 200, 300}, {600, 600, 600, 601}};
    for (const Case &c : cases) {
        const P4VPrepThresholds t = p4vPrepThresholds(c.normal, c.late);
        EXPECT_EQ(t.warnSeconds, c.warn) << c.normal << "/" << c.late;
        EXPECT_EQ(t.alertSeconds, c.alert) << c.normal << "/" << c.late;
    }
}

TEST(PreparationTiming, ClockColours)
{
    const QColor green = QColor::fromRgba(0xFF2DC702), orange = QColor::fromRgba(0xFFFF8903),
                 red = QColor::fromRgba(0xFFFF4242);
    struct Case {
        std::int64_t seconds, warn, alert;
        QColor colour;
    };
    const Case cases[] = {
        {399, 400, 500, green}, {400, 400, 500, orange}, {499, 400, 500, orange}, {500, 400, 500, red},
        // Warn 0 counts as 400; an alert at or under warn becomes warn + 1.
        {399, 0, 500, green},   {400, 0, 500, orange},   {400, 400, 300, orange}, {401, 400, 300, red},
        {0, 200, 300, green},   {200, 200, 300, orange},
    };
    // Both limits are inclusive: 400 s is already orange and 500 s already red. With 400 and 300
    // the alert moves to 401, leaving one orange second.
    for (const Case &c : cases) {
        EXPECT_EQ(p4vPreparationToneColor(c.seconds, c.warn, c.alert), c.colour) << c.seconds << " " << c.warn;
        EXPECT_EQ(p4vPreparationToneBackground(c.seconds, c.warn, c.alert), p4vBadgeBackground(c.colour));
    }
    Order priority;
    priority.preparePriority = 1;
    // Priority comes before the time: 900 s is past the alert and would be red, as the next check
    // shows.
    EXPECT_EQ(p4vPreparationClockColor(priority, 900, 400, 500), QColor::fromRgba(0xFFFFDE00));
    EXPECT_EQ(p4vPreparationClockColor(Order(), 900, 400, 500), red);
}

TEST(PreparationTiming, LiveClock)
{
    const QDateTime now(QDate(2024, 5, 10), QTime(13, 2, 5));
    const Order sent = orderFrom(R"({"date_envoi": "2024-05-10 12:00:00", "created_at": "2024-05-10 11:00:00"})");
    // The send date wins over the creation: counting from 11:00:00 would give 7325 s. The current
    // time is passed in, so the result does not depend on the real clock.
    EXPECT_EQ(p4vPreparationElapsedSeconds(sent, now), 3725);
    EXPECT_EQ(p4vFormatElapsedLabel(p4vPreparationElapsedSeconds(sent, now)), QStringLiteral("01:02:05"));
    // No send date: from the creation; neither readable: now (00:00).
    const Order created = orderFrom(R"({"created_at": "2024-05-10 13:01:06"})");
    EXPECT_EQ(p4vFormatElapsedLabel(p4vPreparationElapsedSeconds(created, now)), QStringLiteral("00:59"));
    const Order unreadable = orderFrom(R"({"date_envoi": "hier"})");
    EXPECT_EQ(p4vPreparationStartAt(unreadable, now), now);
    EXPECT_EQ(p4vPreparationElapsedSeconds(unreadable, now), 0);
    // A start in the future shows 00:00.
    const Order future = orderFrom(R"({"date_envoi": "2024-05-10 14:00:00"})");
    // The live clock stops at 0 here, unlike the fixed duration, which ignores a negative
    // difference.
    EXPECT_EQ(p4vPreparationElapsedSeconds(future, now), 0);
    EXPECT_EQ(p4vFormatElapsedLabel(425), QStringLiteral("07:05"));
}

TEST(PreparationTiming, PrintNotice)
{
    // The tone picks the first sentence: a warning says the ticket reached the available printers,
    // danger says printing was impossible. The detail follows on its own line.
    EXPECT_EQ(p4vPreparationPrintNoticeText(QStringLiteral("Imprimante cuisine lente"), P4VNoticeTone::warning),
              QStringLiteral("Commande envoyée en préparation. Ticket envoyé aux imprimantes disponibles.\n"
                             "Imprimante cuisine lente"));
    EXPECT_EQ(p4vPreparationPrintNoticeText(QStringLiteral("Hors ligne"), P4VNoticeTone::danger),
              QStringLiteral("Commande envoyée en préparation. Impression impossible.\nHors ligne"));

    // Held by a plain pointer because the test deletes the page itself while the handler lives on.
    auto *page = new QWidget;
    page->resize(800, 600);
    page->show();
    const P4VPrintNoticeCallback handler = p4vPreparationPrintNoticeHandler(page);
    handler(QStringLiteral("Hors ligne"), P4VNoticeTone::danger);
    // The notice may come up a little later, and the checks below read through its pointer, so the
    // test stops here if there is none.
    ASSERT_TRUE(p4v::test::waitFor([] { return p4vCurrentNotice() != nullptr; }));
    EXPECT_TRUE(p4vCurrentNotice()->message().startsWith(QStringLiteral("Commande envoyée en préparation.")));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    p4vDismissNotice();
    // The page gone, the handler shows nothing and does not crash.
    delete page;
    handler(QStringLiteral("Hors ligne"), P4VNoticeTone::danger);
}
