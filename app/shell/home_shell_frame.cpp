// The shell's visible frame: the two layouts, the sidebar panel and drawer with the menu, the
// restaurant card and session actions, and the top bar.
#include "shell/home_shell.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "entry/root_navigator.h"
#include "core/icons.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/theme.h"
#include "orders/rules/order_vocabulary.h"
#include "shell/frame_widgets.h"
#include "shell/restaurant_identity.h"

namespace {

// Builds and places the shell's chrome: the menu in a sidebar or drawer, the top bar and the host
// for the page. buildFrame makes the lasting containers; rebuildChrome recreates their contents
// from the current state, so a state change is an assignment followed by that call. Movement is
// separate: animateFrame drives m_sidebarT and m_drawerT between 0 and 1, and layoutFrame turns
// them into geometry on each tick. rebuildChrome and layoutFrame do nothing until buildFrame has
// finished. usesDesktopShell picks the layout, and both layouts share these containers.
int px(double logical)
{
    return p4vScaledPx(logical);
}

// A label that shortens its text when space runs out. The colour is set for the disabled state
// too, because layoutFrame disables the whole sidebar or drawer while it slides away and the text
// would otherwise turn grey.
QLabel *frameLabel(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new P4VElidedLabel(text, parent);
    label->setFont(p4vFont(size, weight, parent));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The title of page 4 and the order's status badge on one row: the badge keeps its width up to
// its limit, the title takes the rest and is cut.
class TitleBadgeRow : public QWidget {
public:
    TitleBadgeRow(QWidget *title, QWidget *badge, bool wideBadge, QWidget *parent)
        : QWidget(parent), m_title(title), m_badge(badge), m_wideBadge(wideBadge)
    {
        // The row takes both widgets as children and places them by hand in resizeEvent; no layout
        // is involved.
        title->setParent(this);
        badge->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        const QSize t = m_title->sizeHint();
        const QSize b = m_badge->sizeHint();
        return {t.width() + px(4) + b.width(), std::max(t.height(), b.height())};
    }
    // A minimum width of 0 lets the row shrink with the top bar, so a long title cannot force the
    // window wider.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int gap = px(4);
        const int free = std::max(0, width() - gap);
        // Unless the badge is wide, it gets at most 63 % of the free width and at most 120 logical
        // px. At scale 1, a row of 154 px leaves 150 after the gap, so the limit is 94; a row of
        // 204 leaves 200 and the limit is 120.
        const int limit = m_wideBadge ? free : std::min(int(free * 0.63), px(120));
        const int badgeWidth = std::clamp(m_badge->sizeHint().width(), 0, std::max(0, limit));
        // The title is no wider than its own text, so the badge follows right after it instead of
        // sitting at the far edge. With 200 px free and a badge of 120, the title gets at most 80
        // and is cut beyond that.
        const int titleWidth = std::clamp(m_title->sizeHint().width(), 0, std::max(0, free - badgeWidth));
        m_title->setGeometry(0, 0, titleWidth, height());
        const int badgeHeight = std::min(height(), m_badge->sizeHint().height());
        m_badge->setGeometry(titleWidth + gap, (height() - badgeHeight) / 2, badgeWidth, badgeHeight);
    }

private:
    QWidget *m_title;
    QWidget *m_badge;
    bool m_wideBadge;
};

// A child entry with its tree branch at 32.5 px from the left, 10 px wide, full height.
class BranchRow : public QWidget {
public:
    // Takes over the entry and draws the branch over it. The height is fixed from the entry's size
    // hint at construction, so an entry whose height changes later needs a new row.
    BranchRow(P4VSidebarEntry *entry, bool isLast, QWidget *parent) : QWidget(parent), m_entry(entry)
    {
        entry->setParent(this);
        m_branch = new P4VSidebarBranch(p4vTheme().onSurface, isLast, this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(entry->sizeHint().height());
    }
    QSize sizeHint() const override { return m_entry->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_entry->setGeometry(rect());
        m_branch->setGeometry(int(std::lround(p4vScaled(32.5))), 0, px(10), height());
        // The branch must stay above the entry, which fills the whole row and would cover it.
        m_branch->raise();
    }

private:
    P4VSidebarEntry *m_entry;
    P4VSidebarBranch *m_branch;
};

// The restaurant card: a tinted surface holding the identity and the chooser mark.
class RestaurantCardButton : public P4VFrameButton {
public:
    RestaurantCardButton(std::function<void()> onTap, QWidget *parent) : P4VFrameButton(std::move(onTap), parent)
    {
        // openRestaurantSelector finds the card by this name after a rebuild; changing it here
        // alone would leave the popup without an anchor.
        setObjectName(QStringLiteral("sidebar-restaurant-selector"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {px(200), px(60)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VTheme &theme = p4vTheme();
        QColor tint = p4vWithOpacity(theme.primary, theme.isDark() ? 0.15 : 0.05);
        // The tint deepens under the pointer and is stronger in the dark theme: 0.15 to 0.2 there,
        // 0.05 to 0.08 in the light one.
        if (hovered())
            tint = p4vWithOpacity(theme.primary, theme.isDark() ? 0.2 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), p4vScaled(14), p4vScaled(14));
    }
};

// The bordered row of session actions.
class ActionRowBox : public QWidget {
public:
    explicit ActionRowBox(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("sidebar-session-actions")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p4vTheme().outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(12), p4vScaled(12));
    }
};

QWidget *thinDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, p4vTheme().outline);
    line->setPalette(palette);
    return line;
}

// Swaps the content of a host. The old widget is hidden at once, so its layout gives the space to
// the new one, and current is moved to the new widget before the old one is really deleted.
void replaceInHost(QWidget *host, QPointer<QWidget> &current, QWidget *next)
{
    if (current) {
        current->hide();
        current->deleteLater(); // its button may be the one whose click runs now
    }
    current = next;
    if (host->layout())
        host->layout()->addWidget(next);
    else
        next->setParent(host);
    // A widget added to a parent that is visible already stays hidden until it is shown
    // explicitly.
    next->show();
}

} // namespace

