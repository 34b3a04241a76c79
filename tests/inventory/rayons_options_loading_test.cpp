// The rayons page's pages and the options page's groups and options against the fake server.
#include "inventory_test_support.h"

#include "inventory/options_state.h"
#include "inventory/rayons_state.h"

using namespace p4v::test;

namespace {

// Drives the state object directly, without a page, so each test sees the requests and the
// resulting fields and nothing of the display. The tests serve an answer, run a load to its end
// and read the fields through f().
class RayonsLoading : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        state = std::make_unique<InventoryRayonsTabState>(client, 7);
    }
    // The handler reads the member at request time, so the answer outlives the call that set it
    // and stays in force for later loads until the next serve.
    void serve(QByteArray json)
    {
        reply = std::move(json);
        ajax[QStringLiteral("ajax_rayons_list.php")] = [this](const RecordedRequest &) { return FakeResponse::json(reply); };
    }
    const InventoryRayonsFields &f() const { return state->fields(); }

    QByteArray reply;
    std::unique_ptr<InventoryRayonsTabState> state;
};

TEST_F(RayonsLoading, PagesAskedAndAnsweredAreHeldWithinBounds)
{
    // The state counts as loading from the start, before any request. loadPage runs all the same,
    // whereas reloadCurrentPage and changePage refuse while that flag is set.
    EXPECT_TRUE(f().loading && f().blockingLoad);
    // Page 0 or -3 is asked as 1, and an answered page 0 also becomes 1. The total stops at 1000,
    // is read from the text "6" as well, and drops the fraction of 2.9. Where current_page is
    // missing or unreadable, the page asked for stands: 4 and 2 here.
    struct Case {
        int asked;
        const char *answer;
        const char *queried;
        int page;
        int total;
    } cases[] = {
        {0, R"({"success":true})", "1", 1, 1},
        {-3, R"({"success":true,"current_page":0,"total_pages":2000})", "1", 1, 1000},
        {4, R"({"success":true,"total_pages":"6"})", "4", 4, 6},
        {2, R"({"success":true,"current_page":"x","total_pages":2.9})", "2", 2, 2},
    };
    for (const Case &c : cases) {
        serve(c.answer);
        runTask(state->loadPage(c.asked));
        EXPECT_EQ(queryValue(ajaxCalls("ajax_rayons_list.php").last(), "page"), c.queried) << c.answer;
        EXPECT_EQ(f().page, c.page) << c.answer;
        EXPECT_EQ(f().totalPages, c.total) << c.answer;
        EXPECT_FALSE(f().loading);
    }
}

TEST_F(RayonsLoading, RowsComeFromTheListElseFromTheHtmlAndParentsElseFromTheTopLevelRows)
{
    // With both a list and html in the answer, the list wins. No parents are sent, so they are
    // taken from the rows whose parent_id is 0: row 4 qualifies, while row 5 lies under it.
    serve(R"({"success":true,"rayons":[{"id":4,"nom":"Liste","parent_id":0},{"id":5,"nom":"Sous","parent_id":4}],
              "html":"<tr class=\"rayon-row\" data-rayon-id=\"9\"><td><span class=\"fw-400 defaut fs-14\">Html</span></td></tr>"})");
    runTask(state->loadPage(1));
    ASSERT_EQ(f().rayons.size(), 2);
    EXPECT_EQ(f().rayons[0].nom, "Liste");
    ASSERT_EQ(f().parentRayons.size(), 1);
    EXPECT_EQ(f().parentRayons[0].id, 4);

    // Without a list the rows are parsed from the html, and the colour is the name inside
    // var(--...), without the dashes. Parents that are sent are used as they are, except that the
    // entry "x" is skipped because it is not an object.
    serve(R"({"success":true,"parents":[{"id":1,"nom":"Carte"},"x"],
              "html":"<tr class=\"rayon-row\" data-rayon-id=\"9\"><td style=\"background: var(--bleu-bg)\"><span class=\"fw-400 defaut fs-14\">Html</span></td></tr>"})");
    runTask(state->loadPage(1));
    ASSERT_EQ(f().rayons.size(), 1);
    EXPECT_EQ(f().rayons[0].nom, "Html");
    EXPECT_EQ(f().rayons[0].couleur, "bleu-bg");
    ASSERT_EQ(f().parentRayons.size(), 1);
    EXPECT_EQ(f().parentRayons[0].nom, "Carte");
}

