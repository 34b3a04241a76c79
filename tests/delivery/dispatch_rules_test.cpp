// The dispatch map's rules: delivery order, live positions, coordinates across reloads, route
// jobs, the route guess, drop sequences and what the screen shows of an order.
#include <gtest/gtest.h>

#include "delivery/dispatch_map_rules.h"
#include "delivery_test_support.h"

using namespace p4v::dispatch;
using p4v::test::idsOf;
using p4v::test::livePosition;
using p4v::test::mapOrder;

// In mapOrder the four numbers after the reference are latitude, longitude, driver and sort index,
// so these cases differ only in the last two. The coordinates stay 0 because the sequence does not
// depend on them.
TEST(DispatchRules, DriverSequenceFollowsSortIndexesThenReferences)
{
    // Driver 7 has indexes 2, 0 and 1, where 0 means no place yet and goes last rather than first.
    // Driver 9 has two orders at index 3 whose references differ only in case, and the last two
    // orders carry the driver ids 0 and -2.
    const QList<P4VDeliveryMapOrder> orders{
        mapOrder(1, QStringLiteral("B"), 0, 0, 7, 2), mapOrder(2, QStringLiteral("A"), 0, 0, 7, 0),
        mapOrder(3, QStringLiteral("C"), 0, 0, 7, 1), mapOrder(4, QStringLiteral("Z"), 0, 0, 8, 1),
        mapOrder(5, QStringLiteral("b"), 0, 0, 9, 3), mapOrder(6, QStringLiteral("a"), 0, 0, 9, 3),
        mapOrder(7, QStringLiteral("Y"), 0, 0, 0, 0), mapOrder(8, QStringLiteral("X"), 0, 0, -2, 0)};
    // Indexes 2, 0 and 1: the index 1 order, the index 2 order, then the one without index.
    EXPECT_EQ(idsOf(ordersForDriver(orders, 7)), (QList<std::int64_t>{3, 1, 2}));
    // Equal indexes: by reference.
    EXPECT_EQ(idsOf(ordersForDriver(orders, 9)), (QList<std::int64_t>{6, 5}));
    // Driver 0 means exactly 0; the unassigned list takes every id below 1, by reference.
    EXPECT_EQ(idsOf(ordersForDriver(orders, 0)), (QList<std::int64_t>{7}));
    // Order 8 (driver -2, reference X) comes before order 7 (driver 0, reference Y): the reference
    // decides, not the input order.
    EXPECT_EQ(idsOf(unassignedOrders(orders)), (QList<std::int64_t>{8, 7}));
    // Text order compares character codes: capitals before small letters.
    EXPECT_TRUE(textBefore(QStringLiteral("Zoé"), QStringLiteral("alice")));
    // B is code 66 and b is 98, so b is not before B. A sort by language rules could place them
    // the other way round and change the sequences above.
    EXPECT_FALSE(textBefore(QStringLiteral("b"), QStringLiteral("B")));
}

TEST(DispatchRules, OnePositionPerDriverKeepsTheFreshestInFirstSeenOrder)
{
    // The numbers are driver, order, latitude, longitude and age in seconds. Drivers 7 and 3
    // report twice; the fifth row has neither driver nor order; the last has a latitude so near 0
    // that it counts as missing, although its longitude is 2.0.
    const QList<P4VDeliveryMapLiveDriver> live{
        livePosition(7, 1, 48.1, 2.1, 40), livePosition(0, 5, 48.5, 2.5, 30), livePosition(3, 2, 48.2, 2.2, 9),
        livePosition(7, 3, 48.3, 2.3, 12), livePosition(0, 0, 48.4, 2.4, 1),   livePosition(3, 4, 48.6, 2.6, 9),
        livePosition(9, 6, 0.0000005, 2.0, 1)};
    const QList<P4VDeliveryMapLiveDriver> unique = uniqueLiveDrivers(live);
    // A fatal check, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(unique.size(), 3);
    // Driver 7 at the place it was first met, with the position aged 12 s.
    EXPECT_EQ(unique[0].driverUserId, 7);
    // The report aged 12 s replaces the one aged 40 s in place, so driver 7 stays first instead of
    // moving to where the newer report stood.
    EXPECT_EQ(unique[0].ageSeconds, 12);
    // No driver id: keyed by order; equal ages keep the first; no key or no coordinates: left out.
    EXPECT_EQ(unique[1].orderId, 5);
    // Driver 3 reports orders 2 and 4, both aged 9 s. Only a strictly smaller age replaces the
    // kept position, so order 2 remains.
    EXPECT_EQ(unique[2].orderId, 2);

    // The list does hold a located position with order id 0, so the refusal comes from the id
    // itself: 0 stands for no order and must not match.
    EXPECT_FALSE(latestDriverForOrderId(live, 0));
    EXPECT_FALSE(latestDriverForOrderId(live, 6)) << "a position without coordinates is none";
    // Ages 30, 5 and 5 on the same order: driver 2 beats driver 1, and driver 3 only ties, so
    // driver 2 is kept.
    const auto onOrder = latestDriverForOrderId(
        {livePosition(1, 11, 48.1, 2.1, 30), livePosition(2, 11, 48.2, 2.2, 5), livePosition(3, 11, 48.3, 2.3, 5)}, 11);
    ASSERT_TRUE(onOrder);
    EXPECT_EQ(onOrder->driverUserId, 2);
}

