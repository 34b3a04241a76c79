// The cleaning dialogs' rules without widgets: the due list, the selection and its photos, the
// bodies of both forms, the mixed selection split in two calls, and the plan's frequencies.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "haccp/cleaning_rules.h"

namespace {

// Feeds literal JSON, taps and photos to the cleaning rules and reads back the resulting lists,
// selections and request bodies. An element with a plan id above zero is ticked by that id,
// another one by its name, while photos are kept by name for both kinds; much of what is checked
// follows from this split. P4VCleaningCapture holds state, so within a test the order of calls
// matters and later checks rest on earlier taps. Helper parsing throws on bad JSON or on a top
// level that is no object, which fails the test.
boost::json::object parsed(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Boost.JSON keeps object keys in insertion order, so comparing the text checks the order of the
// fields too.
std::string serialized(const boost::json::value &value)
{
    return boost::json::serialize(value);
}

// Plan id, name and frequency label. The ids 0 and -2 both count as having no plan id, so the two
// Vitres are one element to the selection, while the two Sol stay separate.
const P4VCleaningItem kSol{5, QStringLiteral("Sol"), QStringLiteral("Tous les jours")};
const P4VCleaningItem kHotte{3, QStringLiteral("Hotte"), {}};
const P4VCleaningItem kVitres{0, QStringLiteral("Vitres"), QStringLiteral("Hors plan")};
const P4VCleaningItem kVitresAgain{-2, QStringLiteral("Vitres"), {}};
const P4VCleaningItem kSolOutsidePlan{0, QStringLiteral("Sol"), {}};

// Of the five entries two remain: " Sol " is trimmed and its id "5" read from text, while the
// blank name, the 7 and the entry without a name are dropped.
TEST(CleaningRules, TheDueListKeepsTheNamedObjectsOfDueItemsInOrder)
{
    const auto items = p4vCleaningDueItems(parsed(
        R"({"due":{"items":[{"plan_id":"5","element":" Sol ","frequency_label":"Tous les jours"},{"element":"   "},7,
            {"plan_id":"x","element":"Vitres"},{"plan_id":3}]}})"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], kSol);
    // An id that is no number becomes 0: the element is kept, but as one outside the plan.
    EXPECT_EQ(items[1], (P4VCleaningItem{0, QStringLiteral("Vitres"), {}}));
    // A reply of the wrong shape gives an empty list, not an error.
    EXPECT_TRUE(p4vCleaningDueItems(parsed(R"({"items":[{"element":"A"}]})")).empty()) << "no due";
    EXPECT_TRUE(p4vCleaningDueItems(parsed(R"({"due":{"items":{"element":"A"}}})")).empty()) << "items not a list";
    EXPECT_TRUE(p4vCleaningDueItems(parsed(R"({"due":[1]})")).empty());
}

// One step of a selection table: what is tapped or photographed, and what it leads to.
struct SelectionStep {
    // Printed when a check of this step fails, to tell which row of the table it was.
    const char *what;
    std::function<void(P4VCleaningCapture &)> act;
    // This and the two lists below are the full state expected after the step, not just what it
    // changes.
    QList<std::int64_t> planIds;
    QStringList names;
    QStringList photoNames;
};

