// The delivery list page against the fake server: the grid, the copies it keeps in step with the
// shell's list, its clock and tones, and every card action with its busy marks and failures.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QLabel>
#include <QTemporaryDir>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "core/theme.h"
#include "delivery/delivery_card.h"
#include "delivery/delivery_photo_preview.h"
#include "delivery/delivery_tab.h"
#include "kitchen/prep_card.h"
#include "delivery_test_support.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using namespace p4v::test;
using p4v::delivery::ControlKind;

namespace {

// An order as the server writes it: id, status, kitchen state 2, mode "del", and the extra keys.
boost::json::object orderJson(std::int64_t id, std::int64_t status, boost::json::object extra = {})
{
    // The number after "uuid-" is the order's id: the fake details handler reads it back to find
    // the order.
    boost::json::object order{{"id", id}, {"uuid", "uuid-" + std::to_string(id)}, {"mode", "del"}, {"type", "web"},
                              {"status_code", status}, {"status_preparation", 2}, {"payment_status", 1},
                              {"reference_display", "#W" + std::to_string(id)}};
    // Extras are written last and replace defaults of the same key: {"payment_status", 0} turns
    // the paid order into an unpaid one.
    for (const auto &entry : extra)
        order[entry.key()] = entry.value();
    return order;
}

Order orderOf(const boost::json::object &json)
{
    // Test orders go through the parser for API replies, so a key left out of the JSON is missing
    // here as it would be in a partial server order.
    return Order::fromApiJson(json);
}

QByteArray replyWith(const boost::json::object &order)
{
    // Details and change requests share this envelope, so one helper serves both.
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"ok", true}, {"order", order}}));
}

// Finds a button by the kind stored in its controlKind property. Null means the card does not
// offer that action now, which tests also use as a check. Look it up again after a change, since a
// rebuilt card may have new buttons.
QWidget *control(DeliveryCard *card, ControlKind kind)
{
    for (QWidget *widget : card->findChildren<QWidget *>()) {
        // isValid() is needed because a missing property converts to 0 and would match a kind
        // whose value is 0.
        if (widget->isVisible() && widget->property("controlKind").isValid() && widget->property("controlKind").toInt() == int(kind))
            return widget;
    }
    return nullptr;
}

// Returns the first visible label with this object name. A missing label and an empty one both
// give an empty string.
QString labelText(QWidget *root, const char *name)
{
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(name))) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

