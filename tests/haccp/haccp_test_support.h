/*
 * Builds the surroundings of a screen test in a fixed order: process-wide state first, then the
 * server routes, then the client pointed at that server. A test then calls makeShell() for a full
 * shell or show() for a single widget, and drives it through topDialog(), photograph() and
 * noticeText(), which look at what is on screen now. TearDown destroys the widgets before it
 * resets the shared state they use. Icons, theme, settings and secure storage are global to the
 * process, so a test that skips the base SetUp or TearDown would affect the next one.
 */
#pragma once
// What the HACCP screen tests share: a fake server answering the back office's priming page and
// the hygiene routes, a signed-in client of it, a themed window, and a home shell on that client
// whose dashboard loads are counted.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <boost/json.hpp>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/theme.h"
#include "desktop/desktop_photo_dialog.h"
#include "engine/plugins.h"
#include "haccp/hygiene_photo_field.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "shell/quiet_data_source.h"
#include "shell/recording_navigator.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

inline const QString kTemperaturesListPath = QStringLiteral("/shared_hygiene/ajax/ajax_hygiene_temperatures_list.php");

// The fields of an urlencoded form body, in order.
inline QList<std::pair<QString, QString>> formFields(const QByteArray &body)
{
    QList<std::pair<QString, QString>> fields;
    // A copy of each part, since the plus signs are replaced in place.
    for (QByteArray part : body.split('&')) {
        if (part.isEmpty())
            continue;
        // Must come before percent-decoding: a real plus arrives as %2B and would otherwise be
        // turned into a space as well.
        part.replace('+', ' ');
        // Only the first equals sign splits, so "a=b=c" gives "a" and "b=c". A part without one is
        // a key with an empty value.
        const qsizetype equals = part.indexOf('=');
        const QByteArray key = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        // Decoded only after the splitting, so an encoded & or = inside a value cannot be taken
        // for a separator.
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)), QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

inline QByteArray json(const boost::json::value &value)
{
    return QByteArray::fromStdString(boost::json::serialize(value));
}

// Bad JSON and JSON that is not an object both give an empty object. A later at() on a missing key
// then throws, which fails the test.
inline boost::json::object jsonObject(const QByteArray &bytes)
{
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(bytes.toStdString(), error);
    return error || !value.is_object() ? boost::json::object() : value.as_object();
}

// One reading as the server lists it.
inline boost::json::object readingJson(int id, const char *checkpoint, const char *temperature, const char *status,
                                       bool hasPhoto = false)
{
    return {{"id", id},
            {"has_photo", hasPhoto},
            {"checkpoint", checkpoint},
            {"temperature_display", temperature},
            {"target_label", "0,0 °C à 4,0 °C"},
            {"operator_raw", "Inès Garnier"},
            {"operator_short", "Inès G."},
            {"observed_at", "03/05/2024 08:05"},
            {"status", status}};
}

inline QByteArray temperaturesReply(const boost::json::array &items)
{
    return json(boost::json::object{{"ok", true},
                                    {"period", {{"start_ymd", "2024-05-03"}, {"end_ymd", "2024-05-03"}}},
                                    {"items", items}});
}

