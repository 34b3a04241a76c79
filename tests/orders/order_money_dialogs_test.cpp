// The order page's payment, refund, print, history and merge: their rules on tables, then the
// dialogs on a real page against the fake server.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/notice.h"
#include "core/theme.h"
#include "orders/money_controls.h"
#include "orders/order_history_dialogs.h"
#include "orders/order_layout_lab_page.h"
#include "orders/order_page_test_support.h"
#include "orders/order_print_dialog.h"
#include "orders/orders_registration.h"
#include "orders/payment_dialog.h"
#include "orders/rules/order_dialog_rules.h"
#include "orders/rules/order_page_rules.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/payment_rules.h"
#include "orders/text_controller.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/print_test_support.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// Order 500: two lines of 10.00 (ids 51 and 52), promotion 1.00, delivery fee 2.50.
QByteArray moneyOrderJson(const QString &extra = QString())
{
    // The extra text lands right after the amount, so it must begin with a comma and hold whole
    // keys, as in `,"paid_product_ids":[52]`; with no extra the JSON stays valid as it is. The
    // amount agrees with the parts: 10 + 2 × 5 - 1 + 2.5 = 21.5.
    return QStringLiteral(R"({"id":500,"uuid":"u-500","reference":"C500","reference_display":"#50","type":"caisse",
      "mode":"sp","status_code":1,"payment_status":0,"promotion":1.0,"delivery_fee":2.5,"amount":21.5%1,
      "items":[{"product_id":51,"article_id":1,"quantity":1,"name":"Burger","unit_price":10},
               {"product_id":52,"article_id":2,"quantity":2,"name":"Frites","unit_price":5}]})")
        .arg(extra)
        .toUtf8();
}

// Both parts are pasted in as they are, with no escaping: the order must already be JSON and the
// message must hold no quote or backslash. Without a message the key is left out, not sent empty.
QByteArray withOrder(const QByteArray &order, const QByteArray &message = "")
{
    return "{\"ok\":true" + (message.isEmpty() ? QByteArray() : ",\"message\":\"" + message + "\"") + ",\"order\":" + order + "}";
}

// For the endpoints that take JSON. The parse throws on anything else, so the form bodies sent to
// ajax.php are read with QUrlQuery instead.
boost::json::object bodyOf(const RecordedRequest &request)
{
    return boost::json::parse(request.body.toStdString()).as_object();
}

// The article id is 1 unless the caller says otherwise; the discount line of the remaining-row
// test passes 0 with a negative price.
OrderLineItem line(std::int64_t id, double price, int quantity, const QString &name = QStringLiteral("Plat"),
                   std::int64_t articleId = 1)
{
    OrderLineItem item;
    item.productId = id;
    item.articleId = articleId;
    item.unitPrice = price;
    item.quantity = quantity;
    item.name = name;
    return item;
}

// The amount is given positive for a refund too: the flag alone turns it into money going back.
OrderPaymentLine payment(std::int64_t id, double amount, bool refund = false)
{
    OrderPaymentLine paid;
    paid.id = id;
    paid.amount = amount;
    paid.isRefund = refund;
    paid.label = QStringLiteral("Paiement");
    return paid;
}

} // namespace

// ---- Rules ----------------------------------------------------------------------------------------

TEST(PaymentRules, AmountsDueChangeAndPartialClamp)
{
    // No payment yet, so the whole 21.5 is due.
    Order order = orderFrom(moneyOrderJson().toStdString());
    EXPECT_DOUBLE_EQ(p4vPaymentAmountDue(order, order.items), 21.5);
    // A refund larger than the payments counts as nothing paid.
    order.paymentLines = {payment(1, 10), payment(2, 15, true)};
    // 10 - 15 gives -5 paid. Taken as it is, it would raise the amount due to 26.5; held at 0 it
    // leaves 21.5.
    EXPECT_DOUBLE_EQ(p4vPaymentAmountDue(order, order.items), 21.5);
    order.paymentLines = {payment(1, 10)};
    // 21.5 - 10 = 11.5.
    EXPECT_DOUBLE_EQ(p4vPaymentAmountDue(order, order.items), 11.5);

    // The arguments are the partial switch, the typed text and the amount due. A partial amount is
    // capped at what is due (999 gives 40), a comma works as the decimal sign, and empty or
    // unreadable text counts as 0.
    EXPECT_DOUBLE_EQ(p4vChosenAmount(true, QStringLiteral("999"), 40), 40);
    EXPECT_DOUBLE_EQ(p4vChosenAmount(true, QString(), 40), 0);
    EXPECT_DOUBLE_EQ(p4vChosenAmount(true, QStringLiteral("12,5"), 40), 12.5);
    EXPECT_DOUBLE_EQ(p4vChosenAmount(true, QStringLiteral("abc"), 40), 0);
    // With the switch off the typed text is ignored: the 3 has no effect and the full 40 is taken.
    EXPECT_DOUBLE_EQ(p4vChosenAmount(false, QStringLiteral("3"), 40), 40);
    // Change is what was given less what is due, held between 0 and 999999: 5 given for 12.5 gives
    // 0 rather than -7.5.
    EXPECT_DOUBLE_EQ(p4vCashChange(20, 12.5), 7.5);
    EXPECT_DOUBLE_EQ(p4vCashChange(5, 12.5), 0);
    EXPECT_DOUBLE_EQ(p4vCashChange(1e12, 1), 999999);
}

