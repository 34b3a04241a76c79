// The network image loader against real HTTP on 127.0.0.1: address and redirect rules, the read
// and decode limits, one download per address, memory and disk caches, the widget's fallback and
// its safe deletion while a load is pending; the asset pictures.
#include "core/image_loader.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "core/asset_images.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/readers.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::Responder;

namespace {

// A one-colour picture encoded as PNG in memory. The tests choose distinct sizes, so the decoded
// dimensions show which picture came back and whether it was scaled.
QByteArray pngOf(QSize size, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without the fill the encoded bytes would vary
    // from run to run.
    image.fill(color);
    return p4v::test::pngBytes(image);
}

FakeResponse picture(const QByteArray &bytes)
{
    FakeResponse r;
    r.body = bytes;
    r.contentType = "image/png";
    return r;
}

// The location is sent exactly as given, so a caller can pass a bare path such as /pic.png or a
// whole address with another scheme.
FakeResponse redirectTo(const QByteArray &location)
{
    FakeResponse r;
    r.status = 302;
    r.contentType = "text/plain";
    r.body = "moved";
    r.headers.append(qMakePair(QByteArray("Location"), location));
    return r;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: the register starts with all bits set,
// takes in each byte at its low end and is inverted at the end. pngDeclaring() needs it after
// altering a header.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast stops sign extension: where char is signed, a byte of 0xFF would otherwise
        // become -1 and flip all 32 bits instead of the low eight.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes in place, most significant first, as PNG stores its integers; 300 becomes
// 00 00 01 2C. The array must already hold at + 4 bytes.
void putBigEndian(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A tiny PNG whose header claims width × height pixels.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // After the 8-byte signature and the 4-byte chunk length, the header's type stands at 12, the
    // width at 16, the height at 20 and the checksum at 29. The checksum covers the type and 13
    // data bytes, 17 in all from 12. Left unchanged, it would no longer match, and the file could
    // be refused as damaged rather than for its size.
    QByteArray bytes = pngOf({1, 1});
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    putBigEndian(bytes, 29, crc32(bytes.mid(12, 17))); // the header chunk's checksum
    return bytes;
}

// The answer of one load, waited for on the event loop.
P4VLoadedImage loadAndWait(P4VImageLoader &loader, const QString &url, QSize decodeSize = {})
{
    // The optional tells a load that failed from one that never answered: a failed load still sets
    // it, while silence for 8 seconds fails the test and returns a default-built result.
    std::optional<P4VLoadedImage> result;
    loader.load(url, decodeSize, nullptr, [&](const P4VLoadedImage &r) { result = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 8000)) << url.toStdString();
    return result.value_or(P4VLoadedImage{});
}

// An HTTP/1.1 server that answers every request with a chunked body (no Content-Length) of
// `total` bytes, or an endless one for a negative total.
class ChunkedServer : public QObject {
public:
    // The total counts picture bytes only, without the chunk sizes and line ends around them, so
    // it can be compared directly with the loader's byte limit.
    explicit ChunkedServer(qint64 total) : m_total(total)
    {
        // Port 0 lets the system pick a free port, which url() then reads back; several of these
        // servers can therefore run side by side.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Both handlers of one connection share this count of body bytes. It is -1 until a
                // request arrives, which keeps sendMore() from writing a body before the headers.
                auto sent = std::make_shared<qint64>(-1);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, sent] {
                    socket->readAll();
                    // A request may arrive in several pieces, and only the first piece starts the
                    // answer.
                    if (*sent >= 0)
                        return;
                    *sent = 0;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
                    sendMore(socket, sent);
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, sent] {
                    // The next chunk is queued only once the previous one has left the socket's
                    // buffer. An endless body therefore never piles up in memory and simply stops
                    // when the client hangs up.
                    if (socket->bytesToWrite() == 0)
                        sendMore(socket, sent);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/stream.png").arg(m_server.serverPort()); }

private:
    // Sends one chunk of at most 256 KiB and moves the count on. For a total of 262145 bytes it
    // sends 262144, then on the next call a chunk of 1, followed by the empty chunk that ends the
    // body.
    void sendMore(QTcpSocket *socket, const std::shared_ptr<qint64> &sent)
    {
        // The closing chunk also triggers bytesWritten, so a finished body must be recognised here
        // or more data would follow its end.
        if (*sent < 0 || (m_total >= 0 && *sent >= m_total))
            return;
        qint64 size = 256 * 1024;
        if (m_total >= 0)
            size = std::min(size, m_total - *sent);
        // The body starts as a real picture, padded with zeros.
        QByteArray chunk(size, '\0');
        if (*sent == 0) {
            // Cutting the picture to the chunk's size keeps the replacement from making the chunk
            // longer than the size announced for it.
            const QByteArray head = pngOf({2, 2}).left(int(size));
            chunk.replace(0, head.size(), head);
        }
        *sent += size;
        // Chunk sizes are written in hexadecimal, so a full chunk of 262144 bytes is announced as
        // 40000.
        socket->write(QByteArray::number(size, 16) + "\r\n" + chunk + "\r\n");
        if (m_total >= 0 && *sent >= m_total)
            socket->write("0\r\n\r\n");
    }

    QTcpServer m_server;
    qint64 m_total;
};

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", "/pic.png", [this](const RecordedRequest &) { return picture(pngOf({40, 20})); });
    }
    QString url(const QString &path) const { return server.url(path).toString(); }

    // Declared before the loader and so destroyed after it: the loader never outlives the server
    // it may still be talking to.
    FakeServer server;
    P4VImageLoader loader;
};

} // namespace

