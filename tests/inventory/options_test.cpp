// The options page against the fake server: the rules of its tables and editors, the order posts
// of both lists, deletions, the group and option editors' saves, and the option editor's links
// (stores, stale links, failing stores, the saves that wait for the links or read again).
#include "editor_test_support.h"

#include <QLabel>
#include <QLineEdit>

#include "core/display_scale.h"
#include "core/notice.h"
#include "inventory/article_editor_state.h"
#include "inventory/delivery_links_section.h"
#include "inventory/inventory_drag.h"
#include "inventory/option_editor.h"
#include "inventory/option_group_editor.h"
#include "inventory/options_rules.h"
#include "inventory/options_tab.h"

using namespace p4v::test;

namespace {

// Three stores cover the cases the option editor meets: an Uber store with a name, an Uber store
// whose blank name makes the editor show "Uber Eats", and a Deliveroo store that must get no link
// field.
const char *const kStores = R"({"ok":true,"items":[{"uuid":"s1","name":"Bastille","platform":"uber"},)"
                            R"({"uuid":"s2","name":" ","platform":"uber"},{"uuid":"d1","name":"Deliveroo","platform":"deliveroo"}]})";

// The row ends up inside a JSON string, so each attribute quote is written as a backslash and a
// quote, which the JSON parser turns back into a plain quote. The name goes in unescaped and must
// hold neither character itself. It is filled in last, so a percent sign in it is not taken for a
// placeholder.
QByteArray optionRow(int id, int group, const char *name)
{
    return QStringLiteral("<tr data-option-id=\\\"%1\\\" data-group-id=\\\"%2\\\"><td>%3</td><td>1,50 €</td><td></td>"
                          "<td><span class=\\\"alert-success badge\\\">Disponible</span></td></tr>")
        .arg(id)
        .arg(group)
        .arg(QString::fromUtf8(name))
        .toUtf8();
}

// Pastes the rows between the quotes of the html field without escaping, which is why optionRow
// escapes its own. Empty rows still give a successful answer, for a group without options. One
// total page ends the list load after a single request.
FakeResponse optionsAnswer(const QByteArray &rows)
{
    return FakeResponse::json("{\"success\":true,\"total_pages\":1,\"html\":\"" + rows + "\"}");
}

InventoryOptionGroup group(std::int64_t id, const char *name)
{
    InventoryOptionGroup g;
    g.id = id;
    g.nom = QString::fromUtf8(name);
    return g;
}

// ---- Rules

TEST(InventoryOptionRules, MoveAndOrderForm)
{
    // The second number is the index the item has after the move: 0 to 2 takes 1 out, leaving 2,
    // 3, 4, and puts it back at index 2, giving 2, 3, 1, 4. An index outside the list, such as 9,
    // leaves the order unchanged.
    const QList<std::int64_t> ids{1, 2, 3, 4};
    struct Case {
        qsizetype from, to;
        QList<std::int64_t> expected;
    };
    for (const Case &c : {Case{0, 2, {2, 3, 1, 4}}, Case{3, 1, {1, 4, 2, 3}}, Case{0, 9, {1, 2, 3, 4}}})
        EXPECT_EQ(inventoryMove(ids, c.from, c.to), c.expected) << c.from << " onto " << c.to;
    // The optional id decides the form's shape: with a group the form names it first, and without
    // one a single order_json field remains.
    const P4VForm options = inventoryOptionOrderForm({12, 7, 9}, std::int64_t(5));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], (std::pair<QString, QString>{"group_id", "5"}));
    EXPECT_EQ(options[1], (std::pair<QString, QString>{"order_json", "[12,7,9]"}));
    EXPECT_EQ(inventoryOptionOrderForm({3, 1}, std::nullopt).size(), 1u) << "groups send order_json alone";
}

