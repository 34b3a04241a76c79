/*
 * Draws the settings card that lists the account's establishments and obtains a registration code
 * from the server, along with the company badge used in its rows. The card keeps its state in a
 * few fields, and render() rebuilds the whole body from them, so a change shows once the fields
 * are set and render() is called. Two events lead there after construction: a code request, which
 * redraws at its start and end, and a state change of the tab that brings a different
 * establishment list. Opening or resuming a registration is handed to callbacks read from the
 * tab's arguments at click time. The tab is held weakly, so handlers check it before use.
 */
#include "settings/establishment_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/plain_label.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/settings_business_tab.h"
#include "shell/page_model.h"

namespace {

// Unscaled design sizes; each use passes them through the display scale. The logo's corner radius
// is derived from two of them: 12 - 1.5 = 10.5, which keeps its curve parallel to the ring around
// it.
constexpr double kBadgeSize = 32;
constexpr double kBadgeRadius = 12;
constexpr double kBadgeBorder = 1.5;

// Keeps ASCII letters and digits plus the code points 0xC0 to 0xFF, so É (0xC9) stays while
// spaces, hyphens and apostrophes drop out. Letters beyond that range, such as œ (0x153), are
// dropped too.
bool keptInInitials(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')
        || (c >= 0xC0 && c <= 0xFF);
}

QString memberText(const boost::json::object &entry, std::string_view key)
{
    return p4vString(p4vMember(entry, key)).trimmed();
}

void drawInitials(QPainter &painter, const QRectF &box, const QString &initials)
{
    QFont font = painter.font();
    font.setPixelSize(p4vScaledPx(14));
    font.setWeight(QFont::Normal);
    // Measured at the full size first, then scaled by the ratio of box to text. With a 14 px font,
    // a box 28 wide and text 40 wide, 14 * 28 / 40 = 9.8 is cut to 9, so rounding goes towards
    // fitting. The floor of 1 is there because QFont does not accept a pixel size of 0.
    const double textWidth = QFontMetricsF(font).horizontalAdvance(initials);
    // Shrunk as a whole when it would not fit.
    if (textWidth > box.width() && textWidth > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * box.width() / textWidth)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, initials);
}

// A rounded box in the page's background colour.
QWidget *roundedBox(const QString &name)
{
    // The object name doubles as the style sheet's #selector, which confines the background to
    // this box; a rule without a selector would also reach the labels and buttons placed inside.
    // The box has no parent yet and gets one from the layout it is added to.
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                           .arg(name, p4vTheme().background.name(QColor::HexArgb))
                           .arg(p4vScaledPx(10)));
    return box;
}

QPushButton *textButton(const QString &label, const QString &name)
{
    auto *button = new QPushButton(label);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Takes the first three kept characters of the display name, not one letter per word: a display
// name "Chez Léon" gives "CHE" and "Le 21" gives "LE2". Working on UCS-4 code points means a
// surrogate pair is not cut in half.
QString p4vCompanyShortLabel(const QString &companyName)
{
    const QString display = p4vCompanyDisplayName(companyName);
    QList<uint> kept;
    for (const uint c : display.toUcs4()) {
        if (keptInInitials(char32_t(c)))
            kept.append(c);
    }
    // A name with no kept character, for instance one in a non-Latin script, falls back to its own
    // characters without the whitespace. A blank name still yields an empty label.
    if (kept.isEmpty()) {
        QString compact = display;
        compact.remove(QRegularExpression(QStringLiteral("\\s+")));
        kept = compact.toUcs4();
    }
    const QList<uint> first = kept.mid(0, 3);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(first.constData()), first.size()).toUpper();
}

// ---- badge -------------------------------------------------------------------------------------

CompanyMenuBadge::CompanyMenuBadge(const QString &companyName, const QString &logoUrl, QWidget *parent)
    : QWidget(parent)
    , m_initials(p4vCompanyShortLabel(companyName))
    , m_imageUrl(p4vNormalizeImageUrl(logoUrl))
{
    setObjectName(QStringLiteral("companyBadge"));
    setFixedSize(p4vScaledSize(kBadgeSize, kBadgeSize));
    m_image = new P4VNetworkImage(this);
    m_image->setFit(P4VImageFit::cover);
    m_image->setCornerRadius(kBadgeRadius - kBadgeBorder);
    // The painter lambda captures its own copy of the initials, so it does not reach back into the
    // badge. Fit, radius and fallback are set before the URL, so they are in place when loading
    // begins.
    const QString initials = m_initials;
    m_image->setFallbackPainter([initials](QPainter &painter, const QRectF &box) { drawInitials(painter, box, initials); });
    m_image->setUrl(m_imageUrl, p4vScaledSize(kBadgeSize * 2, kBadgeSize * 2));
}