// Drives one DeliveryTab in a bare window, with the test in the shell's place. The details hash is
// the server's state: detail requests read it and successful changes write it back, so a later
// fetch sees the change. Orders the page hands to its shell collect in updated and do not return
// by themselves; a test passes a new list with updateInputs(). The hold flags park requests so
// that a test can choose when, and in which order, they are answered.
class DeliveryTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vThemeController().setBrightness(P4VBrightness::light);
        server.onDeferred("GET", "/order.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            const std::int64_t id = request.query.queryItemValue(QStringLiteral("id")).toLongLong();
            const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
            // Logs the key the page chose, uuid before id, in order of arrival. The entry is made
            // before the hold check, so parked requests count too.
            detailRequests.append(uuid.isEmpty() ? QStringLiteral("id=") + QString::number(id) : QStringLiteral("uuid=") + uuid);
            // The responder is kept for the test to answer by hand; TearDown answers those left
            // over.
            if (holdDetails) {
                heldDetails.append(responder);
                return;
            }
            // "uuid-8" split at the dash gives "8", so both kinds of request reach the same entry.
            const std::int64_t key = uuid.isEmpty() ? id : uuid.section(u'-', 1).toLongLong();
            if (details.contains(key))
                responder->respond(FakeResponse::json(replyWith(details.value(key))));
            else
                responder->respond(FakeResponse::json(R"({"ok":false,"message":"Commande introuvable."})", 404));
        });
        // One behaviour for the three change endpoints. Holding comes before failing, and failing
        // before success, so a held request changes nothing in details.
        auto changeHandler = [this](const char *path) {
            server.onDeferred("POST", QString::fromLatin1(path),
                              [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
                                  const boost::json::object body = boost::json::parse(request.body.toStdString()).as_object();
                                  if (holdChanges) {
                                      heldChanges.append(responder);
                                      return;
                                  }
                                  // The text is sent as it stands with code 422, so it can also be
                                  // a body that is not JSON.
                                  if (!changeFailure.isEmpty()) {
                                      responder->respond(FakeResponse::json(changeFailure, 422));
                                      return;
                                  }
                                  const std::int64_t id = body.at("order_id").as_int64();
                                  // Starts from the stored order, or from a plain one with status
                                  // 6 when the test stored none.
                                  boost::json::object order = details.value(id, orderJson(id, 6));
                                  // Item and photo requests carry no status, and the order then
                                  // keeps its own.
                                  if (const auto *status = body.if_contains("status"))
                                      order["status_code"] = *status;
                                  // The photo_kind key tells a photo upload from the other
                                  // changes.
                                  if (body.contains("photo_kind")) {
                                      order["has_delivery_photo"] = true;
                                      order["photo_delivery_url"] = "https://photos.example/" + std::to_string(id) + ".jpg";
                                  }
                                  // Stored before the reply: the page fetches the details again
                                  // after a status change and would otherwise get the old status
                                  // back.
                                  details.insert(id, order);
                                  responder->respond(FakeResponse::json(replyWith(order)));
                              });
        };
        changeHandler("/order_status.php");
        changeHandler("/order_item_prepare.php");
        changeHandler("/order_ready_photo.php");
        client = shellClientOn(server);
        plugins.camera = &camera;
        plugins.fileSelector = &files;
        plugins.urlLauncher = &launcher;
    }
    void TearDown() override
    {
        // The page goes first, so the 503 replies below reach no live tab.
        window.reset();
        for (const auto &responder : std::as_const(heldDetails))
            responder->respond(FakeResponse::json("{}", 503));
        for (const auto &responder : std::as_const(heldChanges))
            responder->respond(FakeResponse::json("{}", 503));
        p4vDismissNotice();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds the page with a list and the two clock thresholds in seconds. The tab belongs to
    // window, and a second call replaces both.
    DeliveryTab *open(const QList<Order> &list, QSize logical = QSize(1200, 800), int warn = 400, int alert = 500)
    {
        DeliveryTabHost host;
        host.client = client;
        // Records what the page reports to its shell. The page's list stays as it was until the
        // test passes another.
        host.onOrderUpdated = [this](const Order &order) { updated.append(order); };
        // The real picking code runs over the fake plugins, so its fall back from camera to file
        // chooser is tested as well.
        host.pickPhoto = [this](QWidget *context, P4VImageSource source, int quality, std::optional<double> maxWidth) {
            return p4vPickPhoto(context, plugins, source, quality, maxWidth);
        };
        host.urlLauncher = &launcher;
        // The clock reads the member at each call; a test moves time by assigning now.
        host.now = [this] { return now; };
        host.photoSizeLimit = std::chrono::milliseconds(300);
        DeliveryTabInputs inputs;
        inputs.deliveryOrders = list;
        inputs.warnSeconds = warn;
        inputs.alertSeconds = alert;
        window = std::make_unique<QWidget>();
        window->setPalette(p4vTheme().palette());
        window->setAutoFillBackground(true);
        window->resize(p4vScaledSize(logical.width(), logical.height()));
        tab = new DeliveryTab(host, inputs, window.get());
        tab->setGeometry(window->rect());
        window->show();
        return tab;
    }
    // Returns null when no card shows this id. With duplicate ids the first card wins.
    DeliveryCard *cardOf(std::int64_t id) const
    {
        for (DeliveryCard *card : tab->cards())
            if (card->model().orderId == id)
                return card;
        return nullptr;
    }
    QString noticeText() const
    {
        P4VNotice *notice = p4vCurrentNotice();
        return notice ? notice->message() : QString();
    }
    int requestsTo(const char *path) const { return int(server.requestsTo(QString::fromLatin1(path)).size()); }
    boost::json::object lastBody(const char *path) const
    {
        // Needs at least one request to that path, so wait for the request before reading its
        // body.
        return boost::json::parse(server.requestsTo(QString::fromLatin1(path)).last().body.toStdString()).as_object();
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    FakeUrlLauncher launcher;
    FakeCamera camera;
    FakeFileSelector files;
    p4v::engine::PluginRegistry plugins;
    QHash<std::int64_t, boost::json::object> details;
    QStringList detailRequests;
    bool holdDetails = false;
    QList<std::shared_ptr<Responder>> heldDetails;
    bool holdChanges = false;
    QList<std::shared_ptr<Responder>> heldChanges;
    QByteArray changeFailure;
    QList<Order> updated;
    // A fixed time, so that clock texts and tones do not depend on when the tests run.
    QDateTime now{QDate(2026, 3, 14), QTime(12, 30, 0)};
    // Declared below the server, the client and the plugins, so the page is destroyed before them
    // even without TearDown.
    std::unique_ptr<QWidget> window;
    DeliveryTab *tab = nullptr;
};

} // namespace

