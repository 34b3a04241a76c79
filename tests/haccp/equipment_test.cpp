// The equipment dialogs against a fake server: the list with its range labels and delete
// buttons, a removal that drops the row without reading the list again, the presets and the free
// type picker (closed outside: the highlighted type), the exact save bodies, and the list opened
// again after "Ajouter" whatever the add returned.
#include "haccp/haccp_test_support.h"

#include <QLabel>
#include <QLineEdit>

#include "core/settings_kit.h"
#include "haccp/equipment_dialogs.h"

namespace p4v::test {
namespace {

// Equipment reads and writes all post to this one route; the action field of the JSON body tells
// them apart.
const QString kHygienePath = QStringLiteral("/dashboard_hygiene.php");

QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Shell on a fake hygiene route with two behaviours. equipment_list is answered at once from
// listReply, while any other action is parked in saves until the test calls answer(). That gap
// lets a test look at a dialog while its request is still in flight.
class Equipment : public HaccpFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the client and navigator that makeShell() hands to the
        // shell.
        HaccpFixture::SetUp();
        server.onDeferred("POST", kHygienePath, [this](const RecordedRequest &request, std::shared_ptr<Responder> r) {
            const std::string action(jsonObject(request.body).at("action").as_string());
            if (action == "equipment_list")
                return r->respond(FakeResponse::json(listReply));
            saves << r;
        });
        makeShell();
    }

    // Counts from the server's own record, so parked and answered requests are filtered by the
    // same action field. The comparison adds 1 for a match and 0 otherwise.
    int listCalls() const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requestsTo(kHygienePath))
            count += jsonObject(request.body).at("action") == "equipment_list";
        return count;
    }

    // Waits for a dialog of type T that is on top and not on its way out. Without the isClosing()
    // check, the wait after an add or a cancel could return a dialog that is still closing instead
    // of the one that follows it.
    template <class T> T *waitTop()
    {
        T *dialog = nullptr;
        waitFor([&] { return (dialog = topDialog<T>(shell.get())) != nullptr && !P4VDialogRoute::of(dialog)->isClosing(); }, 2000);
        return dialog;
    }

    // Replies to the oldest parked request. The click that sends it returns before the server has
    // it, so the wait must come before takeFirst(), which needs a non-empty list.
    void answer(const QByteArray &body, int status = 200)
    {
        ASSERT_TRUE(waitFor([&] { return !saves.isEmpty(); }));
        saves.takeFirst()->respond(FakeResponse::json(body, status));
    }

    // One row for each label form: both limits, none, only a maximum, and two equal limits, which
    // read "environ 3°C". Limits come as text and as numbers on purpose of the checks below. The
    // second name holds the two UTF-8 bytes of é as two separate characters, and the list must
    // show it as "Réserve".
    QByteArray listReply = R"({"ok":true,"items":[{"id":1,"nom_appareil":"Frigo 1","target_min":"0","target_max":"4"},)"
                           R"({"id":0,"nom_appareil":"R\u00c3\u00a9serve"},{"id":3,"nom_appareil":"Cave","target_max":4},)"
                           R"({"id":4,"nom_appareil":"Saladette","target_min":3,"target_max":"3"}]})";
    QList<std::shared_ptr<Responder>> saves;
    // The dialog flow stays suspended while its dialogs are open, so it is kept here and brought
    // to its end by runTask() once the last list is dismissed.
    std::optional<QCoro::Task<>> opening;
};

