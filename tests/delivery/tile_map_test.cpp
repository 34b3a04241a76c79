// The tile map: Web Mercator maths, camera fitting, the tiles a view asks for, and the widget
// drawing tiles of a local server, or only its background, lines and markers without one.
#include <gtest/gtest.h>

#include <cmath>

#include <QDirIterator>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "core/display_scale.h"
#include "delivery/tile_map/tile_cache.h"
#include "delivery/tile_map/tile_map_view.h"
#include "delivery_test_support.h"

using namespace p4v::test;
using namespace p4v::map;

// Checks the projection in four steps: fixed points of the whole world, the usual tile formula, a
// round trip through unproject, and a round trip through a camera. The later tests build their
// inputs with unproject and viewPoint, so a failure here is the one to look at first.
TEST(WebMercator, ProjectionMatchesTheTilePyramid)
{
    // At zoom 0 the world is a single square of 256 pixels, so latitude 0 and longitude 0 fall in
    // its middle, at 128.
    EXPECT_EQ(project({0, 0}, 0), QPointF(128, 128));
    // The north-west end of the world is the pixel origin: x grows eastwards and y grows
    // southwards, unlike latitude.
    const QPointF corner = project({kMaxLatitude, -180}, 0);
    EXPECT_NEAR(corner.x(), 0, 1e-9);
    EXPECT_NEAR(corner.y(), 0, 1e-6);
    // Zoom 2 has 4 tiles of 256 pixels each way, so 1024 is the southern edge. Without the clamp,
    // -89.9 degrees would project far below it.
    EXPECT_NEAR(project({-89.9, 180}, 2).y(), 1024, 1e-6) << "latitudes beyond the world are clamped";
    // The usual tile formula: x = (lng + 180) / 360 · 2^z, y = (1 − asinh(tan φ) / π) / 2 · 2^z.
    const P4VGeoPoint paris{48.8566, 2.3522};
    // The number of tiles along one axis at zoom 14, which scales the formula's 0 to 1 result to
    // tile units.
    const double n = std::exp2(14);
    // Dividing world pixels by the tile size gives tile units: the whole part is the tile's index
    // and the fraction is the place inside that tile.
    const QPointF world = project(paris, 14) / kTileSize;
    EXPECT_EQ(int(std::floor(world.x())), int(std::floor((paris.longitude + 180) / 360 * n)));
    EXPECT_EQ(int(std::floor(world.y())), int(std::floor((1 - std::asinh(std::tan(paris.latitude * M_PI / 180)) / M_PI) / 2 * n)));
    // A fractional zoom is used on purpose, because the camera can rest between two tile levels
    // and the inverse has to hold there too.
    const P4VGeoPoint back = unproject(project(paris, 13.37), 13.37);
    EXPECT_NEAR(back.latitude, paris.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, paris.longitude, 1e-9);

    const P4VMapCamera camera{paris, 12.5};
    const QSizeF viewport(800, 600);
    // The camera's centre lands on half the viewport, 800 / 2 and 600 / 2, whatever the zoom.
    EXPECT_EQ(viewPoint(camera, viewport, paris), QPointF(400, 300));
    // Starts from a view pixel away from the centre and returns to it, so an offset with the wrong
    // sign or scale shows up.
    const P4VGeoPoint under = geoPointAt(camera, viewport, QPointF(123, 45));
    const QPointF again = viewPoint(camera, viewport, under);
    EXPECT_NEAR(again.x(), 123, 1e-6);
    EXPECT_NEAR(again.y(), 45, 1e-6);
}

