// The invoices and the delivery-platform stores end to end against the sandbox: the administrator
// opens an invoice, prints it (the printable page goes to the browser), goes back to the list;
// then pauses a store and puts it back online from the "Restaurants connectés" dialog.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

// Adds two recorders to the sandbox fixture, one for the addresses the app opens and one for the
// answers to store switches. The test compares them with what the page shows and with the
// sandbox's own state.
class InvoicesStoresEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the launcher is then in place before the test calls
        // startApp(), so the print click ends up in launcher.opened, where the test can read the
        // address.
        EndToEndTest::SetUp();
        plugins.urlLauncher = &launcher;
        recordAnswers("POST", QStringLiteral("/virtual_restaurants.php"), switches);
    }

    // The visible widget of that class and object name whose accessible name is name.
    QWidget *named(QWidget *root, const QString &objectName, const QString &name) const
    {
        // findChildren also returns hidden widgets, hence the visibility check. Null means "not
        // yet", which lets callers poll with waitFor.
        for (QWidget *widget : root->findChildren<QWidget *>(objectName))
            if (widget->isVisible() && widget->accessibleName() == name)
                return widget;
        return nullptr;
    }

    // Looked up again for each check, so the test reads the sandbox's current state. The test
    // dereferences the result directly, so the uuid must belong to a store of establishment 1.
    const sandbox::VirtualStore *store(const QString &uuid)
    {
        for (const sandbox::VirtualStore &candidate : sandbox.restaurant().establishment(1)->virtualStores)
            if (candidate.uuid == uuid)
                return &candidate;
        return nullptr;
    }

    // plugins keeps only this object's address, so it is a member rather than a local of SetUp().
    FakeUrlLauncher launcher;
    QList<int> switches;
};

TEST_F(InvoicesStoresEndToEnd, AnInvoiceIsPrintedAndAStoreIsPausedThenResumed)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *shell = shown("HomeShell");

    openMenuEntry(shell, QString::fromUtf16(u"Paramètres"), QStringLiteral("Factures"));
    ASSERT_TRUE(waitForShown("SettingsFacturesTab"));
    QWidget *invoices = shown("SettingsFacturesTab");
    QWidget *row = nullptr;
    // The lambda assigns row while it polls, so the widget clicked next is the one just found
    // visible.
    ASSERT_TRUE(waitFor([&] { return (row = named(invoices, QStringLiteral("invoiceRow"), QStringLiteral("F-2026-0112"))) != nullptr; }));
    click(row);
    ASSERT_TRUE(waitFor([&] { return control(shell, QStringLiteral("Retour")) != nullptr; })) << "the top bar offers the back";
    ASSERT_TRUE(waitFor([&] { return labelShown(invoices, QStringLiteral("Total TTC : 152.40€")); }));
    EXPECT_TRUE(labelShown(invoices, QString::fromUtf16(u"Montant récupéré : 36.40€")));

    QWidget *print = nullptr;
    // findChild may return a button that exists but is still hidden; a click is only meaningful
    // once it is visible.
    ASSERT_TRUE(waitFor([&] { return (print = invoices->findChild<QWidget *>(QStringLiteral("invoicePrintButton"))) && print->isVisible(); }));
    click(print);
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 1; }));
    const QUrl printed = launcher.opened.first();
    EXPECT_EQ(printed.path(), QStringLiteral("/admin/mobile_api/facture_print_view.php"));
    // The address carries the invoice's id, 301, not the number F-2026-0112 shown in its row.
    EXPECT_EQ(QUrlQuery(printed).queryItemValue(QStringLiteral("id")), QStringLiteral("301"));
    // The printable page answers with that address, the token read from it.
    QNetworkAccessManager network;
    // This manager shares no cookies or headers with the app, so the address alone has to be
    // enough to get the page.
    QNetworkReply *page = network.get(QNetworkRequest(printed));
    ASSERT_TRUE(waitFor([&] { return page->isFinished(); }));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(page->readAll().contains("F-2026-0112"));
    page->deleteLater();

    click(control(shell, QStringLiteral("Retour")));
    // Waits for a row other than the opened invoice's, so a match means the list is back.
    ASSERT_TRUE(waitFor([&] { return named(invoices, QStringLiteral("invoiceRow"), QStringLiteral("F-2026-0123")) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return control(shell, QStringLiteral("Retour")) == nullptr; }));

    // The stores: pause the first one, then resume it.
    const QString uuid = QStringLiteral("7d3f0c2a-4b1e-4c8f-9a51-2e6b0d9c1f01");
    // The store must start unpaused; otherwise the check for more than 0 minutes after the click
    // would prove nothing.
    ASSERT_EQ(store(uuid)->pausedMinutes, 0);
    QWidget *restaurants = nullptr;
    ASSERT_TRUE(waitFor([&] { return (restaurants = control(shell, QStringLiteral("Restaurants"))) != nullptr; }));
    click(restaurants);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = shown("VirtualRestaurantsDialog")) != nullptr; }));
    QTest::qWait(250); // the dialog rises
    // Collects the visible buttons afresh on each call, so a button replaced after a switch is
    // found again. An index past the end gives null and the poll goes on.
    const auto squareOf = [&](int index) -> QWidget * {
        QList<QWidget *> squares;
        for (QWidget *square : dialog->findChildren<QWidget *>(QStringLiteral("storeAction")))
            if (square->isVisible())
                squares << square;
        return index < squares.size() ? squares[index] : nullptr;
    };
    QWidget *square = nullptr;
    ASSERT_TRUE(waitFor([&] { return (square = squareOf(0)) != nullptr; }));
    EXPECT_EQ(square->accessibleName(), QStringLiteral("Mettre en pause"));
    click(square);
    // Waiting for the recorded answer comes first: the sandbox has then handled the request, and
    // pausedMinutes can be read without polling.
    ASSERT_TRUE(waitFor([&] { return switches.size() == 1; }));
    EXPECT_EQ(switches.last(), 200);
    EXPECT_GT(store(uuid)->pausedMinutes, 0);
    // The button names the action it offers, so a paused store shows "Remettre en ligne". Clicking
    // before this change could act on the old state.
    ASSERT_TRUE(waitFor([&] { return (square = squareOf(0)) && square->accessibleName() == QStringLiteral("Remettre en ligne"); }));
    click(square);
    ASSERT_TRUE(waitFor([&] { return switches.size() == 2; }));
    EXPECT_EQ(switches.last(), 200);
    EXPECT_EQ(store(uuid)->pausedMinutes, 0);
    ASSERT_TRUE(waitFor([&] { return (square = squareOf(0)) && square->accessibleName() == QStringLiteral("Mettre en pause"); }));
}

} // namespace
} // namespace p4v::test
