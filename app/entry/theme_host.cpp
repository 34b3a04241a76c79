/*
 * Implements the root navigator as a widget: pages live in a stacked layout and in a parallel list
 * of guarded pointers, and that list decides what counts as shown. Opening the home shell or the
 * login page empties both and pushes the new page. Around the stack it restores and switches the
 * theme, turns input events into an activity time, and asks the server about updates when the
 * application becomes active, laying a blocking screen over the pages when one is required.
 */
#include "entry/theme_host.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSettings>
#include <QStackedLayout>

#include "api/mobile_api_client.h"
#include "entry/signed_in_placeholder.h"
#include "core/readers.h"
#include "signin/signin_support.h"

ThemeHost::ThemeHost(p4v::engine::PluginRegistry *plugins, QWidget *parent)
    : QWidget(parent), m_plugins(plugins), m_lastActivity(QDateTime::currentDateTime())
{
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackOne);
    // The default home page ignores the configuration and both flags.
    m_homeFactory = [](P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                       const P4VMobileSession &session, const P4VMobileAppConfig &, bool, bool) -> QWidget * {
        return new SignedInPlaceholder(navigator, std::move(client), session);
    };
    restoreThemeMode();
    // Installed on the application, the filter sees input meant for the widgets of any page, not
    // just this widget's own events.
    if (qApp)
        qApp->installEventFilter(this);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshAppUpdate();
        });
    }
}

ThemeHost::~ThemeHost()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // The checker ends before the pages that may still be attached to it.
    delete m_desktopUpdates.data();
}

void ThemeHost::start()
{
    // The gate's time limits are read here, so a test has to set them before this call.
    replaceAll(new SessionGate(this, gateTimings));
}

// ---- theme ---------------------------------------------------------------------------------------

P4VBrightness ThemeHost::themeModeFromText(const QString &text)
{
    // Anything but "light", in upper or lower case, means dark; a first run with nothing stored
    // reads as empty text and so starts dark.
    return p4vTrim(text).toLower() == QLatin1String("light") ? P4VBrightness::light : P4VBrightness::dark;
}

void ThemeHost::restoreThemeMode()
{
    const QVariant stored = QSettings().value(QLatin1String(kThemeModeKey));
    applyThemeMode(themeModeFromText(stored.toString()));
}

void ThemeHost::applyThemeMode(P4VBrightness mode)
{
    m_mode = mode;
    p4vThemeController().setBrightness(mode);
    p4vThemeController().applyToApplication();
    // A child widget paints its palette background only with this on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, p4vTheme().background);
    setPalette(pal);
}

void ThemeHost::toggleTheme()
{
    const P4VBrightness next = m_mode == P4VBrightness::dark ? P4VBrightness::light : P4VBrightness::dark;
    applyThemeMode(next);
    QSettings settings;
    settings.setValue(QLatin1String(kThemeModeKey),
                      next == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
    settings.sync();
}

// ---- activity ------------------------------------------------------------------------------------

void ThemeHost::recordActivity()
{
    m_lastActivity = QDateTime::currentDateTime();
    emit activityRecorded();
}

bool ThemeHost::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        recordActivity(); // a timestamp: counting one event several times is harmless
        break;
    default:
        break;
    }
    return false; // the event goes on to the interface
}

// ---- required store update -----------------------------------------------------------------------

void ThemeHost::setRequiredUpdateScreenFactory(RequiredUpdateScreenFactory factory)
{
    m_requiredUpdateFactory = std::move(factory);
    // An update found by an earlier check shows as soon as the factory arrives.
    updateRequiredUpdateScreen();
}

void ThemeHost::setDesktopUpdatesFactory(const DesktopUpdatesFactory &factory)
{
    if (m_desktopUpdates || !factory)
        return;
    m_desktopUpdates = factory(*this);
}