QSize CompanyMenuBadge::sizeHint() const
{
    return p4vScaledSize(kBadgeSize, kBadgeSize);
}

void CompanyMenuBadge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The image is a child and paints over the badge, so it is inset to leave the ring visible.
    // Rounding up keeps a fractional border uncovered: at scale 1, 1.5 becomes 2 px per side and
    // the image is 28 × 28.
    const int inset = qCeil(p4vScaled(kBadgeBorder));
    m_image->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void CompanyMenuBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = p4vScaled(kBadgeBorder);
    // A pen is centred on its path, so the path moves in by half the border; at 1.5 px that is
    // 0.75 per side. Drawn on the widget's edge, the outer half of the ring would be clipped.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(p4vTheme().primary, border));
    painter.setBrush(QColor::fromRgba(0xFF06070B));
    painter.drawRoundedRect(box, p4vScaled(kBadgeRadius), p4vScaled(kBadgeRadius));
}

// The context argument has no effect, and the badge comes back without a parent: the caller must
// add it to a layout or otherwise take ownership.
QWidget *p4vCompanyMenuBadge(const QString &companyName, QWidget *context, const QString &logoUrl)
{
    Q_UNUSED(context);
    return new CompanyMenuBadge(companyName, logoUrl);
}

// ---- card --------------------------------------------------------------------------------------

