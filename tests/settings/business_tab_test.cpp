// The business settings page against the fake server: the load filling every card, each
// section's body, the one saving flag, answers that lack the settings, failures, the cards of the
// slots and the administrator's cards, and the logo.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "settings_test_support.h"

namespace p4v::test {
namespace {

// Runs the real settings page against a fake server and compares what it shows with what it sends.
// A test loads a page, edits or clicks its widgets, then reads the recorded requests, the notice
// and the fields. saveCard is the usual path for a save: it returns the body once the answer has
// been applied, so the checks after it see the final form. The fake server's settings and queued
// answers must be set before the action that is to receive them.
class BusinessTabTest : public SettingsTest {
protected:
    // Presses a card's save and waits for its answer to be applied.
    BusinessServer::Sent saveCard(SettingsBusinessTab &tab, const QString &title)
    {
        // The count is taken before the click, so that a request of an earlier save is not
        // mistaken for this one.
        const qsizetype before = businessServer.sent.size();
        SettingsSaveButton *button = saveOf(tab, title);
        EXPECT_NE(button, nullptr) << title.toStdString();
        // A fatal assertion cannot be used in a function that returns a value, so a missing button
        // is reported above and the function leaves before using it.
        if (!button)
            return {};
        click(button);
        // The request is awaited before the end of the save, so a save that has not begun is not
        // taken for one that has finished.
        EXPECT_TRUE(waitFor([&] { return businessServer.sent.size() > before; })) << title.toStdString();
        EXPECT_TRUE(waitFor([&] { return !tab.saving(); }));
        // When no request came, the list may be empty, and last() may not be called on an empty
        // list.
        return businessServer.sent.isEmpty() ? BusinessServer::Sent{} : businessServer.sent.last();
    }

