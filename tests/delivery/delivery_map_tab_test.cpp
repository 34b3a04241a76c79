// The dispatch map page against the fake server: loads and their failures, the live loop, the
// geocoding pass, route rebuilds, drops on the panel, the route guess and the panel's frame.
#include <gtest/gtest.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "core/buttons.h"
#include "delivery/delivery_map_panel.h"
#include "delivery_test_support.h"

using namespace p4v::test;

namespace {

// Leaves out widgets that exist but are hidden, either themselves or through a parent, such as the
// sections of a collapsed panel. The order of findChildren is kept, and the test of the section
// titles relies on it.
template <typename T> QList<T *> shownOf(QWidget *root)
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>()) {
        if (widget->isVisible())
            out.append(widget);
    }
    return out;
}

// Driver 0 stands for the section of unassigned orders. The result is null while no such section
// is visible, so the tests wait for a driver's section before they use it.
DeliveryDriverSection *section(QWidget *root, std::int64_t driver)
{
    for (DeliveryDriverSection *candidate : shownOf<DeliveryDriverSection>(root)) {
        if (candidate->driverUserId() == driver)
            return candidate;
    }
    return nullptr;
}

// Puts back just the commas that form encoding turned into %2C. The rest stays as sent, so a test
// compares the whole body, including the order of its fields.
QStringList postedForms(const QList<QByteArray> &posted)
{
    QStringList out;
    for (const QByteArray &body : posted)
        out << QString::fromUtf8(body).replace(QStringLiteral("%2C"), QStringLiteral(","));
    return out;
}

} // namespace

TEST_F(MapTabFixture, FirstLoadFailureShowsItsMessageOnceAndSilentReloadsRecover)
{
    mapStatus = 422;
    mapFailure = R"({"ok":false,"message":"Carte indisponible."})";
    // The 60 ms reload interval lets several silent reloads happen within the test's waits.
    open(QSize(1200, 760), std::chrono::milliseconds(60));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tab->error(), QStringLiteral("Carte indisponible."));
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Carte indisponible."));
    bool retry = false;
    // The flag gathers over the buttons because the retry button is known by its accessible name,
    // not by a position in the page.
    for (SolidSiteBtn *button : tab->findChildren<SolidSiteBtn *>())
        retry = retry || button->accessibleName() == QStringLiteral("Réessayer");
    EXPECT_TRUE(retry);
    // Clearing the first notice makes the later null check meaningful: a notice found after this
    // point could come only from a silent reload.
    p4vDismissNotice();
    const int before = mapRequests();
    // Three further requests show that the reloads go on after a failure. They also fail, which
    // gives each a chance to raise a notice it must not raise.
    ASSERT_TRUE(waitFor([&] { return mapRequests() >= before + 3; }));
    EXPECT_EQ(p4vCurrentNotice(), nullptr) << "silent reloads show nothing";
    EXPECT_EQ(tab->error(), QStringLiteral("Carte indisponible."));

    // The order is in place before the status goes back to 200, so the first reload that succeeds
    // already brings it. Nobody presses retry: the periodic reload recovers alone.
    map.order(1, "A", std::make_pair(48.85, 2.35));
    mapStatus = 200;
    ASSERT_TRUE(waitFor([&] { return tab->orderCount() == 1; }));
    EXPECT_TRUE(tab->error().isEmpty());
    ASSERT_NE(tab->mapView(), nullptr);
    EXPECT_TRUE(waitFor([&] { return tab->mapView()->isVisible(); }));
}

TEST_F(MapTabFixture, AFailedReloadKeepsTheOrdersShown)
{
    map.order(1, "A", std::make_pair(48.85, 2.35)).order(2, "B");
    open();
    ASSERT_TRUE(waitFor([&] { return tab->orderCount() == 2; }));
    mapStatus = 500;
    mapFailure = R"({"ok":false,"message":"Serveur occupé."})";
    // The argument is the silent flag. The same failure runs once silently and once not, and the
    // difference must be the notice alone: the two orders stay both times.
    runTask(tab->refresh(true));
    EXPECT_EQ(tab->orderCount(), 2);
    EXPECT_TRUE(tab->error().isEmpty());
    EXPECT_EQ(p4vCurrentNotice(), nullptr);
    runTask(tab->refresh(false));
    EXPECT_EQ(tab->orderCount(), 2);
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Serveur occupé."));
    EXPECT_TRUE(tab->mapView()->isVisible()) << "with orders shown, only the notice tells";
}

