// The delivery-platform stores dialog: the tone tables, the banner without stores (with and
// without the integrations callback), one switch at a time with its notice and silent reload.
#include "dashboard/alerts.h"
#include "settings/virtual_restaurants_dialog.h"
#include "settings/virtual_restaurants_rules.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

TEST(StoreTones, FromTheServersWords)
{
    // The hex values are ARGB with a full alpha byte, so these are opaque inks. The expected
    // backgrounds for green and red are the same colour at 10% opacity, while the neutral case has
    // a fixed grey of its own.
    const QColor green = QColor::fromRgba(0xFF2DC702);
    const QColor red = QColor::fromRgba(0xFFFF4242);
    const QColor ink = QColor::fromRgba(0xFF06070B);
    // The label is matched whatever its case, leading spaces or trailing text. "en ligne" wins
    // over "pause": "Pause, de nouveau en ligne à 12:00" holds both and is expected green. An
    // empty label gets the same neutral pair as an unknown one.
    const struct {
        const char16_t *label;
        QColor strong;
        QColor background;
    } rows[] = {
        {u"En ligne", green, p4vWithOpacity(green, 0.10)},
        {u"  EN LIGNE depuis 10:00", green, p4vWithOpacity(green, 0.10)},
        {u"En pause (45 min)", red, p4vWithOpacity(red, 0.10)},
        {u"Pause, de nouveau en ligne à 12:00", green, p4vWithOpacity(green, 0.10)},
        {u"Statut inconnu", ink, QColor::fromRgba(0xFFE6E6E7)},
        {u"", ink, QColor::fromRgba(0xFFE6E6E7)},
    };
    for (const auto &row : rows) {
        const QString label = QString::fromUtf16(row.label);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
        // label tells which row failed.
        EXPECT_EQ(settings::storeToneColor(label), row.strong) << label.toStdString();
        EXPECT_EQ(settings::storeToneBackground(label), row.background) << label.toStdString();
    }

    // The tone depends on the message and on the action that was asked for. "Restaurant fermé à
    // cette heure." is danger after "play" but warning after "pause", while "mis en pause" is
    // danger even when the pause succeeded.
    const struct {
        const char16_t *message;
        const char *action;
        P4VNoticeTone tone;
    } answers[] = {
        {u"Restaurant remis en ligne.", "play", P4VNoticeTone::success},
        {u"Restaurant mis en pause.", "pause", P4VNoticeTone::danger},
        {u"Restaurant MIS EN PAUSE avec succès.", "pause", P4VNoticeTone::danger},
        {u"Restaurant fermé à cette heure.", "play", P4VNoticeTone::danger},
        {u"Restaurant fermé à cette heure.", "pause", P4VNoticeTone::warning},
        {u"Plateforme hors connexion.", "play", P4VNoticeTone::danger},
        {u"Mise à jour effectuée.", "pause", P4VNoticeTone::warning},
    };
    for (const auto &answer : answers)
        EXPECT_EQ(settings::storeSwitchTone(QString::fromUtf16(answer.message), QString::fromLatin1(answer.action)), answer.tone)
            << QString::fromUtf16(answer.message).toStdString();
}