    // Counts the reads of the settings alone. The same path serves other actions and the saves, so
    // both the method and the action are compared.
    int businessReads() const
    {
        int reads = 0;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/settings.php")))
            reads += request.method == "GET" && request.query.queryItemValue(QStringLiteral("action")) == u"business_get";
        return reads;
    }
};

TEST_F(BusinessTabTest, TheLoadFillsEveryCard)
{
    auto tab = loadedTab();
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Nom de l'entreprise"))->text(), QStringLiteral("Maison Lumière"));
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Pays"))->text(), QStringLiteral("France")); // missing: the default
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Fin de service (HH:MM)"))->text(), QStringLiteral("05:00"));
    EXPECT_EQ(fieldEdit(tab.get(), QString::fromUtf16(u"Rentabilité du restaurant"))->text(), QStringLiteral("1234"));
    // The server holds "7d" here, and the select shows the label that belongs to it.
    EXPECT_EQ(selectNamed(tab.get(), QStringLiteral("Changement des huiles"))->shownText(), QStringLiteral("1 fois par semaine"));
    EXPECT_EQ(selectNamed(tab.get(), QString::fromUtf16(u"Impression lorsqu’une commande est envoyée en préparation"))->shownText(),
              QStringLiteral("Oui"));
    // A delay off the 30 s steps shows as what it is, and stays the value held.
    SettingsSelect *normal = selectNamed(tab.get(), QStringLiteral("Temps de preparation moyen"));
    // 400 seconds are 6 minutes 40. The label may be off the steps, but the value must not move to
    // a neighbour, or the next save would change the setting without anyone having touched it.
    EXPECT_EQ(normal->shownText(), QStringLiteral("6m40"));
    EXPECT_EQ(normal->value(), QStringLiteral("400"));
    EXPECT_EQ(selectNamed(tab.get(), QStringLiteral("Temps de preparation en retard"))->shownText(), QStringLiteral("10m00"));
    EXPECT_TRUE(checkNamed(tab.get(), QString::fromUtf16(u"Choix du nombre de couverts lors d’une nouvelle commande"))->isChecked());
    EXPECT_TRUE(checkNamed(tab.get(), QString::fromUtf16(u"Remplissage des informations client lors d’une nouvelle commande"))
                    ->isChecked()); // "1"
    EXPECT_FALSE(checkNamed(tab.get(), QString::fromUtf16(u"Après paiement, libérer la table"))->isChecked());
    ASSERT_EQ(tab->deliveryZones().size(), 2u);
    // The distances and the fee are shown with two decimals, as the zone rules normalise them.
    EXPECT_EQ(tab->deliveryZones()[0],
              (settings::DeliveryZone{QStringLiteral("Bastille"), QStringLiteral("10"), QStringLiteral("0.00"),
                                      QStringLiteral("2.50"), QStringLiteral("1.90")}));
    EXPECT_EQ(tab->deliveryZones()[1].eta, QStringLiteral("18"));
    EXPECT_NE(findWidgetByText<QLabel>(tab.get(),
                                       QString::fromUtf16(u"Les délais ci-dessous sont uniquement le trajet livraison. Le site "
                                                          u"ajoutera automatiquement les 20 min de préparation moyenne.")),
              nullptr);
    // The note is looked up and then checked for visibility, because a hidden label would be found
    // as well.
    QLabel *whatsappNote = findWidgetByText<QLabel>(tab.get(), QString::fromUtf16(u"Expéditeur WhatsApp à connecter."));
    ASSERT_NE(whatsappNote, nullptr);
    EXPECT_TRUE(whatsappNote->isVisible());

    // An answer without any setting shows every default.
    businessServer.business = json::object();
    auto empty = loadedTab();
    EXPECT_EQ(fieldEdit(empty.get(), QStringLiteral("Pays"))->text(), QStringLiteral("France"));
    EXPECT_EQ(fieldEdit(empty.get(), QStringLiteral("Fin de service (HH:MM)"))->text(), QStringLiteral("04:00"));
    EXPECT_EQ(fieldEdit(empty.get(), QString::fromUtf16(u"Rentabilité du restaurant"))->text(), QStringLiteral("500"));
    // The default for a late preparation is 500 seconds, which is 8 minutes 20.
    EXPECT_EQ(selectNamed(empty.get(), QStringLiteral("Temps de preparation en retard"))->shownText(), QStringLiteral("8m20"));
    EXPECT_EQ(empty->oilChange(), QStringLiteral("never"));
    EXPECT_EQ(empty->kitchenTicketType(), QStringLiteral("caisse"));
    // Without zones in the answer the page shows one default row and not an empty card.
    ASSERT_EQ(empty->deliveryZones().size(), 1u);
    EXPECT_EQ(empty->deliveryZones()[0], settings::defaultDeliveryZone());
}

TEST_F(BusinessTabTest, EachCardSendsItsSectionInKeyOrder)
{
    // Set before the page is made, because the time-clock state is read along with its load.
    businessServer.pointageState = R"({"mode":"qr","can_manage_device":false})";
    auto tab = loadedTab();
    // The key lists are compared in order, so a field that is added, dropped or moved in a section
    // fails here. The order of the rows matters too: the checks after the loop find a body by its
    // position. No logo has been picked, so "info" has no logo key.
    struct Case {
        const char16_t *card;
        const char *section;
        QStringList keys;
    } cases[] = {
        {u"Informations", "info",
         {"nom", "denomination_juridique", "contact_email", "contact_phone", "siret", "tva", "adresse", "zip", "city", "pays"}},
        {u"Hygiène & HACCP", "haccp",
         {"haccp_temp_debut_service", "haccp_temp_milieu_service", "haccp_temp_fin_service", "haccp_huile_changement"}},
        {u"Impression", "print", {"preparation_ticket_type", "print_on_preparation", "device_settings"}},
        {u"Caisse & Service", "service",
         {"dbt_service", "duree_preparation_normal", "duree_preparation_retard", "reference_mode", "reference_table_priority",
          "affichage_rayon_produit", "checkout_ask_covers", "checkout_ask_table", "checkout_ask_customer",
          "release_table_after_payment", "checkout_scan_orders", "checkout_scan_prefix", "rentabilite", "verouillage",
          "ouverture", "cloture"}},
        {u"Frais de livraison", "delivery", {"delivery_address", "zones"}},
        {u"Ticket Z WhatsApp", "ticket_z_whatsapp", {"ticket_z_whatsapp_phone"}},
    };
    int saves = 0;
    for (const Case &c : cases) {
        const BusinessServer::Sent sent = saveCard(*tab, QString::fromUtf16(c.card));
        EXPECT_EQ(sent.section, QLatin1String(c.section));
        EXPECT_EQ(keysOf(sent.data), c.keys) << c.section;
        // The count goes up by exactly one for each save, so a missed call and a doubled one both
        // fail.
        EXPECT_EQ(savedCalls, ++saves) << "the shell is told after each save";
        EXPECT_EQ(noticeText(), QStringLiteral("Paramètres entreprise mis à jour."));
    }
    // The fourth save is the service section and the third the print section, following the rows
    // above.
    const json::object service = businessServer.sent[3].data;
    EXPECT_EQ(textAt(service, "duree_preparation_normal"), QStringLiteral("400"));
    EXPECT_EQ(textAt(service, "rentabilite"), QStringLiteral("1234"));
    // A check box of this section goes out as a JSON boolean, while the yes or no choice of the
    // print section goes out as the text "1".
    EXPECT_EQ(service.at("reference_table_priority"), json::value(true));
    EXPECT_EQ(textAt(businessServer.sent[2].data, "print_on_preparation"), QStringLiteral("1"));
}

TEST_F(BusinessTabTest, AChoiceIsSentAsChosenAndASaveReplacesUnsavedEdits)
{
    auto tab = loadedTab();
    // This delay belongs to another card than the one saved below, so it must not be sent and must
    // be back at the stored value afterwards.
    ASSERT_TRUE(choose(selectNamed(tab.get(), QStringLiteral("Temps de preparation moyen")), QStringLiteral("2m00")));
    ASSERT_TRUE(choose(selectNamed(tab.get(), QStringLiteral("Changement des huiles")), QStringLiteral("Tous les jours")));
    // The field rewrites what is typed: "12h45" becomes "12:45", and that is the text sent.
    retype(fieldEdit(tab.get(), QString::fromUtf16(u"Relevé de température en fin de service")), QStringLiteral("12h45"));
    EXPECT_EQ(fieldEdit(tab.get(), QString::fromUtf16(u"Relevé de température en fin de service"))->text(), QStringLiteral("12:45"));
    retype(fieldEdit(tab.get(), QStringLiteral("Nom de l'entreprise")), QStringLiteral("Nom pas enregistré"));
    // This answer carries the settings that the fake server holds, which the edits have not
    // changed. It therefore differs from what is sent, and the test can tell whether the form
    // follows the answer or its own edits.
    businessServer.saveAnswers.append(FakeResponse::json(businessServer.answer("Hygiène enregistrée.")));
    const BusinessServer::Sent haccp = saveCard(*tab, QString::fromUtf16(u"Hygiène & HACCP"));
    EXPECT_EQ(textAt(haccp.data, "haccp_temp_fin_service"), QStringLiteral("12:45"));
    EXPECT_EQ(textAt(haccp.data, "haccp_huile_changement"), QStringLiteral("1d"));
    EXPECT_EQ(noticeText(), QString::fromUtf16(u"Hygiène enregistrée."));
    // The answer filled the whole form: the name typed in another card is the server's again.
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Nom de l'entreprise"))->text(), QStringLiteral("Maison Lumière"));
    // "1d" was sent, but the answer says "7d", and the answer wins. The delay chosen as 2m00
    // returns to 400 in the same way.
    EXPECT_EQ(tab->oilChange(), QStringLiteral("7d"));
    EXPECT_EQ(tab->preparationDelay(), QStringLiteral("400"));
}

TEST_F(BusinessTabTest, ASecondSaveWhileOneRunsSendsNothing)
{
    auto tab = loadedTab();
    // The server now receives a save without answering it, which keeps the page in its saving
    // state for as long as the test needs.
    businessServer.holdSaves = true;
    click(saveOf(*tab, QStringLiteral("Informations")));
    ASSERT_TRUE(waitFor([&] { return businessServer.sent.size() == 1; }));
    // From here to the release, the first save is still running.
    EXPECT_TRUE(tab->saving());
    EXPECT_TRUE(saveOf(*tab, QString::fromUtf16(u"Hygiène & HACCP"))->isBusy()) << "every save button is busy";
    click(saveOf(*tab, QString::fromUtf16(u"Hygiène & HACCP")));
    // Called directly, without a button: the refusal has to be in save itself and not just in the
    // busy state of the buttons.
    runTask(tab->save(QStringLiteral("delivery"), json::object()));
    // Nothing can be awaited when nothing should happen, so a request sent by mistake gets a short
    // time to arrive.
    QTest::qWait(100);
    EXPECT_EQ(businessServer.sent.size(), 1);
    businessServer.releaseSaves();
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    EXPECT_FALSE(saveOf(*tab, QString::fromUtf16(u"Hygiène & HACCP"))->isBusy());
    // The two refused saves must not report a success to the shell either.
    EXPECT_EQ(savedCalls, 1);
}

TEST_F(BusinessTabTest, AnAnswerWithoutTheSettingsKeepsTheFormAndReadsItAgain)
{
    auto tab = loadedTab();
    retype(fieldEdit(tab.get(), QStringLiteral("Ville")), QStringLiteral("Lyon"));
    // The save is accepted, but its answer has no settings. Filling the form from it would replace
    // every field with a default.
    businessServer.saveAnswers.append(FakeResponse::json(R"({"ok":true,"message":"Enregistré."})"));
    // The server's own value is changed after the first load, so the second read brings the new
    // city.
    businessServer.business["city"] = "Lyon";
    saveCard(*tab, QStringLiteral("Informations"));
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Nom de l'entreprise"))->text(), QStringLiteral("Maison Lumière"));
    EXPECT_EQ(noticeText(), QStringLiteral("Enregistré."));
    EXPECT_EQ(savedCalls, 1);
    // One read for the first load and one more for the save whose answer lacked the settings.
    ASSERT_TRUE(waitFor([&] { return businessReads() == 2; })) << "the settings are read again";
    ASSERT_TRUE(waitFor([&] { return tab->isAdmin(); }));
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("Ville"))->text(), QStringLiteral("Lyon"));
    // The next save sends the real settings, not defaults.
    const BusinessServer::Sent next = saveCard(*tab, QString::fromUtf16(u"Hygiène & HACCP"));
    // 10:30 is the stored time. A form that had been filled with defaults would overwrite it on
    // this save of another card.
    EXPECT_EQ(textAt(next.data, "haccp_temp_debut_service"), QStringLiteral("10:30"));
}

