/*
 * Shows the sign-in form and opens the home page once a session is obtained, by restoring a stored
 * one, by signing in or through registration. The constructor builds the form, starts loading the
 * configuration and, when asked, queues the restore for the next event-loop turn. The network and
 * storage steps are coroutines that can outlive the page, so they hold the client by shared
 * pointer and check that the page exists and is still shown before touching it. All three paths
 * end in openHome(), which passes the client, the session and the current configuration to the
 * navigator.
 */
#include "signin/login_page.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "entry/root_navigator.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "signin/password_reset_page.h"
#include "signin/registration_page.h"
#include "signin/signin_support.h"
#include "engine/plugins.h"

namespace {

const QString kMissingCredentials = QStringLiteral("Email et mot de passe obligatoires.");
const QString kLoginFailed = QStringLiteral("Connexion impossible. Vérifiez votre API mobile.");
const QString kSessionNotKept
    = QStringLiteral("Session non mémorisée : le trousseau sécurisé de l’ordinateur est indisponible.");

// Pads an operation to a minimum duration: with a minimum of 500 ms and 200 ms elapsed it sleeps
// 300 ms, and with 500 ms or more elapsed it returns without sleeping.
QCoro::Task<> sleepRemaining(const QElapsedTimer &started, std::chrono::milliseconds minimum)
{
    const auto left = minimum - std::chrono::milliseconds(started.elapsed());
    if (left.count() > 0)
        co_await QCoro::sleepFor(left);
}

// A task with nothing to do, for a callback that must return one after the page has gone.
QCoro::Task<> finished()
{
    co_return;
}

} // namespace

LoginPage::LoginPage(P4VRootNavigator *navigator, bool restoreStoredSession, P4VMobileAppConfig appConfig,
                     QWidget *parent)
    : LoginPage(navigator, restoreStoredSession, std::move(appConfig), Timings{}, parent)
{
}

LoginPage::LoginPage(P4VRootNavigator *navigator, bool restoreStoredSession, P4VMobileAppConfig appConfig,
                     Timings timings, QWidget *parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_timings(timings)
    , m_appConfig(std::move(appConfig))
    , m_client(std::make_shared<P4VMobileApiClient>())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new P4VCardPage(340, this);
    outer->addWidget(m_page);
    QVBoxLayout *card = m_page->cardLayout();

    auto *title = new PageTitle(QStringLiteral("Connexion"), P4VTextStyle{16, kP4VRegularWeight, QColor()});
    title->setAlignment(Qt::AlignCenter);
    card->addWidget(title);
    card->addWidget(p4vMutedLine(QStringLiteral("Saisissez vos identifiants de connexion")));
    card->addSpacing(p4vScaledPx(4));

    m_email = p4vAuthField(QStringLiteral("Email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    card->addWidget(m_email);
    m_password = p4vAuthField(QStringLiteral("Mot de passe"), nullptr, true);
    card->addWidget(m_password);
    card->addSpacing(p4vScaledPx(2));

    m_submit = p4vPrimaryButton(QStringLiteral("Connexion"), [this] { login(); });
    card->addWidget(m_submit);

    m_links = new QHBoxLayout;
    m_links->setContentsMargins(0, 0, 0, 0);
    // Parented at once: the link row holds "Créer un compte" only when registration is offered.
    m_forgot = new P4VTextButton(QStringLiteral("Mot de passe oublié"), m_page);
    connect(m_forgot, &QPushButton::clicked, this, [this] { openForgotPassword(); });
    m_register = new P4VTextButton(QStringLiteral("Créer un compte"), m_page);
    connect(m_register, &QPushButton::clicked, this, [this] { openRegister(); });
    card->addLayout(m_links);
    updateLinks();
    p4vWireFormKeyboard({m_email, m_password}, m_submit, {m_email, m_password, m_submit, m_forgot, m_register});

    // The links were already laid out with the configuration given to the constructor; this call
    // replaces it when the answer arrives and lays them out again.
    loadAppConfig();
    if (restoreStoredSession) {
        setRestoring(true);
        // On the next turn of the loop, once the navigator holds the page.
        QTimer::singleShot(0, this, [this] { restorePersistedSession(); });
    } else {
        setRestoring(false);
    }
}

LoginPage::~LoginPage() = default;

// Without a navigator the page counts as shown. The call reads members, so after an await the
// QPointer has to be tested first, as in "!self || !stillShown()".
bool LoginPage::stillShown() const
{
    return !m_navigator || m_navigator->isShown(this);
}

// m_busy is what login(), openRegister() and openForgotPassword() test, so a request in progress
// blocks a second sign-in and the opening of another page.
void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    p4vSetButtonBusy(m_submit, busy);
    m_forgot->setEnabled(!busy);
    m_register->setEnabled(!busy);
}

// Focus goes to the email field only when restoring ends; showEvent() holds back in the same way
// while it lasts.
void LoginPage::setRestoring(bool restoring)
{
    m_restoring = restoring;
    m_page->setRingOnly(restoring);
    if (!restoring)
        p4vFocusFirstField(this, m_email);
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_restoring)
        p4vFocusFirstField(this, m_email);
}