TEST_F(DeliveryTabTest, WithoutDeliveryTheSentenceShowsAlone)
{
    // The five orders have status 6, which a delivery would be shown with, so it is the mode that
    // keeps them off the page.
    QList<Order> list;
    for (const char *mode : {"sp", "ae", "dbu", "dbd", "dbp"}) {
        boost::json::object json = orderJson(list.size() + 1, 6);
        json["mode"] = mode;
        list.append(orderOf(json));
    }
    open(list);
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_TRUE(tab->cards().isEmpty());
    EXPECT_NE(findWidgetByText(tab, DeliveryTab::emptyText()), nullptr);
    // Leaves time for an unwanted request to appear before the log is checked.
    settle(30);
    EXPECT_TRUE(detailRequests.isEmpty()) << "orders that are not shown are not fetched";
}

TEST_F(DeliveryTabTest, GridColumnsFollowTheWidth)
{
    const QList<Order> list{orderOf(orderJson(1, 4)), orderOf(orderJson(2, 6)), orderOf(orderJson(3, 4)), orderOf(orderJson(4, 6))};
    // At 800 logical pixels the grid has three columns, so four cards make one full row and a
    // second row with one card.
    open(list, QSize(800, 900));
    ASSERT_EQ(tab->cards().size(), 4);
    EXPECT_EQ(tab->columns(), 3);
    QList<QRect> cells;
    for (DeliveryCard *card : tab->cards())
        cells.append(card->geometry());
    EXPECT_EQ(cells[0].top(), cells[2].top());
    EXPECT_LT(cells[0].left(), cells[1].left());
    EXPECT_GT(cells[3].top(), cells[0].bottom()) << "the fourth card opens a second row";
    EXPECT_EQ(cells[3].left(), cells[0].left());
    EXPECT_EQ(cells[0].height(), cells[1].height()) << "a row takes its tallest card's height";
    // QRect::bottom() is top + height - 1, hence the extra 1: a card from 0 with height 100 has
    // bottom 99, and a next row at 110 gives 110 - 99 - 1 = 10.
    EXPECT_EQ(cells[3].top() - cells[0].bottom() - 1, p4vScaledPx(10));

    // No layout ties the tab to the window, so its geometry is set by hand after the resize. At
    // 768 the grid falls to one column.
    window->resize(p4vScaledSize(768, 900));
    tab->setGeometry(window->rect());
    EXPECT_EQ(tab->columns(), 1);
    QList<int> tops;
    for (DeliveryCard *card : tab->cards())
        tops.append(card->geometry().top());
    // is_sorted() accepts equal values, so the strict comparisons are there to rule out cards
    // lying on the same row.
    EXPECT_TRUE(std::is_sorted(tops.cbegin(), tops.cend()) && tops.first() < tops.last() && tops[1] > tops[0]);
    EXPECT_EQ(tab->cards()[0]->geometry().width(), tab->cards()[3]->geometry().width());
}

