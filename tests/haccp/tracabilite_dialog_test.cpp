// "Traçabilité" from a real shell against a fake server, the label photo taken with the fake
// camera: the upload and the reading, what they fill, their failures and time limits, the
// suppliers, the temperature warning, the save's checks and its exact form, and screenshots.
#include "haccp/tracabilite_test_support.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

#include "core/buttons.h"

namespace p4v::test {
namespace {

// Drives the dialog through its photo upload, label reading and entry save, with the tests
// deciding when each request gets its reply. The fixture parks the responder of every POST to
// these three paths in a queue, and answer() releases the oldest one. A test opens the dialog,
// answers the upload, then the reading, which is asked for with the reference the upload returned,
// and then saves. Running the stored opening task to its end follows the close, so notices are
// checked after it. The last class reuses all this for pictures in both themes.
class TracabiliteDialogTest : public TracabiliteFixture {
protected:
    void SetUp() override
    {
        TracabiliteFixture::SetUp();
        // The path is captured by value below because the handlers run long after this loop
        // variable is gone.
        for (const QString &path : {kPhotoUploadPath, kLabelReadingPath, kEntrySavePath}) {
            // The handler returns without replying, and the shared pointer in the queue keeps the
            // responder alive. The dialog therefore stays in its reading or saving state for as
            // long as a test needs to look at it.
            server.onDeferred("POST", path, [this, path](const RecordedRequest &, std::shared_ptr<Responder> r) {
                held[path].append(r);
            });
        }
    }

    // Waits for the request to arrive before replying, so a test may call it right after the
    // action that sends it. A failed ASSERT leaves only this helper: the failure is recorded, but
    // the calling test goes on.
    void answer(const QString &path, const FakeResponse &response)
    {
        ASSERT_TRUE(waitFor([&] { return !held.value(path).isEmpty(); })) << path.toStdString();
        // Taking the responder out means each request is answered once, and the next call for the
        // same path waits for a new request.
        held[path].takeFirst()->respond(response);
    }

    // Fills what the save needs and saves; the entry save's form.
    QByteArray saveWith(DashboardTracabiliteDialog *dialog)
    {
        // Only empty fields are filled, so whatever a test typed or the reading gave reaches the
        // form unchanged.
        if (dialog->productNameField()->text().isEmpty())
            type(dialog->productNameField(), QStringLiteral("Beurre doux"));
        if (dialog->lotField()->text().isEmpty())
            type(dialog->lotField(), QStringLiteral("B-77"));
        if (dialog->dlcField()->text().isEmpty())
            type(dialog->dlcField(), QStringLiteral("01/06/2026"));
        // Counted before the click because the server keeps earlier requests: with one save
        // already recorded, the wait below is for the second.
        const int before = int(server.requestsTo(kEntrySavePath).size());
        click(dialog->saveButton());
        // EXPECT, since the ASSERT macros return without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(server.waitForRequests(kEntrySavePath, before + 1));
        return server.requestsTo(kEntrySavePath).constLast().body;
    }