TEST(WebMercator, FitFramesThePointsInsideThePaddedRoom)
{
    const QSizeF viewport(1000, 600);
    // One point: on it at the highest zoom allowed, shifted so it sits in the middle of the room.
    const auto single = fitCamera({{48.85, 2.35}}, viewport, QMarginsF(56, 56, 56, 56), 3, 14);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->zoom, 14);
    EXPECT_NEAR(single->center.latitude, 48.85, 1e-9);

    const QList<P4VGeoPoint> points{{48.80, 2.30}, {48.90, 2.45}, {48.86, 2.40}};
    // The right margin is much wider than the others, so the free room is off the viewport's
    // centre. A fit that centred the points in the whole viewport would fail below.
    const QMarginsF padding(56, 56, 324, 56);
    const auto camera = fitCamera(points, viewport, padding, 3, 19);
    ASSERT_TRUE(camera);
    // The room is 1000 - 56 - 324 = 620 wide and 600 - 56 - 56 = 488 high, with its centre at
    // (366, 300).
    const QRectF room(padding.left(), padding.top(), viewport.width() - padding.left() - padding.right(),
                      viewport.height() - padding.top() - padding.bottom());
    // Starting values outside the range of real pixels, so the first point replaces all four
    // bounds.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const P4VGeoPoint &point : points) {
        // Measures where the returned camera really puts the points, so the test depends on the
        // visible result and not on how the zoom was computed.
        const QPointF at = viewPoint(*camera, viewport, point);
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    EXPECT_GE(left, room.left() - 1e-6);
    EXPECT_LE(right, room.right() + 1e-6);
    EXPECT_GE(top, room.top() - 1e-6);
    EXPECT_LE(bottom, room.bottom() + 1e-6);
    // Tight on one axis, centred on both.
    EXPECT_TRUE(std::abs(right - left - room.width()) < 1e-6 || std::abs(bottom - top - room.height()) < 1e-6);
    // The middle of the points' bounding box is compared, not their average: the third point lies
    // inside the box and must not pull the camera.
    EXPECT_NEAR((left + right) / 2, room.center().x(), 1e-6);
    EXPECT_NEAR((top + bottom) / 2, room.center().y(), 1e-6);

    // At zoom 10 the points span roughly 109 by 111 pixels, far less than the room of 620 by 488.
    // The free fit would therefore zoom in further, and the upper limit decides.
    const auto capped = fitCamera(points, viewport, padding, 3, 10);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->zoom, 10);
    // No points and no room both give an empty result, so a caller has to test it before using the
    // camera.
    EXPECT_FALSE(fitCamera({}, viewport, padding, 3, 14));
    EXPECT_FALSE(fitCamera(points, QSizeF(300, 100), padding, 3, 14)) << "the padding leaves no room";
}

TEST(WebMercator, TilesOfAView)
{
    // Tiles exist at whole zooms, so the camera's zoom is rounded to the nearest one, with the
    // half going up, and 22 is the ceiling.
    EXPECT_EQ(tileZoomFor(12.49), 12);
    EXPECT_EQ(tileZoomFor(12.5), 13);
    EXPECT_EQ(tileZoomFor(25), 22);
    // At zoom 0 a wide view repeats the world east and west but never leaves it north or south.
    const QList<P4VTileId> world = visibleTiles({{0, 0}, 0}, QSizeF(1000, 1000), 0);
    for (const P4VTileId &tile : world)
        EXPECT_EQ(tile.y, 0);
    // The view is centred on pixel 128 and reaches from -372 to 628, which touches columns -2 to
    // 2. The same span of rows is cut to row 0.
    EXPECT_EQ(world.size(), 5);
    // Centred on a tile corner, a view of two tiles each way covers three columns and three rows.
    const P4VGeoPoint corner = unproject(QPointF(256 * 10, 256 * 20), 6);
    // The corner is at pixel (2560, 5120) and the view reaches 250 pixels each way: x from 2310 to
    // 2810 touches columns 9 and 10, y from 4870 to 5370 touches rows 19 and 20.
    const QList<P4VTileId> tiles = visibleTiles({corner, 6}, QSizeF(500, 500), 6);
    EXPECT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.first(), (P4VTileId{6, 9, 19}));
    EXPECT_EQ(tiles.last(), (P4VTileId{6, 10, 20}));
    // Zoom 2 has 4 columns, so x is taken modulo 4 with a result that is not negative: -1 becomes
    // 3 and 5 becomes 1. The row stays as it is.
    EXPECT_EQ(wrapped({2, -1, 1}), (P4VTileId{2, 3, 1}));
    EXPECT_EQ(wrapped({2, 5, 1}), (P4VTileId{2, 1, 1}));
    EXPECT_EQ(tileUrl(QStringLiteral("https://t/{z}/{x}/{y}@2x?access_token=k"), {14, 8299, 5636}),
              QStringLiteral("https://t/14/8299/5636@2x?access_token=k"));
}

