// The multi-establishment page against the fake server (HTTP and WebSocket) with a test clock:
// the figures' formats, the debounce and single flight, the periodic check, 401s, the lifecycle,
// the switch and the e-mail confirmation.

#include <deque>

#include <QLineEdit>
#include <QTest>
#include <QWebSocket>

#include "core/buttons.h"
#include "core/comparison_badge.h"
#include "core/fitted_text.h"
#include "core/notice.h"
#include "core/theme.h"
#include "customers/multi_restaurant_rules.h"
#include "customers/multi_restaurant_tab.h"
#include "customers_test_support.h"

namespace p4v::test {
namespace {

using namespace p4v::establishments;
using namespace std::chrono_literals;

// Covers the pure rules first, then the page that shows several establishments at once. The page
// reads a summary over HTTP, opens one WebSocket per live establishment, and asks for the summary
// again when a stream signals or tick() finds one lost or the answer old. The fixture's routes
// read summary, summaryStatus, holdSummaries and refusedIds when a request arrives, so a test
// steers the server by assigning these members before it triggers a refresh. Time for the age
// check comes from `clock`, while debounces run in real time and settle() waits them out.
const QString kMulti = QStringLiteral("/multi_restaurant.php");

// Tests edit this text with replace(): the value 1234.5, the true caisse_open and the empty
// metrics list each occur once, and a second occurrence would change more than one place.
constexpr const char *kTwoLive = R"({"ok":true,"verification_required":false,"establishments":[
  {"id":1,"name":"Le Petit Bistrot","address":"3 rue Oberkampf","caisse_open":true,"metrics":[
     {"key":"revenue","label":"Chiffre d'affaires","value":1234.5,"format":"money","trend_class":"up","trend_pct":"12"},
     {"key":"losses","label":"Pertes","value":12,"format":"money","trend_class":"down","trend_pct":"4"}]},
  {"id":2,"name":"Chez Ana","realtime":null,"caisse_open":false,"metrics":[]},
  {"id":3,"name":"Cuisine centrale","realtime":"0"}]})";

TEST(MultiRestaurantRules, FiguresAndTrendColours)
{
    struct ValueCase {
        double value;
        const char *format;
        const char *shown;
    };
    // Money keeps two decimals; the other formats, an empty one included, round to a whole number
    // with halves going away from zero: 12.5 gives 13, -12.5 gives -13, 2.5 gives 3.
    for (const ValueCase &c : {ValueCase{12.5, "money", "12.50€"}, ValueCase{12.5, "percent", "13%"},
                               ValueCase{-12.5, "percent", "-13%"}, ValueCase{12.4, "count", "12"},
                               ValueCase{0.005, "money", "0.01€"}, ValueCase{2.5, "", "3"}})
        EXPECT_EQ(metricValueText(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.shown)) << c.value << c.format;

    struct ToneCase {
        const char *key;
        const char *trendClass;
        TrendTone tone;
    };
    // For the two loss keys a fall is good, the reverse of revenue. Flat is muted for both kinds,
    // and an empty class on revenue is treated like a fall.
    for (const ToneCase &c : {ToneCase{"losses", "down", TrendTone::good}, ToneCase{"loss_score", "down", TrendTone::good},
                              ToneCase{"losses", "up", TrendTone::bad}, ToneCase{"revenue", "down", TrendTone::bad},
                              ToneCase{"revenue", "up", TrendTone::good}, ToneCase{"revenue", "flat", TrendTone::muted},
                              ToneCase{"losses", "flat", TrendTone::muted}, ToneCase{"revenue", "", TrendTone::bad}})
        EXPECT_EQ(metricTrendTone(QString::fromLatin1(c.key), QString::fromLatin1(c.trendClass)), c.tone)
            << c.key << " " << c.trendClass;
    // The arrow comes from the class, not from a sign in the text, and flat gets none.
    EXPECT_EQ(metricTrendText(QStringLiteral("up"), QStringLiteral("12")), QString::fromUtf16(u"↑ 12%"));
    EXPECT_EQ(metricTrendText(QStringLiteral("down"), QStringLiteral("4")), QString::fromUtf16(u"↓ 4%"));
    EXPECT_EQ(metricTrendText(QStringLiteral("flat"), QStringLiteral("0")), QStringLiteral("0%"));

    // The periodic check: fewer streams than live establishments, no answer yet, or an answer 30 s old.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    // Two live, one subscribed: the lost stream alone forces a refresh, although the answer is 2 s
    // old.
    EXPECT_TRUE(tickNeedsRefresh(2, 1, t0, t0 + 2s));
    EXPECT_FALSE(tickNeedsRefresh(2, 2, t0, t0 + 29s));
    // The limit is inclusive: 29 s is still fresh, 30 s is old.
    EXPECT_TRUE(tickNeedsRefresh(2, 2, t0, t0 + 30s));
    EXPECT_TRUE(tickNeedsRefresh(0, 0, std::nullopt, t0));
    EXPECT_FALSE(tickNeedsRefresh(0, 0, t0, t0 + 1s));
}

