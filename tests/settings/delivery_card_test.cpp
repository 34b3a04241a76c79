// The card "Frais de livraison": amounts as sent, adding and deleting zones, and the default zone.
#include "settings_test_support.h"

namespace p4v::test {
namespace {

// This title picks the card both for reading its rows and for finding its save button.
const QString kDelivery = QStringLiteral("Frais de livraison");

class DeliveryCardTest : public SettingsTest {
protected:
    // Gives the visible rows in child order, which the tests index as zone 0, 1 and so on. The
    // list is a snapshot, so it is fetched again after every add, delete or save. A row also
    // counts as hidden while the tab around it is not shown.
    QList<QWidget *> zoneRows(SettingsBusinessTab &tab) const
    {
        QCoreApplication::processEvents(); // new rows show on the loop's next turn
        QList<QWidget *> rows;
        for (QWidget *row : tab.card(kDelivery)->findChildren<QWidget *>(QStringLiteral("deliveryZoneRow"))) {
            if (row->isVisible())
                rows.append(row);
        }
        return rows;
    }
    // Saves the card and returns a copy of the zones in the last request. The wait needs one
    // request more than before the click, so an earlier save cannot satisfy it, and it also lasts
    // until saving() ends, so callers can then read the rows as the answer left them. A missing or
    // non-array "zones" comes back as an empty array too.
    json::array saveZones(SettingsBusinessTab &tab)
    {
        const qsizetype before = businessServer.sent.size();
        click(saveOf(tab, kDelivery));
        EXPECT_TRUE(waitFor([&] { return businessServer.sent.size() > before && !tab.saving(); }));
        const json::value *zones = businessServer.sent.last().data.if_contains("zones");
        return zones && zones->is_array() ? zones->as_array() : json::array();
    }
    QWidget *addButton(SettingsBusinessTab &tab) const
    {
        return findWidgetByText(tab.card(kDelivery), QStringLiteral("ajouter"));
    }
};

// Separates what the fields accept while typing from what the save sends: names and delays go out
// unchanged, while distances and fees become text with two decimals and a dot.
TEST_F(DeliveryCardTest, AmountsAreSentAsMoneyTextAndTextsAsTyped)
{
    auto tab = loadedTab();
    QList<QWidget *> rows = zoneRows(*tab);
    ASSERT_EQ(rows.size(), 2);
    retype(fieldEdit(rows[0], QStringLiteral("Nom")), QStringLiteral(" Centre  "));
    retype(fieldEdit(rows[0], QString::fromUtf16(u"Délai")), QString());
    retype(fieldEdit(rows[0], QStringLiteral("Frais")), QStringLiteral("2,5"));
    // Above the limit for a distance: 150 is sent as 99.00.
    retype(fieldEdit(rows[0], QString::fromUtf16(u"À km")), QStringLiteral("150"));
    // Each character is allowed in an amount, but the whole is not a number, so it is sent as
    // 0.00.
    retype(fieldEdit(rows[1], QStringLiteral("De km")), QStringLiteral("3.5.1"));
    // The letter is dropped without using up a place: 1, 2 and 3 stay, and 4 and 5 find no room.
    retype(fieldEdit(rows[1], QString::fromUtf16(u"Délai")), QStringLiteral("12a345"));
    EXPECT_EQ(fieldEdit(rows[1], QString::fromUtf16(u"Délai"))->text(), QStringLiteral("123")); // digits, three at most
    retype(fieldEdit(rows[1], QStringLiteral("Frais")), QStringLiteral("4x"));
    EXPECT_EQ(fieldEdit(rows[1], QStringLiteral("Frais"))->text(), QStringLiteral("4")); // 0-9 . , only

    const json::array zones = saveZones(*tab);
    // The address belongs to the same request even though only zones were edited.
    EXPECT_EQ(keysOf(businessServer.sent.last().data), (QStringList{"delivery_address", "zones"}));
    ASSERT_EQ(zones.size(), 2u);
    const json::object &first = zones[0].as_object();
    EXPECT_EQ(keysOf(first), (QStringList{"label", "eta", "km_from", "km_to", "fee"}));
    EXPECT_EQ(textAt(first, "label"), QStringLiteral(" Centre  "));
    EXPECT_EQ(textAt(first, "eta"), QString());
    EXPECT_EQ(textAt(first, "km_to"), QStringLiteral("99.00"));
    EXPECT_EQ(textAt(first, "fee"), QStringLiteral("2.50"));
    const json::object &second = zones[1].as_object();
    EXPECT_EQ(textAt(second, "km_from"), QStringLiteral("0.00"));
    EXPECT_EQ(textAt(second, "eta"), QStringLiteral("123"));
    EXPECT_EQ(textAt(second, "fee"), QStringLiteral("4.00"));
}

TEST_F(DeliveryCardTest, AddingStartsWhereTheLastZoneEndsAndDeletingEveryZoneSendsNone)
{
    auto tab = loadedTab();
    // Typed but not saved: the new zone must start from this text, turned from "3" into "3.00",
    // not from the loaded value.
    retype(fieldEdit(zoneRows(*tab)[1], QString::fromUtf16(u"À km")), QStringLiteral("3"));
    click(addButton(*tab));
    ASSERT_EQ(zoneRows(*tab).size(), 3);
    // The third value is the start distance; name, delay, end and fee stay empty for the user to
    // fill in.
    EXPECT_EQ(tab->deliveryZones()[2], (settings::DeliveryZone{QString(), QString(), QStringLiteral("3.00"), QString(), QString()}));
    EXPECT_EQ(fieldEdit(zoneRows(*tab)[2], QStringLiteral("De km"))->text(), QStringLiteral("3.00"));
    // The other rows keep what was typed in them.
    EXPECT_EQ(fieldEdit(zoneRows(*tab)[1], QString::fromUtf16(u"À km"))->text(), QStringLiteral("3"));

    // Deleting every zone (the last one too, without confirmation), then adding from nothing.
    while (!zoneRows(*tab).isEmpty()) {
        // The button may carry its label only as an accessible name, so a search through the row's
        // buttons follows when the text lookup finds nothing.
        QWidget *remove = findWidgetByText(zoneRows(*tab).first(), QStringLiteral("Supprimer la zone"));
        if (!remove) {
            for (QAbstractButton *button : zoneRows(*tab).first()->findChildren<QAbstractButton *>())
                if (button->accessibleName() == QStringLiteral("Supprimer la zone"))
                    remove = button;
        }
        // The loop ends only when no row is left, so a missing button has to stop the test here.
        ASSERT_NE(remove, nullptr);
        click(remove);
        // Besides running the loop, qWait() carries out deferred deletes, which processEvents()
        // alone does not, so the next lookup sees the rows that really remain.
        QTest::qWait(1);
    }
    EXPECT_TRUE(tab->deliveryZones().empty());
    click(addButton(*tab));
    ASSERT_EQ(tab->deliveryZones().size(), 1u);
    // With no zone before it, the new one starts at zero.
    EXPECT_EQ(tab->deliveryZones()[0].kmFrom, QStringLiteral("0.00"));
    tab->removeDeliveryZone(0);

    // The answer then holds no zone: the card shows the default zone again.
    businessServer.business.erase("delivery_zones");
    // The request is empty although a row is visible afterwards: the default zone comes from
    // reading the answer and was never sent.
    const json::array zones = saveZones(*tab);
    EXPECT_TRUE(zones.empty());
    ASSERT_EQ(zoneRows(*tab).size(), 1);
    EXPECT_EQ(fieldEdit(zoneRows(*tab)[0], QStringLiteral("Nom"))->text(), QStringLiteral("Zone proche"));
    EXPECT_EQ(fieldEdit(zoneRows(*tab)[0], QStringLiteral("Frais"))->text(), QStringLiteral("2.90"));
}

} // namespace
} // namespace p4v::test