TEST_F(BusinessTabTest, FailuresKeepTheEditsAndFreeTheSaves)
{
    auto tab = loadedTab();
    // The field keeps digits only: "12ab3" becomes "123".
    retype(fieldEdit(tab.get(), QStringLiteral("SIRET")), QStringLiteral("12ab3"));
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("SIRET"))->text(), QStringLiteral("123"));
    // The message of a refused save is shown as it is, in the danger tone.
    businessServer.saveAnswers.append(FakeResponse::json(R"({"ok":false,"status":"invalid","message":"SIRET invalide."})", 422));
    saveCard(*tab, QStringLiteral("Informations"));
    EXPECT_EQ(noticeText(), QStringLiteral("SIRET invalide."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    EXPECT_EQ(fieldEdit(tab.get(), QStringLiteral("SIRET"))->text(), QStringLiteral("123"));
    // The shell is told of successful saves only.
    EXPECT_EQ(savedCalls, 0);
    // The next save goes out.
    saveCard(*tab, QStringLiteral("Informations"));
    // The refused save counts as sent, so the second one makes two; a saving flag left on would
    // have stopped it.
    EXPECT_EQ(businessServer.sent.size(), 2);
}

// A secure store that fails in a way the client does not know.
class BrokenStore : public FakeSecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // This method is no coroutine, since it has no co_return, so the exception leaves the call
        // itself before any task exists.
        if (broken)
            throw std::runtime_error("store gone");
        return FakeSecureStorage::read(std::move(key));
    }
    // Off at first, so that the page can load normally before the store starts to fail.
    bool broken = false;
};