void LoginPage::updateLinks()
{
    // takeAt() hands over the layout item, which must be deleted here. The buttons survive, since
    // the item does not own its widget, and can be added again.
    while (m_links->count() > 0)
        delete m_links->takeAt(0);
    const bool withRegister = m_appConfig.showRegistrationAndSubscription;
    m_register->setVisible(withRegister);
    if (withRegister) {
        m_links->addWidget(m_forgot);
        m_links->addStretch(1);
        m_links->addWidget(m_register);
    } else {
        m_links->addStretch(1);
        m_links->addWidget(m_forgot);
        m_links->addStretch(1);
    }
}

void LoginPage::login()
{
    if (m_busy)
        return;
    runLogin();
}

QCoro::Task<> LoginPage::loadAppConfig()
{
    QPointer<LoginPage> self(this);
    auto client = m_client;
    // A failed fetch leaves the fallback in place, and the fallback then replaces the
    // configuration the page was built with.
    P4VMobileAppConfig config = P4VMobileAppConfig::fallback();
    try {
        config = co_await client->fetchAppConfig();
    } catch (...) {
    }
    if (!self || !stillShown())
        co_return;
    m_appConfig = config;
    updateLinks();
}

QCoro::Task<> LoginPage::restorePersistedSession()
{
    QPointer<LoginPage> self(this);
    QElapsedTimer started;
    started.start();
    // Copied into the coroutine because the waits below may run after the page, and its members,
    // are gone.
    const Timings timings = m_timings;
    bool opened = false;
    try {
        std::optional<P4VCachedSession> stored;
        try {
            // A load that yields no value within the limit leaves stored empty, which is then
            // handled like having no session.
            if (auto loaded = co_await p4vWithTimeLimit(P4VMobileSessionStorage::load(), timings.loadLimit))
                stored = std::move(*loaded);
        } catch (...) {
            // A store that cannot be opened holds nothing usable.
        }
        if (!self || !stillShown())
            co_return;
        // A session of another server than the one on the command line is left alone.
        if (!stored || !P4VMobileSessionStorage::isResumableHere(*stored)) {
            // Keeps the restoring state up for its minimum time, so that it does not flash by when
            // there is nothing to restore.
            co_await sleepRemaining(started, timings.restoreMinimum);
            if (self && stillShown())
                setRestoring(false);
            co_return;
        }
        // A stored session with a blank token cannot be resumed, so it is removed from storage. A
        // failed removal is ignored and the form appears all the same.
        if (p4vTrim(stored->session.token).isEmpty()) {
            try {
                co_await P4VMobileSessionStorage::clear();
            } catch (...) {
            }
            co_await sleepRemaining(started, timings.restoreMinimum);
            if (self && stillShown())
                setRestoring(false);
            co_return;
        }
        // The stored session carries its own base URL, so a new client is made for it instead of
        // using m_client. The same client fetches the configuration, resumes the session and goes
        // on to the home page.
        auto client = std::make_shared<P4VMobileApiClient>(stored->baseUrl);
        P4VMobileAppConfig config = P4VMobileAppConfig::fallback();
        try {
            config = co_await client->fetchAppConfig();
        } catch (...) {
        }
        if (self && stillShown()) {
            m_appConfig = config;
            updateLinks();
        }
        const std::optional<P4VMobileSession> session = co_await P4VMobileSessionStorage::resume(*stored, client.get());
        if (!self || !stillShown())
            co_return;
        if (session) {
            // Set before openHome() so that an exception thrown from there does not bring the form
            // back in the catch block below.
            opened = true;
            openHome(client, *session, true);
            co_return;
        }
        setRestoring(false);
    } catch (...) {
        if (self && stillShown() && !opened)
            setRestoring(false);
    }
}