TEST(DispatchRules, MergeKeepsKnownCoordinatesAcrossReloads)
{
    // Order 1 appears twice with different points, which shows which one is remembered: the later,
    // 48.0. Order 2 is known but has no point to pass on.
    const QList<P4VDeliveryMapOrder> current{mapOrder(1, QStringLiteral("A"), 48.85, 2.35), mapOrder(2, QStringLiteral("B")),
                                             mapOrder(1, QStringLiteral("A2"), 48.0, 2.0)};
    P4VAddressCoords cache;
    // The key has no surrounding spaces while order 3 below has them, so the lookup must trim the
    // address to find this point.
    cache.insert(QStringLiteral("5 rue Keller"), P4VGeoPoint{48.86, 2.37});
    const QList<P4VDeliveryMapOrder> incoming{
        mapOrder(1, QStringLiteral("A")),                                   // lost its point: the later one of the index
        mapOrder(3, QStringLiteral("C"), 0, 0, 0, 0, QStringLiteral(" 5 rue Keller ")), // new, address cached
        mapOrder(4, QStringLiteral("D"), 47.0, 1.0, 0, 0, QStringLiteral("5 rue Keller")), // its own point wins
        mapOrder(2, QStringLiteral("B"), 0, 0, 0, 0, QStringLiteral("inconnue"))};
    const QList<P4VDeliveryMapOrder> merged = mergeOrderCoordinates(current, incoming, cache);
    // The result follows the incoming list in both order and membership; the current list only
    // lends coordinates.
    ASSERT_EQ(idsOf(merged), (QList<std::int64_t>{1, 3, 4, 2}));
    EXPECT_EQ(merged[0].deliveryLat, 48.0);
    EXPECT_EQ(merged[1].deliveryLat, 48.86);
    EXPECT_EQ(merged[1].deliveryLng, 2.37);
    EXPECT_EQ(merged[2].deliveryLat, 47.0);
    // Neither the earlier list nor the cache knows a point for order 2. It stays in the result
    // without one, rather than being dropped.
    EXPECT_FALSE(merged[3].hasCoordinates());
    // An empty reply empties the list: orders that are gone from the server are not carried over.
    EXPECT_TRUE(mergeOrderCoordinates(current, {}, cache).isEmpty());
}

TEST(DispatchRules, GeocodingCandidatesSkipBlankZeroAndLocatedOrdersUpToSixty)
{
    // An address of "0" is treated like a blank one. Order 3 has a usable address but already has
    // its point, so it needs no lookup.
    QList<P4VDeliveryMapOrder> orders{mapOrder(1, {}, 0, 0, 0, 0, QStringLiteral("0")),
                                      mapOrder(2, {}, 0, 0, 0, 0, QStringLiteral("   ")),
                                      mapOrder(3, {}, 48.8, 2.3, 0, 0, QStringLiteral("located"))};
    // Ids 100 to 160, one more than the limit of sixty.
    for (int i = 0; i < 61; ++i)
        orders.append(mapOrder(100 + i, {}, 0, 0, 0, 0, QStringLiteral("rue %1").arg(i)));
    const QList<P4VDeliveryMapOrder> candidates = geocodingCandidates(orders);
    ASSERT_EQ(candidates.size(), 60);
    EXPECT_EQ(candidates.first().id, 100);
    // The limit keeps the first sixty in list order, so 160 is left out. The three skipped orders
    // use up none of the sixty places.
    EXPECT_EQ(candidates.last().id, 159);

    QList<P4VDeliveryMapOrder> list{mapOrder(5, {}), mapOrder(5, {}), mapOrder(6, {}, 48.0, 2.0)};
    // The list is changed in place, and the result tells whether a point was stored.
    EXPECT_TRUE(applyFoundPoint(list, 5, {48.9, 2.4}));
    EXPECT_EQ(list[0].deliveryLat, 48.9);
    EXPECT_FALSE(list[1].hasCoordinates()) << "only the first order of the id";
    EXPECT_FALSE(applyFoundPoint(list, 6, {1.0, 1.0})) << "an order that has coordinates keeps them";
    EXPECT_FALSE(applyFoundPoint(list, 9, {1.0, 1.0}));
}

