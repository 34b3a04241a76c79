/*
 * Shows the update checker's state as a card and as an overlay over the host, and opens the store
 * for app updates. The checker is published as a property on a holder widget and found by walking
 * up the parents, so a dashboard card made too early can attach later. Card and overlay read the
 * checker afresh on its changed signal. The overlay takes keys and mouse during an installation,
 * but darkens the host and shows its own card only when the dashboard does not show the progress.
 * The store part tries its addresses in order and reports failure after the last.
 */
#include "desktop/desktop_update_card.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "core/url_launch.h"
#include "desktop/desktop_updates.h"

namespace {

// Key shared by install(), which writes the property, and maybeOf(), which looks for it.
const char *const kScopeProperty = "p4vDesktopUpdates";
const QString kStoreFailed = QString::fromUtf16(u"Impossible d’ouvrir le store. Réessayez dans un instant.");

} // namespace

// ---- scope ---------------------------------------------------------------------------------------

void DesktopUpdateScope::install(QWidget *holder, DesktopUpdates *checker)
{
    // The property holds a bare QObject pointer and gives the holder no ownership. maybeOf() has
    // to read it back as the same QObject * type before casting it down.
    if (holder)
        holder->setProperty(kScopeProperty, QVariant::fromValue<QObject *>(checker));
}

DesktopUpdates *DesktopUpdateScope::maybeOf(const QWidget *widget)
{
    // Starts at the widget itself, so the holder finds its own checker as well.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant held = w->property(kScopeProperty);
        // A valid variant means the property was set. The nearest holder therefore ends the
        // search, even when the pointer it holds is null.
        if (held.isValid())
            return qobject_cast<DesktopUpdates *>(held.value<QObject *>());
    }
    return nullptr;
}

// ---- card ----------------------------------------------------------------------------------------

QString p4vDesktopUpdateProgressText(std::optional<double> progress, std::optional<int> countdown)
{
    // A countdown wins over the progress value. 1 gives "1 seconde" and 5 gives "5 secondes".
    if (countdown)
        return QString::fromUtf16(u"Redémarrage dans ") + QString::number(*countdown) + QStringLiteral(" seconde")
            + (*countdown == 1 ? QString() : QStringLiteral("s"));
    if (!progress)
        return QString::fromUtf16(u"Installation de la mise à jour…");
    // Rounds down, so 0.999 reads 99 % and 100 % appears only once the progress reaches 1.
    return QString::number(static_cast<int>(std::floor(*progress * 100))) + QStringLiteral(" %");
}

// A null pointer stands for a release without a forced time; otherwise the text names the schedule
// as the feed wrote it.
QString p4vDesktopUpdateOfferText(const QDateTime *forceInstallShown)
{
    if (!forceInstallShown)
        return QStringLiteral("Une nouvelle mise à jour est disponible.");
    return QString::fromUtf16(u"Une mise à jour importante aura lieu le ") + p4vFormatDesktopSchedule(*forceInstallShown)
        + QString::fromUtf16(u" et s’installera automatiquement.");
}

// Builds the progress box and the offer box once, both inside one card; sync() later chooses which
// of them is visible and fills in the texts.
DesktopUpdateCard::DesktopUpdateCard(DesktopUpdates *checker, QWidget *parent) : QWidget(parent), m_checker(checker)
{
    setObjectName(QStringLiteral("desktopUpdateCard"));
    // The vertical Maximum policy keeps a layout with spare room from stretching the card beyond
    // its size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(p4vScaledPx(16), p4vScaledPx(14), p4vScaledPx(16), p4vScaledPx(14));
    layout->setSpacing(p4vScaledPx(8));
    const P4VTheme &theme = p4vTheme();

    m_progressBox = new QWidget(column);
    auto *progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(p4vScaledPx(8));
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(p4vScaledPx(6));
    m_progressLabel = p4vPlainLabel(QString(), 15, QFont::Medium, theme.onSurface, m_progressBox);
    progressLayout->addWidget(m_progressBar);
    progressLayout->addWidget(m_progressLabel);
    layout->addWidget(m_progressBox);

    m_offerBox = new QWidget(column);
    auto *row = new QHBoxLayout(m_offerBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(12));
    m_offerLabel = p4vPlainLabel(QString(), 15, QFont::Medium, theme.onSurface, m_offerBox);
    m_offerLabel->setWordWrap(true);
    row->addWidget(m_offerLabel, 1);
    SolidSiteBtn::Options options;
    options.label = QStringLiteral("Installer");
    options.fontSize = 15;
    options.background = theme.primary;
    options.textColor = theme.onPrimary;
    // The checker is read at tap time, because setChecker() can replace it after the button was
    // built.
    options.onTap = [this] {
        if (m_checker)
            m_checker->installManually();
    };
    m_installButton = new SolidSiteBtn(options, m_offerBox);
    m_installButton->setObjectName(QStringLiteral("desktopUpdateInstall"));
    row->addWidget(m_installButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_offerBox);

    m_errorLabel = p4vPlainLabel(QString(), 14, QFont::Normal, theme.error, column);
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    m_card = new P4VCard(column, this);
    outer->addWidget(m_card);
    // Has to come last: it ends in sync(), which uses the labels, the boxes and m_card created
    // above.
    setChecker(checker);
}