    // Requests still waiting for a reply, by path, oldest first.
    QMap<QString, QList<std::shared_ptr<Responder>>> held;
};

// Follows one entry from photo to closed dialog. The steps depend on each other: the reference
// from the upload goes into the reading request, and the fields it fills go into the saved form.
TEST_F(TracabiliteDialogTest, TheLabelIsUploadedReadAndFillsOnlyTheEmptyFields)
{
    // The upper-case extension is deliberate: the data address checked below must still say
    // image/png.
    DashboardTracabiliteDialog *dialog = openFromShell(labelPhoto(QStringLiteral("etiquette.PNG")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(camera.createdPresets.last(), engine::CameraResolutionPreset::veryHigh);
    // While reading: the photo under the scan line, no form, no button.
    EXPECT_TRUE(dialog->reading());
    EXPECT_TRUE(dialog->scanRunning());
    EXPECT_TRUE(dialog->scanPreview()->isVisible());
    EXPECT_FALSE(dialog->form()->isVisible());
    EXPECT_FALSE(dialog->footerShown());
    // Two samples 120 ms apart must differ, which a scan line that is shown but not animated would
    // fail.
    const double first = dialog->scanValue();
    QTest::qWait(120);
    EXPECT_NE(dialog->scanValue(), first) << "the line sweeps";

    // The upload carries the photo's own bytes as a PNG data address, "+" intact.
    ASSERT_TRUE(server.waitForRequests(kPhotoUploadPath, 1));
    const QString dataUrl = formField(server.requestsTo(kPhotoUploadPath).first().body, QStringLiteral("photo_camera_data"));
    const QString prefix = QStringLiteral("data:image/png;base64,");
    ASSERT_TRUE(dataUrl.startsWith(prefix)) << dataUrl.left(40).toStdString();
    // An unescaped "+" in a form body is read as a space, so the photo must produce at least one
    // for the byte comparison below to prove the escaping.
    EXPECT_TRUE(dataUrl.contains(u'+'));
    // By default fromBase64 skips characters outside its alphabet, so a "+" turned into a space
    // would show up here as different bytes.
    EXPECT_EQ(QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1()), photoBytes);

    // Something typed meanwhile stays.
    dialog->productNameField()->setText(QStringLiteral("Yaourt brebis"));
    // The spaces around the reference must be trimmed: " ref-41.png " becomes "ref-41.png" both in
    // the reading request and in photoReference().
    answer(kPhotoUploadPath, FakeResponse::json(R"({"ok":true,"photo":" ref-41.png "})"));
    ASSERT_TRUE(server.waitForRequests(kLabelReadingPath, 1));
    EXPECT_EQ(formField(server.requestsTo(kLabelReadingPath).first().body, QStringLiteral("photo")), QStringLiteral("ref-41.png"));
    EXPECT_EQ(dialog->photoReference(), QStringLiteral("ref-41.png")) << "kept before the reading answers";
    answer(kLabelReadingPath, FakeResponse::json(kReadingReply));
    ASSERT_TRUE(waitFor([&] { return !dialog->reading(); }));

    EXPECT_FALSE(dialog->scanRunning());
    EXPECT_TRUE(dialog->form()->isVisible());
    EXPECT_TRUE(dialog->footerShown());
    EXPECT_TRUE(dialog->message().isEmpty());
    // The name typed during the reading survives, while the four fields that were still empty take
    // their values from the reply.
    EXPECT_EQ(dialog->fields(), (P4VTracabiliteFields{QStringLiteral("Yaourt brebis"), QStringLiteral("L240915A"),
                                                      QStringLiteral("15/04/2026"), QStringLiteral("3.5"),
                                                      QStringLiteral("Laiterie du Val")}));
    EXPECT_EQ(dialog->productType(), QStringLiteral("sec")) << "the type is never read";
    // The filled supplier recomputes the suggestions.
    ASSERT_EQ(dialog->suggestionButtons().size(), 1);
    EXPECT_EQ(dialog->suggestionButtons().first()->text(), QStringLiteral("Laiterie du Val"));

    // "Produit frais" through the drop-down; 3.5 fits.
    click(dialog->typeDropdown()->field());
    QWidget *frais = nullptr;
    // The drop-down opens as a route above the dialog, and not at once, so the last route is
    // looked up again on each try. The row is recognised by its accessible name and must be
    // visible before it can be clicked.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *row : P4VDialogRoute::routesOf(shell.get()).last()->findChildren<QWidget *>())
            if (row->accessibleName() == QStringLiteral("Produit frais") && row->isVisible())
                frais = row;
        return frais != nullptr;
    }));
    click(frais);
    // The choice does not have to be in place when the click returns, hence the wait.
    ASSERT_TRUE(waitFor([&] { return dialog->productType() == QStringLiteral("frais"); }));
    EXPECT_FALSE(dialog->showsNonConformity());

