/*
 * Lets the user switch notification topics on or off and allow notifications on this device. State
 * lives in m_preferences and m_permissionGranted, and render rebuilds the whole card from them
 * after each change, so the widgets hold no state of their own to keep in step. The load, a topic
 * change and the permission request are coroutines: m_busy keeps user actions from overlapping,
 * and m_revision lets a load notice that a topic changed while it waited. Preferences are handed
 * over to the push service after a load, a saved change or a permission request.
 */
#include "settings/settings_notifications_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/onesignal_service.h"
#include "core/plain_label.h"
#include "core/progress_ring.h"
#include "core/settings_kit.h"
#include "core/theme.h"
#include "settings/settings_page_parts.h"

namespace {

constexpr char32_t kNotificationsIcon = 0xE05C; // speakerphone

int px(double logical)
{
    return p4vScaledPx(logical);
}

// A compact on/off switch: a rounded track in the accent colour when on, its thumb at the end.
class TopicSwitch : public P4VPaintedButton {
public:
    // The state is fixed for the life of the switch. A tap does not flip it but calls onTap, and
    // the new position appears when render builds a new switch.
    TopicSwitch(bool on, std::function<void()> onTap) : m_on(on)
    {
        setObjectName(QStringLiteral("notificationSwitch"));
        setCheckable(false);
        setFixedSize(px(40), px(24));
        setOnTap(std::move(onTap));
    }
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VSettingsColors colors = p4vSettingsColors();
        const QColor accent = QColor::fromRgba(0xFF2DC702);
        QColor track = m_on ? accent : colors.outline;
        if (!isEnabled())
            track = p4vWithOpacity(track, 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        // Drawn one pixel inside the widget so that the smoothed edges are not cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // At scale 1 the 40 by 24 switch has a box 38 by 22 starting at 1, so the thumb is 22 - 6
        // = 16 wide. Its left edge is at 39 - 3 - 16 = 20 when on and at 1 + 3 = 4 when off,
        // leaving a gap of 3 all round.
        const double thumb = box.height() - p4vScaled(6);
        const double x = m_on ? box.right() - p4vScaled(3) - thumb : box.left() + p4vScaled(3);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, box.top() + p4vScaled(3), thumb, thumb));
    }

private:
    bool m_on;
};

} // namespace

SettingsNotificationsTab::SettingsNotificationsTab(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client,
                                                   QWidget *parent)
    : SettingsNotificationsTab(std::move(session), std::move(client), Services{}, parent)
{
}