class MultiRestaurantTest : public CustomersTest {
protected:
    void SetUp() override
    {
        CustomersTest::SetUp();
        // The body and status are read per request. While holdSummaries is set they are read at
        // release instead, so releaseHeld() sends the values of that moment.
        server.onDeferred("GET", kMulti, [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            if (holdSummaries)
                held.push_back(std::move(responder));
            else
                responder->respond(FakeResponse::json(summary, summaryStatus));
        });
        // A refused stream is accepted and then closed, so the page sees an end after the
        // handshake, not a failed connection.
        server.onWebSocket(QStringLiteral("/ws/orders"), [this](QWebSocket *socket, const RecordedRequest &handshake) {
            const int id = handshake.query.queryItemValue(QStringLiteral("entreprise")).toInt();
            if (refusedIds.contains(id))
                socket->close();
        });
    }

    std::unique_ptr<MultiRestaurantTab> makePage()
    {
        // The co_return makes the lambda a coroutine; `opened` records the establishment of each
        // session handed over.
        auto page = std::make_unique<MultiRestaurantTab>(client, [this](P4VMobileSession session) -> QCoro::Task<> {
            opened.push_back(session.entreprise);
            co_return;
        });
        page->now = [this] { return clock; };
        page->resize(1200, 800);
        page->show();
        return page;
    }
    qsizetype summaries() const { return server.requestsTo(kMulti).size(); }
    // Answers with the summary and status as they are now. holdSummaries is not changed, so a
    // follow-up request can be held again.
    void releaseHeld()
    {
        while (!held.empty()) {
            held.front()->respond(FakeResponse::json(summary, summaryStatus));
            held.pop_front();
        }
    }
    // Lets the debounce and any follow-up run out.
    static void settle() { QTest::qWait(250); }

    QByteArray summary = kTwoLive;
    int summaryStatus = 200;
    bool holdSummaries = false;
    std::deque<std::shared_ptr<Responder>> held;
    QList<int> refusedIds;
    std::vector<int> opened;
    std::vector<std::shared_ptr<Responder>> switchResponders;
    // Starts an hour after the epoch, so the first moment is not the clock's zero value.
    MultiRestaurantTab::Clock::time_point clock = MultiRestaurantTab::Clock::time_point{} + 1h;
};