    // Read before saving, because the form must carry this very value; it has minutes but no
    // seconds.
    const QString observedAt = dialog->observedAt();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}$")).match(observedAt).hasMatch());
    // Opening may already have loaded the dashboard, so only the difference after the save counts.
    const int dashboardsBefore = dashboardLoads;
    click(dialog->saveButton());
    ASSERT_TRUE(server.waitForRequests(kEntrySavePath, 1));
    const P4VForm sent{{QStringLiteral("photo"), QStringLiteral("ref-41.png")},
                       {QStringLiteral("nom_produit"), QStringLiteral("Yaourt brebis")},
                       {QStringLiteral("numero_lot"), QStringLiteral("L240915A")},
                       {QStringLiteral("dlc"), QStringLiteral("15/04/2026")},
                       {QStringLiteral("product_type"), QStringLiteral("frais")},
                       {QStringLiteral("temperature"), QStringLiteral("3.5")},
                       {QStringLiteral("fournisseur"), QStringLiteral("Laiterie du Val")},
                       {QStringLiteral("observed_at"), observedAt},
                       {QStringLiteral("entreprise"), QStringLiteral("4")}}; // added by the hygiene route
    // The whole encoded body is compared, so a missing or extra field, another order or a
    // different encoding all fail.
    EXPECT_EQ(server.requestsTo(kEntrySavePath).first().body.toStdString(), p4vEncodeForm(sent).toStdString());
    // The save is still unanswered here, which makes the busy state observable: the button spins
    // and has no tap handler.
    EXPECT_TRUE(dialog->saving());
    EXPECT_TRUE(dialog->saveButton()->isBusy());
    EXPECT_FALSE(dialog->saveButton()->hasOnTap());

    // A message made of spaces counts as none, so the notice falls back to the dialog's own text.
    answer(kEntrySavePath, FakeResponse::json(R"({"ok":true,"message":"  "})"));
    // The opening task ends once the dialog has closed, so the route, notice and dashboard checks
    // have to come after it.
    runTask(std::move(*opening));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty());
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Traçabilité enregistrée."));
    EXPECT_EQ(dashboardLoads, dashboardsBefore + 1) << "a silent dashboard refresh, before the close";
}

