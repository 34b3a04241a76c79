// The sandbox's "/settings.php": the action table, the business settings kept per establishment,
// each section's checks, the logo it serves and what the time clock takes from the service section.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// The device id used for the time clock, 64 hexadecimal characters long. It is the same in the
// state requests and in the service section, which is how the server matches the two.
const char *kReader = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class SettingsRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        // Signing in needs the running server, so the base set-up has to come first. Each test
        // starts with a fresh administrator session.
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    Answer businessGet(const QByteArray &token) { return api("GET", QStringLiteral("/settings.php?action=business_get"), token); }
    // Pastes data into the request as it is, without quoting, so it must already be valid JSON.
    // With "haccp" and "{}" the body is {"action":"business_save","section":"haccp","data":{}}.
    Answer save(const QByteArray &token, const char *section, const QByteArray &data)
    {
        return api("POST", QStringLiteral("/settings.php"), token,
                   QByteArray(R"({"action":"business_save","section":")") + section + R"(","data":)" + data + "}");
    }
    static json::object business(const Answer &answer) { return objectOf(member(answer.json, "business")); }

    QByteArray admin;
};

TEST_F(SettingsRoutes, TheActionTableAnswersEachAction)
{
    Answer read = businessGet(admin);
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(boolOf(member(read.json, "is_admin")), true);
    const json::object bastille = business(read);
    EXPECT_EQ(textOf(member(bastille, "nom")), QString::fromUtf16(u"Maison Lumière Bastille"));
    EXPECT_EQ(textOf(member(bastille, "dbt_service")), QStringLiteral("04:00"));
    EXPECT_EQ(arrayOf(member(bastille, "delivery_zones")).size(), 2u);

    // An unknown action and a missing one are refused alike, with 422.
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=unknown"), admin).status, 422);
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php"), admin).status, 422);
    // The action exists, but a save is not accepted over GET: 405 tells this apart from an unknown
    // action.
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=business_save"), admin).status, 405);
    // Without a token the answer is 401, even for an action that exists.
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=business_get")).status, 401);
    // The printer directory lives in the same table.
    const Answer printers = api("POST", QStringLiteral("/settings.php"), admin,
                                R"({"action":"printer_directory","data":{"action":"list"}})");
    EXPECT_EQ(printers.status, 200) << printers.body.toStdString();

    // Without "page_business": refused.
    const QByteArray manager = signIn(QStringLiteral("manager@maison-lumiere.test"));
    EXPECT_EQ(businessGet(manager).status, 403);
    // The right is needed for writing as well as for reading, and a signed-in user without it gets
    // 403.
    EXPECT_EQ(save(manager, "haccp", "{}").status, 403);
}

TEST_F(SettingsRoutes, SectionsAreKeptPerEstablishmentAndChecked)
{
    // The middle time is empty on purpose: the save is accepted, so a time may be left blank,
    // whereas 25:00 is refused below.
    Answer saved = save(admin, "haccp",
                        R"({"haccp_temp_debut_service":"09:00","haccp_temp_milieu_service":"","haccp_temp_fin_service":"23:15","haccp_huile_changement":"1d"})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(textOf(member(saved.json, "message")), QStringLiteral("Paramètres enregistrés."));
    EXPECT_EQ(textOf(member(business(saved), "haccp_huile_changement")), QStringLiteral("1d"));
    // Read again with a new request, to show that the value was stored and not merely echoed in
    // the answer to the save.
    EXPECT_EQ(textOf(member(business(businessGet(admin)), "haccp_temp_debut_service")), QStringLiteral("09:00"));

    // Each entry breaks a rule of its section: an hour past 23, a blank name, a 15-digit siret, a
    // GIF logo, a time not written as hours and minutes, a zero duration, a zone that ends before
    // it starts. Fields beside the bad one hold accepted values, so that the refusal can be put
    // down to one cause. The last entry names a section that does not exist.
    const struct {
        const char *section;
        const char *data;
    } refused[] = {
        {"haccp", R"({"haccp_temp_debut_service":"25:00"})"},
        {"info", R"({"nom":"  "})"},
        {"info", R"({"nom":"A","siret":"123456789012345"})"},
        {"info", R"({"nom":"A","logo_base64":"data:image/gif;base64,R0lGODlh"})"},
        {"print", R"({"preparation_ticket_type":"autre"})"},
        {"service", R"({"dbt_service":"4h","duree_preparation_normal":"400","duree_preparation_retard":"500"})"},
        {"service", R"({"dbt_service":"04:00","duree_preparation_normal":"0","duree_preparation_retard":"500"})"},
        {"service", R"({"pointage_mode":"badge","dbt_service":"04:00","duree_preparation_normal":"400","duree_preparation_retard":"500"})"},
        {"delivery", R"({"zones":[{"km_from":"3.00","km_to":"1.00","fee":"2.00"}]})"},
        {"ticket_z_whatsapp", R"({"ticket_z_whatsapp_phone":"call me"})"},
        {"nothing", "{}"},
    };
    // Taken after the successful save and before the refusals. Comparing the serialised settings
    // covers all of their fields at once.
    const QByteArray before = toBytes(business(businessGet(admin)));
    for (const auto &c : refused) {
        const Answer answer = save(admin, c.section, c.data);
        EXPECT_EQ(answer.status, 422) << c.section << " " << c.data;
        EXPECT_FALSE(textOf(member(answer.json, "message")).isEmpty());
    }
    EXPECT_EQ(toBytes(business(businessGet(admin))), before) << "a refused section changes nothing";

    // Canal keeps its own settings.
    const Answer switched = api("POST", QStringLiteral("/multi_restaurant.php"), admin, R"({"action":"switch","entreprise":2})");
    ASSERT_EQ(switched.status, 200);
    const QByteArray canal = textOf(member(switched.json, "token")).toUtf8();
    // The start time saved as 09:00 for the first establishment is still empty here.
    EXPECT_EQ(textOf(member(business(businessGet(canal)), "haccp_temp_debut_service")), QString());
}

TEST_F(SettingsRoutes, InfoDeliveryAndTheLogo)
{
    // Only the eight-byte PNG signature is real and the rest is filler, so the logo is accepted by
    // its signature without being decoded. The explicit length keeps exactly those eight bytes.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'x');
    // A siret of three digits is accepted here, while the refused list has one of fifteen: a short
    // number passes and an overlong one does not.
    const QByteArray data = R"({"nom":"Lumière Bastille","siret":"123","pays":"France","logo_base64":"data:image/png;base64,)"
                            + png.toBase64() + "\"}";
    Answer saved = save(admin, "info", data);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const QString logo = textOf(member(business(saved), "logo_url"));
    // The 1 in the file name is the establishment, so logos of different establishments do not
    // collide.
    ASSERT_TRUE(logo.startsWith(QStringLiteral("/uploads/logos/logo-1-"))) << logo.toStdString();
    // Fetched from the server root without a token, then compared byte for byte with what was
    // uploaded.
    const Answer picture = send("GET", logo);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, QByteArray("image/png"));
    EXPECT_EQ(picture.body, png);
    // Saving the section also renames the establishment held by the server, not just the value
    // returned by the settings route.
    EXPECT_EQ(server.restaurant().establishment(1)->name, QString::fromUtf16(u"Lumière Bastille"));

    // The zone is sent as text with stray spaces and comes back normalised: the label " Près " as
    // "Près" and the distance "2.50" as the number 2.5. An empty eta is accepted.
    saved = save(admin, "delivery",
                 R"({"delivery_address":"1 rue A ","zones":[{"label":" Près ","eta":"","km_from":"0.00","km_to":"2.50","fee":"1.90"}]})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const json::array zones = arrayOf(member(business(saved), "delivery_zones"));
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(textOf(member(zones[0], "label")), QStringLiteral("Près"));
    EXPECT_EQ(doubleOf(member(zones[0], "km_to")), 2.5);
    // The list sent replaces the stored one, so an empty list is valid and removes the zones.
    EXPECT_EQ(save(admin, "delivery", R"({"zones":[]})").status, 200);
    EXPECT_TRUE(arrayOf(member(business(businessGet(admin)), "delivery_zones")).empty());
}

