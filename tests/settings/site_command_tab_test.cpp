// The ordering-site page against the fake server: the save's body, answers without the site,
// the hours refusal, the payment checks and keys, the custom domain's road on the poll timer,
// the reviews, the QR code and the addresses the page opens.
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include "core/qr_code.h"
#include "settings/settings_site_command_tab.h"
#include "settings/site_command_widgets.h"
#include "settings_test_support.h"
#include "support/qr_reader.h"

namespace p4v::test {
namespace {

const char kPath[] = "/site_commande.php";

// The values are picked for the tests below: a live Stripe pair beside a Mollie test key, a
// featured product 77 that the product list does not contain, one open day, ratings outside 1 to
// 5, and a third review with nothing but its id. Both secret keys contain "SECRET", so one search
// can look for either.
json::object sampleAnswer()
{
    return json::parse(R"({
        "site": {"restaurant_name": "Chez Léa", "subdomain": "chezlea", "primary_color": "#112233",
                 "hero_text": "Bienvenue", "pickup_enabled": true, "payment_stripe_enabled": true,
                 "payment_stripe_publishable_key": "pk_live_123", "payment_stripe_secret_key": "sk_live_SECRET",
                 "payment_mollie_api_key": "test_MOLLIESECRET", "featured_product_id": 77, "logo_url": "/l.png",
                 "opening_hours": {"tue": [{"start": "12:00", "end": "14:00"}]}},
        "products": [{"id": 5, "label": " Burger "}],
        "reviews": [{"id": 1, "customer_name": "Ana", "rating": 0, "comment": "Super"},
                    {"id": 2, "rating": 9, "is_published": false}, {"id": 3}]
    })").as_object();
}

// The ordering site of the fake server: what "get" answers, each POST body, and the answers of
// the next POSTs per action (else the page answer with a message; "domain_status" answers none).
struct SiteServer {
    // Read anew for each answer. A test may change it before loading the page, and a change made
    // later shows in the answers that follow.
    json::object answer = sampleAnswer();
    // Holds the body of each POST, including those answered with a refusal, so a test can also
    // prove that nothing was sent.
    QList<json::object> posted;
    // Answers queued by action. Each one serves a single POST, in the order queued, and the
    // defaults in serve() take over once the queue is empty.
    std::map<QString, QList<FakeResponse>> next;
    int gets = 0;

    // Works on a copy, so the "ok" and the message of one answer do not stay in the state that
    // later answers are built from.
    QByteArray page(const char *message = nullptr) const
    {
        json::object out = answer;
        out["ok"] = true;
        if (message)
            out["message"] = message;
        return QByteArray::fromStdString(json::serialize(out));
    }
    // Keeps the order of arrival, so first() is the oldest request with that action and last() the
    // newest.
    QList<json::object> postedAs(const QString &action) const
    {
        QList<json::object> out;
        for (const json::object &body : posted)
            if (textAt(body, "action") == action)
                out.append(body);
        return out;
    }
    // GETs are counted and answered with the page. A POST is recorded before its answer is chosen,
    // then a queued answer goes first, "domain_status" falls back to "none", and other actions get
    // the page without a message.
    void serve(FakeServer &server)
    {
        server.on("GET", QString::fromLatin1(kPath), [this](const RecordedRequest &) {
            ++gets;
            return FakeResponse::json(page());
        });
        server.on("POST", QString::fromLatin1(kPath), [this](const RecordedRequest &request) {
            const json::object body = parseObject(request.body);
            posted.append(body);
            const QString action = textAt(body, "action");
            // The queue is taken by reference so that takeFirst() shortens the stored list; a copy
            // would give the same answer for ever. Looking up an action with no queue creates an
            // empty one, which falls through to the defaults.
            if (QList<FakeResponse> &queue = next[action]; !queue.isEmpty())
                return queue.takeFirst();
            // A status of "none" means that no order is held, so a poll for which the test queued
            // nothing ends the order.
            if (action == QLatin1String("domain_status"))
                return FakeResponse::json(R"({"ok":true,"status":"none"})");
            return FakeResponse::json(page());
        });
    }
};

class SiteCommandTabTest : public SettingsClientTest {
protected:
    // The two addresses are set before a page exists, so the page builds its public address and
    // its QR download on these test hosts.
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        qputenv("P4V_SITE_PARENT_DOMAIN", "sites.test");
        qputenv("P4V_QR_IMAGE_SERVICE_URL", "https://qr.test");
        site.serve(server);
    }
    // Environment variables belong to the whole process, so they would otherwise reach the tests
    // that run after this one.
    void TearDown() override
    {
        qunsetenv("P4V_SITE_PARENT_DOMAIN");
        qunsetenv("P4V_QR_IMAGE_SERVICE_URL");
        SettingsClientTest::TearDown();
    }