namespace {

// A tile picture whose colour tells its place, at twice the tile's size as the provider sends.
QColor tileColor(int z, int x, int y)
{
    // The remainders keep the channels within 0 to 255, and neighbouring tiles differ clearly.
    // Tile (5, 16, 11) gives red 883 % 256 = 115 and green 1067 % 256 = 43.
    return QColor((x * 53 + z * 7) % 256, (y * 97) % 256, 160);
}

// Gives each test its own tile server, disk folder, cache and view. The view starts without a tile
// address, so a test that sets none runs without tiles.
class TileMapWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cacheDir.isValid());
        tiles = std::make_unique<P4VTileCache>();
        tiles->setDiskCacheFolder(cacheDir.path());
        server.setFallback([](const RecordedRequest &request) {
            // The pattern ends right after "@2x" because the query, with its token, is kept apart
            // from the recorded path.
            static const QRegularExpression path(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)@2x$"));
            const QRegularExpressionMatch match = path.match(request.path);
            if (!match.hasMatch())
                return FakeResponse::json("{}", 404);
            QImage image(512, 512, QImage::Format_RGB32);
            // One flat colour for the whole tile, so a sampled pixel stays the same however the
            // picture is scaled.
            image.fill(tileColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()));
            FakeResponse response;
            response.body = pngBytes(image);
            response.contentType = "image/png";
            // Declares the tile fresh for an hour, far longer than the test runs, so age gives no
            // reason to fetch it again.
            response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
            return response;
        });
        view = std::make_unique<P4VTileMapView>(nullptr, tiles.get());
        view->resize(p4vScaledSize(400, 300));
    }
    // Renders the view and reads one pixel. The logical point is multiplied by the display scale
    // to reach widget pixels, then by the picture's device pixel ratio to reach image pixels.
    QColor pixelAt(const QPointF &logical)
    {
        const QImage shot = view->grab().toImage();
        const QPointF at = logical * kP4VDisplayScale * shot.devicePixelRatio();
        return shot.pixelColor(int(at.x()), int(at.y()));
    }

    // Members are destroyed from last to first: the view goes before the cache it points to, and
    // the server and the folder go after both.
    QTemporaryDir cacheDir;
    FakeServer server;
    std::unique_ptr<P4VTileCache> tiles;
    std::unique_ptr<P4VTileMapView> view;
};

} // namespace