// One capture goes through all the steps, so moving or removing a row changes what the later ones
// should expect.
TEST(CleaningRules, SelectionRuleAsATable)
{
    P4VCleaningCapture capture({kSol, kHotte, kVitres, kVitresAgain, kSolOutsidePlan});
    // Sets an error beforehand, so the first tap has one to clear.
    capture.saveFailed(QStringLiteral("Refusé."));
    const std::vector<SelectionStep> steps = {
        {"a plan element by its id, clearing the error", [](auto &c) { c.tap(kHotte); }, {3}, {}, {}},
        {"one of two elements without plan id ticks both", [](auto &c) { c.tap(kVitres); }, {3}, {"Vitres"}, {}},
        {"a photo under the name", [](auto &c) { c.setPhoto("Vitres", QStringLiteral("V1")); }, {3}, {"Vitres"}, {"Vitres"}},
        {"a plan element and an element of the same name outside the plan are ticked apart",
         [](auto &c) { c.tap(kSol); }, {3, 5}, {"Vitres"}, {"Vitres"}},
        {"they share one photo", [](auto &c) { c.setPhoto("Sol", QStringLiteral("S1")); }, {3, 5}, {"Vitres"}, {"Vitres", "Sol"}},
        {"a new photo replaces the old in place", [](auto &c) { c.setPhoto("Vitres", QStringLiteral("V2")); }, {3, 5}, {"Vitres"}, {"Vitres", "Sol"}},
        {"unticking drops the photo", [](auto &c) { c.tap(kVitresAgain); }, {3, 5}, {}, {"Sol"}},
        {"ticking again shows none", [](auto &c) { c.tap(kVitres); }, {3, 5}, {"Vitres"}, {"Sol"}},
        {"removing a photo", [](auto &c) { c.setPhoto("Sol", std::nullopt); }, {3, 5}, {"Vitres"}, {}},
    };
    for (const SelectionStep &step : steps) {
        step.act(capture);
        EXPECT_EQ(capture.selectedPlanIds(), step.planIds) << step.what;
        EXPECT_EQ(capture.selectedNames(), step.names) << step.what;
        QStringList photoNames;
        for (const auto &photo : capture.photos())
            photoNames << photo.first;
        // The order counts: with Vitres and Sol photographed, a new photo for Vitres must leave
        // Vitres first, not move it to the end.
        EXPECT_EQ(photoNames, step.photoNames) << step.what;
        EXPECT_TRUE(capture.error().isEmpty()) << step.what;
    }
    EXPECT_TRUE(capture.isSelected(kSolOutsidePlan) == false) << "same name, no plan id: not ticked by the plan element";
    // Vitres is ticked again at this point, yet the photo dropped when it was unticked has not
    // come back. An unknown name also gives nullopt.
    EXPECT_EQ(capture.photoOf("Vitres"), std::nullopt);
    EXPECT_EQ(capture.photoOf("Nope"), std::nullopt);
}

// Goes through the save states: refused without a selection, started, refused while running, then
// failed and ready for another try.
TEST(CleaningRules, SavingNeedsASelectionAndAFailureKeepsIt)
{
    P4VCleaningCapture capture({kSol, kVitres});
    EXPECT_FALSE(capture.beginSave());
    EXPECT_EQ(capture.error(), QString::fromUtf16(u"Sélectionnez au moins un élément nettoyé."));
    EXPECT_FALSE(capture.saving());
    capture.tap(kSol);
    EXPECT_TRUE(capture.error().isEmpty()) << "a tap clears the error";
    // Used here just to put an error in place, so that the next lines can show beginSave clearing
    // it.
    capture.saveFailed(QStringLiteral("x"));
    ASSERT_TRUE(capture.beginSave());
    EXPECT_TRUE(capture.saving());
    EXPECT_TRUE(capture.error().isEmpty());
    EXPECT_FALSE(capture.beginSave()) << "one save at a time";
    capture.saveFailed(QStringLiteral("Refusé."));
    EXPECT_FALSE(capture.saving());
    EXPECT_EQ(capture.error(), QStringLiteral("Refusé."));
    // The ticks survive the failure, so the user can retry without choosing again.
    EXPECT_EQ(capture.selectedPlanIds(), (QList<std::int64_t>{5}));
}

// Both lists are sent even when empty, but the photos key is left out until there is one. Vitres
// has no photo, so it appears under items and not under photos.
TEST(CleaningRules, TheDashboardBodyHasIdsAndNamesAlwaysAndPhotosOnlyWhenAny)
{
    P4VCleaningCapture names({kSol, kVitres, kHotte});
    names.tap(kVitres);
    EXPECT_EQ(serialized(names.dashboardFields()), R"({"plan_ids":[],"items":["Vitres"]})");
    names.tap(kHotte);
    names.tap(kSol);
    names.setPhoto("Sol", QStringLiteral("U09M"));
    EXPECT_EQ(serialized(names.dashboardFields()), R"({"plan_ids":[3,5],"photos":{"Sol":"U09M"},"items":["Vitres"]})");
}

