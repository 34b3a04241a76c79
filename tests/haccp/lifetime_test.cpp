// Owners that go while an await is pending: the register page during its load, the shell during
// the due request and during a save, the photo field during a capture, the traceability capture
// during its reading and its save, the shell during a label print.
#include "haccp/tracabilite_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include "core/buttons.h"
#include "desktop/desktop_photo_dialog.h"
#include "haccp/haccp_label_print.h"
#include "haccp/hygiene_photo_field.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp/temperatures_tab.h"

namespace p4v::test {
namespace {

// Each test destroys an owner while a request is held, then lets the reply arrive. Most of what is
// tested is that the awaiting routine still ends and touches nothing that is gone, so several
// tests have few expectations or none.
class HaccpLifetime : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        server.onDeferred("POST", "/dashboard_hygiene.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> r) { actions << r; });
        server.onDeferred("GET", kTemperaturesListPath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) {
            lists << r;
        });
    }

    // Replies are held in separate queues for the dashboard actions and the register lists. Taking
    // the first one empties the queue again, so a later size of 1 means a new request.
    QList<std::shared_ptr<Responder>> actions;
    QList<std::shared_ptr<Responder>> lists;
};

TEST_F(HaccpLifetime, TheRegisterPageGoesWhileItsLoadAndAHeldReloadWait)
{
    auto *tab = new TemperaturesTab({client, QStringLiteral("2024-05-03 04:00:00"), QStringLiteral("2024-05-03 00:00:00")}, {});
    show(tab);
    ASSERT_TRUE(waitFor([&] { return lists.size() == 1; }));
    // The first load is still waiting, so this change of period cannot load at once. It leaves a
    // reload on hold, and the refresh below adds an awaiting caller on top.
    tab->setInputs({client, QStringLiteral("2024-04-01 04:00:00"), QStringLiteral("2024-04-02 00:00:00")});
    std::optional<QCoro::Task<>> pull;
    pull.emplace(tab->refresh());
    // The tab goes with the window that shows it, while both the load and the refresh are
    // suspended. The reply on the next line therefore resumes code whose page no longer exists.
    window.reset();
    lists.takeFirst()->respond(FakeResponse::json(temperaturesReply({readingJson(1, "A", "1 °C", "ok")})));
    // The refresh must come to its end although its page is gone; a task that never resumed would
    // hang its caller.
    runTask(std::move(*pull));
    QTest::qWait(50);
    EXPECT_TRUE(lists.isEmpty()) << "no held reload for a page that is gone";
}

TEST_F(HaccpLifetime, TheShellGoesWhileTheDueRequestWaits)
{
    makeShell();
    std::optional<QCoro::Task<>> opening;
    opening.emplace(openDashboardTemperatureModal(*shell, QString()));
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    // The dialog has not been opened yet, as it needs the list of due items first. The reply below
    // has an item in it, so the routine has a reason to go on and must notice that the shell is
    // gone.
    shell.reset();
    actions.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"items":[{"id":1}]})"));
    runTask(std::move(*opening));
}

TEST_F(HaccpLifetime, TheShellAndTheDialogGoWhileTheSaveWaits)
{
    makeShell();
    std::optional<QCoro::Task<>> opening;
    opening.emplace(openDashboardTemperatureModal(*shell, QString()));
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    actions.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"items":[{"id":1,"nom_appareil":"A"}]})"));
    TemperatureReadingDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<TemperatureReadingDialog>(shell.get())) != nullptr; }));
    // The field is looked up by the item's id, 1 in the reply above. A value is entered so that
    // saving has something to send.
    typeText(dialog->temperatureField(1), QStringLiteral("3"));
    dialog->save();
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    shell.reset();
    // The opening routine is run to its end before the save is answered, so it may not depend on
    // that reply. The late reply then arrives with neither dialog nor shell left.
    runTask(std::move(*opening));
    actions.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"message":"ok"})"));
    QTest::qWait(50);
}

