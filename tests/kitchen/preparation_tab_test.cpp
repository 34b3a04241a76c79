// The preparation page on the fake server: the grid, the details loads and their stale answers,
// the card actions with their requests, busy guards and failures, the line-change sound, the
// cancel dialog and its contacts, and the ready photo.
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include "core/dialogs.h"
#include "kitchen/preparation_dialogs.h"
#include "kitchen_page_support.h"

namespace p4v::test {
namespace {

using K = kitchen::PrepControlKind;
namespace json = boost::json;

// Parsing throws when the body is not JSON or not an object, which fails the test. Two objects are
// equal whatever the order of their keys, but an extra key makes them differ, so comparing a whole
// body also proves that nothing else was sent.
json::object bodyOf(const RecordedRequest &request)
{
    return json::parse(request.body.toStdString()).as_object();
}

// The life of a change is given as the milliseconds left and counts from the time passed in: 30000
// ends half a minute later on the test clock, whatever the real time.
PreparationLineChange changeOf(std::int64_t id, std::int64_t lineId, const QDateTime &now, int remainingMs, bool removal = false)
{
    return lineChange(QStringLiteral(R"({"id":%1,"action":"%2","product_id":%3,"remaining_ms":%4,"item":{"name":"Tiramisu","quantity":1}})")
                          .arg(id)
                          .arg(removal ? QStringLiteral("remove") : QStringLiteral("add"))
                          .arg(lineId)
                          .arg(remainingMs)
                          .toStdString(),
                      now);
}

} // namespace

TEST_F(KitchenPageTest, GridOfCardsFollowsTheWindowAndTheEmptyStateSaysSo)
{
    QList<QByteArray> orders;
    // The fourth argument is the order's age in minutes: order 1 is 9 minutes old, hence its
    // "09:00" below, and order 7 is 3.
    for (int id = 1; id <= 7; ++id)
        orders << kitchenOrderJson(id, 2, "caisse", 10 - id);
    // 1000 / 1.15 is about 870 layout pixels, in the three-column range.
    makePage(orders, {}, QSize(1000, 700));
    EXPECT_EQ(page->columns(), 3);
    ASSERT_EQ(page->cards().size(), 7);
    // Oldest first; the seventh card alone on the third row.
    EXPECT_EQ(page->cards().first()->model().order.id, 1);
    EXPECT_EQ(page->cards()[6]->y(), page->cards()[0]->y() + 2 * (page->cards()[3]->y() - page->cards()[0]->y()));
    // 1,700 window pixels are 1,478 of the layout's (the interface is drawn 1.15 times larger).
    page->resize(1700, 1000);
    EXPECT_TRUE(waitFor([&] { return page->columns() == 4; }));
    // The clock moves with the test clock, without building the card again.
    PrepCard *first = cardOf(1);
    // The number of builds is taken before the clock moves; if it is unchanged afterwards, the new
    // text was set on the existing card.
    const int builds = first->builds();
    EXPECT_EQ(first->clockText(), QStringLiteral("09:00"));
    now = now.addSecs(5);
    // Nothing tells the page that the clock moved, so the wait must leave time for its own
    // refresh.
    EXPECT_TRUE(waitFor([&] { return first->clockText() == QStringLiteral("09:05"); }, 2500));
    EXPECT_EQ(first->builds(), builds);

    page->updateInputs(PreparationTabInputs{}, true, true);
    EXPECT_TRUE(page->showsEmptyState());
    EXPECT_NE(findWidgetByText<QLabel>(page, QStringLiteral("Aucune commande en préparation.")), nullptr);
}

TEST_F(KitchenPageTest, DetailsFillTheCardsAndAnAnswerOlderThanAChangeIsDropped)
{
    // The list's copy has no note; the details bring one.
    details.insert(5, kitchenOrderJson(5, 2, "caisse", 3, R"(,"note":"Allergie arachide")"));
    PreparationTabInputs inputs;
    inputs.orders << orderFrom(kitchenOrderJson(5, 2, "caisse", 3).toStdString());
    // The page starts with order 6 alone and receives 5 in a second list, so the details of a card
    // that arrives later must be loaded too.
    makePage({kitchenOrderJson(6, 2, "caisse", 2)});
    page->updateInputs(PreparationTabInputs{inputs.orders + page->inputs().orders}, true, false);
    settle();
    EXPECT_EQ(page->orderDetails().value(5).note, QStringLiteral("Allergie arachide"));
    EXPECT_EQ(cardOf(5)->model().note, QStringLiteral("Allergie arachide"));
    // The delay chosen stays while the order is shown, and goes with it.
    EXPECT_EQ(page->delayMinutesByOrder().value(5), 15);

    // A details answer still in flight when the cook marks the order ready.
    std::shared_ptr<Responder> held;
    // The first request is kept open and later ones are answered at once, so the test decides when
    // the old answer arrives. Until the held responder is used, that request stays pending.
    server.onDeferred("GET", "/order.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        if (!held)
            held = responder;
        else
            responder->respond(FakeResponse::json(orderReply(kitchenOrderJson(6, 4, "caisse", 2))));
    });
    page->updateInputs(page->inputs(), true, false); // a new list: the sync loads every card again
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    server.onJson("POST", "/order_status.php", orderReply(kitchenOrderJson(5, 4, "caisse", 3)));
    click(control(5, K::prepared));
    // The new status must be in place before the old answer is released; the other way round, the
    // reply to the tap would simply overwrite it and the test would prove nothing.
    ASSERT_TRUE(waitFor([&] { return page->orderDetails().value(5).statusCode == 4; }));
    held->respond(FakeResponse::json(orderReply(kitchenOrderJson(5, 2, "caisse", 3))));
    // A dropped answer leaves no trace to wait for, so a fixed pause gives it time to be applied,
    // if it were, before the status is read again.
    QTest::qWait(100);
    EXPECT_EQ(page->orderDetails().value(5).statusCode, 4);
    ASSERT_FALSE(updated.isEmpty());
    EXPECT_EQ(updated.last().statusCode, 4);
    // No zone: the whole order changes and may be printed; nothing is removed by the page.
    const json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_status.php")).last());
    EXPECT_EQ(body, (json::object{{"order_id", 5}, {"status", 4}}));
    EXPECT_TRUE(removed.isEmpty());
}