// Each row opens a fresh dialog, makes the upload or the reading fail, and expects the same
// message over empty fields. It then saves by hand to see which photo reference is sent.
TEST_F(TracabiliteDialogTest, EveryReadingFailureGivesOneMessageAndTheUploadedReferenceIsStillSent)
{
    using std::chrono::milliseconds;
    // Both limits are read before any row changes them, so a row that shortens one keeps the
    // ordinary value for the other.
    const milliseconds upload = p4vTracabiliteLimits().upload;
    const milliseconds reading = p4vTracabiliteLimits().reading;
    // The point of failure decides the reference: once the upload has given "ref-1.jpg", a failed
    // reading does not lose it, whereas a failed or blank upload leaves an empty photo field.
    const struct {
        const char *name;
        FakeResponse upload;
        std::optional<FakeResponse> reading; // none: never asked
        const char *reference;               // sent with the entry
        milliseconds uploadLimit;
        milliseconds readingLimit;
    } cases[] = {
        {"reading ok false", FakeResponse::json(R"({"ok":true,"photo":"ref-1.jpg"})"),
         FakeResponse::json(R"({"ok":false,"message":"Etiquette illisible"})"), "ref-1.jpg", upload, reading},
        {"reading ok \"0\"", FakeResponse::json(R"({"ok":true,"photo":"ref-2.jpg"})"),
         FakeResponse::json(R"({"ok":"0","data":{"nom":"X"}})"), "ref-2.jpg", upload, reading},
        {"empty reference", FakeResponse::json(R"({"ok":true,"photo":"  "})"), std::nullopt, "", upload, reading},
        {"upload refused", FakeResponse::json(R"({"ok":false,"message":"Photo trop lourde"})", 413), std::nullopt, "", upload,
         reading},
        {"reading past its limit", FakeResponse::json(R"({"ok":true,"photo":"ref-3.jpg"})"),
         [] {
             FakeResponse late = FakeResponse::json(kReadingReply);
             // The reply comes at 900 ms against a limit of 300 ms. Its content is valid, so only
             // the time limit can make this row fail.
             late.delayHeadMs = 900;
             return late;
         }(),
         "ref-3.jpg", upload, milliseconds(300)},
        {"upload past its limit",
         [] {
             FakeResponse late = FakeResponse::json(R"({"ok":true,"photo":"ref-4.jpg"})");
             // Same delay for the upload: "ref-4.jpg" arrives after the dialog has given up and
             // must not be sent with the entry.
             late.delayHeadMs = 900;
             return late;
         }(),
         std::nullopt, "", milliseconds(300), reading},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog opens, so that its requests run under this row's limits.
        TracabiliteLimitsScope limits(c.uploadLimit, c.readingLimit);
        // The server's record grows from row to row, so "no reading asked" means this count has
        // not moved.
        const int readings = int(server.requestsTo(kLabelReadingPath).size());
        DashboardTracabiliteDialog *dialog = openFromShell(labelPhoto());
        ASSERT_NE(dialog, nullptr);
        answer(kPhotoUploadPath, c.upload);
        // Without this test, answer() would wait for a reading request that never comes and fail
        // the row.
        if (c.reading)
            answer(kLabelReadingPath, *c.reading);
        ASSERT_TRUE(waitFor([&] { return !dialog->reading(); }, 3000));
        EXPECT_EQ(dialog->message(), DashboardTracabiliteDialog::readingFailedText());
        EXPECT_EQ(dialog->fields(), P4VTracabiliteFields{}) << "nothing filled";
        if (!c.reading) {
            QTest::qWait(1000); // a late upload answer changes nothing
            EXPECT_EQ(int(server.requestsTo(kLabelReadingPath).size()), readings) << "no reading without a reference";
            EXPECT_EQ(dialog->fields(), P4VTracabiliteFields{});
        } else {
            // One second outlasts the 900 ms delay, so the late reply has had time to arrive
            // before the fields are compared again.
            QTest::qWait(1000);
            EXPECT_EQ(dialog->fields(), P4VTracabiliteFields{}) << "a late reading fills nothing";
        }
        EXPECT_EQ(dialog->message(), DashboardTracabiliteDialog::readingFailedText());
        // Nothing was read, so the three required fields are typed here, as a user would do after
        // the failure.
        const QByteArray form = saveWith(dialog);
        EXPECT_EQ(formField(form, QStringLiteral("photo")), QString::fromUtf8(c.reference));
        EXPECT_TRUE(dialog->message().isEmpty()) << "a save attempt clears the message";
        answer(kEntrySavePath, FakeResponse::json(R"({"ok":true,"message":"Réception enregistrée."})"));
        // The dialog must be closed before the next row opens its own, since an opening while one
        // shows does nothing.
        runTask(std::move(*opening));
        // Unlike a blank message, a text from the server is shown as it is.
        EXPECT_EQ(noticeText(), QString::fromUtf16(u"Réception enregistrée."));
    }
}

// Separates two endings of the camera step: giving up the photo ends the opening without a dialog,
// while a camera that fails still leads to the form, to be filled by hand.
TEST_F(TracabiliteDialogTest, NoPhotoOpensNothingAndACameraFailureOpensAnEmptyFormSayingWhy)
{
    makeShell();
    // The task is kept in the fixture because it stays suspended while the camera dialog is open
    // and is run to its end only after the dismissal.
    opening.emplace(openDashboardTracabiliteModal(*shell));
    DesktopPhotoDialog *cameraDialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cameraDialog = topDialog<DesktopPhotoDialog>(shell.get())) != nullptr; }));
    P4VDialogRoute::of(cameraDialog)->dismissFromBarrier();
    runTask(std::move(*opening));
    EXPECT_TRUE(P4VDialogRoute::routesOf(shell.get()).isEmpty());
    // The dialog asks for the suppliers when it is built, so no such request means it never was.
    EXPECT_TRUE(server.requestsTo(kSuppliersPath).isEmpty()) << "no dialog was built";

    // This machine has no camera: the picker fails.
    DashboardTracabiliteDialog *dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->reading());
    EXPECT_EQ(dialog->message(), QString::fromUtf16(u"Impossible d’ouvrir la caméra. Vous pouvez remplir manuellement."));
    EXPECT_TRUE(dialog->form()->isVisible());
    EXPECT_EQ(dialog->scanPreview(), nullptr);
    // A second opening while this one shows does nothing.
    std::optional<QCoro::Task<>> second;
    second.emplace(openDashboardTracabiliteModal(*shell));
    // This task has to finish while the first dialog is still open; if it opened another, it would
    // wait for that one to close.
    runTask(std::move(*second));
    EXPECT_EQ(P4VDialogRoute::routesOf(shell.get()).size(), 1);
    closeDialog(dialog);
    // With no photo there is nothing to upload, even though the form was shown.
    EXPECT_TRUE(server.requestsTo(kPhotoUploadPath).isEmpty());
}