TEST(PaymentRules, TickedPaymentAddsItsLocalLineOnce)
{
    Order order = orderFrom(moneyOrderJson().toStdString());
    const auto reply = [](const char *json) { return boost::json::parse(json).as_object(); };
    // This reply holds no order, so the result is built from the current copy: a new payment line
    // with the reply's id, the ticked ids marked as paid and a new payment status. The id comes as
    // the text "88" here and must still be read as a number.
    const Order paid = p4vApplySelectedCartPayment(order, reply(R"({"ok":true,"payment_id":"88","is_full":false})"),
                                                   {51, 52}, QStringLiteral("cheque_vacance"), 20);
    ASSERT_EQ(paid.paymentLines.size(), 1);
    EXPECT_EQ(paid.paymentLines[0].id, 88);
    EXPECT_EQ(paid.paymentLines[0].label, QStringLiteral("Paiement Chèque vacances"));
    EXPECT_DOUBLE_EQ(paid.paymentLines[0].amount, 20);
    // Status 2 stands for an order paid in part, as is_full is false. The call further down sends
    // is_full as the text "1" and must end on status 1, fully paid.
    EXPECT_EQ(paid.paymentStatus, 2);
    EXPECT_EQ(paid.paidProductIds, (QList<std::int64_t>{51, 52}));
    // The line counts as paid because its product id, 51, is now in paidProductIds.
    EXPECT_TRUE(p4vIsPaidCartItem(paid, paid.items[0]));
    EXPECT_EQ(p4vApplySelectedCartPayment(order, reply(R"({"payment_id":1,"is_full":"1"})"), {51}, QStringLiteral("x"), 1)
                  .paymentStatus,
              1);
    // A payment id of 0, or one the order already holds, changes nothing.
    EXPECT_EQ(p4vApplySelectedCartPayment(order, reply(R"({"payment_id":0})"), {51}, QStringLiteral("cash"), 1), order);
    // The same reply applied twice must not count the money twice: payment 88 is already there, so
    // the whole order compares equal, paid ids and status included.
    EXPECT_EQ(p4vApplySelectedCartPayment(paid, reply(R"({"payment_id":88})"), {51}, QStringLiteral("cash"), 1), paid);
    EXPECT_EQ(p4vLocalPaymentMethodLabel(QStringLiteral("card")), QStringLiteral("CB"));
    // A method the table does not know falls back to the card label.
    EXPECT_EQ(p4vLocalPaymentMethodLabel(QStringLiteral("autre")), QStringLiteral("CB"));
}

TEST(PaymentRules, RemainingRowLeavesDiscountLinesOut)
{
    // One dish at 20 and a discount line of -3, which has article id 0.
    Order order;
    order.id = 9;
    order.items = {line(1, 20, 1), line(2, -3, 1, QStringLiteral("Remise fidélité"), 0)};
    EXPECT_FALSE(p4vOrderRemainingPayment(order, order.items).has_value()) << "no payment yet";
    order.paymentLines = {payment(1, 5)};
    // 20 - 5 = 15. Counting the discount line would give 12. The -1 stands in for a missing row,
    // so that the check fails cleanly instead of reading an empty optional.
    EXPECT_DOUBLE_EQ(p4vOrderRemainingPayment(order, order.items).value_or(-1), 15);
    order.type = QStringLiteral("uber");
    // The type alone decides here: the same lines and payment give no row once the order is a
    // marketplace one.
    EXPECT_FALSE(p4vOrderRemainingPayment(order, order.items).has_value());
}

TEST(OrderDialogRules, TimelineTonesIconsAndMeta)
{
    // Tones are matched without regard to case or outer spaces.
    EXPECT_EQ(p4vTimelineToneColor(QStringLiteral("  SUCCESS ")), QColor::fromRgba(0xFF2DC702));
    EXPECT_EQ(p4vTimelineToneColor(QStringLiteral("danger")), QColor::fromRgba(0xFFFF4242));
    EXPECT_EQ(p4vTimelineToneColor(QStringLiteral("info")), QColor::fromRgba(0xFFFF8903));
    // The margin leaves room for an alpha rounded to 8 bits: 25/255 is 0.0980 and 26/255 is
    // 0.1020, both within 0.002 of 0.10.
    EXPECT_NEAR(p4vTimelineToneBackground(QStringLiteral("danger")).alphaF(), 0.10, 0.002);
    // Two keys carry capitals or outer spaces on purpose, as these must not matter. A key outside
    // the table gets the clock's glyph.
    const std::pair<const char *, char32_t> icons[] = {
        {"plus-circle", 0xE01E}, {"Credit-Card", 0xE023}, {"check-circle", 0xE016}, {"x-circle", 0xE01F},
        {"rotate-ccw", 0xE058},  {"shuffle", 0xE006},     {"user", 0xE073},         {" edit-3 ", 0xE047},
        {"clock", 0xE021},       {"unknown", 0xE021},
    };
    for (const auto &[key, code] : icons)
        EXPECT_EQ(p4vTimelineIcon(QLatin1String(key)), code) << key;

    // Details made of spaces count as none: the title is the label alone, with no space left
    // hanging. Real details are trimmed, then joined with one space.
    OrderTimelineEvent event;
    event.actionLabel = QStringLiteral("Paiement");
    event.details = QStringLiteral("   ");
    EXPECT_EQ(p4vTimelineTitle(event), QStringLiteral("Paiement"));
    event.details = QStringLiteral(" 12,00 € ");
    EXPECT_EQ(p4vTimelineTitle(event), QStringLiteral("Paiement 12,00 €"));
    // The expected text below runs this same string through p4vDisplayOrderDate, so the check does
    // not depend on how a date one day old is worded.
    const QString yesterday = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    event.createdAt = yesterday;
    // Four spellings of the mobile app and the till all read as "Caisse", whatever their case.
    for (const char *source : {"mobile_app", "Caisse", "application mobile", "APPLICATION_MOBILE"}) {
        event.source = QLatin1String(source);
        EXPECT_EQ(p4vTimelineMeta(event), p4vDisplayOrderDate(yesterday) + QStringLiteral(" • Caisse")) << source;
    }
    // Any other source is shown as sent. The user name is trimmed and comes before it, and the
    // cleared date drops out together with its separator.
    event.source = QStringLiteral("Back-office");
    event.userName = QStringLiteral(" Léa ");
    event.createdAt.clear();
    EXPECT_EQ(p4vTimelineMeta(event), QStringLiteral("Léa • Back-office"));
}

