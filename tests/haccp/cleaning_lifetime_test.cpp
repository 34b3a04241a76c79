// Owners of the cleaning and oil dialogs that go while an await is pending: the register during
// the plan's load and during the manual entry's save, the shell during the due list, the oil
// change's save and the dashboard capture's save.
#include "haccp/haccp_test_support.h"

#include "haccp/cleaning_capture_dialog.h"
#include "haccp/cleaning_plan_dialog.h"
#include "haccp/cleaning_tab.h"
#include "haccp/oil_change_dialog.h"

namespace p4v::test {
namespace {

const QString kPlanPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_plan.php");
const QString kSavePath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_save.php");
const QString kListPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_cleaning_list.php");
// One reply for two readers of the same path: due fills the manual entry and items the plan
// settings. Either request can take it, so the tests need not know which one is first in the
// queue.
const QByteArray kDue = R"({"ok":true,"due":{"items":[{"plan_id":3,"element":"Sol"},{"plan_id":0,"element":"Vitres"}]},
                            "items":[{"element":"Sol","frequency_minutes":240}]})";

// Destroys the owner of a dialog while a reply is outstanding, then delivers the reply and runs
// the opener to its end. A continuation that still touched the destroyed widgets would fail here,
// most visibly under a memory checker.
class CleaningLifetime : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        server.onDeferred("POST", "/dashboard_hygiene.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onDeferred("*", kPlanPath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onDeferred("POST", kSavePath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onJson("GET", kListPath, R"({"ok":true,"items":[]})");
    }

    HygieneCleaningTab *openRegister()
    {
        auto *tab = new HygieneCleaningTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")},
                                           registry);
        show(tab);
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Answers the oldest held request whatever its path, so the tests wait for an exact count
    // where more than one could be queued.
    void answerNext(const QByteArray &body)
    {
        ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
        held.takeFirst()->respond(FakeResponse::json(body));
    }

    // Shared responders stay usable after the widget that sent the request is gone, which is what
    // allows a late answer.
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(CleaningLifetime, TheRegisterGoesWhileThePlanLoads)
{
    HygieneCleaningTab *tab = openRegister();
    std::optional<QCoro::Task<>> settings;
    settings.emplace(tab->openSettingsModal());
    std::optional<QCoro::Task<>> entry;
    entry.emplace(tab->openAddModal());
    // Both openers must be suspended on their load before the window goes, or one of them would
    // not be tested at that point.
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    window.reset();
    answerNext(kDue);
    answerNext(kDue);
    runTask(std::move(*settings));
    runTask(std::move(*entry));
}

TEST_F(CleaningLifetime, TheRegisterGoesWhileTheManualEntryAndThePlanSave)
{
    HygieneCleaningTab *tab = openRegister();
    std::optional<QCoro::Task<>> entry;
    entry.emplace(tab->openAddModal());
    answerNext(kDue);
    CleaningCaptureDialog *capture = nullptr;
    ASSERT_TRUE(waitFor([&] { return (capture = topDialog<CleaningCaptureDialog>(window.get())) != nullptr; }));
    // "Sol" has a plan id and "Vitres" none, so this selection would need two save calls.
    capture->tiles()[0]->click();
    capture->tiles()[1]->click();
    capture->save();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    // Destroying the window takes the register and its dialog along. The opener is then run to its
    // end before the save is answered: it must finish because the dialog is gone, not because a
    // reply came.
    window.reset();
    runTask(std::move(*entry));
    answerNext(R"({"ok":true})");
    // Leaves time for the late reply to be handled and for a second call to show up in held.
    QTest::qWait(50);
    EXPECT_TRUE(held.isEmpty()) << "no second call for a register that is gone";

    tab = openRegister();
    std::optional<QCoro::Task<>> settings;
    settings.emplace(tab->openSettingsModal());
    answerNext(kDue);
    CleaningPlanSettingsDialog *plan = nullptr;
    ASSERT_TRUE(waitFor([&] { return (plan = topDialog<CleaningPlanSettingsDialog>(window.get())) != nullptr; }));
    plan->save();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    window.reset();
    runTask(std::move(*settings));
    answerNext(R"({"ok":true})");
    QTest::qWait(50);
}

TEST_F(CleaningLifetime, TheShellGoesWhileTheDueListTheCaptureSaveAndTheOilSaveWait)
{
    makeShell();
    std::optional<QCoro::Task<>> opening;
    opening.emplace(openDashboardCleaningModal(*shell));
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    // The first of three stages: here no dialog exists yet, and the due list arrives for a shell
    // that is gone.
    shell.reset();
    answerNext(kDue);
    runTask(std::move(*opening));

    makeShell();
    opening.emplace(openDashboardCleaningModal(*shell));
    answerNext(kDue);
    CleaningCaptureDialog *capture = nullptr;
    ASSERT_TRUE(waitFor([&] { return (capture = topDialog<CleaningCaptureDialog>(shell.get())) != nullptr; }));
    capture->tiles()[0]->click();
    capture->save();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    // The capture is open and its save is waiting. As in the register's case, the opener ends
    // before the reply arrives.
    shell.reset();
    runTask(std::move(*opening));
    answerNext(R"({"ok":true})");
    QTest::qWait(50);

    makeShell();
    opening.emplace(openDashboardOilChangeModal(*shell));
    // The oil dialog appears without any request being answered first, so the next held one is its
    // save.
    OilChangeDialog *oil = nullptr;
    ASSERT_TRUE(waitFor([&] { return (oil = topDialog<OilChangeDialog>(shell.get())) != nullptr; }));
    oil->confirm();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    shell.reset();
    runTask(std::move(*opening));
    // A refusal this time, so the error path also runs with no dialog left to show the message in.
    answerNext(R"({"ok":false,"message":"x"})");
    QTest::qWait(50);
}

} // namespace
} // namespace p4v::test
