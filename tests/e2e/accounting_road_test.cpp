// The accounting page's main road against the sandbox: open it from the menu, print today's last
// receipt through the server's dispatch (the establishment's agent prints it), then open its detail.
#include "e2e/e2e_fixture.h"

#include <boost/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace p4v::test {

namespace {

// The first widget of that class under root.
QWidget *childOfClass(QWidget *root, const char *className)
{
    // A null root gives null, so a caller can pass an unchecked findChild result, as the receipts
    // poll below does with its card.
    if (!root)
        return nullptr;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // The name must match exactly that of the widget's own meta-object: a subclass with its
        // own Q_OBJECT is not found under its base's name.
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    }
    return nullptr;
}

// Where a row's action button sits in a painted table (the table's own answer).
QRect actionRect(QWidget *table, int row, int index)
{
    QRect rect;
    // Called by name, so the test needs no header of the table; the method must be known to Qt's
    // meta-object system with these argument types. If the call fails, rect stays null and reads
    // as empty, which the assertions on the result catch.
    QMetaObject::invokeMethod(table, "actionRect", Q_RETURN_ARG(QRect, rect), Q_ARG(int, row), Q_ARG(int, index));
    return rect;
}

} // namespace

TEST_F(EndToEndTest, AccountingPrintsAReceiptAndOpensItsDetail)
{
    int dispatches = 0;
    // Counted from the server's side: only a dispatch answered with 200 adds one, so the message
    // on screen is not the sole proof of printing.
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int status) {
                         if (path.endsWith(QLatin1String("/comptabilite_print_dispatch.php")) && status == 200)
                             ++dispatches;
                     });
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell", 8000)) << "the shell did not show after signing in";
    QWidget *shell = shown("HomeShell");

    const QString entryText = QString::fromUtf16(u"Comptabilité");
    // The menu is opened only when the entry cannot be found yet, since a click on an open menu's
    // button could close it.
    if (!control(shell, entryText)) {
        QWidget *menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = control(shell, QStringLiteral("Menu"))) != nullptr; }, 5000));
        click(menu);
        QTest::qWait(300); // the panel slides in; click where it rests
    }
    QWidget *entry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (entry = control(shell, entryText)) != nullptr; }, 3000)) << "no accounting entry";
    click(entry);
    ASSERT_TRUE(waitForShown("ComptabiliteTab", 8000)) << "the accounting page did not show";
    QWidget *page = shown("ComptabiliteTab");

    // Today's receipts, newest first.
    QWidget *receipts = nullptr;
    // Card and table are looked up again at each turn, because the page may not have built them
    // yet. At least one row is required: the button rectangles below are asked for row 0.
    ASSERT_TRUE(waitFor([&] {
        QWidget *card = page->findChild<QWidget *>(QStringLiteral("comptaTickets"));
        receipts = childOfClass(card, "ComptaTable");
        return receipts && receipts->isVisible() && receipts->property("rowCount").toInt() > 0;
    }, 8000)) << "no receipt listed";
    QTest::qWait(100); // the page's layout settles
    saveScreenshot(view.get(), QStringLiteral("e2e_accounting"));

    // The print button: through the dispatch, printed by the establishment's agent.
    const QRect print = actionRect(receipts, 0, 0);
    ASSERT_FALSE(print.isEmpty()) << "the receipt has no print button";
    // An empty rectangle still has a centre, so without this check the later click would land on
    // some other point of the table.
    ASSERT_FALSE(actionRect(receipts, 0, 1).isEmpty());
    QTest::mouseClick(receipts, Qt::LeftButton, {}, print.center());
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Ticket imprimé")); }, 5000));
    // Read once the message has shown; a click that had dispatched twice by then would give 2.
    EXPECT_EQ(dispatches, 1);

    // Its detail.
    QTest::mouseClick(receipts, Qt::LeftButton, {}, actionRect(receipts, 0, 1).center());
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Détail ticket de caisse")); }, 5000))
        << "the receipt's detail did not open";
    EXPECT_TRUE(labelShown(view.get(), QStringLiteral("Statut")));
    QTest::qWait(300); // the opening transition
    saveScreenshot(view.get(), QStringLiteral("e2e_accounting_receipt_detail"));
    // Compares the widget itself with the one found before the clicks, so a new page of the same
    // class does not pass.
    EXPECT_EQ(shown("ComptabiliteTab"), page) << "the page was built again";
}

