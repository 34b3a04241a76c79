// The traceability road against the sandbox: the kitchen employee opens "Traçabilité", photographs
// a label with the camera, finds the fields read from it, chooses "Produit frais", saves, and
// finds the reception in the register with its photo.
#include "e2e/e2e_fixture.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

namespace p4v::test {
namespace {

// Takes one reception from a label drawn on the spot to a row of the register, working through the
// visible widgets. The drawing is saved as the file the fake camera holds, and that camera is
// plugged in before the app starts. The number of rows counted before the capture is what the list
// is measured against after the save. Each step waits for the widget or property the next one
// relies on, so the waits must keep their order as much as the clicks.
TEST_F(EndToEndTest, TheKitchenPhotographsALabelAndTheReceptionIsListed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage label(480, 320, QImage::Format_RGB32);
    label.fill(QColor(0xFD, 0xFB, 0xF2));
    {
        // The inner scope ends the painter, so the drawing is finished before the image is saved.
        QPainter painter(&label);
        painter.drawText(label.rect(), Qt::AlignCenter, QStringLiteral("YAOURT NATURE\nLOT L240915A\nDLC 15/04/2027"));
    }
    const QString photo = folder.filePath(QStringLiteral("etiquette.png"));
    ASSERT_TRUE(label.save(photo));
    FakeCamera camera;
    camera.pictureFile = photo;
    plugins.camera = &camera;

    ASSERT_TRUE(startApp());
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    openMenuEntry(shown("HomeShell"), QString::fromUtf16(u"Hygiène"), QString::fromUtf16(u"Traçabilité"));

    ASSERT_TRUE(waitForShown("TracabiliteTab")) << "the traceability page did not show";
    QWidget *tab = shown("TracabiliteTab");
    // Rows counted while the list still loads would make the later comparison with one row more
    // meaningless.
    ASSERT_TRUE(waitFor([&] { return !tab->property("loading").toBool(); }, 5000));
    // Near midnight the fixtures' receptions of yesterday morning still belong to this business day.
    const qsizetype before = registerRows(tab).size();

    QWidget *capture = nullptr;
    ASSERT_TRUE(waitFor([&] { return (capture = control(tab, QStringLiteral("prendre une photo"))) != nullptr; }));
    click(capture);
    ASSERT_TRUE(waitForShown("DesktopPhotoDialog")) << "the camera did not open";
    // The capture takes once the camera shows its picture.
    bool captured = false;
    // A click before the picture is there opens nothing, so it is repeated up to ten times with a
    // wait of 500 ms each, about 5 s in all. The button is looked up on each pass because the
    // camera dialog may be gone by then.
    for (int attempt = 0; attempt < 10 && !captured; ++attempt) {
        if (QWidget *take = control(shown("DesktopPhotoDialog"), QStringLiteral("Prendre la photo")))
            click(take);
        captured = waitFor([&] { return shown("DashboardTracabiliteDialog") != nullptr; }, 500);
    }
    ASSERT_TRUE(captured) << "the capture dialog did not open";
    QWidget *dialog = shown("DashboardTracabiliteDialog");
    ASSERT_TRUE(waitFor([&] { return !dialog->property("reading").toBool(); }, 10000)) << "the label was not read";
    EXPECT_TRUE(dialog->property("message").toString().isEmpty()) << dialog->property("message").toString().toStdString();
    const auto field = [&](const char *hint) { return qobject_cast<QLineEdit *>(control(dialog, QString::fromUtf8(hint))); };
    ASSERT_NE(field("Ex: YAOURT NATURE"), nullptr);
    EXPECT_EQ(field("Ex: YAOURT NATURE")->text(), QStringLiteral("YAOURT NATURE"));
    EXPECT_EQ(field("Ex: L240915A")->text(), QStringLiteral("L240915A"));
    EXPECT_EQ(field("Ex: 15/04/2026")->text(), QStringLiteral("15/04/2027"));
    // Neither the temperature nor the supplier is drawn on the label, so these two values do not
    // stem from its text. The field holds 3.5 with a point, while the register row shows 3,5 with
    // a comma.
    EXPECT_EQ(field("-10.0")->text(), QStringLiteral("3.5"));
    EXPECT_EQ(field("Ex: Metro")->text(), QStringLiteral("Laiterie du Val"));

    // "Produit frais" from the type's picker.
    QWidget *type = control(dialog, QStringLiteral("Produit sec"));
    ASSERT_NE(type, nullptr);
    click(type);
    QWidget *frais = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The search covers the whole view, so it finds the picker's row wherever the picker is
        // parented; the dialog's own type control is ruled out.
        for (QWidget *row : view->findChildren<QWidget *>())
            if (row->isVisible() && row->accessibleName() == QStringLiteral("Produit frais") && row != type)
                frais = row;
        return frais != nullptr;
    }));
    click(frais);
    ASSERT_TRUE(waitFor([&] { return control(dialog, QStringLiteral("Produit frais")) != nullptr; }));

    QWidget *save = control(dialog, QStringLiteral("Enregistrer"));
    ASSERT_NE(save, nullptr);
    click(save);
    ASSERT_TRUE(waitFor([&] { return shown("DashboardTracabiliteDialog") == nullptr; }, 5000)) << "the dialog stayed open";
    ASSERT_TRUE(waitFor([&] { return registerRows(tab).size() == before + 1; }, 5000)) << "the reception is not listed";
    const QString row = registerRows(tab).first(); // newest first
    // The start and the end are compared separately, which leaves whatever stands between the
    // supplier and OK unchecked.
    EXPECT_TRUE(row.startsWith(QString::fromUtf16(
        u"YAOURT NATURE | L240915A • 15/04/2027 | Inès G. | 3,5 °C | Laiterie du Val |")))
        << row.toStdString();
    EXPECT_TRUE(row.endsWith(QStringLiteral("| OK | Voir la photo"))) << row.toStdString();
    waitFor([&] { return shown("P4VDialogRoute") == nullptr; }, 2000); // the closing fade
    QTest::qWait(300); // the page lays out its new row
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_tracabilite_listed"));
}

} // namespace
} // namespace p4v::test
