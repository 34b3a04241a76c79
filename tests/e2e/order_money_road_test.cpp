// The order page's money road against the sandbox: an order paid in cash with change, two ticked
// lines paid by card, a part refunded, a simplified receipt printed, and two unpaid notes merged.
#include "e2e/e2e_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>

namespace p4v::test {
namespace {

class OrderMoneyEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        plugins.urlLauncher = &launcher;
    }

    QWidget *page() const { return shown("OrderLayoutLabPage"); }
    const sandbox::StoredOrder *stored(int id) { return sandbox.restaurant().order(1, id); }
    sandbox::json::array payments(int id)
    {
        const sandbox::StoredOrder *order = stored(id);
        return order ? sandbox::arrayOf(sandbox::member(order->json, "payment_lines")) : sandbox::json::array();
    }

    int newOrder(const char *items)
    {
        return injectOrder(QStringLiteral(R"({"entreprise":1,"channel":"caisse","mode":"sp","status_code":1,
                "payment_status":0,"items":%1})").arg(QLatin1String(items)).toStdString());
    }

    // Presses the visible control with that text (button text, tooltip or accessible name).
    void press(QWidget *root, const QString &text)
    {
        QWidget *found = nullptr;
        ASSERT_TRUE(waitFor([&] { return (found = control(root, text)) != nullptr; }, 5000)) << text.toStdString();
        // Scrolled to first, as a person would.
        for (QWidget *up = found->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(found);
                break;
            }
        QTest::qWait(50);
        // Drawn again meanwhile: the control as it is now.
        ASSERT_TRUE(waitFor([&] { return (found = control(root, text)) != nullptr; }, 5000)) << text.toStdString();
        click(found);
    }

    QWidget *dialog(const char *className)
    {
        EXPECT_TRUE(waitForShown(className, 5000)) << className;
        return shown(className);
    }

    FakeUrlLauncher launcher;
};