// ---- Layout choice and state ---------------------------------------------------------------------

bool HomeShell::usesDesktopShell() const
{
    return p4vUsesDesktopShellFor(p4vUsesDesktopControls(this), p4vLogical(width()));
}

// The chrome is rebuilt before the slide, because the top bar shows its Menu button just while the
// sidebar is away.
void HomeShell::setDesktopSidebarShown(bool shown)
{
    if (m_desktopSidebarShown == shown)
        return;
    m_desktopSidebarShown = shown;
    rebuildChrome();
    animateFrame(false);
}

// Marks the menu open, rebuilds its content and then slides it in, so the drawer already shows the
// current state when it appears.
void HomeShell::openMobileMenu()
{
    onUserInteraction();
    m_mobileMenuOpen = true;
    rebuildChrome();
    animateFrame(false);
}

void HomeShell::closeMobileMenu()
{
    onUserInteraction();
    m_mobileMenuOpen = false;
    rebuildChrome();
    animateFrame(false);
}

// Uses the group's enum value as index into m_groupOpen, so the array needs a slot for each value
// passed. The frame's geometry is unaffected, hence no animation.
void HomeShell::toggleGroup(P4VMenuGroup group)
{
    bool &flag = m_groupOpen[static_cast<size_t>(group)];
    flag = !flag;
    rebuildChrome();
}

// Gathers the state that decides which menu rows exist, which one is highlighted and which groups
// are open. The rules themselves are in p4vNavigationMenu.
QList<P4VMenuRow> HomeShell::navigationMenuItems() const
{
    P4VMenuInputs inputs;
    inputs.canOpen = [this](int page) { return canOpenPage(page); };
    inputs.multipleReadyEstablishments = hasMultipleReadyEstablishments();
    inputs.page = m_page;
    inputs.groupOpen = m_groupOpen;
    return p4vNavigationMenu(inputs);
}

void HomeShell::openMultiRestaurant()
{
    // The page to return to is recorded only when coming from elsewhere; recorded again on the
    // chooser itself, it would make the back button lead to the chooser.
    if (m_page != kP4VMultiRestaurantPage) {
        m_pageBeforeEstablishments = m_page;
        selectPage(kP4VMultiRestaurantPage, true);
        return;
    }
    if (m_mobileMenuOpen)
        closeMobileMenu();
}

// ---- Detail titles and back ----------------------------------------------------------------------

std::optional<QString> HomeShell::detailTopBarTitle() const
{
    if (m_page == 4) {
        const std::optional<Order> &selected = m_data->selectedOrder();
        // Without a selected order, the first one in the list stands in. chromeDataKey and
        // buildTopBar repeat this choice and have to agree with it, or title, badge and key would
        // describe different orders.
        const Order *shown = selected ? &*selected : (m_data->orders().isEmpty() ? nullptr : &m_data->orders().first());
        if (!shown)
            return QStringLiteral("Commande");
        const QString reference = frameHooks().orderPageReference ? frameHooks().orderPageReference(*shown)
                                                                  : p4vOrderPageReference(*shown);
        return reference.isEmpty() ? QStringLiteral("Commande") : reference;
    }
    if (m_page == 2 && !m_ticketDetailTitle.trimmed().isEmpty())
        return m_ticketDetailTitle.trimmed();
    if (m_page == 26 && !m_customerDetailTitle.trimmed().isEmpty())
        return m_customerDetailTitle.trimmed();
    if (p4vIsInvoicesPage(m_page) && !m_invoiceDetailTitle.trimmed().isEmpty())
        return m_invoiceDetailTitle.trimmed();
    return std::nullopt;
}

int HomeShell::orderDetailBackIndex() const
{
    return p4vOrderDetailBackIndex(m_data->selectedOrderOrigin());
}

// Lets a page announce its detail view; a title that is empty or blank ends it. The invoice pages
// share one title, and pages without a detail title are ignored with no rebuild.
void HomeShell::setDetailTitle(int page, const QString &title)
{
    if (page == 2)
        m_ticketDetailTitle = title;
    else if (page == 26)
        m_customerDetailTitle = title;
    else if (p4vIsInvoicesPage(page))
        m_invoiceDetailTitle = title;
    else
        return;
    rebuildChrome();
}

