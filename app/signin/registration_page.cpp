/*
 * Walks a new user through two steps on one card, the person and then the business, and hands the
 * resulting session to the callback given by the opener. next() starts runNext, which on the first
 * step waits for a verified checkEmail and on the second validates and calls registerAccount; a
 * 409 leads back to the first step. Meanwhile typing drives two debounced lookups, for the e-mail
 * and for the address, whose suggestions hang in a box under the field. Both carry a sequence
 * number, and an answer whose number is outdated is dropped.
 */
#include "signin/registration_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "entry/root_navigator.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/vendor_site.h"
#include "signin/signin_support.h"
#include "engine/plugins.h"

namespace {

const QString kEmailInvalid = QStringLiteral("Email invalide.");
const QString kAccountInvalid = QStringLiteral("Informations compte invalides.");
const QString kBusinessIncomplete = QStringLiteral("Informations société incomplètes.");
const QString kTermsRequired = QStringLiteral("Vous devez accepter les CGU.");
const QString kCodeInvalid = QStringLiteral("Code multi-restaurant invalide ou expiré.");
const QString kAddressTaken = QStringLiteral("Cette adresse est déjà utilisée. Utilisez votre code multi-restaurant.");
const QString kRegisterFailed = QStringLiteral("Inscription impossible.");
const QString kSearchFailed = QStringLiteral("Recherche adresse impossible.");

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Returns a reference, so a missing key yields a static null that outlives the call. Callers can
// then pass an absent key to p4vBool just like a present one.
const boost::json::value &member(const boost::json::object &map, const char *key)
{
    static const boost::json::value null;
    const auto *found = map.if_contains(key);
    return found ? *found : null;
}

// Two fields side by side sharing the width.
QWidget *sideBySide(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(10));
    // Equal stretch gives equal shares, for three fields as well as two. A hidden field gives up
    // its share: in code mode the phone field takes the whole row.
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 1);
    return row;
}

// One suggestion of the results box: its main text, and below it its secondary text, each on one
// line cut with an ellipsis.
class AddressRow : public QWidget {
public:
    AddressRow(const P4VGooglePlaceSuggestion &suggestion, int width, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(px(12), px(8), px(12), px(8));
        column->setSpacing(px(2));
        // The row width less the left and right margins of 12 each; at a scale of 1, a width of
        // 340 leaves 316. The texts are cut once, here, so a new width needs new rows, which is
        // why the box is rebuilt on resize.
        const int textWidth = std::max(40, width - px(24));
        auto *main = new QLabel(this);
        // Suggestion texts come from a service; as plain text, any markup in them is shown
        // literally instead of being rendered.
        main->setTextFormat(Qt::PlainText);
        main->setFont(p4vFont(14, kP4VRegularWeight, this));
        main->setText(QFontMetrics(main->font()).elidedText(suggestion.mainText, Qt::ElideRight, textWidth));
        main->setStyleSheet(QStringLiteral("color: %1;").arg(p4vInk().name(QColor::HexArgb)));
        column->addWidget(main);
        if (!p4vTrim(suggestion.secondaryText).isEmpty()) {
            auto *secondary = new QLabel(this);
            secondary->setTextFormat(Qt::PlainText);
            secondary->setFont(p4vFont(12, kP4VRegularWeight, this));
            secondary->setText(
                QFontMetrics(secondary->font()).elidedText(suggestion.secondaryText, Qt::ElideRight, textWidth));
            secondary->setStyleSheet(QStringLiteral("color: %1;").arg(p4vMutedInk().name(QColor::HexArgb)));
            column->addWidget(secondary);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row does not count, so dragging off it cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void enterEvent(QEnterEvent *) override
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, p4vWithOpacity(p4vInk(), 0.05));
        setPalette(pal);
    }
    void leaveEvent(QEvent *) override { setAutoFillBackground(false); }

private:
    std::function<void()> m_onTap;
};

QCoro::Task<> finished()
{
    co_return;
}

} // namespace