// Fixture for the dialog against the fake server. Reads are answered at once from `list`, while
// each switch request is parked in `switches` until the test answers it, so a test can look at the
// dialog while a switch is still under way. `changes` counts calls of the dialog's third
// constructor argument.
class StoresDialogTest : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        // The handler reads `list` when a request comes in, so a test changes the next answer by
        // assigning the member, without registering the route again.
        server.on("GET", "/virtual_restaurants.php", [this](const RecordedRequest &) { return FakeResponse::json(list); });
        server.onDeferred("POST", "/virtual_restaurants.php", [this](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            switches << responder;
        });
    }

    // Returns once loading has ended, which includes a load that failed, so callers check the
    // error or the stores themselves. An empty `openIntegrations` stands for a user who may not
    // open the integrations.
    std::unique_ptr<VirtualRestaurantsDialog> makeDialog(std::function<void()> openIntegrations)
    {
        auto dialog = std::make_unique<VirtualRestaurantsDialog>(client, std::move(openIntegrations), [this] { ++changes; });
        dialog->resize(680, 600);
        dialog->show();
        // An ASSERT macro would not compile here, because it returns without a value and this
        // method returns a pointer.
        EXPECT_TRUE(waitFor([&] { return !dialog->loading(); }));
        return dialog;
    }

    // Collects the visible action squares, polling until at least one is there. On a timeout the
    // list comes back empty, so callers check its size before indexing. The tests rely on the
    // squares coming in the order of the stores.
    QList<QWidget *> squares(QWidget *dialog)
    {
        QList<QWidget *> found;
        waitFor([&] {
            found.clear();
            for (QWidget *square : dialog->findChildren<QWidget *>(QStringLiteral("storeAction")))
                if (square->isVisible())
                    found << square;
            return !found.isEmpty();
        });
        return found;
    }

    // One store that can be paused, one that can be resumed and carries an error padded with
    // spaces, and one with no action. The switch test replaces a piece of this text literally, so
    // the spelling and key order of the first store matter.
    QByteArray list = R"({"ok":true,"token_error":"Jeton Deliveroo expiré.","items":[
      {"uuid":"u1","platform":"uber","name":"Bastille","status_label":"En ligne","action":"pause"},
      {"uuid":"u2","platform":"deliveroo","name":"Burgers","status_label":"En pause","action":"play","api_error":" Menu refusé "},
      {"uuid":"u3","platform":"uber","name":"Vide","action":""}]})";
    QList<std::shared_ptr<Responder>> switches;
    int changes = 0;
};

TEST_F(StoresDialogTest, WithoutStoresTheBannerLeadsToTheIntegrations)
{
    list = R"({"ok":true,"items":[]})";
    // Declared outside the block so that the count outlives the first dialog and can be compared
    // again after the second one's tap.
    int opened = 0;
    {
        auto dialog = makeDialog([&] { ++opened; });
        P4VConnectRestaurantsBanner *banner = nullptr;
        // The predicate assigns `banner` as it polls, so the pointer is set as soon as the wait
        // succeeds.
        ASSERT_TRUE(waitFor([&] { return (banner = dialog->findChild<P4VConnectRestaurantsBanner *>()) != nullptr; }));
        EXPECT_EQ(banner->title(), QStringLiteral("Connectez vos restaurants"));
        EXPECT_EQ(banner->closeButton(), nullptr);
        banner->tap();
        EXPECT_EQ(opened, 1);
    }
    // Without the right to open the integrations, the same banner does nothing.
    auto dialog = makeDialog({});
    P4VConnectRestaurantsBanner *banner = nullptr;
    ASSERT_TRUE(waitFor([&] { return (banner = dialog->findChild<P4VConnectRestaurantsBanner *>()) != nullptr; }));
    banner->tap();
    // Still 1 from the first dialog: the tap with an empty callback neither crashed nor reached
    // the earlier one.
    EXPECT_EQ(opened, 1);

    // A failed first load shows only the red box.
    list = R"({"ok":false,"message":"Service indisponible."})";
    // The route is registered anew because the fixture's handler passes only a body, and this case
    // needs a 503 status as well.
    server.on("GET", "/virtual_restaurants.php", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":false,"message":"Service indisponible."})", 503);
    });
    auto failed = makeDialog({});
    EXPECT_EQ(failed->error(), QStringLiteral("Service indisponible."));
    EXPECT_EQ(failed->findChild<P4VConnectRestaurantsBanner *>(), nullptr);
    EXPECT_TRUE(failed->stores().isEmpty());
}