// Keeps one callback per page, the latest replacing the one before. It returns true when the page
// closed its detail itself.
void HomeShell::setPageCloseDetail(int page, std::function<bool()> closeDetail)
{
    m_closeDetail[page] = std::move(closeDetail);
}

// Works from the outermost case inwards: the chooser returns to the remembered page, an order to
// the page it was opened from, and a ticket, customer or invoice detail to its own list.
void HomeShell::handleDetailTopBarBack()
{
    onUserInteraction();
    if (m_page == kP4VMultiRestaurantPage) {
        selectPage(m_pageBeforeEstablishments, true);
        return;
    }
    if (m_page == 4) {
        selectPage(orderDetailBackIndex(), true);
        return;
    }
    if (m_page == 2 && !m_ticketDetailTitle.trimmed().isEmpty()) {
        // Tickets have no close callback in this path: the title is cleared, the page's seed moves
        // on and the frame is rebuilt.
        m_ticketDetailTitle.clear();
        ++m_ticketsPageSeed;
        m_mobileMenuOpen = false;
        rebuild();
        return;
    }
    // Pages 29 and 32 share the invoice title, page 26 has the customer title. The reference lets
    // the code below clear the right one.
    for (const int page : {26, 29, 32}) {
        QString &title = page == 26 ? m_customerDetailTitle : m_invoiceDetailTitle;
        if (m_page != page || title.trimmed().isEmpty())
            continue;
        const auto found = m_closeDetail.find(page);
        // The page gets the first chance to close its detail. If it returns true, the shell leaves
        // title and frame alone; with no callback, an empty one or false, the shell clears the
        // title and rebuilds.
        const bool closedByPage = found != m_closeDetail.end() && found->second && found->second();
        if (!closedByPage) {
            title.clear();
            m_mobileMenuOpen = false;
            rebuild();
        }
        return;
    }
    // Otherwise the shell's own page above it, if any, goes away.
    QWidget *window = this->window();
    if (m_navigator && window != this && m_navigator->isShown(this)) {
        // The shell is the bottom page of the navigator: nothing to pop here.
    }
}

QString HomeShell::topBarUserName() const
{
    return p4vTopBarUserName(effectivePermissionSession(), m_session);
}

// ---- Frame building ------------------------------------------------------------------------------

void HomeShell::buildFrame()
{
    m_sidebarSlot = new QWidget(m_frame);
    m_sidebarSlot->setObjectName(QStringLiteral("sidebar-slot"));
    m_sidebarPanel = new P4VFrameSurface(18, true, m_sidebarSlot);
    m_sidebarPanel->setObjectName(QStringLiteral("design-sidebar"));
    auto *sidebarLayout = new QVBoxLayout(m_sidebarPanel);
    // The surfaces paint their shadow inside their own rectangle, so their content is inset by
    // this room. Outer margins subtract the same amount, which makes the visible edge land where
    // the design wants it.
    const int room = px(P4VFrameSurface::shadowRoom());
    sidebarLayout->setContentsMargins(room, room, room, room);

    m_workspace = new QWidget(m_frame);
    m_workspace->setObjectName(QStringLiteral("design-workspace"));
    auto *workspaceLayout = new QVBoxLayout(m_workspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(0);
    m_topBarHost = new QWidget(m_workspace);
    auto *topBarLayout = new QVBoxLayout(m_topBarHost);
    topBarLayout->setContentsMargins(0, 0, 0, 0);
    m_pageHost = new QWidget(m_workspace);
    m_pageArea = new QVBoxLayout(m_pageHost);
    m_pageArea->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->addWidget(m_topBarHost);
    workspaceLayout->addWidget(m_pageHost, 1);

    m_scrim = new P4VSidebarScrim([this] { closeMobileMenu(); }, m_frame);
    m_drawer = new QWidget(m_frame);
    auto *drawerLayout = new QVBoxLayout(m_drawer);
    // With the surface's own shadow room added back, its visible edge ends up 8 logical px from
    // the top and bottom.
    drawerLayout->setContentsMargins(0, px(8) - room, 0, px(8) - room);
    auto *drawerSurface = new P4VFrameSurface(20, true, m_drawer);
    drawerSurface->setObjectName(QStringLiteral("design-drawer"));
    auto *drawerInner = new QVBoxLayout(drawerSurface);
    drawerInner->setContentsMargins(room, room, room, room);
    drawerLayout->addWidget(drawerSurface);
    m_drawer->hide();

    for (QVariantAnimation **animation : {&m_sidebarAnimation, &m_drawerAnimation}) {
        *animation = new QVariantAnimation(this);
        (*animation)->setEasingCurve(QEasingCurve::InOutCubic);
    }
    // Each tick stores the progress and lays the frame out again, so the sidebar, the workspace
    // beside it and the drawer move together.
    connect(m_sidebarAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sidebarT = value.toDouble();
        layoutFrame();
    });
    connect(m_drawerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawerT = value.toDouble();
        layoutFrame();
    });
    // Colours are put into labels, icons and style sheets when they are built, so a theme change
    // needs new chrome and not just a repaint. The cleared signature no longer matches the chrome
    // on screen.
    p4vOnThemeChanged(this, [this] {
        m_chromeSignature.clear();
        rebuildChrome();
        update();
    });
    // Set last, because layoutFrame and rebuildChrome use the containers made above as soon as
    // this is true.
    m_frameBuilt = true;
}