TEST_F(RayonsLoading, AFailureKeepsTheRowsOnlyWhenTheyWereKept)
{
    serve(R"({"success":true,"rayons":[{"id":4,"nom":"Burgers"}],"total_pages":3})");
    runTask(state->loadPage(1));
    serve(R"({"success":false})");
    // The second argument keeps the rows during the load. When it fails, the rows, the page and
    // the total all stay at their last good values, so the page remains 1 although 2 was asked
    // for. The load below, without it, ends with no rows.
    runTask(state->loadPage(2, true));
    EXPECT_EQ(f().error, "Erreur chargement rayons");
    EXPECT_EQ(f().rayons.size(), 1);
    EXPECT_EQ(f().page, 1);
    EXPECT_EQ(f().totalPages, 3);
    serve(R"({"success":false,"message":"Accès refusé."})");
    runTask(state->loadPage(2));
    EXPECT_EQ(f().error, QString::fromUtf8("Accès refusé."));
    EXPECT_TRUE(f().rayons.isEmpty());
    EXPECT_FALSE(f().loading);
}

TEST_F(RayonsLoading, ReloadAndPageChangesWaitForTheRunningLoad)
{
    serve(R"({"success":true,"rayons":[{"id":4,"nom":"Burgers"}],"current_page":2,"total_pages":3})");
    runTask(state->loadPage(2));
    server.clearRequests();
    // The page to reload is the 2 that the last answer set.
    runTask(state->reloadCurrentPage());
    ASSERT_EQ(ajaxCalls("ajax_rayons_list.php").size(), 1);
    EXPECT_EQ(queryValue(ajaxCalls("ajax_rayons_list.php").first(), "page"), "2");

    server.clearRequests();
    // With three pages, 4 and 0 lie outside the range and send nothing.
    runTask(state->changePage(4));
    runTask(state->changePage(0));
    // Page 3 does exist, so the flag set here is the one reason left for refusing the change.
    state->update([](InventoryRayonsFields &fields) { fields.loading = true; });
    runTask(state->reloadCurrentPage());
    runTask(state->changePage(3));
    EXPECT_TRUE(ajaxCalls("ajax_rayons_list.php").isEmpty());
}

// The same arrangement for the options page: the group list comes from a member that serveGroups
// replaces, and each test installs its own answer for the options.
class OptionsLoading : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        state = std::make_unique<InventoryOptionsTabState>(client);
    }
    void serveGroups(QByteArray json)
    {
        groups = std::move(json);
        ajax[QStringLiteral("ajax_option_groups_values.php")] = [this](const RecordedRequest &) {
            return FakeResponse::json(groups);
        };
    }
    const InventoryOptionsFields &f() const { return state->fields(); }

    QByteArray groups;
    std::unique_ptr<InventoryOptionsTabState> state;
};

// Both ends are included, so equal bounds give one row. The quotes are escaped for the JSON string
// that optionsPage puts around the rows, and the suffix lets a test tell a repeated row from the
// first one.
QByteArray optionRows(int from, int to, const char *suffix = "")
{
    QByteArray html;
    for (int id = from; id <= to; ++id)
        html += QStringLiteral("<tr data-option-id=\\\"%1\\\" data-group-id=\\\"5\\\"><td>Option %1%2</td><td>1,00</td><td></td><td>Disponible</td></tr>")
                    .arg(id)
                    .arg(QLatin1String(suffix))
                    .toUtf8();
    return html;
}

// The page count is pasted in as raw JSON, which lets the tests send a quoted text, a real or null
// in its place.
FakeResponse optionsPage(const QByteArray &html, const QByteArray &totalPages)
{
    return FakeResponse::json(R"({"success":true,"html":")" + html + R"(","total_pages":)" + totalPages + "}");
}

TEST_F(OptionsLoading, SeventyOptionsOnThreePagesWithOneRepeated)
{
    // The pages hold 32, 32 and 7 rows, 71 in all. Option 10 comes again on the second page, so 70
    // remain, and it keeps index 9 with the name it got later.
    ajax[QStringLiteral("ajax_options_list.php")] = [](const RecordedRequest &request) {
        const int page = request.query.queryItemValue("page").toInt();
        if (page == 1)
            return optionsPage(optionRows(1, 32), "3");
        if (page == 2)
            return optionsPage(optionRows(33, 63) + optionRows(10, 10, " (2)"), "3");
        return optionsPage(optionRows(64, 70), "3");
    };
    const QList<InventoryOption> options = runTask(state->loadOptions(5));
    ASSERT_EQ(options.size(), 70);
    EXPECT_EQ(options[9].id, 10);
    EXPECT_EQ(options[9].nom, "Option 10 (2)") << "first place, later data";
    EXPECT_EQ(options[69].id, 70);
    const QList<RecordedRequest> calls = ajaxCalls("ajax_options_list.php");
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(queryValue(calls[2], "page"), "3");
    EXPECT_EQ(queryValue(calls[2], "page_size"), "32");
    EXPECT_EQ(queryValue(calls[2], "group_id"), "5");
}