TEST(OrderDialogRules, MergeLabelsBlockReasonAndInvoiceNames)
{
    const auto object = [](const char *json) { return boost::json::parse(json).as_object(); };
    const QString date = QStringLiteral("2026-03-02 12:30:00");
    // The reference is trimmed. In the next check the table number is a single space: it counts as
    // none, and its part goes along with its separator.
    EXPECT_EQ(p4vMergeDestinationLabel(object(R"({"id":4,"reference":" C4 ","table_number":"12","date":"2026-03-02 12:30:00"})")),
              QStringLiteral("Commande C4 · Table 12 · ") + p4vDisplayOrderDateFull(date));
    EXPECT_EQ(p4vMergeDestinationLabel(object(R"({"id":4,"reference":"C4","table_number":" ","date":"2026-03-02 12:30:00"})")),
              QStringLiteral("Commande C4 · ") + p4vDisplayOrderDateFull(date));
    // The destination's own reason first, then the source's.
    EXPECT_EQ(p4vMergeBlockReason(std::nullopt, QStringLiteral("Source payée")), QStringLiteral("Source payée"));
    // A destination that gives no reason of its own leaves the source's in force.
    EXPECT_EQ(p4vMergeBlockReason(object(R"({"id":4})"), QStringLiteral("Source payée")), QStringLiteral("Source payée"));
    EXPECT_EQ(p4vMergeBlockReason(object(R"({"id":4,"merge_block_reason":"Note ouverte ailleurs"})"), QStringLiteral("Source payée")),
              QStringLiteral("Note ouverte ailleurs"));
    // A reason made of spaces blocks nothing, since the empty result means the merge is allowed.
    EXPECT_EQ(p4vMergeBlockReason(object(R"({"id":4,"merge_block_reason":"  "})"), QString()), QString());

    const QString error = QString::fromUtf16(u"Renseignez le nom de l’entreprise ou le prénom et le nom.");
    // The rule accepts a company alone, or a first and last name together. In the refused case the
    // company is one space, which counts as blank, and a first name alone is not enough.
    EXPECT_TRUE(p4vInvoiceNameError(object(R"({"company":"ACME"})")).isEmpty());
    EXPECT_TRUE(p4vInvoiceNameError(object(R"({"company":"","first_name":"Léa","last_name":"Morel"})")).isEmpty());
    EXPECT_EQ(p4vInvoiceNameError(object(R"({"company":" ","first_name":"Léa","last_name":""})")), error);
    // The keys and limits are joined in table order, so adding, moving or resizing a field changes
    // this text. The print test relies on two of these facts: eight fields in all and 16
    // characters for the postal code.
    QStringList keys;
    for (const P4VBillingField &field : p4vBillingFields())
        keys << QLatin1String(field.key) + u':' + QString::number(field.maxLength);
    EXPECT_EQ(keys.join(u','), QStringLiteral("company:120,first_name:80,last_name:80,address:180,postal_code:16,city:100,"
                                              "siret:32,phone:32"));
}

// ---- Dialogs on the page --------------------------------------------------------------------------

class MoneyDialogsTest : public ::testing::Test {
protected:
    // Registers the answers a page needs on opening. A test may register the same path again later
    // to change the answer.
    void SetUp() override
    {
        client = shellClientOn(server);
        // The handler reads orderJson at each request, not now: a test that changes the field
        // after opening the page changes what the next reload gets.
        server.on("GET", "/order.php", [this](const RecordedRequest &) { return FakeResponse::json(withOrder(orderJson)); });
        server.on("GET", "/ticket_x_print_view.php", [](const RecordedRequest &) { return FakeResponse::json(R"({"ok":true})"); });
        p4vRegisterOrdersPages();
        // QSettings outlives the test process, so a print choice stored by an earlier run could
        // otherwise steer the print tests.
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
    }
    // The order matters: dialogs close first, while the page they work on still exists, and the
    // page goes after them.
    void TearDown() override
    {
        closeDialogs();
        // Runs the event loop for a moment, so that what the closing dialogs still have queued is
        // handled before the window is destroyed.
        QTest::qWait(250);
        root.reset();
        // Without this the next test could read this one's text through shownNotice().
        p4vDismissNotice();
    }

    // The same JSON serves as the page's starting order and as the answer to GET /order.php, so
    // the load made on opening brings no change. Refund and merge are allowed here, and the
    // callbacks only record what they are given.
    OrderLayoutLabPage *open(const QByteArray &json)
    {
        orderJson = json;
        OrderLayoutLabPage::Inputs given;
        given.order = orderFrom(json.toStdString());
        given.client = client;
        given.canRefund = true;
        given.canMergeOrders = true;
        given.onOrderUpdated = [this](const Order &order) { updated.append(order); };
        given.onOrderDeleted = [this](std::int64_t id) { deleted.append(id); };
        given.onShowMergedOrder = [this](const Order &order) { shown.append(order); };
        page = openPageInWindow(given, root);
        // The page reports an order after its opening load. Waiting for that report, then clearing
        // the list, keeps it from passing for the effect of a later payment.
        EXPECT_TRUE(waitFor([&] { return !updated.isEmpty(); }));
        page->redrawNow();
        updated.clear();
        return page.data();
    }

    // Polls until a dialog of this type is on top. On a timeout it records a failure and returns
    // null, which does not stop the test: the caller must check the pointer with ASSERT_NE before
    // using it.
    template <typename T> T *openedDialog()
    {
        T *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = topDialog<T>()) != nullptr; }));
        return dialog;
    }

    // Quotes and payments of ticked lines share this endpoint. They are returned in the order the
    // server lists them, so a test can tell the quote from the payment by position.
    QList<RecordedRequest> ajaxRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests())
            if (request.path.endsWith(QStringLiteral("/ajax.php")))
                found.append(request);
        return found;
    }

    // Declared before the client and the window, the server is destroyed after them.
    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    OrderPageDialogsReset reset;
    std::unique_ptr<QWidget> root;
    // Goes null by itself once the window deletes the page.
    QPointer<OrderLayoutLabPage> page;
    // The body GET /order.php answers at the moment of the request.
    QByteArray orderJson;
    QList<Order> updated;
    QList<std::int64_t> deleted;
    // Orders the page asked to show after a merge; stays empty when the merged order cannot be
    // fetched.
    QList<Order> shown;
};