// Moves sidebar and drawer towards the state held in m_desktopSidebarShown and m_mobileMenuOpen.
// Immediate means a jump to the end position, used when the layout itself has just changed.
void HomeShell::animateFrame(bool immediate)
{
    const bool desktop = usesDesktopShell();
    const int duration = immediate ? 0 : int(m_limits.frameAnimation.count());
    const auto drive = [duration](QVariantAnimation *animation, double &t, double target) {
        animation->stop();
        if (duration <= 0 || t == target) {
            t = target;
            return false;
        }
        animation->setStartValue(t);
        animation->setEndValue(target);
        // The time shrinks with the distance left, so a reversed slide keeps its pace: with a full
        // duration of 200 ms and t at 0.25 on the way to 1, 150 ms remain. The lower bound of 1
        // avoids an animation of no length.
        animation->setDuration(std::max(1, int(std::lround(duration * std::abs(target - t)))));
        animation->start();
        return true;
    };
    // Both are driven whichever layout is showing, so the hidden one is in the right position if
    // the window changes layout.
    drive(m_sidebarAnimation, m_sidebarT, m_desktopSidebarShown ? 1.0 : 0.0);
    drive(m_drawerAnimation, m_drawerT, m_mobileMenuOpen ? 1.0 : 0.0);
    m_scrim->setOpen(!desktop && m_mobileMenuOpen, duration, m_workspace);
    // A jump starts no animation and so gives no tick; the new positions are applied here.
    layoutFrame();
}

void HomeShell::layoutFrame()
{
    if (!m_frameBuilt)
        return;
    m_frame->setGeometry(rect());
    const double w = p4vLogical(width());
    const double h = p4vLogical(height());
    const int room = px(P4VFrameSurface::shadowRoom());
    auto *workspaceLayout = static_cast<QVBoxLayout *>(m_workspace->layout());
    if (usesDesktopShell()) {
        const double pad = 8;
        // The width the sidebar takes from the workspace, with its 8 px gap: 0 when hidden,
        // kP4VSidebarWidth + 8 when fully shown.
        const double slot = m_sidebarT * (kP4VSidebarWidth + 8);
        m_sidebarSlot->setVisible(m_sidebarT > 0);
        m_sidebarSlot->setGeometry(px(pad) - room, px(pad) - room, px(slot) + room, px(h - 2 * pad) + 2 * room);
        // The panel keeps its full width and slides left inside the slot, which clips it. With
        // m_sidebarT at 1 its x is 0; at 0.5 it is about minus half of the sidebar width plus gap,
        // so its content is not squeezed on the way.
        m_sidebarPanel->setGeometry(px(slot) + room - px(kP4VSidebarWidth + 8) - room, 0,
                                    px(kP4VSidebarWidth) + 2 * room, m_sidebarSlot->height());
        // Disabled as soon as hiding begins, so a click during the slide does not reach a menu
        // that is leaving.
        m_sidebarPanel->setEnabled(m_desktopSidebarShown);
        // Takes what the slot leaves. It is widened by the shadow room on all sides, so the
        // shadows of the surfaces inside are not cut off.
        m_workspace->setGeometry(px(pad + slot) - room, px(pad) - room, px(w - 2 * pad - slot) + 2 * room,
                                 px(h - 2 * pad) + 2 * room);
        m_topBarHost->layout()->setContentsMargins(0, 0, 0, 0);
        m_pageArea->setContentsMargins(room, px(8) - room, room, room);
        workspaceLayout->setSpacing(0);
        m_drawer->hide();
        m_scrim->hide();
        if (m_flashOverlay) {
            m_flashOverlay->setGeometry(m_frame->rect());
            m_flashOverlay->raise();
        }
    } else {
        const double margin = p4vIsPhone(this) ? 6 : 10;
        m_sidebarSlot->hide();
        m_workspace->setGeometry(rect());
        m_topBarHost->layout()->setContentsMargins(px(margin) - room, px(6) - room, px(margin) - room, 0);
        // The top margin is reduced by the room, because the top bar above already ends with that
        // much shadow space.
        m_pageArea->setContentsMargins(px(margin), px(10) - room, px(margin), px(10));
        const double drawerWidth = p4vDrawerWidth(w);
        // At 0 the drawer lies fully off the left edge, at 1 its visible edge is 8 px in. With a
        // drawer 300 wide, x runs from -300 to 8 and is -146 halfway.
        const double x = -drawerWidth + m_drawerT * (8 + drawerWidth);
        m_drawer->setGeometry(px(x) - room, 0, px(drawerWidth) + 2 * room, height());
        // Stays visible until the slide out has finished; the line below cuts off input as soon as
        // closing begins.
        m_drawer->setVisible(m_drawerT > 0);
        m_drawer->setEnabled(m_mobileMenuOpen);
        m_scrim->setGeometry(rect());
        // The flash covers the page; the menu's scrim and drawer stay above it.
        if (m_flashOverlay) {
            m_flashOverlay->setGeometry(m_frame->rect());
            m_flashOverlay->raise();
        }
        if (m_scrim->isVisible())
            m_scrim->raise();
        m_drawer->raise();
    }
}

