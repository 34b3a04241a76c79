#pragma once
// The real application library, loaded as the host program loads it, drawing offscreen into a
// top-level view and talking to the sandbox server started in this process. The app keeps its
// own copies of our statics, so the test observes it only through Qt: the widget tree, class
// names and read-only properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <boost/json.hpp>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include "engine/app_entry.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/plugins.h"
#include "sandbox/sandbox_server.h"
#include "support/fake_plugins.h"
#include "support/widget_helpers.h"

namespace p4v::test {

inline constexpr const char *kDemoPassword = "platevora-demo";
inline constexpr const char *kAdminEmail = "admin@maison-lumiere.test";
// The public half of the sandbox's update signing key.
inline constexpr const char *kSandboxUpdateKey = "wP6u9WWWY78hANJGgtAumFjQOXAfcsrHaNogPXVAka0=";
// Where the session store keeps the signed-in session (the app's storage key).
inline constexpr const char *kStoredSessionKey = "p4v_mobile_cached_session_v1";

// The token of a stored session's JSON; empty when there is none.
inline QByteArray sessionToken(const QString &sessionJson)
{
    boost::system::error_code error;
    const boost::json::value value = boost::json::parse(sessionJson.toStdString(), error);
    if (error || !value.is_object())
        return {};
    const boost::json::value *token = value.as_object().if_contains("token");
    return token && token->is_string() ? QByteArray(token->as_string().data(), qsizetype(token->as_string().size()))
                                       : QByteArray();
}

// The entry of data/app.so. Loaded once and never unloaded: widgets of finished tests may still
// have queued deletions, and the library's statics live until the process ends.
inline engine::AppEntryFunction appEntry(QString *error = nullptr)
{
    static QLibrary *library = nullptr;
    static engine::AppEntryFunction entry = nullptr;
    if (!library) {
        library = new QLibrary(QStringLiteral(P4V_BUILD_DIR "/data/app.so"));
        entry = reinterpret_cast<engine::AppEntryFunction>(library->resolve(engine::kAppEntrySymbol));
    }
    if (!entry && error)
        *error = library->errorString();
    return entry;
}

// A visible label under root showing exactly text (notices and cards draw their texts in labels).
inline bool labelShown(QWidget *root, const QString &text)
{
    if (!root)
        return false;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(sandbox::SandboxServer::defaultDataDir(), &error)) << error.toStdString();
        ASSERT_TRUE(sandbox.listen(0, &error)) << error.toStdString();
        // P4V_E2E_LOG=1 prints the sandbox's request log (paths only, never queries: they may hold a token).
        if (qEnvironmentVariableIsSet("P4V_E2E_LOG"))
            QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                             [](const QByteArray &method, const QString &path, int status) {
                                 std::fprintf(stderr, "%s %s -> %d\n", method.constData(), qPrintable(path), status);
                             });
    }

    void TearDown() override
    {
        closeApp();
        sandbox.close();
        QSettings().clear();
    }

    // Starts the app in a fresh view, as the host program does at launch, pointed at the sandbox.
    bool startApp() { return startApp(sandbox.apiBaseUrl()); }
    // The same with --api-base-url naming that server.
    bool startApp(const QUrl &apiBaseUrl)
    {
        closeApp();
        QString error;
        const engine::AppEntryFunction entry = appEntry(&error);
        if (!entry) {
            ADD_FAILURE() << "app.so: " << error.toStdString();
            return false;
        }
        view = std::make_unique<QWidget>();
        view->resize(1280, 800);
        plugins.secureStorage = secureStorage ? secureStorage : &store;
        engine::AppStartContext context;
        context.messenger = &messenger;
        context.plugins = &plugins;
        // The update checker reads the feed of the server in use, never the vendor's.
        QUrl feed = apiBaseUrl;
        feed.setPath(QStringLiteral("/downloads/desktop/windows-v2.xml"));
        feed.setQuery(QString());
        context.arguments = QStringList{QStringLiteral("--api-base-url=") + apiBaseUrl.toString(),
                                        QStringLiteral("--update-feed-url=") + feed.toString(),
                                        QStringLiteral("--update-public-key=") + QLatin1String(kSandboxUpdateKey)}
            + extraArguments;
        context.view = view.get();
        context.assetsPath = QStringLiteral(P4V_BUILD_DIR "/data/app_assets");
        if (!entry(&context)) {
            ADD_FAILURE() << "the app refused to start";
            return false;
        }
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    // Closes the app as the window's closing does: the view and everything in it go.
    void closeApp()
    {
        if (!view)
            return;
        view.reset();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The first visible widget of that class (by its meta-object name) in the view.
    QWidget *shown(const char *className) const
    {
        if (!view)
            return nullptr;
        const QList<QWidget *> all = view->findChildren<QWidget *>();
        for (QWidget *widget : all) {
            if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // Every visible widget of that class under root.
    QList<QWidget *> visible(QWidget *root, const char *className) const
    {
        QList<QWidget *> found;
        if (!root)
            return found;
        for (QWidget *widget : root->findChildren<QWidget *>())
            if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible())
                found.append(widget);
        return found;
    }
    // The visible widget of that object name under root (any class).
    QWidget *named(QWidget *root, const QString &objectName) const
    {
        if (!root)
            return nullptr;
        for (QWidget *widget : root->findChildren<QWidget *>(objectName))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    bool waitForShown(const char *className, int timeoutMs = 5000)
    {
        return waitFor([&] { return shown(className) != nullptr; }, timeoutMs);
    }

    // A visible, enabled control a person would find by that text, tooltip or accessible name.
    QWidget *control(QWidget *root, const QString &text) const
    {
        if (!root)
            return nullptr;
        const QList<QWidget *> all = root->findChildren<QWidget *>();
        for (QWidget *widget : all) {
            if (!widget->isVisible() || !widget->isEnabled())
                continue;
            // Buttons and fields by their text; icon buttons by their tooltip or accessible name.
            const bool input = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget);
            if ((input && widgetHasText(widget, text)) || widget->toolTip() == text || widget->accessibleName() == text)
                return widget;
        }
        return nullptr;
    }

    // Appends to statuses the status of every answer the sandbox gives to method on a path ending
    // with pathEnd (the saves of a page, say).
    void recordAnswers(const QByteArray &method, const QString &pathEnd, QList<int> &statuses)
    {
        QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                         [method, pathEnd, &statuses](const QByteArray &answered, const QString &path, int status) {
                             if (answered == method && path.endsWith(pathEnd))
                                 statuses.append(status);
                         });
    }

    // Replaces the text of the field found by that label, key by key as a person types.
    void retype(QWidget *page, const QString &label, const QString &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(control(page, label));
        ASSERT_NE(edit, nullptr) << label.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Opens a page through the top bar's menu: its group, then its entry.
    void openMenuEntry(QWidget *shell, const QString &groupText, const QString &entryText)
    {
        QWidget *menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = control(shell, QStringLiteral("Menu"))) != nullptr; }, 5000));
        if (!control(shell, groupText))
            click(menu);
        QWidget *group = nullptr;
        ASSERT_TRUE(waitFor([&] { return (group = control(shell, groupText)) != nullptr; }));
        if (!control(shell, entryText))
            click(group);
        QWidget *entry = nullptr;
        ASSERT_TRUE(waitFor([&] { return (entry = control(shell, entryText)) != nullptr; }));
        click(entry);
    }

    // Signs in as the administrator and waits for the home page (page 0): with two establishments
    // the shell may open on their list, and the menu then leads home.
    void openHomeAsAdministrator()
    {
        signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
        ASSERT_TRUE(waitForShown("HomeShell", 8000)) << "the shell did not show after signing in";
        QWidget *shell = shown("HomeShell");
        if (!waitForShown("DashboardTab", 1500)) {
            if (QWidget *menu = control(shell, QStringLiteral("Menu")); menu && !control(shell, QStringLiteral("Accueil")))
                click(menu);
            QWidget *homeEntry = nullptr;
            ASSERT_TRUE(waitFor([&] { return (homeEntry = control(shell, QStringLiteral("Accueil"))) != nullptr; }, 3000));
            click(homeEntry);
        }
        ASSERT_TRUE(waitForShown("DashboardTab", 8000)) << "the home page did not show";
    }

    // The rows of a HACCP register page as its table reads them ("cell | cell | …"), first row first.
    static QStringList registerRows(QWidget *tab)
    {
        QObject *table = tab ? tab->findChild<QObject *>(QStringLiteral("hygieneRegisterTable")) : nullptr;
        return table ? table->property("rowTexts").toStringList() : QStringList();
    }

    // The ids of the orders list of the shell on screen (empty when none is shown or loaded).
    QList<qint64> shellOrderIds() const
    {
        QWidget *shell = shown("HomeShell");
        QObject *data = shell ? shell->findChild<QObject *>(QStringLiteral("shellLiveData")) : nullptr;
        if (!data)
            return {};
        QList<qint64> ids = data->property("orderIds").value<QList<qint64>>();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The ids the sandbox holds for an establishment (all of the fixtures' orders are of today).
    QList<qint64> sandboxOrderIds(int entreprise)
    {
        QList<qint64> ids;
        for (const sandbox::StoredOrder *order : sandbox.restaurant().ordersOf(entreprise))
            ids.append(order->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    bool hasStoredSession() const { return store.values.contains(QString::fromLatin1(kStoredSessionKey)); }

    // Signs in through the login page's own fields and button.
    void signIn(const QString &email, const QString &password)
    {
        ASSERT_TRUE(waitForShown("LoginPage")) << "the login page did not show";
        QWidget *login = shown("LoginPage");
        QLineEdit *emailField = nullptr;
        // The page first tries a stored session; the form takes input after that.
        ASSERT_TRUE(waitFor([&] {
            emailField = qobject_cast<QLineEdit *>(control(login, QStringLiteral("Email")));
            return emailField != nullptr;
        }, 5000)) << "no e-mail field";
        auto *passwordField = qobject_cast<QLineEdit *>(control(login, QStringLiteral("Mot de passe")));
        ASSERT_NE(passwordField, nullptr);
        typeText(emailField, email);
        typeText(passwordField, password);
        QWidget *submit = control(login, QStringLiteral("Connexion"));
        ASSERT_NE(submit, nullptr);
        click(submit);
    }

    // After a start: the stored session opens the shell, and the login page never shows first.
    void expectResumedWithoutTheLoginPage(int timeoutMs = 5000)
    {
        bool loginSeen = false;
        ASSERT_TRUE(waitFor([&] {
            loginSeen = loginSeen || shown("LoginPage") != nullptr;
            return shown("HomeShell") != nullptr;
        }, timeoutMs)) << "the stored session was not restored";
        EXPECT_FALSE(loginSeen) << "the login page showed before the shell";
    }

    // A finger pulling the row from its end towards its start, then letting go.
    static void swipeRow(QWidget *row)
    {
        const QPointF start(row->width() - 12, row->height() / 2.0);
        const auto send = [row](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, row->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 8; ++step)
            send(QEvent::MouseMove, start - QPointF(row->width() * 0.09 * step, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start - QPointF(row->width() * 0.72, 0), Qt::NoButton);
    }

    // Puts an order (the sandbox's order JSON) into the sandbox; its id, 0 (and a failure) when refused.
    int injectOrder(const std::string &order)
    {
        QString error;
        const std::optional<sandbox::json::object> made = sandbox.injectOrder(boost::json::parse(order).as_object(), &error);
        EXPECT_TRUE(made) << error.toStdString();
        return made ? int(sandbox::intOf(sandbox::member(*made, "id")).value_or(0)) : 0;
    }

    // Signs in as the administrator and opens the order from the orders list (page 1) on the
    // order page (page 4).
    void openOrderFromOrdersList(int orderId)
    {
        ASSERT_TRUE(startApp());
        signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
        ASSERT_TRUE(waitForShown("HomeShell", 8000));
        QWidget *orders = nullptr;
        ASSERT_TRUE(waitFor([&] { return (orders = control(shown("HomeShell"), QStringLiteral("Commandes"))) != nullptr; }, 5000));
        click(orders);
        QWidget *row = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget *candidate : visible(shown("OrdersTab"), "OrdersTableRow"))
                if (candidate->property("orderId").toLongLong() == orderId)
                    row = candidate;
            return row && row->width() > 20;
        }, 8000)) << "the order is not in the list";
        click(row);
        ASSERT_TRUE(waitForShown("OrderLayoutLabPage", 8000)) << "the order page did not open";
    }

    // Logs out through the menu panel's "Déconnexion" action and waits for the login page.
    void logOut()
    {
        // The session actions sit in the menu panel, which the top bar's "Menu" button opens.
        const QString logoutLabel = QString::fromUtf16(u"Déconnexion");
        QWidget *menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return control(shown("HomeShell"), logoutLabel) || (menu = control(shown("HomeShell"), QStringLiteral("Menu")));
        }, 5000)) << "neither the menu button nor the logout action shows";
        if (!control(shown("HomeShell"), logoutLabel))
            click(menu);
        QWidget *logout = nullptr;
        ASSERT_TRUE(waitFor([&] { return (logout = control(shown("HomeShell"), logoutLabel)) != nullptr; }))
            << "no \"Déconnexion\" action in the menu panel";
        QTest::qWait(300); // the panel slides in; click where it rests
        logout = control(shown("HomeShell"), logoutLabel);
        ASSERT_NE(logout, nullptr);
        click(logout);
        ASSERT_TRUE(waitForShown("LoginPage")) << "logout did not return to the login page";
    }

    sandbox::SandboxServer sandbox;
    QStringList extraArguments; // more of the program's command line
    FakeSecureStorage store;
    // The secure store the app is given; the in-memory store above when null.
    engine::SecureStoragePlugin *secureStorage = nullptr;
    engine::PluginRegistry plugins;
    engine::LocalMessenger messenger;
    std::unique_ptr<QWidget> view;
};

// The same with the host's "platevora/audio" channel answering every call and recording its
// method names.
class SoundRecordingTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        audio = std::make_unique<engine::MethodChannel>(&messenger, QStringLiteral("platevora/audio"));
        audio->setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result) {
            sounds << QString::fromStdString(call.method);
            result->success();
        });
    }
    void TearDown() override
    {
        EndToEndTest::TearDown();
        audio.reset();
    }

    std::unique_ptr<engine::MethodChannel> audio;
    QStringList sounds;
};

} // namespace p4v::test