TEST(InventoryOptionRules, TableWidthsAt599And600)
{
    // 599 px: one card over the whole width; the table keeps its minimum and scrolls sideways.
    const InventoryOptionsColumns narrow = inventoryOptionsColumns(599 - 24, false);
    EXPECT_DOUBLE_EQ(narrow.table, 626);
    // The four columns must add up to the table exactly, also at its minimum width, or the row
    // would leave a gap or overflow.
    EXPECT_DOUBLE_EQ(narrow.option + narrow.price + narrow.stock + narrow.actions, narrow.table);
    // 600 px: half a screen each; the surplus over 263 goes 60 / 16 / 24 %.
    const InventoryOptionsColumns wide = inventoryOptionsColumns(383, true);
    // The table is 20 px narrower than the 383 px given. Its 363 px exceed 263 by 100, so the
    // percentages read directly as pixels: option gets 60, price 16 and stock 24, while the
    // actions column keeps its 86.
    EXPECT_DOUBLE_EQ(wide.table, 363);
    EXPECT_DOUBLE_EQ(wide.option, 62 + 60);
    EXPECT_DOUBLE_EQ(wide.price, 55 + 16);
    EXPECT_DOUBLE_EQ(wide.stock, 60 + 24);
    EXPECT_DOUBLE_EQ(wide.actions, 86);
    // The groups table loses the same 20 px. The amounts 42, 30 and 28 added to its first three
    // columns share out 100 px, so the shares can again be read as percentages.
    const InventoryGroupsColumns groups = inventoryGroupsColumns(390, true);
    EXPECT_DOUBLE_EQ(groups.table, 370);
    EXPECT_DOUBLE_EQ(groups.group, 64 + 42);
    EXPECT_DOUBLE_EQ(groups.internal, 42 + 30);
    EXPECT_DOUBLE_EQ(groups.type, 40 + 28);
    // A width of zero, as before a first layout, still gives the minimum table and no negative
    // columns.
    EXPECT_DOUBLE_EQ(inventoryGroupsColumns(0, false).table, 599);
}

TEST(InventoryOptionRules, MaximumAndPriceEdits)
{
    struct Max {
        const char *text;
        std::optional<std::int64_t> value;
    };
    // Leading zeros are accepted, and the range is 1 to 2147483647, the largest signed 32-bit
    // value. One more is refused, and so is a run of digits too long for 64 bits, which must not
    // wrap round into a valid number.
    for (const Max &c : {Max{"007", 7}, Max{"1", 1}, Max{"2147483647", 2147483647}, Max{"", std::nullopt},
                         Max{"0", std::nullopt}, Max{"2147483648", std::nullopt}, Max{"99999999999999999999999", std::nullopt},
                         Max{"-3", std::nullopt}})
        EXPECT_EQ(inventoryMaxChoices(QString::fromLatin1(c.text)), c.value) << c.text;

    struct Price {
        const char *previous, *edited;
        const char *kept; // nullptr: refused
    };
    // A comma becomes a point, so "1,5" is kept as "1.5". A second separator refuses the whole
    // edit, whereas a letter is dropped and the rest kept. The six characters of "12.345" pass,
    // while both texts of seven characters are refused.
    for (const Price &c : {Price{"1", "1,5", "1.5"}, Price{"1.5", "1.5.", nullptr}, Price{"1.5", "1,5,", nullptr},
                           Price{"1.5", "1.5a", "1.5"}, Price{"12.345", "12.3456", nullptr}, Price{"12.34", "12.345", "12.345"}, Price{"123456", "1234567", nullptr}}) {
        // strlen counts bytes, which equals the length of the text here because the cases are
        // plain ASCII.
        const std::optional<InventoryPriceEdit> edit =
            inventoryPriceEdit(QString::fromLatin1(c.previous), QString::fromLatin1(c.edited), int(strlen(c.edited)));
        if (!c.kept)
            EXPECT_FALSE(edit.has_value()) << c.edited;
        else
            EXPECT_EQ(edit ? edit->text : QString("<refused>"), QString::fromLatin1(c.kept)) << c.edited;
    }
}