// Replaces menu panel and top bar with new ones built from the current state. Pointers into the
// old chrome go stale by this, so callers must look widgets up again afterwards.
void HomeShell::rebuildChrome()
{
    if (!m_frameBuilt)
        return;
    const bool desktop = usesDesktopShell();
    // The first build counts as a change too, since m_builtDesktop is still empty; the frame then
    // takes its position without an animation.
    const bool layoutChanged = !m_builtDesktop || *m_builtDesktop != desktop;
    m_builtDesktop = desktop;

    // Keep the menu where the user scrolled it.
    for (QPointer<QWidget> *content : {&m_sidebarContent, &m_drawerContent}) {
        if (*content) {
            if (auto *scroll = (*content)->findChild<QScrollArea *>(QStringLiteral("shell-menu-scroll")))
                m_menuScroll = scroll->verticalScrollBar()->value();
        }
    }
    if (desktop) {
        // The content of the other layout goes away, so the menu exists once and the scroll
        // position is not read from a stale copy next time.
        if (m_drawerContent) {
            m_drawerContent->hide();
            m_drawerContent->deleteLater();
            m_drawerContent = nullptr;
        }
        replaceInHost(m_sidebarPanel, m_sidebarContent, buildMenuPanel(true));
    } else {
        if (m_sidebarContent) {
            m_sidebarContent->hide();
            m_sidebarContent->deleteLater();
            m_sidebarContent = nullptr;
        }
        replaceInHost(m_drawer->findChild<QWidget *>(QStringLiteral("design-drawer")), m_drawerContent,
                      buildMenuPanel(false));
    }
    // Taken in the same call as the top bar is built, so the key describes the data that the bar
    // shows.
    m_chromeDataKey = chromeDataKey();
    replaceInHost(m_topBarHost, m_topBar, buildTopBar(desktop, desktop && m_desktopSidebarShown));
    // Holds the size classes the chrome was built for. The 1150 limit is the one buildTopBar uses
    // for the user's name and role; the two have to change together.
    m_chromeSignature = QStringLiteral("%1|%2|%3").arg(desktop).arg(p4vIsPhone(this)).arg(p4vLogical(width()) <= 1150);
    if (layoutChanged)
        animateFrame(true);
    else
        layoutFrame();
}

// Condenses the data the chrome depends on into one string, so that two states can be compared
// cheaply. Content added to the top bar that comes from changing data belongs in here too.
QString HomeShell::chromeDataKey() const
{
    QStringList parts;
    parts << detailTopBarTitle().value_or(QString()) << topBarActionLabels().join(QLatin1Char('|'));
    if (m_page == 4) {
        const std::optional<Order> &selected = m_data->selectedOrder();
        const Order *shown = selected ? &*selected : (m_data->orders().isEmpty() ? nullptr : &m_data->orders().first());
        if (shown)
            parts << QString::number(shown->id) << QString::number(shown->statusCode) << shown->type;
        parts << QString::number(orderDetailBackIndex());
    }
    // A control character separates the parts because ordinary titles do not contain it: "1" and
    // "23" cannot be confused with "12" and "3".
    return parts.join(QChar(0x1F));
}

// ---- Menu panel ----------------------------------------------------------------------------------

QWidget *HomeShell::buildMenuPanel(bool permanent)
{
    auto *panel = new QWidget();
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(px(10), px(8), px(10), px(10));
    column->setSpacing(px(8));
    if (permanent)
        column->addWidget(sidebarTitle([this] { setDesktopSidebarShown(false); }));
    else
        column->addWidget(sidebarTitle([this] { closeMobileMenu(); }));
    column->addWidget(sidebarHeader(permanent));
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("shell-menu-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QWidget *menu = navigationMenuWidget(!permanent);
    scroll->setWidget(menu);
    menu->setAutoFillBackground(false); // setWidget turns it on: the panel shows through
    // A thin handle in the ink of the panel, no arrows: the platform's bar clashes with the card.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                                         "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                                         "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                         "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                              .arg(px(6))
                              .arg(p4vWithOpacity(p4vTheme().onSurface, 0.22).name(QColor::HexArgb))
                              .arg(px(3)));
    column->addWidget(scroll, 1);
    column->addWidget(sidebarActions());
    const int saved = m_menuScroll;
    // The new scroll area has no range until it has been laid out, so a value set now would be
    // clamped to 0. The call waits for the event loop and is dropped if the scroll area is gone by
    // then.
    QTimer::singleShot(0, scroll, [scroll, saved] { scroll->verticalScrollBar()->setValue(saved); });
    return panel;
}

QWidget *HomeShell::sidebarTitle(std::function<void()> onClose)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(px(6), 0, 0, 0);
    layout->addWidget(frameLabel(QStringLiteral("PLATEVORA"), 18, 400, p4vTheme().onSurface, row), 1);
    P4VIconAction::Look look;
    look.icon = 0xE039;
    look.iconSize = 18;
    look.navigation = true;
    look.outlined = true;
    look.side = 36;
    layout->addWidget(new P4VIconAction(QStringLiteral("Fermer le menu"), look, std::move(onClose), row));
    return row;
}