// Each case must end with its notice, no dialog and the opening flag down again.
TEST_F(MoneyDialogsTest, OpeningChecksStopBeforeTheDialog)
{
    struct Case {
        const char *name;
        QByteArray order;
        QSet<std::int64_t> selected;
        QByteArray quote;
        QString notice;
    };
    const QByteArray empty = R"({"id":500,"reference":"C500","type":"caisse","status_code":1,"payment_status":0,"items":[]})";
    const Case cases[] = {
        {"marketplace", moneyOrderJson().replace("\"caisse\"", "\"uber\""), {}, {}, QStringLiteral("Paiement impossible pour une commande Uber Eats.")},
        {"empty cart", empty, {}, {}, QStringLiteral("Impossible de payer une commande vide.")},
        {"fully paid", moneyOrderJson().replace("\"payment_status\":0", "\"payment_status\":1"), {}, {},
         QString::fromUtf16(u"Cette commande est déjà totalement encaissée.")},
        {"shrunk selection", moneyOrderJson(QStringLiteral(R"(,"paid_product_ids":[52])")), {51, 52}, {},
         QString::fromUtf16(u"La sélection a changé. Vérifiez les articles à payer.")},
        {"quote 0", moneyOrderJson(), {51}, R"({"ok":true,"amount":0,"payment_request_key":"k"})",
         QStringLiteral("Montant de la sélection indisponible.")},
        {"quote without key", moneyOrderJson(), {51}, R"({"ok":true,"amount":10,"payment_request_key":"  "})",
         QStringLiteral("Montant de la sélection indisponible.")},
    };
    for (const Case &c : cases) {
        // Clears the previous case's notice: the last two cases expect the same text, so an old
        // one could pass for the new.
        p4vDismissNotice();
        // The handler keeps its own copy of the case, since it stays registered after this pass of
        // the loop.
        server.on("POST", "/admin/ajax.php", [c](const RecordedRequest &) { return FakeResponse::json(c.quote); });
        open(c.order);
        page->setSelectedPaymentLineIds(c.selected);
        // Can be run to its end right here because a refused opening has no dialog to wait for.
        runTask(p4vOpenPaymentModal(*page));
        EXPECT_EQ(shownNotice(), c.notice) << c.name;
        EXPECT_EQ(topDialog<PaymentDialog>(), nullptr) << c.name;
        EXPECT_FALSE(page->openingPayment()) << c.name;
        // The line that can still be paid stays ticked, so the user can try again at once. The
        // name is wrapped in a QByteArray because == on two char pointers would compare addresses.
        if (QByteArray(c.name) == "shrunk selection")
            EXPECT_EQ(page->selectedPaymentLineIds(), (QSet<std::int64_t>{51}));
    }
}

TEST_F(MoneyDialogsTest, CashPaymentWithChangeAndPartialClamp)
{
    // Of 21.5, 9 is already paid. The replace takes out the first payment_status, which would
    // otherwise stand twice in the object next to the added value 2.
    open(moneyOrderJson(QStringLiteral(R"(,"payment_lines":[{"id":7,"label":"CB","amount":9,"is_refund":false}],"payment_status":2)"))
             .replace("\"payment_status\":0,", ""));
    server.on("POST", "/order_payment.php", [](const RecordedRequest &) {
        return FakeResponse::json(withOrder(moneyOrderJson().replace("\"payment_status\":0", "\"payment_status\":1")));
    });
    // Not given to runTask as in the refused openings: the test has to go on while the dialog is
    // open.
    auto running = p4vOpenPaymentModal(*page);
    PaymentDialog *dialog = openedDialog<PaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    // 21.5 - 9 = 12.5, and the title shows the same sum with two decimals.
    EXPECT_DOUBLE_EQ(dialog->amountDue(), 12.5);
    EXPECT_TRUE(dialog->title().endsWith(QStringLiteral(" • 12.50€"))) << dialog->title().toStdString();
    ASSERT_EQ(dialog->amountCards().size(), 2);
    EXPECT_EQ(dialog->amountCards()[0]->options().label, QStringLiteral("Reste à payer\n12.50€"));
    EXPECT_TRUE(dialog->amountCards()[0]->isSelected());

    dialog->setMethod(QStringLiteral("cash"));
    ASSERT_NE(dialog->cashFields(), nullptr);
    // Choosing cash fills in the exact amount due, so that paying with the right money needs no
    // typing.
    EXPECT_EQ(dialog->cashController()->text(), QStringLiteral("12.50"));
    // The prefill is selected: the first key replaces it.
    dialog->cashFields()->keypad()->press(QStringLiteral("5"));
    // Had the key been added to the prefill, the text would still hold 12.50. The 5 that replaces
    // it is less than 12.5, hence the warning in place of the change.
    EXPECT_EQ(dialog->cashController()->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog->cashFields()->changeBadge()->text(), QStringLiteral("Montant donné insuffisant"));
    // Called directly, so the refusal has to come from pay() itself and not just from a greyed
    // button.
    runTask(dialog->pay());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_payment.php")).isEmpty()) << "short cash pays nothing";
    dialog->cashController()->setText(QStringLiteral("20"));
    // 20 - 12.50 = 7.50.
    EXPECT_EQ(dialog->cashFields()->changeBadge()->text(), QStringLiteral("Monnaie à rendre: 7.50€"));

    // A partial amount over what is due is cut to it.
    dialog->setPartial(true);
    ASSERT_NE(dialog->partialKeypad(), nullptr);
    // The typed partial amount starts empty, which counts as 0, even though the cash given is
    // still 20.
    EXPECT_TRUE(dialog->title().endsWith(QStringLiteral(" • 0.00€")));
    for (const char *key : {"9", "9", "9"})
        dialog->partialKeypad()->press(QLatin1String(key));
    // The keys make 999, cut to the 12.5 still due, so no more than the debt can be sent.
    EXPECT_DOUBLE_EQ(dialog->amount(), 12.5);
    runTask(dialog->pay());
    // One request in all: the short cash attempt above added none.
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_payment.php")).size(), 1);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_payment.php")).first());
    EXPECT_EQ(body.at("operation").as_string(), "payment");
    EXPECT_EQ(body.at("payment_method").as_string(), "cash");
    // The type follows the switch, not the sum: it stays "partial" even though the cut amount
    // covers all that is due.
    EXPECT_EQ(body.at("amount_type").as_string(), "partial");
    EXPECT_DOUBLE_EQ(body.at("amount").to_number<double>(), 12.5);
    // The money handed over is sent as typed, next to the 12.5 really charged, so the change can
    // be worked out from the two.
    EXPECT_DOUBLE_EQ(body.at("amount_given").to_number<double>(), 20);
    EXPECT_EQ(shownNotice(), QStringLiteral("Paiement enregistré"));
    // The page takes over the order found in the reply, here with payment status 1.
    EXPECT_EQ(page->order().paymentStatus, 1);
    ASSERT_FALSE(updated.isEmpty());
    EXPECT_FALSE(page->savingPayment());
    EXPECT_TRUE(waitFor([] { return topDialog<PaymentDialog>() == nullptr; }));
}