TEST(InventoryOptionRules, EditorValues)
{
    const QList<InventoryOptionGroup> groups{group(7, "Sauces"), group(9, "Cuisson")};
    // Group 44 is not in the list and "weird" is not a known mode, so this option takes both
    // fallbacks: the first group, and the label "Disponible".
    InventoryOption orphan;
    orphan.id = 3;
    orphan.groupId = 44;
    orphan.dispoMode = QStringLiteral("weird");
    InventoryOptionEditorFields fields = inventoryOptionEditorFields(orphan, 9, groups);
    EXPECT_EQ(fields.groupId, 7) << "a group no longer listed: the first group";
    // A new option takes the selected group 9, unlike the orphan above, which falls back to the
    // first group although 9 was passed as selected too.
    EXPECT_EQ(inventoryOptionEditorFields(std::nullopt, 9, groups).groupId, 9);
    EXPECT_EQ(inventoryOptionDispoLabel(fields.dispoMode), "Disponible");
    EXPECT_EQ(inventoryOptionDispoLabel(QStringLiteral("indefinite")), "Indisponible");
    // The read trims the uuid and the linked option's id, and takes the mode from stock_mode. The
    // second link has an empty brand_uuid and is dropped, because links are keyed by their store.
    inventoryApplyOptionRead(fields, boost::json::parse(R"({"option":{"id":3,"uuid":" u3 ","gr_options":55,"stock_mode":"autre"},)"
                                                        R"("links":[{"brand_uuid":"s1","option_id":" o1 ","option_nom":"Ail"},)"
                                                        R"({"brand_uuid":"","option_id":"x"}]})").as_object(), groups);
    EXPECT_EQ(fields.uuid, "u3");
    EXPECT_EQ(fields.groupId, 7) << "the first-group rule after the read too";
    ASSERT_EQ(fields.savedLinks.size(), 1);
    EXPECT_EQ(fields.savedLinks.value(QStringLiteral("s1")).productId, "o1");
    fields.name = QStringLiteral("Ail");
    const P4VForm form = inventoryOptionSaveForm(fields, boost::json::array());
    // The indexes rely on the order of the form's fields: id, uuid, nom, prix, gr_options,
    // option_dispo_mode, virtual_links_json. A field added before these shifts both checks.
    EXPECT_EQ(form[5], (std::pair<QString, QString>{"option_dispo_mode", "autre"})) << "an unknown mode goes back unchanged";
    EXPECT_EQ(form[6], (std::pair<QString, QString>{"virtual_links_json", "[]"}));
}

// ---- The page

class OptionsPageTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The handlers read groupsJson and rows5 at each request rather than copying them here, so
        // a test can change what the server holds by assigning the member, before the page opens
        // or between two loads.
        ajax[QStringLiteral("ajax_option_groups_values.php")] = [this](const RecordedRequest &) {
            return FakeResponse::json(groupsJson);
        };
        ajax[QStringLiteral("ajax_options_list.php")] = [this](const RecordedRequest &request) {
            // Group 5 is the one with rows, so a switch to group 6 shows an empty list unless a
            // test installs its own handler.
            return optionsAnswer(queryValue(request, "group_id") == QLatin1String("5") ? rows5 : QByteArray());
        };
        server.onJson("GET", "/virtual_restaurants.php", kStores);
    }
    // The notice over the window showing text.
    bool waitForNotice(const QString &text)
    {
        // The notices are looked up anew on each poll, since one may appear or be replaced during
        // the wait. The label's whole text has to match, not a part of it.
        return waitFor([&] {
            for (QWidget *notice : window->findChildren<QWidget *>(QStringLiteral("p4vNotice"))) {
                for (QLabel *label : notice->findChildren<QLabel *>()) {
                    if (label->text() == text)
                        return true;
                }
            }
            return false;
        });
    }
    // Until the side panel has slid in: its fields are laid out inside the window.
    bool settled(QWidget *editor)
    {
        return waitFor([&] {
            const QRect box(editor->mapTo(window.get(), QPoint(0, 0)), editor->size());
            // The height check is needed because a child widget that has not been laid out has
            // Qt's default size of 100 by 30 at the window's corner, which would already count as
            // inside. Clicks sent before the panel is in place could miss their target.
            return editor->isVisible() && editor->height() > 100 && window->rect().contains(box);
        });
    }
    // The window is the page's parent and deletes it. The wait expects the four options of rows5,
    // so a test that serves no groups has to build its page itself. The check is an EXPECT because
    // ASSERT needs a function returning void.
    InventoryOptionsTab *openPage()
    {
        auto *page = new InventoryOptionsTab(client, window.get());
        page->resize(1100, 700);
        page->show();
        EXPECT_TRUE(waitFor([&] { return !page->loading() && page->optionNames().size() == 4; }));
        return page;
    }

    // Group 5 comes first, so the page selects it on opening. Group 6 is the other one the tests
    // switch to, edit or move.
    QByteArray groupsJson = R"({"success":true,"groups":[{"id":5,"nom":"Sauces","nom_interne":"","type":3,"obligatoire":true},)"
                            R"({"id":6,"nom":"Cuisson","nom_interne":"cuisson","type":1}]})";
    QByteArray rows5 = optionRow(1, 5, "Ketchup") + optionRow(2, 5, "Mayo") + optionRow(3, 5, "BBQ") + optionRow(4, 5, "Ail");
};

