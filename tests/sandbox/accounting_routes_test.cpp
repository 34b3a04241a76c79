// The sandbox's accounting: the records of a period as the client reads them (receipts and
// journal lines chained by their digests), the print dispatch of their print-view links by the
// device's print profile, and the print-view pages the browser and the web view open.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "api/compta_records.h"
#include "sandbox_test_support.h"

namespace {

using namespace p4v::sandbox;
using namespace p4v::test;

constexpr const char *adminEmail = "admin@maison-lumiere.test";

class SandboxAccounting : public SandboxServerTest {
protected:
    P4VComptaResult records(const QByteArray &token, const QString &query = {})
    {
        const Answer answer = api("GET", QStringLiteral("/comptabilite.php") + query, token);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return P4VComptaResult::fromApiJson(answer.json.as_object());
    }

    Answer dispatch(const QByteArray &token, const QString &link, const QByteArray &profile = "null")
    {
        const QByteArray body = R"({"print_url":")" + link.toUtf8() + R"(","print_channel":1,"supports_ip_print":true,)"
                                R"("supports_printer_directory":true,"device_print_profile":)" + profile + "}";
        return api("POST", QStringLiteral("/comptabilite_print_dispatch.php"), token, body);
    }

    QString today()
    {
        const Establishment *bastille = server.restaurant().establishment(1);
        return businessDay(server.now(), bastille->serviceTime).first.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
};

TEST_F(SandboxAccounting, TodaysRecordsReadWholeWithTheirChainedDigests)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const P4VComptaResult result = records(token);
    EXPECT_EQ(result.start, today());
    EXPECT_EQ(result.end, today());
    EXPECT_TRUE(result.error.isEmpty());
    ASSERT_GE(result.ticketsCaisse.size(), 3);
    ASSERT_GE(result.events.size(), result.ticketsCaisse.size());
    EXPECT_EQ(result.summary.ticketsCaisseCountDisplay, QString::number(result.ticketsCaisse.size()));
    EXPECT_EQ(result.summary.paymentsCountDisplay, QString::number(result.payments.size()));
    EXPECT_FALSE(result.methodTotals.isEmpty());

    // Newest first: each receipt names the digest of the one before it, the first none.
    for (qsizetype i = 0; i + 1 < result.ticketsCaisse.size(); ++i) {
        EXPECT_EQ(result.ticketsCaisse[i].ticketNo, result.ticketsCaisse[i + 1].ticketNo + 1);
        EXPECT_EQ(result.ticketsCaisse[i].hashPrevious, result.ticketsCaisse[i + 1].hash);
    }
    EXPECT_TRUE(result.ticketsCaisse.last().hashPrevious.isEmpty());
    for (qsizetype i = 0; i + 1 < result.events.size(); ++i) {
        EXPECT_EQ(result.events[i].hashPrevious, result.events[i + 1].hash);
        EXPECT_DOUBLE_EQ(result.events[i].totalBefore, result.events[i + 1].totalAfter);
    }
    const P4VComptaTicketCaisseRow &receipt = result.ticketsCaisse.first();
    EXPECT_TRUE(receipt.printUrl.contains(QStringLiteral("/admin/mobile_api/ticket_caisse_print_view.php?id=")));
    EXPECT_EQ(receipt.printMode, QStringLiteral("default"));
    EXPECT_TRUE(receipt.status == QLatin1String("1") || receipt.status == QLatin1String("2"));

    // The periodic Z ticket's preview on the API base path, with the token the web view needs,
    // then the CSV export of the period.
    ASSERT_EQ(result.actions.size(), 2);
    const QUrl csv(result.actions.last().downloadUrl);
    EXPECT_EQ(csv.path(), QStringLiteral("/admin/mobile_api/comptabilite_export.php"));
    EXPECT_TRUE(result.actions.last().previewUrl.isEmpty());
    const QUrl preview(result.actions.first().previewUrl);
    EXPECT_EQ(preview.path(), QStringLiteral("/admin/mobile_api/ticket_z_periodique_print_view.php"));
    EXPECT_EQ(QUrlQuery(preview).queryItemValue(QStringLiteral("preview")), QStringLiteral("1"));
    EXPECT_EQ(QUrlQuery(preview).queryItemValue(QStringLiteral("token")), QString::fromLatin1(token));

