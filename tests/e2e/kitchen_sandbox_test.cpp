// The kitchen's main road against the sandbox: the cook opens "Préparation"; an order injected as
// if it had just come in appears with the new-order sound on the host's audio channel; a line is
// ticked; the order marked ready leaves; with this device's zone chosen, only the zone's lines show.
#include "e2e/e2e_fixture.h"

#include <memory>

#include <QSettings>
#include <QTest>

#include <boost/json.hpp>


namespace p4v::test {
namespace {

namespace json = boost::json;
using sandbox::arrayOf;
using sandbox::boolOf;
using sandbox::member;

class KitchenEndToEnd : public SoundRecordingTest {
protected:
    QWidget *card(qint64 orderId) const
    {
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            if (qstrcmp(widget->metaObject()->className(), "PrepCard") == 0 && widget->isVisible()
                && widget->property("orderId").toLongLong() == orderId)
                return widget;
        }
        return nullptr;
    }
    // The ids of the lines a card shows.
    QList<qint64> lines(QWidget *card) const
    {
        QList<qint64> ids;
        for (QWidget *row : card->findChildren<QWidget *>(QStringLiteral("prepLine"))) {
            if (row->isVisible())
                ids << row->property("lineId").toLongLong();
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    const sandbox::StoredOrder *stored(qint64 id) { return sandbox.restaurant().orderAnywhere(int(id)); }

    // A page of a group of the menu (the menu panel first when no sidebar shows).
    void openFromMenu(const QString &groupName, const QString &entryName)
    {
        QWidget *shell = shown("HomeShell");
        QWidget *menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = control(shell, QStringLiteral("Menu"))) != nullptr; }, 5000));
        if (!control(shell, groupName) && !control(shell, entryName))
            click(menu);
        if (!control(shell, entryName)) {
            QWidget *group = nullptr;
            ASSERT_TRUE(waitFor([&] { return (group = control(shell, groupName)) != nullptr; }));
            click(group);
        }
        QWidget *entry = nullptr;
        ASSERT_TRUE(waitFor([&] { return (entry = control(shell, entryName)) != nullptr; }));
        QTest::qWait(250); // the panel slides in
        click(control(shell, entryName));
    }
};

} // namespace

TEST_F(KitchenEndToEnd, AnOrderComesInIsPreparedAndLeavesAndAZoneShowsOnlyItsLines)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openFromMenu(QStringLiteral("Cuisine"), QString::fromUtf16(u"Préparation"));
    ASSERT_TRUE(waitForShown("PreparationTab")) << "the preparation page did not show";
    // The shipped kitchen: a counter order, a kiosk order and an Uber Eats order.
    ASSERT_TRUE(waitFor([&] { return card(1001) && card(1005) && card(1006); }, 5000));
    ASSERT_TRUE(waitFor([&] { return sandbox.events().waiterCount(1) > 0; }, 5000));

    QString error;
    const auto injected = sandbox.injectOrder(
        json::parse(R"({"entreprise":1,"channel":"counter","mode":"sp","items":[{"article_id":1,"quantity":2},{"article_id":9}]})")
            .as_object(),
        &error);
    ASSERT_TRUE(injected) << error.toStdString();
    const qint64 id = injected->at("id").to_number<qint64>();
    ASSERT_TRUE(waitFor([&] { return card(id) != nullptr; }, 5000)) << "order " << id << " never reached the kitchen";
    EXPECT_TRUE(waitFor([&] { return sounds.contains(QStringLiteral("playPrepareSound")); }, 3000));
    EXPECT_EQ(sounds.count(QStringLiteral("playPrepareSound")), 1);
    saveScreenshot(view.get(), QStringLiteral("e2e_kitchen_new_order"));

    // The cook ticks the burgers.
    const qint64 burgers = id * 100 + 1;
    QWidget *line = nullptr;
    for (QWidget *row : card(id)->findChildren<QWidget *>(QStringLiteral("prepLine")))
        if (row->isVisible() && row->property("lineId").toLongLong() == burgers)
            line = row;
    ASSERT_NE(line, nullptr);
    click(line);
    EXPECT_TRUE(waitFor([&] {
        return boolOf(member(arrayOf(member(stored(id)->json, "items"))[0], "is_prepared")).value_or(false);
    }, 5000));

    // Ready: the whole order (no zone on this device) goes to status 4 and leaves the kitchen.
    QWidget *ready = nullptr;
    ASSERT_TRUE(waitFor([&] { return card(id) && (ready = control(card(id), QString::fromUtf16(u"Prête"))) != nullptr; }));
    click(ready);
    EXPECT_TRUE(waitFor([&] { return card(id) == nullptr; }, 5000)) << "the ready order stayed on the grid";
    EXPECT_EQ(sandbox::statusOf(*stored(id)), 4);

    // This device prepares the bar (the zones card's choice): the next list shows only its lines.
    QSettings().setValue(QStringLiteral("p4v_preparation_zone_1"), 3);
    const auto next = sandbox.injectOrder(
        json::parse(R"({"entreprise":1,"channel":"counter","items":[{"article_id":6}]})").as_object(), &error);
    ASSERT_TRUE(next) << error.toStdString();
    EXPECT_TRUE(waitFor([&] { return card(1001) && lines(card(1001)) == QList<qint64>{100102}; }, 5000));
    // A salad for the cold kitchen and an Uber order without drinks are none of the bar's business.
    EXPECT_EQ(card(next->at("id").to_number<qint64>()), nullptr);
    EXPECT_EQ(card(1006), nullptr);
    saveScreenshot(view.get(), QStringLiteral("e2e_kitchen_bar_zone"));
}

TEST_F(KitchenEndToEnd, TheBusinessSettingsZonesCardChoosesWhatTheKitchenShows)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openFromMenu(QStringLiteral("Paramètres"), QStringLiteral("Entreprise"));
    ASSERT_TRUE(waitForShown("PreparationZonesSettings", 8000)) << "no zones card in the business settings";
    QWidget *zones = shown("PreparationZonesSettings");
    QWidget *field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = control(zones, QStringLiteral("Zone de cet appareil"))) != nullptr; }, 5000));
    click(field);
    QWidget *bar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bar = control(view.get(), QStringLiteral("Bar"))) != nullptr; }));
    click(bar);
    ASSERT_TRUE(waitFor([&] { return QSettings().value(QStringLiteral("p4v_preparation_zone_1")).toInt() == 3; }));

    openFromMenu(QStringLiteral("Cuisine"), QString::fromUtf16(u"Préparation"));
    ASSERT_TRUE(waitForShown("PreparationTab"));
    EXPECT_TRUE(waitFor([&] { return card(1001) && lines(card(1001)) == QList<qint64>{100102}; }, 5000));
    EXPECT_EQ(card(1006), nullptr);
}

} // namespace p4v::test