// The checks run in order, missing fields first and then the date, and no request leaves before
// both pass. The second half looks at a refusal by the server.
TEST_F(TracabiliteDialogTest, TheSaveChecksTheFieldsAndARefusalKeepsTheForm)
{
    DashboardTracabiliteDialog *dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);

    type(dialog->productNameField(), QStringLiteral("Beurre"));
    type(dialog->lotField(), QStringLiteral("B-1"));
    click(dialog->saveButton());
    EXPECT_EQ(dialog->message(), QStringLiteral("Nom, lot et DLC sont obligatoires."));
    // Three ways to fail: wrong separators, a year-first date with a one-digit month, which is not
    // converted, and a day that February does not have.
    for (const char *dlc : {"15-04-2026", "2026-4-15", "31/02/2026"}) {
        type(dialog->dlcField(), QString::fromUtf8(dlc));
        click(dialog->saveButton());
        EXPECT_EQ(dialog->message(), QStringLiteral("DLC invalide (format JJ/MM/AAAA).")) << dlc;
    }
    EXPECT_TRUE(server.requestsTo(kEntrySavePath).isEmpty());

    // A temperature holding no number goes empty; a lone minus warns of nothing.
    type(dialog->dlcField(), QStringLiteral("15/4/26"));
    type(dialog->temperatureField(), QStringLiteral("-"));
    EXPECT_FALSE(dialog->showsNonConformity());
    click(dialog->saveButton());
    ASSERT_TRUE(server.waitForRequests(kEntrySavePath, 1));
    const QByteArray form = server.requestsTo(kEntrySavePath).first().body;
    EXPECT_EQ(formField(form, QStringLiteral("dlc")), QStringLiteral("15/4/26"));
    // The raw body shows that the field is present with an empty value rather than left out.
    EXPECT_TRUE(form.contains("&temperature=&")) << form.toStdString();
    EXPECT_EQ(formField(form, QStringLiteral("photo")), QString());
    // The first save is still unanswered, so this click must be ignored. The short wait gives a
    // second request time to reach the server if one were sent.
    click(dialog->saveButton());
    QTest::qWait(50);
    EXPECT_EQ(server.requestsTo(kEntrySavePath).size(), 1) << "nothing while saving";

    answer(kEntrySavePath, FakeResponse::json(R"({"ok":false,"message":"Lot déjà enregistré."})", 409));
    ASSERT_TRUE(waitFor([&] { return !dialog->saving(); }));
    EXPECT_EQ(dialog->message(), QString::fromUtf16(u"Lot déjà enregistré."));
    EXPECT_EQ(dialog->fields().lot, QStringLiteral("B-1"));
    // The button works again after a refusal, so the user can correct the entry and retry.
    EXPECT_TRUE(dialog->saveButton()->hasOnTap());
    EXPECT_FALSE(dialog->saveButton()->isBusy());
    closeDialog(dialog);
    EXPECT_NE(noticeText(), QString::fromUtf16(u"Traçabilité enregistrée."));
}

