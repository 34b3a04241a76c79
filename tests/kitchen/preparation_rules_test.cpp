// The kitchen's rules without widgets: which orders the grid shows and in which order, columns,
// initial delays, banners, action rows, the lines of a card, telephone links, the announcement
// of line changes, the new-order sound's rule and the photo preview's sizes.
#include <gtest/gtest.h>

#include "core/theme.h"
#include "kitchen/preparation_rules.h"
#include "kitchen_test_support.h"
#include "orders/rules/preparation_timing.h"

using namespace kitchen;
using p4v::test::orderFrom;
using p4v::test::lineChange;

namespace {

// The rules take the current time as an argument, so ages and expiries are counted from this noon
// and not from the real clock. It is built without a zone and is therefore local time, which the
// ready time ending in "Z" depends on.
const QDateTime kNow(QDate(2024, 5, 14), QTime(12, 0, 0));

QList<std::int64_t> idsOf(const QList<Order> &orders)
{
    QList<std::int64_t> ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

// Builds an order with status 2 and preparation 1, a pair the grid keeps. The sending time stays
// text, so a test can also pass an empty or unreadable one.
Order inKitchen(std::int64_t id, const QString &sent, int priority = 0)
{
    Order order;
    order.id = id;
    order.statusCode = 2;
    order.statusPreparation = 1;
    order.dateEnvoi = sent;
    order.preparePriority = priority;
    return order;
}

// The line id goes into the item's product id, which is what ties a change to a line of the order.
// The name differs from those of the orders' lines, so it shows where a card line came from.
PreparationLineChange changeExpiring(std::int64_t id, std::int64_t lineId, const QDateTime &expiry, bool removal = false)
{
    PreparationLineChange change;
    change.id = id;
    change.isRemoval = removal;
    change.expiresAt = expiry;
    change.item.productId = lineId;
    change.item.name = QStringLiteral("Changé");
    return change;
}

QList<PrepControlKind> kinds(const QList<PrepControl> &row)
{
    QList<PrepControlKind> out;
    for (const PrepControl &control : row)
        out << control.kind;
    return out;
}

} // namespace

TEST(PreparationGrid, ShowsKitchenOrdersPriorityFirstThenOldestAndDropsFinishedZoneParts)
{
    Order waiting = inKitchen(1, QStringLiteral("2024-05-14 11:00:00"));
    waiting.statusPreparation = 0;
    Order done = inKitchen(2, QStringLiteral("2024-05-14 11:00:00"));
    done.statusPreparation = 2;
    const Order hourOld = inKitchen(3, QStringLiteral("2024-05-14 11:00:00"));
    // Sent five minutes ago, so by age it would come after 3, 5 and 6; the priority alone puts it
    // first.
    const Order fiveMinutes = inKitchen(4, QStringLiteral("2024-05-14 11:55:00"), 1);
    // With no sending time the creation time ranks the order, here 11:30, between 11:00 and 11:40.
    Order byCreation = inKitchen(5, QString());
    byCreation.createdAt = QStringLiteral("2024-05-14 11:30:00");
    Order cancelled = inKitchen(6, QStringLiteral("2024-05-14 11:40:00"));
    // Status 7 does not remove the order: with preparation 1 it keeps its place by time.
    cancelled.statusCode = 7;
    const Order unreadable = inKitchen(7, QStringLiteral("bientôt")); // starts now: last
    const QList<Order> orders{waiting, done, unreadable, hourOld, fiveMinutes, byCreation, cancelled};
    EXPECT_EQ(idsOf(filteredOrders(orders, 0, {}, {}, kNow)), (QList<std::int64_t>{4, 3, 5, 6, 7}));

    // With a zone: an order with no line of the zone and only expired changes has nothing left here.
    const Order expired = inKitchen(10, QStringLiteral("2024-05-14 11:00:00"));
    const Order active = inKitchen(11, QStringLiteral("2024-05-14 11:01:00"));
    const Order priority = inKitchen(12, QStringLiteral("2024-05-14 11:02:00"), 1);
    const Order noChangeList = inKitchen(13, QStringLiteral("2024-05-14 11:03:00"));
    const Order emptyChangeList = inKitchen(14, QStringLiteral("2024-05-14 11:04:00"));
    const Order ownLines = inKitchen(15, QStringLiteral("2024-05-14 11:05:00"));
    LineIdsByOrder lineIds{{10, {}}, {11, {}}, {12, {}}, {13, {}}, {14, {}}, {15, {1501}}};
    // A change one second past its expiry counts as expired. Order 13 has no entry here and 14 an
    // empty list: neither has an expired change, so neither counts as finished.
    ChangesByOrder changes{{10, {changeExpiring(1, 1001, kNow.addSecs(-1))}},
                           {11, {changeExpiring(2, 1101, kNow.addSecs(-1)), changeExpiring(3, 1102, kNow.addSecs(30))}},
                           {12, {changeExpiring(4, 1201, kNow.addSecs(-1))}},
                           {14, {}},
                           {15, {changeExpiring(5, 1501, kNow.addSecs(-1))}}};
    const QList<Order> zoned{expired, active, priority, noChangeList, emptyChangeList, ownLines};
    EXPECT_EQ(idsOf(filteredOrders(zoned, 3, lineIds, changes, kNow)), (QList<std::int64_t>{12, 11, 13, 14, 15}));
    // Without a zone every kitchen order shows.
    EXPECT_EQ(idsOf(filteredOrders(zoned, 0, lineIds, changes, kNow)).size(), 6);
    EXPECT_TRUE(filteredOrders({}, 0, {}, {}, kNow).isEmpty());
}

TEST(PreparationGrid, ColumnsFollowTheWindow)
{
    // The widths come in pairs around each limit: 1440 gives four columns and 1439 three, 769
    // three and 768 two, 600 two and 599 one.
    struct Case {
        double width, height;
        int columns;
    } cases[] = {{1500, 900, 4}, {1440, 900, 4}, {1439, 900, 3}, {1000, 700, 3}, {769, 600, 3},
                 {768, 600, 2}, {700, 500, 2},  {600, 500, 2},  {599, 400, 1}, {500, 400, 1}, {900, 1600, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(preparationColumns(c.width, c.height), c.columns) << c.width << " x " << c.height;
    // Elsewhere than on a desktop a tall screen does not change the count, nor does a wide one give 4.
    EXPECT_EQ(preparationColumns(700, 1600, false), 2);
    EXPECT_EQ(preparationColumns(1500, 900, false), 3);
}

TEST(PreparationDelay, InitialDelayComesFromTheReadyTimeElseTheEstimation)
{
    // Seconds round up and the result stops at 30: "601" is 10 min 1 s and gives 11, "5400" is 90
    // min and gives 30. A ready time already past gives 0, whereas an estimation of zero, below
    // zero, unreadable or absent gives 15. The "Z" case needs local time two hours ahead of UTC,
    // where 10:12Z is 12:12.
    struct Case {
        const char *readyAt;
        const char *estimation;
        int minutes;
    } cases[] = {
        {"2024-05-14 12:12:10", "", 13},        // 12 min 10 s ahead, rounded up
        {"2024-05-14T12:45:00", "", 30},        // at most 30
        {"2024-05-14 11:50:00", "", 0},         // in the past
        {"2024-05-14T10:12:00Z", "", 12},       // a zone designator, in local time (Paris, UTC+2)
        {"", "2024-05-14 12:05:00", 5},         // the estimation read as a date-time
        {"", "600", 10},
        {"", "601", 11},
        {"", "5400", 30},
        {"", "0", 15},
        {"", "-30", 15},
        {"", "bientôt", 15},
        {"", "", 15},
        {"n'importe quoi", "300", 5},           // an unreadable ready time falls back to the estimation
    };
    for (const Case &c : cases) {
        Order order;
        order.platformReadyAt = QString::fromUtf8(c.readyAt);
        order.platformEstimation = QString::fromUtf8(c.estimation);
        EXPECT_EQ(estimateInitialDelayMinutes(order, kNow), c.minutes) << c.readyAt << " / " << c.estimation;
    }
    // The stepper: steps of 5 within 0..30.
    EXPECT_EQ(steppedDelay(12, 5), 17);
    // The sum is clamped, not refused: 27 + 5 = 32 becomes 30 and 2 - 5 = -3 becomes 0. The value
    // need not be a multiple of five, as 12 going to 17 shows.
    EXPECT_EQ(steppedDelay(27, 5), 30);
    EXPECT_EQ(steppedDelay(30, 5), 30);
    EXPECT_EQ(steppedDelay(2, -5), 0);
}

TEST(PreparationCard, BannersAndActionRowsFollowStatusAndSource)
{
    // A cancellation goes before the payment: status 7 with payment 0 does not read as unpaid. For
    // status 2, payments 0, 2 and 3 count as unpaid and 1 gives no banner, written here as a null
    // text.
    struct BannerCase {
        int status, payment;
        const char16_t *text;
    } banners[] = {{3, 1, u"ANNULATION PAR LE CLIENT"}, {7, 0, u"ANNULATION PAR LE RESTAURANT"},
                   {9, 1, u"COMMANDE MANQUÉE / REJETÉE"}, {2, 0, u"COMMANDE NON PAYÉE"},
                   {2, 2, u"COMMANDE NON PAYÉE"},         {2, 3, u"COMMANDE NON PAYÉE"},
                   {2, 1, nullptr}};
    for (const BannerCase &c : banners) {
        Order order;
        order.statusCode = c.status;
        order.paymentStatus = c.payment;
        EXPECT_EQ(bannerText(order), c.text ? std::optional<QString>(QString::fromUtf16(c.text)) : std::nullopt)
            << c.status << "/" << c.payment;
    }

    using K = PrepControlKind;
    // The lists are compared whole, so the sequence of the controls counts. Status 8 offers a
    // stepper except for Deliveroo; statuses 0 and 4 offer nothing. "Uber Eats" and "ubereats" are
    // two spellings that must both be recognised.
    struct RowCase {
        int status, preparation;
        const char *type;
        QList<PrepControlKind> row;
    } rows[] = {
        {8, 0, "caisse", {K::delayStepper, K::accept, K::refuse}},
        {8, 1, "deliveroo", {K::accept, K::refuse}},
        {1, 1, "web", {K::prepared, K::print}},
        {2, 1, "Uber Eats", {K::prepared, K::delay, K::cancel, K::priority, K::photo, K::print}},
        {2, 1, "deliveroo", {K::prepared, K::cancel, K::priority, K::photo, K::print}},
        {2, 1, "caisse", {K::prepared, K::priority, K::print}},
        {7, 1, "ubereats", {K::clear, K::priority, K::photo, K::print}},
        {3, 1, "caisse", {K::clear, K::priority, K::print}},
        {0, 1, "caisse", {}},
        {4, 1, "caisse", {}},
    };
    for (const RowCase &c : rows) {
        Order order;
        order.statusCode = c.status;
        order.statusPreparation = c.preparation;
        order.type = QString::fromUtf8(c.type);
        EXPECT_EQ(kinds(actionRow(order, {})), c.row) << c.status << " " << c.type;
    }

    // Busy flags: the order's own blocks everything; print, photo and delay only their controls.
    Order uber;
    uber.statusCode = 2;
    uber.type = QStringLiteral("uber");
    uber.hasReadyPhoto = true;
    PrepBusy printing;
    printing.print = true;
    for (const PrepControl &control : actionRow(uber, printing))
        EXPECT_EQ(control.busy, control.kind == K::print);
    // Index 4 is the photo control in the six-control Uber row: prepared, delay, cancel, priority,
    // photo, print. With a ready photo stored, its icon is the photo one.
    EXPECT_EQ(actionRow(uber, {})[4].icon, icons::photo);
    PrepBusy orderBusy;
    orderBusy.order = true;
    for (const PrepControl &control : actionRow(uber, orderBusy))
        EXPECT_TRUE(control.busy);
    // The type is left empty, which gives the full row of status 8: stepper, accept, refuse.
    // Accepting sends the card's delay before the status, so a delay under way must hold both of
    // the first two.
    Order accepting;
    accepting.statusCode = 8;
    PrepBusy delaying;
    delaying.delay = true;
    const QList<PrepControl> acceptRow = actionRow(accepting, delaying);
    EXPECT_TRUE(acceptRow[0].busy && acceptRow[1].busy);
    EXPECT_FALSE(acceptRow[2].busy); // "Refuser" waits only for the order
}

TEST(PreparationCard, LinesOfTheZoneWithActiveChangesInPlace)
{
    const Order order = orderFrom(R"({"id":125,"status":2,"status_preparation":1,"items":[
        {"product_id":4033,"name":"Burger","quantity":2,"is_prepared":true,
         "options":[{"base":"Cuisson","value":"À point"},{"base":"","value":"Sans sel"},{"base":"","value":""}],"note":"  bien chaud "},
        {"product_id":4031,"name":"Frites","is_prepared":true},
        {"product_id":4032,"name":"Cola","preparation_pending":true},
        {"product_id":4034,"name":"Salade"}]})");
    // No zone: every line that is not pending, sorted by id.
    QList<PrepLine> lines = shownLines(order, 0, {}, {}, {}, false);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].line.productId, 4031);
    EXPECT_EQ(lines[1].optionTexts, (QStringList{QStringLiteral("Cuisson : À point"), QStringLiteral("Option : Sans sel")}));
    EXPECT_EQ(lines[1].note, QStringLiteral("bien chaud"));
    EXPECT_TRUE(lines[1].prepared && lines[1].tappable);

    // A zone: its lines, plus every active change; a changed line is never struck through.
    const ChangesByOrder changes{{125,
                                  {changeExpiring(1, 4033, kNow.addSecs(30)), changeExpiring(2, 4099, kNow.addSecs(30), true),
                                   changeExpiring(3, 4031, kNow.addSecs(-1)), changeExpiring(4, 4033, kNow.addSecs(60))}}};
    // Four changes give two entries, keyed by line id: that of 4031 has expired and the two of
    // 4033 share a key. The entry for 4099 belongs to no line of the order.
    const auto active = activeChanges(changes, 125, kNow);
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active.value(4033).id, 4); // the later change of a line wins
    const QString busyKey = itemToggleKey(125, 4034);
    EXPECT_EQ(busyKey, QStringLiteral("125:4034"));
    // The zone holds only 4034; 4033 and 4099 come in through their changes, and the three are
    // again sorted by id. 4034 is also marked busy by its key, so it takes no tap.
    lines = shownLines(order, 2, {4034}, active, {busyKey}, false);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].line.name, QStringLiteral("Burger")); // the order's own line for an addition
    EXPECT_FALSE(lines[0].prepared);
    EXPECT_EQ(lines[0].change->id, 4);
    EXPECT_TRUE(lines[1].busy);
    EXPECT_FALSE(lines[1].tappable);
    EXPECT_TRUE(lines[2].removed);
    EXPECT_EQ(lines[2].line.name, QStringLiteral("Changé")); // the change's own line for a removal
    EXPECT_FALSE(lines[2].tappable);
    // While the order is busy no line takes a tap.
    for (const PrepLine &line : shownLines(order, 0, {}, {}, {}, true))
        EXPECT_FALSE(line.tappable);
    // A zone whose set is empty shows nothing but changes.
    EXPECT_TRUE(shownLines(order, 2, {}, {}, {}, false).isEmpty());
}