TEST_F(MapTabFixture, TheLiveLoopReloadsOnOrderEventsAndKeepsItsCursor)
{
    open();
    ASSERT_TRUE(loaded());
    // The page keeps one event request open on the server. The load count is taken once that
    // request is waiting, so the first load is not mistaken for one caused by an event.
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    const int loads = mapRequests();
    // Answers the open request at this index, then waits for the page to open the next one. With
    // index 0 that means two requests in total. Once it returns, the event has been handled and
    // cursors.at(index + 1) holds what the page sent back.
    const auto answer = [&](int index, const char *name, const char *payload) {
        held.at(index)->respond(eventReply(name, payload));
        return waitFor([&] { return held.size() == index + 2; });
    };
    ASSERT_TRUE(answer(0, "ping", R"({"cursor":"c1"})"));
    EXPECT_EQ(mapRequests(), loads) << "a ping reloads nothing";
    EXPECT_EQ(cursors.at(1), QStringLiteral("c1"));
    // The event name is trimmed and compared without case. The reload has been requested by the
    // time the next wait opens, so its count can be checked at once.
    ASSERT_TRUE(answer(1, " ORDERS_CHANGED ", R"({"reason":"status"})"));
    EXPECT_EQ(mapRequests(), loads + 1);
    EXPECT_EQ(cursors.at(2), QStringLiteral("c1")) << "no cursor in the payload keeps the last one";
    ASSERT_TRUE(answer(2, "message", R"({"cursor":"   "})"));
    EXPECT_EQ(cursors.at(3), QStringLiteral("c1")) << "a blank cursor does not clear it";
    EXPECT_EQ(mapRequests(), loads + 1);
    // A refused wait (401) pauses and goes on: the loop lasts as long as the page.
    held.at(3)->respond(FakeResponse::json(R"({"ok":false,"message":"Session expirée."})", 401));
    EXPECT_TRUE(waitFor([&] { return held.size() == 5; }));
    EXPECT_TRUE(tab->liveLoopActive());
}

TEST_F(MapTabFixture, CoordinatesSurviveReloadsAndTheCacheFillsNewOrders)
{
    map.order(1, "A", std::make_pair(48.85, 2.35));
    open();
    ASSERT_TRUE(waitFor([&] { return tab->orderCount() == 1; }));
    // The cache is reached through the class, not through this page, and is keyed by the trimmed
    // address. Order 3 writes the same address with spaces around it and must still find the
    // point.
    DeliveryMapTab::addressCoordsCache().insert(QStringLiteral("5 rue Keller"), P4VGeoPoint{48.86, 2.37});
    // The new reply gives order 1 no coordinates. A reload that simply replaced the orders would
    // take it off the map, so its earlier point has to be carried over by id.
    map = MapReply();
    map.order(1, "A").order(3, "C", std::nullopt, 0, 0, " 5 rue Keller ");
    runTask(tab->refresh(true));
    ASSERT_EQ(tab->orderCount(), 2);
    EXPECT_EQ(tab->orders().at(0).deliveryLat, 48.85) << "the known point stays";
    EXPECT_EQ(tab->orders().at(1).deliveryLng, 2.37) << "the cached address places the new order at once";
}