TEST_F(DeliveryTabTest, DetailsAreFetchedOnceEachAndCardsDrawTheFullestCopy)
{
    // The server knows more than the list does: a tracking link and phone for 7, an item for 8.
    details.insert(7, orderJson(7, 6, {{"url_tracking", "https://suivi.example/7"}, {"phone", "06 11"}}));
    details.insert(8, orderJson(8, 4, {{"items", boost::json::array{boost::json::object{
                                            {"product_id", 1}, {"name", "Burger"}, {"quantity", 2}, {"unit_price", 5.0}}}}}));
    // The list carries partial orders; an order without id is drawn but never fetched.
    boost::json::object partial7 = orderJson(7, 6);
    // Without a uuid the page has to ask for this order by id the first time.
    partial7.erase("uuid");
    open({orderOf(partial7), orderOf(orderJson(8, 4)), orderOf(orderJson(0, 4)), orderOf(partial7)});
    // One request per listed entry, one after the other; the copy's uuid once it has one.
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 3 && tab->ordersById().value(8).items.size() == 1; }));
    settle(30);
    // Entries 7, 8, 0 and 7 give three requests. The first 7 has no uuid yet, 8 goes by its own, 0
    // is skipped, and the last 7 uses the uuid that the first reply brought.
    EXPECT_EQ(detailRequests, (QStringList{"id=7", "uuid=uuid-8", "uuid=uuid-7"}));
    EXPECT_EQ(tab->cards().size(), 4);
    // Copies are kept by id: both entries of 7 share one, and the order without id has none.
    EXPECT_EQ(tab->ordersById().keys().size(), 2);
    DeliveryCard *seven = tab->cards()[0];
    EXPECT_NE(control(seven, ControlKind::tracking), nullptr) << "the tracking link came with the details";
    EXPECT_EQ(labelText(seven, "deliveryPhone"), QString::fromUtf16(u"Téléphone : 06 11"));
    EXPECT_EQ(tab->cards()[3]->model(), seven->model()) << "two entries of one id draw the same copy";
    // One line of 2 x 5.00.
    EXPECT_EQ(labelText(tab->cards()[1], "deliveryTotal"), QStringLiteral("10.00€"));
    EXPECT_TRUE(tab->loadingDetailIds().isEmpty()) << "silent fetches mark nothing";

    // A new list: the partial order merged over the copy, fetched again; orders gone are dropped.
    DeliveryTabInputs inputs = tab->inputs();
    // The new list has 7 alone, with another phone number, so the copy of 8 has to go.
    inputs.deliveryOrders = {orderOf(orderJson(7, 6, {{"phone", "07 22"}}))};
    tab->updateInputs(inputs, true);
    // An order already known is asked for again after a new list, which makes the fourth request.
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 4; }));
    EXPECT_EQ(tab->ordersById().keys(), QList<std::int64_t>{7});
    ASSERT_EQ(tab->cards().size(), 1);
}

TEST_F(DeliveryTabTest, TotalRowAndCardTexts)
{
    boost::json::array items{
        boost::json::object{{"product_id", 1}, {"name", "Burger"}, {"quantity", 2}, {"unit_price", 5.0},
                            {"options", boost::json::array{boost::json::object{{"base", "Sauce"}, {"value", "Curry"}, {"price", 0.5}}}}},
        boost::json::object{{"product_id", 2}, {"name", "Frites"}, {"quantity", 2}, {"unit_price", 5.0}}};
    // The values are chosen to conflict: an amount of 99 that differs from the lines, and
    // instructions equal to the note.
    details.insert(3, orderJson(3, 6, {{"amount", 99}, {"items", items}, {"pin_code", "0000"}, {"phone", "0612"},
                                       {"delivery_instructions", "Sonner"}, {"note", "Sonner"}, {"payment_status", 0}}));
    open({orderOf(orderJson(3, 6))});
    ASSERT_TRUE(waitFor([&] { return tab->ordersById().value(3).items.size() == 2; }));
    DeliveryCard *card = cardOf(3);
    ASSERT_NE(card, nullptr);
    // The lines decide, not the amount: 2 x (5.00 + 0.50) = 11.00 for the burgers with their
    // option, plus 2 x 5.00 = 10.00 for the fries, makes 21.00.
    EXPECT_EQ(labelText(card, "deliveryTotal"), QStringLiteral("21.00€"));
    EXPECT_EQ(labelText(card, "deliveryPhone"), QString::fromUtf16(u"Téléphone : 0612"));
    // The order has no address field, and the label then shows a dash.
    EXPECT_EQ(labelText(card, "deliveryAddress"), QStringLiteral("Adresse : -"));
    EXPECT_NE(findWidgetByText(card, QString::fromUtf16(u"COMMANDE NON PAYÉE")), nullptr);
    // Instructions and note say the same, so one box is drawn instead of two.
    EXPECT_EQ(card->findChildren<QWidget *>(QStringLiteral("deliveryInstructions")).size(), 1);
    EXPECT_NE(findWidgetByText(card, QStringLiteral("Sonner")), nullptr);
    EXPECT_NE(findWidgetByText(card, QStringLiteral("Sauce : Curry")), nullptr);
}

