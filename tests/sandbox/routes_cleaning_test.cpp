// The sandbox's cleaning and oil routes through the real client: the plan and its due list, both
// shapes of the cleaning save and the dashboard's, the oil change, the registers and the photos
// kept with them, and the refusals.
#include "sandbox/hygiene_routes_fixture.h"

#include "api/api_exception.h"
#include "api/hygiene_records.h"
#include "support/coro.h"

namespace p4v::test {
namespace {

// Gives each test a client signed in for establishment 1, and two helpers that reduce a reply to
// something comparable: the due list as strings, a refusal as its message.
class CleaningRoutes : public HygieneRoutesTest {
protected:
    void SetUp() override
    {
        // The test framework calls only the most derived SetUp, so the base one must be called
        // here, and before clientFor, which needs the running server.
        HygieneRoutesTest::SetUp();
        client = clientFor(QStringLiteral("cuisine@maison-lumiere.test"), 1);
    }

    // "plan id:element" of the due list of a reply.
    static QStringList dueOf(const boost::json::object &reply)
    {
        // Keeps the order of the reply, so comparing two lists also checks their order. A missing
        // plan_id becomes -1, which no expected list holds; 0 marks an element outside the plan.
        QStringList due;
        for (const json::value &item : arrayOf(member(objectOf(member(reply, "due")), "items")))
            due << QStringLiteral("%1:%2").arg(intOf(member(item, "plan_id")).value_or(-1)).arg(textOf(member(item, "element")));
        return due;
    }

    // Takes a callable instead of a task so that the call itself is made inside the try. An empty
    // result means the call was accepted, which fails a comparison with an expected message. Other
    // exception types pass through and fail the test.
    template <class Call> QString refusal(Call call)
    {
        try {
            runTask(call());
        } catch (const P4VApiException &error) {
            return error.message;
        }
        return QString();
    }

