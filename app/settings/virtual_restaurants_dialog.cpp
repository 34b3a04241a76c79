/*
 * Shows the connected restaurants in a dialog, each with a square that pauses it or puts it back
 * online. The load and toggle coroutines change the state members and then call render(), which
 * rebuilds the whole content from them; nothing updates a row in place. A tap runs toggle(), which
 * sends the change, reloads the list quietly and renders again. m_switching holds the brand being
 * switched and allows one switch at a time. The dialog can be closed during a request, so both
 * coroutines check a QPointer after waiting, before they touch members.
 */
#include "settings/virtual_restaurants_dialog.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/asset_images.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/theme.h"
#include "dashboard/alerts.h"
#include "settings/virtual_restaurants_rules.h"

namespace {

constexpr char32_t kNeutralIcon = 0xE007; // ban
constexpr char32_t kPauseIcon = 0xE04E;
constexpr char32_t kPlayIcon = 0xE04F;
const QColor kInk = QColor::fromRgba(0xFF06070B);

int px(double logical)
{
    return p4vScaledPx(logical);
}

WhiteSiteDialog::Options frame(QWidget *body)
{
    WhiteSiteDialog::Options options;
    options.title = QStringLiteral("Restaurants connectés");
    options.child = body;
    options.maxWidth = 680;
    options.maxHeight = 680;
    return options;
}

// The action square: the strong tone with a white icon, or a white ring while its switch runs.
class StoreActionSquare : public P4VPaintedButton {
public:
    // A running square is given no icon, so the ring turns on the bare tone.
    StoreActionSquare(const QColor &color, std::optional<P4VGlyph> icon, double iconSize, bool running)
        : m_color(color), m_icon(std::move(icon)), m_iconSize(iconSize)
    {
        // The size must be fixed before the ring is placed, since its position is computed from
        // width() and height(). At scale 1 a 16 px ring in a 30 px square starts at 7.
        setFixedSize(px(30), px(30));
        setObjectName(QStringLiteral("storeAction"));
        if (running) {
            auto *ring = new P4VProgressRing(16, 2, this);
            ring->setColor(Qt::white);
            ring->setGeometry((width() - px(16)) / 2, (height() - px(16)) / 2, px(16), px(16));
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        if (m_icon) {
            const double side = p4vScaled(m_iconSize);
            // Centres the icon: at scale 1 an 18 px icon leaves 6 px on each side.
            const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
            p4vPaintIcon(painter, box, *m_icon, side, Qt::white);
        }
    }

private:
    QColor m_color;
    std::optional<P4VGlyph> m_icon;
    double m_iconSize;
};

// The platform's logo fitted inside a 34 px square of the strong tone.
class PlatformLogo : public QWidget {
public:
    PlatformLogo(const QColor &color, const QString &asset) : m_color(color), m_image(p4vAssetImage(asset))
    {
        setFixedSize(px(34), px(34));
        setObjectName(QStringLiteral("storeLogo"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The clip rounds the corners of the tone and of the logo drawn over it. If the image
        // could not be loaded, the coloured square alone remains.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), p4vScaled(8), p4vScaled(8));
        painter.setClipPath(clip);
        painter.fillRect(rect(), m_color);
        if (m_image.isNull())
            return;
        // Keeps the logo's proportions: a 200 x 100 image in a 34 px square becomes 34 x 17 and is
        // drawn 8.5 px from the top, with the tone visible above and below.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, m_image);
    }

private:
    QColor m_color;
    QImage m_image;
};

} // namespace

// Creates the body and delegates, because the base class needs it in its options before m_body can
// be initialised.
VirtualRestaurantsDialog::VirtualRestaurantsDialog(std::shared_ptr<P4VMobileApiClient> client,
                                                   std::function<void()> openIntegrations, std::function<void()> changed,
                                                   QWidget *parent)
    : VirtualRestaurantsDialog(std::move(client), std::move(openIntegrations), std::move(changed), new QWidget, parent)
{
}

VirtualRestaurantsDialog::VirtualRestaurantsDialog(std::shared_ptr<P4VMobileApiClient> client,
                                                   std::function<void()> openIntegrations, std::function<void()> changed,
                                                   QWidget *body, QWidget *parent)
    : WhiteSiteDialog(frame(body), parent), m_client(std::move(client)), m_openIntegrations(std::move(openIntegrations)),
      m_changed(std::move(changed)), m_body(body)
{
    setObjectName(QStringLiteral("virtualRestaurantsDialog"));
    // The layout must exist before the first render(), which adds its content to m_body->layout().
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    render();
    // The task is not awaited: the coroutine runs up to its first wait here and goes on from the
    // event loop once the answer arrives.
    load();
}

VirtualRestaurantsDialog::~VirtualRestaurantsDialog() = default;

// Both tones are derived from the status label, so a row's colours follow the state the server
// reports and not the action it offers.
QColor VirtualRestaurantsDialog::toneColor(const P4VVirtualRestaurant &store)
{
    return settings::storeToneColor(store.statusLabel);
}

QColor VirtualRestaurantsDialog::toneBg(const P4VVirtualRestaurant &store)
{
    return settings::storeToneBackground(store.statusLabel);
}

QCoro::Task<> VirtualRestaurantsDialog::load()
{
    return load(true);
}

// With the loader, the rows give way to a ring and the old error is cleared at once. Without it,
// everything on screen stays until the answer is in, which is how toggle() refreshes the list.
QCoro::Task<> VirtualRestaurantsDialog::load(bool withLoader)
{
    // The coroutine does not keep the dialog alive, so this pointer tells whether it still exists
    // after the wait.
    QPointer<VirtualRestaurantsDialog> self(this);
    if (withLoader) {
        m_loading = true;
        m_error.clear();
        render();
    }
    // The local copy keeps the client alive for the whole request, even if the dialog and its
    // m_client are destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::optional<P4VVirtualRestaurantsStatus> status;
    QString failure;
    // The handlers only note the text. Success and failure then meet at the same check of self,
    // before any member is written.
    try {
        status = co_await client->fetchVirtualRestaurantsStatus();
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QStringLiteral("Chargement des restaurants impossible.");
    }
    if (!self)
        co_return;
    m_loading = false;
    if (status) {
        // State is replaced only on success. After a failure the previous stores and token warning
        // remain, and the error is shown above them.
        m_stores = status->items;
        m_tokenError = status->tokenError;
        // Tells "the server answered with no restaurants" apart from "nothing could be loaded";
        // render() offers the connection banner only for the first.
        m_emptyAnswer = m_stores.isEmpty();
        m_error.clear();
    } else {
        m_error = failure;
    }
    render();
}

// The store is taken by value because render() below discards the row whose tap handler holds the
// original, and its fields are still needed after the wait.
QCoro::Task<> VirtualRestaurantsDialog::toggle(P4VVirtualRestaurant store)
{
    // The action is the one the server offers for this store and is sent back in this normalised
    // form. Anything but "pause" or "play" cannot be switched.
    const QString action = store.action.trimmed().toLower();
    if (action != QLatin1String("pause") && action != QLatin1String("play"))
        co_return;
    // One switch at a time for the whole list: taps on other rows are ignored until the current
    // one ends.
    if (m_switching)
        co_return;
    QPointer<VirtualRestaurantsDialog> self(this);
    // Set before render(), which draws the ring on the matching row, and before the wait, so that
    // a second tap is already refused.
    m_switching = store.brandUuid;
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::optional<boost::json::object> answer;
    QString refusal;
    try {
        answer = co_await client->setVirtualRestaurantState(action, store.platform, store.brandUuid);
    } catch (const P4VApiException &error) {
        refusal = error.message;
    }
    if (!self)
        co_return;
    if (answer) {
        // The server's own message is preferred; the fixed text stands in when there is none.
        const QString message = p4vString(p4vMember(*answer, "message"), QString::fromUtf16(u"Mise à jour effectuée."));
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, {}}, settings::storeSwitchTone(message, action));
        const std::function<void()> changed = m_changed;
        if (changed) {
            try {
                changed();
            } catch (...) {
                // The dashboard's refresh is the shell's business.
            }
        }
        // m_switching stays set during this reload, so the ring keeps turning and the outdated
        // action cannot be tapped before the new state is known.
        co_await load(false);
        if (!self)
            co_return;
    } else {
        // After a refusal the list is not reloaded: the row returns with its former action and can
        // be tapped again.
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{refusal, {}});
    }
    // Cleared before the last render(), otherwise the row would be drawn with its ring again.
    m_switching.reset();
    render();
}