TEST(PreparationCard, ModelShowsCountsCoversTotalAndColours)
{
    PrepCardContext context;
    context.now = kNow;
    // A count of 1 is hidden for Deliveroo but shown for "caisse", and without a customer's name
    // there is no count, even at 3.
    struct CountCase {
        const char *type;
        int count;
        const char *customer;
        std::optional<std::int64_t> shown;
    } counts[] = {{"deliveroo", 1, "Zoé", std::nullopt}, {"deliveroo", 2, "Zoé", 2},
                  {"caisse", 1, "Zoé", 1},               {"caisse", 3, "", std::nullopt}};
    for (const CountCase &c : counts) {
        Order order = inKitchen(9, QStringLiteral("2024-05-14 11:58:00"));
        order.type = QString::fromUtf8(c.type);
        order.customer = QString::fromUtf8(c.customer);
        order.customerOrderCount = c.count;
        EXPECT_EQ(prepCardModel(order, context).customerCount, c.shown) << c.type << " " << c.count;
    }

    // From 11:53:10 to noon is 6 min 50 s, or 410 s: the clock reads "06:50" and the age has
    // passed the warning limit. No ready time or estimation is set, hence the delay of 15.
    Order order = inKitchen(9, QStringLiteral("2024-05-14 11:53:10"));
    order.amount = 24.5;
    order.coverCount = 3;
    order.paymentStatus = 1;
    PrepCardModel model = prepCardModel(order, context);
    EXPECT_EQ(model.total, QStringLiteral("24.50€"));
    EXPECT_EQ(model.covers, 3);
    EXPECT_EQ(model.clock, QStringLiteral("06:50"));
    EXPECT_EQ(model.color, p4vWarningOrange()); // 410 s with warn 400
    EXPECT_EQ(model.background, p4vWithOpacity(p4vWarningOrange(), 0.1));
    EXPECT_EQ(model.delayMinutes, 15);

    // A cancelled card is red, and yellow when it is a priority; no covers once cancelled.
    order.statusCode = 7;
    model = prepCardModel(order, context);
    EXPECT_EQ(model.bannerColor, p4vDangerRed());
    EXPECT_FALSE(model.covers);
    order.preparePriority = 1;
    model = prepCardModel(order, context);
    EXPECT_EQ(model.color, QColor::fromRgba(kP4VPriorityYellow));
    EXPECT_EQ(model.bannerColor, QColor::fromRgba(kP4VPriorityYellow));

    // The clock alone does not change the card's look.
    PrepCardContext later = context;
    later.now = kNow.addSecs(1);
    const PrepCardModel next = prepCardModel(order, later);
    EXPECT_NE(next.clock, model.clock);
    EXPECT_TRUE(next.sameLook(model));
}

