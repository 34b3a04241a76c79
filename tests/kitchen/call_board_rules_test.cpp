// The call screens' pure rules: the service-day range (both clock-change days in Paris), the
// number and labels of an order, rows per column, the call-screen id, ready detection, the public
// board's resources, frames, queue, WAV checks and sizes, and the settings' bodies.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QRegularExpression>
#include <QTimeZone>

#include "kitchen/call_board_rules.h"
#include "kitchen/call_screen_settings_rules.h"
#include "kitchen/public_call_rules.h"
#include "call_screen_test_support.h"

namespace p4v::test {
namespace {

namespace json = boost::json;
using namespace kitchen;

// Goes through the API reader, so the tests also cover how fields are read. Fields left out are
// accepted; the label cases give no id at all. Text that isn't a JSON object throws.
P4VCallBoardOrder boardOrder(const char *text)
{
    return P4VCallBoardOrder::fromApiJson(json::parse(text).as_object());
}

// Builds orders with nothing but an id and the preparation status, in the sequence given. That
// sequence matters, because the tracker picks the first new order of the list.
P4VCallBoardResult readyBoard(std::initializer_list<std::int64_t> ids)
{
    P4VCallBoardResult board;
    for (const std::int64_t id : ids) {
        P4VCallBoardOrder order;
        order.id = id;
        order.statusPreparation = 2;
        board.ready << order;
    }
    return board;
}

// The resource tests build their addresses from the same host, path and "ecran" value as boardUri,
// since those are what an address is compared with.
P4VPublicCallScreen screen()
{
    P4VPublicCallScreen s;
    s.boardUri = QUrl(QStringLiteral("https://pos.example/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=json"));
    s.socketUri = QUrl(QStringLiteral("wss://pos.example/ws/orders?start_sql=0123456789abcdef0123456789abcdef&end_sql=call-screen"));
    return s;
}

// The category is empty unless given, and an empty category passes any announcement filter in the
// queue test.
PublicCallOrder order(const char *key, const char *category = "")
{
    PublicCallOrder o;
    o.key = QString::fromLatin1(key);
    o.category = QString::fromLatin1(category);
    return o;
}

} // namespace

TEST(CallBoardRules, RangeIsTheServiceDayEvenOnClockChangeDays)
{
    // Paris time (the kitchen tests' zone): 31 March 2024 lasts 23 hours, 27 October 25.
    struct Case {
        QDateTime now;
        const char *service;
        const char *start;
        const char *end;
    };
    // Before the service hour, the day in progress is still yesterday's: 05:29:59 belongs to the
    // 11th and 05:30 opens the 12th. Seconds are optional and an empty hour means 04:00:00. Both
    // ends are wall-clock times: on 31 March, four elapsed hours after midnight would read 05:00.
    // The last case spans 25 hours, so start plus 24 hours less a second would end at 02:59:59.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 12), QTime(2, 30)), "04:00:00", "2024-03-11 04:00:00", "2024-03-12 03:59:59"},
        {QDateTime(QDate(2024, 3, 12), QTime(5, 29, 59)), "05:30", "2024-03-11 05:30:00", "2024-03-12 05:29:59"},
        {QDateTime(QDate(2024, 3, 12), QTime(5, 30)), "05:30", "2024-03-12 05:30:00", "2024-03-13 05:29:59"},
        {QDateTime(QDate(2024, 3, 31), QTime(12, 0)), "04:00:00", "2024-03-31 04:00:00", "2024-04-01 03:59:59"},
        {QDateTime(QDate(2024, 10, 27), QTime(12, 0)), "04:00:00", "2024-10-27 04:00:00", "2024-10-28 03:59:59"},
        {QDateTime(QDate(2024, 10, 27), QTime(1, 0)), "", "2024-10-26 04:00:00", "2024-10-27 03:59:59"},
    };
    for (const Case &c : cases) {
        const auto [start, end] = callBoardRangeSql(c.now, QString::fromLatin1(c.service));
        EXPECT_EQ(start, QString::fromLatin1(c.start)) << c.now.toString().toStdString();
        EXPECT_EQ(end, QString::fromLatin1(c.end)) << c.now.toString().toStdString();
    }
}