TEST_F(MapTabFixture, GeocodingAsksOncePerAddressAndRefitsTheMap)
{
    // Sends the geocoding calls to the fake server, where they can be counted.
    useMapProvider(server.baseUrl().toString(), QStringLiteral("pk.test"));
    const QString keller = QStringLiteral("/geocoding/v5/mapbox.places/5 rue Keller.json");
    const QString unknown = QStringLiteral("/geocoding/v5/mapbox.places/inconnue.json");
    server.onJson("GET", keller, R"({"features":[{"center":[2.37726,48.85468]}]})");
    server.onJson("GET", unknown, R"({"features":[]})");
    // Orders 1 and 2 share an address and must cost one request. "0" counts as no address and is
    // not asked, while the last address gets an empty answer, so its order stays without a point.
    map.order(1, "A", std::nullopt, 0, 0, "5 rue Keller")
        .order(2, "B", std::nullopt, 0, 0, "5 rue Keller")
        .order(3, "C", std::nullopt, 0, 0, "0")
        .order(4, "D", std::nullopt, 0, 0, "inconnue");
    open();
    ASSERT_TRUE(waitFor([&] { return tab->orderCount() == 4 && tab->orders().at(1).hasCoordinates(); }));
    EXPECT_TRUE(tab->orders().at(0).hasCoordinates());
    EXPECT_FALSE(tab->orders().at(2).hasCoordinates());
    EXPECT_EQ(server.requestsTo(keller).size(), 1);
    EXPECT_EQ(server.requestsTo(unknown).size(), 1);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/geocoding/v5/mapbox.places/0.json")).isEmpty());
    // The provider writes a centre as longitude then latitude, and the cached point is latitude
    // first. Swapped values would still look plausible, so both are checked exactly.
    EXPECT_EQ(DeliveryMapTab::addressCoordsCache().value(QStringLiteral("5 rue Keller")), (P4VGeoPoint{48.85468, 2.37726}));
    // The pass followed a load that was not silent: the camera frames the points found.
    EXPECT_TRUE(waitFor([&] { return tab->lastFitSignature().startsWith(QStringLiteral("2;48.85468,2.37726")); }));
    // Two identical points span no distance, so fitting them has no natural zoom; the limit of 14
    // keeps the camera from going closer.
    EXPECT_LE(tab->mapView()->zoom(), 14);
    // A failed address is asked again at the next reload; a found one never again.
    runTask(tab->refresh(true));
    EXPECT_TRUE(waitFor([&] { return server.requestsTo(unknown).size() == 2; }));
    EXPECT_EQ(server.requestsTo(keller).size(), 1);
}

TEST_F(MapTabFixture, RoutesFollowTheProviderAndOnlyTheLatestRebuildInstalls)
{
    useMapProvider(server.baseUrl().toString(), QStringLiteral("pk.test"));
    // The path lists longitude before latitude, from the driver's position to the stop. The two
    // orders lie 0.0000001 degree apart and must be merged into one stop, or the path would have a
    // third point and this handler would not be reached.
    const QString path = QStringLiteral("/directions/v5/mapbox/driving/2.35,48.85;2.0,48.9");
    // Shared with the handler: a request arriving after the test body ends must not write to a dead list.
    auto asked = std::make_shared<QList<std::shared_ptr<Responder>>>();
    QList<std::shared_ptr<Responder>> &directions = *asked;
    server.onDeferred("GET", path, [asked](const RecordedRequest &, std::shared_ptr<Responder> r) { *asked << r; });
    map.driver(7, "Yanis")
        .order(1, "A", std::make_pair(48.9, 2.0), 7, 1)
        .order(2, "B", std::make_pair(48.9, 2.0000001), 7, 2)
        .position(7, 1, 48.85, 2.35);
    open();
    ASSERT_TRUE(waitFor([&] { return directions.size() == 1; }));
    // Both reloads start a new rebuild while the first is still waiting for its answer, which
    // leaves three requests open for the same route.
    runTask(tab->refresh(true));
    runTask(tab->refresh(true));
    ASSERT_TRUE(waitFor([&] { return directions.size() == 3; }));
    // The middle longitude tells the answers apart: 2.3 belongs to the latest request, 2.1 and 2.2
    // to the older ones.
    const auto road = [](double middle) {
        return FakeResponse::json(QByteArray(R"({"routes":[{"geometry":{"coordinates":[[2.35,48.85],[)")
                                  + QByteArray::number(middle) + R"(,48.87],[2.0,48.9]]}}]})");
    };
    // The latest request is answered first and the older ones after it. If a late answer were
    // installed, the middle point would change from 2.3 to 2.1 or 2.2.
    directions.at(2)->respond(road(2.3));
    ASSERT_TRUE(waitFor([&] { return tab->routeLineCount() == 1; }));
    directions.at(0)->respond(road(2.1));
    directions.at(1)->respond(road(2.2));
    // Dropping an answer leaves nothing to wait for, so a fixed pause gives the late ones time to
    // arrive and do harm.
    QTest::qWait(100);
    ASSERT_EQ(tab->routeLineCount(), 1);
    EXPECT_EQ(tab->routeLines().first().points.at(1), (P4VGeoPoint{48.87, 2.3})) << "older rebuilds are dropped";
    EXPECT_EQ(tab->routeLines().first().color, p4vDispatchRouteColor());

    // The provider refuses: the line joins the points straight, and the theme sets its colour.
    server.onJson("GET", path, R"({"message":"Not Authorized"})", 401);
    // The change of theme is what starts another rebuild, and this one meets the refusal. Going
    // from three points to two shows that the new line has replaced the old.
    p4vThemeController().setBrightness(P4VBrightness::dark);
    // A rebuild may clear the lines for a moment: never read the first of an empty list.
    ASSERT_TRUE(waitFor([&] { return tab->routeLines().size() == 1 && tab->routeLines().first().points.size() == 2; }));
    EXPECT_EQ(tab->routeLines().first().points, (QList<P4VGeoPoint>{{48.85, 2.35}, {48.9, 2.0}}));
    EXPECT_EQ(tab->routeLines().first().color, p4vWithOpacity(Qt::white, 0.82));
}