TEST_F(BusinessTabTest, AnUnexpectedFailureStillFreesTheSavesAndTheTimeClock)
{
    // The store is a local object that the session storage knows by its address. The usual store
    // has to be put back before this one goes out of scope, which the last line of the test does.
    BrokenStore broken;
    P4VMobileSessionStorage::setSecureStorage(&broken);
    auto tab = loadedTab();
    // The page must know the state of the device before the store breaks, because toggling needs a
    // known state to start from.
    ASSERT_TRUE(waitFor([&] { return tab->deviceAuthorized().has_value(); }));
    broken.broken = true;
    tab->toggleDeviceAuthorized();
    click(saveOf(*tab, QStringLiteral("Caisse & Service")));
    // The flag has to be cleared on every way out of a save, also on an exception of a kind the
    // page does not expect; otherwise no further save would start.
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Enregistrement impossible."));
    // The failure comes before the request, so the server has seen nothing.
    EXPECT_TRUE(businessServer.sent.isEmpty());

    // The same failure in the time-clock read must end its loading state and leave a message
    // there.
    runTask(tab->loadPointageSettings());
    EXPECT_FALSE(tab->pointageLoading());
    EXPECT_EQ(tab->pointageError(), QStringLiteral("Réglage du pointage indisponible."));
    P4VMobileSessionStorage::setSecureStorage(&store);
}