// A step holds names, photos and plan ids, in that order. A selection of one kind gives one step,
// a mixed one gives two.
TEST(CleaningRules, TheRegisterSendsPlanElementsAndOtherElementsApartEachWithItsPhotos)
{
    P4VCleaningCapture capture({kSol, kHotte, kVitres, kSolOutsidePlan});
    capture.tap(kVitres);
    EXPECT_EQ(capture.registerSteps(), (std::vector<P4VCleaningSaveStep>{{{"Vitres"}, {}, {}}})) << "names only: one call";
    // A second tap unticks Vitres, leaving the Hotte alone for the ids-only case.
    capture.tap(kVitres);
    capture.tap(kHotte);
    capture.setPhoto("Hotte", QStringLiteral("H"));
    EXPECT_EQ(capture.registerSteps(), (std::vector<P4VCleaningSaveStep>{{{}, {{"Hotte", "H"}}, {3}}})) << "ids only: one call";

    capture.tap(kVitres);
    capture.setPhoto("Vitres", QStringLiteral("V"));
    capture.tap(kSol);
    capture.tap(kSolOutsidePlan);
    capture.setPhoto("Sol", QStringLiteral("S"));
    const std::vector<P4VCleaningSaveStep> steps = capture.registerSteps();
    ASSERT_EQ(steps.size(), 2u);
    // The plan step comes first. Photos follow the names in each step: H goes with the first, V
    // with the second, and S with both, since a Sol is ticked in each.
    EXPECT_EQ(steps[0], (P4VCleaningSaveStep{{}, {{"Hotte", "H"}, {"Sol", "S"}}, {3, 5}}));
    EXPECT_EQ(steps[1], (P4VCleaningSaveStep{{"Vitres", "Sol"}, {{"Vitres", "V"}, {"Sol", "S"}}, {}}));

    // The plan elements went, the rest did not: they are unticked, a shared name keeps its photo.
    capture.saveFailed(QStringLiteral("Refusé."));
    // Meant for the moment when the first call has succeeded and the second has not: it unticks 3
    // and 5, so a retry does not send them again.
    capture.planElementsSaved();
    EXPECT_TRUE(capture.selectedPlanIds().isEmpty());
    EXPECT_EQ(capture.selectedNames(), (QStringList{"Vitres", "Sol"}));
    // No ticked element is called Hotte any more, so H goes; S stays because the Sol outside the
    // plan still needs it.
    EXPECT_EQ(capture.photoOf("Hotte"), std::nullopt);
    EXPECT_EQ(capture.photoOf("Sol"), QStringLiteral("S"));
    // What is left to send equals the second step from before.
    EXPECT_EQ(capture.registerSteps(), (std::vector<P4VCleaningSaveStep>{{{"Vitres", "Sol"}, {{"Vitres", "V"}, {"Sol", "S"}}, {}}}));
}

// Six items go in; the blank name and the "x" are dropped. Values are held by name, so rows that
// share a name share the value.
TEST(CleaningRules, ThePlanDraftKeepsOneValuePerNameAndOffersTheElementsOwnValue)
{
    const P4VCleaningPlanDraft draft = P4VCleaningPlanDraft::fromReply(parsed(R"({
        "items":[{"element":"Sol","frequency_minutes":1440,"frequency_label":"Tous les jours"},
                 {"element":"Hotte","frequency_label":"A définir"},
                 {"element":" "},"x",
                 {"element":"Sol","frequency_minutes":"240"},
                 {"element":"Four","frequency_minutes":90}],
        "frequency_options":[{"minutes":1440,"label":"Jour"},{"minutes":240,"label":"4 h"},7,{"minutes":1440,"label":"Tous les jours"}]})"));
    ASSERT_EQ(draft.elements().size(), 4u) << "both Sol rows, no blank";
    EXPECT_EQ(draft.options(), (std::vector<P4VCleaningFrequency>{{1440, "Tous les jours"}, {240, "4 h"}}))
        << "a repeated value keeps its first place and the last label";
    // The later row gives its minutes as the text "240", which is read as a number.
    EXPECT_EQ(draft.minutesOf("Sol"), 240) << "a later element of the same name overwrites";
    EXPECT_EQ(draft.minutesOf("Hotte"), 0);
    // The Hotte's value is 0, which is not among the options, so it is added at the end with the
    // label from its own row.
    EXPECT_EQ(draft.choicesFor(draft.elements()[1]),
              (std::vector<P4VCleaningFrequency>{{1440, "Tous les jours"}, {240, "4 h"}, {0, QString::fromUtf16(u"A définir")}}));
    EXPECT_EQ(draft.choicesFor(draft.elements()[0]).size(), 2u) << "240 is offered";
    EXPECT_EQ(draft.choicesFor(draft.elements()[3]).back(), (P4VCleaningFrequency{90, {}})) << "the element's own label, empty";
    // Sol keeps the place of its first row but has the value of its second.
    EXPECT_EQ(serialized(draft.minutesJson()), R"({"Sol":240,"Hotte":0,"Four":90})");

    // The copy takes the change, so the draft loaded above stays as it was.
    P4VCleaningPlanDraft changed = draft;
    changed.choose("Sol", 1440);
    EXPECT_EQ(serialized(changed.minutesJson()), R"({"Sol":1440,"Hotte":0,"Four":90})") << "one value for both rows";

    // Items and options of the wrong type count as empty, and the result is still a valid object.
    EXPECT_EQ(serialized(P4VCleaningPlanDraft::fromReply(parsed(R"({"items":{},"frequency_options":"x"})")).minutesJson()), "{}");
}

} // namespace