    std::unique_ptr<P4VMobileApiClient> client;
};

// Reads the plan, changes two intervals, then sends two bad saves. The order matters: the last
// check compares with the interval set by the accepted save.
TEST_F(CleaningRoutes, ThePlanListsItsFrequenciesAndWhatIsDueAndSavesEveryElementOrNone)
{
    const boost::json::object plan = runTask(client->fetchHygieneCleaningPlan());
    const json::array items = arrayOf(member(plan, "items"));
    ASSERT_EQ(items.size(), 6u) << "Bastille's plan only";
    EXPECT_EQ(textOf(member(items[0], "element")), QStringLiteral("Plan de travail chaud"));
    EXPECT_EQ(intOf(member(items[0], "frequency_minutes")), 240);
    // The label is derived from the minutes: 240 / 60 = 4 hours.
    EXPECT_EQ(textOf(member(items[0], "frequency_label")), QStringLiteral("Toutes les 4 h"));
    EXPECT_EQ(textOf(member(items[5], "frequency_label")), QStringLiteral("Toutes les 12 h")) << "not an offered frequency";
    EXPECT_EQ(arrayOf(member(plan, "frequency_options")).size(), 4u);
    // Yesterday's cleanings within their interval are not due; the elements outside the plan always are.
    EXPECT_EQ(dueOf(plan), (QStringList{QStringLiteral("1:Plan de travail chaud"), QStringLiteral("5:Chambre froide positive"),
                                        QString::fromUtf16(u"6:Poignées de portes et interrupteurs"),
                                        QStringLiteral("0:Vitres de la salle"), QStringLiteral("0:Local poubelles")}));
    // The dashboard action must give the same elements in the same order; dueOf can read both
    // replies because each keeps its list under "due".
    EXPECT_EQ(dueOf(runTask(client->dashboardHygieneAction(QStringLiteral("due_cleaning")))), dueOf(plan));

    // Keys are element names and values are minutes. Only two of the six elements are sent, and
    // the message counts those two.
    const boost::json::object saved = runTask(client->hygieneSaveCleaningPlan(
        boost::json::object{{"Plan de travail chaud", 1440}, {"Sol de la cuisine", 240}}));
    EXPECT_EQ(textOf(member(saved, "message")), QString::fromUtf16(u"Plan de nettoyage mis à jour (2 éléments)."));
    const boost::json::object after = runTask(client->fetchHygieneCleaningPlan());
    EXPECT_EQ(intOf(member(arrayOf(member(after, "items"))[0], "frequency_minutes")), 1440);
    // Ten hours are 600 minutes, more than the new interval of 240, so the floor is now due. It
    // comes first because the worktop, cleaned yesterday and now on 1440 minutes, has left the
    // head of the list.
    EXPECT_EQ(dueOf(after).first(), QStringLiteral("2:Sol de la cuisine")) << "cleaned 10 h ago, now due every 4 h";

    // An unknown element or a bad interval keeps the whole plan as it was.
    EXPECT_EQ(refusal([&] { return client->hygieneSaveCleaningPlan(boost::json::object{{"Sol de la cuisine", 1440}, {"Four", 240}}); }),
              QString::fromUtf16(u"Élément inconnu du plan : Four."));
    // Zero minutes is not an interval, even for an element that is in the plan.
    EXPECT_EQ(refusal([&] { return client->hygieneSaveCleaningPlan(boost::json::object{{"Sol de la cuisine", 0}}); }),
              QString::fromUtf16(u"Fréquence invalide pour Sol de la cuisine."));
    // Index 1 is the floor. The first refused save held a valid 1440 for it next to the unknown
    // element, so a value still at 240 shows that nothing was applied before the refusal.
    EXPECT_EQ(intOf(member(arrayOf(member(runTask(client->fetchHygieneCleaningPlan()), "items"))[1], "frequency_minutes")), 240);
}

// Three saves in different shapes go into one register: by plan ids, by element names, and both at
// once through the dashboard. Today's list is then read once for all of them.
TEST_F(CleaningRoutes, BothSaveShapesAndTheDashboardsAreListedWithTheirPhotos)
{
    const P4VCleaningResult yesterday = runTask(client->fetchHygieneCleaning(day(-1), day(-1)));
    ASSERT_EQ(yesterday.items.size(), 3);
    EXPECT_EQ(yesterday.items[0].element, QStringLiteral("Sol de la cuisine")) << "newest first";
    EXPECT_EQ(yesterday.items[1].element, QStringLiteral("Plan de travail chaud"));
    EXPECT_TRUE(yesterday.items[1].hasPhoto);
    EXPECT_FALSE(yesterday.items[2].hasPhoto);
    EXPECT_FALSE(runTask(client->fetchHygieneLogPhoto(yesterday.items[1].id)).isEmpty());

    // Any bytes will do as a photo here: they are stored and compared as they are, never decoded
    // as a picture.
    const QByteArray photo("photo of the worktop");
    // The elements are given by plan ids 1 and 5, yet the photo is keyed by the element's name, so
    // the server has to match the name to one of the ids.
    const boost::json::object byIds = runTask(client->hygieneSaveCleaningEntries(
        {}, boost::json::object{{"Plan de travail chaud", photo.toBase64().toStdString()}}, {1, 5}));
    EXPECT_EQ(textOf(member(byIds, "message")), QString::fromUtf16(u"2 nettoyages enregistrés."));
    const QByteArray other("photo of the windows");
    // This element is not in the plan and has no id, so only its name can identify it.
    runTask(client->hygieneSaveCleaningEntries({QStringLiteral("Vitres de la salle")},
                                               boost::json::object{{"Vitres de la salle", other.toBase64().toStdString()}}, {}));
    runTask(client->dashboardHygieneAction(QStringLiteral("save_cleaning"),
                                           boost::json::object{{"plan_ids", boost::json::array{6}}, {"items", boost::json::array{"Local poubelles"}}}));

    // Empty dates ask for the current day. The saves give 2 + 1 + 2 = 5 entries.
    const P4VCleaningResult today = runTask(client->fetchHygieneCleaning(QString(), QString()));
    QStringList shown;
    for (const P4VCleaningEntry &entry : today.items)
        shown << entry.element + (entry.hasPhoto ? QStringLiteral(" (photo)") : QString());
    // Sorted so that the comparison does not depend on how entries saved so close together are
    // ordered.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Chambre froide positive"), QStringLiteral("Local poubelles"),
                                  QStringLiteral("Plan de travail chaud (photo)"), QString::fromUtf16(u"Poignées de portes et interrupteurs"),
                                  QStringLiteral("Vitres de la salle (photo)")}));
    for (const P4VCleaningEntry &entry : today.items) {
        // No save names an operator; the server takes it from the session.
        EXPECT_EQ(entry.operatorShort, QStringLiteral("Inès G."));
        // The two photos have different contents, so an id that led to the wrong one would be
        // noticed.
        if (entry.element == QStringLiteral("Plan de travail chaud"))
            EXPECT_EQ(runTask(client->fetchHygieneLogPhoto(entry.id)), photo);
        if (entry.element == QStringLiteral("Vitres de la salle"))
            EXPECT_EQ(runTask(client->fetchHygieneLogPhoto(entry.id)), other);
    }
    // Plan elements 1, 5 and 6 are no longer due. The two outside the plan stay in the list
    // although they were just saved: they have no interval that could run.
    EXPECT_EQ(dueOf(runTask(client->fetchHygieneCleaningPlan())),
              (QStringList{QStringLiteral("0:Vitres de la salle"), QStringLiteral("0:Local poubelles")}));
}