TEST_F(EndToEndTest, AccountingSavesTheServedCsv)
{
    QTemporaryDir folder;
    FakeFileSelector selector;
    selector.answer = folder.filePath(QStringLiteral("compta.csv"));
    // A plain pointer to a local object, which is why the last line of the test clears it before
    // selector goes out of scope.
    plugins.fileSelector = &selector;
    QByteArray served;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int status) {
                         if (path.endsWith(QLatin1String("/comptabilite_export.php")) && status == 200)
                             served = "answered";
                     });
    // Beside the fixtures' orders of today: an integration's order today and a counter order of
    // the day before, the period the reports compare with.
    const QDateTime now = sandbox.now();
    // The day turns at 04:00 on the sandbox's clock, not at midnight. At 02:30 on 10 March today
    // is 9 March and the order of the day before is dated 8 March 12:00:00; at 04:00 exactly today
    // is 10 March.
    const QDate today = now.time() < QTime(4, 0) ? now.date().addDays(-1) : now.date();
    // ASSERT_TRUE leaves only this lambda: a refused order fails the test, but the steps after the
    // call still run.
    const auto inject = [&](const char *json) {
        QString error;
        ASSERT_TRUE(sandbox.injectOrder(boost::json::parse(json).as_object(), &error)) << error.toStdString();
    };
    // The platform_label is the text looked for later among the channel rows.
    inject(R"({"type":"caisse","mode":"del","integrator_id":7,"platform_label":"Zelty","status_code":4,"payment_status":1,"created_minutes_ago":3,
               "items":[{"article_id":1,"quantity":1}]})");
    // Noon lies well away from the 04:00 turn, so the order falls clearly within the previous day.
    const std::string yesterday = QDateTime(today.addDays(-1), QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    inject((R"({"type":"caisse","mode":"sp","status_code":4,"payment_status":1,"created_at":")" + yesterday
            + R"(","items":[{"article_id":1,"quantity":2}]})").c_str());

    // Started after both orders are in, so the program's first requests can already count them.
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell", 8000));
    QWidget *shell = shown("HomeShell");
    const auto openEntry = [&](const QString &entryText) {
        if (!control(shell, entryText)) {
            QWidget *menu = nullptr;
            ASSERT_TRUE(waitFor([&] { return (menu = control(shell, QStringLiteral("Menu"))) != nullptr; }, 5000));
            click(menu);
            QTest::qWait(300);
        }
        QWidget *entry = nullptr;
        ASSERT_TRUE(waitFor([&] { return (entry = control(shell, entryText)) != nullptr; }, 3000)) << "no entry";
        click(entry);
    };

    // The reports first: the key figures of the sandbox's period.
    openMenuEntry(shell, QStringLiteral("Analytics"), QStringLiteral("Rapports"));
    ASSERT_TRUE(waitForShown("ReportsTab", 8000)) << "the reports page did not show";
    QWidget *reports = shown("ReportsTab");
    EXPECT_TRUE(waitFor([&] {
        QWidget *figure = reports->findChild<QWidget *>(QStringLiteral("reportsFigureValue"));
        return figure && figure->isVisible();
    }, 15000)) << "no key figure";
    // The sandbox's channels (a store's brand row, the integration) and its rayons.
    EXPECT_TRUE(waitFor([&] {
        // The labels are searched inside this block only, so the same text elsewhere on the page
        // does not count.
        QWidget *platforms = reports->findChild<QWidget *>(QStringLiteral("reportsPlatforms"));
        return platforms && labelShown(platforms, QStringLiteral("Zelty"))
            && labelShown(platforms, QString::fromUtf16(u"Uber Eats \"Maison Lumière Bastille\""));
    }, 15000)) << "no channel rows";
    EXPECT_TRUE(waitFor([&] {
        QWidget *rayons = reports->findChild<QWidget *>(QStringLiteral("reportsRayon_sales"));
        return rayons && labelShown(rayons, QStringLiteral("Burgers"));
    }, 15000)) << "no rayon row";
    // Looked up once, with no wait of its own: it relies on the waits above.
    QWidget *totals = reports->findChild<QWidget *>(QStringLiteral("reportsProductTotals"));
    EXPECT_TRUE(totals && totals->findChild<QWidget *>(QStringLiteral("reportImageBox")));
    QTest::qWait(100);
    saveScreenshot(view.get(), QStringLiteral("e2e_reports_figures"));

    openEntry(QString::fromUtf16(u"Comptabilité"));
    ASSERT_TRUE(waitForShown("ComptabiliteTab", 8000));
    QWidget *page = shown("ComptabiliteTab");
    QWidget *csv = nullptr;
    ASSERT_TRUE(waitFor([&] {
        csv = page->findChild<QWidget *>(QStringLiteral("comptaCsvButton"));
        return csv && csv->isVisible() && csv->isEnabled();
    }, 8000)) << "no CSV button";
    QTest::qWait(100);
    saveScreenshot(view.get(), QStringLiteral("e2e_accounting_sections"));
    click(csv);
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Fichier CSV enregistré.")); }, 5000));
    EXPECT_EQ(served, "answered");
    // Exactly one save dialog, and a fatal check because first() must not be called on an empty
    // list.
    ASSERT_EQ(selector.saveCalls.size(), 1);
    EXPECT_TRUE(selector.saveCalls.first().suggestedName.startsWith(QStringLiteral("comptabilite_")));
    QFile file(*selector.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opened without QIODevice::Text, so the line ending is compared as saved, and anything ahead
    // of the header, such as a byte order mark, fails the check.
    EXPECT_TRUE(file.readAll().startsWith("ticket;jour;ttc;tva\r\n"));
    plugins.fileSelector = nullptr;
}

} // namespace p4v::test