TEST_F(OptionsPageTest, DroppingTheFirstOptionOnTheThirdPostsTheOrderAndKeepsIt)
{
    ajax[QStringLiteral("ajax_option_reorder.php")] = [](const RecordedRequest &) { return answer("{'success':true}"); };
    InventoryOptionsTab *page = openPage();
    // The arguments are the moved item's id, whether groups are meant, and the id it is dropped
    // on, not indexes. Option 1 at index 0 goes to the index of option 3, which is 2, so the order
    // becomes 2, 3, 1, 4.
    runTask(page->state()->saveOrder(1, false, 3));
    const QUrlQuery form = lastForm(QStringLiteral("ajax_option_reorder.php"));
    EXPECT_EQ(value(form, "group_id"), "5");
    EXPECT_EQ(value(form, "order_json"), "[2,3,1,4]");
    EXPECT_EQ(page->optionNames(), (QStringList{"Mayo", "BBQ", "Ketchup", "Ail"}));
    // The flag has to fall once the answer is in, since loads are refused while an order is being
    // saved.
    EXPECT_FALSE(page->state()->fields().savingOrder);
    runTask(page->state()->saveOrder(2, false, 2));
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_option_reorder.php")).size(), 1) << "a drop on itself sends nothing";
}

TEST_F(OptionsPageTest, AnOrderNotTakenPutsBothListsBackWithADangerNotice)
{
    InventoryOptionsTab *page = openPage();
    const QStringList groups = page->groupNames();
    struct Case {
        const char *reply;
        const char *message;
    };
    // Each reply fails in its own way: no success field but a message, success as a text instead
    // of a boolean, and a message of blanks. The first shows the server's sentence and the other
    // two the page's own.
    for (const Case &c : {Case{"{'message':'Ordre refusé'}", "Ordre refusé"}, Case{"{'success':'true'}", "Impossible d’enregistrer l’ordre."},
                          Case{"{'success':false,'message':'  '}", "Impossible d’enregistrer l’ordre."}}) {
        ajax[QStringLiteral("ajax_option_group_reorder.php")] = [&](const RecordedRequest &) { return answer(c.reply); };
        runTask(page->state()->saveOrder(6, true, 5));
        // The same order in every round also proves that the previous one was undone: had the list
        // stayed at 6, 5, moving 6 onto 5 would now post 5, 6.
        EXPECT_EQ(value(lastForm(QStringLiteral("ajax_option_group_reorder.php")), "order_json"), "[6,5]");
        // The group form has no group_id at all, which the helper reports as "<absent>", unlike a
        // field sent empty.
        EXPECT_EQ(value(lastForm(QStringLiteral("ajax_option_group_reorder.php")), "group_id"), "<absent>");
        EXPECT_EQ(page->groupNames(), groups) << c.reply;
        EXPECT_TRUE(waitForNotice(QString::fromUtf8(c.message))) << c.reply;
        EXPECT_FALSE(page->state()->fields().savingOrder);
    }
}