TEST_F(DeliveryTabTest, ClockMovesOnlyTheBadgeUntilTheToneChanges)
{
    // Warn 0 and alert 0 read 400 and 401.
    details.insert(5, orderJson(5, 6, {{"delivery_started_at", "2026-03-14 12:23:21"}}));
    open({orderOf(orderJson(5, 6, {{"delivery_started_at", "2026-03-14 12:23:21"}})), orderOf(orderJson(6, 4))}, QSize(1200, 800), 0, 0);
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 2; }));
    settle(20);
    DeliveryCard *card = cardOf(5);
    // From 12:23:21 to 12:30:00 is 6 min 39 s, or 399 s: one second below the warning threshold of
    // 400, so still green.
    EXPECT_EQ(card->clockText(), QStringLiteral("06:39"));
    EXPECT_EQ(card->model().tone, p4v::delivery::kToneGreen);
    EXPECT_EQ(cardOf(6)->clockText(), QStringLiteral("00:00")) << "waiting to leave";
    // Build counts are compared as differences, since the details that arrived may already have
    // caused builds.
    const int builds = card->builds();
    now = now.addSecs(1); // 400 s
    // The page has to notice the moved clock on its own tick, so the wait is longer than a second.
    ASSERT_TRUE(waitFor([&] { return card->clockText() == QStringLiteral("06:40"); }, 2500));
    EXPECT_EQ(card->model().tone, p4v::delivery::kToneOrange);
    // Going from green to orange costs exactly one build; a second one would mean that the clock
    // text rebuilds the card too.
    EXPECT_EQ(card->builds(), builds + 1);
    now = now.addSecs(1); // 401 s
    ASSERT_TRUE(waitFor([&] { return card->clockText() == QStringLiteral("06:41"); }, 2500));
    EXPECT_EQ(card->model().tone, p4v::delivery::kToneRed);
    const int redBuilds = card->builds();
    // At 402 s the tone stays red, so the text moves on and the build count must not.
    now = now.addSecs(1);
    ASSERT_TRUE(waitFor([&] { return card->clockText() == QStringLiteral("06:42"); }, 2500));
    EXPECT_EQ(card->builds(), redBuilds) << "the clock alone builds nothing";
}

TEST_F(DeliveryTabTest, TakingInChargeThenDeliveredWithOneRequestForTwoTaps)
{
    details.insert(4, orderJson(4, 4));
    open({orderOf(orderJson(4, 4))});
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 1; }));
    DeliveryCard *card = cardOf(4);
    QWidget *take = control(card, ControlKind::takeCharge);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->accessibleName(), QStringLiteral("Prendre en charge"));
    click(take);
    // Waits for the report to the shell and for the end of the busy mark; by then the second
    // details request has been made.
    ASSERT_TRUE(waitFor([&] { return updated.size() == 1 && tab->statusBusyIds().isEmpty(); }));
    EXPECT_EQ(lastBody("/order_status.php").at("status").as_int64(), 6);
    EXPECT_EQ(updated.first().statusCode, 6);
    EXPECT_EQ(detailRequests.size(), 2) << "the details are fetched again after the change";
    EXPECT_NE(control(cardOf(4), ControlKind::delivered), nullptr) << "the card switches to its road buttons";

    // Keeps the next change unanswered, so that further attempts fall into the time when the order
    // is busy.
    holdChanges = true;
    QWidget *delivered = control(cardOf(4), ControlKind::delivered);
    click(delivered);
    ASSERT_TRUE(waitFor([&] { return heldChanges.size() == 1; }));
    EXPECT_TRUE(tab->statusBusyIds().contains(4));
    click(control(cardOf(4), ControlKind::delivered));
    // Calls the page directly, past the button, so the guard against a second request is tested in
    // setStatus() itself.
    tab->setStatus(tab->ordersById().value(4), 5);
    settle(50);
    // One request took the order in charge and one marks it delivered; the tap and the call made
    // while busy add none.
    EXPECT_EQ(requestsTo("/order_status.php"), 2) << "one request for the second change";
    holdChanges = false;
    // A held request skipped the handler's own update, so the test stores status 5 by hand.
    // Otherwise the details fetched after the change would bring back 6.
    boost::json::object done = details.value(4);
    done["status_code"] = 5;
    details.insert(4, done);
    heldChanges.takeFirst()->respond(FakeResponse::json(replyWith(done)));
    ASSERT_TRUE(waitFor([&] { return updated.size() == 2 && tab->statusBusyIds().isEmpty(); }));
    EXPECT_EQ(updated.last().statusCode, 5);

    // The shell's next list carries status 5: the card leaves and its copy goes.
    DeliveryTabInputs inputs = tab->inputs();
    // The test plays the shell: it returns the reported order as the new list.
    inputs.deliveryOrders = {updated.last()};
    tab->updateInputs(inputs, true);
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_TRUE(waitFor([&] { return tab->ordersById().isEmpty(); })) << "its copy goes at the synchronisation";
}