TEST_F(MapTabFixture, DropOnTheUnassignedSectionUnassignsWithoutASequence)
{
    map.driver(7, "Yanis").order(5, "E", std::nullopt, 7, 1).order(6, "F");
    open();
    ASSERT_TRUE(waitFor([&] { return tab->orderCount() == 2 && section(tab.get(), 7); }));
    // Taken just before the drop, so that exactly one more load can be credited to it.
    const int loads = mapRequests();
    ASSERT_TRUE(dropOn(section(tab.get(), 0), 5));
    ASSERT_TRUE(waitFor([&] { return mapRequests() == loads + 1; }));
    EXPECT_EQ(postedForms(posted), QStringList{QStringLiteral("order_id=5&driver_user_id=0")});
    // The fake server still lists order 5 under driver 7. Seeing 7 again proves that the reload
    // overrules what the drop did on the page.
    EXPECT_TRUE(waitFor([&] { return tab->orders().at(0).assignedDriverUserId == 7; })) << "the reload brings the server's state";
}

TEST_F(MapTabFixture, ARefusedAssignmentShowsOneNoticeAndStoresNothing)
{
    assignRefusal = R"({"ok":false,"message":"Livreur indisponible."})";
    map.driver(7, "Yanis").order(5, "E", std::nullopt, 7, 1).order(6, "F");
    open();
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 7); }));
    ASSERT_TRUE(dropOn(section(tab.get(), 7), 6));
    ASSERT_TRUE(waitFor([&] { return p4vCurrentNotice() != nullptr; }));
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Livreur indisponible."));
    // Leaves time for a sequence request that should not follow a refusal; the list of posts is
    // compared after the pause. The order's busy mark must be gone too, or it could not be dropped
    // again.
    QTest::qWait(100);
    EXPECT_EQ(postedForms(posted), QStringList{QStringLiteral("order_id=6&driver_user_id=7")});
    EXPECT_TRUE(tab->assigningOrderIds().isEmpty());
    EXPECT_EQ(tab->orders().at(1).assignedDriverUserId, 0);
}