TEST(CallBoardRules, NumberAndLabels)
{
    // The display reference comes before the reference. Blanks are trimmed, then a leading "#" and
    // the blanks after it go, which leaves "42".
    EXPECT_EQ(callBoardNumber(boardOrder(R"({"id":9,"display_reference":"  # 42","reference":"R9"})")), "42");
    // Blank and empty references are passed over alike, and the id is the last resort.
    EXPECT_EQ(callBoardNumber(boardOrder(R"({"id":315,"display_reference":"  ","reference":""})")), "315");
    // Only one "#" is removed, so "## 4F2A" keeps its second.
    EXPECT_EQ(callBoardNumber(boardOrder(R"({"id":5,"reference":"## 4F2A"})")), "# 4F2A");
    EXPECT_EQ(callBoardNumber(boardOrder(R"({"id":5,"display_reference":"B12","reference":"R5"})")), "B12");

    struct Label {
        const char *json;
        const char *mode;
        const char *logo;
        const char *source;
    };
    // Mode codes match in any case. An unknown mode takes its label from the platform, and
    // "Commande" when there is none. The logo looks at the type first, then at the mode, and ends
    // at product.png. The source is the mode's label unless the order's origin has a label of its
    // own, so the "quivane" row changes its source but keeps the sp logo.
    const Label labels[] = {
        {R"({"mode":"sp"})", "Sur place", "assets/images/sp.png", "Sur place"},
        {R"({"mode":"ae"})", "A emporter", "assets/images/ae.png", "A emporter"},
        {R"({"mode":"DPD"})", "Livraison par Deliveroo", "assets/images/del.png", "Livraison par Deliveroo"},
        {R"({"mode":"dbr"})", "Livraison par le restaurant", "assets/images/del.png", "Livraison par le restaurant"},
        {R"({"mode":"xx","platform_label":"ubereats"})", "Livraison par Uber Eats", "assets/images/product.png",
         "Livraison par Uber Eats"},
        {R"({"mode":"xx"})", "Commande", "assets/images/product.png", "Commande"},
        {R"({"mode":"sp","type":"quivane"})", "Sur place", "assets/images/sp.png", "Borne de commandes"},
        {R"({"mode":"dbu","type":"Uber"})", "Livraison par Uber Eats", "assets/images/logo-uber.png",
         "Livraison par Uber Eats"},
        {R"({"mode":"ae","type":"web","platform_label":"site web"})", "A emporter", "assets/images/logo-web.png",
         "Commande web"},
        {R"({"mode":"dbd","type":"deliveroo"})", "Livraison par Deliveroo", "assets/images/logo-deliveroo.png",
         "Livraison par Deliveroo"},
    };
    for (const Label &l : labels) {
        const P4VCallBoardOrder o = boardOrder(l.json);
        EXPECT_EQ(callModeLabel(o), QString::fromUtf8(l.mode)) << l.json;
        EXPECT_EQ(callBoardFallbackLogoAsset(o), QString::fromUtf8(l.logo)) << l.json;
        EXPECT_EQ(callBoardSourceLabel(o), QString::fromUtf8(l.source)) << l.json;
    }
}

TEST(CallBoardRules, RowsPerColumn)
{
    // A known height decides the count, here well under the 30 passed with it.
    EXPECT_EQ(callBoardRowsPerColumn(500.0, 30), 5);
    EXPECT_EQ(callBoardRowsPerColumn(97.0, 30), 1);
    // Even a height too small for a row gives 1, so a column is never left without rows.
    EXPECT_EQ(callBoardRowsPerColumn(3.0, 30), 1);
    // Without a height, the number passed in is used as it is.
    EXPECT_EQ(callBoardRowsPerColumn(std::nullopt, 7), 7);
}

TEST(CallBoardRules, CallScreenIdForm)
{
    // Both numbers are passed in here, which makes the result exact; newCallScreenId supplies its
    // own, so below only the form can be checked.
    EXPECT_EQ(callScreenIdFrom(1715680000123456, 0), "screen_1715680000123456_0");
    const QRegularExpression form(QStringLiteral("^screen_\\d{16}_\\d{1,6}$"));
    // The last part can differ from call to call, so several ids are tried.
    for (int i = 0; i < 20; ++i) {
        const QString id = newCallScreenId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        // Split at the underscores, "screen" is section 0 and the long number section 1, so
        // section 2 is the last part. It must stay below 999999, although the pattern alone would
        // accept that value.
        EXPECT_LT(id.section(QLatin1Char('_'), 2).toInt(), 999999);
    }
}

TEST(CallBoardRules, ReadyTrackingFlashesTheFirstNewOrderOnly)
{
    CallBoardReadyTracker tracker;
    // The first board only records, even with ready orders.
    EXPECT_FALSE(tracker.track(readyBoard({1, 2})));
    // The first board primes the tracker even though it reported nothing. Otherwise orders already
    // waiting when the screen starts would flash.
    EXPECT_TRUE(tracker.primed());
    EXPECT_FALSE(tracker.track(readyBoard({1, 2})));
    // Two new at once: the first of the server's list; both count as seen.
    const auto fresh = tracker.track(readyBoard({1, 5, 4}));
    ASSERT_TRUE(fresh);
    // 5 is chosen over 4 because it comes first in the list; the size of the id plays no part. 4
    // is recorded without ever flashing.
    EXPECT_EQ(fresh->id, 5);
    EXPECT_FALSE(tracker.track(readyBoard({4, 5})));
    // Ids of 0 or below never count.
    EXPECT_FALSE(tracker.track(readyBoard({0, -3, 4})));
    // The seen ids are replaced by those of the latest board, not added up. 5 was missing from it
    // and has been forgotten, and 0 and -3 were not stored.
    EXPECT_EQ(tracker.seen(), (QSet<std::int64_t>{4}));
    // An order that left and came back is new again.
    EXPECT_EQ(tracker.track(readyBoard({4, 5}))->id, 5);
}

TEST(PublicCallRules, ResourcesAreOnlyThisScreensOwn)
{
    const P4VPublicCallScreen s = screen();
    // The relative address is resolved against the board's own, then accepted because host, path,
    // screen id and format all agree. Other parameters, such as order=4, are carried along.
    const auto audio = publicCallResource(s, QStringLiteral("/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=audio&order=4"),
                                          QStringLiteral("audio"));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->toString(),
              "https://pos.example/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=audio&order=4");
    // The spoken variant is the same address with voice=1 added at the end, so the parameters
    // before it stay untouched.
    EXPECT_EQ(publicCallVoiceUrl(*audio).toString(),
              "https://pos.example/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=audio&order=4&voice=1");
    // The first five addresses each differ from an accepted one in a single part, so each checks
    // one comparison. The "//" form has no scheme but still names another host.
    for (const char *refused : {
             "/ecran-appel?ecran=ffffffffffffffffffffffffffffffff&format=audio", // another screen
             "/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=logo",  // another format
             "/autre?ecran=0123456789abcdef0123456789abcdef&format=audio",       // another path
             "https://evil.example/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=audio",
             "//evil.example/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=audio",
             ""}) {
        EXPECT_FALSE(publicCallResource(s, QString::fromLatin1(refused), QStringLiteral("audio"))) << refused;
    }
}

TEST(PublicCallRules, BoardReading)
{
    const P4VPublicCallScreen s = screen();
    // One bad part must not cost the whole board. Of the four entries in "prepa", the blank key,
    // the number and the entry without a key are dropped, which leaves "a".
    const auto board = PublicCallBoard::fromJson(json::parse(R"({"ok":true,
        "prepa":[{"key":"a","reference":"12","platform":"Sur place","category":"sp",
                  "warmup":"/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=warmup&o=1"},
                 {"key":"  "},7,{"reference":"no key"}],
        "ready":"not a list",
        "display_categories":["sp",3,"ae"],
        "theme":{"background":"#0a0B0c","primary":"#12345","secondary":"123456","primary-text":"#FFFFFF"},
        "logo":"/ecran-appel?ecran=0123456789abcdef0123456789abcdef&format=logo"})").as_object(), s);
    ASSERT_EQ(board.prepa.size(), 1);
    EXPECT_EQ(board.prepa[0].reference, "12");
    EXPECT_TRUE(board.prepa[0].warmup);
    // An address that is absent leaves the field empty and the order is kept.
    EXPECT_FALSE(board.prepa[0].audio);
    // A value of the wrong type reads as an empty list, not as an error.
    EXPECT_TRUE(board.ready.isEmpty());
    // The number 3 is skipped and the texts around it stay.
    EXPECT_EQ(board.displayCategories, (QSet<QString>{QStringLiteral("sp"), QStringLiteral("ae")}));
    EXPECT_EQ(board.theme.value(QStringLiteral("background")), QColor::fromRgb(0x0A0B0C));
    EXPECT_EQ(board.theme.value(QStringLiteral("primary-text")), QColor(Qt::white));
    EXPECT_FALSE(board.theme.contains(QStringLiteral("primary")));
    EXPECT_FALSE(board.theme.contains(QStringLiteral("secondary")));
    EXPECT_TRUE(board.logo);
    // A theme value of five digits or without "#" leaves the default.
    EXPECT_EQ(publicCallColor(board.theme, QStringLiteral("primary"), false), QColor::fromRgba(0xFF2DC702));
    // The last argument selects between two sets of defaults: "background" is 06070B with true and
    // F7F7F7 with false.
    EXPECT_EQ(publicCallColor({}, QStringLiteral("background"), true), QColor::fromRgba(0xFF06070B));
    EXPECT_EQ(publicCallColor({}, QStringLiteral("background-text"), true), QColor(Qt::white));
    EXPECT_EQ(publicCallColor({}, QStringLiteral("background"), false), QColor::fromRgba(0xFFF7F7F7));

    // Without the field there is no filter at all, which differs from an empty set: no filter
    // announces every category.
    EXPECT_FALSE(PublicCallBoard::fromJson(json::parse(R"({"ok":true})").as_object(), s).displayCategories);
    // "ok" must be the boolean true. The number 1 is refused, and here the whole board is given up
    // with an exception.
    EXPECT_THROW(PublicCallBoard::fromJson(json::parse(R"({"ok":1})").as_object(), s), std::runtime_error);
    // The first two bytes cannot occur in UTF-8, so decoding fails although valid JSON follows
    // them.
    EXPECT_THROW(decodePublicCallBoard(QByteArray("\xff\xfe{\"ok\":true}"), s), std::runtime_error);
    // Valid JSON, but not an object. It ends in the same exception type, so a caller needs one
    // handler for all these failures.
    EXPECT_THROW(decodePublicCallBoard(QByteArray("[1]"), s), std::runtime_error);
}

TEST(PublicCallRules, SocketFrames)
{
    // A cursor of 64 lower-case letters is accepted; the same length in capitals is ignored
    // further down.
    const QString cursor(64, QLatin1Char('a'));
    using Kind = PublicCallFrame::Kind;
    const PublicCallFrame board = readPublicCallFrame(QStringLiteral(R"({"cursor":"%1","signal":{"ok":true}})").arg(cursor));
    EXPECT_EQ(board.kind, Kind::cursor);
    EXPECT_EQ(board.cursor, cursor);
    EXPECT_TRUE(board.signal);
    // As on the board, "ok" has to be a real boolean: the text "1" raises no signal.
    EXPECT_FALSE(readPublicCallFrame(QStringLiteral(R"({"cursor":"%1","signal":{"ok":"1"}})").arg(cursor)).signal);
    EXPECT_EQ(readPublicCallFrame(QStringLiteral(R"({"cursor":"unavailable"})")).kind, Kind::unavailable);
    EXPECT_EQ(readPublicCallFrame(QStringLiteral(R"({"cursor":"%1"})").arg(QString(64, QLatin1Char('A')))).kind,
              Kind::ignored);
    // JSON of another shape is ignored, while text that cannot be parsed is unreadable. The two
    // kinds stay apart so that a caller can react differently.
    EXPECT_EQ(readPublicCallFrame(QStringLiteral("[1,2]")).kind, Kind::ignored);
    EXPECT_EQ(readPublicCallFrame(QStringLiteral("{not json")).kind, Kind::unreadable);

    QList<int> waits;
    int backoff = 1;
    for (int i = 0; i < 6; ++i) {
        // The wait is noted before it is doubled, so the list starts at 1. After 8 comes 16, held
        // at 15, where it stays.
        waits << backoff;
        backoff = nextPublicCallBackoff(backoff);
    }
    EXPECT_EQ(waits, (QList<int>{1, 2, 4, 8, 15, 15}));
}

TEST(PublicCallRules, QueueAnnouncesNewReadyOrdersLastFirstThroughThePreviousFilter)
{
    PublicCallBoard next;
    next.ready = {order("A"), order("B"), order("C")};
    // The arguments are the current queue, the keys already known, the previous board's filter and
    // the new board. A is known, so only B and C are new, and they enter from the end of the list:
    // C, then B.
    QList<PublicCallOrder> queue = updatedAnnouncementQueue({}, {QStringLiteral("A")}, std::nullopt, next);
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[0].key, "C");
    EXPECT_EQ(queue[1].key, "B");

    // B was collected before its turn; D is of a category the previous board did not announce.
    PublicCallBoard later;
    later.ready = {order("A"), order("C"), order("D", "X"), order("E", ""), order("F", "Y")};
    queue = updatedAnnouncementQueue(queue, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                     QSet<QString>{QStringLiteral("Y")}, later);
    QStringList keys;
    for (const PublicCallOrder &o : queue)
        keys << o.key;
    // C was waiting and is still ready, so it keeps its place ahead of the newcomers. B has left
    // the board. Of the new ones, read backwards, F passes by its category Y, E passes because it
    // has none, and D stops at the filter.
    EXPECT_EQ(keys, (QStringList{"C", "F", "E"}));
    // Without a filter on the previous board, D goes too.
    queue = updatedAnnouncementQueue({}, {QStringLiteral("A"), QStringLiteral("C")}, std::nullopt, later);
    // D, E and F are the new ones here. C is known and the queue starts empty, so it isn't
    // announced again.
    EXPECT_EQ(queue.size(), 3);
}

TEST(PublicCallRules, WavChecks)
{
    // The length is the data size over the byte rate: 48000 bytes at 16000 a second last 3
    // seconds.
    EXPECT_EQ(wavPlaybackMicros(wavBytes(16000, 48000, 48000)), 3000000);
    // One byte at 44100 a second lasts about 22.7 microseconds, and the fraction is dropped.
    EXPECT_EQ(wavPlaybackMicros(wavBytes(44100, 1, 1)), 22);
    EXPECT_FALSE(wavPlaybackMicros(wavBytes(16000, 0, 0)));           // the header alone
    EXPECT_FALSE(wavPlaybackMicros(wavBytes(16000, 48001, 48000)));   // more data announced than present
    EXPECT_FALSE(wavPlaybackMicros(wavBytes(0, 10, 10)));             // no byte rate
    QByteArray marks = wavBytes(16000, 10, 10);
    // In the plain 44-byte WAV header the "data" mark stands at offset 36. Other chunks in its
    // place are not skipped over; the sound is refused.
    marks.replace(36, 4, "LIST");
    EXPECT_FALSE(wavPlaybackMicros(marks));
    // Starts again from good bytes, so only the "WAVE" mark at offset 8 is wrong this time.
    marks = wavBytes(16000, 10, 10);
    marks.replace(8, 4, "AVI ");
    EXPECT_FALSE(wavPlaybackMicros(marks));
}

TEST(PublicCallRules, PageSizes)
{
    const PublicCallLayout tv = publicCallLayout(1920, 1080);
    EXPECT_DOUBLE_EQ(tv.gap, 40);
    EXPECT_FALSE(tv.stacked);
    EXPECT_DOUBLE_EQ(tv.nameSize, 50);
    EXPECT_DOUBLE_EQ(tv.logoSide, 96);
    EXPECT_DOUBLE_EQ(tv.titleSize, 48);
    EXPECT_DOUBLE_EQ(tv.tileSpacing, 16);
    EXPECT_DOUBLE_EQ(tv.platformSize, 20);
    EXPECT_DOUBLE_EQ(tv.tileMinHeight, 75);
    const PublicCallFlashSizes tvFlash = publicCallFlashSizes(1920, 1080);
    EXPECT_DOUBLE_EQ(tvFlash.referenceSize, 216);
    EXPECT_DOUBLE_EQ(tvFlash.platformSize, 82);

    const PublicCallLayout portrait = publicCallLayout(600, 1000);
    EXPECT_DOUBLE_EQ(portrait.gap, 14);
    EXPECT_TRUE(portrait.stacked);
    EXPECT_DOUBLE_EQ(portrait.nameSize, 24);
    EXPECT_DOUBLE_EQ(portrait.tileMinHeight, 62);
    EXPECT_DOUBLE_EQ(publicCallFlashSizes(600, 1000).referenceSize, 132);
    // Stacking isn't limited to tall pages: a square one is stacked too, and so is 660 by 400,
    // which is wider than high.
    EXPECT_TRUE(publicCallLayout(700, 700).stacked);
    EXPECT_TRUE(publicCallLayout(660, 400).stacked);

    const PublicCallTileGrid grid = publicCallTileGrid(500, 16);
    EXPECT_EQ(grid.columns, 2);
    // Two columns share what one gap leaves: (500 - 16) / 2 = 242.
    EXPECT_DOUBLE_EQ(grid.tileWidth, 242);
    EXPECT_DOUBLE_EQ(grid.referenceSize, 54.5);
    // A page too narrow for two tiles still gets one column, so the count never drops to 0.
    EXPECT_EQ(publicCallTileGrid(100, 8).columns, 1);

    EXPECT_DOUBLE_EQ(publicCallFlashIntensity(0, false), 0);
    EXPECT_NEAR(publicCallFlashIntensity(0.1, false), 1, 1e-9); // the top of the first pulse
    // A pulse takes 0.2 in all: it rises to full at 0.1 and is back to nothing here. The small
    // tolerance absorbs floating-point error.
    EXPECT_NEAR(publicCallFlashIntensity(0.2, false), 0, 1e-9);
    // With the flag set there is no pulse: the value is full at the very moment when the pulsing
    // one is at 0.
    EXPECT_DOUBLE_EQ(publicCallFlashIntensity(0.2, true), 1);
}

TEST(CallScreenSettingsRules, BodiesAndLogo)
{
    // Colours are trimmed, and an empty one is sent as an empty text, not left out. The byte array
    // gets its length explicitly because the content is binary.
    const json::object appearance = callScreenAppearanceBody(
        {QStringLiteral(" #112233 "), QString(), QStringLiteral("#2dc702")}, QByteArray("\x89PNG", 4), false);
    // Comparing the serialized text works because a Boost.JSON object keeps its keys in insertion
    // order; adding them in another order would fail here.
    EXPECT_EQ(json::serialize(appearance),
              R"({"action":"appearance","background_color":"#112233","secondary_color":"","primary_color":"#2dc702","logo_base64":"iVBORw=="})");
    // The two logo keys appear only when they apply: "logo_base64" with bytes, "remove_logo" when
    // the flag is true. With neither, the body would not mention the logo.
    EXPECT_EQ(json::serialize(callScreenAppearanceBody({}, std::nullopt, true)),
              R"({"action":"appearance","background_color":"","secondary_color":"","primary_color":"","remove_logo":true})");
    // An empty choice is sent as an empty list, so "show none" reaches the server and isn't taken
    // for a missing field.
    EXPECT_EQ(json::serialize(callScreenDisplayBody({})), R"({"action":"display","display_categories":[]})");
    // The caller's sequence is kept, with no sorting: b stays before a.
    EXPECT_EQ(json::serialize(callScreenDisplayBody({QStringLiteral("b"), QStringLiteral("a")})),
              R"({"action":"display","display_categories":["b","a"]})");

    const auto display = callScreenDisplayFrom(
        json::parse(R"({"categories":{"sp":"Sur place","ae":"A emporter"},"display_categories":["ae",1,"ae"]})").as_object());
    ASSERT_TRUE(display);
    ASSERT_EQ(display->categories.size(), 2u);
    // Categories keep the order of the answer, "sp" before "ae", where a sorted map would swap
    // them.
    EXPECT_EQ(display->categories[0].first, "sp");
    // The number is dropped and the repeated "ae" counts once.
    EXPECT_EQ(display->displayed, QStringList{QStringLiteral("ae")});
    // Each field must have its own JSON type: an object for the categories, a list for the
    // displayed ones. Being empty doesn't excuse the wrong type.
    EXPECT_FALSE(callScreenDisplayFrom(json::parse(R"({"categories":[],"display_categories":[]})").as_object()));
    EXPECT_FALSE(callScreenDisplayFrom(json::parse(R"({"categories":{},"display_categories":{}})").as_object()));

    // The type is judged by the first bytes, so no file name is needed. The eight bytes of the PNG
    // signature and "rest" make up the 12 passed.
    EXPECT_TRUE(isPngOrJpeg(QByteArray("\x89PNG\r\n\x1a\nrest", 12)));
    EXPECT_TRUE(isPngOrJpeg(QByteArray("\xFF\xD8\xFF\xE0", 4)));
    EXPECT_FALSE(isPngOrJpeg(QByteArray("GIF89a")));
    EXPECT_FALSE(isPngOrJpeg(QByteArray("<svg")));
    // A path that starts with "/" replaces the whole path of the API address, so
    // "/admin/mobile_api" disappears and only the host is kept.
    EXPECT_EQ(callScreenLogoAddress(QStringLiteral("https://pos.example/admin/mobile_api"), QStringLiteral("/up/l.png")),
              "https://pos.example/up/l.png");
    // An address with this scheme gives an empty text, so callers have to handle an empty result.
    EXPECT_EQ(callScreenLogoAddress(QStringLiteral("https://pos.example/admin/mobile_api"), QStringLiteral("javascript:x")),
              "");
}

} // namespace p4v::test