TEST_F(MoneyDialogsTest, PaymentReplyWithoutOrderKeepsTheDialog)
{
    open(moneyOrderJson());
    // The reply says ok but holds no order, so there is nothing to show as the new state.
    server.onJson("POST", "/order_payment.php", R"({"ok":true,"message":"ok"})");
    auto running = p4vOpenPaymentModal(*page);
    PaymentDialog *dialog = openedDialog<PaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    runTask(dialog->pay());
    EXPECT_EQ(shownNotice(), QStringLiteral("Réponse API invalide."));
    // The very same dialog must still be open and the order unchanged, with the saving flag down
    // so that the page is not left locked.
    EXPECT_EQ(topDialog<PaymentDialog>(), dialog);
    EXPECT_EQ(page->order().paymentStatus, 0);
    EXPECT_FALSE(page->savingPayment());
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_payment.php")).first());
    // With nothing partial chosen, the type is "full" and the amount is the whole 21.5. No cash
    // was entered, so the amount given is 0.
    EXPECT_EQ(body.at("amount_type").as_string(), "full");
    EXPECT_DOUBLE_EQ(body.at("amount").to_number<double>(), 21.5);
    EXPECT_DOUBLE_EQ(body.at("amount_given").to_number<double>(), 0);
}

TEST_F(MoneyDialogsTest, TickedLinesArePaidOnTheirQuote)
{
    open(moneyOrderJson());
    // One endpoint serves both steps, told apart by the operation in the form. The quote sends its
    // amount as text and its key with outer spaces, to be read as 20 and key-1. The payment reply
    // holds no order, which is why the page builds a local copy before it reloads.
    server.on("POST", "/admin/ajax.php", [](const RecordedRequest &request) {
        const QString form = QString::fromUtf8(request.body);
        if (form.contains(QStringLiteral("operation=quote_items")))
            return FakeResponse::json(R"({"ok":true,"amount":"20.00","payment_request_key":" key-1 "})");
        return FakeResponse::json(R"({"ok":true,"payment_id":61,"is_full":false})");
    });
    // The reload after the payment answers the server's copy.
    orderJson = moneyOrderJson(QStringLiteral(R"(,"paid_product_ids":[51,52],"payment_lines":[{"id":61,"label":"Chèque","amount":20}])"));
    // Set in the other order on purpose: a set has no order of its own, and the quote must list
    // the ids as the cart does.
    page->setSelectedPaymentLineIds({52, 51});
    auto running = p4vOpenPaymentModal(*page);
    PaymentDialog *dialog = openedDialog<PaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->quote().has_value());
    EXPECT_EQ(dialog->quote()->lineIds, (QList<std::int64_t>{51, 52})) << "cart order";
    EXPECT_EQ(dialog->selectionLabel()->text(), QStringLiteral("2 articles sélectionnés"));
    // The quote fixes the amount, so there is no choice between full and partial.
    EXPECT_TRUE(dialog->amountCards().isEmpty());
    dialog->setMethod(QStringLiteral("cheque_vacance"));
    // Opening the page has already asked for the order, so only a rise over this count proves a
    // reload.
    const int ordersBefore = server.requestsTo(QStringLiteral("/order.php")).size();
    // Started but not run to its end, so that the state between the payment and the reload can be
    // looked at.
    auto paying = dialog->pay();
    // The local copy first, with the payment still held until the reload ends.
    ASSERT_TRUE(waitFor([&] { return !page->order().paymentLines.isEmpty(); }));
    // This label tells the two copies apart: the local line reads "Paiement Chèque vacances", the
    // server's line in the reload reads "Chèque".
    EXPECT_EQ(page->order().paymentLines.last().label, QStringLiteral("Paiement Chèque vacances"));
    EXPECT_TRUE(page->selectedPaymentLineIds().isEmpty());
    EXPECT_EQ(shownNotice(), QStringLiteral("Paiement enregistré."));
    // The flag must not drop before the reload is over, or a second payment could start on an
    // order that is not yet up to date.
    EXPECT_TRUE(waitFor([&] { return !page->savingPayment(); }));
    EXPECT_GT(server.requestsTo(QStringLiteral("/order.php")).size(), ordersBefore);

    const QList<RecordedRequest> ajax = ajaxRequests();
    // The quote first, then the payment.
    ASSERT_EQ(ajax.size(), 2);
    const QUrlQuery form(QString::fromUtf8(ajax[1].body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("amount_type")), QStringLiteral("items"));
    // The id list is JSON inside a form value, so it is decoded in full before the comparison.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("selected_items"), QUrl::FullyDecoded), QStringLiteral("[51,52]"));
    // The trimmed key of the quote goes back with the payment, which ties the sum paid to the one
    // quoted.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("payment_request_key")), QStringLiteral("key-1"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("amount_specific")), QStringLiteral("20.00"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("payment_method")), QStringLiteral("cheque_vacance"));
}