TEST_F(MapTabFixture, DropOnAnEntryAssignsThenStoresTheWholeSequence)
{
    map.driver(7, "Yanis").driver(8, "Léa").order(5, "E", std::nullopt, 7, 1).order(9, "G", std::nullopt, 7, 2).order(6, "F");
    open();
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 7) && section(tab.get(), 7)->chips().size() == 2; }));
    // Dropped on the second entry of driver 7: takes its place.
    ASSERT_TRUE(dropOn(section(tab.get(), 7)->chips().at(1), 6));
    // The assignment goes first and the sequence second. Order 6 takes the index of the chip it
    // lands on, so 5,9 becomes 5,6,9 and the full list is sent, not just the moved order.
    ASSERT_TRUE(waitFor([&] { return posted.size() == 2; }));
    EXPECT_EQ(postedForms(posted), (QStringList{QStringLiteral("order_id=6&driver_user_id=7"),
                                                QStringLiteral("driver_user_id=7&order_ids=5,6,9")}));
    // Within the same driver, past the chips: only the sequence, with the order last.
    posted.clear();
    map = MapReply();
    map.driver(7, "Yanis").order(5, "E", std::nullopt, 7, 1).order(9, "G", std::nullopt, 7, 2).order(6, "F", std::nullopt, 7, 3);
    runTask(tab->refresh(true));
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 7) && section(tab.get(), 7)->orderCount() == 3; }));
    // The driver holds 5,9,6 at this point. Taking 5 out and adding it at the end gives 9,6,5, and
    // no assignment is posted because the driver stays the same.
    ASSERT_TRUE(dropOn(section(tab.get(), 7), 5));
    ASSERT_TRUE(waitFor([&] { return posted.size() == 1; }));
    EXPECT_EQ(postedForms(posted), QStringList{QStringLiteral("driver_user_id=7&order_ids=9,6,5")});
}

TEST_F(MapTabFixture, AnOrderBeingAssignedIsRefusedByEveryTarget)
{
    // Replaces the usual answer with one that takes 400 ms, so the assignment is still running
    // while the other drops are tried.
    server.on("POST", "/admin/ajax.php", [this](const RecordedRequest &request) {
        posted.append(request.body);
        FakeResponse slow = FakeResponse::json(R"({"ok":true})");
        slow.delayHeadMs = 400;
        return slow;
    });
    map.driver(7, "Yanis").driver(8, "Léa").order(6, "F").order(5, "E", std::nullopt, 8, 1);
    open();
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 7) && section(tab.get(), 8); }));
    ASSERT_TRUE(dropOn(section(tab.get(), 7), 6));
    ASSERT_TRUE(tab->assigningOrderIds().contains(6));
    EXPECT_FALSE(tab->acceptsDrop(6));
    EXPECT_FALSE(dropOn(section(tab.get(), 8), 6));
    EXPECT_FALSE(dropOn(section(tab.get(), 8)->chips().at(0), 6));
    // Id 0 is not an order, so this drop is refused whatever is being assigned.
    EXPECT_FALSE(dropOn(section(tab.get(), 8), 0));
    ASSERT_TRUE(waitFor([&] { return tab->assigningOrderIds().isEmpty(); }));
    // The single post is the first assignment: the refused drops sent nothing, neither at once nor
    // after it ended.
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(MapTabFixture, TheRouteGuessStoresTheNearestNeighbourSequenceOnce)
{
    // From 48.80, 2.30 order 12 is the nearest, about 0.01 degree away on each axis, and order 11
    // comes next. Order 13 has no point to measure from, so it goes last: 12,11,13.
    map.driver(7, "Yanis")
        .order(11, "A", std::make_pair(48.90, 2.40), 7, 1)
        .order(12, "B", std::make_pair(48.81, 2.31), 7, 2)
        .order(13, "C", std::nullopt, 7, 3)
        .position(7, 11, 48.80, 2.30);
    server.on("POST", "/admin/ajax.php", [this](const RecordedRequest &request) {
        posted.append(request.body);
        FakeResponse slow = FakeResponse::json(R"({"ok":true})");
        // The delay keeps the request open long enough to see the busy button and to press a
        // second time.
        slow.delayHeadMs = 200;
        return slow;
    });
    open();
    QWidget *button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = tab->findChild<QWidget *>(QStringLiteral("route-guess-7"))) != nullptr; }));
    click(button);
    ASSERT_TRUE(tab->reorderingDriverIds().contains(7));
    // The button is looked up again on each try instead of reusing the pointer, since the panel
    // may have rebuilt it when the driver became busy.
    ASSERT_TRUE(waitFor([&] {
        auto *busy = qobject_cast<P4VPaintedButton *>(tab->findChild<QWidget *>(QStringLiteral("route-guess-7")));
        return busy && busy->isVisible() && busy->isBusy();
    }));
    tab->resetFastestRouteForDriver(7); // a second press while it runs
    ASSERT_TRUE(waitFor([&] { return tab->reorderingDriverIds().isEmpty(); }, 5000));
    EXPECT_EQ(postedForms(posted), QStringList{QStringLiteral("driver_user_id=7&order_ids=12,11,13")});

    // A driver without orders: nothing stored, only a reload.
    posted.clear();
    const int loads = mapRequests();
    runTask(tab->resetFastestRouteForDriver(8));
    runTask(tab->resetFastestRouteForDriver(0));
    EXPECT_TRUE(posted.isEmpty());
    // The count covers both calls. The reload for driver 8 accounts for the one extra request, so
    // id 0 must ask for nothing.
    EXPECT_EQ(mapRequests(), loads + 1);
}