// Base of the HACCP screen tests. A derived SetUp must call this one before it adds routes or
// makes a shell, because the client and the session exist only afterwards.
class HaccpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vThemeController().setBrightness(P4VBrightness::light);
        // Settings outlive a single test, so a stored lock preference is removed before a shell
        // can read it.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        // The storage is a global pointer to a member of this fixture; TearDown clears it before
        // the member dies.
        P4VMobileSessionStorage::setSecureStorage(&store);
        // The back office: its page opens the web session; its AJAX route is missing here, so
        // the client takes the hygiene route.
        server.on("GET", "/ticket_x_print_view.php", [](const RecordedRequest &) {
            return FakeResponse::text("<html></html>");
        });
        server.onJson("*", "/admin/ajax.php", R"({"ok":false,"message":"Not found"})", 404);
        // Event requests are parked and left without an answer, so no event reaches the shell in
        // the middle of a test.
        server.onDeferred("GET", "/orders_events.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) {
            held << r;
        });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        P4VApiLimits limits;
        // Short limits, so a request that gets no answer fails after about two seconds instead of
        // holding up the test.
        limits.connect = std::chrono::milliseconds(2000);
        limits.request = std::chrono::milliseconds(2000);
        client->setLimits(limits);
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(4);
        // The session repeats the token and the entreprise number given to the client just above;
        // the shell receives both objects, so they have to agree.
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
        // The registry and the navigator keep plain pointers to members here, so the fixture must
        // outlive the shell that uses them.
        registry.camera = &camera;
        registry.fileSelector = &files;
        navigator.pluginRegistry = &registry;
    }

    void TearDown() override
    {
        // Widgets go first, while the navigator, the client and the secure storage they were built
        // on are still there.
        shell.reset();
        window.reset();
        p4vDismissNotice();
        HomeShell::clearRegistry();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        p4vThemeController().setBrightness(P4VBrightness::light);
        // Objects released with deleteLater() wait for an event loop that no longer runs here.
        // They are deleted now, before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A themed window holding the widget (the page fills it).
    QWidget *show(QWidget *content, QSize logical = QSize(1100, 720))
    {
        // A second call destroys the earlier window together with its content.
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        window->setPalette(p4vTheme().palette());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the parent of the content, which is deleted with it; the
        // caller must not delete it too.
        layout->addWidget(content);
        window->resize(p4vScaledSize(logical.width(), logical.height()));
        window->show();
        // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return content;
    }

    // A signed-in shell on the client, shown; its dashboard loads are counted.
    HomeShell *makeShell()
    {
        HomeShell::Options options;
        // Starts from the quiet source and replaces only the dashboard load, so that is the one
        // load a test can count and steer.
        P4VShellDataSource source = p4vQuietShellDataSource();
        source.fetchDashboard = [this](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
            ++dashboardLoads;
            // A copy: co_return of a member would move from it.
            P4VDashboardResult reply = dashboardReply;
            co_return reply;
        };
        options.dataSource = source;
        // No animation time, so frames need not be waited for.
        options.limits.frameAnimation = std::chrono::milliseconds(0);
        shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                            std::move(options));
        shell->resize(p4vScaledSize(1100, 760));
        shell->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        // The lock state is restored some time after the shell is shown; the shell is handed over
        // only after that or after three seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        return shell.get();
    }

    // The content of the topmost dialog route over the window, cast.
    template <class T> T *topDialog(QWidget *window) const
    {
        // The last route is the topmost. The result is null both when no dialog is open and when
        // the top one is of another type, so callers can poll it until the expected dialog comes.
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(window);
        return routes.isEmpty() ? nullptr : qobject_cast<T *>(routes.last()->content());
    }

    // Takes a photo of those bytes through the field, with the fake camera; the camera dialog
    // opens over window.
    void photograph(HygienePhotoField *field, QWidget *over, const QString &path, const QByteArray &bytes)
    {
        // The bytes go to a real file because the fake camera hands out a path, not data. The file
        // must be closed before the capture so that all of it is on disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        camera.pictureFile = path;
        ASSERT_NE(field, nullptr);
        // A compact field is clicked on its tap target, any other on its button. The casts give
        // both branches one pointer type.
        click(field->compact() ? static_cast<QWidget *>(field->tapTarget()) : static_cast<QWidget *>(field->button()));
        DesktopPhotoDialog *dialog = nullptr;
        // A dialog alone is not enough: capture is clicked only once the preview has a size.
        ASSERT_TRUE(waitFor([&] {
            dialog = topDialog<DesktopPhotoDialog>(over);
            return dialog && dialog->previewSize().has_value();
        }));
        click(dialog->captureButton());
        ASSERT_TRUE(waitFor([&] { return field->hasPhoto(); }));
    }

    // Gives an empty text when no notice is up, so a wait can begin before the notice appears.
    QString noticeText() const
    {
        P4VNotice *notice = p4vCurrentNotice();
        return notice ? notice->message() : QString();
    }

    // Members are destroyed in reverse order, so the server, declared first, outlasts the client
    // and the parked responders.
    FakeServer server;
    FakeSecureStorage store;
    FakeCamera camera;
    FakeFileSelector files;
    engine::PluginRegistry registry;
    RecordingNavigator navigator;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<HomeShell> shell;
    QList<std::shared_ptr<Responder>> held;
    // Includes the loads the shell starts by itself, so tests compare with a value taken just
    // before the action.
    int dashboardLoads = 0;
    // What the shell's dashboard loads answer.
    P4VDashboardResult dashboardReply;
};

} // namespace p4v::test
