#include "entry/session_gate.h"

#include <utility>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "entry/root_navigator.h"
#include "core/readers.h"
#include "engine/first_frame.h"
#include "signin/signin_support.h"

namespace {
constexpr std::chrono::milliseconds kRestoreLatest{500};
}

SessionGate::SessionGate(P4VRootNavigator *navigator, Timings timings, QWidget *parent)
    : QWidget(parent), m_navigator(navigator), m_timings(timings)
{
    p4vFillWithThemeBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new P4VProgressRing(26, 2.5, this), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Started once the gate has drawn (the navigator holds it by then): the keyring's libraries
    // and its D-Bus round trip are not needed for the first frame. A gate that is never drawn
    // (hidden) starts a moment later.
    p4v::engine::notifyFirstFrame(this, [this] { startRestore(); });
    QTimer::singleShot(kRestoreLatest, this, [this] { startRestore(); });
}

void SessionGate::startRestore()
{
    if (std::exchange(m_restoreStarted, true))
        return;
    restoreSession();
}

QCoro::Task<> SessionGate::restoreSession()
{
    QPointer<SessionGate> self(this);
    QElapsedTimer started;
    started.start();
    const Timings timings = m_timings;

    std::optional<P4VCachedSession> stored;
    try {
        if (auto loaded = co_await p4vWithTimeLimit(P4VMobileSessionStorage::load(), timings.loadLimit))
            stored = std::move(*loaded);
    } catch (...) {
        // An unreadable store counts as nothing stored; nothing is cleared.
    }
    const auto left = timings.minimumLoading - std::chrono::milliseconds(started.elapsed());
    if (left.count() > 0)
        co_await QCoro::sleepFor(left);
    if (!self || (m_navigator && !m_navigator->isShown(this)))
        co_return;

    // A session stored for another server than the one named on the command line is not offered
    // to either: the login page of the server given shows, and the stored one stays as it is.
    if (!stored || p4vTrim(stored->session.token).isEmpty() || !P4VMobileSessionStorage::isResumableHere(*stored)) {
        m_restoring = false;
        if (m_navigator)
            m_navigator->openLogin(false, m_appConfig);
        co_return;
    }

    auto client = std::make_shared<P4VMobileApiClient>(stored->baseUrl);
    P4VMobileAppConfig config = P4VMobileAppConfig::fallback();
    try {
        config = co_await client->fetchAppConfig();
    } catch (...) {
    }
    std::optional<P4VMobileSession> session;
    try {
        session = co_await P4VMobileSessionStorage::resume(*stored, client.get());
    } catch (...) {
        // Only a refusal signs the user out; anything else keeps the stored session.
        session = stored->session;
    }
    if (!self || (m_navigator && !m_navigator->isShown(this)))
        co_return;
    m_appConfig = config;
    m_restoring = false;
    if (!m_navigator)
        co_return;
    if (session)
        m_navigator->openHome(client, *session, config, true);
    else
        m_navigator->openLogin(false, config);
}