    // A period without sales: nothing but the defaults.
    const P4VComptaResult empty = records(token, QStringLiteral("?start=2001-01-01&end=2001-01-31"));
    EXPECT_EQ(empty.start, QStringLiteral("2001-01-01"));
    EXPECT_EQ(empty.end, QStringLiteral("2001-01-31"));
    EXPECT_TRUE(empty.ticketsCaisse.isEmpty());
    EXPECT_TRUE(empty.events.isEmpty());
    EXPECT_EQ(empty.summary.sumPaidDisplay, QStringLiteral("0.00€"));
    EXPECT_EQ(api("GET", QStringLiteral("/comptabilite.php")).status, 401);
}

TEST_F(SandboxAccounting, TheDispatchFollowsTheDevicesProfile)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const QString link = records(token).ticketsCaisse.first().printUrl;

    // No profile and no ticket printer: the server's agent prints.
    Answer agent = dispatch(token, link);
    ASSERT_EQ(agent.status, 200) << agent.body.toStdString();
    EXPECT_EQ(textOf(member(agent.json, "mode")), QStringLiteral("agent"));

    // The device's own network printer gets the receipt's bytes.
    Answer ip = dispatch(token, link, R"({"method":"ip","printers":[{"host":"127.0.0.1","port":9555}]})");
    ASSERT_EQ(ip.status, 200);
    EXPECT_EQ(textOf(member(ip.json, "mode")), QStringLiteral("ip"));
    const json::object printer = objectOf(member(ip.json, "ip_printer"));
    EXPECT_EQ(textOf(member(printer, "host")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(intOf(member(printer, "port")), 9555);
    const QByteArray bytes = QByteArray::fromBase64(textOf(member(ip.json, "escpos_base64")).toLatin1());
    EXPECT_TRUE(bytes.startsWith("\x1b@"));
    EXPECT_TRUE(bytes.contains("Ticket de caisse"));

    // A browser device gets the page to print, with its token.
    Answer browser = dispatch(token, link, R"({"method":"default"})");
    ASSERT_EQ(browser.status, 200);
    EXPECT_EQ(textOf(member(browser.json, "mode")), QStringLiteral("default"));
    const QUrl page(textOf(member(browser.json, "print_url")));
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("autoprint")), QStringLiteral("1"));
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("token")), QString::fromLatin1(token));

    // The establishment's ticket printer when the device has no profile.
    server.restaurant().establishment(1)->ticketPrinterHost = QStringLiteral("192.168.1.40");
    EXPECT_EQ(textOf(member(dispatch(token, link).json, "mode")), QStringLiteral("ip"));

    // Links that name nothing here.
    EXPECT_EQ(dispatch(token, QStringLiteral("https://example.test/admin/mobile_api/ticket_caisse_print_view.php?id=1")).status, 422);
    EXPECT_EQ(dispatch(token, server.apiBaseUrl().toString() + QStringLiteral("/ticket_caisse_print_view.php?id=999999")).status, 422);
    EXPECT_EQ(dispatch(token, server.apiBaseUrl().toString() + QStringLiteral("/orders.php")).status, 422);
}

TEST_F(SandboxAccounting, PrintViewPagesOpenWithTheTokenInTheAddress)
{
    const QByteArray token = signIn(QString::fromLatin1(adminEmail));
    const P4VComptaResult result = records(token);
    const QUrl preview(result.actions.first().previewUrl);
    const Answer page = send("GET", preview.path() + QLatin1Char('?') + preview.query(QUrl::FullyEncoded));
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("Ticket Z p\xc3\xa9riodique"));
    EXPECT_TRUE(page.body.contains("id=\"back\"")); // the way out the program's view refuses

    QUrlQuery withoutToken(preview);
    withoutToken.removeAllQueryItems(QStringLiteral("token"));
    EXPECT_EQ(send("GET", preview.path() + QLatin1Char('?') + withoutToken.query(QUrl::FullyEncoded)).status, 401);
    const QUrl receipt(result.ticketsCaisse.first().printUrl);
    const Answer receiptPage = send("GET", receipt.path() + QLatin1Char('?') + receipt.query(QUrl::FullyEncoded), token);
    ASSERT_EQ(receiptPage.status, 200);
    EXPECT_TRUE(receiptPage.body.contains("Ticket de caisse n"));
}

} // namespace
