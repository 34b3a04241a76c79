// The delivery list's main road with the real application library against the in-process
// sandbox: the driver opens "Livraison", takes the prepared delivery in charge, photographs it with
// the camera and marks it delivered, which takes it off the list; meanwhile this computer's
// position reaches the sandbox for every delivery on its way.
#include <QImage>
#include <QTemporaryDir>

#include "e2e/e2e_fixture.h"
#include "sandbox/delivery_board.h"

namespace p4v::test {
namespace {

using sandbox::arrayOf;
using sandbox::intOf;
using sandbox::member;
using sandbox::textOf;

class DeliveryListEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(0x2D, 0xC7, 0x02));
        camera.pictureFile = folder.filePath(QStringLiteral("livraison.jpg"));
        ASSERT_TRUE(picture.save(camera.pictureFile, "JPG"));
        plugins.camera = &camera;
        plugins.fileSelector = &files;
        plugins.geolocation = &geolocation;
        plugins.urlLauncher = &launcher;
        geolocation.position = engine::GeoPosition{48.8601, 2.3745, 8, 120, 4};
    }

    QWidget *card(qint64 orderId) const
    {
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            if (qstrcmp(widget->metaObject()->className(), "DeliveryCard") == 0 && widget->isVisible()
                && widget->property("orderId").toLongLong() == orderId)
                return widget;
        }
        return nullptr;
    }
    const sandbox::StoredOrder *stored(qint64 id) { return sandbox.restaurant().orderAnywhere(int(id)); }
    int statusOf(qint64 id) { return int(intOf(member(stored(id)->json, "status_code")).value_or(-1)); }
    // The orders the sandbox received positions for from this program.
    QList<qint64> reportedOrders()
    {
        QList<qint64> ids;
        for (const sandbox::DeliveryPosition &position : board()->positions(1))
            if (position.source == QLatin1String("mobile") && !ids.contains(position.orderId))
                ids << position.orderId;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    sandbox::DeliveryBoard *board() { return sandbox.findChild<sandbox::DeliveryBoard *>(); }

    QTemporaryDir folder;
    FakeCamera camera;
    FakeFileSelector files;
    FakeGeolocation geolocation;
    FakeUrlLauncher launcher;
};

} // namespace

TEST_F(DeliveryListEndToEnd, ADeliveryIsTakenInChargePhotographedAndDelivered)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *shell = shown("HomeShell");
    openMenuEntry(shell, QStringLiteral("Cuisine"), QStringLiteral("Livraison"));
    ASSERT_TRUE(waitForShown("DeliveryTab"));
    if (QWidget *scrim = shown("P4VSidebarScrim"))
        click(scrim);

    // The restaurant's deliveries prepared or on their way: #31 and #W1017 on the road, #W1015 waiting.
    ASSERT_TRUE(waitFor([&] { return card(1010) && card(1015) && card(1017); }, 5000));
    // Positions go out for the two on the road.
    ASSERT_NE(board(), nullptr);
    EXPECT_TRUE(waitFor([&] { return reportedOrders() == QList<qint64>{1010, 1017}; }, 5000));

    ASSERT_TRUE(waitFor([&] { return control(card(1015), QStringLiteral("Prendre en charge")) != nullptr; }));
    click(control(card(1015), QStringLiteral("Prendre en charge")));
    ASSERT_TRUE(waitFor([&] { return statusOf(1015) == 6; }, 5000));
    // Cards rebuild as answers come in: each control is found again right before its tap.
    const auto photoButton = [&] { return card(1015) ? control(card(1015), QStringLiteral("Photo")) : nullptr; };
    ASSERT_TRUE(waitFor([&] { return photoButton() != nullptr; }, 5000)) << "the card switches to its road buttons";
    EXPECT_TRUE(waitFor([&] { return reportedOrders().contains(1015); }, 5000)) << "tracked once on its way";

    // The photo through the camera dialog.
    ASSERT_TRUE(waitFor([&] { return photoButton() != nullptr; }));
    click(photoButton());
    ASSERT_TRUE(waitFor([&] { return control(view.get(), QStringLiteral("Prendre la photo")) != nullptr; }, 5000));
    ASSERT_TRUE(waitFor([&] { return !camera.started.isEmpty(); }));
    QTest::qWait(100); // the first frame
    click(control(view.get(), QStringLiteral("Prendre la photo")));
    ASSERT_TRUE(waitFor([&] { return sandbox::boolOf(member(stored(1015)->json, "has_delivery_photo")).value_or(false); }, 5000));
    EXPECT_EQ(textOf(member(stored(1015)->json, "photo_delivery_url")), QStringLiteral("/shared_restaurants/delivery-photos/1015.jpg"));
    EXPECT_FALSE(stored(1015)->deliveryPhoto.isEmpty());
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QString::fromUtf16(u"Photo de livraison enregistrée.")); }, 3000));
    QTest::qWait(300);
    saveScreenshot(view.get(), QStringLiteral("e2e_delivery_list"));

    // Delivered: it leaves the list.
    const auto deliveredButton = [&] { return card(1015) ? control(card(1015), QString::fromUtf16(u"Livrée")) : nullptr; };
    ASSERT_TRUE(waitFor([&] { return deliveredButton() != nullptr; }));
    click(deliveredButton());
    ASSERT_TRUE(waitFor([&] { return statusOf(1015) == 5; }, 5000));
    EXPECT_TRUE(waitFor([&] { return card(1015) == nullptr; }, 5000));
    EXPECT_TRUE(card(1010) && card(1017));
}

} // namespace p4v::test
