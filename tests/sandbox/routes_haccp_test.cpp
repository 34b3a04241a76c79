// The sandbox's HACCP routes through the real client: the temperature register on both routes,
// the due readings of the current slot, a save with its photo, and the refusals.
#include "sandbox/hygiene_routes_fixture.h"

#include "api/api_exception.h"
#include "api/hygiene_records.h"
#include "support/coro.h"

namespace p4v::test {
namespace {

using HaccpRoutes = HygieneRoutesTest;

// Reads one register by several paths: one day, two days, the default day, the shared route and
// another establishment. Nothing is saved, so the counts are those of the fixtures.
TEST_F(HaccpRoutes, TheRegisterListsTheReadingsOfItsDaysNewestFirstOnBothRoutes)
{
    auto client = clientFor(QStringLiteral("cuisine@maison-lumiere.test"), 1);
    const P4VTemperaturesResult yesterday = runTask(client->fetchTemperatures(day(-1), day(-1)));
    ASSERT_EQ(yesterday.items.size(), 6);
    EXPECT_EQ(yesterday.period.startYmd, day(-1));
    // A day of the register runs from 04:00:00 to 03:59:59 on the next date, so a reading taken at
    // 02:00 counts for the day before.
    EXPECT_EQ(yesterday.period.startSql, day(-1) + QStringLiteral(" 04:00:00"));
    EXPECT_EQ(yesterday.period.endSql, day(0) + QStringLiteral(" 03:59:59"));
    const P4VTemperatureEntry &latest = yesterday.items.first();
    EXPECT_EQ(latest.checkpoint, QStringLiteral("Vitrine desserts"));
    // Shown with a decimal comma and the unit, whatever form the value was saved in.
    EXPECT_EQ(latest.temperatureDisplay, QString::fromUtf16(u"2,9 °C"));
    EXPECT_EQ(latest.operatorShort, QStringLiteral("Julien P."));
    EXPECT_EQ(latest.statusTone, QStringLiteral("success"));
    // -12.5 in a -25..-18 freezer: an anomaly; 4.6 in 0..4: to watch.
    QStringList tones;
    for (const P4VTemperatureEntry &entry : yesterday.items)
        tones << entry.statusTone;
    // The tones follow the list, newest first: the freezer's anomaly is the second reading and the
    // one to watch is the fourth.
    EXPECT_EQ(tones, (QStringList{"success", "danger", "success", "warning", "success", "success"}));
    EXPECT_TRUE(yesterday.items.last().hasPhoto);

    // Both ends of the range count: yesterday's 6 readings and 1 of the day before.
    EXPECT_EQ(runTask(client->fetchTemperatures(day(-2), day(-1))).items.size(), 7);
    EXPECT_TRUE(runTask(client->fetchTemperatures(QString(), QString())).items.isEmpty()) << "today: nothing yet";

    // The hygiene route of the mobile API answers the same (the client's second try).
    const Answer shared = api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_temperatures_list.php?start=%1&end=%1&entreprise=1")
                                         .arg(day(-1)),
                              signIn(QStringLiteral("cuisine@maison-lumiere.test")));
    ASSERT_EQ(shared.status, 200) << shared.body.toStdString();
    EXPECT_EQ(arrayOf(member(shared.json, "items")).size(), 6u);
    // The request is signed in, so the 404 comes from the unknown name and not from a missing
    // session.
    EXPECT_EQ(api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_missing.php"), signIn(QStringLiteral("cuisine@maison-lumiere.test"))).status, 404);
    // Another establishment's readings stay its own.
    EXPECT_EQ(runTask(clientFor(QStringLiteral("canal@maison-lumiere.test"), 2)->fetchTemperatures(day(-1), day(-1))).items.size(), 1);
}

// The due list is read before the save, because its slot key goes into the save and its three
// items are the count that the last check compares with.
TEST_F(HaccpRoutes, DueReadingsOfTheSlotThenASaveWithItsPhotoIsListedAndNoLongerDue)
{
    auto client = clientFor(QStringLiteral("cuisine@maison-lumiere.test"), 1);
    const boost::json::object due = runTask(client->dashboardHygieneAction(QStringLiteral("due_temperature")));
    const boost::json::object progress = objectOf(member(due, "progress"));
    EXPECT_EQ(intOf(member(progress, "equipment_total")), 3);
    // Slot keys are the date followed by the part of the day. The readings being entered belong to
    // the morning, and the next slot is the evening of the same date.
    EXPECT_EQ(textOf(member(progress, "entry_slot_key")), day(0) + QStringLiteral("-matin"));
    EXPECT_EQ(textOf(member(progress, "next_slot_key")), day(0) + QStringLiteral("-soir"));
    EXPECT_EQ(textOf(member(progress, "service_start_sql")), day(0) + QStringLiteral(" 04:00:00"));
    // Nothing has been read in this slot yet, so all three pieces of equipment are due.
    EXPECT_EQ(arrayOf(member(due, "items")).size(), 3u);

    const QByteArray photo("not checked as a picture here");
    // The photo is tied to its reading by the equipment id, written as text because JSON keys are
    // strings. The temperature is text too, and the slot key is handed back as the server gave it.
    boost::json::object save{{"items", boost::json::array{boost::json::object{{"id", 1}, {"temperature", "3.5"}}}},
                             {"photos", boost::json::object{{"1", photo.toBase64().toStdString()}}},
                             {"slot_key", textOf(member(progress, "entry_slot_key")).toStdString()}};
    const boost::json::object saved = runTask(client->dashboardHygieneAction(QStringLiteral("save_temperature"), save));
    EXPECT_EQ(textOf(member(saved, "message")), QString::fromUtf16(u"1 relevé enregistré."));

    const P4VTemperaturesResult today = runTask(client->fetchTemperatures(day(0), day(0)));
    ASSERT_EQ(today.items.size(), 1);
    // Sent as "3.5" with a point, listed with a comma.
    EXPECT_EQ(today.items[0].temperatureDisplay, QString::fromUtf16(u"3,5 °C"));
    EXPECT_EQ(today.items[0].operatorRaw, QString::fromUtf16(u"Inès Garnier"));
    EXPECT_TRUE(today.items[0].hasPhoto);
    // The photo comes back byte for byte under the id of the log entry, not under the equipment id
    // it was sent with.
    EXPECT_EQ(runTask(client->fetchHygieneLogPhoto(today.items[0].id)), photo);
    // 3 due - 1 saved = 2.
    EXPECT_EQ(arrayOf(member(runTask(client->dashboardHygieneAction(QStringLiteral("due_temperature"))), "items")).size(), 2u);
}

// Each refused save breaks one rule. The register is read only after all of them, so one check
// shows that none left anything behind.
TEST_F(HaccpRoutes, RefusedSavesKeepNothingAndOthersMayNotReadTheRegisters)
{
    auto client = clientFor(QStringLiteral("manager@maison-lumiere.test"), 1);
    // Returns the server's message, or an empty string if the save was accepted, which then fails
    // the comparison. The body is taken by value so that it can be moved into the call.
    const auto refusal = [&](boost::json::object body) {
        try {
            runTask(client->dashboardHygieneAction(QStringLiteral("save_temperature"), std::move(body)));
        } catch (const P4VApiException &error) {
            return error.message;
        }
        return QString();
    };
    using boost::json::array;
    using boost::json::object;
    EXPECT_EQ(refusal(object{{"items", array{}}}), QString::fromUtf16(u"Aucun relevé à enregistrer."));
    // The first reading is valid and the second is not; neither may be kept.
    EXPECT_EQ(refusal(object{{"items", array{object{{"id", 1}, {"temperature", "3"}}, object{{"id", 2}, {"temperature", "-"}}}}}),
              QString::fromUtf16(u"Température invalide pour Congélateur cuisine."));
    EXPECT_EQ(refusal(object{{"items", array{object{{"id", 4}, {"temperature", "3"}}}}}), QString::fromUtf16(u"Équipement inconnu (4)."))
        << "equipment of another establishment";
    // The only reading is for equipment 1, so a photo keyed "2" has nothing to belong to.
    EXPECT_EQ(refusal(object{{"items", array{object{{"id", 1}, {"temperature", "3"}}}}, {"photos", object{{"2", "QUJD"}}}}),
              QString::fromUtf16(u"Photo sans relevé (équipement 2)."));
    // Plain base64 was accepted above whatever it held; with the image prefix, bytes that are no
    // picture are refused.
    EXPECT_EQ(refusal(object{{"items", array{object{{"id", 1}, {"temperature", "3"}}}}, {"photos", object{{"1", "data:image/png;base64,QUJD"}}}}),
              QString::fromUtf16(u"Photo illisible (équipement 1)."));
    // Equipment 1 had a valid temperature in three of the refused saves, so an empty list shows
    // that no save was applied in part.
    EXPECT_TRUE(runTask(client->fetchTemperatures(day(0), day(0))).items.isEmpty());

    // The accountant has no hygiene page.
    const QByteArray compta = signIn(QStringLiteral("compta@maison-lumiere.test"));
    // A valid session without the right gets 403, on the dashboard as well as on the shared route.
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_hygiene.php"), compta, R"({"action":"due_temperature"})").status, 403);
    EXPECT_EQ(api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_temperatures_list.php"), compta).status, 403);
    // An establishment other than the session's is refused.
    EXPECT_EQ(api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_temperatures_list.php?entreprise=2"),
                  signIn(QStringLiteral("cuisine@maison-lumiere.test")))
                  .status,
              403);
    try {
        runTask(client->fetchHygieneLogPhoto(103));
        // Reached only if the fetch does not throw; without it the test would pass in silence when
        // a photo is returned for a reading that has none.
        ADD_FAILURE() << "a reading without photo";
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.statusCode, 404);
    }
}

} // namespace
} // namespace p4v::test
