/*
 * Takes an e-mail address, asks the server for a reset link and reports the outcome on the same
 * card, where the user stays until taking the link back. The primary button calls sendResetLink,
 * which refuses a second run while one is pending and otherwise starts the coroutine
 * runSendResetLink. That one checks the field, holds the busy state over the request and ends with
 * either the error box or a notice.
 */
#include "signin/password_reset_page.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "entry/root_navigator.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "signin/signin_support.h"

namespace {
// Stands in when the server's error message is blank or the failure is not a P4VApiException.
const QString kSendFailed = QStringLiteral("Envoi impossible pour le moment.");
} // namespace

ForgotPasswordPage::ForgotPasswordPage(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                                       QWidget *parent)
    : QWidget(parent), m_navigator(navigator), m_client(std::move(client))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new P4VCardPage(340, this);
    outer->addWidget(page);
    QVBoxLayout *card = page->cardLayout();

    auto *title = new PageTitle(QStringLiteral("Mot de passe oublié"), P4VTextStyle{16, kP4VRegularWeight, QColor()});
    title->setAlignment(Qt::AlignCenter);
    card->addWidget(title);
    card->addWidget(p4vMutedLine(QStringLiteral("Saisissez votre adresse email")));
    card->addSpacing(p4vScaledPx(4));
    m_email = p4vAuthField(QStringLiteral("Email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    card->addWidget(m_email);
    m_errorBox = new P4VErrorBox;
    card->addWidget(m_errorBox);
    card->addSpacing(p4vScaledPx(2));
    m_submit = p4vPrimaryButton(QStringLiteral("Envoyer le lien"), [this] { sendResetLink(); });
    card->addWidget(m_submit);
    m_back = new P4VTextButton(QStringLiteral("Retour à la connexion"), nullptr, true);
    // Leaving is refused while a request runs; without a navigator the link does nothing.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_navigator)
            m_navigator->pop(this);
    });
    card->addWidget(m_back, 0, Qt::AlignHCenter);
    p4vWireFormKeyboard({m_email}, m_submit, {m_email, m_submit, m_back});
}

void ForgotPasswordPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    p4vFocusFirstField(this, m_email);
}

bool ForgotPasswordPage::stillShown() const
{
    // Without a navigator the page counts as shown, so replies are still handled.
    return !m_navigator || m_navigator->isShown(this);
}

void ForgotPasswordPage::setBusy(bool busy)
{
    m_busy = busy;
    p4vSetButtonBusy(m_submit, busy);
    m_back->setEnabled(!busy);
}

void ForgotPasswordPage::setError(const QString &text)
{
    m_error = text;
    m_errorBox->setError(text);
}

void ForgotPasswordPage::sendResetLink()
{
    if (m_busy)
        return;
    runSendResetLink();
}

QCoro::Task<> ForgotPasswordPage::runSendResetLink()
{
    // Becomes null if the page is deleted during the wait, which `this` cannot tell.
    QPointer<ForgotPasswordPage> self(this);
    m_email->clearFocus();
    const QString email = p4vTrim(m_email->text());
    // A coarse check only: "a@" passes and is sent.
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        setError(QStringLiteral("Email invalide."));
        co_return;
    }
    setBusy(true);
    setError(QString());
    // The local copy keeps the client alive until the request ends, even if the page goes first.
    auto client = m_client;
    QString confirmation;
    QString failure;
    try {
        confirmation = co_await client->requestPasswordReset(email);
    } catch (const P4VApiException &error) {
        failure = p4vTrim(error.message).isEmpty() ? kSendFailed : error.message;
    } catch (...) {
        failure = kSendFailed;
    }
    // The pointer is tested first because stillShown() reads a member of the page.
    if (!self || !stillShown())
        co_return;
    setBusy(false);
    if (!failure.isEmpty()) {
        setError(failure);
        co_return;
    }
    p4vShowNotice(this, confirmation, P4VNoticeTone::success);
}