    // Returns the page once its first load is done, wired to the fixture's fakes: saves are
    // counted and opened addresses are recorded in the launcher. The wait uses EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<SettingsSiteCommandTab> loadedTab()
    {
        SettingsSiteCommandTabArguments arguments;
        arguments.onSaved = [this] { ++savedCalls; };
        arguments.fileSelector = &files;
        arguments.urlLauncher = &launcher;
        auto tab = std::make_unique<SettingsSiteCommandTab>(client, std::move(arguments));
        tab->resize(1280, 1400);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); }));
        return tab;
    }

    // Hidden rows are passed over, so a nullptr also means "not shown now". Tests use that to wait
    // until the consent row appears.
    static SiteCommandCheck *check(QWidget *root, const QString &label)
    {
        for (SiteCommandCheck *row : root->findChildren<SiteCommandCheck *>())
            if (row->label() == label && row->isVisible())
                return row;
        return nullptr;
    }
    // Accepts a null root, because card() gives nullptr for a card the page does not show; the
    // caller then gets nullptr as well. The label must match exactly, and the button must be
    // visible.
    static SettingsSaveButton *button(QWidget *root, const QString &label)
    {
        if (!root)
            return nullptr;
        for (SettingsSaveButton *found : root->findChildren<SettingsSaveButton *>())
            if (found->label() == label && found->isVisible())
                return found;
        return nullptr;
    }
    // Finds the day by its object name, for example "siteHoursDay_mon", and skips a hidden block
    // of the same name.
    static QWidget *dayBlock(QWidget *root, const QString &key)
    {
        for (QWidget *block : root->findChildren<QWidget *>(QStringLiteral("siteHoursDay_") + key))
            if (block->isVisible())
                return block;
        return nullptr;
    }
    // Adds a slot to the day with the "ajouter" button and types its two times.
    void addSlot(SettingsSiteCommandTab &tab, const QString &key, const QString &start, const QString &end)
    {
        QWidget *block = dayBlock(&tab, key);
        ASSERT_NE(block, nullptr);
        // A slot has two line edits, so the count before the tap gives the place of the new ones.
        // With one slot already there, before is 2, the wait ends at 4 edits, and the new times
        // are edits 2 and 3.
        const int before = int(block->findChildren<QLineEdit *>().size());
        click(block->findChild<SettingsAddButton *>());
        // The block is looked up again on each try, so the wait still works if adding a slot
        // replaces the block's widget. The pointer found last is the one used below.
        ASSERT_TRUE(waitFor([&] {
            block = dayBlock(&tab, key);
            return block && block->findChildren<QLineEdit *>().size() == before + 2;
        }));
        const QList<QLineEdit *> edits = block->findChildren<QLineEdit *>();
        retype(edits[before], start);
        retype(edits[before + 1], end);
    }
    // The search is limited to this card because the reviews card has a button with the same
    // label. Nothing is waited for: the caller has to wait for the POST or the notice.
    void saveSite(SettingsSiteCommandTab &tab)
    {
        click(button(tab.card(QStringLiteral("Site de commande")), QStringLiteral("Enregistrer")));
    }

    SiteServer site;
    FakeUrlLauncher launcher;
    int savedCalls = 0;
};

