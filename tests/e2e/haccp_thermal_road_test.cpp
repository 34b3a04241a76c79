// The thermal road against the sandbox: the kitchen employee opens "Réchauffement", records a
// reheating from "nouvelle saisie", prints the label the save answers with ("Étiquette HACCP" →
// "Imprimer l'étiquette", printed by the establishment's agent) and finds the process listed.
#include "e2e/e2e_fixture.h"

#include <QLineEdit>

namespace p4v::test {
namespace {

// Records a reheating, then follows the two results of one save: the label preview that opens by
// itself, and the new row in the register behind it. The row count is taken before the capture,
// because the register may already hold processes. The label is printed first and the register
// read afterwards, through the tab pointer kept from the start.
TEST_F(EndToEndTest, AReheatingIsRecordedItsLabelPrintedAndItIsListed)
{
    ASSERT_TRUE(startApp());
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    openMenuEntry(shown("HomeShell"), QString::fromUtf16(u"Hygiène"), QString::fromUtf16(u"Réchauffement"));
    ASSERT_TRUE(waitForShown("ThermalHygieneTab")) << "the reheating register did not show";
    QWidget *tab = shown("ThermalHygieneTab");
    // Counting during a load would give too low a start value and spoil the "one more" check at
    // the end.
    ASSERT_TRUE(waitFor([&] { return !tab->property("loading").toBool() && !tab->property("busy").toBool(); }, 5000));
    const qsizetype before = registerRows(tab).size();

    QWidget *newEntry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (newEntry = control(tab, QStringLiteral("nouvelle saisie"))) != nullptr; }));
    click(newEntry);
    ASSERT_TRUE(waitForShown("ThermalCaptureDialog")) << "the capture did not open";
    QWidget *dialog = shown("ThermalCaptureDialog");
    // Searches again on each call and keeps the visible inputs with exactly this hint. The index
    // separates inputs that share a hint, and value() gives null when there are too few.
    const auto field = [&](const QString &hint, int index = 0) {
        QList<QLineEdit *> found;
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            if (edit->isVisible() && edit->placeholderText() == hint)
                found << edit;
        return found.value(index);
    };
    ASSERT_NE(field(QStringLiteral("Ex: Sauce tomate")), nullptr);
    typeText(field(QStringLiteral("Ex: Sauce tomate")), QStringLiteral("Blanquette"));
    // Both times have the hint HH:MM: index 0 is the start, index 1 the end. Only digits are typed
    // and the field adds the colon, so "1145" reads "11:45".
    typeText(field(QStringLiteral("HH:MM"), 0), QStringLiteral("1100"));
    typeText(field(QStringLiteral("HH:MM"), 1), QStringLiteral("1145"));
    typeText(field(QStringLiteral("Ex: 12.0")), QStringLiteral("4"));
    typeText(field(QStringLiteral("Ex: 68.0")), QStringLiteral("75"));
    EXPECT_EQ(field(QStringLiteral("HH:MM"), 1)->text(), QStringLiteral("11:45"));
    click(control(dialog, QStringLiteral("Enregistrer")));

    ASSERT_TRUE(waitForShown("HaccpLabelPrintDialog", 5000)) << "the label preview did not open";
    QWidget *preview = shown("HaccpLabelPrintDialog");
    EXPECT_TRUE(labelShown(preview, QString::fromUtf16(u"Étiquette HACCP")));
    QTest::qWait(300);
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_thermal_label"));
    click(control(preview, QStringLiteral("Imprimer l'étiquette")));
    // Not fatal, so the register is still checked when the print message does not come.
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Ticket imprimé")); }, 5000));

    ASSERT_TRUE(waitFor([&] { return registerRows(tab).size() == before + 1; }, 5000)) << "the reheating is not listed";
    const QString row = registerRows(tab).first();
    // The duration is worked out from the two times: 11:00 to 11:45 gives 45 min. The temperatures
    // typed as 4 and 75 are listed with one decimal.
    EXPECT_TRUE(row.startsWith(QString::fromUtf16(u"Blanquette | Réchauffement | 11:00 · 4,0 °C | 11:45 · 75,0 °C | 45 min | ")))
        << row.toStdString();
    EXPECT_TRUE(row.endsWith(QString::fromUtf16(u"| Conforme | Imprimer l'étiquette"))) << row.toStdString();
}

} // namespace
} // namespace p4v::test