// Builds the restaurant card. With several ready establishments a tap opens the chooser; with one,
// it goes to page 0 if that page is permitted; otherwise the card has no action.
QWidget *HomeShell::sidebarHeader(bool permanent)
{
    const bool several = hasMultipleReadyEstablishments();
    const P4VRestaurantCard card = p4vRestaurantCard(m_session, m_establishments.list, several);
    std::function<void()> onTap;
    // The tap handler is made before the button it needs as anchor, so it holds a shared slot that
    // is filled right after the button exists.
    auto anchor = std::make_shared<QPointer<QWidget>>();
    if (several) {
        // While the selector is loading or switching, the card gets no handler and shows a spinner
        // in place of the chevron.
        if (!m_restaurantSelectorOpen)
            onTap = [this, anchor] { openRestaurantSelector(*anchor); };
    } else if (canOpenPage(0)) {
        onTap = [this, permanent] { selectPage(0, !permanent); };
    }
    auto *button = new RestaurantCardButton(std::move(onTap), nullptr);
    *anchor = button;
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(px(10), px(10), px(10), px(10));
    layout->setSpacing(px(6));
    auto *identity = new SidebarRestaurantIdentity(card.name, card.subtitle, card.logoUrl, button);
    button->setToolTip(identity->toolTip()); // the identity lets the pointer through to the card
    layout->addWidget(identity, 1);
    if (several) {
        if (m_restaurantSelectorOpen) {
            layout->addWidget(new P4VFrameSpinner(16, 2, button));
        } else {
            auto *chevron = new P4VIcon(p4vOutlineIcon(0xE05D), 16, p4vTheme().onSurface, button);
            chevron->setNavigation(true);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(chevron);
        }
    }
    return button;
}

QWidget *HomeShell::sidebarActions()
{
    auto *box = new ActionRowBox(nullptr);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(px(4), px(4), px(4), px(4));
    row->setSpacing(px(4));
    const auto add = [&](const QString &label, char32_t icon, bool navigation, bool enabled, std::function<void()> run) {
        // A divider goes before each action except the first, so optional entries leave no stray
        // line at either end.
        if (row->count() > 0)
            row->addWidget(thinDivider(box));
        P4VIconAction::Look look;
        look.icon = icon;
        look.iconSize = 19;
        look.navigation = navigation;
        look.enabled = enabled;
        look.side = 40;
        auto *action = new P4VIconAction(label, look, std::move(run), box);
        action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(action, 1);
    };
    // On a phone the top bar leaves out the theme switch and the restaurants action; they appear
    // here instead, so the two places must be changed together.
    if (p4vIsPhone(this)) {
        if (p4vIsDarkTheme())
            add(QStringLiteral("Mode clair"), 0xE067, false, true, [this] { if (m_navigator) m_navigator->toggleTheme(); });
        else
            add(QStringLiteral("Mode sombre"), 0xE043, false, true, [this] { if (m_navigator) m_navigator->toggleTheme(); });
        if (canOpenVirtualRestaurants()) {
            add(QStringLiteral("Restaurants"), 0xE052, false, true, [this] {
                closeMobileMenu();
                openVirtualRestaurantsModal();
            });
        }
    }
    add(QStringLiteral("Verrouiller"), 0xE03D, true, true, [this] { lockSession(true); });
    // Disabled while a logout runs. The state is read at build time, so the chrome has to be
    // rebuilt for the button to follow it.
    add(QString::fromUtf16(u"Déconnexion"), 0xE03E, true, !m_loggingOut, [this] { logout(); });
    return box;
}

// Turns the menu rows into entries. The parameter hides the method of the same name here: it is a
// flag passed on to selectPage, true when the menu sits in the drawer.
QWidget *HomeShell::navigationMenuWidget(bool closeMobileMenu)
{
    auto *menu = new QWidget();
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, px(8), 0, px(8));
    column->setSpacing(px(2));
    const bool phone = p4vIsPhone(this);
    for (const P4VMenuRow &row : navigationMenuItems()) {
        P4VSidebarEntry::Look look;
        look.active = row.entry.highlighted;
        look.icon = row.entry.icon;
        look.phone = phone;
        if (!row.isGroup) {
            std::function<void()> tap;
            // The chooser goes through openMultiRestaurant instead of selectPage, so that the page
            // to return to is remembered.
            if (row.entry.multiRestaurant)
                tap = [this] { openMultiRestaurant(); };
            else
                tap = [this, page = row.entry.page, closeMobileMenu] { selectPage(page, closeMobileMenu); };
            column->addWidget(new P4VSidebarEntry(row.entry.label, look, std::move(tap), menu));
            continue;
        }
        look.chevronOpen = row.open;
        column->addWidget(new P4VSidebarEntry(row.entry.label, look, [this, group = row.group] { toggleGroup(group); }, menu));
        for (const P4VMenuEntry &child : row.children) {
            P4VSidebarEntry::Look childLook;
            childLook.active = child.highlighted;
            childLook.compact = true;
            childLook.icon = child.icon;
            childLook.phone = phone;
            auto *entry = new P4VSidebarEntry(
                child.label, childLook, [this, page = child.page, closeMobileMenu] { selectPage(page, closeMobileMenu); },
                nullptr);
            column->addWidget(new BranchRow(entry, child.lastChild, menu));
        }
    }
    column->addStretch();
    return menu;
}