// Builds the card without a checker first, because m_dashboard must be set before setChecker() for
// the card to be registered as the dashboard card. If no holder is found above the context yet,
// event() repeats the search. The card has no parent here, so the caller has to place it.
DesktopUpdateCard *DesktopUpdateCard::forDashboard(QWidget *context)
{
    auto *card = new DesktopUpdateCard(nullptr);
    card->m_dashboard = true;
    card->setChecker(DesktopUpdateScope::maybeOf(context));
    return card;
}

void DesktopUpdateCard::setChecker(DesktopUpdates *checker)
{
    // Drops every connection from the old checker to this card. Without it the card would still
    // follow the old checker, and setting the same one twice would sync twice per change.
    if (m_checker)
        disconnect(m_checker, nullptr, this, nullptr);
    m_checker = checker;
    if (checker) {
        connect(checker, &DesktopUpdates::changed, this, &DesktopUpdateCard::sync);
        if (m_dashboard)
            checker->setDashboardCard(this);
    }
    sync();
}

bool DesktopUpdateCard::event(QEvent *event)
{
    // A dashboard card made before its shell was placed finds the checker once it is.
    if (m_dashboard && !m_checker && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        // Searches from the card's own place in the tree at each parent change or show, until
        // setChecker() fills m_checker and the condition above no longer holds.
        if (DesktopUpdates *found = DesktopUpdateScope::maybeOf(this))
            setChecker(found);
    }
    return QWidget::event(event);
}

// Derives all that is visible from the checker's current state, so it can run at any time and
// repeatedly. A missing checker counts as no offer.
void DesktopUpdateCard::sync()
{
    const bool offered = m_checker && m_checker->release();
    // Without an offer the card takes no room at all.
    m_card->setVisible(offered);
    setMaximumHeight(offered ? QWIDGETSIZE_MAX : 0);
    if (!offered)
        return;
    const DesktopRelease &release = *m_checker->release();
    const bool installing = m_checker->installing();
    m_progressBox->setVisible(installing);
    m_offerBox->setVisible(!installing);
    if (installing) {
        const std::optional<double> progress = m_checker->progress();
        if (progress) {
            // A range of 1000 moves the bar in tenths of a percent: 0.625 sets it to 625, while
            // the label reads 62 %. The range is set again each time because the other branch
            // leaves it at 0 to 0.
            m_progressBar->setRange(0, 1000);
            m_progressBar->setValue(static_cast<int>(std::clamp(*progress, 0.0, 1.0) * 1000));
        } else {
            m_progressBar->setRange(0, 0); // moving without value
        }
        m_progressLabel->setText(p4vDesktopUpdateProgressText(progress, m_checker->countdown()));
        // During the countdown the name is cleared, so that assistive tools fall back to the
        // label's text with the remaining seconds.
        m_progressLabel->setAccessibleName(m_checker->countdown() ? QString() : QStringLiteral("Progression de la mise à jour"));
    } else {
        m_offerLabel->setText(p4vDesktopUpdateOfferText(release.forceInstallShown ? &*release.forceInstallShown : nullptr));
        // A release with a forced time is announced as installing automatically, so the button is
        // shown only for one without.
        m_installButton->setVisible(!release.forceInstallAt);
    }
    const std::optional<QString> error = m_checker->error();
    // An error left from before stays hidden while an installation runs and shows together with
    // the offer.
    m_errorLabel->setVisible(!installing && error.has_value());
    m_errorLabel->setText(error.value_or(QString()));
}

// ---- overlay -------------------------------------------------------------------------------------

DesktopUpdateOverlay::DesktopUpdateOverlay(DesktopUpdates *checker, QWidget *host) : QWidget(host), m_checker(checker)
{
    setObjectName(QStringLiteral("desktopUpdateOverlay"));
    // Lets the overlay itself hold the keyboard focus, which sync() gives it.
    setFocusPolicy(Qt::StrongFocus);
    m_card = new DesktopUpdateCard(checker, this);
    // Centred, at most 520 px wide, as high as what it shows.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(p4vScaledPx(16), p4vScaledPx(16), p4vScaledPx(16), p4vScaledPx(16));
    column->addStretch(1);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // No layout of the host manages the overlay, so it watches the host for resizes and for new
    // children that would cover it.
    host->installEventFilter(this);
    if (checker)
        connect(checker, &DesktopUpdates::changed, this, &DesktopUpdateOverlay::sync);
    hide();
    sync();
}

