// The call screens' routes over real HTTP: the back office's call board and its taps, the public
// screen's settings and opening, its resources (board, logo, warm-up, voice) without a session, and
// its form of the orders WebSocket sending a new cursor with the board at every change.
#include <QUrlQuery>
#include <QWebSocket>

#include "sandbox/callscreen_state.h"
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Starts with "&" because it is appended to an address that already has a query. The period is
// wide enough that the day an order falls on does not matter.
const QString kAllDay = QStringLiteral("&start_sql=2000-01-01%2000:00:00&end_sql=2100-01-01%2000:00:00");

class CallScreenRoutes : public SandboxServerTest {
protected:
    // The base class must be set up first, since signing in goes through its server.
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    // The parameter replaces establishment and screen together, so a test can leave one out; the
    // period is always added.
    Answer board(const QString &extra = QStringLiteral("&entreprise=1&ecran_id=screen_1_2"))
    {
        return send("GET", QStringLiteral("/admin/ajax.php?f=ajax_orders_call_board.php") + extra + kAllDay, token);
    }
    // The state sent is the one the order is believed to be in, not the one wanted: 1 moves an
    // order in preparation to ready, 2 hands over a ready one. The server can thus refuse a tap
    // made on an outdated board.
    Answer tap(qint64 orderId, int state)
    {
        return send("POST", QStringLiteral("/admin/ajax.php?f=ajax_orders_call_action.php&entreprise=1&ecran_id=screen_1_2"), token,
                    QStringLiteral("order_id=%1&status_preparation=%2").arg(orderId).arg(state).toUtf8(), 5000,
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    }
    // An order without an id counts as 0 instead of stopping the test.
    static QList<qint64> ids(const json::value &list)
    {
        QList<qint64> found;
        for (const json::value &order : arrayOf(&list))
            found << qint64(intOf(member(order, "id")).value_or(0));
        return found;
    }
    // Puts the order straight into the server rather than through a route. A refusal is recorded
    // with its reason and gives 0; it cannot end the test here, because GoogleTest's fatal
    // assertions work only in functions returning void.
    qint64 injectCounterOrder()
    {
        QString error;
        const auto order = server.injectOrder(
            json::parse(R"({"entreprise":1,"channel":"counter","mode":"ae","items":[{"article_id":1}]})").as_object(), &error);
        EXPECT_TRUE(order) << error.toStdString();
        return order ? order->at("id").to_number<qint64>() : 0;
    }
    // Opens a public screen: its board and socket addresses.
    std::pair<QString, QString> open()
    {
        // Opening needs the session's token; the two addresses it returns carry the screen's own
        // key and work without it. Both are relative to the server.
        const Answer opened = api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"open"})");
        EXPECT_EQ(opened.status, 200) << opened.body.toStdString();
        return {textOf(member(opened.json, "board_url")), textOf(member(opened.json, "websocket_url"))};
    }

    QByteArray token;
};

} // namespace

TEST_F(CallScreenRoutes, TheBoardListsTheDaysOrdersAndATapMovesThemOn)
{
    const qint64 id = injectCounterOrder();
    Answer answer = board();
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    // A new order starts in preparation and must be in that list alone.
    ASSERT_TRUE(ids(*member(answer.json, "prepa")).contains(id));
    EXPECT_FALSE(ids(*member(answer.json, "ready")).contains(id));

    // Another establishment, no screen id or a reversed period are refused.
    EXPECT_EQ(board(QStringLiteral("&entreprise=2&ecran_id=x")).status, 422);
    EXPECT_EQ(board(QStringLiteral("&entreprise=1")).status, 422);
    // Written out in full because board() would add its own valid period to the reversed one.
    EXPECT_EQ(send("GET", QStringLiteral("/admin/ajax.php?f=ajax_orders_call_board.php&entreprise=1&ecran_id=x"
                                         "&start_sql=2030-01-01%2000:00:00&end_sql=2020-01-01%2000:00:00"),
                   token)
                  .status,
              422);

    // In preparation -> ready; ready -> handed over and gone; a stale state is a conflict.
    EXPECT_EQ(tap(id, 2).status, 409);
    // The same order refused state 2 just before, because it was still in state 1. After this tap,
    // 2 becomes the right value.
    ASSERT_EQ(tap(id, 1).status, 200);
    // Each answer is a snapshot, so the board is read again after every tap.
    answer = board();
    EXPECT_TRUE(ids(*member(answer.json, "ready")).contains(id));
    ASSERT_EQ(tap(id, 2).status, 200);
    answer = board();
    EXPECT_FALSE(ids(*member(answer.json, "ready")).contains(id));
    EXPECT_FALSE(ids(*member(answer.json, "prepa")).contains(id));
    // An order that does not exist is told apart from one in another state: 404 here, 409 for the
    // stale tap.
    EXPECT_EQ(tap(999999, 1).status, 404);
}