// ---- view ----------------------------------------------------------------------------------------

QWidget *VirtualRestaurantsDialog::messageBox(const QString &text, const QColor &color, const QString &name)
{
    QLabel *label = p4vPlainLabel(text.trimmed(), 14, kP4VRegularWeight, color);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setContentsMargins(px(10), px(8), px(10), px(8));
    label->setStyleSheet(QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:%3px;}")
                             .arg(p4vWithOpacity(color, 0.10).name(QColor::HexArgb))
                             .arg(color.name())
                             .arg(px(8)));
    return label;
}

void VirtualRestaurantsDialog::render()
{
    // The old content may hold the very square whose tap led here, so it is deleted later, from
    // the event loop. Hiding it at once keeps it from sharing the dialog with its replacement
    // until then.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Blank text counts as no message. The warning and the error are independent, so both boxes
    // can appear, the warning first.
    const bool warning = !m_tokenError.trimmed().isEmpty();
    const bool failed = !m_error.trimmed().isEmpty();
    if (warning) {
        column->addSpacing(px(2));
        column->addWidget(messageBox(m_tokenError, p4vNoticeToneColor(P4VNoticeTone::warning), QStringLiteral("storesTokenError")));
    }
    if (failed) {
        column->addSpacing(px(10));
        column->addWidget(messageBox(m_error, p4vNoticeToneColor(P4VNoticeTone::danger), QStringLiteral("storesError")));
    }
    if (warning || failed)
        column->addSpacing(px(10));
    // While loading, only the ring is shown below the messages, even if rows from an earlier
    // answer are still held.
    if (m_loading) {
        auto *ring = new P4VProgressRing(24, 2.4);
        ring->setObjectName(QStringLiteral("storesLoading"));
        column->addSpacing(px(16));
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addSpacing(px(16));
    } else if (!m_stores.isEmpty() || !m_emptyAnswer) {
        // Also reached with no stores when no empty answer was received, as after a failed first
        // load; the loop then adds nothing and the error stands alone.
        for (const P4VVirtualRestaurant &store : m_stores) {
            column->addWidget(storeRow(store));
            column->addSpacing(px(10));
        }
    } else {
        // Reached only after a successful answer without restaurants. The banner is then the
        // dialog's whole content, so it cannot be dismissed.
        P4VConnectRestaurantsBanner::Options options = p4vConnectRestaurantsBannerOptions();
        options.accentColor = QColor::fromRgba(0xFF2DC702);
        options.onTap = m_openIntegrations;
        options.onLightSurface = true;
        options.dismissible = false;
        column->addWidget(new P4VConnectRestaurantsBanner(std::move(options)));
    }
    m_content = content;
    // Adding it to the layout also gives the content its parent, and so its owner.
    m_body->layout()->addWidget(content);
}