TEST_F(SiteCommandTabTest, SaveSendsEveryKeyInOrderAsTyped)
{
    auto tab = loadedTab();
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Nom restaurant"))->text(), QString::fromUtf16(u"Chez Léa"));
    // The held featured id that no product carries shows the first item and goes back unchanged.
    EXPECT_EQ(selectNamed(tab.get(), QStringLiteral("Produit phare"))->shownText(), QStringLiteral("Aucun produit phare"));
    // The spaces around the name are meant to survive: the body must carry the text as typed,
    // without trimming.
    retype(fieldEdit(tab.get(), QStringLiteral("Nom restaurant")), QStringLiteral("  Chez Lea  "));
    // The times are typed as bare digits; the payload further down expects them as "09:00" and
    // "12:00".
    addSlot(*tab, QStringLiteral("mon"), QStringLiteral("0900"), QStringLiteral("1200"));
    saveSite(*tab);
    // Both conditions are needed. The POST is recorded before the page has handled the answer, and
    // the checks after the body look at what that answer did.
    ASSERT_TRUE(waitFor([&] { return site.postedAs(QStringLiteral("save")).size() == 1 && !tab->savingSite(); }));

    const json::object body = site.postedAs(QStringLiteral("save")).first();
    const json::object data = body.at("data").as_object();
    // JSON objects keep their insertion order here, so this comparison fixes the order of the keys
    // as well as their names. No logo was picked, so logo_base64 is absent.
    EXPECT_EQ(keysOf(data), QStringList({"restaurant_name", "subdomain", "logo_url", "primary_color", "secondary_color",
                                         "primary_text_color", "background_color", "topbar_color", "topbar_text_color",
                                         "hero_eyebrow", "hero_title", "hero_text", "menu_title", "pickup_enabled",
                                         "delivery_enabled", "dinein_enabled", "payment_counter_enabled",
                                         "payment_stripe_enabled", "payment_stripe_publishable_key",
                                         "payment_stripe_secret_key", "payment_mollie_enabled", "payment_mollie_api_key",
                                         "featured_product_id", "opening_hours"}));
    EXPECT_EQ(textAt(data, "restaurant_name"), QStringLiteral("  Chez Lea  "));
    // The sample gives the id as a number. textAt() returns an empty text for anything but a
    // string, so this also shows that the id is sent as text.
    EXPECT_EQ(textAt(data, "featured_product_id"), QStringLiteral("77"));
    EXPECT_EQ(textAt(data, "logo_url"), QStringLiteral("/l.png"));
    EXPECT_EQ(textAt(data, "payment_stripe_secret_key"), QStringLiteral("sk_live_SECRET"));
    // The sample has no secondary_color, so the colour sent is the page's fallback.
    EXPECT_EQ(textAt(data, "secondary_color"), QStringLiteral("#000000"));
    // Monday comes from the typed slot and Tuesday from the loaded answer; the remaining days are
    // sent as empty lists, not left out.
    EXPECT_EQ(json::serialize(data.at("opening_hours")),
              R"({"mon":[{"start":"09:00","end":"12:00"}],"tue":[{"start":"12:00","end":"14:00"}],)"
              R"("wed":[],"thu":[],"fri":[],"sat":[],"sun":[]})");
    // The fake server's answer has no message here, so the text shown is the page's own.
    EXPECT_TRUE(waitFor([] { return noticeText() == QString::fromUtf16(u"Site de commande mis à jour."); }));
    EXPECT_EQ(savedCalls, 1);

    // The secret keys stay masked, out of accessible names and tooltips.
    for (const QString label : {QString::fromUtf16(u"Clé secrète Stripe"), QString::fromUtf16(u"Clé API Mollie")}) {
        QLineEdit *edit = fieldEdit(tab.get(), label);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
    for (QWidget *widget : tab->findChildren<QWidget *>()) {
        EXPECT_FALSE(widget->accessibleName().contains(QStringLiteral("SECRET")));
        EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("SECRET")));
    }
}

