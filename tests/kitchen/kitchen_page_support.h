/*
 * The JSON given to makePage is used twice: parsed, it becomes the page's orders, and kept by id,
 * it is what the fake server's /order.php answers when the page loads details. SetUp prepares the
 * client, the sound handler and that route first; makePage then ties the page's host callbacks to
 * fixture fields, which tests read to see what happened or set to make a call fail. Those
 * callbacks capture the fixture, so the page has to be gone before the fields are.
 */
#pragma once
// A preparation page on a client of the fake server, with a recording "platevora/audio" host,
// a fake URL launcher, a fake photo source and a test clock.

#include <memory>

#include <gtest/gtest.h>
#include <QSettings>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "core/theme.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "kitchen/kitchen_sounds.h"
#include "kitchen/prep_card.h"
#include "kitchen/preparation_tab.h"
#include "kitchen_test_support.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

// The moment every kitchen page test starts from.
inline const QDateTime kKitchenNow(QDate(2024, 5, 14), QTime(12, 0, 0));

// An order of the kitchen: sent minutesAgo before kKitchenNow, two lines (ids id*10+1, id*10+2).
inline QByteArray kitchenOrderJson(int id, int status, const char *type, int minutesAgo, const char *extra = "")
{
    // Text without a zone: 31 minutes ago gives "2024-05-14 11:29:00".
    const QString sent = kKitchenNow.addSecs(-60 * minutesAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // extra lands after the items array, so it must be empty or start with a comma; it may repeat
    // a key such as "items" or "mode" to replace the value given here. It is filled in last so
    // that a percent sign and digit inside it is not taken for a placeholder.
    return QStringLiteral(R"({"id":%1,"uuid":"uuid-%1","reference":"R%1","reference_display":"#%1","status_code":%2,)"
                          R"("status_preparation":1,"type":"%3","mode":"sp","payment_status":1,"amount":21.5,)"
                          R"("customer":"Zoé Marin","date_envoi":"%4","created_at":"%4",)"
                          R"("items":[{"product_id":%5,"name":"Burger Smash","quantity":2},)"
                          R"({"product_id":%6,"name":"Coca-Cola","quantity":1}]%7})")
        .arg(id)
        .arg(status)
        .arg(QString::fromLatin1(type), sent)
        .arg(id * 10 + 1)
        .arg(id * 10 + 2)
        .arg(QString::fromUtf8(extra))
        .toUtf8();
}

inline QByteArray orderReply(const QByteArray &order)
{
    // The order is joined in as text, so an empty one would give invalid JSON; the details route
    // tests for that and answers 404 instead.
    return QByteArray(R"({"ok":true,"order":)") + order + "}";
}

class KitchenPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(4);
        audioHost = std::make_unique<p4v::engine::MethodChannel>(&messenger, QString::fromLatin1(kP4VAudioChannel));
        // Listens on the messenger that makePage hands to the page, so the page's sound calls end
        // here.
        audioHost->setMethodCallHandler([this](const p4v::engine::MethodCall &call,
                                               std::shared_ptr<p4v::engine::MethodResultSink> result) {
            // Recorded before the outcome is chosen, so a sound that fails is counted too.
            sounds << QString::fromStdString(call.method);
            if (audioFails)
                result->error("audio_playback_failed", "le lecteur ne démarre pas");
            else
                result->success();
        });
        // The alert is shared by the whole process. Without putting it back in TearDown, later
        // tests would call a closure on a dead fixture.
        previousAlert = p4vSystemAlertSound();
        p4vSystemAlertSound() = [this] { ++beeps; };
        // Details answer what the list held unless a test says otherwise.
        server.on("GET", "/order.php", [this](const RecordedRequest &request) {
            // A missing or unreadable id reads as 0, which sends the lookup to the uuid:
            // "uuid-102" gives 102. With neither, key 0 finds nothing unless a test stored it.
            const int id = request.query.queryItemValue(QStringLiteral("id")).toInt();
            const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
            const int fromUuid = uuid.startsWith(QLatin1String("uuid-")) ? uuid.mid(5).toInt() : 0;
            const QByteArray order = details.value(id ? id : fromUuid);
            return order.isEmpty() ? FakeResponse::json(R"({"ok":false,"message":"Commande introuvable."})", 404)
                                   : FakeResponse::json(orderReply(order));
        });
    }
    void TearDown() override
    {
        // Goes first, while all that its callbacks use is alive. A test that deletes the page
        // itself must set the pointer to null.
        delete page;
        p4vSystemAlertSound() = previousAlert;
        p4vDismissNotice();
    }

    // The page of these orders (their JSON also answers the details), shown in a window.
    PreparationTab *makePage(const QList<QByteArray> &orders, PreparationTabInputs inputs = {},
                             QSize window = QSize(1500, 900))
    {
        for (const QByteArray &json : orders) {
            const Order order = orderFrom(json.toStdString());
            // Keyed by id: for two orders with the same id, details keep the later JSON while both
            // are listed.
            details.insert(int(order.id), json);
            inputs.orders << order;
        }
        PreparationTabHost host;
        host.client = client;
        host.onOrderUpdated = [this](const Order &order) { updated << order; };
        host.onOrderRemoved = [this](std::int64_t id) { removed << id; };
        host.pickPhoto = [this](QWidget *, P4VImageSource source, int, std::optional<double>)
            -> QCoro::Task<std::optional<QString>> {
            sources << source;
            // Only the camera fails; the gallery still returns pickedPhoto. The exception reaches
            // the page when it awaits the task.
            if (source == P4VImageSource::camera && cameraFails)
                throw p4v::engine::CameraException(QStringLiteral("camera unavailable"));
            co_return pickedPhoto;
        };
        host.urlLauncher = &launcher;
        host.audio = &messenger;
        // Read at each call, so a test moves the page's time by changing the field.
        host.now = [this] { return now; };
        page = new PreparationTab(std::move(host), std::move(inputs));
        page->resize(window);
        page->show();
        // ASSERT would not compile here, because the function returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        return page;
    }

    PrepCard *cardOf(std::int64_t orderId) const
    {
        for (PrepCard *card : page->cards()) {
            if (card->model().order.id == orderId)
                return card;
        }
        return nullptr;
    }
    // The visible control of a kind on an order's card.
    QWidget *control(std::int64_t orderId, kitchen::PrepControlKind kind) const
    {
        PrepCard *card = cardOf(orderId);
        if (!card)
            return nullptr;
        for (QWidget *widget : card->findChildren<QWidget *>()) {
            // The validity test matters: a widget without the property would read as 0 and could
            // match the kind numbered 0.
            const QVariant value = widget->property("controlKind");
            if (value.isValid() && value.toInt() == int(kind) && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    QString noticeText() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }
    // Lets the page finish the details loads of its sync.
    void settle() { waitFor([&] { return !page->syncRunning(); }, 3000); }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    p4v::engine::LocalMessenger messenger;
    // Declared after the messenger it points to, so it is destroyed before it.
    std::unique_ptr<p4v::engine::MethodChannel> audioHost;
    QStringList sounds;
    bool audioFails = false;
    int beeps = 0;
    std::function<void()> previousAlert;
    FakeUrlLauncher launcher;
    QList<P4VImageSource> sources;
    bool cameraFails = false;
    std::optional<QString> pickedPhoto;
    QDateTime now = kKitchenNow;
    QHash<int, QByteArray> details;
    QList<Order> updated;
    QList<std::int64_t> removed;
    PreparationTab *page = nullptr;
};

} // namespace p4v::test