TEST_F(MoneyDialogsTest, RefundSendsOnceOnADoubleClick)
{
    open(moneyOrderJson(QStringLiteral(R"(,"payment_lines":[{"id":7,"label":"CB","amount":10}])")));
    // The answer is held back 150 ms, so the second refund() call below comes while the first is
    // still under way.
    server.onDeferred("POST", "/order_payment.php", [](const RecordedRequest &, std::shared_ptr<Responder> responder) {
        QTimer::singleShot(150, [responder] { responder->respond(FakeResponse::json(withOrder(moneyOrderJson(), "Remboursé"))); });
    });
    auto running = p4vOpenRefundModal(*page);
    RefundDialog *dialog = openedDialog<RefundDialog>();
    ASSERT_NE(dialog, nullptr);
    // Only 10 was paid, yet the dialog starts from 21.5; the title shows it with a minus sign.
    EXPECT_DOUBLE_EQ(dialog->orderTotal(), 21.5) << "the order total, not what was paid";
    EXPECT_TRUE(dialog->title().endsWith(QStringLiteral(" • -21.50€")));
    dialog->setMethod(QStringLiteral("cash"));
    dialog->setPartial(true);
    // Typed with a comma, sent as 5.5.
    dialog->partialController()->setText(QStringLiteral("5,5"));
    auto first = dialog->refund();
    // Stands for the second click. The first call must already have taken the action before it
    // first waits, otherwise two refunds would go out.
    auto second = dialog->refund();
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_TRUE(waitFor([] { return topDialog<RefundDialog>() == nullptr; }));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_payment.php")).size(), 1);
    const boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_payment.php")).first());
    EXPECT_EQ(body.at("operation").as_string(), "refund");
    EXPECT_EQ(body.at("amount_type").as_string(), "partial");
    EXPECT_DOUBLE_EQ(body.at("amount").to_number<double>(), 5.5);
    // The notice is the message of the server's reply, not a text of the page.
    EXPECT_EQ(shownNotice(), QStringLiteral("Remboursé"));

    // Nothing left to refund: no dialog.
    open(moneyOrderJson(QStringLiteral(R"(,"payment_lines":[{"id":7,"amount":10},{"id":8,"amount":10,"is_refund":true}])")));
    // 10 paid less 10 refunded leaves 0, so the opening ends with a notice and has no dialog to
    // wait for.
    runTask(p4vOpenRefundModal(*page));
    EXPECT_EQ(shownNotice(), QStringLiteral("Aucun montant remboursable sur cette commande."));
}

TEST_F(MoneyDialogsTest, PrintRequestsAndTheInvoiceForm)
{
    // Records the addresses the page opens, so no browser starts during the test.
    FakeUrlLauncher launcher;
    UrlLauncherScope launcherScope{&launcher};
    open(moneyOrderJson(QStringLiteral(R"(,"payment_lines":[{"id":7,"label":"CB","amount":10}])")));
    // The print address points back at the fake server, which keeps the whole print inside the
    // test.
    const QString printPage = server.url(QStringLiteral("/ticket_caisse_print_view.php?id=500")).toString();
    server.on("POST", "/order_print.php", [printPage](const RecordedRequest &) {
        return FakeResponse::json(QStringLiteral(R"({"ok":true,"mode":"default","print_url":"%1"})").arg(printPage).toUtf8());
    });
    // Prints the receipt of payment 7: no billing details, not simplified.
    runTask(p4vPrintActiveOrder(*page, std::nullopt, std::int64_t(7), false));
    EXPECT_EQ(shownNotice(), QStringLiteral("Ticket imprimé"));
    EXPECT_FALSE(page->printing());
    ASSERT_EQ(launcher.opened.size(), 1);
    boost::json::object body = bodyOf(server.requestsTo(QStringLiteral("/order_print.php")).last());
    EXPECT_EQ(body.at("payment_id").as_int64(), 7);
    // Options not in use are left out of the request, not sent as false or null.
    EXPECT_FALSE(body.contains("simplified"));
    EXPECT_FALSE(body.contains("billing"));

    // The simplified receipt through the dialog.
    auto running = p4vOpenOrderPrint(*page);
    OrderPrintDialog *dialog = openedDialog<OrderPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->tiles().size(), 3);
    // The second tile's tap.
    dialog->chooseReceipt(true);
    // Waits for the flag as well as the request: the server has the request before the page has
    // dealt with the reply, and the next print needs the action free.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_print.php")).size() == 2 && !page->printing(); }));
    body = bodyOf(server.requestsTo(QStringLiteral("/order_print.php")).last());
    EXPECT_TRUE(body.at("simplified").as_bool());
    // This print is for the whole order, so the payment id of the earlier receipt must not linger.
    EXPECT_FALSE(body.contains("billing"));
    EXPECT_FALSE(body.contains("payment_id"));

    // The invoice: the name rule, the field lengths, then the eight keys.
    auto invoice = p4vOpenOrderPrint(*page);
    dialog = nullptr;
    // Waits for a dialog that still shows its tiles; the form is opened from there by the test.
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OrderPrintDialog>()) != nullptr && !dialog->invoiceMode(); }));
    dialog->openInvoice();
    EXPECT_EQ(dialog->title(), QStringLiteral("Facture"));
    dialog->field("first_name")->lineEdit()->setText(QStringLiteral("Léa"));
    // A first name alone does not satisfy the name rule: the error shows and nothing is sent,
    // which the count of three requests below confirms.
    dialog->printInvoice();
    EXPECT_EQ(dialog->errorText(), QString::fromUtf16(u"Renseignez le nom de l’entreprise ou le prénom et le nom."));
    typeText(dialog->field("postal_code")->lineEdit(), QStringLiteral("12345678901234567"));
    // Seventeen digits typed, sixteen kept.
    EXPECT_EQ(dialog->field("postal_code")->text(), QStringLiteral("1234567890123456"));
    dialog->field("last_name")->lineEdit()->setText(QStringLiteral(" Morel "));
    dialog->setSimplified(true);
    dialog->printInvoice();
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/order_print.php")).size() == 3 && !page->printing(); }));
    body = bodyOf(server.requestsTo(QStringLiteral("/order_print.php")).last());
    const boost::json::object billing = body.at("billing").as_object();
    // All eight keys are sent even when blank, as the empty company shows, and the values are
    // trimmed: " Morel " becomes "Morel".
    EXPECT_EQ(billing.size(), 8u);
    EXPECT_EQ(billing.at("company").as_string(), "");
    EXPECT_EQ(billing.at("last_name").as_string(), "Morel");
    EXPECT_TRUE(body.at("simplified").as_bool());

    // A refused print shows the server's word and frees the action.
    server.onJson("POST", "/order_print.php", R"({"ok":false,"message":"Imprimante absente"})", 409);
    runTask(p4vPrintActiveOrder(*page, std::nullopt, std::nullopt, false));
    EXPECT_EQ(shownNotice(), QStringLiteral("Imprimante absente"));
    // A refusal must free the action too, or no further print could be started from this page.
    EXPECT_FALSE(page->printing());
}