TEST_F(OrderMoneyEndToEnd, PayRefundPrintAndMerge)
{
    const int id = newOrder(R"([{"article_id":1,"quantity":1},{"article_id":3,"quantity":2}])");
    const int other = newOrder(R"([{"article_id":1,"quantity":1}])");
    ASSERT_GT(id, 0);
    openOrderFromOrdersList(id);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return page() && visible(page(), "OrderCartRow").size() == 2; }, 8000));
    const double total = sandbox::amountOf(*stored(id));
    ASSERT_GT(total, 10);

    // Ticked lines by card: the top row (the last line) alone.
    QList<QWidget *> rows = visible(page(), "OrderCartRow");
    const qint64 ticked = rows.first()->property("lineKey").toLongLong();
    ASSERT_GT(ticked, 0);
    QTest::qWait(1000);
    rows = visible(page(), "OrderCartRow");
    click(rows.first());
    // A single tap waits out the double tap before it ticks the line.
    QTest::qWait(800);
    saveScreenshot(view.get(), QStringLiteral("e2e_order_ticked"));
    click(named(page(), QStringLiteral("orderPayButton")));
    QWidget *pay = dialog("PaymentDialog");
    ASSERT_NE(pay, nullptr);
    ASSERT_TRUE(findWidgetByText(pay, QStringLiteral("1 article sélectionné")) != nullptr);
    saveScreenshot(view.get(), QStringLiteral("e2e_order_payment_ticked"));
    press(pay, QStringLiteral("Payer"));
    ASSERT_TRUE(waitFor([&] { return payments(id).size() == 1; }, 5000)) << "the ticked lines were not paid";
    ASSERT_TRUE(waitFor([&] { return shown("PaymentDialog") == nullptr; }, 5000));
    const double first = sandbox::doubleOf(sandbox::member(payments(id)[0], "amount")).value_or(0);
    EXPECT_EQ(sandbox::textOf(sandbox::member(payments(id)[0], "label")), QStringLiteral("Paiement CB"));

    // The rest in cash, 50 given.
    // The reload after a payment of ticked lines ends before the next payment may open.
    ASSERT_TRUE(waitFor([&] { return named(page(), QStringLiteral("orderPaymentRow")) != nullptr; }, 5000));
    QTest::qWait(300);
    click(named(page(), QStringLiteral("orderPayButton")));
    pay = dialog("PaymentDialog");
    ASSERT_NE(pay, nullptr);
    press(pay, QString::fromUtf16(u"Espèces"));
    QLineEdit *given = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const QList<QWidget *> cash = visible(shown("PaymentDialog"), "CashTenderFields");
        return !cash.isEmpty() && (given = cash.first()->findChild<QLineEdit *>()) != nullptr;
    }));
    given->selectAll();
    typeText(given, QStringLiteral("50"));
    const QString change = QStringLiteral("Monnaie à rendre: ") + QString::number(50 - (total - first), 'f', 2) + QString::fromUtf16(u"€");
    ASSERT_TRUE(waitFor([&] { return findWidgetByText(shown("PaymentDialog"), change) != nullptr; })) << change.toStdString();
    saveScreenshot(view.get(), QStringLiteral("e2e_order_payment_cash"));
    press(shown("PaymentDialog"), QStringLiteral("Payer"));
    ASSERT_TRUE(waitFor([&] { return payments(id).size() == 2; }, 5000)) << "the cash payment was not recorded";
    EXPECT_EQ(sandbox::intOf(sandbox::member(stored(id)->json, "payment_status")), 1);

    // A part refunded.
    press(page(), QStringLiteral("Remboursement"));
    QWidget *refund = dialog("RefundDialog");
    ASSERT_NE(refund, nullptr);
    press(refund, QStringLiteral("Montant partiel"));
    QLineEdit *part = nullptr;
    ASSERT_TRUE(waitFor([&] {
        QWidget *field = named(shown("RefundDialog"), QStringLiteral("partialAmount"));
        return field && (part = field->findChild<QLineEdit *>()) != nullptr;
    }));
    typeText(part, QStringLiteral("2,50"));
    press(shown("RefundDialog"), QStringLiteral("Rembourser"));
    ASSERT_TRUE(waitFor([&] { return payments(id).size() == 3; }, 5000)) << "the refund was not recorded";
    EXPECT_TRUE(sandbox::boolOf(sandbox::member(payments(id)[2], "is_refund")).value_or(false));
    EXPECT_DOUBLE_EQ(sandbox::doubleOf(sandbox::member(payments(id)[2], "amount")).value_or(0), 2.5);
    ASSERT_TRUE(waitFor([&] { return shown("RefundDialog") == nullptr; }, 5000));

    // A simplified receipt: the print page opens through the launcher.
    press(page(), QStringLiteral("Imprimer"));
    QWidget *print = dialog("OrderPrintDialog");
    ASSERT_NE(print, nullptr);
    press(print, QString::fromUtf16(u"Ticket de caisse simplifié"));
    // A tap during the dialog's opening can miss under load: tap again now and then until the page opens
    // (a tap while the print runs is ignored).
    QElapsedTimer sinceTap;
    sinceTap.start();
    ASSERT_TRUE(waitFor([&] {
        if (!launcher.opened.isEmpty())
            return true;
        if (sinceTap.elapsed() > 1500) {
            if (QWidget *tile = control(shown("OrderPrintDialog"), QString::fromUtf16(u"Ticket de caisse simplifié")))
                click(tile);
            sinceTap.restart();
        }
        return false;
    }, 8000)) << "no print page opened";
    EXPECT_TRUE(launcher.opened.first().toString().contains(QStringLiteral("simplified=1")));
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(view.get(), QStringLiteral("Ticket imprimé")) != nullptr; }));

    // The history shows what happened.
    press(page(), QStringLiteral("Historique"));
    QWidget *timeline = dialog("OrderTimelineDialog");
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(shown("OrderTimelineDialog"), QStringLiteral("Remboursement 2.50 €")) != nullptr; }));
    press(timeline, QStringLiteral("Fermer"));
    ASSERT_TRUE(waitFor([&] { return shown("OrderTimelineDialog") == nullptr; }, 5000));

    // Two unpaid notes merged: the other order into a third one, landing on the result.
    const int third = newOrder(R"([{"article_id":3,"quantity":1}])");
    // A fresh start without the stored session, opened on the other note.
    closeApp();
    store.values.clear();
    openOrderFromOrdersList(other);
    if (HasFatalFailure())
        return;
    press(page(), QStringLiteral("Fusionner cette note"));
    QWidget *merge = dialog("OrderMergeDialog");
    ASSERT_NE(merge, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return findWidgetByText(merge, QStringLiteral("La note choisie gardera sa référence et son mode.")) != nullptr;
    }, 5000));
    // The choice as the dropdown's picker makes it.
    QMetaObject::invokeMethod(merge, "choose", Q_ARG(qint64, third));
    QWidget *submit = named(merge, QStringLiteral("mergeSubmit"));
    ASSERT_TRUE(submit && submit->isEnabled());
    saveScreenshot(view.get(), QStringLiteral("e2e_order_merge"));
    click(submit);
    ASSERT_TRUE(waitFor([&] { return stored(other) == nullptr; }, 5000)) << "the source note is still stored";
    ASSERT_EQ(sandbox::arrayOf(sandbox::member(stored(third)->json, "items")).size(), 2u);
    ASSERT_TRUE(waitFor([&] { return shown("OrderMergeDialog") == nullptr && page() && visible(page(), "OrderCartRow").size() == 2; }, 8000))
        << "the page did not land on the merged order";
    EXPECT_FALSE(shellOrderIds().contains(other));
}

} // namespace
} // namespace p4v::test
