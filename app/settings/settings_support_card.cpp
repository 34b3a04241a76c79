/*
 * Shows the support identifier, an open or closed badge, a temporary support code with its
 * countdown, and a picture that dials the support line when tapped. The identifier, badge and
 * picture come from the business tab's last answer and are redrawn whenever that tab signals a
 * change. The code comes from a separate request, made once at construction and again from the
 * generate button. Its answer sets a deadline, and a one-second timer compares that deadline with
 * a monotonic clock until the code expires. Both paths end in render(), which rebuilds the whole
 * display from the held state.
 */
#include "settings/settings_support_card.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "api/mobile_api_client.h"
#include "api/support_records.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/theme.h"
#include "core/url_launch.h"
#include "engine/plugins.h"
#include "settings/settings_business_tab.h"
#include "settings/support_code_rules.h"

using namespace settings::support;

namespace {

// fromRgba reads the value as alpha, red, green, blue, so the leading FF makes the colour opaque;
// 2DC702 is red 45, green 199, blue 2.
const QColor kGreen = QColor::fromRgba(0xFF2DC702);
const QColor kRed = QColor::fromRgba(0xFFFF4242);

// Milliseconds since the first call in this process. The static is initialised once, so readings
// share one origin and can be subtracted, and a change of the system's date or time does not move
// a code's deadline.
std::int64_t processClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// Falls back to the main text colour when the theme defines no valid variant.
QColor secondary()
{
    const P4VTheme &theme = p4vTheme();
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

// A page-coloured box with corners of 8 (10 px across, 8 px down).
class SupportBox : public QWidget {
public:
    explicit SupportBox(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vTheme().background);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
    }
};

// The support picture: the full width, scaled to it; a tap dials.
class SupportPicture : public P4VNetworkImage {
public:
    explicit SupportPicture(QWidget *parent) : P4VNetworkImage(parent)
    {
        setObjectName(QStringLiteral("supportPicture"));
        setFit(P4VImageFit::fill); // the box keeps the picture's proportions
        // An empty painter leaves the area blank when there is no picture to draw.
        setFallbackPainter([](QPainter &, const QRectF &) {});
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this flag on the policy, the layout would not ask heightForWidth() for the row's
        // height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    std::function<void()> onTap;
    bool hasHeightForWidth() const override { return true; }
    // Multiplies before dividing to keep the integer ratio: a 600 by 200 picture shown 300 wide
    // gives 300 * 200 / 600 = 100. Until a size is known the height is 0, which also avoids
    // dividing by zero.
    int heightForWidth(int width) const override
    {
        const QSize natural = naturalSize().isValid() ? naturalSize() : image().size();
        return natural.isEmpty() ? 0 : width * natural.height() / natural.width();
    }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }

protected:
    // Acts on release and only inside the picture, so sliding off before letting go cancels the
    // call.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onTap && rect().contains(event->position().toPoint()))
            onTap();
    }
};

// Takes the card and action by value so that both live in the coroutine's own frame, independent
// of the button callback that started it. The card is tested because it may already be gone.
QCoro::Task<> loadCode(QPointer<SettingsSupportCard> card, QString action)
{
    if (card)
        co_await card->loadSupportCode(std::move(action));
}

} // namespace