TEST(PreparationChanges, EachChangeIsAnnouncedOnceUntilItsExpiryAndAMinute)
{
    // Maps a change's id to the moment it may be forgotten. The function updates it while saying
    // whether anything new was found, so it must be kept from one call to the next.
    QHash<std::int64_t, QDateTime> announced;
    ChangesByOrder changes{{1, {changeExpiring(7, 70, kNow.addSecs(30)), changeExpiring(8, 80, kNow.addSecs(-1))}}};
    EXPECT_TRUE(announceChanges(announced, changes, kNow));
    EXPECT_EQ(announced.value(7), kNow.addSecs(90));
    EXPECT_FALSE(announced.contains(8)); // already expired
    EXPECT_FALSE(announceChanges(announced, changes, kNow.addSecs(10)));
    // Still reported more than a minute after its expiry: new again.
    ChangesByOrder again{{1, {changeExpiring(7, 70, kNow.addSecs(200))}}};
    // Change 7 comes back with an expiry at 200 s, yet its entry still runs to 90 s: silent at 89,
    // new at 91. The call at 89 must not stretch the entry to 260, or the next one would find
    // nothing new.
    EXPECT_FALSE(announceChanges(announced, again, kNow.addSecs(89)));
    EXPECT_TRUE(announceChanges(announced, again, kNow.addSecs(91)));
    EXPECT_FALSE(announceChanges(announced, {}, kNow));
}