TEST_F(CallScreenRoutes, SettingsSaveTheLookAndTheAnnouncedCategories)
{
    Answer read = api("GET", QStringLiteral("/call_screen.php"), token);
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(textOf(member(*member(read.json, "categories"), "a_emporter")), "A emporter");
    EXPECT_EQ(arrayOf(member(read.json, "display_categories")).size(), 3u);
    EXPECT_EQ(textOf(member(read.json, "logo")), "");

    // Only the eight-byte PNG signature is real, the rest is filler: the logo is accepted although
    // it could not be drawn, so the check does not decode the picture.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'x');
    const QByteArray appearance = R"({"action":"appearance","background_color":"#101820","secondary_color":"","primary_color":"#F2AA4C",)"
                                  R"("logo_base64":")"
        + png.toBase64() + "\"}";
    Answer saved = api("POST", QStringLiteral("/call_screen.php"), token, appearance);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(textOf(member(saved.json, "primary_color")), "#F2AA4C");
    const QString logo = textOf(member(saved.json, "logo"));
    ASSERT_FALSE(logo.isEmpty());
    // Fetched without a token, and the very bytes sent must come back.
    const Answer picture = send("GET", logo);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, png);

    // Bad colours, a logo that is not an image, an unknown category: refused, nothing changes.
    EXPECT_EQ(api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"appearance","primary_color":"red"})").status, 422);
    // The base64 is valid here; it is the decoded content that gets the logo refused.
    EXPECT_EQ(api("POST", QStringLiteral("/call_screen.php"), token,
                  R"({"action":"appearance","logo_base64":")" + QByteArray("GIF89a").toBase64() + "\"}")
                  .status,
              422);
    EXPECT_EQ(api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"display","display_categories":["bar"]})").status, 422);
    EXPECT_EQ(api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"nope"})").status, 422);

    // The same category twice is accepted and kept once, hence the single entry expected below.
    saved = api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"display","display_categories":["livraison","livraison"]})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(arrayOf(member(saved.json, "display_categories")).size(), 1u);

    // The public board carries the look and the filter.
    const auto [boardUrl, socketUrl] = open();
    // Read without a token. The colour and the logo come from the first save, so this also shows
    // that neither the refused requests nor the later change of categories disturbed them.
    const Answer publicBoard = send("GET", boardUrl);
    ASSERT_EQ(publicBoard.status, 200) << publicBoard.body.toStdString();
    EXPECT_EQ(textOf(member(*member(publicBoard.json, "theme"), "background")), "#101820");
    // A null pointer means the key is absent: a theme without a secondary colour leaves it out
    // rather than sending a blank one.
    EXPECT_EQ(member(*member(publicBoard.json, "theme"), "secondary"), nullptr);
    EXPECT_EQ(arrayOf(member(publicBoard.json, "display_categories")).size(), 1u);
    EXPECT_EQ(send("GET", textOf(member(publicBoard.json, "logo"))).body, png);

    // Removing the logo.
    saved = api("POST", QStringLiteral("/call_screen.php"), token, R"({"action":"appearance","remove_logo":true})");
    EXPECT_EQ(textOf(member(saved.json, "logo")), "");
}