QCoro::Task<> ThemeHost::refreshAppUpdate()
{
    // Calls during a running check are dropped, not queued.
    if (m_updateCheckRunning)
        co_return;
    QPointer<ThemeHost> self(this);
    m_updateCheckRunning = true;
    if (!m_updateClient)
        m_updateClient = std::make_shared<P4VMobileApiClient>();
    auto client = m_updateClient;
    // Keeps two empty results apart: a server answer that there is no update, which lifts the
    // screen, and a time-out or error, which leaves it.
    bool answered = false;
    std::optional<P4VAppUpdate> update;
    try {
        if (auto result = co_await p4vWithTimeLimit(client->fetchAppUpdate(), appUpdateLimit)) {
            answered = true;
            update = std::move(*result);
        }
    } catch (...) {
    }
    // The host may be gone after the wait, so no member may be touched before this test.
    if (!self)
        co_return;
    m_updateCheckRunning = false;
    if (!answered)
        co_return; // time-outs and errors keep what is held
    if (update && update->required)
        m_requiredUpdate = update;
    else
        m_requiredUpdate.reset();
    updateRequiredUpdateScreen();
}

void ThemeHost::updateRequiredUpdateScreen()
{
    // The screen is rebuilt rather than updated: each answered check that requires an update makes
    // a fresh one.
    if (m_requiredUpdateScreen) {
        m_requiredUpdateScreen->deleteLater();
        m_requiredUpdateScreen = nullptr;
    }
    if (!m_requiredUpdate || !m_requiredUpdateFactory)
        return;
    // Over every page: while it is held no page can be reached.
    QWidget *screen = m_requiredUpdateFactory(*m_requiredUpdate);
    if (!screen)
        return;
    screen->setParent(this);
    screen->setGeometry(rect());
    // Changing the parent hides a widget, so it must be shown explicitly afterwards.
    screen->show();
    screen->raise();
    m_requiredUpdateScreen = screen;
}

// ---- page stack ----------------------------------------------------------------------------------

QWidget *ThemeHost::currentPage() const
{
    // An entry turns null when its page is deleted elsewhere, so the top is the last one still
    // alive.
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QList<QWidget *> ThemeHost::pages() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &page : m_pages) {
        if (page)
            list.append(page);
    }
    return list;
}

bool ThemeHost::isShown(const QWidget *page) const
{
    for (const QPointer<QWidget> &held : m_pages) {
        if (held == page)
            return true;
    }
    return false;
}

void ThemeHost::replaceAll(QWidget *page)
{
    // Emptying the list first makes isShown() false for the old pages at once, though they live
    // until the event loop deletes them; the coroutines of the session gate and the signed-in page
    // rely on that to stop.
    const QList<QPointer<QWidget>> old = std::exchange(m_pages, {});
    for (const QPointer<QWidget> &held : old) {
        if (!held)
            continue;
        m_stack->removeWidget(held);
        held->hide();
        held->deleteLater(); // a page may be the one whose code is running now
    }
    push(page);
}

void ThemeHost::push(QWidget *page)
{
    if (!page)
        return;
    m_pages.append(page);
    m_stack->addWidget(page);
    showTop();
}

bool ThemeHost::pop(QWidget *page)
{
    const auto index = m_pages.indexOf(page);
    if (index < 0 || !page)
        return false;
    m_pages.removeAt(index);
    m_stack->removeWidget(page);
    page->hide();
    page->deleteLater();
    showTop();
    return true;
}

void ThemeHost::showTop()
{
    QWidget *top = currentPage();
    if (top) {
        m_stack->setCurrentWidget(top);
        // Switching pages must not bring one above the blocking screen.
        if (m_requiredUpdateScreen)
            m_requiredUpdateScreen->raise();
    }
    // Sent with null once the last page has been popped.
    emit pageChanged(top);
}

void ThemeHost::openHome(std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session,
                         P4VMobileAppConfig appConfig, bool showStartupOverlay, bool pickStartPage)
{
    // The new page is built before the old ones are removed, since the argument is evaluated
    // first.
    replaceAll(m_homeFactory(this, std::move(client), session, appConfig, showStartupOverlay, pickStartPage));
}

void ThemeHost::openLogin(bool restoreStoredSession, P4VMobileAppConfig appConfig)
{
    replaceAll(new LoginPage(this, restoreStoredSession, std::move(appConfig), loginTimings));
}