TEST_F(StoresDialogTest, OneSwitchAtATimeThenASilentReload)
{
    auto dialog = makeDialog({});
    ASSERT_EQ(dialog->stores().size(), 3);
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(dialog.get(), QStringLiteral("Jeton Deliveroo expiré.")); }));
    // The server's value is " Menu refusé " with a space on each side; the lookup uses the trimmed
    // text.
    EXPECT_TRUE(findWidgetByText(dialog.get(), QStringLiteral("Menu refusé")));
    QList<QWidget *> actions = squares(dialog.get());
    ASSERT_EQ(actions.size(), 3);

    // The neutral square takes no tap.
    click(actions[2]);
    // There is no event to wait for when nothing should happen, so a short fixed delay gives a
    // wrongly started switch time to show.
    QTest::qWait(30);
    EXPECT_FALSE(dialog->switching().has_value());

    click(actions[0]);
    // The request is now parked, and the dialog stays in its switching state until the responder
    // is used below.
    ASSERT_TRUE(waitFor([&] { return switches.size() == 1; }));
    EXPECT_EQ(dialog->switching(), QStringLiteral("u1"));
    // Reads and switches share one path, so the last recorded request is the switch. The store's
    // platform travels under the key "marque".
    const json::object sent = parseObject(server.requestsTo(QStringLiteral("/virtual_restaurants.php")).last().body);
    EXPECT_EQ(textAt(sent, "action"), QStringLiteral("pause"));
    EXPECT_EQ(textAt(sent, "uuid"), QStringLiteral("u1"));
    EXPECT_EQ(textAt(sent, "marque"), QStringLiteral("uber"));
    // Meanwhile the other store's square does nothing.
    actions = squares(dialog.get());
    click(actions[1]);
    QTest::qWait(50);
    EXPECT_EQ(switches.size(), 1);

    // The count includes the switch request, which has already arrived, so growth after this point
    // comes from the reload.
    const qsizetype reads = server.requestsTo(QStringLiteral("/virtual_restaurants.php")).size();
    // This must come before the response, because the reload that follows reads `list`. Only the
    // first store matches the pair, so "u1" turns from "pause" to "play" and the others stay as
    // they are.
    list.replace(R"("status_label":"En ligne","action":"pause")", R"("status_label":"En pause","action":"play")");
    switches.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"message":"Restaurant mis en pause."})"));
    // The checks below run straight after this wait, so the dialog has to keep `switching()` set
    // until the reloaded stores are in place.
    ASSERT_TRUE(waitFor([&] { return !dialog->switching().has_value(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(server.requestsTo(QStringLiteral("/virtual_restaurants.php")).size(), reads) << "read again";
    EXPECT_EQ(dialog->stores().first().action, QStringLiteral("play"));
    EXPECT_EQ(noticeText(), QStringLiteral("Restaurant mis en pause."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("storesLoading")), nullptr) << "no ring for the silent reload";

    // A refusal: its message, the tone the words give, the square back.
    click(squares(dialog.get())[1]);
    ASSERT_TRUE(waitFor([&] { return switches.size() == 1; }));
    // The queue was emptied by the earlier `takeFirst()`, so this responder belongs to the second
    // switch.
    switches.takeFirst()->respond(FakeResponse::json(R"({"ok":false,"message":"Reprise impossible."})", 422));
    ASSERT_TRUE(waitFor([&] { return !dialog->switching().has_value(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Reprise impossible."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    // A refused switch does not call the change callback, so the count stays at the one success.
    EXPECT_EQ(changes, 1);
}

TEST_F(StoresDialogTest, ScreensInBothThemes)
{
    list = R"({"ok":true,"items":[
      {"uuid":"u1","platform":"uber","name":"Maison Lumière Bastille","status_label":"En ligne","action":"pause"},
      {"uuid":"u2","platform":"deliveroo","name":"Maison Lumière Bastille","status_label":"En pause","action":"play"},
      {"uuid":"u3","platform":"uber","name":"Lumière Burgers","status_label":"Statut inconnu","action":"","api_error":"Menu en cours de validation."}]})";
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // The theme is set before the dialog is built, so the dialog is created under the
        // brightness being captured.
        p4vThemeController().setBrightness(brightness);
        auto dialog = makeDialog({});
        QTest::qWait(50);
        saveScreenshot(dialog.get(), QStringLiteral("settings-stores-") +
                                         (brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
    }
    // The theme controller is reached through a free function and not held by the fixture, so the
    // dark setting would otherwise carry over to later tests.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
