#pragma once
// What the settings tests share: a client on the fake server, a business-settings server that
// records each section it is sent and answers as the real one does, and helpers that find and
// drive the page's cards, fields, choice fields and check rows.

#include <memory>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "core/dialogs.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/settings_business_tab.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace p4v::test {

namespace json = boost::json;

inline json::object parseObject(const QByteArray &bytes)
{
    boost::system::error_code error;
    json::value value = json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
    return !error && value.is_object() ? value.as_object() : json::object();
}

inline QStringList keysOf(const json::object &object)
{
    QStringList keys;
    for (const auto &item : object)
        keys << QString::fromUtf8(item.key().data(), qsizetype(item.key().size()));
    return keys;
}

inline QString textAt(const json::object &object, std::string_view key)
{
    const json::value *value = object.if_contains(key);
    return value && value->is_string() ? QString::fromStdString(std::string(value->as_string())) : QString();
}

// The business settings of the fake server: what business_get answers, and each section sent.
struct BusinessServer {
    json::object business;
    bool admin = true;
    QByteArray pointageState = R"({"mode":"qr","can_manage_device":true,"device_authorized":false})";
    // Answers of the next saves, in order (an empty list: echo the business with a message).
    QList<FakeResponse> saveAnswers;
    bool holdSaves = false;
    QList<std::shared_ptr<Responder>> heldSaves;

    struct Sent {
        QString section;
        json::object data;
    };
    QList<Sent> sent;

    QByteArray answer(const char *message = nullptr) const
    {
        json::object out;
        out["ok"] = true;
        out["business"] = business;
        out["is_admin"] = admin;
        if (message)
            out["message"] = message;
        return QByteArray::fromStdString(json::serialize(out));
    }

    // Other actions posted to "/settings.php" (the printer directory), when set.
    std::function<void(const RecordedRequest &, const json::object &body, std::shared_ptr<Responder>)> otherPost;

    void serve(FakeServer &server)
    {
        server.on("GET", "/settings.php", [this](const RecordedRequest &) { return FakeResponse::json(answer()); });
        server.onDeferred("POST", "/settings.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            const json::object body = parseObject(request.body);
            if (otherPost && textAt(body, "action") != QLatin1String("business_save"))
                return otherPost(request, body, responder);
            Sent record{textAt(body, "section"), {}};
            if (const json::value *data = body.if_contains("data"); data && data->is_object())
                record.data = data->as_object();
            sent.append(record);
            if (holdSaves) {
                heldSaves.append(responder);
                return;
            }
            responder->respond(nextSaveAnswer());
        });
        server.on("POST", "/pointage_qr.php", [this](const RecordedRequest &) { return FakeResponse::json(pointageState); });
    }

    FakeResponse nextSaveAnswer()
    {
        if (!saveAnswers.isEmpty())
            return saveAnswers.takeFirst();
        return FakeResponse::json(answer());
    }

    void releaseSaves()
    {
        for (const auto &responder : std::exchange(heldSaves, {}))
            responder->respond(nextSaveAnswer());
    }
};

// A full business answer, as the server gives it.
inline json::object sampleBusiness()
{
    return json::parse(R"({
        "nom": "Maison Lumière", "denomination_juridique": "Maison Lumière SAS",
        "contact_email": "contact@lumiere.test", "contact_phone": "0142000011", "siret": "81234567800012",
        "tva": "FR12812345678", "adresse": "12 rue de la Roquette", "zip": "75011", "city": "Paris",
        "haccp_temp_debut_service": "10:30", "haccp_temp_milieu_service": "14:00", "haccp_temp_fin_service": "22:30",
        "haccp_huile_changement": "7d", "print_on_preparation": 1, "preparation_ticket_type": "preparation",
        "dbt_service": "05:00", "duree_preparation_normal": 400, "duree_preparation_retard": 600,
        "reference_mode": "sequence", "reference_table_priority": true, "affichage_rayon_produit": "image",
        "checkout_ask_covers": true, "checkout_ask_table": false, "checkout_ask_customer": "1",
        "release_table_after_payment": 0, "checkout_scan_orders": false, "checkout_scan_prefix": "BORNE",
        "rentabilite": 1234.56, "verouillage": "30m", "ouverture": 1, "cloture": "0",
        "delivery_address": "12 rue de la Roquette, 75011 Paris", "delivery_prep_average": 20,
        "delivery_zones": [{"label": " Bastille ", "eta": 10, "km_from": 0, "km_to": 2.5, "fee": 1.9},
                           {"label": "Est", "eta": "18", "km_from": "2.5", "km_to": 5, "fee": 3.5}],
        "ticket_z_whatsapp_phone": "+33612345678", "ticket_z_whatsapp_configured": false
    })").as_object();
}