TEST_F(KitchenPageTest, PriorityShowsAtOnceAndIsUndoneWhenRefused)
{
    makePage({kitchenOrderJson(8, 2, "caisse", 3)});
    settle();
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", "/order_prepare_priority.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    click(control(8, K::priority));
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_EQ(cardOf(8)->model().color, QColor::fromRgba(0xFFFFDE00));
    EXPECT_TRUE(control(8, K::priority) && static_cast<P4VPaintedButton *>(control(8, K::priority))->isBusy());
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_prepare_priority.php")).last()),
              (json::object{{"order_id", 8}, {"priority", 1}}));
    held->respond(FakeResponse::json(R"({"ok":false,"message":"Priorité refusée par le serveur."})", 422));
    // The order leaves the busy set once the refusal has been handled; reading the priority sooner
    // could still find the provisional 1.
    ASSERT_TRUE(waitFor([&] { return page->busyOrders().isEmpty(); }));
    EXPECT_EQ(page->orderDetails().value(8).preparePriority, 0);
    EXPECT_NE(cardOf(8)->model().color, QColor::fromRgba(0xFFFFDE00));
    EXPECT_EQ(noticeText(), QStringLiteral("Priorité refusée par le serveur."));
    // Nothing is reported for the refused priority: the provisional value stayed inside the page.
    EXPECT_TRUE(updated.isEmpty());
}

TEST_F(KitchenPageTest, ALineTappedTwiceSendsOneRequestAndComesBackStruckThrough)
{
    makePage({kitchenOrderJson(12, 2, "caisse", 3)});
    settle();
    std::shared_ptr<Responder> held;
    server.onDeferred("POST", "/order_item_prepare.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    // Looks the row up afresh at each tap, since the card may have been built again in between,
    // and skips rows that are not visible.
    auto line = [&] {
        for (QWidget *row : cardOf(12)->findChildren<QWidget *>(QStringLiteral("prepLine")))
            if (row->property("lineId").toLongLong() == 121 && row->isVisible())
                return row;
        return static_cast<QWidget *>(nullptr);
    };
    click(line());
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    EXPECT_TRUE(page->busyLineKeys().contains(QStringLiteral("12:121")));
    // The first request is still unanswered and its key is in the busy set, which is what stops
    // the second tap. The pause leaves time for a second request to arrive, if one were sent.
    click(line());
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_item_prepare.php")).size(), 1);
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_item_prepare.php")).first()),
              (json::object{{"order_id", 12}, {"product_id", 121}, {"prepared", 1}}));
    QByteArray prepared = kitchenOrderJson(12, 2, "caisse", 3);
    // The pattern includes the closing brace so that the new field lands inside the line's object.
    // It depends on "quantity" being the last field there: if that text changed, nothing would be
    // replaced and the final check would fail.
    prepared.replace(R"("quantity":2})", R"("quantity":2,"is_prepared":true})");
    held->respond(FakeResponse::json(orderReply(prepared)));
    ASSERT_TRUE(waitFor([&] { return page->busyLineKeys().isEmpty(); }));
    EXPECT_TRUE(cardOf(12)->model().lines.first().prepared);
}