TEST_F(DeliveryTabTest, AFailedChangeTellsTheServersWordsAndKeepsTheCopy)
{
    details.insert(4, orderJson(4, 4));
    open({orderOf(orderJson(4, 4))});
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 1; }));
    changeFailure = R"({"ok":false,"message":"Livreur absent."})";
    click(control(cardOf(4), ControlKind::takeCharge));
    ASSERT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Livreur absent."); }));
    // A refused change must not reach the shell, and the copy below keeps status 4.
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_EQ(tab->ordersById().value(4).statusCode, 4);
    EXPECT_TRUE(waitFor([&] { return tab->statusBusyIds().isEmpty(); }));

    // A reply that cannot be parsed must end the busy mark like a refusal does, or the line would
    // stay blocked.
    changeFailure = "pas du json";
    boost::json::array items{boost::json::object{{"product_id", 11}, {"name", "Burger"}, {"is_prepared", false}}};
    // Called directly with an order that has a line, because the stored order 4 has none to tap.
    tab->togglePreparedItem(orderOf(orderJson(4, 4, {{"items", items}})), orderOf(orderJson(4, 4, {{"items", items}})).items.first());
    EXPECT_TRUE(waitFor([&] { return tab->itemBusyKeys().isEmpty() && !noticeText().isEmpty(); }));
}

TEST_F(DeliveryTabTest, AStaleDetailsAnswerIsDropped)
{
    details.insert(4, orderJson(4, 4));
    // Parks the first details request, so its answer can be given after the status change.
    holdDetails = true;
    open({orderOf(orderJson(4, 4))});
    ASSERT_TRUE(waitFor([&] { return heldDetails.size() == 1; }));
    // The card's change is answered while the older details request still waits.
    tab->setStatus(orderOf(orderJson(4, 4)), 6);
    // Changes are not held, so this one is answered at once and leads to a second details request.
    // The held list is now the old request followed by the new one.
    ASSERT_TRUE(waitFor([&] { return updated.size() == 1 && heldDetails.size() == 2; }));
    EXPECT_EQ(tab->ordersById().value(4).statusCode, 6);
    // The first in the list is the request made before the change. Its answer still says status 4
    // and must not overwrite 6.
    heldDetails.takeFirst()->respond(FakeResponse::json(replyWith(orderJson(4, 4))));
    settle(50);
    EXPECT_EQ(tab->ordersById().value(4).statusCode, 6) << "the old status does not come back";
    EXPECT_NE(control(cardOf(4), ControlKind::delivered), nullptr);
    // The details asked after the change are newer: they are kept.
    heldDetails.takeFirst()->respond(FakeResponse::json(replyWith(orderJson(4, 6, {{"phone", "0601"}}))));
    ASSERT_TRUE(waitFor([&] { return tab->statusBusyIds().isEmpty(); }));
    EXPECT_EQ(tab->ordersById().value(4).phone, QStringLiteral("0601"));
}

TEST_F(DeliveryTabTest, LinesToggleTheirPreparedMark)
{
    // One line marked and one not, so that both directions of the toggle are sent.
    boost::json::array items{boost::json::object{{"product_id", 11}, {"name", "Burger"}, {"is_prepared", true}},
                             boost::json::object{{"product_id", 12}, {"name", "Frites"}, {"is_prepared", false}}};
    details.insert(4, orderJson(4, 6, {{"items", items}}));
    open({orderOf(orderJson(4, 6))});
    ASSERT_TRUE(waitFor([&] { return tab->ordersById().value(4).items.size() == 2; }));
    // Gives the card time to draw the lines that came with the details before they are looked up.
    settle(20);
    QList<QWidget *> lines = cardOf(4)->findChildren<QWidget *>(QStringLiteral("deliveryLine"));
    ASSERT_EQ(lines.size(), 2);
    click(lines[0]);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/order_item_prepare.php") == 1; }));
    boost::json::object body = lastBody("/order_item_prepare.php");
    EXPECT_EQ(body.at("product_id").as_int64(), 11);
    // The mark travels as a number, 0 or 1, and is the opposite of what the line shows.
    EXPECT_EQ(body.at("prepared").as_int64(), 0) << "a prepared line is unmarked";
    ASSERT_TRUE(waitFor([&] { return tab->itemBusyKeys().isEmpty() && updated.size() == 1; }));
    // The line is looked up again, since the reply may have rebuilt the card and its widgets.
    click(cardOf(4)->findChildren<QWidget *>(QStringLiteral("deliveryLine"))[1]);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/order_item_prepare.php") == 2; }));
    EXPECT_EQ(lastBody("/order_item_prepare.php").at("prepared").as_int64(), 1);
    ASSERT_TRUE(waitFor([&] { return tab->itemBusyKeys().isEmpty(); }));

    // While the order's status changes, its lines take no tap.
    holdChanges = true;
    // With changes held, the order stays busy while its line is tapped below.
    tab->setStatus(tab->ordersById().value(4), 5);
    ASSERT_TRUE(waitFor([&] { return heldChanges.size() == 1; }));
    click(cardOf(4)->findChildren<QWidget *>(QStringLiteral("deliveryLine"))[1]);
    settle(30);
    // Still the two requests from before: the tap on the busy order sent nothing.
    EXPECT_EQ(requestsTo("/order_item_prepare.php"), 2);
}