TEST(ImageLoaderRules, AddressesAndRedirects)
{
    const std::pair<const char *, bool> addresses[] = {
        {"http://x.example/a.png", true}, {"https://x.example/a.png", true}, {"HTTPS://x.example/a.png", true},
        {"file:///etc/passwd", false},     {"data:image/png;base64,iVBORw0KGgo=", false},
        {"ftp://x.example/a.png", false},  {"//x.example/a.png", false},     {"/media/a.png", false},
        {"http:///a.png", false},          {"", false},                       {"javascript:alert(1)", false},
        {"https://x.example/my photo.png", true},
    };
    for (const auto &[text, allowed] : addresses)
        EXPECT_EQ(P4VImageLoader::isAllowedAddress(QUrl(QString::fromUtf8(text))), allowed) << text;

    // A redirect may change host and may go from http to https, but never back from https to http,
    // nor to a scheme other than these two.
    const std::tuple<const char *, const char *, bool> redirects[] = {
        {"http://a/x", "http://b/y", true},    {"http://a/x", "https://b/y", true},
        {"https://a/x", "https://b/y", true},  {"https://a/x", "http://a/x", false},
        {"https://a/x", "file:///etc/hosts", false}, {"http://a/x", "data:image/png;base64,AA==", false},
        {"http://a/x", "ftp://a/x", false},
    };
    for (const auto &[from, to, allowed] : redirects)
        EXPECT_EQ(P4VImageLoader::isAllowedRedirect(QUrl(QString::fromUtf8(from)), QUrl(QString::fromUtf8(to))), allowed)
            << from << " -> " << to;
}

TEST(ImageLoaderRules, DiskEntryFreshness)
{
    // The current time is passed in, so the limit can be tested to the millisecond: an entry aged
    // seven days less 1 ms is fresh, one aged exactly seven days is stale.
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
    EXPECT_TRUE(P4VImageLoader::isDiskEntryFresh(now, now));
    EXPECT_TRUE(P4VImageLoader::isDiskEntryFresh(now.addDays(7).addMSecs(1).addDays(-14), now));
    EXPECT_FALSE(P4VImageLoader::isDiskEntryFresh(now.addDays(-7), now));
    EXPECT_FALSE(P4VImageLoader::isDiskEntryFresh(now.addSecs(60), now)); // the clock went back
    EXPECT_FALSE(P4VImageLoader::isDiskEntryFresh(QDateTime(), now));
    // Names are hashes: nothing of the address reaches the file system.
    const QString name = P4VImageLoader::diskFileName(QStringLiteral("http://x/../../a.png"));
    // The length is fixed and there is no slash, so the ../ steps in this address do not become
    // steps in the cache folder.
    EXPECT_EQ(name.size(), 64);
    EXPECT_FALSE(name.contains(u'/'));
}