TEST_F(Equipment, ListRowsAndARemovalDropsTheRowAndRefreshesSilently)
{
    opening.emplace(openDashboardEquipmentsModal(*shell));
    EquipmentListDialog *list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowTexts(), (QStringList{u(u"Frigo 1 | 0°C à 4°C"), u(u"Réserve | Aucun seuil"), u(u"Cave | Max 4°C"),
                                             u(u"Saladette | environ 3°C")}));
    // deleteButton() takes the equipment id, not the row: 3 is "Cave", which stands at row index
    // 2.
    EXPECT_EQ(list->deleteButton(0), nullptr) << "no id, no delete";
    ASSERT_NE(list->deleteButton(3), nullptr);
    EXPECT_EQ(list->deleteButton(3)->toolTip(), QStringLiteral("Supprimer Cave"));

    click(list->deleteButton(3));
    WhiteSiteDialog *confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = topDialog<WhiteSiteDialog>(shell.get())) && confirm->objectName() == "removeEquipmentDialog"; }));
    EXPECT_NE(findWidgetByText<QLabel>(confirm, u(u"Supprimer « Cave » de la liste ? Ses relevés restent dans l’historique.")), nullptr);
    // Taken just before the confirmation, since the shell also loads its dashboard for itself;
    // only the difference counts.
    const int dashboardsBefore = dashboardLoads;
    click(confirm->findChild<QWidget *>(QStringLiteral("removeEquipmentYes")));
    // The delete request is parked at this point, so removing() stays true and the buttons of the
    // other rows must be disabled until the reply.
    ASSERT_TRUE(waitFor([&] { return list->removing(); }));
    EXPECT_FALSE(list->deleteButton(1)->isEnabled());
    answer(R"({"ok":true})");
    ASSERT_TRUE(waitFor([&] { return !list->removing(); }));
    // Compared as parsed objects, so the order of keys is free here, but the id must be the number
    // 3 and not text.
    EXPECT_EQ(jsonObject(server.requestsTo(kHygienePath).last().body), (boost::json::object{{"action", "delete_equipment"}, {"id", 3}}));
    EXPECT_EQ(list->rowTexts().size(), 3);
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
    EXPECT_EQ(listCalls(), 1) << "the list is not asked for again";

    // A failed removal keeps the row and tells why.
    click(list->deleteButton(4));
    ASSERT_TRUE(waitFor([&] { return (confirm = topDialog<WhiteSiteDialog>(shell.get())) && confirm->objectName() == "removeEquipmentDialog"; }));
    click(confirm->findChild<QWidget *>(QStringLiteral("removeEquipmentYes")));
    answer(R"({"ok":false,"message":"Refusé."})", 403);
    ASSERT_TRUE(waitFor([&] { return noticeText() == QString::fromUtf16(u"Refusé."); }));
    // Four rows less the removed "Cave" leave three, and the refused removal of "Saladette" must
    // not change that.
    EXPECT_EQ(list->rowTexts().size(), 3);
    // The flow ends only when the list is closed, and it must end before TearDown destroys the
    // shell it works on.
    P4VDialogRoute::of(list)->dismissFromBarrier();
    runTask(std::move(*opening));
}