TEST_F(MoneyDialogsTest, AddressSearchDropsStaleAnswers)
{
    open(moneyOrderJson());
    auto running = p4vOpenOrderPrint(*page);
    OrderPrintDialog *dialog = openedDialog<OrderPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->openInvoice();
    QLineEdit *address = dialog->field("address")->lineEdit();
    // Too short to search: no request state and no suggestion box.
    address->setText(QStringLiteral("12"));
    EXPECT_FALSE(dialog->searching()) << "two characters ask nothing";
    EXPECT_FALSE(dialog->suggestionsBox()->isVisibleTo(dialog));
    address->setText(QStringLiteral("12 r"));
    // Four characters are enough, and the box shows at once that a search is on.
    EXPECT_TRUE(dialog->searching());
    EXPECT_NE(findWidgetByText(dialog->suggestionsBox(), QString::fromUtf16(u"Recherche…")), nullptr);
    // A newer text makes the search for "12 r" out of date.
    address->setText(QStringLiteral("12 ru"));
    // The answer to the older query fails here without a search service: it is dropped.
    runTask(dialog->searchAddress(1, QStringLiteral("12 r")));
    // The call above carries the older number and text. Its failure must neither end the current
    // search nor leave a message, or the box would report on a text no longer in the field.
    EXPECT_TRUE(dialog->searching());
    EXPECT_TRUE(dialog->searchMessage().isEmpty());
    // The current one reports the failure in the box.
    EXPECT_TRUE(waitFor([&] { return !dialog->searching(); }));
    // The failure leads the user to type the address by hand, so the form remains usable without
    // suggestions.
    EXPECT_EQ(dialog->searchMessage(), QString::fromUtf16(u"Recherche indisponible. Saisissez l’adresse manuellement."));
}

TEST_F(MoneyDialogsTest, MergeDialogBlocksAndLandsOnTheResult)
{
    open(moneyOrderJson());
    // The list of destinations and the merge itself use the same endpoint, told apart by the
    // action in the body.
    server.on("POST", "/order_merge.php", [](const RecordedRequest &request) {
        const boost::json::object body = boost::json::parse(request.body.toStdString()).as_object();
        if (body.at("action").as_string() == "merge")
            return FakeResponse::json(R"({"ok":true,"id":"600"})");
        return FakeResponse::json(R"({"ok":true,"source_block_reason":"Source bloquée","destinations":[
            {"id":600,"reference":"C600","table_number":"3","date":"2026-03-02 12:00:00"},
            {"id":601,"reference":"C601","date":"2026-03-02 12:10:00","merge_block_reason":"Destination bloquée"}]})");
    });
    // Answers order 600 when asked for it under either parameter name, and order 500 for anything
    // else.
    server.on("GET", "/order.php", [](const RecordedRequest &request) {
        if (request.query.queryItemValue(QStringLiteral("id")) == u"600" || request.query.queryItemValue(QStringLiteral("order_id")) == u"600")
            return FakeResponse::json(withOrder(moneyOrderJson().replace("\"id\":500", "\"id\":600")));
        return FakeResponse::json(withOrder(moneyOrderJson()));
    });
    auto running = p4vMergeActiveOrder(*page);
    OrderMergeDialog *dialog = nullptr;
    // The dialog is on screen before its list arrives, so the wait is for the destinations too.
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OrderMergeDialog>()) != nullptr && dialog->destinations(); }));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Source bloquée"));
    dialog->choose(601);
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Destination bloquée")) << "the destination's reason first";
    // A reason from either side disables the button.
    EXPECT_FALSE(dialog->mergeButton()->isEnabled());
    dialog->choose(600);
    // 600 has no reason of its own, so the source's comes back and the button stays off.
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Source bloquée"));
    EXPECT_FALSE(dialog->mergeButton()->isEnabled());
    // Goes past the disabled button, to check that submit() refuses by itself. The one request
    // counted below is the list.
    runTask(dialog->submit());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_merge.php")).size(), 1) << "a blocked merge sends nothing";
    dialog->close();
}