TEST_F(MultiRestaurantTest, LiveEstablishmentsGetOneStreamEachAndBurstsCostOneSummary)
{
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return page->establishments().has_value(); }));
    // 1 and 2 (realtime missing or null) are live, 3 ("0") is not.
    EXPECT_EQ(page->subscribedIds(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(waitFor([&] { return server.webSockets().size() == 2; }));
    const auto handshakes = server.requestsTo(QStringLiteral("/ws/orders"));
    // The establishment id travels in the query, but the token must stay out of the request
    // target.
    for (const RecordedRequest &handshake : handshakes)
        EXPECT_FALSE(handshake.rawTarget.contains("token")) << handshake.rawTarget.constData();
    // The two new streams' first signals fold into one refresh.
    ASSERT_TRUE(waitFor([&] { return summaries() == 2; }));
    // Counts that must not grow are read after settle(): a refresh still waiting in the debounce
    // would otherwise be missed.
    settle();
    EXPECT_EQ(summaries(), 2);

    // Three change messages within the debounce: one summary.
    for (QWebSocket *socket : server.webSockets())
        socket->sendTextMessage(QStringLiteral(R"({"type":"orders_changed"})"));
    server.webSockets().first()->sendTextMessage(QStringLiteral(R"({"type":"orders_changed"})"));
    ASSERT_TRUE(waitFor([&] { return summaries() == 3; }));
    settle();
    EXPECT_EQ(summaries(), 3);

    // A signal while a request is in flight: exactly one more request after it.
    holdSummaries = true;
    // The server holds this request, so the signals below arrive while it is still running.
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    server.webSockets().first()->sendTextMessage(QStringLiteral(R"({"type":"orders_changed"})"));
    server.webSockets().last()->sendTextMessage(QStringLiteral(R"({"type":"orders_changed"})"));
    settle();
    EXPECT_EQ(held.size(), 1u) << "no second request while one runs";
    releaseHeld();
    // The two signals were remembered as one pending refresh, sent once the first answer is in.
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    releaseHeld();
    settle();
    EXPECT_TRUE(held.empty());
    // 3 so far, the held request, and one follow-up for both signals.
    EXPECT_EQ(summaries(), 5);

    // The cards: the identity, the cash badge, the figures.
    const QList<EstablishmentSummaryCard *> cards = page->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(nullptr != findWidgetByText(cards[0], QStringLiteral("Le Petit Bistrot")));
    EXPECT_TRUE(nullptr != findWidgetByText(cards[0], QStringLiteral("3 rue Oberkampf")));
    const auto cash = [](QWidget *card) { return card->findChild<ComparisonBadge *>(QStringLiteral("cashBadge"))->text(); };
    EXPECT_EQ(cash(cards[0]), QStringLiteral("Caisse ouverte"));
    EXPECT_EQ(cash(cards[1]), QString::fromUtf16(u"Caisse fermée"));
    const QList<P4VFittedText *> values = cards[0]->findChildren<P4VFittedText *>(QStringLiteral("metricValue"));
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]->text(), QString::fromUtf16(u"1234.50€"));
    const QList<ComparisonBadge *> trends = cards[0]->findChildren<ComparisonBadge *>(QStringLiteral("metricTrend"));
    ASSERT_EQ(trends.size(), 2);
    EXPECT_EQ(trends[0]->color(), p4vNoticeToneColor(P4VNoticeTone::success));
    EXPECT_EQ(trends[1]->color(), p4vNoticeToneColor(P4VNoticeTone::success)) << "losses falling is good";

    // New figures of the same shape update the cards in place; another shape builds them again.
    holdSummaries = false;
    // Edits the values but keeps two metrics on the first card and none on the second, so the
    // shape is the same and the pointers in `cards` and `values` stay valid.
    summary.replace("1234.5", "99").replace(R"("caisse_open":true)", R"("caisse_open":false)");
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return values[0]->text() == QString::fromUtf16(u"99.00€"); }));
    EXPECT_EQ(page->cards(), cards);
    EXPECT_EQ(cash(cards[0]), QString::fromUtf16(u"Caisse fermée"));
    summary.replace(R"("metrics":[])", R"("metrics":[{"key":"orders","value":3}])");
    page->refresh();
    // Reads the cards afresh, since the rebuild may have deleted the ones held before.
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3 && page->cards()[1]->firstRowCount() == 1; }));
}

TEST_F(MultiRestaurantTest, TheTickRefreshesOnALostStreamOrAnOldAnswerOnly)
{
    // Set before the page exists, because the streams open as soon as the first summary is in.
    refusedIds = {2};
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return page->establishments().has_value(); }));
    // The refused stream ends and is dropped without a message.
    ASSERT_TRUE(waitFor([&] { return page->subscribedIds() == std::vector<int>{1}; }));
    settle();
    EXPECT_TRUE(page->error().isEmpty());
    qsizetype before = summaries();
    // The answer is far from 30 s old, so it is the stream count that asks for this refresh.
    clock += 2s;
    page->tick();
    ASSERT_TRUE(waitFor([&] { return summaries() > before; })) << "two live, one stream: a refresh even at 2 s";

    refusedIds.clear();
    page->tick(); // subscribes 2 again
    ASSERT_TRUE(waitFor([&] { return page->subscribedIds().size() == 2u; }));
    // The returning stream's own signal also causes a refresh; it has to be over before the count
    // is taken.
    settle();
    before = summaries();
    // The last answer was stamped at the present clock value, so this makes it 29 s old and the
    // next second brings it to exactly 30.
    clock += 29s;
    page->tick();
    settle();
    EXPECT_EQ(summaries(), before) << "all subscribed, 29 s: only the streams are checked";
    clock += 1s;
    page->tick();
    ASSERT_TRUE(waitFor([&] { return summaries() == before + 1; })) << "30 s: a refresh";
}