DesktopUpdateOverlay::~DesktopUpdateOverlay()
{
    // Needed when the overlay is destroyed in the middle of an installation, with its
    // application-wide filter still on.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

// Brings visibility, key filter, geometry and focus in line with the checker. It runs on each
// changed signal and on each resize of the host, so repeating it in the same state must not alter
// the outcome.
void DesktopUpdateOverlay::sync()
{
    // A missing or disposed checker counts as not installing, which hides the overlay and also
    // releases the keyboard.
    const bool shown = m_checker && m_checker->installing() && !m_checker->disposed();
    // When the dashboard shows the progress, the overlay stays visible but unpainted: it still
    // catches the mouse and the keys.
    m_darkened = shown && !m_checker->progressOnDashboard();
    m_card->setVisible(m_darkened);
    // Acts only on a change, so m_filtering tells exactly whether the application filter is
    // installed; the destructor relies on that.
    if (shown != m_filtering) {
        // While it installs, no key reaches the program below.
        m_filtering = shown;
        if (shown)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // Subtracts the 16 px margin on both sides. At scale 1 a host 400 px wide gives 368, one of
    // 1000 px gives 520, and the lower bound of 0 keeps a very narrow host from giving a negative
    // width.
    m_card->setFixedWidth(std::min(p4vScaledPx(520), std::max(0, width() - p4vScaledPx(32))));
    setVisible(shown);
    // The card's content changed: its height follows now, not at the next resize.
    for (QLayout *inner : m_card->findChildren<QLayout *>())
        inner->invalidate();
    layout()->invalidate();
    layout()->activate();
    if (shown) {
        raise();
        // A field below the overlay gives up the focus first, so that it does not stay the active
        // input while the installation runs.
        if (QWidget *focused = QApplication::focusWidget(); focused && !isAncestorOf(focused))
            focused->clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
    // m_darkened may have changed while size and visibility did not, and then nothing else would
    // ask for a repaint.
    update();
}

bool DesktopUpdateOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the host handle its own resize as usual; the overlay only follows it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        sync();
        return false;
    }
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        raise(); // a page pushed meanwhile stays below
        return false;
    }
    if (m_filtering) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: {
            // Passes key events only to the overlay and the widgets inside it. A receiver that is
            // not a widget casts to null and is blocked too.
            auto *widget = qobject_cast<QWidget *>(watched);
            return !(widget && (widget == this || isAncestorOf(widget)));
        }
        default:
            break;
        }
    }
    return false;
}

void DesktopUpdateOverlay::paintEvent(QPaintEvent *)
{
    // With nothing painted, the dashboard and its progress stay visible through the overlay.
    if (!m_darkened)
        return;
    QPainter painter(this);
    // Black at 54 %: 255 * 0.54 is 137.7, rounded to an alpha of 138.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
}

// Accepting mouse and wheel events ends them here; ignored ones would travel on to the host, the
// overlay's parent.
void DesktopUpdateOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void DesktopUpdateOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void DesktopUpdateOverlay::wheelEvent(QWheelEvent *event) { event->accept(); }

// ---- store opener and required update ------------------------------------------------------------