TEST_F(BusinessTabTest, ALoadFailureShowsItsMessageAndTheRetry)
{
    // This replaces the usual answer for the settings before the page is made, so its first load
    // fails.
    server.onJson("GET", "/settings.php", R"({"ok":false,"status":"down","message":"Base indisponible."})", 503);
    auto tab = makeTab();
    // makeTab does not wait for a load, so the test waits for its end here, whether it succeeds or
    // not.
    ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->loadError(), QStringLiteral("Base indisponible."));
    // No card is shown after a failed load, so default values cannot be taken for the real
    // settings and saved.
    EXPECT_TRUE(tab->shownCards().isEmpty());
    QWidget *retry = findWidgetByText(tab.get(), QString::fromUtf16(u"Réessayer"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    // The normal answers are put back before the click, so the retry meets a working server.
    businessServer.serve(server);
    click(retry);
    ASSERT_TRUE(waitFor([&] { return tab->loadError().isEmpty() && !tab->shownCards().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] {
        return fieldEdit(tab.get(), QStringLiteral("Nom de l'entreprise"))->text() == QStringLiteral("Maison Lumière");
    }));
}

TEST_F(BusinessTabTest, TheCardsOfTheSlotsAndTheAdministrator)
{
    // Builders are registered on the class and not on one page, so each page made below uses them.
    // They hold this test's local variables by reference and may run only while those exist.
    int appearanceBuilt = 0;
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::ticketAppearance, [&](SettingsBusinessTab &) -> QWidget * {
        ++appearanceBuilt;
        return new SettingsSectionCard(QStringLiteral("Personnaliser les tickets"), new QWidget);
    });
    int supportBuilt = 0;
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::support, [&](SettingsBusinessTab &tab) -> QWidget * {
        ++supportBuilt;
        EXPECT_TRUE(tab.loading()) << "built with the page, so that its own read starts beside the load";
        return new SettingsSectionCard(QStringLiteral("Support"), new QWidget);
    });
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::addEstablishment, [](SettingsBusinessTab &) -> QWidget * {
        return new SettingsSectionCard(QString::fromUtf16(u"Ajouter un établissement"), new QWidget);
    });
    // Reads the titles of the visible cards in their order on the page, so the comparisons below
    // check both the choice and the order.
    const auto titles = [](const SettingsBusinessTab &tab) {
        QStringList out;
        for (QWidget *card : tab.shownCards())
            out << card->property("cardTitle").toString();
        return out;
    };

    businessServer.admin = false;
    auto employee = loadedTab();
    // Built once, although loading has ended and the cards have been arranged since then.
    EXPECT_EQ(supportBuilt, 1);
    EXPECT_EQ(titles(*employee), (QStringList{QStringLiteral("Informations"), QString::fromUtf16(u"Hygiène & HACCP"),
                                              QStringLiteral("Impression"), QStringLiteral("Caisse & Service"),
                                              QStringLiteral("Frais de livraison"), QStringLiteral("Support")}));
    // For an employee the builder is not even run, which is more than hiding the finished card.
    EXPECT_EQ(appearanceBuilt, 0);
    // A short wait gives a wrong time-clock request the chance to arrive before its absence is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/pointage_qr.php")).isEmpty()) << "no time-clock state for an employee";
    EXPECT_FALSE(employee->pointageMode().has_value());

    businessServer.admin = true;
    // This page also gets a handler for opening a registration, next to the administrator's
    // rights.
    SettingsBusinessTabArguments arguments;
    arguments.onOpenEstablishmentRegistration = [](QString) {};
    auto admin = loadedTab(arguments);
    EXPECT_EQ(titles(*admin),
              (QStringList{QStringLiteral("Informations"), QString::fromUtf16(u"Hygiène & HACCP"), QStringLiteral("Impression"),
                           QStringLiteral("Caisse & Service"), QStringLiteral("Personnaliser les tickets"),
                           QStringLiteral("Frais de livraison"), QStringLiteral("Support"),
                           QString::fromUtf16(u"Ajouter un établissement"), QStringLiteral("Ticket Z WhatsApp")}));
    // The mode comes with a request of its own and can arrive after the load, so it is awaited.
    EXPECT_TRUE(waitFor([&] { return admin->pointageMode() == QStringLiteral("qr"); }));

    // Another "Impression" takes the place of the page's own; the print fields still save alone.
    SettingsBusinessTab::registerCard(SettingsBusinessSlot::print, [](SettingsBusinessTab &tab) -> QWidget * {
        auto *card = new SettingsSectionCard(QStringLiteral("Impression"), tab.buildPrintFields(),
                                             SettingsBusinessTab::settingsAddButton([] {}, QStringLiteral("Ajouter")));
        card->setObjectName(QStringLiteral("givenPrintCard"));
        return card;
    });
    auto given = loadedTab();
    ASSERT_NE(given->card(QStringLiteral("Impression")), nullptr);
    EXPECT_EQ(given->card(QStringLiteral("Impression"))->objectName(), QStringLiteral("givenPrintCard"));
    // The choice is made inside the replacement card. Its fields were built by the page, so
    // savePrint reads them wherever the card has put them.
    ASSERT_TRUE(choose(selectNamed(given->card(QStringLiteral("Impression")), QString::fromUtf16(u"Ticket imprimé en cuisine")),
                       QStringLiteral("Ticket de caisse")));
    given->savePrint();
    // Both conditions are needed: the saving flag alone could still be off because the request has
    // not begun.
    ASSERT_TRUE(waitFor([&] { return !businessServer.sent.isEmpty() && !given->saving(); }));
    EXPECT_EQ(textAt(businessServer.sent.last().data, "preparation_ticket_type"), QStringLiteral("caisse"));
}