TEST_F(MultiRestaurantTest, UnauthorisedClearsCardsAndStreamsUntilTheNextGoodAnswer)
{
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return server.webSockets().size() == 2; }));
    settle();
    summary = R"({"ok":false,"message":"Session expirée."})";
    summaryStatus = 401;
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return !page->error().isEmpty(); }));
    EXPECT_EQ(page->error(), QString::fromUtf16(u"Session expirée."));
    // No value at all, which differs from an empty list: the page no longer claims to know the
    // establishments.
    EXPECT_FALSE(page->establishments().has_value());
    EXPECT_TRUE(page->subscribedIds().empty());
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_TRUE(waitFor([&] { return server.webSockets().isEmpty(); })) << "every socket closed";

    // Another failure keeps the list under the message; the next good answer brings everything back.
    summary = kTwoLive;
    summaryStatus = 200;
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3; }));
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_TRUE(waitFor([&] { return server.webSockets().size() == 2; }));
    settle();
    summary = R"({"ok":false,"message":"Serveur indisponible."})";
    summaryStatus = 500;
    page->refresh();
    ASSERT_TRUE(waitFor([&] { return !page->error().isEmpty(); }));
    EXPECT_EQ(page->cards().size(), 3);
    EXPECT_EQ(page->subscribedIds().size(), 2u);
}

TEST_F(MultiRestaurantTest, BackgroundStopsEverythingAndResumeRefreshesAtOnce)
{
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return server.webSockets().size() == 2; }));
    // Leaves a refresh waiting in the debounce, so debouncePending() below shows that going to the
    // background cancels it.
    page->queueRefresh();
    page->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(page->active()) << "inactive changes nothing";
    page->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(page->active());
    EXPECT_FALSE(page->tickRunning());
    EXPECT_FALSE(page->debouncePending());
    EXPECT_TRUE(page->subscribedIds().empty());
    EXPECT_TRUE(waitFor([&] { return server.webSockets().isEmpty(); }));
    settle();
    const qsizetype before = summaries();
    // The three ways to a refresh, queued, ticked and direct, all have to send nothing while
    // active() is false.
    page->queueRefresh();
    page->tick();
    settle();
    // The tick timer is stopped; a direct call of the refresh does nothing either.
    page->refresh();
    settle();
    EXPECT_EQ(summaries(), before);

    // The timer restarts within the call, and the summary is asked for without waiting for a tick.
    page->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(page->tickRunning());
    ASSERT_TRUE(waitFor([&] { return summaries() == before + 1; }));
    EXPECT_TRUE(waitFor([&] { return server.webSockets().size() == 2; }));
}

TEST_F(MultiRestaurantTest, OneSwitchAtATimeAndFailuresLetTheCardsRespondAgain)
{
    // Held so that the switch stays in progress while another tap and a tick are tried.
    server.onDeferred("POST", kMulti, [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        switchResponders.push_back(std::move(responder));
    });
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3; }));
    // Card 1 is establishment 2; the same id comes back in the session of the later successful
    // answer.
    click(page->cards()[1]);
    ASSERT_TRUE(page->switching());
    click(page->cards()[0]); // the second tap does nothing
    settle();
    EXPECT_EQ(switchResponders.size(), 1u);
    const qsizetype before = summaries();
    page->tick(); // refreshes do nothing while switching
    settle();
    EXPECT_EQ(summaries(), before);

    switchResponders.front()->respond(FakeResponse::json(R"({"ok":false,"message":"Accès refusé."})", 403));
    ASSERT_TRUE(waitFor([&] { return !page->switching(); }));
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QString::fromUtf16(u"Accès refusé."));
    // A refused switch must not reach the callback that opens the session.
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(waitFor([&] { return summaries() > before; })) << "a refresh is queued after the switch";
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3; }));
    // The cards are read again, as refreshes since the first tap may have rebuilt them.
    click(page->cards()[1]);
    ASSERT_TRUE(waitFor([&] { return switchResponders.size() == 2u; }));
    switchResponders.back()->respond(FakeResponse::json(
        R"({"ok":true,"token":"t2","user":{"id":1,"entreprise":2,"email":"a@b.fr","company_name":"Chez Ana"}})"));
    ASSERT_TRUE(waitFor([&] { return !page->switching(); }));
    // One entry: the refused attempt left none, and the id is that of the session in the answer.
    EXPECT_EQ(opened, std::vector<int>{2});
}

TEST_F(MultiRestaurantTest, AFailureOtherThanTheServersStillClearsTheSwitch)
{
    server.onJson("POST", kMulti,
                  R"({"ok":true,"token":"t2","user":{"id":1,"entreprise":2,"email":"a@b.fr","company_name":"Chez Ana"}})");
    // Built by hand because the callback in makePage() does not throw.
    auto page = std::make_unique<MultiRestaurantTab>(client, [](P4VMobileSession) -> QCoro::Task<> {
        // Thrown inside a coroutine, so the exception is kept in the task and surfaces when that
        // task is awaited. The co_return after it is what makes this lambda a coroutine.
        throw std::runtime_error("shell gone");
        co_return;
    });
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3; }));
    // The exception passes through to the caller, yet the switching flag has to be cleared on the
    // way.
    EXPECT_THROW(runTask(page->switchTo(2)), std::runtime_error);
    EXPECT_FALSE(page->switching());
    const qsizetype before = summaries();
    ASSERT_TRUE(waitFor([&] { return summaries() > before; })) << "the page still refreshes";
}