QList<QUrl> p4vAppUpdateStoreUrls(const P4VAppUpdate &update, const P4VAppStoreSettings &stores)
{
    // The order of the list is the order in which the addresses are tried: the package page first
    // on Android, then the update's own link.
    QList<QUrl> urls;
    if (update.platform == QLatin1String("android")) {
        // The store's own details page of the package, over https.
        QUrl details;
        details.setScheme(QStringLiteral("https"));
        details.setHost(stores.googlePlayHost);
        details.setPath(QStringLiteral("/store/apps/details"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("id"), stores.androidPackage);
        details.setQuery(query);
        urls.append(details);
    }
    const QUrl link(update.storeUrl.trimmed(), QUrl::StrictMode);
    // Takes the link only when it is https, has a host and is not already listed. On other
    // platforms it is the sole candidate, so the list can be empty.
    if (link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty() && !urls.contains(link))
        urls.append(link);
    return urls;
}

// Tries each address until one opens. The launcher is a bare pointer used again after every
// suspension, so it must stay valid until the last attempt is over.
QCoro::Task<> p4vOpenAppUpdateStore(QWidget *context, p4v::engine::UrlLauncherPlugin *launcher, P4VAppUpdate update,
                                    std::function<void()> onFailure)
{
    // The context widget can be deleted while a launch is awaited; the guard is then null.
    QPointer<QWidget> guard(context);
    const QList<QUrl> urls = p4vAppUpdateStoreUrls(update);
    for (const QUrl &url : urls) {
        const std::optional<QUrl> address = url;
        QCoro::Task<bool> launch = p4vLaunchUrl(launcher, address);
        const bool opened = co_await launch;
        if (opened)
            co_return;
    }
    // Reached when every launch failed, and at once when there was no address to try. With the
    // widget gone, neither the callback nor the notice runs.
    if (!guard)
        co_return;
    // A callback replaces the snack bar: the caller then shows the failure in its own way.
    if (onFailure) {
        onFailure();
        co_return;
    }
    P4VSnackBar snack;
    snack.text = kStoreFailed;
    p4vShowNoticeFromSnackBar(guard, snack);
}

// Builds a dark page whose whole surface acts as one button. The line that names the store is a
// plain label, because the tap is handled by the screen and not by a child.
RequiredAppUpdateScreen::RequiredAppUpdateScreen(P4VAppUpdate update, p4v::engine::UrlLauncherPlugin *launcher,
                                                 QWidget *parent)
    : QWidget(parent), m_update(std::move(update)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("requiredAppUpdateScreen"));
    setCursor(Qt::PointingHandCursor);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = p4vTransparentScrollArea(this);
    auto *content = new QWidget();
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledPx(24), p4vScaledPx(24), p4vScaledPx(24), p4vScaledPx(24));
    column->setSpacing(p4vScaledPx(16));
    column->addStretch(1);

    auto *badge = new QLabel(content);
    const int badgeSize = p4vScaledPx(72);
    // Drawn at twice the size and later given a pixel ratio of 2, so it stays sharp on dense
    // displays: at scale 1, 144 by 144 pixels are shown as 72 by 72.
    QPixmap round(badgeSize * 2, badgeSize * 2);
    round.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and handed to the label.
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 31));
        painter.drawEllipse(QRectF(0, 0, badgeSize * 2, badgeSize * 2));
        p4vPaintIcon(painter, QRectF(0, 0, badgeSize * 2, badgeSize * 2), p4vOutlineIcon(57387), badgeSize, Qt::white);
    }
    round.setDevicePixelRatio(2);
    badge->setPixmap(round);
    badge->setFixedSize(badgeSize, badgeSize);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto *title = p4vPlainLabel(QString::fromUtf16(u"Mise à jour"), 28, QFont::Bold, Qt::white, content);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *message = p4vPlainLabel(m_update.message, 17, QFont::Normal, QColor(255, 255, 255, 200), content);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    // Any platform other than "ios" gets the Google Play name.
    const QString store =
        m_update.platform == QLatin1String("ios") ? QString::fromUtf16(u"l’App Store") : QStringLiteral("Google Play");
    auto *open = p4vPlainLabel(QStringLiteral("Ouvrir ") + store, 18, QFont::DemiBold, Qt::white, content);
    open->setObjectName(QStringLiteral("requiredUpdateOpen"));
    open->setAlignment(Qt::AlignCenter);
    column->addWidget(open);
    m_failure = p4vPlainLabel(kStoreFailed, 15, QFont::Medium, QColor::fromRgba(0xFFFF8A80), content);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setAccessibleDescription(QStringLiteral("live"));
    // Part of the layout from the start but hidden; the failure callback in openStore() only has
    // to show it.
    m_failure->hide();
    column->addWidget(m_failure);
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // A tap anywhere on the screen opens the store: the children let it through.
    for (QWidget *child : findChildren<QWidget *>()) {
        // The scroll area and its viewport keep their mouse events, since the viewport is where a
        // tap is caught. The loop has to follow setWidget(), because findChildren() sees only
        // widgets already in the tree.
        if (!qobject_cast<QAbstractScrollArea *>(child) && child != scroll->viewport())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The viewport covers the page, so the releases arrive there and not in the screen's own
    // mouseReleaseEvent().
    scroll->viewport()->installEventFilter(this);
}

void RequiredAppUpdateScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFF06070B));
}

bool RequiredAppUpdateScreen::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        openStore();
        // Consumes the release, so that it does not travel up to mouseReleaseEvent() and open the
        // store a second time.
        return true;
    }
    return false;
}

void RequiredAppUpdateScreen::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Handles a release that reaches the screen itself instead of the viewport.
    openStore();
}

// Starts one attempt to open the store. The event handlers drop the returned task, so the outcome
// shows only through the failure callback.
QCoro::Task<> RequiredAppUpdateScreen::openStore()
{
    QPointer<RequiredAppUpdateScreen> self(this);
    const P4VAppUpdate update = m_update;
    // The callback holds a QPointer instead of this, because it runs after a suspension during
    // which the screen may have been deleted.
    std::function<void()> onFailure = [self] {
        if (!self)
            return;
        self->m_storeFailed = true;
        self->m_failure->show();
    };
    QCoro::Task<> open = p4vOpenAppUpdateStore(this, m_launcher, update, std::move(onFailure));
    co_await open;
}