TEST_F(BusinessTabTest, TheZonesCardReportsItsZones)
{
    // What the page hands to the card's builder is kept here, so that the test can later act as
    // the card does.
    std::optional<bool> canEdit;
    std::function<void(std::vector<PreparationZone>)> report;
    SettingsBusinessTabArguments arguments;
    arguments.zonesCard = [&](std::shared_ptr<P4VMobileApiClient> given, bool editable,
                              std::function<void(std::vector<PreparationZone>)> onZonesChanged) -> QWidget * {
        EXPECT_EQ(given, client);
        canEdit = editable;
        // The callback is moved out of the builder and kept, so it can outlive the page, which the
        // end of this test relies on.
        report = std::move(onZonesChanged);
        auto *card = new SettingsSectionCard(QStringLiteral("Zones"), new QWidget);
        return card;
    };
    auto tab = loadedTab(arguments);
    ASSERT_TRUE(canEdit.has_value());
    EXPECT_TRUE(*canEdit);
    const QList<QWidget *> cards = tab->shownCards();
    // Stops the test before the positions below are read, since an index past the end of the list
    // is not allowed.
    ASSERT_GE(cards.size(), 6);
    EXPECT_EQ(cards[4]->property("cardTitle").toString(), QStringLiteral("Frais de livraison"));
    EXPECT_EQ(cards[5]->property("cardTitle").toString(), QStringLiteral("Zones"));
    // Acts as the card reporting its zones; the page must hold them at once, without another
    // request.
    report({PreparationZone{3, QStringLiteral("Cuisine")}, PreparationZone{4, QStringLiteral("Bar")}});
    ASSERT_EQ(tab->preparationZones().size(), 2u);
    EXPECT_EQ(tab->preparationZones()[1].name, QStringLiteral("Bar"));
    // The page is gone: a late report changes nothing.
    tab.reset();
    // The callback may not touch the page that has just been destroyed. Passing means that the
    // call returns without a crash.
    report({});
}