TEST_F(MapTabFixture, ALongPressDragsTheChipAShortOneDoesNot)
{
    map.driver(7, "Yanis").order(5, "E", std::nullopt, 7, 1);
    DeliveryMapLimits limits;
    open();
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 7) && section(tab.get(), 7)->chips().size() == 1; }));
    int drags = 0;
    std::int64_t carried = 0;
    bool sourceFaded = false;
    QSize picture;
    // Stands in for running the drag, which would otherwise need a real pointer to end it. It
    // reads what the drag carries while the drag is under way, because the faded source is visible
    // just for that time.
    tab->dragRunner = [&](QDrag *drag) {
        ++drags;
        carried = p4vDraggedOrderId(drag->mimeData());
        picture = drag->pixmap().deviceIndependentSize().toSize();
        sourceFaded = section(tab.get(), 7)->chips().at(0)->isDragSource();
        // A reload during the drag leaves the dragged chip alive.
        runTask(tab->refresh(true));
    };
    DeliveryOrderChip *chip = section(tab.get(), 7)->chips().at(0);
    QTest::mousePress(chip, Qt::LeftButton, {}, chip->rect().center());
    QTest::qWait(200);
    QTest::mouseRelease(chip, Qt::LeftButton, {}, chip->rect().center());
    // With the 200 ms before the release, this goes past 500 ms from the press. A timer left
    // running after the release would have fired by now and counted a drag.
    QTest::qWait(450);
    EXPECT_EQ(drags, 0) << "released before 500 ms";
    EXPECT_TRUE(chip->longPressPending() == false);
    QTest::mousePress(chip, Qt::LeftButton, {}, chip->rect().center());
    ASSERT_TRUE(waitFor([&] { return drags == 1; }, 1500));
    EXPECT_EQ(carried, 5);
    EXPECT_TRUE(sourceFaded);
    // The picture's width is read in logical pixels, so the check holds on screens of different
    // pixel density.
    EXPECT_EQ(picture.width(), p4vScaledPx(220));
    // The fade has to end with the drag, even though a reload took place in the middle of it.
    EXPECT_FALSE(section(tab.get(), 7)->chips().at(0)->isDragSource());
}