QWidget *VirtualRestaurantsDialog::storeRow(const P4VVirtualRestaurant &store)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("storeRow"));
    row->setAccessibleName(store.name);
    row->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the row's object, so the tinted background does not spread to the labels
    // inside it.
    row->setStyleSheet(QStringLiteral("QWidget#storeRow{background:%1;border-radius:%2px;}")
                           .arg(toneBg(store).name(QColor::HexArgb))
                           .arg(px(8)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(px(12), px(10), px(12), px(10));
    layout->setSpacing(px(10));
    // The platform key is compared exactly: any value other than this one gets the second logo.
    const QString logo = store.platform == QLatin1String("deliveroo") ? QStringLiteral("assets/images/logo-deliveroo.png")
                                                                       : QStringLiteral("assets/images/logo-uber.png");
    layout->addWidget(new PlatformLogo(toneColor(store), logo), 0, Qt::AlignVCenter);

    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, px(2));
    column->setSpacing(0);
    QLabel *name = p4vPlainLabel(store.name, 16, kP4VRegularWeight, kInk);
    name->setObjectName(QStringLiteral("storeName"));
    // The name's own width is ignored, so a long name cannot widen the row; it takes the space
    // left by the logo and the action. The status and error texts wrap instead.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    const QColor muted = p4vWithOpacity(kInk, 0.7);
    QLabel *status = p4vPlainLabel(store.statusLabel, 13, kP4VRegularWeight, muted);
    status->setObjectName(QStringLiteral("storeStatus"));
    status->setWordWrap(true);
    column->addWidget(status);
    if (!store.apiError.trimmed().isEmpty()) {
        column->addSpacing(px(4));
        QLabel *error = p4vPlainLabel(store.apiError.trimmed(), 12, kP4VRegularWeight, muted);
        error->setObjectName(QStringLiteral("storeApiError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    layout->addWidget(texts, 1);
    layout->addWidget(rowAction(store), 0, Qt::AlignVCenter);
    return row;
}

// Gives one of three squares: a neutral one without a tap handler when no switch is offered, a
// ring while this store is being switched, or the button for the offered action.
QWidget *VirtualRestaurantsDialog::rowAction(const P4VVirtualRestaurant &store)
{
    const QString action = store.action.trimmed().toLower();
    const QColor color = toneColor(store);
    if (action != QLatin1String("pause") && action != QLatin1String("play"))
        return new StoreActionSquare(color, p4vOutlineIcon(kNeutralIcon), 16, false);
    if (m_switching && *m_switching == store.brandUuid)
        return new StoreActionSquare(color, std::nullopt, 18, true);
    // The icon shows what a tap will do, not the present state: a store that offers "pause" gets
    // the pause icon.
    auto *square = new StoreActionSquare(color, p4vOutlineIcon(action == QLatin1String("pause") ? kPauseIcon : kPlayIcon),
                                         18, false);
    QPointer<VirtualRestaurantsDialog> self(this);
    // The handler keeps its own copy of the store, because the reference points into m_stores,
    // which a reload replaces.
    square->setOnTap([self, store] {
        if (self)
            self->toggle(store);
    });
    square->setAccessibleName(action == QLatin1String("pause") ? QStringLiteral("Mettre en pause")
                                                               : QStringLiteral("Remettre en ligne"));
    return square;
}
