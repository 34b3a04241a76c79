// The customers and loyalty pages end to end against the sandbox, whose places stand-in answers
// the address completion: a customer's record is opened from the grid, its phone changed, an
// address picked from the suggestions and saved, then found again after going back; a reward is
// added and deleted on the loyalty page.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

class CustomersEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // The places service is the sandbox's stand-in, at its origin.
        qputenv("P4V_PLACES_BASE_URL", sandbox.apiBaseUrl().adjusted(QUrl::RemovePath).toString().toUtf8());
        qputenv("P4V_PLACES_API_KEY", "sandbox-places-demo-key");
    }
    void TearDown() override
    {
        qunsetenv("P4V_PLACES_BASE_URL");
        qunsetenv("P4V_PLACES_API_KEY");
        EndToEndTest::TearDown();
    }

    QString fieldText(QWidget *page, const QString &label)
    {
        auto *edit = qobject_cast<QLineEdit *>(control(page, label));
        return edit ? edit->text() : QStringLiteral("<none>");
    }

    // Opens the first customer of the grid and waits for its record to be filled.
    QWidget *openFirstCustomer()
    {
        QWidget *grid = nullptr;
        if (!waitFor([&] { return (grid = shown("ClientCrmGrid")) != nullptr && grid->height() > 0; }, 5000))
            return nullptr;
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(30, 30));
        QWidget *record = nullptr;
        if (!waitFor([&] { return (record = shown("ClientCrmDetailPage")) != nullptr; }, 5000))
            return nullptr;
        waitFor([&] { return fieldText(record, QStringLiteral("Nom")) == QStringLiteral("Martin"); }, 5000);
        return record;
    }
};

TEST_F(CustomersEndToEnd, ARecordIsEditedWithAnAddressSuggestionAndARewardComesAndGoes)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openMenuEntry(shown("HomeShell"), QStringLiteral("CRM"), QStringLiteral("Clients"));
    ASSERT_TRUE(waitForShown("ClientsCrmTab"));
    ASSERT_TRUE(waitForShown("ClientCrmGrid"));
    saveScreenshot(view.get(), QStringLiteral("customers-e2e-grid"));

    QWidget *record = openFirstCustomer();
    ASSERT_NE(record, nullptr) << "the record did not open";
    ASSERT_EQ(fieldText(record, QStringLiteral("Prénom")), QStringLiteral("Sophie"));
    EXPECT_TRUE(labelShown(shown("HomeShell"), QStringLiteral("Sophie Martin"))) << "no name in the top bar";

    retype(record, QStringLiteral("Téléphone"), QStringLiteral("07 70 70 70 70"));
    retype(record, QStringLiteral("Adresse"), QStringLiteral("roquette 48"));
    QWidget *suggestion = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *row : view->findChildren<QWidget *>(QStringLiteral("crmAddressSuggestion")))
            if (row->isVisible())
                return (suggestion = row) != nullptr;
        return false;
    }, 5000)) << "no address suggestion";
    saveScreenshot(view.get(), QStringLiteral("customers-e2e-suggestions"));
    click(suggestion);
    ASSERT_TRUE(waitFor([&] { return fieldText(record, QStringLiteral("Adresse")) == QStringLiteral("48 Rue de la Roquette"); }, 5000))
        << fieldText(record, QStringLiteral("Adresse")).toStdString();
    EXPECT_EQ(fieldText(record, QStringLiteral("Code postal")), QStringLiteral("75011"));
    EXPECT_EQ(fieldText(record, QStringLiteral("Ville")), QStringLiteral("Paris"));

    click(control(record, QStringLiteral("Enregistrer")));
    ASSERT_TRUE(waitFor([&] { return labelShown(view.get(), QString::fromUtf16(u"Client enregistré.")); }, 5000));

    // Back to the grid, then the record again: the saved values come from the server.
    click(control(shown("HomeShell"), QStringLiteral("Retour")));
    ASSERT_TRUE(waitFor([&] { return shown("ClientCrmDetailPage") == nullptr; }, 5000));
    record = openFirstCustomer();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fieldText(record, QStringLiteral("Téléphone")), QStringLiteral("07 70 70 70 70"));
    EXPECT_EQ(fieldText(record, QStringLiteral("Adresse")), QStringLiteral("48 Rue de la Roquette"));
    saveScreenshot(view.get(), QStringLiteral("customers-e2e-record"));
    click(control(shown("HomeShell"), QStringLiteral("Retour")));
    ASSERT_TRUE(waitFor([&] { return shown("ClientCrmDetailPage") == nullptr; }, 5000));

    // The loyalty page: a reward for the shown product, then its deletion.
    openMenuEntry(shown("HomeShell"), QStringLiteral("CRM"), QString::fromUtf16(u"Fidélité"));
    ASSERT_TRUE(waitForShown("LoyaltyTab"));
    QWidget *loyalty = shown("LoyaltyTab");
    ASSERT_TRUE(waitFor([&] { return control(loyalty, QStringLiteral("Points")) != nullptr; }, 5000));
    retype(loyalty, QStringLiteral("Points"), QStringLiteral("80"));
    click(control(loyalty, QStringLiteral("Ajouter le produit offert")));
    ASSERT_TRUE(waitFor([&] { return labelShown(loyalty, QStringLiteral("80 pts")); }, 5000)) << "the reward did not show";
    saveScreenshot(view.get(), QStringLiteral("customers-e2e-loyalty"));
    QWidget *row = nullptr;
    for (QWidget *candidate : loyalty->findChildren<QWidget *>(QStringLiteral("loyaltyRewardRow")))
        if (candidate->isVisible() && labelShown(candidate, QStringLiteral("80 pts")))
            row = candidate;
    ASSERT_NE(row, nullptr);
    click(control(row, QStringLiteral("Supprimer")));
    EXPECT_TRUE(waitFor([&] { return !labelShown(shown("LoyaltyTab"), QStringLiteral("80 pts")); }, 5000));
    // The rows are built again after the answer: wait for them.
    EXPECT_TRUE(waitFor([&] { return labelShown(shown("LoyaltyTab"), QStringLiteral("120 pts")); }, 5000))
        << "the fixture's reward went too";
}

} // namespace
} // namespace p4v::test