TEST_F(KitchenPageTest, AcceptingSendsTheCardDelayThenTheStatusAndDeliverooOnlyTheStatus)
{
    server.onJson("POST", "/order_delay.php", R"({"ok":false,"message":"Délai refusé."})", 422);
    server.on("POST", "/order_status.php", [](const RecordedRequest &request) {
        const int id = int(bodyOf(request).at("order_id").to_number<int>());
        return FakeResponse::json(orderReply(kitchenOrderJson(id, 2, id == 21 ? "deliveroo" : "web", 2)));
    });
    // Ready at 12:12 with the test clock at noon, order 20 starts at 12 minutes. 21 has no
    // stepper, and 22 is there to be refused.
    makePage({kitchenOrderJson(20, 8, "web", 2, R"(,"platform_ready_at":"2024-05-14 12:12:00")"),
              kitchenOrderJson(21, 8, "deliveroo", 1), kitchenOrderJson(22, 8, "uber", 1)});
    settle();
    EXPECT_EQ(control(21, K::delayStepper), nullptr);
    auto *stepper = static_cast<PrepDelayStepper *>(control(20, K::delayStepper));
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->minutes(), 12);
    // Four steps go 12, 17, 22, 27 and then 30, where the limit cuts 32; the step back below gives
    // 25. The stepper is found again each time, in case a step has made the card build a new one.
    for (int i = 0; i < 4; ++i)
        static_cast<PrepDelayStepper *>(control(20, K::delayStepper))->step(5);
    EXPECT_EQ(page->delayMinutesByOrder().value(20), 30);
    static_cast<PrepDelayStepper *>(control(20, K::delayStepper))->step(-5);

    click(control(20, K::accept));
    // The status follows the delay, so once it has arrived the delay request is there to read as
    // well.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_status.php")).size() == 1; }));
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_delay.php")).first()),
              (json::object{{"order_id", 20}, {"delay_minutes", 25}}));
    // The refused delay is told, and the order is accepted all the same.
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_status.php")).first()),
              (json::object{{"order_id", 20}, {"status", 2}}));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Délai refusé."));

    click(control(21, K::accept));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_status.php")).size() == 2; }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_delay.php")).size(), 1);
    ASSERT_TRUE(waitFor([&] { return page->busyOrders().isEmpty(); }));

    // "Refuser" goes at once; an Uber order that is no longer active is not worth a notice.
    p4vDismissNotice();
    // The notice of the refused delay was cleared first, so the empty text at the end can only
    // mean that this 409 raised none.
    server.onJson("POST", "/order_status.php", R"({"ok":false,"status":"uber_order_inactive","message":"Inactive."})", 409);
    click(control(22, K::refuse));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_status.php")).size() == 3; }));
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_status.php")).last()).at("status"), 9);
    ASSERT_TRUE(waitFor([&] { return page->busyOrders().isEmpty(); }));
    EXPECT_EQ(noticeText(), QString());
}

TEST_F(KitchenPageTest, LineChangesPlayTheCallReadySoundOnceAndTheAlertWhenTheHostFails)
{
    PreparationTabInputs inputs;
    inputs.preparationChanges.insert(30, {changeOf(900, 309, now, 30000)});
    makePage({kitchenOrderJson(30, 2, "caisse", 3)}, inputs);
    EXPECT_TRUE(waitFor([&] { return sounds.size() == 1; }));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("playCallReadySound")});
    // The added line shows with its icon in place of the quantity, pulsing.
    const auto fades = cardOf(30)->findChildren<PreparationLineFade *>();
    ASSERT_EQ(fades.size(), 1);
    EXPECT_EQ(fades.first()->changeId(), 900);

    PreparationTabInputs same = page->inputs();
    page->updateInputs(same, true, true);
    QTest::qWait(50);
    EXPECT_EQ(sounds.size(), 1);

    // The list of sounds records the attempt even when it fails, so it grows to two and the alert
    // is the one beep.
    audioFails = true;
    same.preparationChanges[30].append(changeOf(901, 3010, now, 30000, true));
    page->updateInputs(same, true, true);
    EXPECT_TRUE(waitFor([&] { return beeps == 1; }));
    EXPECT_EQ(sounds.size(), 2);
    // Once expired, the removed line is gone and the added one shows its quantity again.
    now = now.addSecs(31);
    // The changes had 30 s to live and the clock is 31 s further. No new inputs are sent, so the
    // page must notice the expiry by itself.
    EXPECT_TRUE(waitFor([&] { return cardOf(30)->findChildren<PreparationLineFade *>().isEmpty(); }, 2500));
}

