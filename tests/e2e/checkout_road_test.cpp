// The new-order checkout against the sandbox: "Nouvelle commande" of the top bar, on site with
// covers (the order opens on the order page), a delivery through the customer form (customer
// search, address completion, quote), and an order read from a ticket photo taken with the camera.
#include "e2e/e2e_fixture.h"

#include <QPushButton>

namespace p4v::test {
namespace {

// Drives the new-order checkout through the visible widgets and checks the result in the sandbox's
// stored orders. Each test calls signedIn(), which starts the app and records the order ids
// already present in before. After its taps it polls created(), which returns the order whose id
// is not in that list. SetUp must finish before the app starts, because the places settings and
// the fake camera have to be in place by then. The tests then check the stored fields and that the
// order page replaced the checkout.
class CheckoutEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        // The base class starts the sandbox on port 0, meaning any free port, so the address used
        // below is known only after this call.
        EndToEndTest::SetUp();
        QString error;
        // Bastille asks for covers and, for a delivery, the customer; it may scan tickets.
        ASSERT_TRUE(sandbox.loadFixtures(QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data-checkout"), &error))
            << error.toStdString();
        // Dropping the path leaves scheme, host and port, so address completion goes to the
        // sandbox's origin instead of its API path.
        qputenv("P4V_PLACES_BASE_URL", sandbox.apiBaseUrl().adjusted(QUrl::RemovePath).toString().toUtf8());
        qputenv("P4V_PLACES_API_KEY", "sandbox-demo-key");
        camera.pictureFile = QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data/media/images/hygiene/nettoyage-plan-de-travail.png");
        // The registry holds a pointer to this fixture's member. The base TearDown closes the app
        // before the fixture is destroyed, so the camera outlives the widgets using it.
        plugins.camera = &camera;
    }
    void TearDown() override
    {
        // The app is closed first, so the variables stay set for as long as it runs. They belong
        // to the whole process and would otherwise reach later tests.
        EndToEndTest::TearDown();
        qunsetenv("P4V_PLACES_BASE_URL");
        qunsetenv("P4V_PLACES_API_KEY");
    }

    void signedIn()
    {
        ASSERT_TRUE(startApp());
        signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
        ASSERT_TRUE(waitForShown("HomeShell", 8000));
        // Taken before any checkout step: an order made earlier than this line would count as old
        // and created() would never return it.
        before = sandboxOrderIds(1);
    }
    void newOrder()
    {
        QWidget *action = nullptr;
        ASSERT_TRUE(waitFor([&] { return (action = control(shown("HomeShell"), QStringLiteral("Nouvelle commande"))) != nullptr; }, 5000));
        click(action);
        ASSERT_TRUE(waitForShown("CheckoutModeChoices", 5000)) << "the wizard did not open";
    }
    // root is looked up once, by the caller, so it must already be on screen. A null root finds
    // nothing and fails after 5 seconds.
    void tap(QWidget *root, const QString &text)
    {
        QWidget *widget = nullptr;
        ASSERT_TRUE(waitFor([&] { return (widget = control(root, text)) != nullptr; }, 5000)) << text.toStdString();
        click(widget);
    }
    // The line edit of the customer form's field with that label.
    QLineEdit *field(const QString &label) const
    {
        // Without the form, visible() gives an empty list and the result is null. The label must
        // match exactly, accents included.
        for (QWidget *whiteField : visible(shown("CheckoutCustomerForm"), "WhiteField")) {
            QLabel *title = whiteField->findChild<QLabel *>();
            if (title && title->text() == label)
                return whiteField->findChild<QLineEdit *>();
        }
        return nullptr;
    }
    QPushButton *rowStartingWith(const QString &start) const
    {
        QWidget *form = shown("CheckoutCustomerForm");
        if (!form)
            return nullptr;
        // A prefix is enough, so a row with more text after the name or street still matches. The
        // comparison is case-sensitive.
        for (QPushButton *row : form->findChildren<QPushButton *>())
            if (row->isVisible() && (row->text().startsWith(start) || row->accessibleName().startsWith(start)))
                return row;
        return nullptr;
    }
    // The order the checkout added to the sandbox.
    const sandbox::StoredOrder *created()
    {
        // Ids come sorted, so with 1 and 2 known and 1, 2, 3 stored this returns order 3. It gives
        // null until a new one exists, which lets callers poll it.
        for (const qint64 id : sandboxOrderIds(1))
            if (!before.contains(id))
                return sandbox.restaurant().order(1, int(id));
        return nullptr;
    }
    // Reads the order without a null check, so wait for created() first.
    QString text(const sandbox::StoredOrder *order, const char *key) const
    {
        return sandbox::textOf(sandbox::member(order->json, key));
    }

    FakeCamera camera;
    QList<qint64> before;
};

TEST_F(CheckoutEndToEnd, OnSiteWithCoversOpensTheOrderPage)
{
    signedIn();
    newOrder();
    QTest::qWait(100);
    saveScreenshot(view.get(), QStringLiteral("e2e_checkout_mode"));
    tap(shown("CheckoutModeChoices"), QStringLiteral("Sur place"));
    ASSERT_TRUE(waitForShown("OrderCoversDialog", 5000)) << "the covers step did not show";
    tap(shown("OrderCoversDialog"), QStringLiteral("4"));
    // Tapping the number of covers is the last input: the order must follow without a further
    // confirmation.
    ASSERT_TRUE(waitFor([&] { return created() != nullptr; }, 5000)) << "no order was created";
    EXPECT_EQ(text(created(), "mode"), QStringLiteral("sp"));
    EXPECT_EQ(sandbox::intOf(sandbox::member(created()->json, "cover_count")), 4);
    // Both conditions must hold in the same poll, so a wizard still lying over the order page does
    // not pass.
    ASSERT_TRUE(waitFor([&] { return shown("OrderLayoutLabPage") && !shown("CheckoutWizard"); }, 8000))
        << "the new order did not open on the order page";
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Commande ") + text(created(), "reference") + QStringLiteral(" créée.")); }, 3000));
}

TEST_F(CheckoutEndToEnd, ADeliveryThroughTheCustomerForm)
{
    signedIn();
    newOrder();
    tap(shown("CheckoutModeChoices"), QStringLiteral("Livraison"));
    ASSERT_TRUE(waitForShown("CheckoutCustomerForm", 5000)) << "the customer form did not show";

    // A customer on file, found by name.
    QLineEdit *search = nullptr;
    ASSERT_TRUE(waitFor([&] { return (search = field(QStringLiteral("Recherche client"))) != nullptr; }));
    typeText(search, QStringLiteral("Karim"));
    QPushButton *found = nullptr;
    ASSERT_TRUE(waitFor([&] { return (found = rowStartingWith(QStringLiteral("Karim Benali"))) != nullptr; }, 5000));
    click(found);
    // Read once, without polling: the chosen customer's phone must be filled in by the time the
    // click returns.
    EXPECT_EQ(field(QString::fromUtf16(u"Numéro"))->text(), QStringLiteral("06 98 76 54 32"));

    // Another address, completed by the places service.
    QLineEdit *address = field(QStringLiteral("Adresse"));
    address->clear();
    typeText(address, QStringLiteral("3 passage"));
    QPushButton *suggestion = nullptr;
    // The typed text has a small p and the expected row a capital one, so the match relies on the
    // service's spelling.
    ASSERT_TRUE(waitFor([&] { return (suggestion = rowStartingWith(QStringLiteral("3 Passage"))) != nullptr; }, 5000));
    click(suggestion);
    ASSERT_TRUE(waitFor([&] { return field(QStringLiteral("Code postal"))->text() == QStringLiteral("75011"); }, 5000));
    // Only the start of the quote is compared, so the rest of its wording is free to change.
    ASSERT_TRUE(waitFor([&] {
        QLabel *quote = shown("CheckoutCustomerForm")->findChild<QLabel *>(QStringLiteral("deliveryQuote"));
        return quote && quote->isVisible() && quote->text().startsWith(QStringLiteral("Livraison possible"));
    }, 5000)) << "no delivery quote";
    saveScreenshot(view.get(), QStringLiteral("e2e_checkout_customer"));

    tap(shown("CheckoutCustomerForm"), QStringLiteral("Enregistrer"));
    ASSERT_TRUE(waitFor([&] { return created() != nullptr; }, 5000)) << "no order was created";
    const sandbox::StoredOrder *order = created();
    EXPECT_EQ(text(order, "mode"), QStringLiteral("del"));
    // The id shows that the order is tied to the customer on file, beyond carrying the same name
    // and phone.
    EXPECT_EQ(sandbox::intOf(sandbox::member(order->json, "customer_id")), 2);
    EXPECT_EQ(text(order, "customer"), QStringLiteral("Karim Benali"));
    EXPECT_TRUE(text(order, "adresse").startsWith(QStringLiteral("3 ")));
    EXPECT_EQ(text(order, "phone"), QStringLiteral("06 98 76 54 32"));
    ASSERT_TRUE(waitFor([&] { return shown("OrderLayoutLabPage") && !shown("CheckoutCustomerForm"); }, 8000));
}

TEST_F(CheckoutEndToEnd, ATicketPhotoFromTheCamera)
{
    signedIn();
    // Two establishments: the shell may open on their list; the menu leads home.
    if (!waitForShown("DashboardTab", 1500))
        openMenuEntry(shown("HomeShell"), QStringLiteral("Accueil"), QStringLiteral("Accueil"));
    ASSERT_TRUE(waitForShown("DashboardTab", 8000)) << "the home page did not show";
    QWidget *scan = nullptr;
    ASSERT_TRUE(waitFor([&] {
        scan = shown("HomeShell")->findChild<QWidget *>(QStringLiteral("dashboardScanTicket"));
        // The button may exist before it can be used, so the wait also asks for it to be visible
        // and enabled.
        return scan && scan->isVisible() && scan->isEnabled();
    }, 8000)) << "no scan button on the home page";
    click(scan);
    ASSERT_TRUE(waitForShown("DesktopPhotoDialog", 5000)) << "the camera did not open";
    QWidget *capture = nullptr;
    ASSERT_TRUE(waitFor([&] {
        capture = control(shown("DesktopPhotoDialog"), QStringLiteral("Prendre la photo"));
        // control() already requires an enabled button. The hand cursor is the further sign,
        // readable through Qt, that the test waits for before taking the photo.
        return capture && capture->cursor().shape() == Qt::PointingHandCursor;
    }, 5000));
    click(capture);
    ASSERT_TRUE(waitFor([&] { return created() != nullptr; }, 8000)) << "the ticket made no order";
    // This note tells an order read from a ticket apart from one entered by hand.
    EXPECT_EQ(text(created(), "note"), QStringLiteral("Commande lue sur ticket"));
    ASSERT_TRUE(waitFor([&] { return shown("OrderLayoutLabPage") && !shown("TicketScanPage"); }, 8000))
        << "the scanned order did not open";
}

} // namespace
} // namespace p4v::test