SettingsEstablishmentCard::SettingsEstablishmentCard(SettingsBusinessTab &tab, QWidget *parent)
    : QWidget(parent)
    , m_tab(&tab)
{
    setObjectName(QStringLiteral("establishmentSettingsCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The returned task is dropped here; a QCoro task starts at once and runs on without its
    // handle.
    auto *add = new SettingsAddButton([this] { generateEstablishmentCode(); }, QStringLiteral("Ajouter"));
    m_addButton = add;
    m_card = new SettingsSectionCard(QString::fromUtf16(u"Ajouter un établissement"), m_body, add);
    outer->addWidget(m_card);
    // The tab's state holds the shell's list; it changes when the shell reloads it.
    connect(&tab, &SettingsBusinessTab::stateChanged, this, [this] {
        if (m_tab && m_tab->arguments().establishments != m_shownEstablishments)
            render();
    });
    // The first draw needs the add button and body layout created above, as render() uses both
    // unconditionally.
    render();
}

// Requests a code and stores the answer, or the server's error message, for render() to show. A
// previous code is not cleared, so it stays visible during a new request and beside the error if
// that request fails.
QCoro::Task<> SettingsEstablishmentCard::generateEstablishmentCode()
{
    if (m_generatingEstablishmentCode || !m_tab)
        co_return;
    // Set before the first suspension, so a second click during the request returns at the guard
    // above.
    m_generatingEstablishmentCode = true;
    m_establishmentCodeError.clear();
    render();
    // The card may be destroyed while the request is pending, so members are touched after the
    // await only through this pointer. The local client copy keeps the client alive for the call,
    // whatever happens to the tab.
    QPointer<SettingsEstablishmentCard> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_tab->client();
    std::exception_ptr otherFailure;
    try {
        const boost::json::object answer = co_await client->generateEstablishmentCode();
        if (self) {
            m_establishmentCode = p4vString(p4vMember(answer, "code"));
            m_establishmentCodeEmail = p4vString(p4vMember(answer, "email"));
        }
    } catch (const P4VApiException &error) {
        if (self)
            m_establishmentCodeError = error.message;
    } catch (...) {
        // Held back until the busy state is cleared and the card redrawn; rethrowing here would
        // leave the button disabled.
        otherFailure = std::current_exception();
    }
    if (self) {
        m_generatingEstablishmentCode = false;
        render();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

void SettingsEstablishmentCard::copyCode()
{
    // Setting the clipboard can run other handlers before it returns, so the card is checked again
    // before it anchors the notice.
    QPointer<SettingsEstablishmentCard> self(this);
    QGuiApplication::clipboard()->setText(m_establishmentCode);
    if (self)
        p4vShowNotice(this, QString::fromUtf16(u"Code copié."), P4VNoticeTone::success);
}

void SettingsEstablishmentCard::openRegistration()
{
    if (!m_tab)
        return;
    // A copy: the shell may replace the page (and its arguments) while it runs.
    const auto open = m_tab->arguments().onOpenEstablishmentRegistration;
    // The address passed on is the one the server returned with the code, not one typed by the
    // user.
    if (open)
        open(m_establishmentCodeEmail);
}

// Replaces the body entirely. The list is copied first because the tab's stateChanged handler
// compares against this copy to decide whether to redraw; if the tab is gone, the last copy is
// shown again.
void SettingsEstablishmentCard::render()
{
    if (m_tab)
        m_shownEstablishments = m_tab->arguments().establishments;
    m_addButton->setBusyState(m_generatingEstablishmentCode);
    m_addButton->setEnabled(!m_generatingEstablishmentCode);
    // No control of the body redraws the card from its own handler: the old body can go now.
    delete m_content;
    auto *content = new QWidget;
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    const QColor muted = p4vTheme().onSurfaceVariant;
    if (!m_establishmentCode.isEmpty()) {
        QLabel *sentence = p4vPlainLabel(QString::fromUtf16(u"Utilisez l’adresse email du compte administrateur ")
                                             + m_establishmentCodeEmail
                                             + QString::fromUtf16(u" sur la page d’inscription. Le code est valable 10 minutes."),
                                         13, kP4VRegularWeight, muted);
        sentence->setObjectName(QStringLiteral("establishmentCodeSentence"));
        sentence->setWordWrap(true);
        column->addWidget(sentence);
        QWidget *box = roundedBox(QStringLiteral("establishmentCodeBox"));
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(p4vScaledMargins(12, 6, 6, 6));
        QLabel *code = p4vPlainLabel(m_establishmentCode, 18, 600, p4vTheme().onSurface);
        code->setObjectName(QStringLiteral("establishmentCode"));
        code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        line->addWidget(code, 1);
        QPushButton *copy = textButton(QStringLiteral("Copier"), QStringLiteral("establishmentCodeCopy"));
        // Rendered at the widget's device pixel ratio so the icon stays sharp on high-density
        // screens.
        copy->setIcon(QIcon(p4vIconPixmap(p4vOutlineIcon(0xE022), 16, p4vTheme().primary, devicePixelRatioF())));
        connect(copy, &QPushButton::clicked, this, &SettingsEstablishmentCard::copyCode);
        line->addWidget(copy);
        column->addWidget(box);
        QPushButton *open = textButton(QString::fromUtf16(u"Ouvrir la page d’inscription"),
                                       QStringLiteral("establishmentRegistrationLink"));
        QFont underlined = open->font();
        underlined.setUnderline(true);
        open->setFont(underlined);
        // Without padding and border the button lines up with the text above like a link, and the
        // left alignment keeps its click area from spanning the card.
        open->setStyleSheet(QStringLiteral("QPushButton { padding: 0; text-align: left; border: none; }"));
        connect(open, &QPushButton::clicked, this, &SettingsEstablishmentCard::openRegistration);
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    if (!m_establishmentCodeError.isEmpty()) {
        QLabel *failure = p4vPlainLabel(m_establishmentCodeError, 13, kP4VRegularWeight, p4vDangerRed());
        failure->setObjectName(QStringLiteral("establishmentCodeError"));
        failure->setWordWrap(true);
        column->addWidget(failure);
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(p4vScaledPx(6));
    for (const boost::json::object &entry : m_shownEstablishments) {
        QWidget *row = roundedBox(QStringLiteral("establishmentRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(p4vScaledMargins(10, 8, 10, 8));
        line->setSpacing(p4vScaledPx(10));
        line->addWidget(p4vCompanyMenuBadge(memberText(entry, "name"), this, memberText(entry, "logo_url")));
        // The identity takes the spare width, which pushes a resume button to the right edge.
        line->addWidget(new EstablishmentIdentity(entry), 1);
        if (!p4vBool(p4vMember(entry, "ready"))) {
            // The id is captured by value because entry refers into a list that the next render()
            // overwrites. As in openRegistration(), the callback is copied before the call so that
            // it survives a replacement of the arguments.
            const int id = int(p4vInt(p4vMember(entry, "id")));
            QPushButton *resume = textButton(QString::fromUtf16(u"Terminer l’inscription"),
                                             QStringLiteral("establishmentResume"));
            connect(resume, &QPushButton::clicked, this, [this, id] {
                if (!m_tab)
                    return;
                const auto resume = m_tab->arguments().onResumeEstablishmentOnboarding;
                if (resume)
                    resume(id);
            });
            line->addWidget(resume);
        }
        rows->addWidget(row);
    }
    column->addLayout(rows);
    m_bodyLayout->addWidget(content);
}