// ---- Top bar -------------------------------------------------------------------------------------

QList<HomeShell::TopBarAction> HomeShell::topBarActions() const
{
    QList<TopBarAction> actions;
    // The callbacks change the shell although building the list does not, so they need a non-const
    // pointer.
    auto *self = const_cast<HomeShell *>(this);
    const bool phone = p4vIsPhone(this);
    const P4VShellFrameHooks &hooks = frameHooks();
    if (!phone) {
        const bool dark = p4vIsDarkTheme();
        actions.append({dark ? QStringLiteral("Mode clair") : QStringLiteral("Mode sombre"), dark ? 0xE067u : 0xE043u,
                        false, [self] {
                            if (self->m_navigator)
                                self->m_navigator->toggleTheme();
                        }});
        if (canOpenVirtualRestaurants())
            actions.append({QStringLiteral("Restaurants"), 0xE052, false, [self] { self->openVirtualRestaurantsModal(); }});
    }
    const auto &dashboard = m_data->dashboard();
    if (dashboard && dashboard->pointageQrAvailable && hooks.pointageQrBadge)
        actions.append({QStringLiteral("QR de pointage"), 0xE054, false, [self] { self->openPointageQrFromHeader(); }});
    if (canOpenPage(1))
        actions.append({QStringLiteral("Commandes"), 0xE05E, false, [self] { self->selectPage(1, true); }});
    if (canOpenPage(24))
        actions.append({QStringLiteral("Plan de tables"), 0xE06D, false, [self] { self->selectPage(24, true); }});
    actions.append({QStringLiteral("Période principale"), 0xE012, false, [self] {
                        // The page is read at the click, not when the list is built: page 8 has
                        // its own period dialog, supplied by a hook, and other pages use the
                        // orders period.
                        if (self->m_page == 8) {
                            if (frameHooks().openPertePeriodModal)
                                frameHooks().openPertePeriodModal(*self);
                        } else {
                            self->openOrdersPeriodModal();
                        }
                    }});
    if (m_page == 6 && canOpenPage(6) && hooks.openPublicCallScreen)
        actions.append({QString::fromUtf16(u"Ouvrir l’écran d’appel public"), 0xE05C, false,
                        [self] { frameHooks().openPublicCallScreen(*self); }});
    if (canOpenPage(1))
        actions.append({QStringLiteral("Nouvelle commande"), 0xE051, true, [self] { self->handleNewOrderFromHeader(); }});
    return actions;
}

QStringList HomeShell::topBarActionLabels() const
{
    QStringList labels;
    for (const TopBarAction &action : topBarActions())
        labels << action.label;
    return labels;
}