TEST_F(CallScreenRoutes, ThePublicResourcesNeedOnlyTheScreensKey)
{
    const qint64 id = injectCounterOrder();
    // The order has to be ready, as the test looks for it in that list.
    ASSERT_EQ(tap(id, 1).status, 200);
    const auto [boardUrl, socketUrl] = open();
    ASSERT_TRUE(boardUrl.startsWith(QLatin1String("/ecran-appel?ecran=")));
    EXPECT_TRUE(socketUrl.endsWith(QLatin1String("&end_sql=call-screen")));
    // The key is taken from the address, because the records checked further down and the logo
    // request need it by itself.
    const QString key = QUrlQuery(QUrl(boardUrl)).queryItemValue(QStringLiteral("ecran"));
    EXPECT_EQ(key.size(), 32);

    // No token: the board, with the order ready and its own resources.
    const Answer publicBoard = send("GET", boardUrl);
    ASSERT_EQ(publicBoard.status, 200);
    EXPECT_EQ(boolOf(member(publicBoard.json, "ok")), true);
    // Kept in a variable of its own because the pointer below refers into it.
    const json::array ready = arrayOf(member(publicBoard.json, "ready"));
    const json::value *mine = nullptr;
    // The public board names an order by a text key, "o" followed by its id, where the back
    // office's board gives the number.
    for (const json::value &order : ready)
        if (textOf(member(order, "key")) == QStringLiteral("o%1").arg(id))
            mine = &order;
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(textOf(member(*mine, "category")), "a_emporter");
    const QString warmup = textOf(member(*mine, "warmup"));
    const QString audio = textOf(member(*mine, "audio"));

    // A warm-up answers with no content, so its effect can only be seen in the server object,
    // which lives in this process.
    auto *screens = server.findChild<SandboxCallScreens *>();
    ASSERT_NE(screens, nullptr);
    const Answer warmed = send("POST", warmup);
    EXPECT_EQ(warmed.status, 204);
    EXPECT_TRUE(warmed.body.isEmpty());
    // Exactly one entry, made of the screen's key and the order's id: reading the board does not
    // warm anything up by itself.
    EXPECT_EQ(screens->warmups, QStringList{key + QStringLiteral(":%1").arg(id)});

    // The voice clip: a canonical WAV only with voice=1.
    EXPECT_EQ(send("GET", audio).status, 404);
    const Answer voice = send("GET", audio + QStringLiteral("&voice=1"));
    ASSERT_EQ(voice.status, 200);
    EXPECT_TRUE(voice.body.startsWith("RIFF"));
    // 12 bytes of RIFF header and 24 of format chunk put the data chunk at 36, so no other chunk
    // stands between them.
    EXPECT_EQ(voice.body.mid(36, 4), "data");
    // Only the second request is listed; the one refused for lack of voice=1 left no trace.
    EXPECT_EQ(screens->voices, QList<int>{int(id)});

    // An unknown key, or no logo yet.
    EXPECT_EQ(send("GET", QStringLiteral("/ecran-appel?ecran=00&format=json")).status, 404);
    // This key is known, so the 404 can come only from the missing logo.
    EXPECT_EQ(send("GET", QStringLiteral("/ecran-appel?ecran=%1&format=logo").arg(key)).status, 404);
}

TEST_F(CallScreenRoutes, TheScreensSocketSendsTheBoardWithANewCursorAtEveryChange)
{
    const auto [boardUrl, socketUrl] = open();
    QWebSocket socket;
    QList<json::value> frames;
    // Text that is not JSON is dropped, and would show up as a missing frame when the wait below
    // runs out.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString &text) {
        if (std::optional<json::value> frame = parseJson(text.toUtf8()))
            frames << *frame;
    });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.port()) + socketUrl));
    // The first board comes without the client sending anything.
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; })) << "no first board";
    const QString first = textOf(member(frames[0], "cursor"));
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(boolOf(member(*member(frames[0], "signal"), "ok")), true);

    const qint64 id = injectCounterOrder();
    // More than one frame may follow a change, so the test waits for at least two and then looks
    // at the latest.
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 2; })) << "no board after a new order";
    // The cursor has to differ from the first one, since it is what marks the board as changed.
    EXPECT_NE(textOf(member(frames.last(), "cursor")), first);
    bool listed = false;
    for (const json::value &order : arrayOf(member(*member(frames.last(), "signal"), "prepa")))
        listed = listed || textOf(member(order, "key")) == QStringLiteral("o%1").arg(id);
    EXPECT_TRUE(listed);
    socket.close();

    // An unknown key is closed at once.
    QWebSocket stranger;
    bool closed = false;
    // Connected before opening, so that an immediate close is not missed.
    QObject::connect(&stranger, &QWebSocket::disconnected, &stranger, [&] { closed = true; });
    // The screen's socket uses the address of the orders socket: start_sql holds the key and
    // end_sql the fixed word that marks a call screen.
    stranger.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/orders?start_sql=00&end_sql=call-screen").arg(server.port())));
    EXPECT_TRUE(waitFor([&] { return closed; }));
}

} // namespace p4v::test
