// The HACCP main road against the sandbox: the kitchen employee opens "Températures", records a
// reading from "nouvelle saisie" and finds it in the register.
#include "e2e/e2e_fixture.h"

#include <QLineEdit>

namespace p4v::test {
namespace {

// Takes one temperature from the sign-in to the register through the real widgets. The register
// tab is looked up once and kept while the dialog opens, saves and closes, so the new row must
// appear in that same tab without a second visit. Pages load and saves finish later than the
// click, so a bounded wait stands before each step that needs their result.
TEST_F(EndToEndTest, TheKitchenRecordsATemperatureThatTheRegisterThenLists)
{
    ASSERT_TRUE(startApp());
    signIn(QStringLiteral("cuisine@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell")) << "the shell did not show after signing in";
    QWidget *shell = shown("HomeShell");
    openMenuEntry(shell, QString::fromUtf16(u"Hygiène"), QString::fromUtf16(u"Températures"));

    ASSERT_TRUE(waitForShown("TemperaturesTab")) << "the temperatures page did not show";
    QWidget *tab = shown("TemperaturesTab");
    // An unloaded register is empty too, so the check below means nothing until loading has ended.
    ASSERT_TRUE(waitFor([&] { return !tab->property("loading").toBool(); }, 5000));
    EXPECT_TRUE(registerRows(tab).isEmpty()) << "the fixtures hold no reading of today";

    QWidget *newEntry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (newEntry = control(tab, QStringLiteral("nouvelle saisie"))) != nullptr; }));
    click(newEntry);
    ASSERT_TRUE(waitForShown("TemperatureReadingDialog")) << "the reading dialog did not open";
    QWidget *dialog = shown("TemperatureReadingDialog");
    QLineEdit *field = nullptr;
    // The field is found by its "-10.0" hint; the cast gives null for another kind of widget and
    // the wait goes on.
    ASSERT_TRUE(waitFor([&] { return (field = qobject_cast<QLineEdit *>(control(dialog, QStringLiteral("-10.0")))) != nullptr; }));
    typeText(field, QStringLiteral("3,5"));
    // The typed comma becomes a dot in the field, and the register writes it with a comma again:
    // "3,5", then "3.5", then "3,5 °C".
    EXPECT_EQ(field->text(), QStringLiteral("3.5"));
    QWidget *save = control(dialog, QStringLiteral("Enregistrer"));
    ASSERT_NE(save, nullptr);
    click(save);

    ASSERT_TRUE(waitFor([&] { return shown("TemperatureReadingDialog") == nullptr; }, 5000)) << "the dialog stayed open";
    ASSERT_TRUE(waitFor([&] { return registerRows(tab).size() == 1; }, 5000)) << "the reading is not listed";
    const QString row = registerRows(tab).first();
    // 3,5 lies between 0,0 and 4,0, hence the OK expected below.
    EXPECT_TRUE(row.startsWith(QString::fromUtf16(u"Chambre froide positive | 3,5 °C | 0,0 °C à 4,0 °C | Inès G. |")))
        << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("| OK |"))) << row.toStdString();
    saveScreenshot(view.get(), QStringLiteral("e2e_haccp_temperature_listed"));
}

} // namespace
} // namespace p4v::test