TEST_F(HaccpLifetime, ThePhotoFieldGoesWhileTheCameraIsOpen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    camera.pictureFile = path;
    int changes = 0;
    HygienePhotoField::Options options;
    options.compact = true;
    options.plugins = &registry;
    // The callback writes to a local of the test by reference, so the counter must be declared
    // before the field and outlive the capture.
    options.onChanged = [&](std::optional<QString>) { ++changes; };
    auto *holder = new QWidget();
    auto *field = new HygienePhotoField(options, holder);
    show(holder);
    std::optional<QCoro::Task<>> capture;
    capture.emplace(field->takePhoto());
    DesktopPhotoDialog *dialog = nullptr;
    // The capture button is of use only once the camera delivers a picture, so the wait asks for a
    // preview size as well as for the dialog.
    ASSERT_TRUE(waitFor([&] {
        dialog = topDialog<DesktopPhotoDialog>(window.get());
        return dialog && dialog->previewSize().has_value();
    }));
    // Only the field is deleted. The camera dialog stands on the window and stays usable, so the
    // picture is really taken and the capture resumes without its field.
    delete field;
    click(dialog->captureButton());
    runTask(std::move(*capture));
    EXPECT_EQ(changes, 0);
}

class TracabiliteLifetime : public TracabiliteFixture {
protected:
    void SetUp() override
    {
        TracabiliteFixture::SetUp();
        // One queue serves three endpoints, so a test that waits for a size of 1 relies on its own
        // steps causing just one of these requests.
        for (const QString &path : {kPhotoUploadPath, kEntrySavePath, QStringLiteral("/hygiene_label_print.php")})
            server.onDeferred("POST", path, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { held << r; });
        server.onDeferred("GET", kSuppliersPath, [this](const RecordedRequest &, std::shared_ptr<Responder> r) { suppliers << r; });
    }

    // Closes the dialog and waits until it is deleted.
    static void closeAndForget(DashboardTracabiliteDialog *dialog)
    {
        // A QPointer turns null when its object is destroyed, which is later than the route
        // closing. Waiting for that makes sure the replies that follow meet a deleted dialog and
        // not one about to go.
        QPointer<DashboardTracabiliteDialog> watched(dialog);
        P4VDialogRoute::of(dialog)->dismissFromBarrier();
        EXPECT_TRUE(waitFor([&] { return watched.isNull(); }));
    }

    QList<std::shared_ptr<Responder>> held;
    QList<std::shared_ptr<Responder>> suppliers;
};

TEST_F(TracabiliteLifetime, TheCaptureGoesWhileItsUploadAndItsSuppliersWait)
{
    DashboardTracabiliteDialog *dialog = openFromShell(labelPhoto());
    ASSERT_NE(dialog, nullptr);
    // The photo upload and the supplier list run side by side, and both must be pending before the
    // dialog is closed for the two late replies to mean anything.
    ASSERT_TRUE(waitFor([&] { return held.size() == 1 && suppliers.size() == 1; }));
    closeAndForget(dialog);
    runTask(std::move(*opening));
    held.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"photo":"ref.jpg"})"));
    suppliers.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"items":["Metro"]})"));
    QTest::qWait(100);
    EXPECT_TRUE(server.requestsTo(kLabelReadingPath).isEmpty()) << "no reading for a dialog that is gone";
}

TEST_F(TracabiliteLifetime, TheCaptureAndTheShellGoWhileTheSaveWaits)
{
    DashboardTracabiliteDialog *dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);
    dialog->productNameField()->setText(QStringLiteral("Beurre"));
    dialog->lotField()->setText(QStringLiteral("B-1"));
    dialog->dlcField()->setText(QStringLiteral("01/06/2026"));
    std::optional<QCoro::Task<>> saving;
    // Saving is a task of its own beside the opening one. When the shell goes, the opening task
    // ends first; the save can finish only after its reply, so the two are run out in that order.
    saving.emplace(dialog->save());
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    shell.reset();
    runTask(std::move(*opening));
    held.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"message":"ok"})"));
    runTask(std::move(*saving));
    QTest::qWait(50);
}

TEST_F(TracabiliteLifetime, TheShellGoesWhileALabelPrints)
{
    makeShell();
    std::optional<QCoro::Task<>> preview;
    preview.emplace(openDlcLabelPrintModal(*shell, boost::json::object{{"type", "x"}}));
    HaccpLabelPrintDialog *dialog = topDialog<HaccpLabelPrintDialog>(shell.get());
    ASSERT_NE(dialog, nullptr);
    click(dialog->printButton());
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    shell.reset();
    runTask(std::move(*preview));
    held.takeFirst()->respond(FakeResponse::json(R"({"ok":false,"message":"Erreur"})", 500));
    QTest::qWait(50);
    // With the shell present, a reply like this brings up the print error notice. Once it is gone,
    // the failure must pass without one.
    EXPECT_TRUE(noticeText().isEmpty());
}

} // namespace
} // namespace p4v::test