TEST(DispatchRules, RouteJobsStartAtTheDriverAndVisitUpToTwentyThreeDistinctPoints)
{
    // The longitudes 2.0 and 2.0000001 are the same at 6 decimals, so orders 1 and 2 make one
    // stop. Order 3 has no point to visit, and order 4 has no driver.
    QList<P4VDeliveryMapOrder> orders{mapOrder(1, QStringLiteral("A"), 48.9, 2.0, 7, 1),
                                      mapOrder(2, QStringLiteral("B"), 48.9, 2.0000001, 7, 2),
                                      mapOrder(3, QStringLiteral("C"), 0, 0, 7, 3), mapOrder(4, QStringLiteral("D"), 48.7, 2.1, 0)};
    QList<P4VDeliveryMapLiveDriver> live{livePosition(7, 1, 48.85, 2.35, 5), livePosition(8, 0, 48.8, 2.3, 5),
                                        livePosition(0, 4, 48.6, 2.2, 5), livePosition(9, 0, 48.5, 2.5, 5)};
    QList<P4VRouteJob> jobs = buildRouteJobs(orders, live);
    ASSERT_EQ(jobs.size(), 2) << "driver 8 has no order, driver 9 no located order";
    // Two points equal to 6 decimals count once.
    EXPECT_EQ(jobs[0].points, (QList<P4VGeoPoint>{{48.85, 2.35}, {48.9, 2.0}}));
    // A position keyed by its order draws to that order.
    EXPECT_EQ(jobs[1].points, (QList<P4VGeoPoint>{{48.6, 2.2}, {48.7, 2.1}}));
    // A driver whose orders have no point, and orders whose driver has no position: no job.
    EXPECT_TRUE(buildRouteJobs({mapOrder(5, {}, 0, 0, 7, 1)}, live).isEmpty());
    EXPECT_TRUE(buildRouteJobs(orders, {}).isEmpty());

    QList<P4VDeliveryMapOrder> many;
    // Sort indexes and zero-padded references rise together, so the sequence is plain: latitudes
    // 48.00, 48.01 and so on up to 48.29, all distinct.
    for (int i = 0; i < 30; ++i)
        many.append(mapOrder(i + 1, QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')), 48.0 + i * 0.01, 2.0, 7, i + 1));
    jobs = buildRouteJobs(many, {livePosition(7, 1, 48.85, 2.35, 5)});
    ASSERT_EQ(jobs.size(), 1);
    // The driver's own position plus 23 orders; the other seven orders are cut from the end of the
    // sequence.
    ASSERT_EQ(jobs[0].points.size(), 24);
    // The 23rd order has i = 22, hence 48.0 + 22 * 0.01 = 48.22. The tolerance absorbs the
    // rounding of that sum.
    EXPECT_NEAR(jobs[0].points.last().latitude, 48.22, 1e-9);
}

TEST(DispatchRules, RouteGuessTakesTheNearestOrderFromTheDriverEachTime)
{
    // Driver 7 at (48.80, 2.30); A (48.90, 2.40, index 1), B (48.81, 2.31, index 2), C without a point.
    const QList<P4VDeliveryMapOrder> orders{mapOrder(11, QStringLiteral("A"), 48.90, 2.40, 7, 1),
                                            mapOrder(12, QStringLiteral("B"), 48.81, 2.31, 7, 2),
                                            mapOrder(13, QStringLiteral("C"), 0, 0, 7, 3)};
    const QList<P4VDeliveryMapLiveDriver> live{livePosition(7, 11, 48.80, 2.30, 3)};
    // B is 0.01 degrees away on both axes and A 0.10, so 12 overtakes 11 despite its higher index.
    // Order 13 cannot be measured and goes to the end, but is not lost.
    EXPECT_EQ(guessFastestOrderIds(orders, live, 7), (QList<std::int64_t>{12, 11, 13}));
    // Without a live position the first located order of the sequence stays first.
    EXPECT_EQ(guessFastestOrderIds(orders, {}, 7), (QList<std::int64_t>{11, 12, 13}));
    // One located order: the sequence unchanged; no order: nothing.
    EXPECT_EQ(guessFastestOrderIds({mapOrder(1, QStringLiteral("A"), 0, 0, 7, 2), mapOrder(2, QStringLiteral("B"), 48.8, 2.3, 7, 1),
                                    mapOrder(3, QStringLiteral("C"), 0, 0, 7, 3)},
                                   live, 7),
              (QList<std::int64_t>{2, 1, 3}));
    EXPECT_TRUE(guessFastestOrderIds(orders, live, 8).isEmpty());
    // Two orders at the same distance: the earlier in the sequence first.
    EXPECT_EQ(guessFastestOrderIds({mapOrder(1, QStringLiteral("A"), 48.75, 2.5, 7, 2), mapOrder(2, QStringLiteral("B"), 48.25, 2.5, 7, 1)},
                                   {livePosition(7, 0, 48.5, 2.5, 1)}, 7),
              (QList<std::int64_t>{2, 1}));
}

TEST(DispatchRules, DropSequencesAndAssignedCopies)
{
    const QList<P4VDeliveryMapOrder> orders{mapOrder(1, QStringLiteral("A"), 0, 0, 7, 1), mapOrder(2, QStringLiteral("B"), 0, 0, 7, 2),
                                            mapOrder(3, QStringLiteral("C"), 0, 0, 0, 0)};
    struct Case {
        std::int64_t order, driver;
        qsizetype index;
        QList<std::int64_t> sequence;
    };
    // Each case gives the order, the target driver, the drop index and the expected ids of the
    // target section. Index 99 is held to the end and -4 to the start. Order 1 dropped on its own
    // section first leaves it, so only 2 remains and index 2 means last. Driver 0 targets the
    // unassigned list.
    for (const Case &c : {Case{3, 7, 1, {1, 3, 2}}, Case{3, 7, 99, {1, 2, 3}}, Case{3, 7, -4, {3, 1, 2}},
                          Case{1, 7, 2, {2, 1}} /* its own section, past the chips: last */, Case{1, 0, 0, {1, 3}}})
        EXPECT_EQ(moveTargetSequence(orders, c.order, c.driver, c.index), c.sequence) << c.order << " → " << c.driver;

    P4VDeliveryMapOrder order = mapOrder(1, QStringLiteral("A"), 48.0, 2.0, 7, 4);
    order.assignedDriverName = QStringLiteral("Ancien");
    order.assignedDriverColor = QStringLiteral("rouge");
    P4VDeliveryMapDriverUser pool;
    pool.driverUserId = 9;
    pool.driverName = QStringLiteral("Nadia");
    pool.driverColor = QStringLiteral("menthe");
    const P4VDeliveryMapOrder toPool = assignedCopy(order, 9, {pool});
    EXPECT_EQ(toPool.assignedDriverUserId, 9);
    // The old index 4 belonged to the previous driver's sequence, so it is reset and the order
    // counts as unplaced.
    EXPECT_EQ(toPool.assignedSortIndex, 0);
    EXPECT_EQ(toPool.assignedDriverName, QStringLiteral("Nadia"));
    EXPECT_EQ(toPool.deliveryLat, 48.0);
    // The call above left the source order untouched, so its name is still the old one here.
    const P4VDeliveryMapOrder unknown = assignedCopy(order, 5, {pool});
    EXPECT_EQ(unknown.assignedDriverName, QStringLiteral("Ancien")) << "a driver outside the pool keeps name and colour";
    const P4VDeliveryMapOrder none = assignedCopy(order, 0, {pool});
    EXPECT_EQ(none.assignedDriverUserId, 0);
    EXPECT_TRUE(none.assignedDriverName.isEmpty());
    EXPECT_TRUE(none.assignedDriverColor.isEmpty());
}

TEST(DispatchRules, EventsThatReload)
{
    // Names are matched without regard to case or surrounding spaces.
    for (const char *name : {"orders_changed", " ORDERS_CHANGED ", "snapshot", "Hello"})
        EXPECT_TRUE(eventTriggersRefresh(QString::fromLatin1(name))) << name;
    // "orders" is only the beginning of a known name: the whole name has to match.
    for (const char *name : {"ping", "message", "", "orders"})
        EXPECT_FALSE(eventTriggersRefresh(QString::fromLatin1(name))) << name;
}

TEST(DispatchRules, WhatTheScreenShows)
{
    P4VDeliveryMapOrder order = mapOrder(4, QStringLiteral(" W12 "), 0, 0, 7, 1, QStringLiteral(" 5 rue Keller "));
    order.customer = QStringLiteral("Sophie");
    order.assignedDriverName = QStringLiteral(" Yanis ");
    // The tooltip trims every part, while the chip lines below keep the spaces as stored.
    EXPECT_EQ(orderTooltipText(order), QStringLiteral("#W12\nSophie\n5 rue Keller\nLivreur: Yanis"));
    EXPECT_EQ(orderChipLines(order), (QStringList{QStringLiteral("# W12 "), QStringLiteral("Sophie"), QStringLiteral(" 5 rue Keller ")}));
    order.customer.clear();
    order.reference.clear();
    // An empty customer gives no line at all, but the reference line stays as a bare "#".
    EXPECT_EQ(orderChipLines(order), (QStringList{QStringLiteral("#"), QStringLiteral(" 5 rue Keller ")}));

    P4VDeliveryMapDriverUser driver;
    driver.driverUserId = 12;
    driver.driverName = QStringLiteral("  ");
    // A name made only of spaces counts as missing, and the id takes its place.
    EXPECT_EQ(driverTitle(driver), QStringLiteral("Livreur 12"));
    EXPECT_EQ(avatarLetter(QStringLiteral("  ")), QStringLiteral("L"));
    EXPECT_EQ(avatarLetter(QStringLiteral(" élodie")), QStringLiteral("É"));

    // The map point falls back on the freshest position of the order's delivery.
    const QList<P4VDeliveryMapLiveDriver> live{livePosition(7, 4, 48.1, 2.1, 30), livePosition(7, 4, 48.2, 2.2, 10)};
    EXPECT_EQ(orderMapPoint(order, live), (P4VGeoPoint{48.2, 2.2}));
    // One entry is the order's fallback point and the other driver 7's freshest position. Equal
    // points are not merged, and order 5, without point or position, adds nothing.
    EXPECT_EQ(visibleMapPoints({order, mapOrder(5, {})}, live), (QList<P4VGeoPoint>{{48.2, 2.2}, {48.2, 2.2}}));
    // The signature is the number of points, then each point at 5 decimals: 48.123456 becomes
    // 48.12346 and 0.000004 becomes 0.00000. Tiny moves can therefore leave it unchanged.
    EXPECT_EQ(fitSignature({{48.123456, 2.0}, {-1.5, 0.000004}}), QStringLiteral("2;48.12346,2.00000;-1.50000,0.00000"));

    // No point: Paris at 13; one point: on it at 13; more: their mean at 11.
    EXPECT_EQ(initialCamera({}), (P4VMapCamera{{48.8566, 2.3522}, 13}));
    EXPECT_EQ(initialCamera({{48.0, 2.0}}), (P4VMapCamera{{48.0, 2.0}, 13}));
    EXPECT_EQ(initialCamera({{48.0, 2.0}, {49.0, 3.0}}), (P4VMapCamera{{48.5, 2.5}, 11}));
}

TEST(DispatchRules, PanelWidthAndFitMargins)
{
    struct Width {
        double available;
        bool phone;
        double width;
    };
    // Off the phone the width stays between 286 and 318, with 1000 giving 300 in between. On the
    // phone the floor is 220, which holds even when only 200 is available.
    for (const Width &w : {Width{1000, false, 300}, Width{600, false, 286}, Width{2000, false, 318}, Width{390, true, 318},
                           Width{300, true, 248}, Width{200, true, 220}})
        EXPECT_DOUBLE_EQ(panelWidth(w.available, w.phone), w.width) << w.available;
    EXPECT_EQ(mapFitPadding(true, false, 1400), QMarginsF(56, 56, 56, 56));
    // The margins are left, top, right and bottom. The right one is the 300 wide panel for 1000,
    // plus 24; in the next case it is the 286 floor plus 24.
    EXPECT_EQ(mapFitPadding(false, false, 1000), QMarginsF(56, 56, 324, 56));
    EXPECT_EQ(mapFitPadding(false, false, 0), QMarginsF(56, 56, 310, 56)) << "an unknown screen counts as 390 wide";
    EXPECT_EQ(mapFitPadding(false, true, 300), QMarginsF(56, 56, 300, 56));
    // With the second flag set, the right margin follows the given number, as 300 does above, but
    // never drops below 20.
    EXPECT_EQ(mapFitPadding(false, true, 10), QMarginsF(56, 56, 20, 56));
}