SettingsNotificationsTab::SettingsNotificationsTab(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client,
                                                   Services services, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_client(std::move(client)), m_services(std::move(services))
{
    // Services the caller left empty get the real push service; those supplied are kept, so a
    // caller can replace just one of them.
    if (!m_services.requestPermission)
        m_services.requestPermission = [] { return P4VOneSignalService::requestPermission(); };
    if (!m_services.handOver)
        m_services.handOver = [](P4VNotificationPreferences preferences) {
            return P4VOneSignalService::applyPreferences(std::move(preferences.values));
        };
    setObjectName(QStringLiteral("settingsNotificationsTab"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_spinner = new P4VProgressRing();
    page->addWidget(m_spinner, 1, Qt::AlignCenter);
    const settings::LoadErrorView error = settings::loadErrorView(QStringLiteral("settingsNotificationsError"), [this] { load(); });
    m_errorView = error.view;
    m_errorLabel = error.label;
    page->addWidget(m_errorView, 1);
    const settings::PageScroll scroll = settings::pageScroll(QStringLiteral("settingsNotificationsScroll"));
    m_scroll = scroll.area;
    m_scrollColumn = scroll.column;
    page->addWidget(m_scroll, 1);
    // Colours are fixed when the widgets are built, so a theme change needs a full rebuild.
    p4vOnThemeChanged(this, [this] { render(); });
    // Puts the spinner, error view and card in a consistent state before the load starts, since
    // load draws nothing until it has a result.
    render();
    load();
}

SettingsNotificationsTab::~SettingsNotificationsTab() = default;

// Reads the stored preferences, then asks for the permission, and accepts both together or not at
// all. It does nothing while a topic change or a permission request is running.
QCoro::Task<> SettingsNotificationsTab::load()
{
    if (m_busy)
        co_return;
    QPointer<SettingsNotificationsTab> self(this);
    // Remembered before the wait, to be compared with the current values once the answer arrives.
    const int revision = m_revision;
    const bool permissionBefore = m_permissionGranted;
    // Copied into the coroutine because the tab, and m_services with it, may be destroyed during
    // the wait.
    const auto loadPreferences = m_services.load;
    const auto askPermission = m_services.requestPermission;
    std::optional<P4VNotificationPreferences> loaded;
    bool granted = false;
    try {
        loaded = loadPreferences();
        granted = co_await askPermission();
    } catch (...) {
        // A failed permission request also discards preferences that were read correctly, so
        // either failure leads to the error view.
        loaded.reset();
    }
    if (!self)
        co_return;
    if (!loaded) {
        m_loading = false;
        m_error = QStringLiteral("Chargement impossible.");
        render();
        co_return;
    }
    // A switch moved meanwhile: this late answer would undo it.
    if (m_busy || m_revision != revision || m_permissionGranted != permissionBefore)
        co_return;
    m_preferences = *loaded;
    m_permissionGranted = granted;
    m_loading = false;
    m_error.clear();
    render();
    // Reached only by an accepted load, so outdated preferences are not handed over.
    m_services.handOver(m_preferences);
}

// Shows the new position at once, then saves it, and puts the old one back if saving fails.
QCoro::Task<> SettingsNotificationsTab::setTopic(QString key, bool value)
{
    if (m_busy)
        co_return;
    QPointer<SettingsNotificationsTab> self(this);
    // Kept whole for the way back if the save fails.
    const P4VNotificationPreferences previous = m_preferences;
    m_preferences = m_preferences.copyWithValue(key, value);
    ++m_revision;
    m_busy = true;
    // Draws the new position with every switch disabled, since m_busy is already set.
    render();
    const P4VNotificationPreferences chosen = m_preferences;
    const auto save = m_services.save;
    const auto handOver = m_services.handOver;
    bool saved = true;
    try {
        save(chosen);
    } catch (...) {
        saved = false;
    }
    // Handed over only after a successful save, so the push service is not given a choice the
    // store refused.
    if (saved)
        co_await handOver(chosen);
    // The tab may have been closed during the hand-over; the choice is already saved, and no
    // member may be touched from here on.
    if (!self)
        co_return;
    m_busy = false;
    if (!saved) {
        // The switch goes back to what the store still holds.
        m_preferences = previous;
        p4vShowNotice(this, QStringLiteral("Enregistrement impossible."), P4VNoticeTone::danger);
    }
    render();
}

QCoro::Task<> SettingsNotificationsTab::requestPermission()
{
    if (m_busy)
        co_return;
    QPointer<SettingsNotificationsTab> self(this);
    m_busy = true;
    render();
    const auto askPermission = m_services.requestPermission;
    const auto handOver = m_services.handOver;
    const P4VNotificationPreferences preferences = m_preferences;
    bool granted = false;
    // Both calls share one try: an exception from either one counts as not authorised.
    try {
        granted = co_await askPermission();
        co_await handOver(preferences);
    } catch (...) {
        granted = false;
    }
    if (!self)
        co_return;
    // A load waiting at this moment compares this value with the one it started from, and drops
    // its own answer if they differ.
    m_permissionGranted = granted;
    m_busy = false;
    render();
    if (granted)
        p4vShowNotice(this, QStringLiteral("Notifications autorisées."), P4VNoticeTone::success);
    else
        p4vShowNotice(this, QStringLiteral("Notifications non autorisées."), P4VNoticeTone::danger);
}

void SettingsNotificationsTab::render()
{
    // Exactly one of the three shows: the spinner while loading, the error view when there is a
    // message, otherwise the card.
    m_spinner->setVisible(m_loading);
    m_errorView->setVisible(!m_loading && !m_error.isEmpty());
    m_errorLabel->setText(m_error);
    const bool showCard = !m_loading && m_error.isEmpty();
    m_scroll->setVisible(showCard);
    // Often called from a tap on a button inside this very content, so the old card is deleted
    // later, once that handler has returned. Hiding it now keeps it from showing beside the new
    // one.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    if (!showCard)
        return;
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_permissionGranted) {
        const P4VTheme &theme = p4vTheme();
        auto *banner = new QWidget;
        banner->setObjectName(QStringLiteral("notificationsBanner"));
        banner->setAttribute(Qt::WA_StyledBackground, true);
        banner->setStyleSheet(QStringLiteral("QWidget#notificationsBanner{background:%1;border-radius:%2px;}")
                                  .arg(p4vWithOpacity(theme.error, 0.10).name(QColor::HexArgb))
                                  .arg(px(8)));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(px(10), px(8), px(10), px(8));
        row->setSpacing(px(8));
        row->addWidget(new P4VIcon(p4vOutlineIcon(kNotificationsIcon), 18, theme.error), 0, Qt::AlignVCenter);
        QLabel *text = p4vPlainLabel(QString::fromUtf16(u"Notifications non autorisées sur cet appareil."), 13,
                                     kP4VRegularWeight, theme.error);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        QPointer<SettingsNotificationsTab> self(this);
        std::function<void()> onAllow;
        // While an action runs the callback stays empty, so the button has nothing to start; the
        // render that ends the action builds it again with one.
        if (!m_busy) {
            onAllow = [self] {
                if (self)
                    self->requestPermission();
            };
        }
        auto *allow = new OutlineSiteBtn(QStringLiteral("Autoriser"), theme.error, std::move(onAllow), 13);
        allow->setObjectName(QStringLiteral("notificationsAllow"));
        row->addWidget(allow, 0, Qt::AlignVCenter);
        column->addWidget(banner);
        column->addSpacing(px(10));
    }
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all()) {
        column->addWidget(topicTile(topic));
        column->addSpacing(px(8));
    }
    auto *card = new SettingsSectionCard(QStringLiteral("Notifications"), body);
    m_content = card;
    // Inserted at the top, ahead of whatever else the column holds.
    m_scrollColumn->insertWidget(0, card);
    // A widget added to a parent already on screen is not shown immediately by its layout, so it
    // is shown here.
    card->show();
}

// Builds one row: title and wrapping description on the left, switch on the right. The topic's key
// doubles as the accessible name of both the tile and its switch.
QWidget *SettingsNotificationsTab::topicTile(const P4VNotificationTopic &topic)
{
    const P4VSettingsColors colors = p4vSettingsColors();
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("notificationTopic"));
    tile->setAccessibleName(topic.key);
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setStyleSheet(QStringLiteral("QWidget#notificationTopic{background:%1;border:1px solid %2;border-radius:%3px;}")
                            .arg(colors.pageBackground.name(QColor::HexArgb))
                            .arg(colors.outline.name(QColor::HexArgb))
                            .arg(px(8)));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(px(10), px(8), px(10), px(8));
    row->setSpacing(px(10));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(px(2));
    texts->addWidget(p4vPlainLabel(topic.title, 13, kP4VRegularWeight, colors.onSurface));
    QLabel *description = p4vPlainLabel(topic.description, 12, kP4VRegularWeight, colors.muted);
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    const bool on = m_preferences.enabled(topic.key);
    QPointer<SettingsNotificationsTab> self(this);
    // The key is copied because the topic is only a reference that the callback may outlive. The
    // tap asks for the opposite of the position drawn: a switch built as on requests off, which
    // stays right because each change rebuilds the row.
    auto *toggle = new TopicSwitch(on, [self, key = topic.key, on] {
        if (self)
            self->setTopic(key, !on);
    });
    // Disabled during an action, which also makes the switch paint its track at half opacity.
    toggle->setEnabled(!m_busy);
    toggle->setAccessibleName(topic.key);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return tile;
}
