// Hygiene and traceability endpoints: request shapes, local refusals, the second try on the
// shared hygiene route and the readers of the register replies.
#include <functional>

#include "api/hygiene_records.h"
#include "backoffice_b_support.h"

using namespace p4v::test;

namespace {

// Runs the hygiene and traceability calls of P4VMobileApiClient against a local test server and
// checks what goes out and what comes back. A typical test registers a canned reply on server,
// runs one client coroutine to its end with runTask, or with apiFailureOf when a failure is
// expected, then reads the recorded requests through lastRequest, requests or to(path). Replies
// and records live on the shared server object, so tests that reuse a route re-register its reply,
// and loops clear the records between cases. The last two tests need no server: they hand parsed
// JSON straight to the fromApiJson readers.
class HygieneEndpoints : public BackOfficeFixture {};

struct DashboardCase {
    const char *name;
    // Takes the client as a parameter so the loop can start each call after clearing the records.
    // The lambdas capture nothing and the case table outlives every run, so a suspended coroutine
    // depends only on the client and its own locals.
    std::function<QCoro::Task<>(P4VMobileApiClient &)> call;
    // Compared byte for byte with the sent body, so the order of the keys counts as well as their
    // values.
    const char *body;
};

// Awaits a call and throws its object away, so calls that return data fit the Task<> signature of
// the tables. A failure inside the awaited task still reaches the caller.
QCoro::Task<> drop(QCoro::Task<boost::json::object> task) { co_await std::move(task); }

TEST_F(HygieneEndpoints, DashboardActionsSendActionFirstThenTheirFields)
{
    // One reply serves all cases. Its items hold one object, a number and a string, which matters
    // only for the equipment list: the client keeps the object alone, hence the size of 1 expected
    // there.
    server.onJson("POST", "/dashboard_hygiene.php", R"({"ok":true,"items":[{"id":1},2,"x"]})");
    const std::vector<DashboardCase> cases{
        {"raw action, capitals and space", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // The extra fields carry their own "action". The expected body keeps that key in
             // first place but with the caller's value, so extra fields overwrite the action set
             // from the first argument, and "x" follows although it was listed first.
             boost::json::object extra{{"x", 1}, {"action", "ignored"}};
             co_await drop(c.dashboardHygieneAction(QStringLiteral(" Save_Equipment "), std::move(extra)));
         }, R"({"action":"ignored","x":1})"},
        {"equipment list", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             const auto items = co_await c.hygieneEquipmentList();
             // Only EXPECT_ macros fit inside these lambdas: ASSERT_ expands to a plain return,
             // which a coroutine may not contain.
             EXPECT_EQ(items.size(), 1u);
         }, R"({"action":"equipment_list"})"},
        {"save equipment", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // The name is trimmed to "Frigo", while the two limits stay JSON strings ("0", "4")
             // and are not turned into numbers.
             co_await drop(c.hygieneSaveEquipment(QStringLiteral(" Frigo "), QStringLiteral("positif"), QStringLiteral("0"),
                                                  QStringLiteral("4")));
         }, R"({"action":"save_equipment","nom_appareil":"Frigo","type_appareil":"positif","target_min":"0","target_max":"4"})"},
        {"delete equipment", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await c.hygieneDeleteEquipment(12); },
         R"({"action":"delete_equipment","id":12})"},
        {"save thermal", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // The kind is trimmed and lowercased to "refroidissement". The temperature "9,5"
             // keeps its decimal comma, so the client does no number parsing on it.
             co_await drop(c.hygieneSaveThermal(QStringLiteral(" Refroidissement"), QStringLiteral("Soupe"),
                                                QStringLiteral("10:00"), QStringLiteral("11:30"), QStringLiteral("63"),
                                                QStringLiteral("9,5"), QStringLiteral("Cellule")));
         }, R"({"action":"save_thermal","thermal_kind":"refroidissement","product":"Soupe","start_time":"10:00","end_time":"11:30","start_temp":"63","end_temp":"9,5","equipment":"Cellule"})"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Without this, a case that sent nothing would be compared with the request of the case
        // before it.
        server.clearRequests();
        runTask(testCase.call(*client));
        const auto request = server.lastRequest().value();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, QStringLiteral("/dashboard_hygiene.php"));
        EXPECT_EQ(request.body, QByteArray(testCase.body));
    }
}