// A signed-in client on the fake server, the light theme and the icons.
class SettingsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4v::test::activateApplication();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vThemeController().setBrightness(P4VBrightness::light);
        P4VMobileSessionStorage::setSecureStorage(&store);
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
    }
    void TearDown() override
    {
        p4vDismissNotice();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
    }

    FakeServer server;
    FakeSecureStorage store;
    FakeFileSelector files;
    std::shared_ptr<P4VMobileApiClient> client;
};

class SettingsTest : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        SettingsBusinessTab::clearCards();
        businessServer.business = sampleBusiness();
        businessServer.serve(server);
    }
    void TearDown() override
    {
        SettingsBusinessTab::clearCards();
        SettingsClientTest::TearDown();
    }

    std::unique_ptr<SettingsBusinessTab> makeTab(SettingsBusinessTabArguments arguments = {})
    {
        if (!arguments.onSaved)
            arguments.onSaved = [this] { ++savedCalls; };
        if (!arguments.fileSelector)
            arguments.fileSelector = &files;
        auto tab = std::make_unique<SettingsBusinessTab>(client, std::move(arguments));
        tab->resize(1280, 900);
        tab->show();
        return tab;
    }
    // A tab whose first load has been applied.
    std::unique_ptr<SettingsBusinessTab> loadedTab(SettingsBusinessTabArguments arguments = {})
    {
        auto tab = makeTab(std::move(arguments));
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); })) << "the settings did not load";
        return tab;
    }

    BusinessServer businessServer;
    int savedCalls = 0;
};

// ---- finding and driving the page's controls ---------------------------------------------------

// The line edit of the field with that label under root (the visible one first).
inline QLineEdit *fieldEdit(QWidget *root, const QString &label)
{
    QLineEdit *found = nullptr;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == label) {
            if (edit->isVisible())
                return edit;
            found = found ? found : edit;
        }
    }
    return found;
}

// Types as a person does: the field is cleared first, then each key.
inline void retype(QLineEdit *edit, const QString &text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Key by key; characters beyond ASCII come as key events carrying their text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(edit, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline SettingsSelect *selectNamed(QWidget *root, const QString &label)
{
    for (SettingsSelect *select : root->findChildren<SettingsSelect *>()) {
        if (select->label()->text() == label)
            return select;
    }
    return nullptr;
}

inline SettingsPrintCheck *checkNamed(QWidget *root, const QString &label)
{
    for (SettingsPrintCheck *check : root->findChildren<SettingsPrintCheck *>()) {
        if (check->label() == label)
            return check;
    }
    return nullptr;
}

// The topmost dialog route of the widget's window, nullptr when none is open.
inline P4VDialogRoute *topRoute(QWidget *widget)
{
    const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(widget->window());
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (!(*it)->isClosing())
            return *it;
    }
    return nullptr;
}

// Opens the choice field's picker with a tap and taps the option with that label; true once the
// field shows it (the page stored the choice).
inline bool choose(SettingsSelect *select, const QString &label)
{
    if (!select)
        return false;
    click(select->box());
    P4VDialogRoute *route = nullptr;
    if (!waitFor([&] { return (route = topRoute(select)) != nullptr; }, 2000))
        return false;
    for (QWidget *row : route->content()->findChildren<QWidget *>()) {
        if (row->accessibleName() == label && row->focusPolicy() == Qt::StrongFocus) {
            QPointer<SettingsSelect> field(select);
            click(row);
            return waitFor([&] { return !field || field->shownText() == label; }, 2000) && field;
        }
    }
    route->dismissFromBarrier();
    return false;
}

// The "Enregistrer" button of the card with that title.
inline SettingsSaveButton *saveOf(SettingsBusinessTab &tab, const QString &cardTitle)
{
    QWidget *card = tab.card(cardTitle);
    if (!card)
        return nullptr;
    for (SettingsSaveButton *button : card->findChildren<SettingsSaveButton *>()) {
        if (button->label() == QLatin1String("Enregistrer"))
            return button;
    }
    return nullptr;
}

inline QString noticeText()
{
    P4VNotice *notice = p4vCurrentNotice();
    return notice ? notice->message() : QString();
}

} // namespace p4v::test