TEST(PreparationSoundRule, FirstReplyRecordsThenNewOrdersWithoutChangesCount)
{
    auto orders = [](std::initializer_list<std::int64_t> ids) {
        QList<Order> list;
        for (const std::int64_t id : ids) {
            Order order;
            order.id = id;
            list << order;
        }
        return list;
    };
    NewOrderSoundRule rule;
    // The first reply is only recorded, so opening on ten orders makes no sound; 11 is then new
    // once, and silent when the same list comes again.
    EXPECT_FALSE(rule.handle(orders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {}));
    EXPECT_TRUE(rule.primed());
    EXPECT_TRUE(rule.handle(orders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), {}));
    EXPECT_FALSE(rule.handle(orders({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), {}));
    // A new order that came with line changes is the change sound's.
    EXPECT_FALSE(rule.handle(orders({11, 12}), {{12, {changeExpiring(1, 1, kNow)}}}));
    // An entry with an empty list counts as no change, so 13 sounds where 12 did not.
    EXPECT_TRUE(rule.handle(orders({11, 12, 13}), {{13, {}}}));
    EXPECT_FALSE(rule.handle(orders({11, 12, 13, 0, -4}), {}));
    // Gone and back: new again.
    EXPECT_FALSE(rule.handle(orders({12, 13}), {}));
    // The reply before left 11 out, and a known id is forgotten as soon as it is missing from a
    // reply.
    EXPECT_TRUE(rule.handle(orders({11, 12, 13}), {}));
    rule.unprime();
    EXPECT_FALSE(rule.handle(orders({20, 21}), {}));

    // No earlier sound means nothing to wait for. Otherwise 900 ms must have passed, and the limit
    // itself is enough: 899 is refused, 900 allowed.
    EXPECT_TRUE(soundSpacingAllows(std::nullopt, kNow));
    EXPECT_FALSE(soundSpacingAllows(kNow, kNow.addMSecs(500)));
    EXPECT_FALSE(soundSpacingAllows(kNow, kNow.addMSecs(899)));
    EXPECT_TRUE(soundSpacingAllows(kNow, kNow.addMSecs(900)));
    EXPECT_TRUE(soundSpacingAllows(kNow, kNow.addSecs(1)));
}