SettingsSupportCard::SettingsSupportCard(SettingsBusinessTab &tab, QWidget *parent)
    : SettingsSectionCard(QStringLiteral("Support"), new QWidget, nullptr, parent), m_tab(&tab)
{
    setObjectName(QStringLiteral("settingsSupportCard"));
    // The clock is a replaceable member and must return milliseconds. It has to be set before the
    // first load below, which uses it to compute the deadline.
    monotonicNow = processClock;
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *intro = p4vPlainLabel(QStringLiteral("Communiquez cet identifiant à notre équipe d'assistance téléphonique :"),
                                  13, kP4VRegularWeight, secondary(), body());
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(p4vScaledPx(8));

    auto *identifierBox = new SupportBox(body());
    auto *identifierRow = new QHBoxLayout(identifierBox);
    identifierRow->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
    m_identifier = p4vPlainLabel(QString(), 15, kP4VRegularWeight, p4vTheme().onSurface, identifierBox);
    m_identifier->setObjectName(QStringLiteral("supportIdentifier"));
    QFont spaced = m_identifier->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_identifier->setFont(spaced);
    identifierRow->addWidget(m_identifier, 1);
    m_status = p4vPlainLabel(QString(), 12, kP4VRegularWeight, kRed, identifierBox);
    m_status->setObjectName(QStringLiteral("supportStatusBadge"));
    identifierRow->addWidget(m_status);
    column->addWidget(identifierBox);
    column->addSpacing(p4vScaledPx(10));

    m_codeBox = new SupportBox(body());
    m_codeBox->setObjectName(QStringLiteral("supportCodeBox"));
    auto *codeColumn = new QVBoxLayout(m_codeBox);
    codeColumn->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
    codeColumn->setSpacing(p4vScaledPx(2));
    codeColumn->addWidget(p4vPlainLabel(QStringLiteral("Code valable 5 minutes"), 12, kP4VRegularWeight, secondary(), m_codeBox));
    m_codeLabel = p4vPlainLabel(QString(), 15, kP4VRegularWeight, p4vTheme().onSurface, m_codeBox);
    m_codeLabel->setObjectName(QStringLiteral("supportCode"));
    m_codeLabel->setFont(spaced);
    codeColumn->addWidget(m_codeLabel);
    m_timerLabel = p4vPlainLabel(QString(), 12, kP4VRegularWeight, secondary(), m_codeBox);
    m_timerLabel->setObjectName(QStringLiteral("supportTimer"));
    codeColumn->addWidget(m_timerLabel);
    column->addWidget(m_codeBox);
    // The callbacks hold a guarded pointer, so one that fires after the card is destroyed does
    // nothing.
    const QPointer<SettingsSupportCard> self(this);
    m_generate = new SettingsSaveButton(QStringLiteral("Générer un code"), std::nullopt, false, [self] {
        if (self)
            loadCode(self, QStringLiteral("generate_manual"));
    }, body());
    column->addWidget(m_generate);
    m_errorLabel = p4vPlainLabel(QString(), 13, kP4VRegularWeight, kRed, body());
    m_errorLabel->setObjectName(QStringLiteral("supportCodeError"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    m_pictureRow = new QWidget(body());
    auto *pictureColumn = new QVBoxLayout(m_pictureRow);
    pictureColumn->setContentsMargins(0, p4vScaledPx(10), 0, 0);
    auto *picture = new SupportPicture(m_pictureRow);
    picture->onTap = [self] {
        if (self)
            self->callSupport();
    };
    // The picture has no height before its size is known, so the layout must be told to measure it
    // again once it has loaded.
    connect(picture, &P4VNetworkImage::loaded, picture, [picture] { picture->updateGeometry(); });
    m_picture = picture;
    pictureColumn->addWidget(m_picture);
    column->addWidget(m_pictureRow);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SettingsSupportCard::tick);
    connect(&tab, &SettingsBusinessTab::stateChanged, this, &SettingsSupportCard::render);
    // From here on the widgets and the timer must exist: render() writes to the labels without
    // null checks, and the load may start the timer.
    render();
    loadSupportCode();
}

SettingsSupportCard::~SettingsSupportCard()
{
    stopTimer();
}

bool SettingsSupportCard::timerRunning() const
{
    return m_timer->isActive();
}

// The number in the tab's last answer wins; the program's setting is used only when that key is
// absent or null.
QString SettingsSupportCard::phoneTel() const
{
    if (!m_tab)
        return QString();
    const boost::json::object &support = p4vObjectAt(m_tab->lastAnswer(), "support");
    if (const boost::json::value *phone = support.if_contains("phone_tel"); phone && !phone->is_null())
        return p4vString(*phone);
    // The vendor's support line, a setting of the program.
    return p4vSetting("P4V_SUPPORT_PHONE", QStringLiteral("p4v_support_phone"));
}

QCoro::Task<> SettingsSupportCard::loadSupportCode()
{
    return loadSupportCode(QStringLiteral("status"));
}

// Requests a code and replaces the held one with the answer. A call made while another is running
// is dropped, not queued. The action is taken by value because it must survive the suspension.
QCoro::Task<> SettingsSupportCard::loadSupportCode(QString action)
{
    if (m_requesting || !m_tab)
        co_return;
    // The card can be destroyed while the request is suspended, so this pointer is checked after
    // the wait, on success and on failure, before any member is touched. The client is held by its
    // own shared pointer for the same reason.
    const QPointer<SettingsSupportCard> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_tab->client();
    m_requesting = true;
    m_error.clear();
    // Shows the busy button and clears the old error before the wait begins.
    render();
    try {
        const P4VSupportCodePayload payload = co_await client->fetchSupportCode(action);
        if (!self)
            co_return;
        stopTimer();
        m_remaining = clampedRemainingSeconds(payload.remainingSeconds);
        // A code with less than one second left is treated as no code.
        m_code = m_remaining >= 1 ? payload.code.trimmed() : QString();
        if (m_code.isEmpty())
            m_expiry.reset();
        else
            m_expiry = monotonicNow() + m_remaining * 1000;
        if (m_expiry)
            startSupportTimer();
    } catch (...) {
        if (!self)
            co_return;
        // A code held before stays, with its countdown.
        m_error = QStringLiteral("Le code support est indisponible. Réessayez.");
    }
    // Reached after success and failure alike, so a failed request does not block the next one.
    m_requesting = false;
    render();
}

void SettingsSupportCard::startSupportTimer()
{
    stopTimer();
    m_timer->start();
}

void SettingsSupportCard::stopTimer()
{
    if (m_timer)
        m_timer->stop();
}

// Recomputes the seconds left from the deadline. At zero it drops the code and deadline together
// and stops the timer, then render() updates the card.
void SettingsSupportCard::tick()
{
    if (!m_expiry) {
        stopTimer();
        return;
    }
    m_remaining = secondsLeft(monotonicNow(), *m_expiry);
    if (m_remaining == 0) {
        m_code.clear();
        m_expiry.reset();
        stopTimer();
    }
    render();
}

QString SettingsSupportCard::supportTimerLabel() const
{
    return timerLabel(m_remaining);
}

// Does nothing when the number yields no valid telephone link or the tab is gone.
QCoro::Task<> SettingsSupportCard::callSupport()
{
    const std::optional<QUrl> url = telUrl(phoneTel());
    if (!url || !m_tab)
        co_return;
    co_await p4vLaunchUrl(m_tab->arguments().urlLauncher, url);
}

// Safe to call repeatedly, and it runs every second during a countdown. Without a tab it works
// from empty objects.
void SettingsSupportCard::render()
{
    boost::json::object support;
    boost::json::object business;
    if (m_tab) {
        support = p4vObjectAt(m_tab->lastAnswer(), "support");
        business = m_tab->business();
    }
    m_identifier->setText(p4vString(p4vMember(business, "identifiant_support")));
    const bool open = p4vBool(p4vMember(support, "is_open"));
    QString status = p4vString(p4vMember(support, "status_label"));
    if (status.isEmpty())
        status = open ? QStringLiteral("ouvert") : QStringLiteral("fermé");
    // The colour follows the open flag, not the label, so a custom label keeps the right tone.
    const QColor tone = open ? kGreen : kRed;
    m_status->setText(status);
    m_status->setContentsMargins(p4vScaledMargins(7, 2, 7, 2));
    // HexArgb keeps the alpha in the colour text, which the faint background needs; plain RGB
    // would paint it solid.
    m_status->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                                .arg(tone.name(QColor::HexArgb), p4vWithOpacity(tone, 0.10).name(QColor::HexArgb))
                                .arg(p4vScaledPx(10)));
    // The code box and the generate button exclude each other: one shows exactly when the other is
    // hidden.
    const bool held = holdsCode();
    m_codeBox->setVisible(held);
    m_codeLabel->setText(m_code);
    m_timerLabel->setText(supportTimerLabel());
    m_generate->setVisible(!held);
    m_generate->setBusyState(m_requesting);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    const QString imageUrl = p4vString(p4vMember(support, "image_url"));
    // Hiding the row rather than the picture also removes the row's top margin.
    m_pictureRow->setVisible(!imageUrl.isEmpty());
    // Compares the raw address, as stored before normalising, so the countdown's redraws do not
    // set the same picture again each second.
    if (imageUrl != m_pictureUrl) {
        m_pictureUrl = imageUrl;
        m_picture->setUrl(p4vNormalizeImageUrl(imageUrl));
    }
}