TEST_F(OptionsPageTest, ActionsAreRefusedDuringALoad)
{
    InventoryOptionsTab *page = openPage();
    std::shared_ptr<Responder> held;
    // From here on the requests to this address are held and not answered through the ajax table,
    // so the load lasts until the test answers it.
    server.onDeferred("GET", "/admin/ajax.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        held = std::move(responder);
    });
    // Not wrapped in runTask, which would wait for an answer that the test itself gives further
    // down.
    page->state()->switchGroup(6);
    ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
    // Both calls have to return while the load is still running, since its answer comes after
    // them. Neither a reorder request nor an editor may result.
    runTask(page->state()->saveOrder(1, false, 3));
    runTask(page->openOptionEditor(std::nullopt));
    EXPECT_EQ(window->findChild<InventoryOptionEditor *>(), nullptr);
    EXPECT_FALSE(page->optionDrag()->dragging());
    held->respond(optionsAnswer(QByteArray()));
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    EXPECT_EQ(page->selectedGroupId(), 6);
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_option_reorder.php")).isEmpty());
}

TEST_F(OptionsPageTest, EmptyTextsAndNoEditorWithoutGroups)
{
    // Has to be set before the page exists, because the first load reads it.
    groupsJson = R"({"success":true,"groups":[]})";
    auto *page = new InventoryOptionsTab(client, window.get());
    // The limit between the two layouts lies at 600 scaled pixels. p4vScaledPx keeps the test on
    // the right side of it whatever the display scale: 599 is narrow, and the resize to 600 at the
    // end is wide.
    page->resize(p4vScaledPx(599), 600);
    page->show();
    ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
    EXPECT_FALSE(page->wide());
    EXPECT_TRUE(waitFor([&] { return named(page, QString::fromUtf8("Sélectionnez un groupe d'options.")) != nullptr; }));
    EXPECT_NE(named(page, QStringLiteral("Aucun groupe d'options.")), nullptr);
    runTask(page->openOptionEditor(std::nullopt));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Ajoutez d'abord un groupe d'options.")));
    EXPECT_EQ(window->findChild<InventoryOptionEditor *>(), nullptr);
    page->resize(p4vScaledPx(600), 600);
    EXPECT_TRUE(page->wide());
}

TEST_F(OptionsPageTest, ConfirmedOptionDeletionReloadsTheGroupWhateverTheAnswer)
{
    ajax[QStringLiteral("ajax_option_delete.php")] = [](const RecordedRequest &) { return answer("{'success':false}"); };
    InventoryOptionsTab *page = openPage();
    // A copy, because the reload after the deletion replaces the list this entry comes from.
    InventoryOption option = page->state()->fields().options[1];
    page->deleteOption(option);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<QWidget *>(QStringLiteral("inventoryDeleteConfirm"))) && dialog->isVisible(); }));
    EXPECT_NE(named(dialog, QString::fromUtf8("L’option \"Mayo\" sera supprimée.")), nullptr);
    EXPECT_NE(named(dialog, QStringLiteral("Supprimer cette option ?")), nullptr);
    // Counted before the click, so that the last check can demand exactly one more list request.
    const int lists = ajaxCalls(QStringLiteral("ajax_options_list.php")).size();
    // The server's rows change before the click, so the page can show Ketchup alone only by
    // reading the list again. The deletion's own answer says that it failed, and the reload must
    // come all the same.
    rows5 = optionRow(1, 5, "Ketchup");
    click(named(dialog, QStringLiteral("Supprimer")));
    ASSERT_TRUE(waitFor([&] { return page->optionNames() == QStringList{"Ketchup"}; }));
    EXPECT_EQ(value(lastForm(QStringLiteral("ajax_option_delete.php")), "id"), "2");
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_options_list.php")).size(), lists + 1);
}

// ---- Group editor