TEST_F(DeliveryTabTest, CallAndNavigationLinks)
{
    // Values that need tidying before use: separators in the phone number, a space inside the
    // code, and spaces around the link.
    details.insert(4, orderJson(4, 6, {{"phone", "01 23-45.67"}, {"pin_code", "12 #"}, {"adresse", "5 rue Keller"},
                                       {"zip", "75011"}, {"city", "Paris"}, {"url_tracking", " https://suivi.example/4 "}}));
    open({orderOf(orderJson(4, 6))});
    ASSERT_TRUE(waitFor([&] { return !tab->ordersById().value(4).phone.isEmpty(); }));
    settle(20);
    DeliveryCard *card = cardOf(4);
    click(control(card, ControlKind::call));
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 1; }));
    // Separators are dropped, so "01 23-45.67" becomes 01234567. Two commas, which are dialling
    // pauses, come before the code, whose space goes while its # stays.
    EXPECT_EQ(launcher.opened.last().toString(), QStringLiteral("tel:01234567,,12#"));

    // Waze is not installed: its web link opens instead.
    launcher.accepts = [](const QUrl &url) { return url.scheme() != QLatin1String("waze"); };
    click(control(card, ControlKind::waze));
    // The launcher records refused links too, so the count goes from 1 to 3: the waze link that
    // failed and the web link after it.
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 3; }));
    // Street, zip and city are joined by spaces. The fully encoded form is compared because the
    // default text of a QUrl may show %20 as a plain space.
    EXPECT_EQ(launcher.opened[1].toString(QUrl::FullyEncoded), QStringLiteral("waze://?q=5%20rue%20Keller%2075011%20Paris&navigate=yes"));
    EXPECT_EQ(launcher.opened[2].toString(QUrl::FullyEncoded),
              QStringLiteral("https://waze.com/ul?q=5%20rue%20Keller%2075011%20Paris&navigate=yes"));
    // Google Maps is: nothing more opens.
    click(control(card, ControlKind::googleMaps));
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 4; }));
    EXPECT_EQ(launcher.opened[3].scheme(), QStringLiteral("comgooglemaps"));
    // A wrong second link would open a little later, so it gets time to appear.
    settle(20);
    EXPECT_EQ(launcher.opened.size(), 4);

    click(control(card, ControlKind::tracking));
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 5; }));
    // The spaces around the link are trimmed before it is opened.
    EXPECT_EQ(launcher.opened.last().toString(), QStringLiteral("https://suivi.example/4"));
    // A tracking link that is not a web page never opens.
    runTask(tab->openTrackingLink(orderOf(orderJson(4, 6, {{"url_tracking", "file:///etc/passwd"}}))));
    // Without a digit there is nothing to dial, so the launcher's count stays at 5.
    runTask(tab->callCustomer(orderOf(orderJson(4, 6, {{"phone", "inconnu"}}))));
    EXPECT_EQ(launcher.opened.size(), 5);
}