// Two oil changes are accepted first; each refusal after them must leave that count at two and the
// cleaning register empty.
TEST_F(CleaningRoutes, OilChangesWithAndWithoutPhotoAreListedAndRefusalsKeepNothing)
{
    const QByteArray photo("fresh oil");
    const boost::json::object withPhoto = runTask(client->dashboardHygieneAction(
        QStringLiteral("oil_change"), boost::json::object{{"photo_base64", photo.toBase64().toStdString()}}));
    // The message holds the time of the change, so this check relies on the sandbox's clock
    // standing at 10:00.
    EXPECT_EQ(textOf(member(withPhoto, "message")), QString::fromUtf16(u"Changement d'huile enregistré à 10:00."));
    // Sent without a body: the photo is optional for an oil change.
    runTask(client->dashboardHygieneAction(QStringLiteral("oil_change")));
    const P4VOilsResult today = runTask(client->fetchHygieneOils(day(0), day(0)));
    ASSERT_EQ(today.items.size(), 2);
    EXPECT_EQ(today.items[0].checkpoint, QStringLiteral("Friteuse cuisine"));
    EXPECT_EQ(today.items[0].actionLabel, QStringLiteral("Changement d'huile"));
    EXPECT_FALSE(today.items[0].hasPhoto) << "newest first: the second change";
    EXPECT_TRUE(today.items[1].hasPhoto);
    EXPECT_EQ(runTask(client->fetchHygieneLogPhoto(today.items[1].id)), photo);
    // The range ends yesterday, so the two changes just made are not counted.
    const P4VOilsResult earlier = runTask(client->fetchHygieneOils(day(-7), day(-1)));
    ASSERT_EQ(earlier.items.size(), 2);
    EXPECT_TRUE(earlier.items[0].hasPhoto);
    // Every log has its own id: a reading's photo is not a cleaning's.
    EXPECT_NE(today.items[1].id, 101);

    using boost::json::array;
    using boost::json::object;
    // "%%" is not base64, so the whole oil change is refused; it is not saved without its photo.
    EXPECT_EQ(refusal([&] { return client->dashboardHygieneAction(QStringLiteral("oil_change"), object{{"photo_base64", "%%"}}); }),
              QStringLiteral("Photo illisible."));
    EXPECT_EQ(refusal([&] { return client->hygieneSaveCleaningEntries({}, object{}, {7}); }),
              QString::fromUtf16(u"Élément du plan inconnu (7).")) << "Canal's plan";
    // Plan id 1 is the worktop, so a photo keyed by the floor belongs to no cleaning in this save.
    // The valid id 1 is refused along with it, as the empty register below shows.
    EXPECT_EQ(refusal([&] { return client->hygieneSaveCleaningEntries({}, object{{"Sol de la cuisine", "QUJD"}}, {1}); }),
              QString::fromUtf16(u"Photo sans élément nettoyé (Sol de la cuisine)."));
    // Both lists are present but empty, which counts as choosing nothing.
    EXPECT_EQ(refusal([&] { return client->dashboardHygieneAction(QStringLiteral("save_cleaning"), object{{"plan_ids", array{}}, {"items", array{}}}); }),
              QString::fromUtf16(u"Sélectionnez au moins un élément nettoyé."));
    EXPECT_EQ(runTask(client->fetchHygieneOils(day(0), day(0))).items.size(), 2);
    EXPECT_TRUE(runTask(client->fetchHygieneCleaning(day(0), day(0))).items.isEmpty());

    // The accountant has no hygiene page; Canal's register is its own.
    const QByteArray compta = signIn(QStringLiteral("compta@maison-lumiere.test"));
    EXPECT_EQ(api("POST", QStringLiteral("/dashboard_hygiene.php"), compta, R"({"action":"oil_change"})").status, 403);
    EXPECT_EQ(api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_plan.php"), compta).status, 403);
    // Over the same days establishment 1 has 2 + 2 = 4 changes, so a single one shows that the
    // registers are kept apart. The temporary client lives until the end of the statement, after
    // runTask has finished.
    EXPECT_EQ(runTask(clientFor(QStringLiteral("canal@maison-lumiere.test"), 2)->fetchHygieneOils(day(-7), day(0))).items.size(), 1);
}

} // namespace
} // namespace p4v::test