TEST_F(Equipment, PresetsFreeTypeAndTheListAgainAfterAddSavedOrCancelled)
{
    opening.emplace(openDashboardEquipmentsModal(*shell));
    EquipmentListDialog *list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr);
    click(list->addButton());
    AddEquipmentDialog *add = waitTop<AddEquipmentDialog>();
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->tiles().size(), 8);
    EXPECT_EQ(add->tiles()[5]->text(), QStringLiteral("Vitrine chaude"));

    // The checks run in order: an empty name is reported first, and a missing equipment choice
    // only once a name is there.
    click(add->saveButton());
    EXPECT_EQ(add->errorText(), QStringLiteral("Nom de l'appareil obligatoire."));
    typeText(add->nameField(), QStringLiteral("Vitrine bar"));
    click(add->saveButton());
    EXPECT_EQ(add->errorText(), u(u"Sélectionnez un équipement."));
    click(add->tiles()[0]);
    EXPECT_EQ(add->nameField()->text(), QStringLiteral("Vitrine bar")) << "a typed name stays";
    click(add->tiles()[5]);
    EXPECT_EQ(add->selectedPreset(), 5);
    const int dashboardsBefore = dashboardLoads;
    click(add->saveButton());
    // The message carries É and é as pairs of characters, one for each UTF-8 byte; the notice must
    // show them joined again.
    answer(R"({"ok":true,"message":"\u00c3\u0089quipement ajout\u00c3\u00a9."})");
    // Compared byte for byte, so key order counts too. The name is the typed one, while the type
    // and the limits 160 and 180, sent as text, come from preset 5.
    EXPECT_EQ(server.requestsTo(kHygienePath).last().body,
              QByteArray(R"({"action":"save_equipment","nom_appareil":"Vitrine bar","type_appareil":"Vitrine chaude","target_min":"160","target_max":"180"})"));
    EXPECT_TRUE(waitFor([&] { return dashboardLoads == dashboardsBefore + 1; }));
    EXPECT_EQ(noticeText(), u(u"Équipement ajouté.")) << "the accents repaired";
    // The first list is closed by now, so the pointer is taken anew before it is used again.
    list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr) << "the list opens again";
    EXPECT_EQ(listCalls(), 2);

    // The free mode: the picker closed outside gives its highlighted type.
    click(list->addButton());
    add = waitTop<AddEquipmentDialog>();
    ASSERT_NE(add, nullptr);
    click(add->tiles()[2]);
    EXPECT_EQ(add->nameField()->text(), QStringLiteral("Chambre froide positive")) << "an empty name takes the preset's";
    // The last tile is the free mode. It clears the preset, giving -1, but the name filled in by
    // tile 2 stays, as the save body below shows.
    click(add->tiles()[7]);
    EXPECT_TRUE(add->freeMode());
    EXPECT_EQ(add->selectedPreset(), -1);
    click(add->saveButton());
    EXPECT_EQ(add->errorText(), u(u"Sélectionnez le type d'équipement."));
    click(add->typeBox());
    EquipmentTypeSheet *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = shell->findChild<EquipmentTypeSheet *>()) && sheet->isVisible(); }));
    // Nothing is chosen yet, so the highlight is on the first type, and closing the sheet from
    // outside takes that one.
    P4VDialogRoute::of(sheet)->dismissFromBarrier();
    ASSERT_TRUE(waitFor([&] { return add->freeType() == u(u"Appareil à kebab"); }));
    // Lets the dismissed sheet go, as the next findChild() could otherwise still meet it instead
    // of the new one.
    QTest::qWait(300);
    click(add->typeBox());
    ASSERT_TRUE(waitFor([&] { return (sheet = shell->findChild<EquipmentTypeSheet *>()) && sheet->isVisible() && sheet->rows().size() == 6; }));
    click(sheet->rows()[3]);
    ASSERT_TRUE(waitFor([&] { return add->freeType() == QStringLiteral("Plancha"); }));
    click(add->saveButton());
    // A refused save leaves the dialog open with the message inside it, and saving() falls back to
    // false.
    answer(R"({"ok":false,"message":"Nom déjà utilisé."})", 409);
    ASSERT_TRUE(waitFor([&] { return !add->saving(); }));
    EXPECT_EQ(add->errorText(), u(u"Nom déjà utilisé."));
    // A free type has no preset limits: both keys are still sent, with empty texts.
    EXPECT_EQ(jsonObject(server.requestsTo(kHygienePath).last().body),
              (boost::json::object{{"action", "save_equipment"}, {"nom_appareil", "Chambre froide positive"},
                                   {"type_appareil", "Plancha"}, {"target_min", ""}, {"target_max", ""}}));
    // Cancelling reads the list a third time but must not reload the dashboard, since nothing was
    // saved.
    const int beforeCancel = dashboardLoads;
    P4VDialogRoute::of(add)->dismissFromBarrier();
    list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr) << "cancelled: the list again";
    EXPECT_EQ(listCalls(), 3);
    EXPECT_EQ(dashboardLoads, beforeCancel);
    P4VDialogRoute::of(list)->dismissFromBarrier();
    runTask(std::move(*opening));
}

// The match ignores case and outer spaces, so " plancha " finds index 3. An empty or unknown type
// falls back to 0, so the picker has a row to highlight.
TEST(EquipmentRules, TypeHighlight)
{
    const QStringList options = p4vFreeEquipmentTypes();
    EXPECT_EQ(p4vEquipmentTypeHighlight(options, QStringLiteral(" plancha ")), 3);
    EXPECT_EQ(p4vEquipmentTypeHighlight(options, QString()), 0);
    EXPECT_EQ(p4vEquipmentTypeHighlight(options, QStringLiteral("Grill")), 0);
}

class EquipmentScreens : public Equipment, public ::testing::WithParamInterface<P4VBrightness> {};

TEST_P(EquipmentScreens, ListAndAdd)
{
    // SetUp has already built the shell in the light theme, so the dark run also shows that a live
    // shell follows the change. TearDown puts light back.
    p4vThemeController().setBrightness(GetParam());
    const QString theme = GetParam() == P4VBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    opening.emplace(openDashboardEquipmentsModal(*shell));
    EquipmentListDialog *list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr);
    QTest::qWait(300);
    // The theme is part of the name, which keeps the second run from writing over the pictures of
    // the first.
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-thermal-equipment-list-") + theme).isEmpty());
    click(list->addButton());
    AddEquipmentDialog *add = waitTop<AddEquipmentDialog>();
    ASSERT_NE(add, nullptr);
    click(add->tiles()[1]);
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(shell.get(), QStringLiteral("haccp-thermal-equipment-add-") + theme).isEmpty());
    P4VDialogRoute::of(add)->dismissFromBarrier();
    list = waitTop<EquipmentListDialog>();
    ASSERT_NE(list, nullptr);
    P4VDialogRoute::of(list)->dismissFromBarrier();
    runTask(std::move(*opening));
}

INSTANTIATE_TEST_SUITE_P(Themes, EquipmentScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