TEST_F(KitchenPageTest, CancelDialogSendsOneRequestPerTapAndClosesAfterItsSuccess)
{
    // These fields are spliced into the order's JSON, hence the leading comma. The empty support
    // fields must give no block, and the empty driver name must give the general title "Livreur
    // Uber Eats".
    const char *contacts = R"(,"phone":"+33 6 12 34 56 78","pin_code":"12 34","delivery_phone":"0700000000",)"
                           R"("driver_name":"","driver_photo_url":"","support_phone":"","support_pin_code":"")";
    makePage({kitchenOrderJson(40, 2, "uber", 3, contacts)});
    settle();
    click(control(40, K::cancel));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<PreparationCancelDialog *>() != nullptr; }));
    auto *dialog = page->window()->findChild<PreparationCancelDialog *>();
    EXPECT_EQ(dialog->selectedReason(), QStringLiteral("OUT_OF_ITEMS"));
    // The customer and the courier have rows; the support has nothing to show.
    EXPECT_EQ(dialog->findChildren<QWidget *>(QStringLiteral("contactBlock")).size(), 2);
    EXPECT_NE(findWidgetByText<QLabel>(dialog, QStringLiteral("Livreur Uber Eats")), nullptr);
    // The customer's row comes first, so its link has the customer's number and code.
    click(dialog->findChildren<QWidget *>(QStringLiteral("contactCall")).first());
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty(); }));
    EXPECT_EQ(launcher.opened.first().toString(), QStringLiteral("tel:+33612345678,,1234"));

    for (QWidget *row : dialog->findChildren<QWidget *>(QStringLiteral("cancelReason")))
        if (row->property("reasonKey").toString() == QStringLiteral("OTHER"))
            click(row);
    EXPECT_EQ(dialog->selectedReason(), QStringLiteral("OTHER"));

    std::shared_ptr<Responder> held;
    server.onDeferred("POST", "/order_uber_cancel.php",
                      [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held = responder; });
    auto *cancel = dialog->findChild<QWidget *>(QStringLiteral("cancelOrderButton"));
    click(cancel);
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    // The held answer keeps the cancellation under way, so this second tap must be ignored.
    click(cancel);
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_uber_cancel.php")).size(), 1);
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_uber_cancel.php")).first()),
              (json::object{{"order_id", 40}, {"reason", "OTHER"}}));
    held->respond(FakeResponse::json(orderReply(kitchenOrderJson(40, 7, "uber", 3))));
    ASSERT_TRUE(waitFor([&] { return !dialog->feedbackText().isEmpty(); }));
    EXPECT_EQ(dialog->feedbackText(), QString::fromUtf16(u"Commande annulée avec succès."));
    EXPECT_TRUE(dialog->feedbackSuccess());
    ASSERT_FALSE(updated.isEmpty());
    EXPECT_EQ(updated.last().statusCode, 7);
    // The dialog closes itself after the success and may be deleted while the test waits. QPointer
    // then becomes null, so the wait ends without touching a destroyed object.
    QPointer<PreparationCancelDialog> watched(dialog);
    EXPECT_TRUE(waitFor([&] { return !watched || !watched->isVisible(); }, 1500));
}