TEST(PreparationContacts, TelephoneLinksKeepDigitsAndTheCode)
{
    // The number keeps its digits and its leading "+", the code its digits, "*" and "#", so
    // "1*2#x" loses only the "x". Two commas, which a dialler takes as pauses, separate them. A
    // phone without digits gives no link, even when there is a code.
    struct Case {
        const char *phone, *pin;
        std::optional<QString> link;
    } cases[] = {
        {"+33 6 12 34 56 78", "12 34", QStringLiteral("tel:+33612345678,,1234")},
        {"+33 6 12 34 56 78", "", QStringLiteral("tel:+33612345678")},
        {"06.12.34.56.78", "1*2#x", QStringLiteral("tel:0612345678,,1*2#")},
        {"appelez-moi", "1234", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(telLink(QString::fromUtf8(c.phone), QString::fromUtf8(c.pin)), c.link) << c.phone;
    // This text is for reading, so the outer spaces go but the inner one stays, unlike in the
    // link.
    EXPECT_EQ(contactDetails(QStringLiteral(" 06 12 "), QStringLiteral("42")), QString::fromUtf16(u"06 12 · code 42"));
    EXPECT_EQ(contactDetails(QString(), QStringLiteral("42")), QStringLiteral("code 42"));
    EXPECT_EQ(cancelReasons().first().key, QStringLiteral("OUT_OF_ITEMS"));
    EXPECT_EQ(cancelReasons().size(), 6);

    Order order;
    order.customer = QStringLiteral("Zoé Marin");
    EXPECT_EQ(cancelCustomerName(order), QStringLiteral("Zoé Marin"));
    order.platformClient = QStringLiteral("  Zoé M. ");
    EXPECT_EQ(cancelCustomerName(order), QStringLiteral("Zoé M."));
}

TEST(PreparationPhoto, PreviewSizes)
{
    // The box is at most 860 by 500 on this window. A 400 by 300 picture is enlarged to fill it:
    // the height limits it, 500 / 300 = 1.667, so the width is 400 × 1.667 = 666.67, and the
    // header takes the same width.
    PhotoPreviewSizes sizes = photoPreviewSizes(QSizeF(1920, 1080), QSizeF(400, 300));
    EXPECT_DOUBLE_EQ(sizes.boxMax.width(), 860);
    EXPECT_DOUBLE_EQ(sizes.boxMax.height(), 500);
    EXPECT_NEAR(sizes.photo.width(), 666.67, 0.01);
    EXPECT_NEAR(sizes.photo.height(), 500, 0.01);
    EXPECT_NEAR(sizes.headerWidth, 666.67, 0.01);
    EXPECT_EQ(sizes.outerMax, QSizeF(900, 680));
    sizes = photoPreviewSizes(QSizeF(1920, 1080), std::nullopt);
    EXPECT_EQ(sizes.photo, QSizeF(520, 320));
    // A picture ten times taller than wide ends up very narrow, which would leave too little room
    // for the header if it simply took the photo's width.
    sizes = photoPreviewSizes(QSizeF(300, 400), QSizeF(100, 1000));
    EXPECT_DOUBLE_EQ(sizes.headerWidth, 300); // never narrower than 300
}
