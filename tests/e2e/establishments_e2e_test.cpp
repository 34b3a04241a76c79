// The multi-establishment page end to end: the administrator of both sandbox establishments
// opens page 35, an order comes into the second establishment and its figures change on their
// own, then a tap on its card moves the program there.
#include <QTest>

#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

class EstablishmentsEndToEnd : public EndToEndTest {
protected:
    QWidget *cardOf(int id) const
    {
        QWidget *page = shown("MultiRestaurantTab");
        for (QWidget *card : visible(page, "EstablishmentSummaryCard")) {
            if (card->property("establishmentId").toInt() == id)
                return card;
        }
        return nullptr;
    }
    // The first figure of the card (the day's orders).
    QString ordersFigure(int id) const
    {
        QWidget *card = cardOf(id);
        if (!card)
            return {};
        const QList<QWidget *> values = visible(card, "P4VFittedText");
        return values.isEmpty() ? QString() : values.first()->property("text").toString();
    }
};

TEST_F(EstablishmentsEndToEnd, ThePageFollowsBothEstablishmentsLiveAndSwitches)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    // Two ready establishments: the shell may open on the overview itself, else through its menu.
    if (!waitFor([&] { return shown("MultiRestaurantTab") != nullptr; }, 3000)) {
        QWidget *entry = nullptr;
        ASSERT_TRUE(waitFor([&] { return (entry = control(shown("HomeShell"), QStringLiteral("Multi-restaurants"))) != nullptr; }));
        click(entry);
    }
    ASSERT_TRUE(waitForShown("MultiRestaurantTab"));
    ASSERT_TRUE(waitFor([&] { return cardOf(1) && cardOf(2); }, 5000));
    // One change stream per establishment.
    ASSERT_TRUE(waitFor([&] { return sandbox.events().listenerCount(2) > 0; }, 5000));
    const QString before = ordersFigure(2);
    ASSERT_FALSE(before.isEmpty());

    QString error;
    const auto injected = sandbox.injectOrder(
        boost::json::parse(R"({"entreprise":2,"channel":"web","items":[{"article_id":21,"quantity":2}]})").as_object(), &error);
    ASSERT_TRUE(injected) << error.toStdString();
    EXPECT_TRUE(waitFor([&] { return ordersFigure(2) == QString::number(before.toInt() + 1); }, 5000))
        << "the figure stayed at " << before.toStdString();

    click(cardOf(2));
    ASSERT_TRUE(waitFor([&] {
        const auto *session = sandbox.restaurant().session(sessionToken(store.values.value(QString::fromLatin1(kStoredSessionKey))));
        return session && session->entreprise == 2;
    }, 8000)) << "the program did not move to the second establishment";
    EXPECT_TRUE(waitForShown("HomeShell"));
}

} // namespace
} // namespace p4v::test
