// The cleaning and oil roads against the sandbox: the kitchen employee opens "Plan de nettoyage",
// records two cleaned elements from "nouvelle saisie" (a plan element with a photo from the
// camera, an element outside the plan) and finds both in the register; then records an oil change
// from "Gestion des huiles" and finds it listed.
#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

class HaccpCleaningEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        camera.pictureFile = QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data/media/images/hygiene/nettoyage-plan-de-travail.png");
        plugins.camera = &camera;
    }

    FakeCamera camera;
};

TEST_F(HaccpCleaningEndToEnd, TwoCleanedElementsOneWithAPhotoThenAnOilChangeAreListed)
{
    ASSERT_TRUE(startApp());
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    QWidget *shell = shown("HomeShell");

    openMenuEntry(shell, QString::fromUtf16(u"Hygiène"), QStringLiteral("Plan de nettoyage"));
    ASSERT_TRUE(waitForShown("HygieneCleaningTab")) << "the cleaning register did not show";
    QWidget *tab = shown("HygieneCleaningTab");
    ASSERT_TRUE(waitFor([&] { return !tab->property("loading").toBool() && !tab->property("busy").toBool(); }, 5000));
    // Between midnight and the service start, yesterday's fixtures belong to the business day.
    const int before = int(registerRows(tab).size());

    QWidget *newEntry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (newEntry = control(tab, QStringLiteral("nouvelle saisie"))) != nullptr; }));
    click(newEntry);
    ASSERT_TRUE(waitForShown("CleaningCaptureDialog")) << "the cleaning dialog did not open";
    QWidget *dialog = shown("CleaningCaptureDialog");
    // A plan element never cleaned in the fixtures, and an element outside the plan: both always due.
    QWidget *planTile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (planTile = control(dialog, QStringLiteral("Chambre froide positive"))) != nullptr; }));
    QWidget *otherTile = control(dialog, QStringLiteral("Vitres de la salle"));
    ASSERT_NE(otherTile, nullptr);
    click(planTile);
    click(otherTile);

    QWidget *photoButton = nullptr;
    ASSERT_TRUE(waitFor([&] {
        photoButton = planTile->findChild<QWidget *>(QStringLiteral("hygienePhotoTapTarget"));
        return photoButton && photoButton->isVisible();
    }));
    click(photoButton);
    ASSERT_TRUE(waitForShown("DesktopPhotoDialog")) << "the camera did not open";
    QWidget *capture = nullptr;
    // The capture button takes taps (its hand cursor) once the preview runs.
    ASSERT_TRUE(waitFor([&] {
        capture = control(shown("DesktopPhotoDialog"), QStringLiteral("Prendre la photo"));
        return capture && capture->cursor().shape() == Qt::PointingHandCursor;
    }, 5000));
    click(capture);
    ASSERT_TRUE(waitFor([&] {
        QWidget *badge = planTile->findChild<QWidget *>(QStringLiteral("hygienePhotoBadge"));
        return shown("DesktopPhotoDialog") == nullptr && badge && badge->isVisible();
    }, 5000)) << "the photo did not reach the tile";

    QWidget *save = control(dialog, QStringLiteral("Enregistrer"));
    ASSERT_NE(save, nullptr);
    click(save);
    ASSERT_TRUE(waitFor([&] { return shown("CleaningCaptureDialog") == nullptr; }, 5000)) << "the dialog stayed open";
    ASSERT_TRUE(waitFor([&] { return registerRows(tab).size() == before + 2; }, 5000)) << "the cleanings are not listed";
    const QStringList rows = registerRows(tab).mid(0, 2);
    const QString withPhoto = rows.filter(QStringLiteral("Chambre froide positive | ")).value(0);
    EXPECT_TRUE(withPhoto.endsWith(QStringLiteral("| Voir la photo"))) << withPhoto.toStdString();
    EXPECT_TRUE(withPhoto.contains(QString::fromUtf16(u"| Inès G. |"))) << withPhoto.toStdString();
    const QString without = rows.filter(QStringLiteral("Vitres de la salle | ")).value(0);
    EXPECT_TRUE(without.endsWith(QStringLiteral("| "))) << without.toStdString();
    QTest::qWait(300); // the dialog's closing fade
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_cleaning_listed"));

    openMenuEntry(shell, QString::fromUtf16(u"Hygiène"), QStringLiteral("Gestion huiles"));
    ASSERT_TRUE(waitForShown("HygieneOilsTab")) << "the oils register did not show";
    QWidget *oils = shown("HygieneOilsTab");
    ASSERT_TRUE(waitFor([&] { return !oils->property("loading").toBool() && !oils->property("busy").toBool(); }, 5000));
    const int oilsBefore = int(registerRows(oils).size());
    QWidget *add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = control(oils, QStringLiteral("ajouter"))) != nullptr; }));
    click(add);
    ASSERT_TRUE(waitForShown("OilChangeDialog")) << "the oil change dialog did not open";
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = control(shown("OilChangeDialog"), QStringLiteral("Confirmer"))) != nullptr; }));
    click(confirm);
    ASSERT_TRUE(waitFor([&] { return shown("OilChangeDialog") == nullptr; }, 5000)) << "the dialog stayed open";
    ASSERT_TRUE(waitFor([&] { return registerRows(oils).size() == oilsBefore + 1; }, 5000)) << "the oil change is not listed";
    EXPECT_TRUE(registerRows(oils).first().startsWith(QString::fromUtf16(u"Friteuse cuisine | Changement d'huile | Inès G. |")))
        << registerRows(oils).first().toStdString();
    QTest::qWait(300);
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_oil_listed"));
}

} // namespace
} // namespace p4v::test