TEST_F(MoneyDialogsTest, MergeEmptyListAndUnfetchableResult)
{
    open(moneyOrderJson());
    // The handler holds this flag by reference, so changing it later switches the list without
    // registering the handler again.
    bool empty = true;
    server.on("POST", "/order_merge.php", [&empty](const RecordedRequest &request) {
        const boost::json::object body = boost::json::parse(request.body.toStdString()).as_object();
        if (body.at("action").as_string() == "merge")
            return FakeResponse::json(R"({"ok":true,"id":777})");
        return FakeResponse::json(empty ? QByteArray(R"({"ok":true,"destinations":[]})")
                                        : QByteArray(R"({"ok":true,"destinations":[{"id":777,"reference":"C777"}]})"));
    });
    auto first = p4vMergeActiveOrder(*page);
    OrderMergeDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OrderMergeDialog>()) != nullptr && dialog->destinations(); }));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Aucune autre commande du jour non payée."));
    EXPECT_FALSE(dialog->dropdown()->isEnabled());
    closeDialogs();
    ASSERT_TRUE(waitFor([] { return topDialog<OrderMergeDialog>() == nullptr; }));
    // Closing the dialog without a merge must not report the source as gone.
    EXPECT_TRUE(deleted.isEmpty());

    empty = false;
    // From here on no order can be fetched, so the merge succeeds but its result cannot be shown.
    server.on("GET", "/order.php", [](const RecordedRequest &) { return FakeResponse::json(R"({"ok":false,"message":"absent"})", 404); });
    auto second = p4vMergeActiveOrder(*page);
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<OrderMergeDialog>()) != nullptr && dialog->destinations(); }));
    dialog->choose(777);
    EXPECT_EQ(dialog->messageText(), QStringLiteral("La note choisie gardera sa référence et son mode."));
    ASSERT_TRUE(dialog->mergeButton()->isEnabled());
    click(dialog->mergeButton());
    ASSERT_TRUE(waitFor([&] { return !deleted.isEmpty(); }));
    // The source, 500, no longer exists once the server has merged it, so its removal is reported
    // even though fetching 777 failed. With no order to hand over, onShowMergedOrder is not
    // called, and the notice tells the user where to look.
    EXPECT_EQ(deleted, (QList<std::int64_t>{500}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(waitFor([] { return shownNotice() == QStringLiteral("Notes fusionnées. Retrouvez la note dans les commandes."); }));
}

TEST_F(MoneyDialogsTest, TimelineShowsEventsOrTheFailure)
{
    open(moneyOrderJson());
    // The second event has no details, icon or source: missing parts must not cost it its card.
    server.onJson("GET", "/order_timeline.php", R"({"ok":true,"events":[
        {"action_label":"Paiement","details":"10,00 €","tone":"success","icon":"credit-card","source":"mobile_app"},
        {"action_label":"Note","tone":"info"}]})");
    auto running = p4vOpenTimelineModal(*page);
    OrderTimelineDialog *dialog = openedDialog<OrderTimelineDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cards().size(), 2);
    // The title joins label and details, and the source "mobile_app" is shown as "Caisse".
    EXPECT_NE(findWidgetByText(dialog, QStringLiteral("Paiement 10,00 €")), nullptr);
    EXPECT_NE(findWidgetByText(dialog, QStringLiteral("Caisse")), nullptr);
    // The page asks for up to 300 events.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_timeline.php")).first().query.queryItemValue(QStringLiteral("limit")), "300");
    closeDialogs();
    ASSERT_TRUE(waitFor([] { return topDialog<OrderTimelineDialog>() == nullptr; }));

    server.onJson("GET", "/order_timeline.php", R"({"ok":false,"message":"Historique indisponible"})", 500);
    auto failing = p4vOpenTimelineModal(*page);
    // The dialog opens even when the request fails, and shows the server's message in place of the
    // cards.
    dialog = openedDialog<OrderTimelineDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->messageLabel(), nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Historique indisponible"));
}

TEST_F(MoneyDialogsTest, DialogScreenshots)
{
    open(moneyOrderJson(QStringLiteral(R"(,"payment_lines":[{"id":7,"label":"CB","amount":10}])")));
    server.onJson("GET", "/order_timeline.php", R"({"ok":true,"events":[
        {"action_label":"Création","details":"Commande C500","tone":"success","icon":"plus-circle","source":"caisse","created_at":"2026-03-02 12:00:00"},
        {"action_label":"Paiement","details":"10,00 €","tone":"success","icon":"credit-card","user_name":"Léa"},
        {"action_label":"Remboursement","details":"2,00 €","tone":"danger","icon":"rotate-ccw"}]})");
    server.onJson("POST", "/order_merge.php", R"({"ok":true,"destinations":[{"id":600,"reference":"C600","table_number":"3","date":"2026-03-02 12:00:00"}]})");
    // Takes a function that starts the dialog and one that returns it once it is worth a picture,
    // or null before that. The second also serves to tell that the dialog has gone. A failed
    // ASSERT leaves only this lambda, so the next dialog is still tried.
    const auto shoot = [this](const char *name, auto opener, auto isReady) {
        for (const bool dark : {false, true}) {
            // The theme is set before the dialog is opened, so the dialog is built in the colours
            // it is pictured in.
            p4vThemeController().setBrightness(dark ? P4VBrightness::dark : P4VBrightness::light);
            p4vThemeController().applyToApplication();
            auto running = opener();
            QWidget *dialog = nullptr;
            ASSERT_TRUE(waitFor([&] { return (dialog = isReady()) != nullptr; })) << name;
            // Gives the opening time to settle before the picture is taken.
            QTest::qWait(300);
            // The names come out as orders-payment-light, orders-payment-dark and so on.
            saveScreenshot(page->window(), QStringLiteral("orders-%1-%2").arg(QLatin1String(name), dark ? QStringLiteral("dark") : QStringLiteral("light")));
            closeDialogs();
            // The old dialog must be gone before the next pass, or it would be found and pictured
            // in place of the new one.
            ASSERT_TRUE(waitFor([&] { return isReady() == nullptr; }));
            QTest::qWait(250);
        }
        // The theme controller is shared by the whole application, so light is put back for
        // whatever runs next.
        p4vThemeController().setBrightness(P4VBrightness::light);
        p4vThemeController().applyToApplication();
    };
    shoot("payment", [this] { return p4vOpenPaymentModal(*page); }, [] { return static_cast<QWidget *>(topDialog<PaymentDialog>()); });
    shoot("refund", [this] { return p4vOpenRefundModal(*page); }, [] { return static_cast<QWidget *>(topDialog<RefundDialog>()); });
    shoot("print", [this] { return p4vOpenOrderPrint(*page); }, [] { return static_cast<QWidget *>(topDialog<OrderPrintDialog>()); });
    shoot("timeline", [this] { return p4vOpenTimelineModal(*page); }, [] { return static_cast<QWidget *>(topDialog<OrderTimelineDialog>()); });
    shoot("merge", [this] { return p4vMergeActiveOrder(*page); }, [] {
        OrderMergeDialog *dialog = topDialog<OrderMergeDialog>();
        // Counts as ready only with its destinations loaded; otherwise the picture could show the
        // dialog still waiting for its list.
        return static_cast<QWidget *>(dialog && dialog->destinations() ? dialog : nullptr);
    });
}