TEST_F(OptionsPageTest, NewTypeOneGroupIsSentTrimmedWithoutMaximum)
{
    // The answer has an id but no success field. It does not count as a refusal, unlike the
    // explicit failure with a message in the next test.
    ajax[QStringLiteral("ajax_option_group_save.php")] = [](const RecordedRequest &) { return answer("{'id':9}"); };
    InventoryOptionsTab *page = openPage();
    page->openGroupEditor(std::nullopt);
    InventoryGroupEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryGroupEditor *>()) != nullptr; }));
    ASSERT_TRUE(settled(editor));
    // The name is still empty, so the editor reports it and sends nothing. The later wait for
    // exactly one save request would fail if this click had posted too.
    click(named(editor, QStringLiteral("Ajouter")));
    EXPECT_TRUE(waitFor([&] { return editor->formError() == QLatin1String("Le nom du groupe est obligatoire."); }));
    typeText(editor->nameField(), QStringLiteral("  Sauces  "));
    const int loads = ajaxCalls(QStringLiteral("ajax_option_groups_values.php")).size();
    click(named(editor, QStringLiteral("Ajouter")));
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_option_group_save.php")).size() == 1; }));
    // Comparing the whole body fixes the order of the fields and also what is left out: a type 1
    // group has no max_choices. The empty id marks a new group, and the blanks around the name are
    // gone.
    EXPECT_EQ(QString::fromUtf8(ajaxCalls(QStringLiteral("ajax_option_group_save.php")).last().body),
              "id=&nom=Sauces&nom_interne=&type=1&obligatoire=0&edit_only=0");
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_option_groups_values.php")).size() == loads + 1; }))
        << "a save without success closes the editor and reloads";
}

TEST_F(OptionsPageTest, TypeTwoGroupSendsItsMaximumAndARefusalStaysOpen)
{
    // The name and edit_only differ from the row in the list, so the checks can tell whether the
    // editor shows the fresh read or the row it was opened from.
    ajax[QStringLiteral("ajax_option_group_get.php")] = [](const RecordedRequest &) {
        return answer("{'group':{'id':6,'nom':'Cuisson lue','nom_interne':'c','type':1,'edit_only':true}}");
    };
    ajax[QStringLiteral("ajax_option_group_save.php")] = [](const RecordedRequest &) {
        return answer("{'success':false,'message':'Nom en double'}");
    };
    InventoryOptionsTab *page = openPage();
    page->openGroupEditor(page->state()->fields().groups[1]);
    InventoryGroupEditor *editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryGroupEditor *>()) != nullptr; }));
    ASSERT_TRUE(settled(editor));
    EXPECT_EQ(editor->nameField()->text(), "Cuisson lue") << "read afresh before opening";
    EXPECT_TRUE(editor->fields().editOnly);
    // Choosing this type reveals the maximum field, prefilled with 2. Once cleared it blocks the
    // save with an error, and "007" passes and is sent as 7.
    pick(editor, QStringLiteral("Type"), QString::fromUtf8("Choix multiples avec quantités"));
    ASSERT_TRUE(waitFor([&] { return editor->maximumField()->isVisible(); }));
    EXPECT_EQ(editor->maximumField()->text(), "2");
    editor->maximumField()->clear();
    click(named(editor, QStringLiteral("Modifier")));
    EXPECT_TRUE(waitFor([&] { return editor->formError() == QLatin1String("Saisis un nombre maximum de choix valide."); }));
    typeText(editor->maximumField(), QStringLiteral("007"));
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return editor->formError() == QLatin1String("Nom en double"); }));
    const QUrlQuery form = lastForm(QStringLiteral("ajax_option_group_save.php"));
    EXPECT_EQ(value(form, "id"), "6");
    EXPECT_EQ(value(form, "type"), "2");
    EXPECT_EQ(value(form, "max_choices"), "7");
    EXPECT_EQ(value(form, "edit_only"), "1");
    // The editor stays open after a refusal, so its saving state has to end for the user to
    // correct the name and try again.
    EXPECT_FALSE(editor->saving());
}

// ---- Option editor