TEST_F(KitchenPageTest, ARefusedCancellationSaysSoInTheDialogAndDeliverooShowsOnlyTheCustomer)
{
    // The dialog shows its own sentence for this, and not the server's "Refus Uber.".
    server.onJson("POST", "/order_uber_cancel.php", R"({"ok":false,"message":"Refus Uber."})", 422);
    makePage({kitchenOrderJson(41, 2, "uber", 3), kitchenOrderJson(42, 2, "deliveroo", 2, R"(,"phone":"0611223344")")});
    settle();
    click(control(41, K::cancel));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<PreparationCancelDialog *>() != nullptr; }));
    auto *dialog = page->window()->findChild<PreparationCancelDialog *>();
    click(dialog->findChild<QWidget *>(QStringLiteral("cancelOrderButton")));
    ASSERT_TRUE(waitFor([&] { return !dialog->feedbackText().isEmpty(); }));
    EXPECT_EQ(dialog->feedbackText(), QString::fromUtf16(u"Impossible d’annuler la commande."));
    EXPECT_FALSE(dialog->feedbackSuccess());
    // The failure must end the busy state, or the dialog, still open, would ignore a further
    // attempt.
    EXPECT_FALSE(dialog->cancelling());
    P4VDialogRoute::of(dialog)->pop();
    // The old dialog must be gone before the next is opened, or findChild could return it in place
    // of the new one.
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<PreparationCancelDialog *>() == nullptr; }));

    click(control(42, K::cancel));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<PreparationCancelDialog *>() != nullptr; }));
    dialog = page->window()->findChild<PreparationCancelDialog *>();
    // Only a phone is given, and only the customer's block appears. For Deliveroo the dialog has
    // neither reasons nor a cancel button: it serves to reach the customer.
    EXPECT_EQ(dialog->findChildren<QWidget *>(QStringLiteral("contactBlock")).size(), 1);
    EXPECT_TRUE(dialog->findChildren<QWidget *>(QStringLiteral("cancelReason")).isEmpty());
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("cancelOrderButton")), nullptr);
}

TEST_F(KitchenPageTest, ReadyPhotoFallsBackToTheGalleryIsSentAndThenPreviewed)
{
    QTemporaryDir dir;
    // The extension is in capitals and must still give "image/png" in the data URL checked below.
    const QString path = dir.filePath(QStringLiteral("PRETE.PNG"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "PNG"));
    pickedPhoto = path;
    cameraFails = true;
    // The reply says that a photo is stored but gives an empty address, which the preview later
    // has to cope with.
    server.onJson("POST", "/order_ready_photo.php",
                  orderReply(kitchenOrderJson(50, 2, "uber", 3, R"(,"has_ready_photo":true,"photo_ready_url":"")")));
    makePage({kitchenOrderJson(50, 2, "uber", 3)});
    settle();
    click(control(50, K::photo));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_ready_photo.php")).size() == 1; }));
    EXPECT_EQ(sources, (QList<P4VImageSource>{P4VImageSource::camera, P4VImageSource::gallery}));
    const json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_ready_photo.php")).first());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's bytes are sent as they are, in base64 behind the prefix, without being scaled or
    // compressed again.
    EXPECT_EQ(body.at("photo_base64").as_string(), ("data:image/png;base64," + file.readAll().toBase64()).toStdString());
    // The notice words it its own way.
    ASSERT_TRUE(waitFor([&] { return noticeText() == QString::fromUtf16(u"Photo de préparation enregistrée."); }))
        << noticeText().toStdString();
    ASSERT_TRUE(waitFor([&] { return page->photoOrders().isEmpty(); }));
    // The order is out of the upload set and its control now bears the photo icon; from here the
    // same tap opens the preview instead of the camera.
    EXPECT_EQ(static_cast<PrepMiniActionButton *>(control(50, K::photo))->icon(), kitchen::icons::photo);

    // The stored photo has no address: the preview says so.
    p4vDismissNotice(); // it lies over the card until it is gone
    QTest::qWait(50);
    click(control(50, K::photo));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<ReadyPhotoPreview *>() != nullptr; }));
    auto *preview = page->window()->findChild<ReadyPhotoPreview *>();
    EXPECT_EQ(preview->message(), QStringLiteral("Photo introuvable."));
    EXPECT_NE(findWidgetByText<QLabel>(preview, QString::fromUtf16(u"Photo de sécurité 50")), nullptr);

    // A camera cancelled sends nothing.
    P4VDialogRoute::of(preview)->pop();
    cameraFails = false;
    pickedPhoto.reset();
    sources.clear();
    // Called directly because the card's button would now open the preview. A cancelled camera is
    // not a failed one: no gallery follows and the count of requests stays at one.
    page->uploadReadyPhoto(orderFrom(kitchenOrderJson(50, 2, "uber", 3).toStdString()), P4VImageSource::camera);
    QTest::qWait(50);
    EXPECT_EQ(sources, QList<P4VImageSource>{P4VImageSource::camera});
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_ready_photo.php")).size(), 1);
}