TEST_F(DeliveryTabTest, ACameraFailureLeadsToTheFileChooserAndThePhotoIsSent)
{
    QTemporaryDir dir;
    // The upper-case extension checks that the type is recognised whatever the case: the upload
    // must still say image/png.
    const QString path = dir.filePath(QStringLiteral("LIVRAISON.PNG"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(path, "PNG"));
    // The null camera makes the picking code give up on it and turn to the file chooser.
    plugins.camera = nullptr; // no camera on this machine
    files.answer = path;
    details.insert(4, orderJson(4, 6));
    open({orderOf(orderJson(4, 6))});
    ASSERT_TRUE(waitFor([&] { return detailRequests.size() == 1; }));
    QWidget *photo = control(cardOf(4), ControlKind::photo);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(static_cast<PrepMiniActionButton *>(photo)->icon(), p4v::delivery::icons::camera);
    QStringList notices;
    // The camera notice is soon replaced by the one for the saved photo, so polling at the end
    // would miss it. Reading the notice whenever a request arrives catches it during the upload.
    QObject::connect(&server, &FakeServer::requestReceived, [&](const RecordedRequest &) {
        if (!noticeText().isEmpty() && !notices.contains(noticeText()))
            notices.append(noticeText());
    });
    click(photo);
    ASSERT_TRUE(waitFor([&] { return updated.size() == 1 && tab->photoBusyIds().isEmpty(); }, 5000));
    EXPECT_EQ(files.openCalls.size(), 1);
    EXPECT_TRUE(notices.contains(QString::fromUtf16(u"Caméra non disponible ici, ouverture de la galerie.")));
    EXPECT_EQ(noticeText(), DeliveryTab::photoSavedText());
    const boost::json::object body = lastBody("/order_ready_photo.php");
    EXPECT_EQ(body.at("photo_kind").as_string(), "delivery");
    EXPECT_TRUE(body.at("photo_base64").as_string().starts_with("data:image/png;base64,"));
    EXPECT_TRUE(updated.first().hasDeliveryPhoto);
    // The reply says that the order has a photo now, so the same button changes its icon.
    EXPECT_EQ(static_cast<PrepMiniActionButton *>(control(cardOf(4), ControlKind::photo))->icon(),
              p4v::delivery::icons::photoTaken);

    // Giving up in the chooser sends nothing.
    files.answer.reset();
    // With no answer set, the chooser acts as if it was cancelled, and the upload count stays at
    // 1.
    runTask(tab->uploadDeliveryPhoto(orderOf(orderJson(4, 6)), P4VImageSource::gallery));
    EXPECT_EQ(requestsTo("/order_ready_photo.php"), 1);
}

TEST_F(DeliveryTabTest, ThePhotoPreviewShowsTheOrdersPhotoOrSaysWhy)
{
    open({orderOf(orderJson(4, 6))});
    // The order claims a photo but its link is a single space, which counts as no link. It is
    // passed to the page directly, so the page's own copy plays no part.
    Order order = orderOf(orderJson(4, 6, {{"has_delivery_photo", true}, {"photo_delivery_url", " "}}));
    tab->handlePhotoButtonTap(order);
    DeliveryPhotoPreview *preview = nullptr;
    ASSERT_TRUE(waitFor([&] { return (preview = window->findChild<DeliveryPhotoPreview *>()) != nullptr; }));
    EXPECT_EQ(preview->title(), QStringLiteral("Photo livraison #W4"));
    EXPECT_EQ(preview->message(), QStringLiteral("Photo introuvable."));
    // With no picture to measure, the preview takes its default box.
    EXPECT_EQ(preview->photoBox(), QSizeF(520, 320)) << "no size known";
    // The wait after closing matters: findChild() would otherwise return this preview when the
    // next one is looked for.
    P4VDialogRoute::of(preview)->pop();
    ASSERT_TRUE(waitFor([&] { return window->findChild<DeliveryPhotoPreview *>() == nullptr; }));

    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    server.on("GET", "/photo.png", [&picture](const RecordedRequest &) {
        FakeResponse response;
        response.contentType = "image/png";
        response.body = pngBytes(picture);
        return response;
    });
    order.photoDeliveryUrl = server.url(QStringLiteral("/photo.png")).toString();
    tab->openDeliveryPhotoPreview(order);
    ASSERT_TRUE(waitFor([&] { return (preview = window->findChild<DeliveryPhotoPreview *>()) && preview->photoShown(); }));
    const QSizeF screen = p4vLogicalSize(window->size());
    // Compared with the page's own sizing function, so this checks that the picture's real size
    // and the window's logical size reach it, not the arithmetic.
    EXPECT_EQ(preview->photoBox(), p4v::delivery::photoPreviewBox(QSizeF(400, 300), screen));
    P4VDialogRoute::of(preview)->pop();
    ASSERT_TRUE(waitFor([&] { return window->findChild<DeliveryPhotoPreview *>() == nullptr; }));

    // No handler is set for this path, so the load fails; the message must differ from the one for
    // a missing link.
    order.photoDeliveryUrl = server.url(QStringLiteral("/missing.png")).toString();
    tab->openDeliveryPhotoPreview(order);
    ASSERT_TRUE(waitFor([&] {
        return (preview = window->findChild<DeliveryPhotoPreview *>()) && preview->message() == QStringLiteral("Impossible de charger la photo.");
    }));
}