QCoro::Task<> LoginPage::runLogin()
{
    QPointer<LoginPage> self(this);
    m_email->clearFocus();
    m_password->clearFocus();
    // The email is trimmed, but the password is sent exactly as typed; its trimmed form only
    // serves to refuse a blank one.
    const QString email = p4vTrim(m_email->text());
    const QString password = m_password->text();
    if (email.isEmpty() || p4vTrim(password).isEmpty()) {
        p4vShowNotice(this, kMissingCredentials, P4VNoticeTone::danger);
        co_return;
    }
    setBusy(true);
    auto client = m_client;
    // Taken now because opening home may replace this page, while a notice about the keyring has
    // to appear on the window that stays.
    QPointer<QWidget> window = this->window();
    std::optional<P4VMobileSession> signedIn;
    QString failure;
    bool sessionNotKept = false;
    try {
        const P4VMobileSession session = co_await client->login(email, password);
        // Recorded before the save, so the handlers can tell a sign-in that failed from one that
        // succeeded but could not be stored. With an unavailable keyring signedIn is set, failure
        // stays empty and home opens with a warning. Another exception from the save drops the
        // session and counts as a failed sign-in.
        signedIn = session;
        co_await P4VMobileSessionStorage::save(client->baseUrl(), session);
    } catch (const P4VApiException &error) {
        signedIn.reset();
        failure = error.message;
    } catch (const p4v::engine::SecureStorageUnavailable &) {
        // The sign-in itself succeeded: without a keyring the session is only not remembered.
        sessionNotKept = signedIn.has_value();
        if (!sessionNotKept)
            failure = kLoginFailed;
    } catch (...) {
        signedIn.reset();
        failure = kLoginFailed;
    }
    if (!self || !stillShown())
        co_return;
    if (signedIn && failure.isEmpty()) {
        openHome(client, *signedIn);
        if (sessionNotKept && window)
            p4vShowNotice(window, kSessionNotKept, P4VNoticeTone::warning);
        co_return;
    }
    p4vShowNotice(this, failure.isEmpty() ? kLoginFailed : failure, P4VNoticeTone::danger);
    // Reached only on failure; the success path returns with the form still busy, so it cannot be
    // submitted again while home opens.
    setBusy(false);
}

void LoginPage::openHome(std::shared_ptr<P4VMobileApiClient> client, const P4VMobileSession &session,
                         bool showStartupOverlay)
{
    if (m_navigator)
        m_navigator->openHome(std::move(client), session, m_appConfig, showStartupOverlay);
}

void LoginPage::openRegister()
{
    if (m_busy || !m_navigator)
        return;
    QPointer<LoginPage> self(this);
    // Not a coroutine itself: the callback may be released while the session is being saved.
    auto onAuthenticated = [self](P4VMobileSession session) -> QCoro::Task<> {
        if (!self)
            return finished();
        return self->handleRegisterAuthenticated(std::move(session));
    };
    auto *page = new RegisterAccountPage(m_navigator, m_client, QString(), std::move(onAuthenticated));
    m_navigator->push(page);
}

// The session is taken by value, so it lives in the coroutine's own frame and remains valid across
// the save even if the caller's copy is gone.
QCoro::Task<> LoginPage::handleRegisterAuthenticated(P4VMobileSession session)
{
    QPointer<LoginPage> self(this);
    auto client = m_client;
    // The client shared with the registration page receives the token and the establishment before
    // the save, so it is ready for home whether or not the session can be stored.
    client->restoreToken(session.token);
    client->setEntreprise(session.entreprise);
    bool kept = true;
    try {
        // Only an unavailable keyring is tolerated here; another exception passes through the
        // returned task to the code awaiting it.
        co_await P4VMobileSessionStorage::save(client->baseUrl(), session);
    } catch (const p4v::engine::SecureStorageUnavailable &) {
        kept = false;
    }
    if (!self || !stillShown())
        co_return;
    QPointer<QWidget> window = this->window();
    openHome(client, session);
    if (!kept && window)
        p4vShowNotice(window, kSessionNotKept, P4VNoticeTone::warning);
}

void LoginPage::openForgotPassword()
{
    if (m_busy || !m_navigator)
        return;
    m_navigator->push(new ForgotPasswordPage(m_navigator, m_client));
}