TEST_F(OptionsLoading, PageCountsAsTextsRealsOrNonsense)
{
    // Texts and reals that hold a number count as that number. Anything unreadable, zero or
    // negative means one page, and 5000 is cut to 100 requests so that a wrong count cannot keep
    // the load going.
    struct Case {
        const char *total;
        qsizetype requests;
    } cases[] = {{"\"3\"", 3}, {"3.0", 3}, {"\"trois\"", 1}, {"null", 1}, {"0", 1}, {"-2", 1}, {"5000", 100}};
    for (const Case &c : cases) {
        server.clearRequests();
        ajax[QStringLiteral("ajax_options_list.php")] = [&](const RecordedRequest &) {
            // Each page repeats the same row, so the number of requests depends on the announced
            // count and not on what the pages bring.
            return optionsPage(optionRows(1, 1), c.total);
        };
        runTask(state->loadOptions(5));
        EXPECT_EQ(ajaxCalls("ajax_options_list.php").size(), c.requests) << c.total;
    }
    server.clearRequests();
    // Group 0 stands for no group: the result is empty and no request is made.
    EXPECT_TRUE(runTask(state->loadOptions(0)).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OptionsLoading, LoadKeepsOrChoosesTheGroupAndFailsWithTheRightSentence)
{
    serveGroups(R"({"success":true,"groups":[{"id":5,"nom":"Cuisson"},7,{"id":6,"nom":"Sauce"}]})");
    ajax[QStringLiteral("ajax_options_list.php")] = [](const RecordedRequest &request) {
        // The one option gets the id of the group asked for, so the loaded options show which
        // group they came from. The entry 7 among the groups is no object and is skipped, which
        // leaves two.
        return optionsPage(optionRows(request.query.queryItemValue("group_id").toInt(), request.query.queryItemValue("group_id").toInt()), "1");
    };
    runTask(state->load());
    EXPECT_EQ(f().groups.size(), 2);
    EXPECT_EQ(f().selectedGroupId, 5);
    ASSERT_EQ(f().options.size(), 1);
    EXPECT_FALSE(f().loading);
    EXPECT_FALSE(f().blockingLoad);

    runTask(state->switchGroup(6));
    EXPECT_EQ(f().selectedGroupId, 6);
    EXPECT_EQ(f().options.first().id, 6);
    runTask(state->load());
    EXPECT_EQ(f().selectedGroupId, 6) << "kept while it exists";

    serveGroups(R"({"success":true,"groups":[{"id":5,"nom":"Cuisson"}]})");
    runTask(state->load());
    EXPECT_EQ(f().selectedGroupId, 5) << "the first group when the selected one is gone";

    serveGroups(R"({"success":false})");
    runTask(state->load());
    EXPECT_EQ(f().error, "Erreur chargement groupes");
    EXPECT_EQ(f().groups.size(), 1) << "the previous groups stay";

    serveGroups(R"({"success":true,"groups":[{"id":5,"nom":"Cuisson"}]})");
    // The groups load and the options fail, with a message of blanks, so the sentence for options
    // is used and not the one for groups.
    ajax[QStringLiteral("ajax_options_list.php")] = [](const RecordedRequest &) { return answer("{'success':false,'message':' '}"); };
    runTask(state->load());
    EXPECT_EQ(f().error, "Erreur chargement options");
    runTask(state->switchGroup(5));
    EXPECT_EQ(f().error, "Erreur chargement options");
    // A failed load has to lower the flag, or every later load would be refused.
    EXPECT_FALSE(f().loading);
}

TEST_F(OptionsLoading, NoGroupsMeansASingleRequest)
{
    // A text in place of the array counts as no groups. The selection becomes 0, for which no
    // options are requested, so the group list is the single request.
    serveGroups(R"({"success":true,"groups":"aucun"})");
    runTask(state->load());
    EXPECT_TRUE(f().groups.isEmpty());
    EXPECT_EQ(f().selectedGroupId, 0);
    EXPECT_TRUE(f().options.isEmpty());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/admin/ajax.php")).size(), 1);
}

TEST_F(OptionsLoading, LoadsAreRefusedWhileTheOrderIsSavedOrAnotherLoadRuns)
{
    serveGroups(R"({"success":true,"groups":[]})");
    // A finished load comes first, so that the flags set below are what causes the refusals.
    runTask(state->load());
    server.clearRequests();
    state->update([](InventoryOptionsFields &fields) { fields.savingOrder = true; });
    runTask(state->load());
    runTask(state->switchGroup(5));
    // One flag is lowered as the other is raised, which shows that a running load is enough to
    // refuse both calls even when no order is being saved.
    state->update([](InventoryOptionsFields &fields) {
        fields.savingOrder = false;
        fields.loading = true;
    });
    runTask(state->load());
    runTask(state->switchGroup(5));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/admin/ajax.php")).isEmpty());
}

} // namespace
