// The dispatch map and the delivery list against the in-process sandbox, which also stands in for
// the map provider: screenshots in both themes (the map with the provider's tiles and without).
#include <gtest/gtest.h>

#include <QTest>

#include "delivery/delivery_map_panel.h"
#include "delivery/delivery_tab.h"
#include "api/orders_result.h"
#include "delivery/tile_map/tile_cache.h"
#include "delivery_test_support.h"
#include "core/readers.h"
#include "sandbox/sandbox_server.h"

using namespace p4v::test;

namespace {

// Photographs the dispatch map page against a real in-process server instead of canned replies.
// SetUp loads the fixtures, starts the sandbox, opens an admin session directly on it and gives
// its token to the client. A test then chooses the map provider, calls open() and waits for
// orders, route lines and tiles before saving a picture. Provider, theme, image base URL and
// address cache are process-wide, so what one test leaves there reaches the next unless SetUp or
// TearDown resets it.
class DispatchMapScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetMapProvider();
        DeliveryMapTab::addressCoordsCache().clear();
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(p4v::sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        // Port 0 lets the system pick a free port, so apiBaseUrl() is read only after this call.
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        const p4v::sandbox::User *admin = sandbox.restaurant().userByEmail(QStringLiteral("admin@maison-lumiere.test"));
        ASSERT_NE(admin, nullptr);
        const QString token = QString::fromLatin1(sandbox.restaurant().openSession(*admin, 1).token);
        client = std::make_shared<P4VMobileApiClient>(sandbox.apiBaseUrl().toString());
        client->restoreToken(token);
        client->setEntreprise(1);
        p4vSetImageBaseUrl(sandbox.apiBaseUrl().toString());
    }
    void TearDown() override
    {
        // The page goes first, so no live widget reacts when the provider and the theme are reset
        // below.
        window.reset();
        forgetMapProvider();
        p4vThemeController().setBrightness(P4VBrightness::light);
        // Widgets released with deleteLater() are destroyed here, while the client and the sandbox
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns a tab owned by window: the pointer dies with window.reset() or with the next open().
    DeliveryMapTab *open(P4VBrightness brightness, QSize logical)
    {
        // The brightness is set before the palette is read, because p4vTheme() follows the
        // controller.
        p4vThemeController().setBrightness(brightness);
        window = std::make_unique<QWidget>();
        window->setPalette(p4vTheme().palette());
        window->setAutoFillBackground(true);
        window->resize(p4vScaledSize(logical.width(), logical.height()));
        DeliveryMapLimits limits;
        // An hour between refreshes keeps the periodic reload out of a test that lasts seconds, so
        // orders do not change under the picture.
        limits.refreshInterval = std::chrono::hours(1);
        auto *tab = new DeliveryMapTab(client, window.get(), limits);
        tab->setGeometry(window->rect());
        window->show();
        return tab;
    }

    // Members are destroyed in reverse order: window, then client, then sandbox. Keep the page's
    // users of the server below the server.
    p4v::sandbox::SandboxServer sandbox;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(DispatchMapScreens, PageInBothThemesWithAndWithoutTiles)
{
    struct Shot {
        P4VBrightness brightness;
        bool tiles;
        const char *name;
    };
    for (const Shot &shot : {Shot{P4VBrightness::light, true, "delivery-map-light"}, Shot{P4VBrightness::dark, true, "delivery-map-dark"},
                             Shot{P4VBrightness::light, false, "delivery-map-light-no-tiles"},
                             Shot{P4VBrightness::dark, false, "delivery-map-dark-no-tiles"}}) {
        SCOPED_TRACE(shot.name);
        // Coordinates found by an earlier shot would otherwise still be cached in the shots
        // without provider, and their count of one located order would be wrong.
        DeliveryMapTab::addressCoordsCache().clear();
        if (shot.tiles)
            useMapProvider(sandbox.baseUrl().toString(), QStringLiteral("pk.sandbox-test"));
        else
            forgetMapProvider();
        DeliveryMapTab *tab = open(shot.brightness, QSize(1280, 780));
        ASSERT_TRUE(waitFor([&] { return tab->mapView() && tab->mapView()->isReady() && tab->orderCount() == 5; }, 5000));
        // With the provider, five of five orders get coordinates and two routes are drawn; without
        // it, one order is still located and one route remains.
        const int located = shot.tiles ? 5 : 1;
        EXPECT_TRUE(waitFor([&] {
            int count = 0;
            for (const P4VDeliveryMapOrder &order : tab->orders())
                count += order.hasCoordinates();
            return count == located && tab->routeLineCount() == (shot.tiles ? 2 : 1);
        }, 5000)) << "geocoded orders and route lines";
        if (shot.tiles) {
            // Both counters must reach zero: a queued tile has no request in flight yet, and the
            // picture would miss it.
            EXPECT_TRUE(waitFor([&] { return P4VTileCache::shared().inFlight() == 0 && P4VTileCache::shared().queued() == 0; }, 5000));
        }
        QTest::qWait(150);
        EXPECT_FALSE(saveScreenshot(window.get(), QString::fromLatin1(shot.name)).isEmpty());
        // The page is destroyed before the next pass clears the cache and switches the provider;
        // tab dangles from here.
        window.reset();
    }
}

TEST_F(DispatchMapScreens, PhoneAndCollapsedLayouts)
{
    useMapProvider(sandbox.baseUrl().toString(), QStringLiteral("pk.sandbox-test"));
    DeliveryMapTab *tab = open(P4VBrightness::light, QSize(420, 760));
    ASSERT_TRUE(waitFor([&] { return tab->mapView() && tab->mapView()->isReady() && tab->routeLineCount() == 2; }, 5000));
    // On a phone the panel lies over the map's right side.
    QWidget *panel = tab->findChild<QWidget *>(QStringLiteral("delivery-map-panel"));
    EXPECT_EQ(tab->mapView()->width(), panel->parentWidget()->width());
    EXPECT_EQ(panel->width(), p4vScaledPx(318));
    // The result is ignored on purpose of the layout checks: tiles that come late change the
    // picture but do not fail this test.
    waitFor([&] { return P4VTileCache::shared().inFlight() == 0 && P4VTileCache::shared().queued() == 0; }, 5000);
    QTest::qWait(100);
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("delivery-map-phone-light")).isEmpty());
    // Ends the light page before open() switches the theme, so the old widgets are not restyled on
    // their way out.
    window.reset();