// Builds both steps up front and lets setStep choose the visible one, so typed values survive
// going back and forth. A non-empty adminEmail changes the first title and adds a hint line; it
// does not fill in the e-mail field.
RegisterAccountPage::RegisterAccountPage(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                                         QString adminEmail, OnAuthenticated onAuthenticated, QWidget *parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_client(std::move(client))
    , m_adminEmail(std::move(adminEmail))
    , m_onAuthenticated(std::move(onAuthenticated))
{
    m_emailTimer = new QTimer(this);
    m_emailTimer->setSingleShot(true);
    connect(m_emailTimer, &QTimer::timeout, this, [this] { checkEmail(); });
    m_addressTimer = new QTimer(this);
    // No slot is connected here, unlike for the e-mail timer: addressChanged connects one for each
    // search, because the handler carries that search's text and number.
    m_addressTimer->setSingleShot(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new P4VCardPage(380, this);
    outer->addWidget(page);
    // The results box hangs under the address field, also when the card scrolls.
    connect(page->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeAddressOverlay(); });
    QVBoxLayout *card = page->cardLayout();

    m_title = new PageTitle(QString(), P4VTextStyle{16, kP4VRegularWeight, QColor()});
    m_title->setAlignment(Qt::AlignCenter);
    card->addWidget(m_title);
    if (!m_adminEmail.isEmpty()) {
        card->addWidget(p4vMutedLine(QStringLiteral("Utilisez l’adresse administrateur ") + m_adminEmail
                                     + QStringLiteral(". Le code est valable 10 minutes.")));
    }
    card->addSpacing(px(2));

    // Step 0: the person.
    m_step0 = new QWidget;
    auto *person = new QVBoxLayout(m_step0);
    person->setContentsMargins(0, 0, 0, 0);
    person->setSpacing(px(10));
    m_firstName = makeField(QStringLiteral("Prénom"));
    m_lastName = makeField(QStringLiteral("Nom"));
    person->addWidget(sideBySide({m_firstName, m_lastName}));
    m_email = makeField(QStringLiteral("Email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &text) { emailChanged(text); });
    person->addWidget(m_email);
    m_takenButton = new P4VWrappingTextButton(
        QStringLiteral("Cette adresse est déjà utilisée. Si vous en êtes propriétaire, touchez ici."));
    connect(m_takenButton, &QAbstractButton::clicked, this, [this] { claimTakenAddress(); });
    m_takenButton->hide();
    person->addWidget(m_takenButton);
    m_code = makeField(QStringLiteral("Code multi-restaurant"));
    m_codeRow = m_code;
    m_code->hide();
    person->addWidget(m_code);
    m_phone = makeField(QStringLiteral("Téléphone"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_password = makeField(QStringLiteral("Mot de passe"), true);
    m_passwordBox = m_password;
    person->addWidget(sideBySide({m_phone, m_password}));
    card->addWidget(m_step0);

    // Step 1: the business.
    m_step1 = new QWidget;
    auto *business = new QVBoxLayout(m_step1);
    business->setContentsMargins(0, 0, 0, 0);
    business->setSpacing(px(10));
    m_company = makeField(QStringLiteral("Nom de la société"));
    business->addWidget(m_company);
    m_address = makeField(QStringLiteral("Adresse"));
    // textEdited reports typing but not setText. runPick fills this field with setText, and with
    // textChanged that would start another search for the address just picked.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) { addressChanged(text); });
    business->addWidget(m_address);
    m_zip = makeField(QStringLiteral("Code postal"));
    m_city = makeField(QStringLiteral("Ville"));
    m_country = makeField(QStringLiteral("Pays"));
    // A default that a picked address replaces only when its details name a country.
    m_country->setText(QStringLiteral("France"));
    business->addWidget(sideBySide({m_zip, m_city, m_country}));
    m_siret = makeField(QStringLiteral("SIRET"));
    m_vat = makeField(QStringLiteral("TVA"));
    business->addWidget(sideBySide({m_siret, m_vat}));

    auto *termsRow = new QWidget;
    termsRow->setObjectName(QStringLiteral("termsRow"));
    termsRow->setCursor(Qt::PointingHandCursor);
    auto *terms = new QHBoxLayout(termsRow);
    terms->setContentsMargins(0, 0, 0, 0);
    terms->setSpacing(0);
    m_termsBox = new P4VCheckBox;
    m_termsBox->setChecked(false);
    m_termsBox->setAccessibleName(QStringLiteral("J'accepte les présentes CGU"));
    // m_terms mirrors the box; validation and the submitted form read the flag, not the widget.
    connect(m_termsBox, &QAbstractButton::toggled, this, [this](bool on) { m_terms = on; });
    terms->addWidget(m_termsBox);
    terms->addSpacing(px(6));
    auto *accept = new QLabel(QStringLiteral("J'accepte les "));
    accept->setTextFormat(Qt::PlainText);
    accept->setFont(p4vFont(14, kP4VRegularWeight, this));
    accept->setStyleSheet(QStringLiteral("color: %1;").arg(p4vTheme().onSurface.name(QColor::HexArgb)));
    accept->setObjectName(QStringLiteral("termsText"));
    accept->installEventFilter(this);
    terms->addWidget(accept);
    auto *link = new P4VTextButton(QStringLiteral("présentes CGU"));
    link->setUnderlined(true);
    // Appended to the existing style sheet, because setStyleSheet replaces the whole sheet and the
    // button would lose its own look.
    link->setStyleSheet(link->styleSheet() + QStringLiteral(" QPushButton { padding: 0; }"));
    connect(link, &QPushButton::clicked, this, [this] { openCgu(); });
    terms->addWidget(link);
    terms->addStretch(1);
    termsRow->installEventFilter(this);
    business->addWidget(termsRow);
    card->addWidget(m_step1);

    m_errorBox = new P4VErrorBox;
    card->addWidget(m_errorBox);
    card->addSpacing(px(2));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(px(10));
    m_backButton = new OutlineSiteBtn(QStringLiteral("Retour"), p4vTheme().onSurface, [this] { back(); }, 15);
    m_backButton->setFixedHeight(px(42));
    m_backButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_primary = p4vPrimaryButton(QString(), [this] { next(); });
    buttons->addWidget(m_backButton, 1);
    buttons->addWidget(m_primary, 1);
    card->addLayout(buttons);

    // Hidden fields drop out of the Tab order by themselves.
    p4vWireFormKeyboard(m_fields, m_primary,
                        {m_firstName, m_lastName, m_email, m_takenButton, m_code, m_phone, m_password, m_company,
                         m_address, m_zip, m_city, m_country, m_siret, m_vat, m_termsBox, link, m_backButton,
                         m_primary});
    // Comes last because it sets the title, the button label and the visibility of widgets created
    // above.
    setStep(0);
}

void RegisterAccountPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    p4vFocusFirstField(this, m_step == 1 ? m_company : m_firstName);
}

// Requests still waiting are not cancelled here; their coroutines find a null QPointer when they
// resume and leave.
RegisterAccountPage::~RegisterAccountPage()
{
    m_emailTimer->stop();
    m_addressTimer->stop();
    removeAddressOverlay();
}

// Also collects the field in m_fields, which the constructor passes to the keyboard wiring once
// the fields exist and which field() searches.
QLineEdit *RegisterAccountPage::makeField(const QString &hint, bool obscured)
{
    QLineEdit *edit = p4vAuthField(hint, nullptr, obscured);
    m_fields.append(edit);
    return edit;
}

// Looks a field up by its placeholder text and returns null when none matches. The hint is
// therefore a key as well as a label: changing its wording changes what callers must ask for, and
// hints must stay distinct.
QLineEdit *RegisterAccountPage::field(const QString &hint) const
{
    for (QLineEdit *edit : m_fields) {
        if (edit->placeholderText() == hint)
            return edit;
    }
    return nullptr;
}

bool RegisterAccountPage::stillShown() const
{
    return !m_navigator || m_navigator->isShown(this);
}

// Hides QWidget::clearFocus, which acts on the page itself, and takes the focus from the child
// that holds it.
void RegisterAccountPage::clearFocus()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
}

// Callers clear the box by passing an empty string; a blank text has the same effect after
// trimming.
void RegisterAccountPage::showError(const QString &text)
{
    m_error = p4vTrim(text);
    m_errorBox->setError(m_error);
}

// The flag also guards next() and back(), so neither submitting again nor leaving by the button is
// possible while a request runs. The input fields stay editable.
void RegisterAccountPage::setBusy(bool busy)
{
    m_busy = busy;
    p4vSetButtonBusy(m_primary, busy);
    m_backButton->setEnabled(!busy);
}

void RegisterAccountPage::setStep(int step)
{
    m_step = step;
    m_step0->setVisible(step == 0);
    m_step1->setVisible(step == 1);
    if (step == 1)
        m_title->setTitle(QStringLiteral("Votre restaurant"));
    else
        m_title->setTitle(m_adminEmail.isEmpty() ? QStringLiteral("Créer votre compte")
                                                 : QStringLiteral("Ajouter un établissement"));
    m_primary->setLabel(step == 0 ? QStringLiteral("Continuer") : QStringLiteral("Inscription"));
    // The results box is a child of the page, not of m_step1, so hiding the step would leave it
    // floating over the first one.
    if (step != 1)
        removeAddressOverlay();
    p4vFocusFirstField(this, step == 1 ? m_company : m_firstName);
}

void RegisterAccountPage::setEmailTaken(bool taken)
{
    m_emailTaken = taken;
    m_takenButton->setVisible(taken);
}

// In code mode the code takes the place of the password: validateAccount stops asking for a
// password and registerAccount sends the code. The password is only hidden, so what was typed is
// there again when the mode ends.
void RegisterAccountPage::setCodeMode(bool on)
{
    m_codeMode = on;
    m_code->setVisible(on);
    m_password->setVisible(!on);
}

// Sends nothing by itself; the code typed next is checked when the primary button runs the
// verified check.
void RegisterAccountPage::claimTakenAddress()
{
    setCodeMode(true);
    showError(QString());
}

void RegisterAccountPage::setTermsAccepted(bool accepted)
{
    m_termsBox->setChecked(accepted);
    m_terms = accepted;
}

bool RegisterAccountPage::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on the row outside the link toggles the terms, as a tap on the box does.
    if ((watched->objectName() == QLatin1String("termsRow") || watched->objectName() == QLatin1String("termsText"))
        && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            setTermsAccepted(!m_terms);
            // Consuming the event makes one tap count once. Passed on, a release over the label
            // could also reach the row, whose filter would toggle the terms back.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- e-mail --------------------------------------------------------------------------------------

void RegisterAccountPage::emailChanged(const QString &text)
{
    m_emailTimer->stop();
    // What was learned about the previous address no longer holds, and raising the number also
    // voids a check still under way. If a check left with number 5, this edit makes it 6 and the
    // answer for 5 is dropped, so it cannot mark the new address as taken.
    ++m_emailSeq;
    setEmailTaken(false);
    setCodeMode(false);
    m_code->clear();
    if (p4vTrim(text).contains(QLatin1Char('@')))
        m_emailTimer->start(m_timings.emailDebounce);
}

// With verifyCode set, true means that the user may go on: the address is free, or it is taken and
// the code is valid. False covers a failed request, a refusal and an outdated answer alike. Only
// runNext uses the result; the background calls care just for the taken flag and the button it
// shows.
QCoro::Task<bool> RegisterAccountPage::checkEmail(bool verifyCode)
{
    QPointer<RegisterAccountPage> self(this);
    const QString email = p4vTrim(m_email->text());
    if (!email.contains(QLatin1Char('@')))
        co_return false;
    // Taking a new number here lets a later check replace an earlier one for the same text: if a
    // background check holds 3 and the verified one takes 4, the answer for 3 is ignored.
    const int sequence = ++m_emailSeq;
    // The background check sends an empty code, so a half-typed one is not tried.
    const QString code = verifyCode && m_codeMode ? p4vTrim(m_code->text()) : QString();
    auto client = m_client;
    boost::json::object reply;
    QString failure;
    bool failed = false;
    try {
        reply = co_await client->checkRegistrationEmail(email, code);
    } catch (const P4VApiException &error) {
        failed = true;
        failure = p4vTrim(error.message).isEmpty() ? kRegisterFailed : error.message;
    } catch (...) {
        // Not a server answer: the background check stays silent, the verified one says so.
        failed = true;
        failure = kRegisterFailed;
    }
    // An outdated answer ends without a message, even for the verified check; the user then stays
    // on the first step with the edited address.
    if (!self || !stillShown() || sequence != m_emailSeq)
        co_return false;
    if (failed) {
        if (verifyCode)
            showError(failure);
        co_return false;
    }
    setEmailTaken(p4vBool(member(reply, "email_taken"), false));
    // A free address needs no code, so the form returns to the password. For a taken one the mode
    // is left alone, so a background answer does not close a code field the user has opened.
    if (!m_emailTaken) {
        setCodeMode(false);
        m_code->clear();
    }
    // A taken address passes only with a confirmed code, and a missing "code_valid" counts as
    // false. Outside code mode the message tells the user to use a code; in code mode it says that
    // the one entered was refused.
    if (verifyCode && m_emailTaken && !p4vBool(member(reply, "code_valid"), false)) {
        showError(m_codeMode ? kCodeInvalid : kAddressTaken);
        co_return false;
    }
    co_return true;
}

// ---- steps -----------------------------------------------------------------------------------------

bool RegisterAccountPage::validateAccount()
{
    // The password is measured untrimmed and needs six characters: "abcde" fails, "abc de" passes.
    // In code mode it is not looked at. This relies on checkEmail having run just before, since
    // that call may have ended code mode and so made the password required again.
    const bool ok = !p4vTrim(m_firstName->text()).isEmpty() && !p4vTrim(m_lastName->text()).isEmpty()
                    && !p4vTrim(m_phone->text()).isEmpty() && p4vTrim(m_email->text()).contains(QLatin1Char('@'))
                    && (m_codeMode || m_password->text().size() >= 6);
    if (!ok)
        showError(kAccountInvalid);
    return ok;
}

bool RegisterAccountPage::validateBusiness()
{
    // Stops at the first blank field, and the terms come after the fields. SIRET and VAT number
    // are not in the list, so both may be left empty.
    for (QLineEdit *edit : {m_company, m_address, m_zip, m_city, m_country}) {
        if (p4vTrim(edit->text()).isEmpty()) {
            showError(kBusinessIncomplete);
            return false;
        }
    }
    if (!m_terms) {
        showError(kTermsRequired);
        return false;
    }
    return true;
}

void RegisterAccountPage::next()
{
    clearFocus();
    removeAddressOverlay();
    if (m_busy)
        return;
    // A QCoro task starts at once and goes on after the returned object is dropped, so nothing has
    // to hold it. It sets the busy flag before its first wait, which makes the test above refuse a
    // second press.
    runNext();
}

QCoro::Task<> RegisterAccountPage::runNext()
{
    QPointer<RegisterAccountPage> self(this);
    if (m_step == 0) {
        // Tested here because checkEmail returns false without a message for an address that has
        // no "@".
        if (!p4vTrim(m_email->text()).contains(QLatin1Char('@'))) {
            showError(kEmailInvalid);
            co_return;
        }
        // A debounced check firing during the verified one would raise m_emailSeq, and the
        // verified answer would be dropped as outdated.
        m_emailTimer->stop();
        setBusy(true);
        const bool checked = co_await checkEmail(true);
        if (!self || !stillShown())
            co_return;
        setBusy(false);
        // When the check fails, its message stays on the card; the error is cleared only when
        // moving on.
        if (checked && validateAccount()) {
            showError(QString());
            setStep(1);
        }
        co_return;
    }
    if (validateBusiness())
        co_await registerAccount();
}

QCoro::Task<> RegisterAccountPage::registerAccount()
{
    QPointer<RegisterAccountPage> self(this);
    setBusy(true);
    showError(QString());
    P4VRegistrationForm form;
    form.multiRestaurantCode = m_codeMode ? p4vTrim(m_code->text()) : QString();
    form.firstName = p4vTrim(m_firstName->text());
    form.lastName = p4vTrim(m_lastName->text());
    form.email = p4vTrim(m_email->text());
    form.phone = p4vTrim(m_phone->text());
    // Sent untrimmed, exactly as validateAccount measured it.
    form.password = m_password->text();
    form.companyName = p4vTrim(m_company->text());
    form.address = p4vTrim(m_address->text());
    form.zip = p4vTrim(m_zip->text());
    form.city = p4vTrim(m_city->text());
    form.country = p4vTrim(m_country->text());
    form.siret = p4vTrim(m_siret->text());
    form.vat = p4vTrim(m_vat->text());
    form.cguAccepted = m_terms;
    // Copied before the wait, so that the session is treated according to the mode that was sent,
    // not the one current when the reply arrives.
    const bool codeMode = m_codeMode;
    auto client = m_client;
    // The callback may remove this page, so it is run from a copy in the coroutine instead of from
    // the member, which would go with the page.
    auto onAuthenticated = m_onAuthenticated;

    QString failure;
    bool conflict = false;
    try {
        const P4VMobileSession session = co_await client->registerAccount(form);
        if (!self || !stillShown())
            co_return;
        // A session obtained with a code is handed on through the same copyWith(true) as one the
        // server marks as a secondary establishment.
        const P4VMobileSession handed = session.secondaryEstablishment || codeMode ? session.copyWith(true) : session;
        // Awaited inside the try block, so an exception from the callback is reported like a
        // failed registration. On success the busy state is not lifted, and the form stays locked
        // while the callback takes over.
        if (onAuthenticated)
            co_await onAuthenticated(handed);
        co_return;
    } catch (const P4VApiException &error) {
        failure = p4vTrim(error.message).isEmpty() ? kRegisterFailed : error.message;
        conflict = error.statusCode == 409;
    } catch (...) {
        failure = kRegisterFailed;
    }
    if (!self || !stillShown())
        co_return;
    setBusy(false);
    showError(failure);
    // The e-mail belongs to the first step, so a conflict returns there. setStep leaves the error
    // box alone, and the message set just before remains readable.
    if (conflict) {
        setStep(0);
        checkEmail(); // the taken flag and its button follow the server's view
    }
}

// From the second step this returns to the first and keeps the typed values; from the first it
// closes the page.
void RegisterAccountPage::back()
{
    if (m_busy)
        return;
    clearFocus();
    removeAddressOverlay();
    if (m_step == 1) {
        showError(QString());
        setStep(0);
        return;
    }
    if (m_navigator)
        m_navigator->pop(this);
}

// ---- terms -------------------------------------------------------------------------------------

QUrl RegisterAccountPage::cguUrl() const
{
    // Built from the server the client talks to, or from the default one when there is no client.
    return p4vVendorSitePage(m_client ? m_client->baseUrl() : P4VMobileApiClient::defaultBaseUrl(), QStringLiteral("/cgu"));
}

void RegisterAccountPage::openCgu()
{
    runOpenCgu();
}

QCoro::Task<> RegisterAccountPage::runOpenCgu()
{
    QPointer<RegisterAccountPage> self(this);
    // A missing navigator, plugin set or launcher ends in the same notice as a failed launch.
    p4v::engine::UrlLauncherPlugin *launcher
        = m_navigator && m_navigator->plugins() ? m_navigator->plugins()->urlLauncher : nullptr;
    bool opened = false;
    if (launcher) {
        try {
            opened = co_await launcher->launch(cguUrl());
        } catch (...) {
        }
    }
    if (!opened && self)
        p4vShowNotice(this, QStringLiteral("Impossible d’ouvrir les CGU."), P4VNoticeTone::danger);
}

// ---- address search ------------------------------------------------------------------------------

void RegisterAccountPage::addressChanged(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    m_addressTimer->stop();
    // Each search connects a handler of its own. Without this, the earlier ones would pile up and
    // a single timeout would search for each text typed so far.
    m_addressTimer->disconnect();
    const int sequence = ++m_addressSeq;
    // Counted after trimming: "12 " has two characters and closes the box, "12 r" has four and
    // searches. The loading flag is set before the debounce ends, so the box already says so
    // during the pause.
    if (trimmed.size() >= 3) {
        m_addressLoading = true;
        m_addressError.clear();
        scheduleAddressOverlaySync();
        connect(m_addressTimer, &QTimer::timeout, this, [this, trimmed, sequence] { runAddressSearch(trimmed, sequence); });
        m_addressTimer->start(m_timings.addressDebounce);
        return;
    }
    m_suggestions.clear();
    m_addressLoading = false;
    m_addressError.clear();
    removeAddressOverlay();
}

// The text is taken by value: the next keystroke disconnects the timer and destroys the handler
// that holds the original, possibly while this request is still waiting.
QCoro::Task<> RegisterAccountPage::runAddressSearch(QString text, int sequence)
{
    QPointer<RegisterAccountPage> self(this);
    auto client = m_client;
    QList<P4VGooglePlaceSuggestion> found;
    QString failure;
    try {
        found = co_await client->googleAddressSuggestions(6, text);
    } catch (const P4VApiException &error) {
        failure = p4vTrim(error.message).isEmpty() ? kSearchFailed : error.message;
    } catch (...) {
        failure = kSearchFailed;
    }
    // An outdated answer must leave m_addressLoading alone, since the flag now belongs to the
    // newer search. If 7 is waiting and typing raises the number to 8, the answer for 7 changes
    // nothing and the box keeps showing 8 as running.
    if (!self || !stillShown() || sequence != m_addressSeq)
        co_return;
    m_addressLoading = false;
    // After a failure the former suggestions stay in the list, but syncAddressOverlay looks at the
    // error first and does not show them.
    if (failure.isEmpty())
        m_suggestions = found;
    m_addressError = failure;
    scheduleAddressOverlaySync();
}

void RegisterAccountPage::pickGoogleAddress(const P4VGooglePlaceSuggestion &suggestion)
{
    runPick(suggestion);
}

// The suggestion is taken by value because the tapped row, whose handler owns the original, is
// deleted with the box while the details are being fetched.
QCoro::Task<> RegisterAccountPage::runPick(P4VGooglePlaceSuggestion suggestion)
{
    QPointer<RegisterAccountPage> self(this);
    clearFocus();
    // Stops a search not yet sent and voids one already under way; otherwise its answer could
    // reopen the box after the choice was made.
    m_addressTimer->stop();
    ++m_addressSeq;
    removeAddressOverlay();
    m_addressLoading = true;
    m_addressError.clear();
    auto client = m_client;
    std::optional<P4VPlaceAddress> details;
    QString failure;
    try {
        details = co_await client->googleAddressDetails(suggestion.placeId);
    } catch (const P4VApiException &error) {
        failure = p4vTrim(error.message).isEmpty() ? kSearchFailed : error.message;
    } catch (...) {
        failure = kSearchFailed;
    }
    if (!self || !stillShown())
        co_return;
    m_addressLoading = false;
    if (!failure.isEmpty()) {
        // The fields stay as they were; the box is not reopened, so the card says why.
        showError(failure);
        co_return;
    }
    // With no details the four parts are empty: the address becomes the suggestion's description,
    // postcode and city are blanked so that validateBusiness asks for them, and the country keeps
    // its value.
    const P4VPlaceAddress answer = details.value_or(P4VPlaceAddress{QString(), QString(), QString(), QString()});
    m_address->setText(p4vTrim(answer.address).isEmpty() ? suggestion.description : answer.address);
    m_zip->setText(p4vTrim(answer.zip));
    m_city->setText(p4vTrim(answer.city));
    if (!p4vTrim(answer.country).isEmpty())
        m_country->setText(p4vTrim(answer.country));
    m_suggestions.clear();
    m_addressError.clear();
}

bool RegisterAccountPage::showAddressResults() const
{
    // A search that succeeds without results meets none of these conditions, so no box appears.
    return m_addressLoading || !m_addressError.isEmpty() || !m_suggestions.isEmpty();
}

// Joins several requests in one turn of the event loop into a single rebuild, and lets pending
// layout work settle before the field is measured. The flag falls before the rebuild, so a later
// change can queue another.
void RegisterAccountPage::scheduleAddressOverlaySync()
{
    if (m_overlaySyncQueued)
        return;
    m_overlaySyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_overlaySyncQueued = false;
        syncAddressOverlay();
    });
}

double RegisterAccountPage::addressOverlayWidth() const
{
    const int width = m_address->width();
    // A field that is hidden or has no width yet gives no usable measure, so a fixed width is used
    // instead.
    return m_address->isVisible() && width > 0 ? width : px(340);
}

// The box is hidden at once but deleted later, because the call may come from the mouse handler of
// one of its own rows. With the pointer nulled, scrolling and resizing ignore the dying box.
void RegisterAccountPage::removeAddressOverlay()
{
    if (m_results) {
        m_results->hide();
        m_results->deleteLater();
        m_results = nullptr;
    }
}

void RegisterAccountPage::syncAddressOverlay()
{
    // The box is rebuilt from the current state each time and not updated in place. The step is
    // tested again because it may have changed since the rebuild was queued.
    if (!stillShown() || m_step != 1 || !showAddressResults()) {
        removeAddressOverlay();
        return;
    }
    removeAddressOverlay();
    const int width = int(addressOverlayWidth());
    // Parented to the page instead of the card, so that it can cover the fields below and is not
    // clipped by the card's scroll area.
    auto *box = new QFrame(this);
    // The style selector uses this name. A plain QFrame selector would also match the labels
    // inside, since QLabel is a QFrame, and draw the border around each of them.
    box->setObjectName(QStringLiteral("addressResults"));
    const QColor border = m_addressError.isEmpty() ? p4vWithOpacity(p4vInk(), 0.12) : p4vDangerRed();
    box->setStyleSheet(QStringLiteral("QFrame#addressResults { background: #FFFFFF; border: 1px solid %1; border-radius: %2px; }")
                           .arg(border.name(QColor::HexArgb))
                           .arg(px(10)));
    auto *shadow = new QGraphicsDropShadowEffect(box);
    shadow->setBlurRadius(px(18));
    shadow->setOffset(0, px(4));
    shadow->setColor(QColor(0, 0, 0, 40));
    box->setGraphicsEffect(shadow);
    auto *boxLayout = new QVBoxLayout(box);
    // Leaves room for the one-pixel border on each side, hence the width - 2 below: a box of 340
    // holds content of 338.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                         "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                                         "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 20px; }"
                                         "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                         "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                              .arg(px(6))
                              .arg(p4vWithOpacity(p4vInk(), 0.25).name(QColor::HexArgb))
                              .arg(px(3)));
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, px(4), 0, px(4));
    rows->setSpacing(0);
    auto message = [&](const QString &text, const QColor &color) {
        auto *label = new QLabel(text, content);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(p4vFont(14, kP4VRegularWeight, this));
        label->setStyleSheet(QStringLiteral("color: %1; padding: %2px %3px;")
                                 .arg(color.name(QColor::HexArgb))
                                 .arg(px(8))
                                 .arg(px(12)));
        rows->addWidget(label);
    };
    // The order matters, because suggestions from an earlier search may still be in the list while
    // a new one runs or after one has failed.
    if (m_addressLoading) {
        message(QStringLiteral("Recherche..."), p4vMutedInk());
    } else if (!m_addressError.isEmpty()) {
        message(m_addressError, p4vDangerRed());
    } else {
        for (const P4VGooglePlaceSuggestion &suggestion : std::as_const(m_suggestions)) {
            // The handler keeps its own copy of the suggestion, since m_suggestions can be
            // replaced or cleared while the row exists.
            rows->addWidget(new AddressRow(suggestion, width, [this, suggestion] { pickGoogleAddress(suggestion); },
                                           content));
        }
    }
    scroll->setWidget(content);
    boxLayout->addWidget(scroll);
    content->setFixedWidth(width - 2);
    // The box has not been shown yet, so styles and layout are applied by hand before its height
    // is measured.
    content->ensurePolished();
    rows->activate();
    // heightForWidth answers for the wrapped message but gives -1 for suggestion rows, which do
    // not wrap; those use the size hint. At a scale of 1, content of 100 makes a box of 104, and
    // content of 300 is capped at 220 and scrolls.
    const int height = std::min(px(220), content->heightForWidth(width - 2) > 0 ? content->heightForWidth(width - 2) + 4
                                                                                 : content->sizeHint().height() + 4);
    box->resize(width, height);
    m_results = box;
    placeAddressOverlay();
    box->show();
    box->raise();
}

void RegisterAccountPage::placeAddressOverlay()
{
    if (!m_results)
        return;
    // The field sits inside the scrolled card and the box directly on the page, so the position is
    // converted to page coordinates, and again after each scroll.
    const QPoint bottomLeft = m_address->mapTo(this, QPoint(0, m_address->height()));
    m_results->move(bottomLeft.x(), bottomLeft.y() + px(6));
}

void RegisterAccountPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Moving an open box would not be enough: its width and the cut texts are fixed when it is
    // built.
    if (m_results)
        scheduleAddressOverlaySync();
}