TEST_F(KitchenPageTest, PhotoPreviewShowsTheStoredPictureInAViewerThatZooms)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    server.on("GET", "/photo.png", [&](const RecordedRequest &) {
        FakeResponse response;
        response.body = pngBytes(image);
        response.contentType = "image/png";
        return response;
    });
    const QString url = server.url(QStringLiteral("/photo.png")).toString();
    // The temporary byte array lives until the end of this whole statement, so the pointer from
    // constData() is valid while the JSON is built.
    makePage({kitchenOrderJson(51, 2, "deliveroo", 3,
                               QStringLiteral(R"(,"has_ready_photo":true,"photo_ready_url":"%1")").arg(url).toUtf8().constData())},
             {}, QSize(1920, 1080));
    settle();
    click(control(51, K::photo));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<ReadyPhotoPreview *>() != nullptr; }));
    auto *preview = page->window()->findChild<ReadyPhotoPreview *>();
    // The picture comes over the network, so its size is read only once it is shown. The height
    // then expected is 0.62 × 1080 / 1.15 = 582, cut to 500.
    ASSERT_TRUE(waitFor([&] { return preview->photoShown(); }));
    // 400 × 300 on this window: scaled to the box's height.
    EXPECT_NEAR(preview->photoSize().height(), std::min(0.62 * 1080 / 1.15, 500.0), 0.5);
    EXPECT_TRUE(preview->viewer()->dragMode() == QGraphicsView::ScrollHandDrag);
}

TEST_F(KitchenPageTest, DelayDialogStartsFromTheCardAndSendsItsOwnValue)
{
    server.onJson("POST", "/order_delay.php", orderReply(kitchenOrderJson(60, 2, "ubereats", 3)));
    // The estimation of 600 is read as seconds: 10 minutes, the value the dialog opens with.
    makePage({kitchenOrderJson(60, 2, "ubereats", 3, R"(,"platform_estimation":"600")")});
    settle();
    click(control(60, K::delay));
    ASSERT_TRUE(waitFor([&] { return page->window()->findChild<PreparationDelayDialog *>() != nullptr; }));
    auto *dialog = page->window()->findChild<PreparationDelayDialog *>();
    EXPECT_EQ(dialog->minutes(), 10);
    dialog->step(5);
    dialog->step(5);
    EXPECT_EQ(page->delayMinutesByOrder().value(60), 10); // the dialog keeps its own value
    // Closing with a value stands for the confirmation: the page takes this result, 10 + 5 + 5 =
    // 20, and sends it, although its own delay for the card was still 10.
    P4VDialogRoute::of(dialog)->pop(QVariant(dialog->minutes()));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_delay.php")).size() == 1; }));
    EXPECT_EQ(bodyOf(server.requestsTo(QStringLiteral("/order_delay.php")).first()),
              (json::object{{"order_id", 60}, {"delay_minutes", 20}}));
    EXPECT_TRUE(waitFor([&] { return noticeText() == QString::fromUtf16(u"Retard de 20 min enregistré."); }));
}

TEST_F(KitchenPageTest, PrintAsksForThisZoneOnlyAndToldItsFailure)
{
    server.onJson("POST", "/order_print.php", R"({"ok":false,"message":"Imprimante hors ligne."})", 500);
    PreparationTabInputs inputs;
    inputs.preparationZoneId = 2;
    inputs.preparationLineIds.insert(70, {701});
    makePage({kitchenOrderJson(70, 2, "caisse", 3)}, inputs);
    settle();
    // Only the zone's line shows.
    ASSERT_EQ(cardOf(70)->model().lines.size(), 1);
    EXPECT_EQ(cardOf(70)->model().lines.first().line.productId, 701);
    click(control(70, K::print));
    // No order is printing before the tap either, so the empty set alone could end the wait too
    // soon; the request must have been received as well.
    ASSERT_TRUE(waitFor([&] { return page->printingOrders().isEmpty() && !server.requestsTo(QStringLiteral("/order_print.php")).isEmpty(); }));
    const json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_print.php")).first());
    EXPECT_EQ(body.at("preparation_zone_id"), 2);
    EXPECT_EQ(body.at("order_id"), 70);
    EXPECT_TRUE(waitFor([&] { return noticeText() == QStringLiteral("Imprimante hors ligne."); })) << noticeText().toStdString();
}

} // namespace p4v::test