TEST_F(TracabiliteDialogTest, SuppliersAreSuggestedWhileTypingAndATapPicksOne)
{
    // Set before opening, because the dialog loads the list then. Of the seven items the blank one
    // is dropped, hence the six expected below.
    server.onJson("GET", kSuppliersPath, R"({"ok":true,"items":["Fournil Nord","Primeurs","Fournil Sud","Le Fournil",
        "FOURNIL EST","Fournil Ouest"," "]})");
    DashboardTracabiliteDialog *dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->knownSuppliers().size() == 6; }));

    // Five names contain "four" in some case, but the list stops at four, so "Fournil Ouest" is
    // left out; the server's order is kept.
    typeText(dialog->supplierField(), QStringLiteral("four"));
    QStringList shown;
    for (QAbstractButton *line : dialog->suggestionButtons())
        shown << line->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Fournil Nord"), QStringLiteral("Fournil Sud"), QStringLiteral("Le Fournil"),
                                  QStringLiteral("FOURNIL EST")}));
    // The picked name would match itself, so the tap has to close the suggestions instead of
    // letting the new text compute them again.
    click(dialog->suggestionButtons().at(2));
    EXPECT_EQ(dialog->supplierField()->text(), QStringLiteral("Le Fournil"));
    EXPECT_TRUE(dialog->suggestions().isEmpty());
    EXPECT_TRUE(dialog->suggestionButtons().isEmpty());
    // The next change computes them again.
    typeText(dialog->supplierField(), QStringLiteral("x"));
    EXPECT_TRUE(dialog->suggestions().isEmpty());
    // The text had become "Le Fournilx", which matches nothing. Starting again from empty shows
    // that matching still works after a pick.
    dialog->supplierField()->clear();
    typeText(dialog->supplierField(), QStringLiteral("PRIM"));
    EXPECT_EQ(dialog->suggestions(), QStringList{QStringLiteral("Primeurs")});
    closeDialog(dialog);

    // The list cannot be had: no suggestions, nothing said.
    server.onJson("GET", kSuppliersPath, R"({"ok":false,"message":"Indisponible"})", 500);
    dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);
    // A failed load leaves no visible sign, so its end is read from the flag before typing.
    ASSERT_TRUE(waitFor([&] { return !dialog->loadingSuppliers(); }));
    typeText(dialog->supplierField(), QStringLiteral("four"));
    EXPECT_TRUE(dialog->suggestions().isEmpty());
    // The camera's message is still there: the supplier failure neither replaces nor clears it.
    EXPECT_EQ(dialog->message(), DashboardTracabiliteDialog::cameraFailedText());
    closeDialog(dialog);
}

TEST_F(TracabiliteDialogTest, TheTemperatureIsCleanedSignedAndComparedWithTheType)
{
    DashboardTracabiliteDialog *dialog = openWithoutCamera();
    ASSERT_NE(dialog, nullptr);
    QLineEdit *field = dialog->temperatureField();
    click(dialog->signButton());
    EXPECT_EQ(field->text(), QStringLiteral("-")) << "an empty field becomes a lone minus";
    EXPECT_FALSE(dialog->showsNonConformity());
    // Cleaning turns the comma into a point and drops the space and the unit, so "3,5 °C" becomes
    // "3.5".
    type(field, QStringLiteral("3,5 °C"));
    EXPECT_EQ(field->text(), QStringLiteral("3.5"));
    click(dialog->signButton());
    EXPECT_EQ(field->text(), QStringLiteral("-3.5"));
    // Position 4 is the end of "-3.5", so typing can go on after the sign is added.
    EXPECT_EQ(field->cursorPosition(), 4);

    // The range for frais runs from 0 to 4, so -3.5 is too cold. Changing the type alone must
    // bring up the warning, with no edit to the field.
    dialog->setProductType(QStringLiteral("frais"));
    EXPECT_TRUE(dialog->showsNonConformity());
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(dialog, DashboardTracabiliteDialog::nonConformText())->isVisible(); }));
    // 4 is the upper bound and still fits. The next keystrokes are added to it, giving 4.1, which
    // does not.
    type(field, QStringLiteral("4"));
    EXPECT_FALSE(dialog->showsNonConformity());
    typeText(field, QStringLiteral(".1"));
    EXPECT_TRUE(dialog->showsNonConformity()) << "the warning follows the typing";
    // sec has no range, so the same 4.1 stops warning.
    dialog->setProductType(QString());
    EXPECT_EQ(dialog->productType(), QStringLiteral("sec")) << "a missing choice gives sec";
    EXPECT_FALSE(dialog->showsNonConformity());
    closeDialog(dialog);
}

