// The card "Caisse & Service": which devices see the time-clock controls, what its save sends of
// them, the prefix of scanned orders and the delays.
#include "settings_test_support.h"

namespace p4v::test {
namespace {

// The helpers find cards and controls by the text shown on screen, so these strings must match the
// labels letter for letter, accents included.
const QString kService = QStringLiteral("Caisse & Service");
const QString kDeviceCheck = QStringLiteral("Autoriser cet appareil à scanner les QR de pointage");

// Each test builds its own tab against the fake servers of the base class, acts through the
// visible controls, then judges the body of the save that reached businessServer.
class ServiceCardTest : public SettingsTest {
protected:
    // Clicks the save button of the card, waits for one more request and for the tab to be idle
    // again, then returns that request's body. It can't be used while saves are held, since it
    // waits for the save to end.
    json::object saveService(SettingsBusinessTab &tab)
    {
        // Counted before the click, so a body left by an earlier save in the same test can't end
        // the wait too soon.
        const qsizetype before = businessServer.sent.size();
        click(saveOf(tab, kService));
        EXPECT_TRUE(waitFor([&] { return businessServer.sent.size() > before; }));
        EXPECT_TRUE(waitFor([&] { return !tab.saving(); }));
        // EXPECT lets the code run on after a timeout, so the empty list has to be handled here:
        // last() on it would be invalid.
        return businessServer.sent.isEmpty() ? json::object() : businessServer.sent.last().data;
    }
    // The count runs over the whole test and never resets; callers compare it with an earlier
    // value or with an exact total.
    int stateRequests() const { return int(server.requestsTo(QStringLiteral("/pointage_qr.php")).size()); }
};

TEST_F(ServiceCardTest, OnlyADeviceThatMayManageSeesTheTimeClock)
{
    struct Case {
        // The raw answer of the time-clock read, also printed when a check fails to tell which
        // case it was.
        const char *state;
        // Only the JSON boolean true opens the controls: the text "true", the number 1 and an
        // absent key all give none. An unknown mode such as "manual" falls back to "classic".
        std::optional<QString> mode; // none: the controls stay hidden
    } cases[] = {
        {R"({"mode":"qr","can_manage_device":true,"device_authorized":true})", QStringLiteral("qr")},
        {R"({"mode":"classic","can_manage_device":true})", QStringLiteral("classic")},
        {R"({"mode":"manual","can_manage_device":true})", QStringLiteral("classic")},
        {R"({"mode":"qr","can_manage_device":"true"})", std::nullopt},
        {R"({"mode":"qr","can_manage_device":1})", std::nullopt},
        {R"({"mode":"qr"})", std::nullopt},
    };
    for (const Case &c : cases) {
        // Set before the tab is built, because loading the tab is what triggers the read.
        businessServer.pointageState = c.state;
        const int before = stateRequests();
        auto tab = loadedTab();
        // Both halves are needed: pointageLoading() alone could be false before the read has
        // begun, and the request count alone says nothing of the answer having been applied.
        ASSERT_TRUE(waitFor([&] { return stateRequests() > before && !tab->pointageLoading(); })) << c.state;
        EXPECT_EQ(tab->pointageMode(), c.mode) << c.state;
        SettingsSelect *mode = selectNamed(tab.get(), QStringLiteral("Mode de pointage"));
        ASSERT_NE(mode, nullptr);
        // The select exists in every case and is merely hidden, hence the null check above and the
        // visibility check here.
        EXPECT_EQ(mode->isVisible(), c.mode.has_value()) << c.state;
        // The second case has no device_authorized key, so its box must be unchecked. The search
        // is on the exact text, so a space after the colon in a case would make it miss.
        if (c.mode)
            EXPECT_EQ(checkNamed(tab.get(), kDeviceCheck)->isChecked(), QByteArray(c.state).contains("\"device_authorized\":true"));
        // Whatever the device may do, an unchanged mode is never sent.
        const json::object sent = saveService(*tab);
        EXPECT_FALSE(sent.contains("pointage_mode")) << c.state;
        EXPECT_FALSE(sent.contains("pointage_device_authorized")) << c.state;
    }
}

TEST_F(ServiceCardTest, AFailedTimeClockReadOffersARetry)
{
    // Replaces the normal answer before the tab loads; the message in the body of the 500 is the
    // one the tab must show.
    server.onJson("POST", "/pointage_qr.php", R"({"ok":false,"message":"Pointage hors service."})", 500);
    auto tab = loadedTab();
    ASSERT_TRUE(waitFor([&] { return !tab->pointageError().isEmpty(); }));
    EXPECT_EQ(tab->pointageError(), QStringLiteral("Pointage hors service."));
    QWidget *errorRow = tab->findChild<QWidget *>(QStringLiteral("pointageSettingsError"));
    ASSERT_NE(errorRow, nullptr);
    EXPECT_TRUE(errorRow->isVisible());
    EXPECT_FALSE(tab->pointageMode().has_value());
    // The rest of the card still saves.
    EXPECT_TRUE(saveService(*tab).contains("dbt_service"));

    // Puts the working answers back, so that the retry below can succeed with the mode "qr".
    businessServer.serve(server);
    // Searched inside the error row only, so that the click lands on the retry of the time clock.
    QWidget *retry = findWidgetByText(errorRow, QString::fromUtf16(u"Réessayer"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitFor([&] { return tab->pointageMode() == QStringLiteral("qr"); }));
    EXPECT_FALSE(errorRow->isVisible());
}

TEST_F(ServiceCardTest, OnlyChangedTimeClockValuesAreSentAndOnlyOnce)
{
    auto tab = loadedTab();
    ASSERT_TRUE(waitFor([&] { return tab->pointageMode().has_value(); }));
    SettingsSelect *mode = selectNamed(tab.get(), QStringLiteral("Mode de pointage"));
    ASSERT_TRUE(choose(mode, QStringLiteral("Pointage classique")));
    ASSERT_TRUE(choose(mode, QStringLiteral("Pointage sécurisé par QR code")));
    EXPECT_FALSE(saveService(*tab).contains("pointage_mode")) << "toggled back: nothing to send";

    ASSERT_TRUE(choose(mode, QStringLiteral("Pointage classique")));
    json::object sent = saveService(*tab);
    // The position counts too: the mode is expected as the first key of the body, not just
    // somewhere in it.
    EXPECT_EQ(keysOf(sent).first(), QStringLiteral("pointage_mode"));
    EXPECT_EQ(textAt(sent, "pointage_mode"), QStringLiteral("classic"));
    EXPECT_FALSE(saveService(*tab).contains("pointage_mode")) << "saved: the loaded copy follows";

    // Authorising this device sends the flag with the device's own id, created and kept.
    SettingsPrintCheck *check = checkNamed(tab.get(), kDeviceCheck);
    ASSERT_NE(check, nullptr);
    click(check);
    EXPECT_TRUE(check->isChecked());
    sent = saveService(*tab);
    // ASSERT rather than EXPECT, since at() on a missing key would throw on the next line.
    ASSERT_TRUE(sent.contains("pointage_device_authorized"));
    EXPECT_EQ(sent.at("pointage_device_authorized"), json::value(true));
    const QString device = textAt(sent, "pointage_device");
    // The id is 64 lowercase hex digits, and the store must hold the very value that was sent, so
    // that the device keeps its identity.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(device).hasMatch()) << device.toStdString();
    EXPECT_EQ(store.values.value(QStringLiteral("platevora_pointage_device")), device);
    sent = saveService(*tab);
    EXPECT_FALSE(sent.contains("pointage_device_authorized"));
    EXPECT_FALSE(sent.contains("pointage_device"));
    // Five saves have gone out by now, yet the single read is still the one made at loading.
    EXPECT_EQ(stateRequests(), 1) << "the time clock is not read again after a save";
}

TEST_F(ServiceCardTest, WhileSavingTheTimeClockControlsTakeNoChange)
{
    auto tab = loadedTab();
    ASSERT_TRUE(waitFor([&] { return tab->pointageMode().has_value(); }));
    // Held before the click, so the save stays unanswered and the tab stays in its saving state
    // for the checks that follow.
    businessServer.holdSaves = true;
    click(saveOf(*tab, kService));
    ASSERT_TRUE(waitFor([&] { return tab->saving(); }));
    SettingsSelect *mode = selectNamed(tab.get(), QStringLiteral("Mode de pointage"));
    click(mode->box());
    // That nothing opens can't be waited for as a condition, so the test gives a route 50 ms to
    // appear before looking.
    QTest::qWait(50);
    EXPECT_EQ(topRoute(tab.get()), nullptr) << "the mode ignores taps while saving";
    // Called directly as well, because the setter itself must refuse the change and not rely on
    // the select ignoring taps.
    tab->setPointageMode(QStringLiteral("classic"));
    EXPECT_EQ(tab->pointageMode(), QStringLiteral("qr"));
    SettingsPrintCheck *check = checkNamed(tab.get(), kDeviceCheck);
    EXPECT_FALSE(check->isEnabled());
    click(check);
    EXPECT_FALSE(check->isChecked());
    // Released only once it reached the server: a save arriving later would be held for good.
    ASSERT_TRUE(waitFor([&] { return !businessServer.heldSaves.isEmpty(); }));
    businessServer.releaseSaves();
    ASSERT_TRUE(waitFor([&] { return !tab->saving(); }));
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(ServiceCardTest, ThePrefixHidesWithTheScanImportAndIsStillSentTrimmed)
{
    // The scan import starts switched on, so the prefix field is visible at first and the click
    // further down switches it off.
    businessServer.business["checkout_scan_orders"] = true;
    auto tab = loadedTab();
    QLineEdit *prefix = fieldEdit(tab.get(), QString::fromUtf16(u"Préfixe des commandes scannées"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_TRUE(prefix->isVisible());
    EXPECT_EQ(prefix->placeholderText(), QStringLiteral("BORNE"));
    retype(prefix, QStringLiteral("  KIOSK  "));
    click(checkNamed(tab.get(), QStringLiteral("Importer des commandes via scan")));
    EXPECT_FALSE(prefix->isVisible());
    const json::object sent = saveService(*tab);
    // Hiding the field doesn't drop its value: the body carries the switch as false and still the
    // prefix, "  KIOSK  " having become "KIOSK".
    EXPECT_EQ(sent.at("checkout_scan_orders"), json::value(false));
    EXPECT_EQ(textAt(sent, "checkout_scan_prefix"), QStringLiteral("KIOSK"));
    // A long prefix is cut at 24 characters as it is typed.
    businessServer.business["checkout_scan_orders"] = true;
    // Loads the same tab again with the import back on, after which the field is looked up afresh
    // instead of through the earlier pointer.
    runTask(tab->load());
    retype(fieldEdit(tab.get(), QString::fromUtf16(u"Préfixe des commandes scannées")), QString(30, u'A'));
    EXPECT_EQ(fieldEdit(tab.get(), QString::fromUtf16(u"Préfixe des commandes scannées"))->text(), QString(24, u'A'));
}

TEST_F(ServiceCardTest, DelaysChecksAndFiguresAsSent)
{
    auto tab = loadedTab();
    // 400 s is no option: shown by its own label and sent unchanged until another is chosen.
    SettingsSelect *normal = selectNamed(tab.get(), QStringLiteral("Temps de preparation moyen"));
    // 400 s is 6 × 60 + 40, hence "6m40".
    EXPECT_EQ(normal->shownText(), QStringLiteral("6m40"));
    // Waiting for a non-empty list is enough here only because this is the first save of the test.
    json::object sent = [&] {
        click(saveOf(*tab, kService));
        EXPECT_TRUE(waitFor([&] { return !businessServer.sent.isEmpty() && !tab->saving(); }));
        return businessServer.sent.last().data;
    }();
    EXPECT_EQ(textAt(sent, "duree_preparation_normal"), QStringLiteral("400"));
    EXPECT_EQ(textAt(sent, "rentabilite"), QStringLiteral("1234"));

    // From here each value is changed through its control, and the second save shows what the
    // label becomes: "20m00" is sent as 1200 s, "2 heures" as "2h" and "Désactivée" as "0".
    ASSERT_TRUE(choose(normal, QStringLiteral("20m00")));
    ASSERT_TRUE(choose(selectNamed(tab.get(), QString::fromUtf16(u"Délai d'inactivité avant vérouillage")),
                       QStringLiteral("2 heures")));
    ASSERT_TRUE(choose(selectNamed(tab.get(), QStringLiteral("Ouverture automatique")), QString::fromUtf16(u"Désactivée")));
    // A click inverts the box, so this one goes from off to on and the next from on to off, as the
    // two booleans checked at the end show.
    click(checkNamed(tab.get(), QString::fromUtf16(u"Choix de table lors d’une nouvelle commande")));
    click(checkNamed(tab.get(), QString::fromUtf16(u"Afficher en priorité la table assignée")));
    // Typed without the colon, which the field adds: "0330" is sent as "03:30".
    retype(fieldEdit(tab.get(), QStringLiteral("Fin de service (HH:MM)")), QStringLiteral("0330"));
    // Only the digits are kept: the point and the "k" fall away, so "12.5k" is sent as "125" and
    // not as 12500.
    retype(fieldEdit(tab.get(), QString::fromUtf16(u"Rentabilité du restaurant")), QStringLiteral("12.5k"));
    businessServer.saveAnswers.append(FakeResponse::json(businessServer.answer()));
    click(saveOf(*tab, kService));
    // Two in total: the unchanged save above and this one.
    ASSERT_TRUE(waitFor([&] { return businessServer.sent.size() == 2 && !tab->saving(); }));
    sent = businessServer.sent.last().data;
    EXPECT_EQ(textAt(sent, "duree_preparation_normal"), QStringLiteral("1200"));
    EXPECT_EQ(textAt(sent, "verouillage"), QStringLiteral("2h"));
    EXPECT_EQ(textAt(sent, "ouverture"), QStringLiteral("0"));
    EXPECT_EQ(sent.at("checkout_ask_table"), json::value(true));
    EXPECT_EQ(sent.at("reference_table_priority"), json::value(false));
    EXPECT_EQ(textAt(sent, "dbt_service"), QStringLiteral("03:30"));
    EXPECT_EQ(textAt(sent, "rentabilite"), QStringLiteral("125"));
}

} // namespace
} // namespace p4v::test