TEST_F(SettingsRoutes, TheServiceSectionDrivesTheTimeClock)
{
    // Asks the time clock itself for its state as seen by one device, so the checks show the
    // effect of the settings on another route.
    const auto state = [this](const char *device) {
        return api("POST", QStringLiteral("/pointage_qr.php"), admin,
                   QByteArray(R"({"action":"state","device":")") + device + "\"}");
    };
    // The starting point: QR mode, with this reader not authorised. Both must change after the
    // save for the test to mean anything.
    EXPECT_EQ(textOf(member(state(kReader).json, "mode")), QStringLiteral("qr"));
    EXPECT_EQ(boolOf(member(state(kReader).json, "device_authorized")), false);
    // The adjacent literals are joined by the compiler before the reader id is added, which gives
    // one JSON object with the id as its last field.
    const QByteArray service = R"({"pointage_mode":"classic","pointage_device_authorized":true,"dbt_service":"05:30",)"
                               R"("duree_preparation_normal":"420","duree_preparation_retard":"600","verouillage":"2h",)"
                               R"("pointage_device":")" + QByteArray(kReader) + "\"}";
    const Answer saved = save(admin, "service", service);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(textOf(member(state(kReader).json, "mode")), QStringLiteral("classic"));
    EXPECT_EQ(boolOf(member(state(kReader).json, "device_authorized")), true);
    const Answer dashboard = api("GET", QStringLiteral("/dashboard.php"), admin);
    // The classic mode also withdraws the QR clock from the dashboard.
    EXPECT_EQ(boolOf(member(dashboard.json, "pointage_qr_available")), false);
    // The time is sent as 05:30 and kept with seconds; the duration on the next line arrives as
    // the text "420" and is kept as a number.
    EXPECT_EQ(server.restaurant().establishment(1)->serviceTime, QStringLiteral("05:30:00"));
    EXPECT_EQ(server.restaurant().establishment(1)->prepNormalSeconds, 420);

    // Back to QR codes; the reader's right goes with false.
    const QByteArray back = R"({"pointage_mode":"qr","pointage_device_authorized":false,"dbt_service":"05:30",)"
                            R"("duree_preparation_normal":"420","duree_preparation_retard":"600","pointage_device":")"
                            + QByteArray(kReader) + "\"}";
    ASSERT_EQ(save(admin, "service", back).status, 200);
    EXPECT_EQ(boolOf(member(api("GET", QStringLiteral("/dashboard.php"), admin).json, "pointage_qr_available")), true);
    // The authorisation belongs to the device named in the request, so sending false with the same
    // id takes it away again.
    EXPECT_EQ(boolOf(member(state(kReader).json, "device_authorized")), false);
    // An authorisation without this device's id is refused.
    EXPECT_EQ(save(admin, "service",
                   R"({"pointage_device_authorized":true,"dbt_service":"05:30","duree_preparation_normal":"420","duree_preparation_retard":"600"})")
                  .status,
              422);
}

} // namespace
} // namespace p4v::test