// ---- logo ------------------------------------------------------------------------------------

QByteArray imageBytes(const char *format)
{
    // A real picture, because the page decodes the file before accepting it. The format argument
    // decides the encoding, so a test can give the bytes a file name that does not match.
    QImage image(24, 24, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST_F(BusinessTabTest, TheLogoTypeComesFromItsBytes)
{
    QTemporaryDir dir;
    // Writes a file under the given name and returns its path. The QFile closes when the lambda
    // ends, so the content is on disk before the page opens it.
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    auto tab = loadedTab();
    // JPEG bytes under a PNG name: the type sent must be JPEG.
    files.answer = file(QStringLiteral("LOGO.PNG"), imageBytes("JPEG"));
    runTask(tab->pickLogo());
    ASSERT_EQ(files.openCalls.size(), 1);
    ASSERT_EQ(files.openCalls[0].filters.size(), 1);
    // The dialog offers these three extensions, but the next file shows that the name does not
    // decide: a .webp name with PNG content is accepted.
    EXPECT_EQ(files.openCalls[0].filters[0].extensions, (QStringList{"png", "jpg", "jpeg"}));
    EXPECT_TRUE(tab->pickedLogoDataUrl().startsWith(QStringLiteral("data:image/jpeg;base64,")));

    files.answer = file(QStringLiteral("logo.webp"), imageBytes("PNG"));
    runTask(tab->pickLogo());
    EXPECT_TRUE(tab->pickedLogoDataUrl().startsWith(QStringLiteral("data:image/png;base64,")));
    // Kept to show that neither a bad file nor a cancelled dialog replaces a good choice.
    const QString picked = tab->pickedLogoDataUrl();

    // Not a picture: the logo chosen before stays.
    files.answer = file(QStringLiteral("notes.png"), QByteArray("not a picture"));
    runTask(tab->pickLogo());
    EXPECT_EQ(noticeText(), QStringLiteral("Impossible de charger l'image."));
    EXPECT_EQ(tab->pickedLogoDataUrl(), picked);
    // Nothing chosen: nothing changes.
    files.answer.reset();
    runTask(tab->pickLogo());
    EXPECT_EQ(tab->pickedLogoDataUrl(), picked);

    const BusinessServer::Sent info = saveCard(*tab, QStringLiteral("Informations"));
    // The logo key follows the usual keys of the section and is there only when a logo has been
    // picked.
    EXPECT_EQ(keysOf(info.data).last(), QStringLiteral("logo_base64"));
    EXPECT_EQ(textAt(info.data, "logo_base64"), picked);
    // Once the save has succeeded the picked logo is dropped, so the next save of the card does
    // not upload it again.
    EXPECT_FALSE(tab->hasPickedLogo());
    const BusinessServer::Sent again = saveCard(*tab, QStringLiteral("Informations"));
    EXPECT_FALSE(keysOf(again.data).contains(QStringLiteral("logo_base64")));
}

} // namespace
} // namespace p4v::test