TEST(ImageLoaderDecode, FitsTheDecodeSizeAndRefusesWhatCouldExhaustMemory)
{
    // Fitted inside the decode size with the aspect ratio kept; a smaller picture is not enlarged.
    const P4VLoadedImage big = P4VImageLoader::decode(pngOf({300, 150}), {100, 100});
    ASSERT_TRUE(big.ok());
    // The width decides the scale here: 300 shrinks to 100, so 150 becomes 50. The natural size
    // still reports the picture before scaling.
    EXPECT_EQ(big.image.size(), QSize(100, 50));
    EXPECT_EQ(big.naturalSize, QSize(300, 150));
    EXPECT_EQ(P4VImageLoader::decode(pngOf({30, 10}), {100, 100}).image.size(), QSize(30, 10));
    // Without a decode size the side cap holds.
    EXPECT_EQ(P4VImageLoader::decode(pngOf({5000, 8}), {}).image.size().width(), P4VImageLoader::kMaxSide);

    // A few bytes claiming a gigantic picture allocate nothing and fail.
    EXPECT_FALSE(P4VImageLoader::decode(pngDeclaring(30000, 30000), {64, 64}).ok());
    // The small decode size does not excuse a huge source: 9000 × 9000 at four bytes a pixel would
    // take 324 million bytes.
    EXPECT_FALSE(P4VImageLoader::decode(pngDeclaring(9000, 9000), {64, 64}).ok());
    // Not raster pictures: vector drawings (they can reach other files) and plain text.
    EXPECT_FALSE(P4VImageLoader::decode(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)", {}).ok());
    EXPECT_FALSE(P4VImageLoader::decode("not a picture", {}).ok());
    // A good picture padded to one byte over the limit, so its length is the only reason to refuse
    // it.
    QByteArray oversized = pngOf({2, 2});
    oversized.append(QByteArray(P4VImageLoader::kMaxBytes + 1 - oversized.size(), '\0'));
    EXPECT_FALSE(P4VImageLoader::decode(oversized, {}).ok());
}

TEST_F(ImageLoaderTest, RefusedSchemesFailWithoutAnyRequest)
{
    for (const char *address : {"file:///etc/hostname", "data:image/png;base64,iVBORw0KGgo=", "ftp://127.0.0.1/a.png"}) {
        // Waiting for the result also shows that a refused address still gets its callback and is
        // not silently dropped.
        const P4VLoadedImage result = loadAndWait(loader, QString::fromUtf8(address));
        EXPECT_FALSE(result.ok()) << address;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ImageLoaderTest, ConcurrentLoadsShareOneDownloadAndTheMemoryCacheAnswersAfter)
{
    int answers = 0;
    QSize small, full;
    // The three asks are made without returning to the event loop, so none can finish before the
    // others join. They share one download although their sizes differ, and each is answered in
    // its own size: 40 × 20 fitted into 10 × 10 gives 10 × 5.
    loader.load(url("/pic.png"), {10, 10}, nullptr, [&](const P4VLoadedImage &r) { ++answers; small = r.image.size(); });
    loader.load(url("/pic.png"), {}, nullptr, [&](const P4VLoadedImage &r) { ++answers; full = r.image.size(); });
    loader.load(url("/pic.png"), {10, 10}, nullptr, [&](const P4VLoadedImage &) { ++answers; });
    EXPECT_EQ(loader.pendingDownloads(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 5000));
    EXPECT_EQ(small, QSize(10, 5));
    EXPECT_EQ(full, QSize(40, 20));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pic.png")).size(), 1);

    // A later ask is answered from memory: at once through cached(), later through load().
    ASSERT_TRUE(loader.cached(url("/pic.png"), {10, 10}).has_value());
    EXPECT_TRUE(loadAndWait(loader, url("/pic.png"), {10, 10}).ok());
    // The awaitable form of load(). The empty size must bring the full 40 × 20 picture, not the
    // reduced one asked for just before.
    const P4VLoadedImage awaited = p4v::test::runTask(loader.fetch(url("/pic.png"), QSize()));
    EXPECT_EQ(awaited.image.size(), QSize(40, 20));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pic.png")).size(), 1);
}

TEST_F(ImageLoaderTest, ReadLimitWithAndWithoutContentLength)
{
    // Zeros after the end of a PNG do not disturb its decoding, so this is a valid picture of
    // exactly kMaxBytes. The next one differs by a single byte, which puts the two on either side
    // of the limit.
    QByteArray exact = pngOf({3, 3});
    exact.append(QByteArray(P4VImageLoader::kMaxBytes - exact.size(), '\0'));
    const QByteArray over = exact + QByteArray(1, '\0');
    server.on("GET", "/exact.png", [&](const RecordedRequest &) { return picture(exact); });
    server.on("GET", "/over.png", [&](const RecordedRequest &) { return picture(over); });
    EXPECT_TRUE(loadAndWait(loader, url("/exact.png")).ok());
    EXPECT_FALSE(loadAndWait(loader, url("/over.png")).ok());

    // Chunked bodies tell no size up front: the count stops them.
    ChunkedServer exactStream(P4VImageLoader::kMaxBytes);
    EXPECT_TRUE(loadAndWait(loader, exactStream.url()).ok());
    ChunkedServer overStream(P4VImageLoader::kMaxBytes + 1);
    EXPECT_FALSE(loadAndWait(loader, overStream.url()).ok());
    // This body never ends, so the load can only be answered within the 8 seconds if the loader
    // gives up partway.
    ChunkedServer endless(-1);
    EXPECT_FALSE(loadAndWait(loader, endless.url()).ok());
}

TEST_F(ImageLoaderTest, RedirectsAreFollowedWithinTheRules)
{
    // The location is a bare path, so the loader has to resolve it against the address that sent
    // the redirect.
    server.on("GET", "/moved.png", [](const RecordedRequest &) { return redirectTo("/pic.png"); });
    server.on("GET", "/to-file.png", [](const RecordedRequest &) { return redirectTo("file:///etc/hostname"); });
    server.on("GET", "/to-data.png", [](const RecordedRequest &) { return redirectTo("data:image/png;base64,AA=="); });
    // Builds the chain /hop1, /hop2, /hop3, /hop4, /pic.png. Starting one step later saves one
    // redirect, so the two starting points below fall on either side of the limit.
    for (int i = 1; i <= 4; ++i) {
        const QByteArray next = i == 4 ? QByteArray("/pic.png") : "/hop" + QByteArray::number(i + 1);
        // The target is captured by value because the handler runs after this turn of the loop,
        // when the local variable is gone.
        server.on("GET", QStringLiteral("/hop%1").arg(i), [next](const RecordedRequest &) { return redirectTo(next); });
    }
    EXPECT_TRUE(loadAndWait(loader, url("/moved.png")).ok());
    EXPECT_FALSE(loadAndWait(loader, url("/to-file.png")).ok());
    EXPECT_FALSE(loadAndWait(loader, url("/to-data.png")).ok());
    EXPECT_TRUE(loadAndWait(loader, url("/hop2")).ok());  // three redirects
    EXPECT_FALSE(loadAndWait(loader, url("/hop1")).ok()); // four
}

TEST_F(ImageLoaderTest, ErrorsAndNonPicturesFail)
{
    server.on("GET", "/missing.png", [](const RecordedRequest &) { return FakeResponse::json("{}", 404); });
    // A successful status is not enough: the body must decode as a picture.
    server.on("GET", "/text.png", [](const RecordedRequest &) { return FakeResponse::text("hello"); });
    EXPECT_FALSE(loadAndWait(loader, url("/missing.png")).ok());
    EXPECT_FALSE(loadAndWait(loader, url("/text.png")).ok());
    // A failure is not remembered: the next ask tries again.
    EXPECT_FALSE(loadAndWait(loader, url("/missing.png")).ok());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/missing.png")).size(), 2);
}

TEST_F(ImageLoaderTest, RelativeAddressesResolveOnTheServerInUse)
{
    server.on("GET", "/media/logo.png", [](const RecordedRequest &) { return picture(pngOf({8, 8})); });
    // The base carries a path while the picture's address begins with a slash, so the result lies
    // at the root of the server and not below /admin/mobile_api. The blanks around the address
    // must be dropped too.
    p4vSetImageBaseUrl(url("/admin/mobile_api"));
    const QString address = p4vNormalizeImageUrl(QStringLiteral(" /media/logo.png "));
    // The base is set for the whole program and not for one loader, so it is put back before any
    // check, and later tests do not inherit it.
    p4vSetImageBaseUrl(QString());
    EXPECT_EQ(address, url("/media/logo.png"));
    EXPECT_TRUE(loadAndWait(loader, address).ok());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/media/logo.png")).size(), 1);
    EXPECT_EQ(p4vImageBaseUrl(), p4vDefaultApiBaseUrl());
}

TEST_F(ImageLoaderTest, DiskCacheAnswersAcrossLoadersUntilStaleAndAfterNetworkFailures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file name follows from the address alone, so the test can find the entry the loader is
    // about to write.
    const QString path = folder.filePath(P4VImageLoader::diskFileName(url("/pic.png")));
    {
        // Each block starts a new loader with nothing in memory, so an answer that causes no new
        // request must come from the disk.
        P4VImageLoader first;
        first.setDiskCacheFolder(folder.path());
        EXPECT_TRUE(loadAndWait(first, url("/pic.png")).ok());
    }
    ASSERT_TRUE(QFileInfo(path).isFile());
    // Sets the file's modification time, from which the loader judges its age, to eight days ago,
    // one day past the limit. It is called again after the third loader, whose download can have
    // renewed the entry.
    const auto makeOld = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime);
    };
    {
        P4VImageLoader second;
        second.setDiskCacheFolder(folder.path());
        EXPECT_EQ(loadAndWait(second, url("/pic.png")).image.size(), QSize(40, 20));
        EXPECT_EQ(server.requestsTo(QStringLiteral("/pic.png")).size(), 1); // from disk
    }
    makeOld();
    {
        P4VImageLoader third;
        third.setDiskCacheFolder(folder.path());
        EXPECT_TRUE(loadAndWait(third, url("/pic.png")).ok());
        EXPECT_EQ(server.requestsTo(QStringLiteral("/pic.png")).size(), 2); // stale: fetched again
    }
    makeOld();
    // From here the server answers with an error while the entry on disk is stale, so the old copy
    // is the only picture left to give.
    server.on("GET", "/pic.png", [](const RecordedRequest &) { return FakeResponse::json("{}", 503); });
    {
        P4VImageLoader fourth;
        fourth.setDiskCacheFolder(folder.path());
        EXPECT_TRUE(loadAndWait(fourth, url("/pic.png")).ok()); // the old copy beats nothing
    }

    // Answers marked no-store stay off the disk; the folder keeps to its limit, oldest out first.
    server.on("GET", "/private.png", [](const RecordedRequest &) {
        FakeResponse r = picture(pngOf({4, 4}));
        // The marking affects storage only: the caller still receives the picture, but no file may
        // appear for it.
        r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("private, no-store")));
        return r;
    });
    server.on("GET", "/next.png", [](const RecordedRequest &) { return picture(pngOf({6, 6}, Qt::blue)); });
    P4VImageLoader bounded;
    bounded.setDiskCacheFolder(folder.path());
    EXPECT_TRUE(loadAndWait(bounded, url("/private.png")).ok());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(P4VImageLoader::diskFileName(url("/private.png")))));
    makeOld();
    // The limit leaves ten bytes beside the old entry, too few for another PNG. Storing /next.png
    // must therefore push something out, and the entry just dated back is the oldest.
    bounded.setDiskCacheLimit(QFileInfo(path).size() + 10);
    EXPECT_TRUE(loadAndWait(bounded, url("/next.png")).ok());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(P4VImageLoader::diskFileName(url("/next.png")))));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ImageLoaderTest, WidgetShowsThePictureOrItsFallback)
{
    p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    server.on("GET", "/missing.png", [](const RecordedRequest &) { return FakeResponse::json("{}", 404); });

    P4VNetworkImage failing(nullptr, &loader);
    failing.resize(64, 64);
    failing.setFit(P4VImageFit::fill);
    failing.setFallbackAsset(QStringLiteral("assets/images/logo-uber.png"));
    bool failedSignal = false;
    // Connected before setUrl(), so the signal cannot be missed however early the answer comes.
    QObject::connect(&failing, &P4VNetworkImage::failed, [&] { failedSignal = true; });
    failing.setUrl(url("/missing.png"));
    EXPECT_EQ(failing.state(), P4VNetworkImage::State::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedSignal; }, 5000));
    EXPECT_TRUE(failing.showsFallback());
    const QImage drawn = failing.grab().toImage();
    // Both points are the same spot at a scale of four, 10 × 4 = 40 and 32 × 4 = 128, which fits a
    // 64-pixel widget filled by a 256-pixel logo.
    EXPECT_EQ(drawn.pixelColor(10, 32), p4vAssetImage(QStringLiteral("logo-uber.png")).pixelColor(40, 128));

    // A refused address shows the fallback at once.
    P4VNetworkImage refused(nullptr, &loader);
    refused.setUrl(QStringLiteral("file:///etc/hostname"));
    EXPECT_TRUE(refused.showsFallback());

    // Loaded once, a second widget shows the picture without waiting.
    P4VNetworkImage first(nullptr, &loader);
    bool loadedSignal = false;
    QObject::connect(&first, &P4VNetworkImage::loaded, [&] { loadedSignal = true; });
    first.setUrl(url("/pic.png"), {32, 32});
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadedSignal; }, 5000));
    // The natural size is that of the source, although the picture was decoded to fit 32 × 32.
    EXPECT_EQ(first.naturalSize(), QSize(40, 20));
    P4VNetworkImage second(nullptr, &loader);
    second.setUrl(url("/pic.png"), {32, 32});
    // No event loop runs after setUrl(), so the picture must have come from memory within the call
    // itself.
    EXPECT_EQ(second.state(), P4VNetworkImage::State::loaded);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pic.png")).size(), 1);
}