TEST_F(TileMapWidget, DrawsTheServersTilesAndKeepsTheTokenOutOfItsCaches)
{
    bool ready = false;
    // Connected before the view gets its address and is shown, so a signal sent early is not
    // missed.
    QObject::connect(view.get(), &P4VTileMapView::ready, [&] { ready = true; });
    // The middle of tile (5, 16, 11), off its edges.
    const P4VGeoPoint inside = unproject(QPointF(16.3 * 256, 11.6 * 256), 5);
    view->setCamera({inside, 5});
    view->setTileUrlTemplate(server.baseUrl().toString() + QStringLiteral("/tiles/{z}/{x}/{y}@2x?access_token=s3cret-token"));
    view->show();
    ASSERT_TRUE(waitFor([&] { return ready; }));
    EXPECT_TRUE(view->isReady());
    // Repaints on each poll and waits until nothing is queued or in flight. A request still under
    // way would arrive later and upset the request count compared at the end.
    ASSERT_TRUE(waitFor([&] {
        view->repaint();
        return tiles->inFlight() == 0 && tiles->queued() == 0 && !tiles->cached(server.baseUrl().toString()
                                                                                + QStringLiteral("/tiles/5/16/11@2x?access_token=s3cret-token"))
                                                                      .isNull();
    }, 5000));
    // (200, 150) is the middle of the 400 by 300 view and so the camera's centre, which lies
    // inside tile (5, 16, 11).
    EXPECT_EQ(pixelAt(QPointF(200, 150)), tileColor(5, 16, 11));
    QStringList asked;
    for (const RecordedRequest &request : server.requests())
        asked << request.path;
    EXPECT_TRUE(asked.contains(QStringLiteral("/tiles/5/16/11@2x")));
    // The token has to reach the server even though the caches leave it out.
    EXPECT_EQ(server.lastRequest()->query.queryItemValue(QStringLiteral("access_token")), QStringLiteral("s3cret-token"));
    // The memory cache's keys and the disk cache's files never hold the token.
    EXPECT_FALSE(P4VTileCache::cacheKey(server.baseUrl().toString() + QStringLiteral("/tiles/1/0/0@2x?access_token=s3cret-token"))
                     .contains(QStringLiteral("s3cret")));
    int files = 0;
    QDirIterator it(cacheDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Reads the whole file, so a token in stored metadata would be found as well as one in the
        // picture data.
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret-token")) << file.fileName().toStdString();
        ++files;
    }
    // Without this check, an empty folder would let the loop above pass without having looked at
    // anything.
    EXPECT_GT(files, 0) << "the tiles went to the disk cache";

    // A second view of the same place asks the server for nothing more.
    const qsizetype before = server.requests().size();
    // Shares the cache but not the widget. With the same size, camera and address it needs the
    // same tiles, so a new request would mean the shared cache was missed.
    P4VTileMapView other(nullptr, tiles.get());
    other.resize(view->size());
    other.setCamera(view->camera());
    other.setTileUrlTemplate(view->tileUrlTemplate());
    other.grab();
    // Runs the event loop for a moment, so that a request wrongly started by the grab has time to
    // reach the server.
    QTest::qWait(50);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(TileMapWidget, WithoutATileServerShowsItsBackgroundLinesAndMarkers)
{
    const P4VGeoPoint center{48.85, 2.35};
    view->setCamera({center, 13});
    auto *marker = new QWidget();
    marker->resize(p4vScaledSize(15, 15));
    const P4VGeoPoint markerPoint{48.86, 2.36};
    view->addMarker(marker, markerPoint);
    // The line follows one latitude and reaches about 291 pixels to either side of the centre at
    // zoom 13, more than the half width of 200, so it crosses the whole view.
    view->setPolylines({P4VMapPolyline{{{48.845, 2.30}, {48.845, 2.40}}, 4, QColor(Qt::red)}});
    view->show();
    ASSERT_TRUE(waitFor([&] { return view->isReady(); }));
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
    // This corner is clear of both the line, which lies below the centre, and the marker, which
    // lies above it to the right.
    EXPECT_EQ(pixelAt(QPointF(20, 20)).rgba(), P4VTileMapView::kBackgroundRgb);
    const QPointF onLine = view->logicalPointOf({48.845, 2.35});
    EXPECT_EQ(pixelAt(onLine), QColor(Qt::red));
    const QPointF expected = view->logicalPointOf(markerPoint) * kP4VDisplayScale;
    // Widget geometry is in whole pixels and the projected point is not, hence the tolerance of a
    // pixel and a half.
    EXPECT_NEAR(marker->geometry().center().x(), expected.x(), 1.5);
    EXPECT_NEAR(marker->geometry().center().y(), expected.y(), 1.5);

    // Zooming with the wheel keeps the point under the pointer in place, within 3..19.
    const QPointF pointer = expected;
    // Taken before the wheel event, while the old camera still applies. The view works in logical
    // pixels, so the pointer is divided by the display scale.
    const P4VGeoPoint under = geoPointAt(view->camera(), view->logicalSize(), pointer / kP4VDisplayScale);
    // An angle of 240 is two ordinary wheel steps of 120, and the check below expects one zoom
    // level for it, from 13 to 14.
    QWheelEvent wheel(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &wheel);
    EXPECT_DOUBLE_EQ(view->zoom(), 14);
    const QPointF after = view->logicalPointOf(under) * kP4VDisplayScale;
    EXPECT_NEAR(after.x(), pointer.x(), 1e-6);
    EXPECT_NEAR(after.y(), pointer.y(), 1e-6);
    EXPECT_NEAR(marker->geometry().center().x(), after.x(), 1.5) << "markers follow the camera";
    // A camera set from code is held to the same upper limit as the wheel.
    view->setCamera({center, 40});
    EXPECT_EQ(view->zoom(), 19);
    // Dragging pans.
    const P4VGeoPoint before = view->camera().center;
    // The map follows the hand: dragging 60 pixels to the right brings western ground into view,
    // so the centre's longitude falls.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(160, 100));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(160, 100));
    EXPECT_LT(view->camera().center.longitude, before.longitude);
}
