/*
 * Builds a card from the session with a theme button and a logout button. Logging out runs as a
 * coroutine: revoke the session on the server within a time limit, drop the client's token, clear
 * the stored session, then have the navigator replace this page by the login page. A failing
 * server or store does not stop that sequence.
 */
#include "entry/signed_in_placeholder.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "entry/root_navigator.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "signin/signin_support.h"
#include "core/theme.h"

QString p4vSessionDisplayName(const P4VMobileSession &session)
{
    // The outer trim removes the joining space when a part is missing: "" and "Durand" give
    // "Durand", and two empty parts give an empty name.
    const QString name = p4vTrim(p4vTrim(session.firstName) + QLatin1Char(' ') + p4vTrim(session.lastName));
    if (!name.isEmpty())
        return name;
    if (!p4vTrim(session.email).isEmpty())
        return p4vTrim(session.email);
    return QStringLiteral("Utilisateur");
}

SignedInPlaceholder::SignedInPlaceholder(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                                         P4VMobileSession session, QWidget *parent)
    : QWidget(parent), m_navigator(navigator), m_client(std::move(client)), m_session(std::move(session))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new P4VCardPage(340, this);
    outer->addWidget(page);
    QVBoxLayout *card = page->cardLayout();

    auto *name = new PageTitle(p4vSessionDisplayName(m_session), P4VTextStyle{18, kP4VRegularWeight, QColor()});
    name->setAlignment(Qt::AlignCenter);
    card->addWidget(name);
    if (!p4vTrim(m_session.companyName).isEmpty())
        card->addWidget(p4vMutedLine(p4vTrim(m_session.companyName)));
    card->addSpacing(p4vScaledPx(4));

    auto *theme = new P4VTextButton(p4vIsDarkTheme() ? QStringLiteral("Thème clair") : QStringLiteral("Thème sombre"));
    connect(theme, &QPushButton::clicked, this, [this, theme] {
        if (m_navigator)
            m_navigator->toggleTheme();
        // Read again after the switch: the label names the mode the next click brings.
        theme->setText(p4vIsDarkTheme() ? QStringLiteral("Thème clair") : QStringLiteral("Thème sombre"));
    });
    m_logout = p4vPrimaryButton(QStringLiteral("Déconnexion"), [this] { logout(); });
    card->addWidget(m_logout);
    card->addWidget(theme, 0, Qt::AlignHCenter);
    p4vOnThemeChanged(this, [this, page] {
        // The primary button takes its colours when built.
        Q_UNUSED(page);
        auto *old = m_logout;
        m_logout = p4vPrimaryButton(QStringLiteral("Déconnexion"), [this] { logout(); });
        // The new button takes the old one's place in the layout, so it stays above the theme
        // button.
        if (auto *layout = old->parentWidget()->layout())
            layout->replaceWidget(old, m_logout);
        old->deleteLater();
    });
}

void SignedInPlaceholder::logout()
{
    if (m_loggingOut)
        return;
    runLogout();
}

QCoro::Task<> SignedInPlaceholder::runLogout()
{
    QPointer<SignedInPlaceholder> self(this);
    m_loggingOut = true;
    p4vSetButtonBusy(m_logout, true);
    // This copy keeps the client alive if the page is deleted during a wait; after the first wait
    // no member is touched until `self` is checked.
    auto client = m_client;
    try {
        co_await p4vWithTimeLimit(client->revokeSession(), revokeLimit);
    } catch (...) {
        // The device forgets the session whatever the server says.
    }
    client->clearToken();
    try {
        co_await P4VMobileSessionStorage::clear();
    } catch (...) {
    }
    // Another page may have taken over during the waits, and opening the login page would throw it
    // away.
    if (!self || !m_navigator || !m_navigator->isShown(this))
        co_return;
    m_navigator->openLogin(true, P4VMobileAppConfig::fallback());
}