    tab = open(P4VBrightness::dark, QSize(1280, 780));
    ASSERT_TRUE(waitFor([&] { return tab->mapView() && tab->mapView()->isReady() && tab->routeLineCount() == 2; }, 5000));
    tab->setPanelCollapsed(true);
    // Collapsing the panel leads to a new fit of the map, so the picture waits until the fit
    // signature starts with "7;".
    ASSERT_TRUE(waitFor([&] { return tab->lastFitSignature().startsWith(QStringLiteral("7;")); }));
    waitFor([&] { return P4VTileCache::shared().inFlight() == 0 && P4VTileCache::shared().queued() == 0; }, 5000);
    QTest::qWait(100);
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("delivery-map-collapsed-dark")).isEmpty());
}

// ---- Delivery list ---------------------------------------------------------------------------------

namespace {

// Reuses the sandbox, login and cleanup of the map fixture and replaces only the page under test.
// Tests of the base fixture do not run again for this class.
class DeliveryListScreens : public DispatchMapScreens {
protected:
    DeliveryTab *openList(P4VBrightness brightness, QSize logical)
    {
        p4vThemeController().setBrightness(brightness);
        window = std::make_unique<QWidget>();
        window->setPalette(p4vTheme().palette());
        window->setAutoFillBackground(true);
        window->resize(p4vScaledSize(logical.width(), logical.height()));
        DeliveryTabHost host;
        host.client = client;
        DeliveryTabInputs inputs;
        // The list is fetched to its end before the tab exists, so the page starts with its orders
        // and then asks for their details by itself.
        const P4VOrdersResult list = runTask(client->fetchDeliveryOrders());
        inputs.deliveryOrders = list.orders;
        auto *tab = new DeliveryTab(host, inputs, window.get());
        tab->setGeometry(window->rect());
        window->show();
        return tab;
    }
};

} // namespace

TEST_F(DeliveryListScreens, PageInBothThemesAndOnANarrowWindow)
{
    struct Shot {
        P4VBrightness brightness;
        QSize size;
        // Expected grid columns for the size above: three at 1280 logical pixels, one at 700.
        int columns;
        const char *name;
    };
    for (const Shot &shot : {Shot{P4VBrightness::light, QSize(1280, 820), 3, "delivery-list-light"},
                             Shot{P4VBrightness::dark, QSize(1280, 820), 3, "delivery-list-dark"},
                             Shot{P4VBrightness::light, QSize(700, 900), 1, "delivery-list-narrow-light"}}) {
        SCOPED_TRACE(shot.name);
        DeliveryTab *tab = openList(shot.brightness, shot.size);
        // The restaurant's deliveries prepared or on their way: #31, #W1015 and #W1017.
        ASSERT_TRUE(waitFor([&] { return tab->cards().size() == 3 && tab->ordersById().size() == 3
                                         && !tab->ordersById().value(1017).items.isEmpty(); }, 5000));
        EXPECT_EQ(tab->columns(), shot.columns);
        QTest::qWait(300); // source tiles and logos
        EXPECT_FALSE(saveScreenshot(window.get(), QString::fromLatin1(shot.name)).isEmpty());
        // Destroys the page before the next pass changes the brightness and builds another.
        window.reset();
    }
}
