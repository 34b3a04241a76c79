/*
 * Tests derive from SigninTest, which points process-wide settings at its own server and store in
 * SetUp and takes the pointers back in TearDown. A test first registers its server answers and, if
 * needed, a stored session, and then builds the window with makeHost or loginForm. The waiting
 * helpers run the event loop until a page or notice turns up and report a timeout by null or
 * false, so callers must check the result. The input helpers send key events straight to the
 * widgets, without a real keyboard.
 */
#pragma once
// A theme host in an offscreen window, talking to the fake server, with an in-memory secure
// store and shortened time limits.

#include <gtest/gtest.h>

#include <memory>

#include <boost/json.hpp>
#include <QApplication>
#include <QCoroTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "api/mobile_session.h"
#include "entry/signed_in_placeholder.h"
#include "entry/theme_host.h"
#include "core/icons.h"
#include "core/notice.h"
#include "signin/login_page.h"
#include "signin/password_reset_page.h"
#include "signin/registration_page.h"
#include "core/theme.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

// The ids 7 and 3 match those in storeSession, but the token and last name differ ("tok-1" and
// "Martin" against "stored-tok" and "Stockée"), so a test can tell a fresh login from a restored
// session.
inline const QByteArray kLoginReply = R"({"ok":true,"token":"tok-1","expires_at":"2030-01-01 00:00:00",
  "user":{"id":7,"entreprise":3,"email":"lea@bistro.fr","prenom":"Léa","nom":"Martin","role":"1",
          "company_name":"Bistro Lumière"}})";

// A secure store that answers reads only after a delay.
class SlowSecureStorage : public p4v::engine::SecureStoragePlugin {
public:
    explicit SlowSecureStorage(std::chrono::milliseconds delay) : m_delay(delay) {}
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Suspends only this coroutine while the event loop keeps running. The map is read after
        // the delay, so a write or remove made in the meantime is seen.
        co_await QCoro::sleepFor(m_delay);
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Nothing is awaited and a QCoro task starts at once, so the map has changed by the time
        // the call returns. Only reads are slow.
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    QMap<QString, QString> values;

private:
    std::chrono::milliseconds m_delay;
};

class SigninTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
        // Settings from an earlier test would otherwise leak in. Anything a test wants stored,
        // such as storeSession's base URL, has to be written after this.
        QSettings().clear();
        p4vNoticeTimings() = P4VNoticeTimings{60000, 10, 10};
        P4VMobileApiClient::setDefaultBaseUrl(apiBase());
        // Hands out a raw pointer to a member, so TearDown must clear it before the fixture object
        // is destroyed.
        P4VMobileSessionStorage::setSecureStorage(&store);
        qputenv("P4V_PLACES_BASE_URL", server.baseUrl().toString().toUtf8());
        qputenv("P4V_PLACES_API_KEY", "test-key");
        // Registration is hidden by default; a test that needs it registers its own answer for the
        // same path.
        server.onJson("GET", api("/app_config.php"), R"({"ok":true,"show_registration_and_subscription":false})");
    }

    void TearDown() override
    {
        p4vDismissNotice();
        // Deletes the host and its pages while the store, plugins and server they work with still
        // exist. After this, host must not be used.
        window.reset();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
        P4VMobileSessionStorage::setCommandLineBaseUrl(std::nullopt);
        P4VMobileApiClient::setDefaultBaseUrl(QString());
        QSettings().clear();
        // Delivers the events still queued while the fixture's members are alive, so that none
        // reach the next test.
        QCoreApplication::processEvents();
    }

    QString apiBase() const { return server.baseUrl().toString() + QStringLiteral("/admin/mobile_api"); }
    // Gives the path the server matches on, without scheme or port: "/app_config.php" becomes
    // "/admin/mobile_api/app_config.php". apiBase() is the full address that the client needs.
    static QString api(const QString &path) { return QStringLiteral("/admin/mobile_api") + path; }

    // Stores a session as a previous run would have.
    void storeSession(const QString &token = QStringLiteral("stored-tok"), const QString &baseUrl = {})
    {
        P4VMobileSession session;
        session.token = token;
        session.userId = 7;
        session.entreprise = 3;
        session.firstName = QStringLiteral("Léa");
        session.lastName = QStringLiteral("Stockée");
        // A session is kept in two places: the JSON goes to the secure store and the base URL to
        // QSettings. Call this before the host starts. It fills the member store, so a test that
        // installs another storage has to fill that one itself.
        const std::string json = boost::json::serialize(session.toJson());
        store.values.insert(QString::fromLatin1(P4VMobileSessionStorage::kSessionKey), QString::fromStdString(json));
        QSettings().setValue(QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey),
                             baseUrl.isEmpty() ? apiBase() : baseUrl);
    }
    bool hasStoredSession() const
    {
        return store.values.contains(QString::fromLatin1(P4VMobileSessionStorage::kSessionKey));
    }

    // The host in a 1100 × 760 window; start() shows the gate.
    ThemeHost *makeHost(bool start = true)
    {
        // A second call deletes the earlier window together with its host, so pointers to the old
        // pages become invalid.
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new ThemeHost(&plugins);
        // Both sets of timings must be in place before start(), which shows the gate.
        host->gateTimings = SessionGate::Timings{std::chrono::milliseconds(20), std::chrono::milliseconds(400)};
        host->loginTimings = LoginPage::Timings{std::chrono::milliseconds(20), std::chrono::milliseconds(400)};
        // The layout gives the host to the window as a child, so the window deletes it and the
        // host member is only a borrowed pointer.
        layout->addWidget(host);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (start)
            host->start();
        return host;
    }

    template <typename T> T *waitForPage(int timeoutMs = 3000)
    {
        T *found = nullptr;
        // The condition stores the cast result as it tests it, so found is the page on success and
        // null after a timeout. The host keeps ownership.
        waitFor([&] { return (found = qobject_cast<T *>(host->currentPage())) != nullptr; }, timeoutMs);
        return found;
    }

    // The login form, ready for input.
    LoginPage *loginForm()
    {
        makeHost();
        auto *page = waitForPage<LoginPage>();
        // The form can be up while it is still restoring, and typing then could be overwritten.
        // The outcome of this wait is not reported.
        if (page)
            waitFor([&] { return !page->isRestoring(); });
        return page;
    }

    static QString noticeText()
    {
        P4VNotice *notice = p4vCurrentNotice();
        return notice ? notice->message() : QString();
    }
    static bool waitForNotice(const QString &text, int timeoutMs = 3000)
    {
        // The expected text goes through the same normalization as notices do, so a test can pass
        // the raw message and still compare for equality.
        const QString shown = p4vNoticeNormalizeMessage(text);
        return waitFor([&] { return noticeText() == shown; }, timeoutMs);
    }

    // A button by its label (painted buttons carry it as their accessible name).
    static QAbstractButton *button(QWidget *root, const QString &label)
    {
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            // Hidden buttons are skipped, so a page underneath with the same label does not match.
            // The window must therefore be shown first.
            if ((b->text() == label || b->accessibleName() == label) && b->isVisible())
                return b;
        }
        return nullptr;
    }

    // What a person reads on a focusable control: a field's hint, a button's label.
    static QString controlName(const QWidget *widget)
    {
        if (!widget)
            return QString();
        // Fields come first, so the hint wins over an accessible name. A control with no text at
        // all gives its class name, which still makes it recognizable in a tab order.
        if (auto *edit = qobject_cast<const QLineEdit *>(widget))
            return edit->placeholderText();
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        const QStringList texts = widgetTexts(widget);
        return texts.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : texts.first();
    }
    // The window active, as on a desktop where the program has the keyboard.
    void activate()
    {
        QApplication::setActiveWindow(window.get());
        waitFor([&] { return QApplication::activeWindow() == window.get(); }, 1000);
    }
    // Where the focus goes at each Tab, from the focused control.
    QStringList tabOrder(int presses) const
    {
        QStringList names;
        for (int i = 0; i < presses; ++i) {
            // Some widget must already have the focus. The start itself is not listed: tabOrder(2)
            // gives the names of the next two controls.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            names << controlName(QApplication::focusWidget());
        }
        return names;
    }

    // Types the text key by key (also letters QTest has no key for).
    static void fill(QLineEdit *edit, const QString &text)
    {
        edit->clear();
        edit->setFocus();
        for (const QChar ch : text) {
            // The key code is 0 and only the text carries the letter, which is why "é" works like
            // any other. sendEvent is synchronous, so the field holds the whole text when fill
            // returns.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(edit, &release);
        }
    }

    // Members are destroyed from the bottom up, so window, and the host in it, goes before the
    // plugins, store and server it uses. Keep this order.
    FakeServer server;
    FakeSecureStorage store;
    p4v::engine::PluginRegistry plugins;
    std::unique_ptr<QWidget> window;
    ThemeHost *host = nullptr;
};

} // namespace p4v::test