TEST_F(HygieneEndpoints, LocalRefusalsSendNothing)
{
    struct Refusal {
        const char *message;
        std::function<QCoro::Task<>(P4VMobileApiClient &)> call;
    };
    // No route is registered in this test, so each message has to come from the client's own
    // checks.
    const std::vector<Refusal> cases{
        {"Action hygiène invalide.", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.dashboardHygieneAction(QStringLiteral("drop_table"))); }},
        {"Type thermique invalide.", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // All other arguments are empty, yet the message is about the type, so the kind is
             // checked before the remaining fields.
             co_await drop(c.hygieneSaveThermal(QStringLiteral("cuisson"), {}, {}, {}, {}, {}, {}));
         }},
        {"Sélectionnez au moins un élément nettoyé.", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             // Blank and null names and ids of zero or below all fall to the filters. With nothing
             // left in either list the client refuses rather than sending an empty selection.
             const QStringList names{QStringLiteral("  "), QString()};
             const QList<std::int64_t> ids{0, -3};
             co_await drop(c.hygieneSaveCleaningEntries(names, {}, ids));
         }},
        {"Photo manquante.", [](P4VMobileApiClient &c) -> QCoro::Task<> { co_await drop(c.tracabiliteExtractAi(QStringLiteral("   "))); }},
        {"Type de produit invalide.", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             P4VTracabiliteEntryForm entry;
             // A non-empty but unknown type is refused; it is neither replaced by a default nor
             // passed on.
             entry.productType = QStringLiteral("congele");
             co_await drop(c.tracabiliteSaveEntry(entry));
         }},
        {"Type de produit invalide.", [](P4VMobileApiClient &c) -> QCoro::Task<> {
             P4VDlcLabelForm label;
             label.kind = QStringLiteral("frozen");
             co_await drop(c.hygieneSaveDlcLabel(label));
         }},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.message);
        const auto error = apiFailureOf(testCase.call(*client));
        EXPECT_EQ(error.message, QString::fromUtf8(testCase.message));
        // A missing status and an empty code are what mark a local refusal, since no HTTP reply
        // stands behind it.
        EXPECT_FALSE(error.statusCode.has_value());
        EXPECT_TRUE(error.code.isEmpty());
    }
    // Checked once after the loop, with no clearing in between, so it covers all the cases
    // together.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HygieneEndpoints, RegisterListsSendTheRangeOnlyWhenComplete)
{
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true})");
    runTask(client->fetchTemperatures(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-03")));
    // A blank end makes the range incomplete, and the valid start is then dropped too: the
    // expected query has neither date.
    runTask(client->fetchHygieneOils(QStringLiteral("2024-05-01"), QStringLiteral(" ")));
    // The kind is trimmed and lowercased like the thermal save does, and is sent even though the
    // range is missing.
    runTask(client->fetchHygieneThermal(QStringLiteral(" Decongelation "), QString(), QString()));
    runTask(client->fetchHygieneCleaning(QString(), QString()));
    runTask(client->fetchTracabilite(QString(), QString()));
    runTask(client->fetchHygieneDlc(QString(), QString()));
    const auto requests = to(QStringLiteral("/admin/ajax.php"));
    // Stops the test here when the count is off, because the indexing below would otherwise read
    // past the end of the list.
    ASSERT_EQ(requests.size(), 6);
    // The script name comes first in f, then the filters, and entreprise closes the query in all
    // six requests.
    EXPECT_EQ(queryOf(requests[0]), "f=ajax_hygiene_temperatures_list.php&start=2024-05-01&end=2024-05-03&entreprise=7");
    EXPECT_EQ(queryOf(requests[1]), "f=ajax_hygiene_huiles_list.php&entreprise=7");
    EXPECT_EQ(queryOf(requests[2]), "f=ajax_hygiene_thermal_list.php&kind=decongelation&entreprise=7");
    EXPECT_EQ(queryOf(requests[3]), "f=ajax_hygiene_cleaning_list.php&entreprise=7");
    EXPECT_EQ(queryOf(requests[4]), "f=ajax_tracabilite_list.php&entreprise=7");
    EXPECT_EQ(queryOf(requests[5]), "f=ajax_hygiene_congelation_list.php&entreprise=7");
}

TEST_F(HygieneEndpoints, RetryableAdminFailureIsTriedOnceOnTheSharedRoute)
{
    // The 404 with "ajax_not_found" is the retryable kind of failure. The reply registered for the
    // shared route has no "ok" key, which must not be taken as a refusal.
    server.onJson("GET", "/admin/ajax.php", R"({"ok":false,"message":"ajax_not_found"})", 404);
    server.onJson("GET", "/shared_hygiene/ajax/ajax_hygiene_huiles_list.php",
                  R"({"period":{"service_time":" 04:00:00 "},"items":[{"id":"5","checkpoint":"Friteuse 1"}]})");
    const auto result = runTask(client->fetchHygieneOils(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02")));
    ASSERT_EQ(result.items.size(), 1);
    // The text id "5" is read as the number 5, and the service time loses its surrounding spaces.
    EXPECT_EQ(result.items[0].id, 5);
    EXPECT_EQ(result.period.serviceTime, QStringLiteral("04:00:00"));
    const auto second = to(QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_huiles_list.php"));
    ASSERT_EQ(second.size(), 1);
    // The second try repeats the same range and entreprise but has no f parameter, since the
    // script name is now part of the path.
    EXPECT_EQ(queryOf(second[0]), "start=2024-05-01&end=2024-05-02&entreprise=7");

    // A refusal that is not a missing route is not retried.
    server.clearRequests();
    // The shared route from above is still registered and would answer, so an unwanted second try
    // would show up in the records. They were cleared just before, as the first half left a
    // request to that route.
    server.onJson("GET", "/admin/ajax.php", R"({"ok":false,"message":"Droits insuffisants"})", 403);
    const auto error = apiFailureOf(client->fetchHygieneOils(QString(), QString()));
    EXPECT_EQ(error.message, QStringLiteral("Droits insuffisants"));
    EXPECT_TRUE(to(QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_huiles_list.php")).isEmpty());
}

TEST_F(HygieneEndpoints, CleaningEntriesKeepIdsOverNamesAndEachOnce)
{
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true})");
    // Ids win over names as soon as one is valid: {3, 3, 0, 5} becomes [3,5], losing the repeat
    // and the zero, and the names are not sent at all.
    runTask(client->hygieneSaveCleaningEntries({QStringLiteral("Sol"), QStringLiteral(" "), QStringLiteral("Sol")}, {},
                                               {3, 3, 0, 5}));
    boost::json::object photos{{"Sol", "QUJD"}};
    // With no ids the names are used: "Hotte " is trimmed and the second "Sol" dropped, giving
    // ["Sol","Hotte"] in first-seen order. The photos are keyed by name and pass through
    // unchanged.
    runTask(client->hygieneSaveCleaningEntries({QStringLiteral("Sol"), QStringLiteral("Hotte "), QStringLiteral("Sol")},
                                               photos, {}));
    // Without photos the field is left out altogether instead of being sent as an empty object.
    runTask(client->hygieneSaveCleaningEntries({QStringLiteral("Sol")}, {}, {}));
    const auto requests = to(QStringLiteral("/admin/ajax.php"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(queryOf(requests[0]), "f=ajax_hygiene_cleaning_save.php&entreprise=7");
    EXPECT_EQ(requests[0].body, "cleaning_ids_json=%5B3%2C5%5D");
    EXPECT_EQ(decoded(requests[1].body, QStringLiteral("items_json")), QStringLiteral(R"(["Sol","Hotte"])"));
    EXPECT_EQ(decoded(requests[1].body, QStringLiteral("photos_json")), QStringLiteral(R"({"Sol":"QUJD"})"));
    EXPECT_FALSE(requests[2].body.contains("photos_json"));
}

TEST_F(HygieneEndpoints, TraceabilityFormsInTheirOrder)
{
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true,"photo":"p/1.jpg"})");
    // The length is given explicitly for this binary data. The three bytes FF D8 FF encode to the
    // four characters "/9j/" without padding, and the blank second argument ends up as image/jpeg
    // in the data URI.
    runTask(client->tracabiliteSavePhoto(QByteArray("\xff\xd8\xff", 3), QStringLiteral("  ")));
    runTask(client->tracabiliteExtractAi(QStringLiteral(" p/1.jpg ")));
    // The values are matched to the form's members by position, and this order differs from the
    // order sent below. As they are all texts, moving a member in the struct would shift values
    // without a compile error.
    P4VTracabiliteEntryForm entry{QStringLiteral("31/12/2024"), QStringLiteral(" L42 "), QStringLiteral("2024-05-01 10:00:00"),
                                  QStringLiteral("p/1.jpg"), QStringLiteral("Crème"), QStringLiteral(" Frais "),
                                  QStringLiteral("Métro"), QStringLiteral("3")};
    runTask(client->tracabiliteSaveEntry(entry));
    const auto requests = to(QStringLiteral("/admin/ajax.php"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(decoded(requests[0].body, QStringLiteral("photo_camera_data")), QStringLiteral("data:image/jpeg;base64,/9j/"));
    EXPECT_EQ(requests[1].body, "photo=p%2F1.jpg");
    // Pins the field order and the form encoding: a space becomes +, a colon %3A, and accented
    // letters their UTF-8 bytes, as in Cr%C3%A8me. The lot and the type are trimmed, and the type
    // is also lowercased.
    EXPECT_EQ(requests[2].body, "photo=p%2F1.jpg&nom_produit=Cr%C3%A8me&numero_lot=L42&dlc=31%2F12%2F2024&product_type=frais"
                                "&temperature=3&fournisseur=M%C3%A9tro&observed_at=2024-05-01+10%3A00%3A00");
}

TEST_F(HygieneEndpoints, SuppliersAreCleanTexts)
{
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true,"items":[" Métro ","",null,12,{"a":1}," "]})");
    const QStringList suppliers = runTask(client->tracabiliteSuppliers());
    EXPECT_EQ(suppliers.first(), QStringLiteral("Métro"));
    // The number 12 becomes text and lands directly after "Métro", which shows that the empty
    // string and the null between them add no entry.
    EXPECT_EQ(suppliers.at(1), QStringLiteral("12"));
    // A null QString compares equal to an empty one, so this rules out both.
    EXPECT_FALSE(suppliers.contains(QString()));
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true,"items":"none"})");
    EXPECT_TRUE(runTask(client->tracabiliteSuppliers()).isEmpty());
}

TEST_F(HygieneEndpoints, LotSearchNeedsTwoCharactersAndNeverFallsBack)
{
    // The length is measured after trimming: " a " counts as one character and gives an empty
    // result without any request.
    EXPECT_TRUE(runTask(client->hygieneSearchLots(QStringLiteral(" a "))).empty());
    EXPECT_TRUE(server.requests().isEmpty());

    // Of the two items only the object counts as a lot; the bare text "L2" is skipped.
    server.onJson("GET", "/admin/ajax.php", R"({"ok":true,"items":[{"lot":"L1"},"L2"]})");
    const auto lots = runTask(client->hygieneSearchLots(QStringLiteral("L1")));
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(queryOf(to(QStringLiteral("/admin/ajax.php")).last()), "f=ajax_hygiene_lot_search.php&q=L1&entreprise=7");

    server.onJson("GET", "/admin/ajax.php", R"({"ok":false,"message":"500"})", 500);
    // The server error reaches the caller as a failure, and this search has no second try on the
    // shared route, unlike the oil list.
    apiFailureOf(client->hygieneSearchLots(QStringLiteral("L1")));
    EXPECT_TRUE(to(QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_lot_search.php")).isEmpty());
}

TEST_F(HygieneEndpoints, DlcLabelSaveDropsEmptyLotsAndKeepsDuplicates)
{
    server.onJson("POST", "/admin/ajax.php", R"({"ok":true})");
    // The blank lot is dropped but the second "L1" stays, whereas the cleaning save removes
    // repeated names.
    P4VDlcLabelForm label{QStringLiteral("31/05/2024"), QStringLiteral(" HomeMade"),
                          {QStringLiteral("L1"), QStringLiteral(" "), QStringLiteral("L2"), QStringLiteral("L1")},
                          QStringLiteral("Sauce"), QString()};
    runTask(client->hygieneSaveDlcLabel(label));
    const auto request = to(QStringLiteral("/admin/ajax.php")).last();
    EXPECT_EQ(queryOf(request), "f=ajax_hygiene_congelation_save.php&entreprise=7");
    // The lots go out twice, joined by two bars (%7C%7C) and as a JSON array, both as L1, L2, L1.
    // The lowercased kind is also sent under two names, and the selected lot is sent even when
    // empty.
    EXPECT_EQ(request.body, "kind=homemade&product=Sauce&dlc=31%2F05%2F2024&congelation_kind=homemade"
                            "&congelation_lot_selected=&congelation_lots_multi=L1%7C%7CL2%7C%7CL1"
                            "&lots_json=%5B%22L1%22%2C%22L2%22%2C%22L1%22%5D");
}

TEST_F(HygieneEndpoints, LogPhotoDecodesBase64AndRejectsOtherText)
{
    server.onJson("POST", "/dashboard_hygiene.php", R"({"ok":true,"photo_base64":"QUJD"})");
    EXPECT_EQ(runTask(client->fetchHygieneLogPhoto(9)), QByteArray("ABC"));
    EXPECT_EQ(server.lastRequest()->body, R"({"action":"log_photo","log_id":9})");

    // A reply without a photo is a normal case and gives empty bytes, not an error.
    server.onJson("POST", "/dashboard_hygiene.php", R"({"ok":true})");
    EXPECT_TRUE(runTask(client->fetchHygieneLogPhoto(9)).isEmpty());

    // The asterisks are outside the base64 alphabet, so the decoder must throw instead of skipping
    // them and returning damaged bytes.
    server.onJson("POST", "/dashboard_hygiene.php", R"({"ok":true,"photo_base64":"pas*du*base64"})");
    EXPECT_THROW(runTask(client->fetchHygieneLogPhoto(9)), std::invalid_argument);
}

TEST(HygieneRecords, RegisterReplyIsLenient)
{
    // Covers a wrong root type (array, text) and wrong member types (text period, object or null
    // items). Each must give an empty result with a default period, without throwing.
    for (const char *hostile : {R"([])", R"({"period":"x","items":{"a":1}})", R"({"items":null})", R"("text")"}) {
        SCOPED_TRACE(hostile);
        const auto result = P4VTemperaturesResult::fromApiJson(parseJson(hostile));
        EXPECT_TRUE(result.items.isEmpty());
        EXPECT_EQ(result.period, P4VHygienePeriod());
    }
    const auto result = P4VTemperaturesResult::fromApiJson(parseJson(
        R"({"period":{"start_ymd":"2024-05-01","end_sql":12},"items":[1,{"id":"7","has_photo":1,"status":"ALERT"},
           {"has_photo":true,"status":"warn","status_label":" Chaud ","status_tone":"DANGER"},{"status":"odd"}]})"));
    EXPECT_EQ(result.period.startYmd, QStringLiteral("2024-05-01"));
    EXPECT_EQ(result.period.endSql, QStringLiteral("12"));
    // Four items go in and three come out: the bare number 1 is skipped, so the indexes below are
    // one lower than in the JSON.
    ASSERT_EQ(result.items.size(), 3);
    EXPECT_EQ(result.items[0].id, 7);
    // Only the JSON value true counts as having a photo; the number 1 does not.
    EXPECT_FALSE(result.items[0].hasPhoto);
    EXPECT_EQ(result.items[0].checkpoint, QStringLiteral("-"));
    EXPECT_EQ(result.items[0].statusLabel, QStringLiteral("Anomalie"));
    EXPECT_EQ(result.items[0].statusTone, QStringLiteral("danger"));
    EXPECT_TRUE(result.items[1].hasPhoto);
    // A label and a tone given by the server win over those derived from the status: "warn" comes
    // with "DANGER", and the tone read is danger.
    EXPECT_EQ(result.items[1].statusLabel, QStringLiteral("Chaud"));
    EXPECT_EQ(result.items[1].statusTone, QStringLiteral("danger"));
    // An unknown status falls back to OK and success.
    EXPECT_EQ(result.items[2].statusLabel, QStringLiteral("OK"));
    EXPECT_EQ(result.items[2].statusTone, QStringLiteral("success"));
}

TEST(HygieneRecords, EntryDefaultsPerRegister)
{
    const auto tracabilite = P4VTracabiliteEntry::fromApiJson(parseJson(R"({"status":"warn"})").get_object());
    EXPECT_EQ(tracabilite.statusLabel, QStringLiteral("À vérifier"));
    EXPECT_EQ(tracabilite.supplier, QStringLiteral("-"));
    // Missing texts do not all become a dash: the supplier does, but this one stays empty.
    EXPECT_TRUE(tracabilite.dlcDisplay.isEmpty());

    // An unknown tone is not kept but falls back to success, and print data that is not an object
    // is read as an empty one.
    const auto thermal = P4VThermalEntry::fromApiJson(parseJson(R"({"status_tone":" Bizarre ","print_data":[1]})").get_object());
    EXPECT_EQ(thermal.statusTone, QStringLiteral("success"));
    EXPECT_TRUE(thermal.printData.empty());

    const auto dlc = P4VDlcEntry::fromApiJson(parseJson(R"({"print_data":{"lots":["L1"]},"lot_display":"  "})").get_object());
    // A text made only of spaces counts as missing and shows the dash.
    EXPECT_EQ(dlc.lotDisplay, QStringLiteral("-"));
    EXPECT_EQ(text(dlc.printData), R"({"lots":["L1"]})");

    const auto cleaning = P4VCleaningEntry::fromApiJson(parseJson(R"({"has_photo":"1","element":" Sol "})").get_object());
    // The text "1" is not true either, so the photo flag stays off.
    EXPECT_FALSE(cleaning.hasPhoto);
    EXPECT_EQ(cleaning.element, QStringLiteral("Sol"));

    const auto oil = P4VOilEntry::fromApiJson(parseJson(R"({"id":3.9,"action_label":null})").get_object());
    // A fractional id is cut, not rounded: 3.9 gives 3.
    EXPECT_EQ(oil.id, 3);
    EXPECT_EQ(oil.actionLabel, QStringLiteral("-"));
}

} // namespace