TEST_F(ImageLoaderTest, DeletedWidgetsAndContextsAreNeverCalledBack)
{
    // Holding the responder keeps the download open, so the widget and the context can be deleted
    // while both are still waiting.
    std::shared_ptr<Responder> held;
    server.onDeferred("GET", "/slow.png", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { held = r; });
    QPointer<P4VNetworkImage> widget = new P4VNetworkImage(nullptr, &loader);
    widget->setUrl(url("/slow.png"));
    auto *context = new QObject();
    int contextCalls = 0;
    loader.load(url("/slow.png"), {}, context, [&](const P4VLoadedImage &) { ++contextCalls; });
    // Without this wait the handler might not have run yet, and there would be no responder to
    // answer with later.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/slow.png"), 1));
    delete widget;
    delete context;
    ASSERT_TRUE(held);
    held->respond(picture(pngOf({5, 5})));
    // The download goes on for whoever still waits, and fills the cache.
    const P4VLoadedImage survivor = loadAndWait(loader, url("/slow.png"));
    EXPECT_TRUE(survivor.ok());
    // Checked only after the survivor has its answer, so a mistaken call for the deleted context
    // has had its chance to happen.
    EXPECT_EQ(contextCalls, 0);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/slow.png")).size(), 1);
}

TEST_F(ImageLoaderTest, ALoaderDestroyedMidLoadAnswersItsWaitersWithAFailure)
{
    server.onDeferred("GET", "/never.png", [](const RecordedRequest &, std::shared_ptr<Responder>) {});
    // A loader of its own, held by pointer, so that the test can destroy it at a chosen moment
    // while the fixture's loader stays alive.
    auto doomed = std::make_unique<P4VImageLoader>();
    std::optional<P4VLoadedImage> answer;
    // Everything the coroutine needs comes in as parameters, which are copied into its frame;
    // captures would live in the lambda object instead and tie the coroutine to that object's
    // lifetime.
    const auto waiting = [](P4VImageLoader *from, QString address,
                            std::optional<P4VLoadedImage> *out) -> QCoro::Task<> {
        const QSize natural;
        P4VLoadedImage result = co_await from->fetch(address, natural);
        *out = result;
    };
    QCoro::Task<> task = waiting(doomed.get(), url("/never.png"), &answer);
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/never.png"), 1));
    EXPECT_FALSE(answer.has_value());
    // Nothing runs the event loop between this and the next check, so destroying the loader must
    // itself resume the waiting coroutine and hand it the failure.
    doomed.reset();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok());
}

TEST(AssetImages, NamesStayInsideTheImageFolder)
{
    p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    // A picture may be named alone or with the assets/images/ prefix; both forms must load.
    for (const char *name : {"app-logo.png", "assets/images/product.png", "article-photo-placeholder.png", "del.png",
                             "sp.png", "ae.png", "logo-uber.png", "logo-deliveroo.png", "logo-web.png",
                             "logo-uber-kitchen.png", "uber-deliveroo-start.png", "inventaire-start.png", "pin-start.png"}) {
        EXPECT_FALSE(p4vAssetImage(QString::fromUtf8(name)).isNull()) << name;
    }
    // These are refused by name, before any file is looked for: steps to a parent folder, even
    // behind the permitted prefix, absolute paths, subfolders and web addresses.
    for (const char *name : {"../fonts/x.woff", "assets/images/../../icons/x.svg", "/etc/hostname", "", "..",
                             "sub/dir.png", "https://x/a.png"}) {
        EXPECT_TRUE(p4vAssetImagePath(QString::fromUtf8(name)).isEmpty()) << name;
    }
    // This name has an acceptable form and only the file is absent, which gives a null image.
    EXPECT_TRUE(p4vAssetImage(QStringLiteral("missing.png")).isNull());
}