// The dialog is dismissed between the reading request and its reply, the moment when a late answer
// could reach a dialog that is already closed.
TEST_F(TracabiliteDialogTest, ClosingDuringTheReadingFillsNothingAndShowsNothing)
{
    DashboardTracabiliteDialog *dialog = openFromShell(labelPhoto());
    ASSERT_NE(dialog, nullptr);
    // The dialog may be destroyed at any point after the dismissal; the guarded pointer then
    // becomes null and the field check is skipped.
    QPointer<DashboardTracabiliteDialog> watched(dialog);
    answer(kPhotoUploadPath, FakeResponse::json(R"({"ok":true,"photo":"ref-9.jpg"})"));
    ASSERT_TRUE(server.waitForRequests(kLabelReadingPath, 1));
    P4VDialogRoute::of(dialog)->dismissFromBarrier();
    answer(kLabelReadingPath, FakeResponse::json(kReadingReply));
    if (watched)
        EXPECT_EQ(watched->fields(), P4VTracabiliteFields{});
    runTask(std::move(*opening));
    // Leaves a moment for a notice that should not come.
    QTest::qWait(50);
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_TRUE(server.requestsTo(kEntrySavePath).isEmpty());
}

class TracabiliteDialogScreens : public TracabiliteDialogTest, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    // The theme is part of the name so that the two runs do not overwrite each other, as in
    // "haccp-tracabilite-reading-dark".
    QString name(const char *what) const
    {
        return QStringLiteral("haccp-tracabilite-%1-%2").arg(QLatin1String(what), GetParam() == P4VBrightness::dark ? "dark" : "light");
    }
};

TEST_P(TracabiliteDialogScreens, ReadingAndForm)
{
    // The theme is chosen before the shell is opened, so everything is drawn with it from the
    // start.
    p4vThemeController().setBrightness(GetParam());
    const QImage label = labelPicture();
    const QString photo = folder.filePath(QStringLiteral("yaourt.png"));
    ASSERT_TRUE(label.save(photo));
    DashboardTracabiliteDialog *dialog = openFromShell(photo);
    ASSERT_NE(dialog, nullptr);
    // The upload is held unanswered, so the scan is still running when the picture is taken.
    QTest::qWait(600);
    // Only a non-empty result is required; the picture is not compared with a stored one.
    EXPECT_FALSE(saveScreenshot(shell.get(), name("reading")).isEmpty());

    answer(kPhotoUploadPath, FakeResponse::json(R"({"ok":true,"photo":"ref.png"})"));
    answer(kLabelReadingPath, FakeResponse::json(kReadingReply));
    ASSERT_TRUE(waitFor([&] { return !dialog->reading(); }));
    // The values are picked to show as much as possible in one picture: 6.5 is above the limit for
    // frais, "la" calls up suppliers, and 31 February makes the save stop with its message, so no
    // request needs an answer.
    dialog->setProductType(QStringLiteral("frais"));
    type(dialog->temperatureField(), QStringLiteral("6.5"));
    type(dialog->supplierField(), QStringLiteral("la"));
    type(dialog->dlcField(), QStringLiteral("31/02/2026"));
    click(dialog->saveButton());
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenshot(shell.get(), name("form")).isEmpty());
    closeDialog(dialog);
}

INSTANTIATE_TEST_SUITE_P(Themes, TracabiliteDialogScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

} // namespace
} // namespace p4v::test
