// The sandbox's traceability and label print routes through the real client: the register and
// its suppliers, a photo uploaded then served at its address and read, a marked photo that cannot
// be read, an entry saved with its photo, and the label prints answered by the print agent.
#include "sandbox/hygiene_routes_fixture.h"

#include <QBuffer>
#include <QImage>

#include "api/api_exception.h"
#include "api/hygiene_records.h"
#include "api/mobile_api_client.h"
#include "support/coro.h"

namespace p4v::test {
namespace {

// Builds a small white PNG in memory. The optional text is set on the image before it is encoded,
// because it has to travel inside the PNG as its "Comment" entry; with no text the picture carries
// no mark.
QByteArray png(const QString &text = {})
{
    QImage image(32, 24, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised, so the fill is what makes two calls with the same
    // text encode the same picture.
    image.fill(Qt::white);
    if (!text.isEmpty())
        image.setText(QStringLiteral("Comment"), text);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class TraceabilityRoutes : public HygieneRoutesTest {
protected:
    void SetUp() override
    {
        HygieneRoutesTest::SetUp();
        // Googletest builds a new fixture for each test, so each one gets its own client. The base
        // set-up comes first.
        client = clientFor(QStringLiteral("cuisine@maison-lumiere.test"), 1);
    }

    // As a member of the derived class, the client is destroyed before the members of the base
    // fixture.
    std::unique_ptr<P4VMobileApiClient> client;
};

TEST_F(TraceabilityRoutes, TheRegisterAndTheSuppliersOfTheEstablishment)
{
    const P4VTracabiliteResult yesterday = runTask(client->fetchTracabilite(day(-1), day(-1)));
    // A fatal check, because first() and last() below must not be called on an empty list.
    ASSERT_EQ(yesterday.items.size(), 2);
    const P4VTracabiliteEntry &saumon = yesterday.items.first();
    EXPECT_EQ(saumon.checkpoint, QStringLiteral("Filets de saumon"));
    EXPECT_EQ(saumon.temperatureDisplay, QString::fromUtf16(u"3,4 °C"));
    EXPECT_EQ(saumon.statusTone, QStringLiteral("danger")) << "3.4 for a sensitive product";
    const P4VTracabiliteEntry &creme = yesterday.items.last();
    EXPECT_EQ(creme.statusLabel, QStringLiteral("OK"));
    EXPECT_EQ(creme.operatorShort, QString::fromUtf16(u"Inès G."));
    // The photo address is relative to the server root, not to the API path, and it is requested
    // here without a token.
    const Answer picture = send("GET", creme.photoUrl);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, QByteArray("image/png"));
    // Both ends of the range count: the two entries of yesterday plus one of the day before make
    // three.
    EXPECT_EQ(runTask(client->fetchTracabilite(day(-2), day(-1))).items.size(), 3);
    EXPECT_TRUE(runTask(client->fetchTracabilite(QString(), QString())).items.isEmpty()) << "today: nothing yet";

    EXPECT_EQ(runTask(client->tracabiliteSuppliers()).first(), QStringLiteral("Metro"));
    // The raw route is called for this user so that the HTTP status itself can be checked: 403,
    // not 401, since the token is valid but the right is lacking.
    const QByteArray compta = signIn(QStringLiteral("compta@maison-lumiere.test"));
    EXPECT_EQ(api("GET", QStringLiteral("/shared_hygiene/ajax/ajax_tracabilite_list.php"), compta).status, 403);
}

TEST_F(TraceabilityRoutes, APhotoIsStoredServedReadAndSavedWithItsEntry)
{
    const QByteArray photo = png();
    const boost::json::object uploaded = runTask(client->tracabiliteSavePhoto(photo, QStringLiteral("image/png")));
    const QString reference = textOf(member(uploaded, "photo"));
    // Stops the test on an empty reference, which would also make the endsWith check further down
    // pass for any address.
    ASSERT_FALSE(reference.isEmpty());
    const Answer served = send("GET", textOf(member(uploaded, "photo_url")));
    EXPECT_EQ(served.status, 200);
    // Equal bytes show that the upload is handed back as it was sent, without being encoded again.
    EXPECT_EQ(served.body, photo);

    const boost::json::object reading = runTask(client->tracabiliteExtractAi(reference));
    const json::object data = objectOf(member(reading, "data"));
    // The picture is plain white, so these values cannot come from its pixels: the sandbox gives a
    // set reading for an unmarked photo.
    EXPECT_EQ(textOf(member(data, "nom_produit")), QStringLiteral("YAOURT NATURE"));
    EXPECT_EQ(textOf(member(data, "dlc")), QStringLiteral("2027-04-15"));

    // A photo marked as unreadable: ok false.
    const QString marked = textOf(member(runTask(client->tracabiliteSavePhoto(png(QStringLiteral("ETIQUETTE-ILLISIBLE")),
                                                                              QStringLiteral("image/png"))),
                                          "photo"));
    // A try block instead of EXPECT_THROW, because the message of the exception is checked too.
    // The ADD_FAILURE after the call makes a successful reading fail the test.
    try {
        runTask(client->tracabiliteExtractAi(marked));
        ADD_FAILURE() << "the marked photo was read";
    } catch (const P4VApiException &error) {
        EXPECT_EQ(error.message, QString::fromUtf16(u"Étiquette illisible."));
    }
    // Bytes that are no picture of the named kind.
    EXPECT_THROW(runTask(client->tracabiliteSavePhoto(QByteArray("GIF89a"), QStringLiteral("image/png"))), P4VApiException);

    // The same form serves for the accepted entry and then, with one field spoiled at a time, for
    // the refusals.
    P4VTracabiliteEntryForm entry;
    entry.photo = reference;
    entry.productName = QStringLiteral("YAOURT NATURE");
    entry.lot = QStringLiteral("L240915A");
    // The form takes day/month/year, whereas the reading above gave the same date as 2027-04-15.
    entry.dlc = QStringLiteral("15/04/2027");
    entry.productType = QStringLiteral("frais");
    // 3.5 is expected to end in the "success" tone for this product type, although the salmon at
    // 3.4 is "danger": the limit depends on the product, not on the temperature alone.
    entry.temperature = QStringLiteral("3.5");
    entry.supplier = QStringLiteral("Laiterie Neuve");
    // Built from the current date so that the entry falls in the day(0) range read back below.
    entry.observedAt = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T09:40");
    EXPECT_EQ(textOf(member(runTask(client->tracabiliteSaveEntry(entry)), "message")), QStringLiteral("Réception enregistrée."));
    const P4VTracabiliteResult today = runTask(client->fetchTracabilite(day(0), day(0)));
    ASSERT_EQ(today.items.size(), 1);
    EXPECT_EQ(today.items.first().lot, QStringLiteral("L240915A"));
    EXPECT_EQ(today.items.first().dlcDisplay, QStringLiteral("15/04/2027"));
    EXPECT_EQ(today.items.first().statusTone, QStringLiteral("success"));
    EXPECT_TRUE(today.items.first().photoUrl.endsWith(reference));
    // A supplier named in a saved entry is offered in the supplier list afterwards.
    EXPECT_TRUE(runTask(client->tracabiliteSuppliers()).contains(QStringLiteral("Laiterie Neuve")));

    // Refusals: a photo of nowhere, a missing batch.
    entry.photo = QStringLiteral("999.png");
    EXPECT_THROW(runTask(client->tracabiliteSaveEntry(entry)), P4VApiException);
    // The unknown photo is taken out first, so that it cannot be what causes the next refusal. A
    // lot made of one space counts as missing.
    entry.photo.clear();
    entry.lot = QStringLiteral(" ");
    EXPECT_THROW(runTask(client->tracabiliteSaveEntry(entry)), P4VApiException);
    // Still the single entry saved earlier: neither refused form left anything in the register.
    EXPECT_EQ(runTask(client->fetchTracabilite(day(0), day(0))).items.size(), 1);
}

TEST_F(TraceabilityRoutes, LabelPrintsAnswerAPlanTheAgentCarriesOut)
{
    // Printing takes two steps: the route answers with a plan, here of mode "agent", and
    // handleTicketPrint then carries that plan out.
    const boost::json::object thermal = runTask(client->hygienePrintThermalLabel(
        QStringLiteral("11:40"), QStringLiteral("Inès G."), QString(), QStringLiteral("Blanquette"), QStringLiteral("10:00"),
        QStringLiteral("Conforme"), QStringLiteral("Refroidissement")));
    EXPECT_EQ(textOf(member(thermal, "mode")), QStringLiteral("agent"));
    // An empty optional is the success case; a value would mean that something remained to be
    // dealt with.
    EXPECT_FALSE(runTask(client->handleTicketPrint(thermal)).has_value()) << "printed in full";
    const boost::json::object dlc = runTask(client->hygienePrintLabel(QStringLiteral("18/05/2027"), {QStringLiteral("A1")}, QString(),
                                                                      QString(), QStringLiteral("Sauce"), QStringLiteral("-")));
    EXPECT_EQ(textOf(member(dlc, "mode")), QStringLiteral("agent"));
    const QByteArray token = signIn(QStringLiteral("cuisine@maison-lumiere.test"));
    // The client method takes the lots as a list and no type, so this body with a type "x" and a
    // plain string has to be sent raw to get its 422.
    EXPECT_EQ(api("POST", QStringLiteral("/hygiene_label_print.php"), token, R"({"type":"x","lots":"A1"})").status, 422);
}

} // namespace
} // namespace p4v::test