class OptionEditorTest : public OptionsPageTest {
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        // The saved link names the option "old", which store s1 does not list below. This is the
        // stale link that the editor has to keep and send back.
        ajax[QStringLiteral("ajax_option_get.php")] = [](const RecordedRequest &) {
            return answer("{'option':{'id':2,'uuid':'u-2','nom':'Mayo','prix':'1.50','gr_options':5,'stock_mode':'today'},"
                          "'links':[{'brand_uuid':'s1','option_id':'old','option_nom':'Ancienne mayo'}]}");
        };
        // A bare failure without a message does not keep the page from moving on: the first test
        // below still expects it to show the saved option's group.
        ajax[QStringLiteral("ajax_option_save.php")] = [](const RecordedRequest &) { return answer("{'success':false}"); };
        // Store s1 answers with two options, the second without a name, and any other store fails
        // with status 500. In this way one editor shows a working and a failing store side by
        // side.
        ajax[QStringLiteral("ajax_uber_brand_options.php")] = [](const RecordedRequest &request) {
            return queryValue(request, "brand_uuid") == QLatin1String("s1")
                       ? answer("{'success':true,'options':[{'id':'o1','nom':'Mayo maison'},{'id':'o2','nom':''}]}")
                       : FakeResponse::json(R"({"ok":false,"message":"panne"})", 500);
        };
    }
    // Can return null when no editor appears, since the checks here do not stop the test. The
    // tests therefore assert the pointer before they use it.
    InventoryOptionEditor *openEditor(InventoryOptionsTab *page, std::optional<InventoryOption> option)
    {
        page->openOptionEditor(option);
        InventoryOptionEditor *editor = nullptr;
        EXPECT_TRUE(waitFor([&] { return (editor = window->findChild<InventoryOptionEditor *>()) != nullptr; }));
        EXPECT_TRUE(editor && settled(editor));
        return editor;
    }
};

TEST_F(OptionEditorTest, LinksOfUberStoresAreSentWithTheOptionAndItsGroupIsShown)
{
    InventoryOptionsTab *page = openPage();
    InventoryOptionEditor *editor = openEditor(page, page->state()->fields().options[1]);
    ASSERT_NE(editor, nullptr);
    // The links have to be loaded before the checks below, which read the stores' lists and count
    // the requests made for them: one for s1, one for s2 and none for d1.
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    EXPECT_EQ(ajaxCalls(QStringLiteral("ajax_uber_brand_options.php")).size(), 2) << "Uber stores only, one after the other";
    EXPECT_TRUE(showsText(editor, QStringLiteral("Bastille"), QStringLiteral("Ancienne mayo"))) << "a stale link stays shown";
    EXPECT_TRUE(showsText(editor, QStringLiteral("Uber Eats"), QStringLiteral("Aucune option"))) << "a failing store: silent";
    // The stale link is appended after the store's own options. Index 2 is o2, the second option
    // of the store, so one entry stands before them.
    EXPECT_EQ(inventoryUberItems(editor->links()->links(), QStringLiteral("s1")).back().label, "Ancienne mayo");
    EXPECT_EQ(inventoryUberItems(editor->links()->links(), QStringLiteral("s1"))[2].label, "o2") << "a blank name shows the id";
    // The failing store still offers "Aucune option". Choosing it leaves no entry for s2 in the
    // saved links.
    pick(editor, QStringLiteral("Uber Eats"), QStringLiteral("Aucune option"));
    pick(editor, QStringLiteral("Groupe d'options"), QStringLiteral("Cuisson"));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Groupe d'options"), QStringLiteral("Cuisson")));
    // Now group 6 holds the option and group 5 is empty, as on a server that has moved it. The
    // handler has to be in place before the click, because the save triggers the reload that reads
    // it.
    ajax[QStringLiteral("ajax_options_list.php")] = [](const RecordedRequest &request) {
        return optionsAnswer(queryValue(request, "group_id") == QLatin1String("6") ? optionRow(2, 6, "Mayo") : QByteArray());
    };
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_option_save.php")).size() == 1; }));
    // The links are a JSON array encoded for a form, with one entry for s1 that carries the stale
    // id and its saved name. The space in "Ancienne mayo" is sent as a plus sign.
    EXPECT_EQ(QString::fromUtf8(ajaxCalls(QStringLiteral("ajax_option_save.php")).last().body),
              "id=2&uuid=u-2&nom=Mayo&prix=1.50&gr_options=6&option_dispo_mode=today&virtual_links_json="
              "%5B%7B%22brand_uuid%22%3A%22s1%22%2C%22option_id%22%3A%22old%22%2C%22option_nom%22%3A%22Ancienne+mayo%22%7D%5D");
    ASSERT_TRUE(waitFor([&] { return page->selectedGroupId() == 6 && page->optionNames() == QStringList{"Mayo"}; }))
        << "the saved option's group is shown";
}