QWidget *HomeShell::buildTopBar(bool desktop, bool withSidebar)
{
    const P4VTheme &theme = p4vTheme();
    const bool phone = p4vIsPhone(this);
    const double scaledWidth = p4vLogical(width());
    const int room = px(P4VFrameSurface::shadowRoom());
    auto *bar = new P4VFrameSurface(16, true);
    bar->setObjectName(QStringLiteral("design-top-bar"));
    auto *column = new QVBoxLayout(bar);
    const int hpad = px(phone ? 8 : 12);
    column->setContentsMargins(hpad + room, room, hpad + room, room);
    column->setSpacing(0);

    auto *titleRow = new QWidget(bar);
    titleRow->setFixedHeight(px(60));
    auto *row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const std::optional<QString> detail = detailTopBarTitle();
    // The leading button is left out only when the sidebar is visible and no detail is open. A
    // detail gets the back arrow; otherwise the button brings back the sidebar on desktop and
    // opens the drawer elsewhere.
    if (detail || !withSidebar) {
        P4VTopBarButton *leading = nullptr;
        if (detail)
            leading = new P4VTopBarButton(QStringLiteral("Retour"), 0xE004, false, [this] { handleDetailTopBarBack(); }, titleRow);
        else if (desktop)
            leading = new P4VTopBarButton(QStringLiteral("Menu"), 0xE038, false, [this] { setDesktopSidebarShown(true); }, titleRow);
        else
            leading = new P4VTopBarButton(QStringLiteral("Menu"), 0xE041, false, [this] { openMobileMenu(); }, titleRow);
        row->addWidget(leading);
        row->addSpacing(px(8));
    }

    // Title: back in a detail view, else home.
    const QString title = detail ? *detail : pageTitle();
    // A title that is the company name is set 2 units smaller, 19 instead of 21 or 15 instead of
    // 17 on a phone, and bold outside the desktop layout.
    const bool companyTitle = !detail && title == p4vCompanyDisplayName(m_session);
    double size = phone ? 17 : 21;
    int weight = 400;
    if (companyTitle) {
        size -= 2;
        if (!desktop)
            weight = 700;
    }
    std::function<void()> titleTap;
    if (detail)
        titleTap = [this] { handleDetailTopBarBack(); };
    else
        titleTap = [this] { selectPage(0, true); };
    auto *titleArea = new P4VFrameButton(std::move(titleTap), titleRow);
    titleArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *titleLayout = new QHBoxLayout(titleArea);
    titleLayout->setContentsMargins(px(4), 0, px(4), 0);
    auto *pageTitleLabel = new PageTitle(title, P4VTextStyle{size, weight, theme.onSurface}, titleArea);
    pageTitleLabel->setMaxLines(1);
    pageTitleLabel->setObjectName(QStringLiteral("shellTitle"));
    // Clicks pass through the label to the surrounding button; the badge below gets the same
    // attribute, so the whole title area reacts as one.
    pageTitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label's wanted width is ignored, so a long title is cut instead of pushing the actions
    // out of the bar.
    pageTitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const Order *badgeOrder = nullptr;
    if (m_page == 4 && detail) {
        const std::optional<Order> &selected = m_data->selectedOrder();
        badgeOrder = selected ? &*selected : (m_data->orders().isEmpty() ? nullptr : &m_data->orders().first());
    }
    // Without an order or an installed hook there is no badge, and the title takes the full width
    // of its area.
    QWidget *badge = badgeOrder && frameHooks().orderStatusBadge
        ? frameHooks().orderStatusBadge(*badgeOrder, desktop ? 0 : -1)
        : nullptr;
    if (badge) {
        badge->setObjectName(QStringLiteral("shellTitleBadge"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleLayout->addWidget(new TitleBadgeRow(pageTitleLabel, badge, !desktop && !phone, titleArea), 1);
    } else {
        titleLayout->addWidget(pageTitleLabel, 1);
    }
    row->addWidget(titleArea, 1);

    // Quick actions: on the title row, or below it when it gets narrow.
    const QList<TopBarAction> actions = topBarActions();
    const double actionSize = p4vTopBarActionSize(this);
    const bool orderInTitle = m_page == 4 && (m_data->selectedOrder() || !m_data->orders().isEmpty());
    // Decided from the number of actions and their size against the logical width, so one more
    // action can move the whole group to a second row.
    const bool below = p4vTopBarActionsBelow(phone, !desktop, orderInTitle, scaledWidth, int(actions.size()), actionSize);
    auto *actionsBox = new QWidget(bar);
    auto *actionsRow = new QHBoxLayout(actionsBox);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(px(6));
    if (below)
        actionsRow->addStretch();
    for (const TopBarAction &action : actions)
        actionsRow->addWidget(new P4VTopBarButton(action.label, action.icon, action.filled, action.run, actionsBox));
    if (!below) {
        row->addSpacing(px(8));
        row->addWidget(actionsBox);
    }

    // The signed-in user.
    const QString userName = topBarUserName();
    const P4VMobileSession &effective = effectivePermissionSession();
    const bool desktopControls = p4vUsesDesktopControls(this);
    // Captures the surrounding variables by reference, which is fine because it runs before this
    // function returns. The click handler outlives the function and so holds its own QPointer.
    auto makeAvatar = [&](QWidget *parent) {
        QPointer<HomeShell> self(this);
        return new P4VTopBarAvatar(p4vNormalizeImageUrl(effective.avatarUrl),
                                   p4vTopBarInitials(userName, effective.lastName), desktopControls,
                                   [self] {
                                       if (self)
                                           self->toggleFullscreen();
                                   },
                                   parent);
    };
    // A phone layout has no room for name and role; the avatar appears there only with desktop
    // controls.
    if (phone) {
        if (desktopControls) {
            row->addSpacing(px(4));
            row->addWidget(makeAvatar(titleRow));
        }
    } else {
        row->addSpacing(px(8));
        auto *user = new QWidget(titleRow);
        user->setObjectName(QStringLiteral("top-bar-user"));
        auto *userRow = new QHBoxLayout(user);
        userRow->setContentsMargins(0, 0, 0, 0);
        userRow->setSpacing(px(8));
        userRow->addWidget(makeAvatar(user));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        const bool small = scaledWidth <= 1150;
        QLabel *name = frameLabel(userName, small ? 12 : 13, desktop ? 400 : 700, theme.onSurface, user);
        QLabel *role = frameLabel(p4vRoleLabelLikeSite(effective.role), small ? 10 : 11, 400,
                                  theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface, user);
        // Caps name and role so that a long one is shortened rather than taking space from the
        // title: 140 logical px up to a width of 1150, 200 above it.
        const int maxWidth = px(small ? 140 : 200);
        name->setMaximumWidth(maxWidth);
        role->setMaximumWidth(maxWidth);
        texts->addStretch();
        texts->addWidget(name);
        texts->addWidget(role);
        texts->addStretch();
        userRow->addLayout(texts);
        row->addWidget(user);
    }
    column->addWidget(titleRow);
    if (below) {
        column->addWidget(actionsBox);
        column->addSpacing(px(8));
    }
    return bar;
}