TEST_F(MapTabFixture, PanelSectionsCollapseAndRefresh)
{
    // Drivers come in the order 12, 7, 8 to show that the panel sorts them. Driver 12 has no name
    // and sorts first by that blank; its fallback title would otherwise land between Adam and Zoé.
    map.driver(12, "").driver(7, "Zoé").driver(8, "Adam").order(5, "E", std::make_pair(48.85, 2.35), 99, 1).order(6, "F");
    open();
    ASSERT_TRUE(waitFor([&] { return section(tab.get(), 12) != nullptr; }));
    QStringList titles;
    for (DeliveryDriverSection *s : shownOf<DeliveryDriverSection>(tab.get()))
        titles << s->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Non assignées"), QStringLiteral("Livreur 12"), QStringLiteral("Adam"),
                                   QStringLiteral("Zoé")}));
    EXPECT_EQ(section(tab.get(), 12)->orderCount(), 0);
    EXPECT_NE(findWidgetByText(section(tab.get(), 12), QStringLiteral("Déposer une commande ici")), nullptr);
    // An order of a driver outside the pool is in no section but has its coloured dot.
    int chips = 0;
    for (DeliveryDriverSection *s : shownOf<DeliveryDriverSection>(tab.get()))
        chips += s->orderCount();
    // Just order 6, under the unassigned ones, is counted. Order 5 belongs to driver 99, who has
    // no section, but it has a point and so gives the single marker below.
    EXPECT_EQ(chips, 1);
    EXPECT_EQ(shownOf<DeliveryOrderMarker>(tab.get()).size(), 1);

    // Waits for the map's first fit, so that the collapse and the padding are tested on a settled
    // page.
    ASSERT_TRUE(waitFor([&] { return tab->mapReady() && !tab->lastFitSignature().isEmpty(); }));
    QWidget *collapse = nullptr;
    for (CardHeaderAction *button : shownOf<CardHeaderAction>(tab.get()))
        if (button->toolTip() == QStringLiteral("Masquer l’affectation"))
            collapse = button;
    ASSERT_NE(collapse, nullptr);
    click(collapse);
    EXPECT_TRUE(tab->panelCollapsed());
    QWidget *panel = tab->findChild<QWidget *>(QStringLiteral("delivery-map-panel"));
    // The map must reach past the panel's left edge, which means that it takes the width the open
    // panel held. The layout may need a moment, hence the wait. The padding is then equal on all
    // four sides.
    ASSERT_TRUE(waitFor([&] { return tab->mapView()->width() > panel->x(); }));
    EXPECT_EQ(tab->mapFitPadding(), QMarginsF(56, 56, 56, 56));
    EXPECT_LT(panel->height(), p4vScaledPx(120)) << "only the header shows";
    EXPECT_TRUE(shownOf<DeliveryDriverSection>(tab.get()).isEmpty());
    EXPECT_TRUE(waitFor([&] {
        for (CardHeaderAction *button : shownOf<CardHeaderAction>(tab.get()))
            if (button->toolTip() == QStringLiteral("Afficher l’affectation"))
                return true;
        return false;
    }));

    const int loads = mapRequests();
    CardHeaderAction *refresh = nullptr;
    for (CardHeaderAction *button : shownOf<CardHeaderAction>(tab.get()))
        if (button->toolTip() == QStringLiteral("Actualiser"))
            refresh = button;
    ASSERT_NE(refresh, nullptr);
    click(refresh);
    EXPECT_TRUE(waitFor([&] { return mapRequests() == loads + 1; }));
}

TEST_F(MapTabFixture, CameraWhenTheMapIsMade)
{
    open();
    ASSERT_TRUE(waitFor([&] { return tab->mapView() && tab->mapReady(); }));
    // A short pause for a fit that should not happen. The camera must still be at its default
    // centre and zoom 13 when no order has a point.
    QTest::qWait(30);
    EXPECT_EQ(tab->mapView()->camera(), (P4VMapCamera{{48.8566, 2.3522}, 13}));
    EXPECT_TRUE(tab->lastFitSignature().isEmpty()) << "no point, no fit";
    // Destroys the first page before the second opens, so the map is made anew with an order
    // already in the reply.
    tab.reset();

    map.order(1, "A", std::make_pair(48.80, 2.30));
    open();
    // Made centred on the order at 13 (the rule's own test), then fitted once ready.
    ASSERT_TRUE(waitFor([&] { return !tab->lastFitSignature().isEmpty(); }));
    EXPECT_EQ(tab->lastFitSignature(), QStringLiteral("1;48.80000,2.30000"));
    // Zoom 14 instead of the initial 13 shows that the fit itself moved the camera: one point fits
    // at any zoom, so the limit decides.
    EXPECT_EQ(tab->mapView()->zoom(), 14);
}