TEST_F(OptionEditorTest, ValidationAndANewOptionInTheSelectedGroup)
{
    InventoryOptionsTab *page = openPage();
    InventoryOptionEditor *editor = openEditor(page, std::nullopt);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fields().groupId, 5);
    typeText(editor->nameField(), QStringLiteral("   "));
    click(named(editor, QStringLiteral("Ajouter")));
    EXPECT_TRUE(waitFor([&] { return editor->formError() == QLatin1String("Le nom de l'option est obligatoire."); }));
    // The typed text replaces the whole price and is judged key by key: "2," becomes "2.", then
    // "2.5"; the second point is refused, 1 gives "2.51", and the letter is dropped.
    editor->priceField()->selectAll();
    QTest::keyClicks(editor->priceField(), QStringLiteral("2,5.1a"));
    EXPECT_EQ(editor->priceField()->text(), "2.51");
    typeText(editor->nameField(), QStringLiteral("Ail"));
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    click(named(editor, QStringLiteral("Ajouter")));
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_option_save.php")).size() == 1; }));
    const QUrlQuery form = lastForm(QStringLiteral("ajax_option_save.php"));
    EXPECT_EQ(value(form, "id"), "");
    EXPECT_EQ(value(form, "uuid"), "");
    EXPECT_EQ(value(form, "prix"), "2.51");
    EXPECT_EQ(value(form, "gr_options"), "5");
    // With no store linked the field is still sent, as an empty array.
    EXPECT_EQ(value(form, "virtual_links_json"), "[]");
}

TEST_F(OptionEditorTest, AFailedReadIsReadAgainBeforeSavingAndNothingIsSentWhenItFailsAgain)
{
    int reads = 0;
    bool failing = true;
    // The handler counts the reads and looks at the flag on each one, so the test can let the
    // server recover between two clicks without installing another handler.
    ajax[QStringLiteral("ajax_option_get.php")] = [&](const RecordedRequest &) {
        ++reads;
        return failing ? FakeResponse::json(R"({"ok":false,"message":"Option illisible"})", 500)
                       : answer("{'option':{'id':2,'uuid':'u-2','nom':'Lu'},'links':[{'brand_uuid':'s1','option_id':'o1','option_nom':'Mayo maison'}]}");
    };
    InventoryOptionsTab *page = openPage();
    InventoryOptionEditor *editor = openEditor(page, page->state()->fields().options[1]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), "Mayo") << "the row's values";
    ASSERT_TRUE(waitFor([&] { return !editor->uberLoading(); }));
    // The read on opening failed, so the save reads the option again first. That second read fails
    // as well, its message becomes the form's error, and no save is sent.
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return editor->formError() == QLatin1String("Option illisible"); }));
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_option_save.php")).isEmpty());
    failing = false;
    click(named(editor, QStringLiteral("Modifier")));
    ASSERT_TRUE(waitFor([&] { return ajaxCalls(QStringLiteral("ajax_option_save.php")).size() == 1; }));
    // The third read succeeds and supplies what the row could not: the uuid and the saved links.
    // The name in the field wins over the "Lu" that was read.
    const QUrlQuery form = lastForm(QStringLiteral("ajax_option_save.php"));
    EXPECT_EQ(value(form, "uuid"), "u-2");
    EXPECT_EQ(value(form, "nom"), "Mayo") << "what was typed stays";
    EXPECT_EQ(value(form, "virtual_links_json"), R"([{"brand_uuid":"s1","option_id":"o1","option_nom":"Mayo maison"}])");
}

TEST_F(OptionEditorTest, StoresOfDeliverooOnlyAreNotOffered)
{
    // Replaces the store list of SetUp and has to come before the editor opens. With no Uber store
    // left, the editor shows a sentence instead of link fields and asks for no store's options.
    server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":[{"uuid":"d1","name":"Deliveroo","platform":"deliveroo"}]})");
    InventoryOptionsTab *page = openPage();
    InventoryOptionEditor *editor = openEditor(page, std::nullopt);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(waitFor([&] { return named(editor, QString::fromUtf8("Aucune marque Uber trouvée.")) != nullptr; }));
    EXPECT_TRUE(ajaxCalls(QStringLiteral("ajax_uber_brand_options.php")).isEmpty());
}

} // namespace