TEST_F(SiteCommandTabTest, LogoTypeComesFromItsBytesAndTravelsOnce)
{
    QTemporaryDir dir;
    // The name says JPEG while the bytes written below are PNG. An image/png type in the request
    // can therefore come from the content alone.
    const QString path = dir.filePath(QStringLiteral("LOGO.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    file.write(pngBytes(picture));
    // Closing flushes the bytes to disk before the page reads the file.
    file.close();
    files.answer = path;
    auto tab = loadedTab();
    tab->pickLogo();
    ASSERT_TRUE(waitFor([&] { return tab->hasPickedLogo(); }));
    saveSite(*tab);
    ASSERT_TRUE(waitFor([&] { return site.postedAs(QStringLiteral("save")).size() == 1 && !tab->savingSite(); }));
    const json::object first = site.postedAs(QStringLiteral("save")).first().at("data").as_object();
    // Index 3 is the place right after logo_url, which follows restaurant_name and subdomain. The
    // picked logo is inserted among the usual keys and not appended after them.
    EXPECT_EQ(keysOf(first).indexOf(QStringLiteral("logo_base64")), 3);
    EXPECT_TRUE(textAt(first, "logo_base64").startsWith(QStringLiteral("data:image/png;base64,")));
    // The answer cleared it: the next save sends no logo.
    EXPECT_FALSE(tab->hasPickedLogo());
    // Saving again without picking anything shows that the picture is tied to one save and is not
    // sent a second time.
    saveSite(*tab);
    ASSERT_TRUE(waitFor([&] { return site.postedAs(QStringLiteral("save")).size() == 2 && !tab->savingSite(); }));
    EXPECT_FALSE(site.postedAs(QStringLiteral("save")).last().at("data").as_object().contains("logo_base64"));

    // A file that is no picture keeps the previous logo.
    QFile bad(dir.filePath(QStringLiteral("notes.png")));
    // The reverse of the first file: a .png name over bytes that are no picture, so the name alone
    // must not be enough to accept it.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    files.answer = bad.fileName();
    tab->pickLogo();
    EXPECT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Impossible de charger l'image."); }));
    EXPECT_FALSE(tab->hasPickedLogo());
}

TEST_F(SiteCommandTabTest, AnswerWithoutSiteKeepsTheFormAndReadsAgain)
{
    auto tab = loadedTab();
    // The save succeeds but its answer has no "site". The page must not read that as an empty site
    // and wipe the form; it has to fetch the page again.
    site.next[QStringLiteral("save")].append(FakeResponse::json(R"({"ok":true,"message":"Enregistré."})"));
    retype(fieldEdit(tab.get(), QStringLiteral("Titre accueil")), QStringLiteral("Nouveau titre"));
    // The load above already counted one GET, so the reload is recognised by the difference and
    // not by a fixed number.
    const int getsBefore = site.gets;
    saveSite(*tab);
    ASSERT_TRUE(waitFor([&] { return site.gets == getsBefore + 1 && !tab->savingSite(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Enregistré."));
    // The hours were never reset to closed days; the reload's answer fills the form again.
    EXPECT_EQ(tab->hours().at(QStringLiteral("tue")).size(), 1u);
    // The sample site has no hero_title, so the typed title gives way to an empty field. That is
    // the proof that the form was filled from the reload.
    ASSERT_TRUE(waitFor([&] { return fieldEdit(tab.get(), QStringLiteral("Titre accueil"))->text().isEmpty(); }));

    // A refused save leaves every field as typed.
    site.next[QStringLiteral("save")].append(FakeResponse::json(R"({"ok":false,"message":"Nom refusé."})", 422));
    // The server refuses this save with status 422. Its message must reach the notice, and the
    // page must leave its saving state without touching the typed text.
    retype(fieldEdit(tab.get(), QStringLiteral("Titre accueil")), QStringLiteral("Titre refusé"));
    saveSite(*tab);
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Nom refusé."); }));
    EXPECT_FALSE(tab->savingSite());
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Titre accueil"))->text(), QStringLiteral("Titre refusé"));
}

TEST_F(SiteCommandTabTest, OverlappingHoursAreRefusedBeforeAnythingIsSent)
{
    auto tab = loadedTab();
    // The sample already opens Tuesday from 12:00 to 14:00, so 13:00 to 15:00 collides with it for
    // an hour.
    addSlot(*tab, QStringLiteral("tue"), QStringLiteral("1300"), QStringLiteral("1500"));
    saveSite(*tab);
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Deux créneaux se chevauchent le mardi."); }));
    // The refusal happens in the page: no save reached the server, and both slots stay in the form
    // so that the user can correct them.
    EXPECT_TRUE(site.postedAs(QStringLiteral("save")).isEmpty());
    EXPECT_EQ(tab->hours().at(QStringLiteral("tue")).size(), 2u);
    // Deleting the only slot of a day shows it closed at once.
    const auto deleteButtons = [&] {
        // Looked up again for each use because the rows change with every deletion. A missing
        // block gives an empty list, so the wait goes on trying instead of using a null pointer.
        QWidget *block = dayBlock(tab.get(), QStringLiteral("tue"));
        return block ? block->findChildren<settings::site::SiteDeleteButton *>() : QList<settings::site::SiteDeleteButton *>();
    };
    // The second slot goes first, which leaves the loaded one in place for the next step: deleting
    // the last slot of the day.
    click(deleteButtons().at(1));
    ASSERT_TRUE(waitFor([&] { return deleteButtons().size() == 1; }));
    EXPECT_EQ(tab->hours().at(QStringLiteral("tue")).size(), 1u);
    click(deleteButtons().at(0));
    ASSERT_TRUE(waitFor([&] {
        QWidget *block = dayBlock(tab.get(), QStringLiteral("tue"));
        return block && findWidgetByText(block, QString::fromUtf16(u"Fermé"));
    }));
}

TEST_F(SiteCommandTabTest, PaymentChecksExcludeEachOtherAndKeysShowTheirMode)
{
    auto tab = loadedTab();
    EXPECT_TRUE(tab->flag(QStringLiteral("payment_stripe_enabled")));
    // The sample starts with Stripe on. Turning Mollie on must turn Stripe off, since the two
    // online payments exclude each other.
    click(check(tab.get(), QStringLiteral("Mollie")));
    EXPECT_TRUE(tab->flag(QStringLiteral("payment_mollie_enabled")));
    EXPECT_FALSE(tab->flag(QStringLiteral("payment_stripe_enabled")));
    // Turning Mollie off again does not bring Stripe back. Both are off now, and payment at the
    // counter is on.
    click(check(tab.get(), QStringLiteral("Mollie")));
    EXPECT_FALSE(tab->flag(QStringLiteral("payment_stripe_enabled")));
    EXPECT_TRUE(tab->flag(QStringLiteral("payment_counter_enabled")));

    auto *stripe = tab->findChild<settings::site::SiteToneBox *>(QStringLiteral("siteStripeNotice"));
    auto *mollie = tab->findChild<settings::site::SiteToneBox *>(QStringLiteral("siteMollieNotice"));
    // Both online payments are off at this point, yet the notices still follow the prefixes of the
    // keys in the fields.
    EXPECT_EQ(stripe->message(), QStringLiteral("Vous utilisez Stripe en mode PRODUCTION."));
    EXPECT_EQ(mollie->message(), QStringLiteral("Vous utilisez Mollie en mode TEST."));
    // The test key now stands beside the live secret key of the sample, so the mode becomes a mix.
    // The notice is read without a wait, so it has to follow the typing itself and not a save.
    retype(fieldEdit(tab.get(), QString::fromUtf16(u"Clé publique Stripe")), QStringLiteral("pk_test_1"));
    EXPECT_EQ(stripe->message(), QString::fromUtf16(u"Vous avez saisi une clé de test et une clé de production."));
    EXPECT_EQ(stripe->tone(), settings::site::SiteTone::danger);
}

TEST_F(SiteCommandTabTest, DomainIsCheckedOrderedAndFollowedUntilLive)
{
    // A price is what makes the domain card appear, so it has to be in the answer before the page
    // loads. The consent text becomes the label of the check row, and its version is what the
    // order sends back.
    site.answer["domain_price"] = "19,90 €";
    site.answer["domain_consent"] = "J'accepte.";
    site.answer["domain_consent_version"] = "v3";
    auto tab = loadedTab();
    ASSERT_NE(tab->card(QStringLiteral("Nom de domaine")), nullptr);
    QLineEdit *name = tab->domainNameEdit();
    site.next[QStringLiteral("domain_check")].append(FakeResponse::json(
        R"({"ok":true,"status":"available","offer":true,"orderable":true,"quote":"Q1","message":"Libre."})"));
    retype(name, QStringLiteral("mon-restaurant.FR"));
    click(tab->findChild<SettingsSaveButton *>(QStringLiteral("siteDomainCheck")));
    // An answer must have been stored and the request must be over; the offer is complete only
    // when both hold.
    ASSERT_TRUE(waitFor([&] { return !tab->domainCheck().empty() && !tab->domainBusy(); }));
    // The check sends the name as typed, suffix included. The field then drops the suffix, and the
    // order further down sends the shortened name.
    EXPECT_EQ(textAt(site.postedAs(QStringLiteral("domain_check")).first(), "domain"), QStringLiteral("mon-restaurant.FR"));
    EXPECT_EQ(name->text(), QStringLiteral("mon-restaurant"));
    SettingsSaveButton *order = button(tab.get(), QStringLiteral("Commander"));
    ASSERT_NE(order, nullptr);

    // Without the consent nothing is sent.
    click(order);
    // The tap is refused with a notice, and the count of orders stays at zero. The offer remains,
    // so ticking the row and tapping again is enough to order.
    EXPECT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Cochez la case pour confirmer la commande."); }));
    EXPECT_TRUE(site.postedAs(QStringLiteral("domain_order")).isEmpty());

    site.next[QStringLiteral("domain_order")].append(
        FakeResponse::json(R"({"ok":true,"status":"submitted","domain":"mon-restaurant.fr","message":"En cours."})"));
    click(check(tab.get(), QStringLiteral("J'accepte.")));
    ASSERT_TRUE(tab->domainConsentAccepted());
    click(button(tab.get(), QStringLiteral("Commander")));
    ASSERT_TRUE(waitFor([&] { return !tab->domainOrder().empty() && !tab->domainBusy(); }));
    // The order returns the quote that came with the check, and the version of the consent, not
    // its text. This ties it to the offer and the wording that the user saw.
    const json::object sent = site.postedAs(QStringLiteral("domain_order")).first();
    EXPECT_EQ(textAt(sent, "domain"), QStringLiteral("mon-restaurant"));
    EXPECT_EQ(textAt(sent, "quote"), QStringLiteral("Q1"));
    EXPECT_EQ(textAt(sent, "consent"), QStringLiteral("v3"));
    // The accepted consent served this one order and is dropped with it. The name field is hidden
    // while the order is held.
    EXPECT_FALSE(tab->domainConsentAccepted());
    EXPECT_FALSE(name->isVisible());
    auto *message = tab->findChild<settings::site::SiteToneBox *>(QStringLiteral("siteDomainMessage"));
    EXPECT_EQ(message->message(), QStringLiteral("En cours."));
    EXPECT_EQ(message->tone(), settings::site::SiteTone::warning);
    // A pending order: one poll 20 s later, restarted after each answer.
    ASSERT_TRUE(tab->domainPollTimer()->isActive());
    // The timer is inspected and not waited for; the test calls pollDomain() itself, which keeps
    // it from taking 20 seconds for each poll.
    EXPECT_EQ(tab->domainPollTimer()->interval(), 20000);
    EXPECT_TRUE(tab->domainPollTimer()->isSingleShot());

    // "none" brings the field back and stops polling.
    tab->pollDomain();
    // Nothing was queued for "domain_status", so the fake server's default "none" arrives and
    // clears the order.
    ASSERT_TRUE(waitFor([&] { return tab->domainOrder().empty(); }));
    EXPECT_TRUE(name->isVisible());
    EXPECT_FALSE(tab->domainPollTimer()->isActive());
    // The poll sends the action alone, without a domain or a quote, so the server has to know
    // which order is meant.
    EXPECT_EQ(site.postedAs(QStringLiteral("domain_status")).first(), json::parse(R"({"action":"domain_status"})"));

    // Ordered again, then live: polling stops and the site opens at its domain.
    site.next[QStringLiteral("domain_check")].append(FakeResponse::json(
        R"({"ok":true,"status":"available","offer":true,"orderable":true,"quote":"Q2","message":"Libre."})"));
    // The order comes back as "verification" this time, which also counts as pending and must
    // start the timer like "submitted" did.
    site.next[QStringLiteral("domain_order")].append(
        FakeResponse::json(R"({"ok":true,"status":"verification","domain":"mon-restaurant.fr","message":"En cours."})"));
    site.next[QStringLiteral("domain_status")].append(
        FakeResponse::json(R"({"ok":true,"status":"active","domain":"mon-restaurant.fr","message":"En ligne."})"));
    click(tab->findChild<SettingsSaveButton *>(QStringLiteral("siteDomainCheck")));
    // The consent row comes back with the new offer. It was cleared by the first order, so the tap
    // below ticks it and does not untick it.
    ASSERT_TRUE(waitFor([&] { return check(tab.get(), QStringLiteral("J'accepte.")) && !tab->domainBusy(); }));
    click(check(tab.get(), QStringLiteral("J'accepte.")));
    click(button(tab.get(), QStringLiteral("Commander")));
    ASSERT_TRUE(waitFor([&] { return tab->domainPollTimer()->isActive(); }));
    tab->pollDomain();
    // The status "active" ends the wait: the domain becomes the site's public address and takes
    // the place of the subdomain.
    ASSERT_TRUE(waitFor([&] { return tab->activeDomain() == QLatin1String("mon-restaurant.fr"); }));
    EXPECT_FALSE(tab->domainPollTimer()->isActive());
    EXPECT_EQ(tab->publicUrl(), QStringLiteral("https://mon-restaurant.fr"));
    // No later answer replaces the live order.
    tab->load();
    // The first GET was the initial load and the second is this reload. Its answer has no
    // domain_order, so the live domain can only come from what the page kept.
    ASSERT_TRUE(waitFor([&] { return site.gets >= 2 && !tab->loading(); }));
    EXPECT_EQ(tab->activeDomain(), QStringLiteral("mon-restaurant.fr"));
    click(button(tab.get(), QStringLiteral("Ouvrir le site")));
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty(); }));
    EXPECT_EQ(launcher.opened.first(), QUrl(QStringLiteral("https://mon-restaurant.fr")));
    // fieldEdit() falls back to a hidden field when none is visible, so the subdomain's edit can
    // still be found and asked about. It is hidden because the site now has its own domain.
    EXPECT_FALSE(fieldEdit(tab.get(), QStringLiteral("Sous-domaine"))->isVisible());
}

TEST_F(SiteCommandTabTest, ConflictClearsTheCheckAndTheConsent)
{
    site.answer["domain_price"] = "19,90 €";
    site.answer["domain_consent"] = "J'accepte.";
    auto tab = loadedTab();
    // Without a domain price the card is absent; here it shows.
    ASSERT_NE(tab->card(QStringLiteral("Nom de domaine")), nullptr);
    // The name is still empty. The error is read straight after the tap, without a wait, so it
    // comes from the page and not from an answer.
    click(tab->findChild<SettingsSaveButton *>(QStringLiteral("siteDomainCheck")));
    EXPECT_EQ(tab->domainError(), QStringLiteral("Saisissez un nom de domaine en .fr."));
    site.next[QStringLiteral("domain_check")].append(FakeResponse::json(
        R"({"ok":true,"status":"available","offer":true,"orderable":true,"quote":"Q1","message":"Libre."})"));
    // The server refuses the order with status 409, for instance because the quote of the check no
    // longer holds.
    site.next[QStringLiteral("domain_order")].append(FakeResponse::json(R"({"ok":false,"message":"Devis expiré."})", 409));
    retype(tab->domainNameEdit(), QStringLiteral("chez-lea"));
    click(tab->findChild<SettingsSaveButton *>(QStringLiteral("siteDomainCheck")));
    ASSERT_TRUE(waitFor([&] { return check(tab.get(), QStringLiteral("J'accepte.")) && !tab->domainBusy(); }));
    click(check(tab.get(), QStringLiteral("J'accepte.")));
    click(button(tab.get(), QStringLiteral("Commander")));
    ASSERT_TRUE(waitFor([&] { return tab->domainError() == QStringLiteral("Devis expiré."); }));
    // The refused offer is dropped together with its quote and the consent, so the same order
    // cannot be sent again. The check button returns, and the user has to ask for a new offer.
    EXPECT_TRUE(tab->domainCheck().empty());
    EXPECT_FALSE(tab->domainConsentAccepted());
    EXPECT_TRUE(button(tab.get(), QString::fromUtf16(u"Vérifier la disponibilité")));

    // An offered name the server blocks: its reason, without a call.
    site.next[QStringLiteral("domain_check")].append(FakeResponse::json(
        R"({"ok":true,"status":"available","offer":true,"orderable":false,"order_block":"Déjà commandé."})"));
    click(tab->findChild<SettingsSaveButton *>(QStringLiteral("siteDomainCheck")));
    ASSERT_TRUE(waitFor([&] { return button(tab.get(), QStringLiteral("Commander")) && !tab->domainBusy(); }));
    // The refused order above was recorded too, so the count is taken here and compared after the
    // tap instead of being expected to be zero.
    const qsizetype orders = site.postedAs(QStringLiteral("domain_order")).size();
    // The consent is not ticked either, but what domainError() gives is the server's reason for
    // blocking the order.
    click(button(tab.get(), QStringLiteral("Commander")));
    EXPECT_EQ(tab->domainError(), QString::fromUtf16(u"Déjà commandé."));
    EXPECT_EQ(site.postedAs(QStringLiteral("domain_order")).size(), orders);
}

TEST_F(SiteCommandTabTest, ReviewsShowTheirStarsAndSaveTheirFlags)
{
    auto tab = loadedTab();
    QWidget *card = tab->card(QStringLiteral("Avis clients"));
    ASSERT_NE(card, nullptr);
    QList<int> ratings;
    for (auto *stars : card->findChildren<settings::site::SiteReviewStars *>())
        ratings.append(stars->rating());
    // The sample ratings are 0, 9 and missing. The stars show them as 1, 5 and 5, in the order of
    // the reviews.
    EXPECT_EQ(ratings, QList<int>({1, 5, 5}));
    EXPECT_TRUE(findWidgetByText(card, QStringLiteral("Client")));
    EXPECT_TRUE(findWidgetByText(card, QStringLiteral("Aucun commentaire.")));
    // Review 3 has no flag: published; one tap unpublishes it.
    QList<SiteCommandCheck *> flags = card->findChildren<SiteCommandCheck *>();
    // The rows follow the order of the reviews, so index 2 belongs to review 3. The count is
    // asserted first because a shorter list would make that index invalid.
    ASSERT_EQ(flags.size(), 3);
    click(flags[2]);
    site.next[QStringLiteral("save_reviews")].append(FakeResponse::json(site.page()));
    click(button(card, QStringLiteral("Enregistrer")));
    ASSERT_TRUE(waitFor([&] { return !site.postedAs(QStringLiteral("save_reviews")).isEmpty() && !tab->savingReviews(); }));
    // Review 2 stays unpublished as loaded, review 1 is published because it has no flag, and
    // review 3 carries the tap. All three are sent, not just the changed one.
    EXPECT_EQ(json::serialize(site.postedAs(QStringLiteral("save_reviews")).first().at("reviews")),
              R"([{"id":1,"is_published":true},{"id":2,"is_published":false},{"id":3,"is_published":false}])");
    EXPECT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Avis mis à jour."); }));
    // The reviews have their own save, which also reports through onSaved, once for the successful
    // answer.
    EXPECT_EQ(savedCalls, 1);
}

TEST_F(SiteCommandTabTest, QrCodeFollowsTheSubdomainAndDownloadsFromTheService)
{
    auto tab = loadedTab();
    EXPECT_EQ(tab->publicUrl(), QStringLiteral("https://chezlea.sites.test"));
    retype(fieldEdit(tab.get(), QStringLiteral("Sous-domaine")), QStringLiteral("Le_Bistro"));
    // The address changes while the subdomain is being typed, with no save in between, and the QR
    // code has to show the same address as the page.
    EXPECT_EQ(tab->publicUrl(), QStringLiteral("https://le_bistro.sites.test"));
    EXPECT_EQ(tab->qrCode()->text(), tab->publicUrl());
    EXPECT_EQ(tab->qrCode()->level(), P4VQrErrorLevel::high);
    // Reads the code back from what was drawn. A fault in the drawing would not show in text(),
    // which merely returns the address that was set.
    EXPECT_EQ(readDrawnQrCode(tab->qrCode()), QStringLiteral("https://le_bistro.sites.test"));
    click(button(tab->card(QStringLiteral("QR Code")), QString::fromUtf16(u"Télécharger")));
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty(); }));
    // The service address has no trailing slash here, unlike in the rules test, and the result
    // still has exactly one before "v1". The comparison uses the encoded form, so the escapes in
    // the site address are checked too.
    EXPECT_EQ(launcher.opened.first().toString(QUrl::FullyEncoded),
              QStringLiteral("https://qr.test/v1/create-qr-code/?size=220x220&data=https%3A%2F%2Fle_bistro.sites.test"));
    // Without a domain price there is no domain card.
    EXPECT_EQ(tab->card(QStringLiteral("Nom de domaine")), nullptr);
}

TEST_F(SiteCommandTabTest, ScreensInBothThemes)
{
    site.answer["domain_price"] = "19,90 €";
    auto tab = loadedTab();
    tab->resize(1280, 2000);
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        // Gives the event loop time to repaint in the new theme before the picture is taken.
        QTest::qWait(50);
        const QString name = brightness == P4VBrightness::light ? QStringLiteral("settings-site-light")
                                                                : QStringLiteral("settings-site-dark");
        // Takes the content of the scroll area and not the page, so the picture also has the cards
        // that are scrolled out of view.
        EXPECT_FALSE(saveScreenshot(tab->findChild<QScrollArea *>()->widget(), name).isEmpty());
    }
    // The theme controller is shared by the whole process, so the light theme is put back after
    // the dark round.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test