TEST_F(MultiRestaurantTest, SevenMetricsGoInRowsOfThreeAndFour)
{
    // The number 7 and the string "x" are not metric objects and are skipped, which leaves seven:
    // three in the first row, four in the second.
    summary = R"({"establishments":[{"id":4,"name":"Sept","metrics":[
      {"key":"a"},{"key":"b"},{"key":"c"},{"key":"d"},{"key":"e"},{"key":"f"},{"key":"g"},7,"x"]}]})";
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 1; }));
    EXPECT_EQ(page->cards()[0]->firstRowCount(), 3);
    EXPECT_EQ(page->cards()[0]->secondRowCount(), 4);
}

TEST_F(MultiRestaurantTest, TheEmailConfirmationSendsWhatWasTypedAndShowsTheServersMessage)
{
    summary = R"({"verification_required":true,"establishments":[]})";
    // The order matters: the right code is tested first, because a request with it could otherwise
    // fall to the verify_email refusal. Whatever is left, such as the request for a code,
    // succeeds.
    server.on("POST", kMulti, [](const RecordedRequest &request) {
        if (request.body.contains("\"code\":\"123456\""))
            return FakeResponse::json(R"({"ok":true})");
        if (request.body.contains("verify_email"))
            return FakeResponse::json(R"({"ok":false,"message":"Code incorrect."})", 422);
        return FakeResponse::json(R"({"ok":true})");
    });
    auto page = makePage();
    ASSERT_TRUE(waitFor([&] { return page->verificationRequired(); }));
    QWidget *card = page->findChild<QWidget *>(QStringLiteral("verificationCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(nullptr != findWidgetByText(page.get(), QString::fromUtf16(u"Recevez un code pour accéder à vos restaurants.")));
    // The field exists from the start but stays hidden until a code has been sent.
    EXPECT_FALSE(page->codeField()->isVisible());
    // Found anew at each use, so a button rebuilt between the two steps is picked up.
    const auto mainButton = [&] { return page->findChild<SolidSiteBtn *>(QStringLiteral("verificationMain")); };
    ASSERT_EQ(mainButton()->options().label, QStringLiteral("Envoyer un code"));
    click(mainButton());
    ASSERT_TRUE(waitFor([&] { return page->codeSent(); }));
    EXPECT_TRUE(server.lastRequest()->body.contains("send_verification"));
    ASSERT_TRUE(waitFor([&] { return page->codeField()->isVisible(); }));
    EXPECT_TRUE(nullptr != findWidgetByText(page.get(), QString::fromUtf16(u"Un code à 6 chiffres vous a été envoyé par e-mail.")));

    // A short code still goes: the server judges it, and the field keeps it.
    page->codeField()->setText(QStringLiteral("12"));
    ASSERT_EQ(mainButton()->options().label, QStringLiteral("Confirmer"));
    click(mainButton());
    ASSERT_TRUE(waitFor([&] { return !page->verificationError().isEmpty(); }));
    EXPECT_TRUE(server.lastRequest()->body.contains("\"code\":\"12\""));
    EXPECT_EQ(page->verificationError(), QStringLiteral("Code incorrect."));
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("12"));
    EXPECT_TRUE(nullptr != findWidgetByText(page.get(), QStringLiteral("Code incorrect.")));

    // The right code: the field clears and the summary no longer asks for it.
    summary = kTwoLive;
    page->codeField()->setText(QStringLiteral("123456"));
    // Return in the field does the same as the main button. `summary` was changed first, since the
    // page asks for it again after the code is accepted.
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !page->verificationRequired() && page->cards().size() == 3; }));
    EXPECT_TRUE(page->codeField()->text().isEmpty());
    EXPECT_FALSE(page->verifying());
}

TEST_F(MultiRestaurantTest, Screenshots)
{
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        summary = kTwoLive;
        auto page = makePage();
        ASSERT_TRUE(waitFor([&] { return page->cards().size() == 3; }));
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(page.get(), QStringLiteral("establishments-page") + suffix).isEmpty());
        // Changed after the first picture: `page` is still alive and a signal from its streams
        // could make it load this answer.
        summary = R"({"verification_required":true,"establishments":[]})";
        auto confirm = makePage();
        ASSERT_TRUE(waitFor([&] { return confirm->verificationRequired(); }));
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(confirm.get(), QStringLiteral("establishments-confirmation") + suffix).isEmpty());
    }
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
