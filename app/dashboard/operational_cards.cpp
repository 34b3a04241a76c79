/*
 * Builds the register, payments and clock cards as widget trees out of plain records. The register
 * and payments cards are built once from the state they are given, so a change of state needs a
 * new card. The clock content stays in place instead: setUsers compares the new list and busy ids
 * with those kept and has the rows built again when either differs. A tap on a row's toggle goes
 * out through the callback with that row's employee, and its outcome comes back through setUsers.
 * Lengths in layouts pass through the display scale, while font and icon sizes are handed to the
 * kit unscaled.
 */
#include "dashboard/operational_cards.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/dashboard_rules.h"
#include "timeclock/pointage_avatar.h"

namespace {

bool compact()
{
    return dashboardUsesPhoneFontSizes(nullptr);
}

DashboardText *mutedText(const QString &text, double size)
{
    DashboardText::Style style;
    style.size = size;
    style.tone = DashboardText::Tone::onSurfaceVariant;
    style.maxLines = 0;
    style.alignment = Qt::AlignLeft | Qt::AlignTop;
    return new DashboardText(text, style);
}

// The card's `actionButton`: outlined in the colour (on-surface and outline without one), a ring
// in place of the icon while busy, disabled when asked.
DashboardButton *actionButton(const QString &label, char32_t icon, bool busy, bool disabled, std::function<void()> onPressed,
                              std::optional<QColor> color)
{
    const P4VCompactActionStyle style = p4vCompactCardActionStyle(color);
    DashboardButton::Look look;
    if (color) {
        look.foreground = *color;
        look.border = *color;
    }
    look.radius = style.radius;
    look.minHeight = style.minHeight;
    look.paddingHorizontal = style.paddingHorizontal;
    look.fontSize = style.fontSize;
    look.fontWeight = style.fontWeight;
    auto *button = new DashboardButton(label, p4vOutlineIcon(icon), look, std::move(onPressed));
    button->setBusyState(busy);
    // Disabled is set apart from busy, so a button can be locked without a ring: it waits while
    // another action of the card runs.
    button->setEnabled(!disabled);
    return button;
}

} // namespace

// Lays the card out from top to bottom in a column with no spacing of its own, so each gap is
// added by hand and an absent part leaves no gap behind.
QWidget *dashboardCaisseCard(const DashboardCaisseCardState &state, const DashboardCaisseCardActions &actions)
{
    // Any value other than 1 counts as closed.
    const bool open = state.caisse.isOpen == 1;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(QStringLiteral("Caisse")));
    column->addSpacing(p4vScaledPx(10));
    const bool desktop = p4vUsesDesktopControls(nullptr);
    if (open) {
        // Adds to the 10 above, which makes 24 before scaling between the title and the tickets.
        // The desktop leaves this out while the register is open, but not in the closed branch
        // below, where only a narrow card does.
        if (!state.narrow && !desktop)
            column->addSpacing(p4vScaledPx(14));
        auto *tickets = new QHBoxLayout();
        tickets->setSpacing(p4vScaledPx(10));
        // The two tickets do not lock each other, but each locks the main button, and the main
        // action locks both. With only ticketXBusy set, X shows its ring and is disabled, Z can
        // still be pressed and the main button is disabled without a ring.
        DashboardButton *x = actionButton(QStringLiteral("Ticket X"), 0xE053, state.ticketXBusy,
                                          state.ticketXBusy || state.caisseBusy, actions.onPrintTicketX, std::nullopt);
        x->setObjectName(QStringLiteral("dashboardTicketX"));
        DashboardButton *z = actionButton(QStringLiteral("Ticket Z"), 0xE053, state.ticketZBusy,
                                          state.ticketZBusy || state.caisseBusy, actions.onPrintTicketZ, std::nullopt);
        z->setObjectName(QStringLiteral("dashboardTicketZ"));
        // Ignored drops the width hints of the labels: with equal stretch both buttons get half
        // the row, and a long label cannot hold the card wider than its column.
        x->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        z->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tickets->addWidget(x, 1);
        tickets->addWidget(z, 1);
        column->addLayout(tickets);
        column->addSpacing(p4vScaledPx(10));
    } else if (!state.narrow) {
        column->addSpacing(p4vScaledPx(14));
    }
    // An open register has a fixed label in red; a closed one takes both label and tone from the
    // record. Both states run the same onCaisseAction, which gets no argument, so the receiver
    // must know itself whether it closes or opens.
    const QString label = open ? QStringLiteral("Clôturer la caisse") : state.caisse.actionLabel;
    const QColor color = open ? QColor::fromRgba(kDashboardRed) : dashboardToneColor(state.caisse.actionTone);
    DashboardButton *main = actionButton(label, 0xE030, state.caisseBusy,
                                         state.caisseBusy || state.ticketXBusy || state.ticketZBusy, actions.onCaisseAction, color);
    main->setObjectName(QStringLiteral("dashboardCaisseAction"));
    main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(main);
    // Trimmed for the test only: a message of blanks adds neither gap nor text, while any other is
    // shown as it came.
    const QString message = state.caisse.autoMessage.trimmed();
    if (!message.isEmpty()) {
        column->addSpacing(p4vScaledPx(10));
        column->addWidget(mutedText(state.caisse.autoMessage, compact() ? 12 : 15));
    }
    // Takes the spare height when the card is stretched taller than its content, which stays at
    // the top.
    column->addStretch(1);
    QWidget *card = dashboardCardShell(content, nullptr);
    card->setObjectName(QStringLiteral("dashboardCaisseCard"));
    return card;
}

QWidget *dashboardPaymentsCard(const std::optional<QList<P4VDashboardPaymentMethod>> &methods)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(QStringLiteral("Paiements")));
    // The order of the tests matters: isEmpty() is reached only when there is a list. Both cases
    // share the layout and differ in the sentence alone.
    if (!methods || methods->isEmpty()) {
        column->addSpacing(p4vScaledPx(10));
        column->addWidget(mutedText(methods ? QStringLiteral("Aucun paiement encaissé sur cette période.")
                                            : QStringLiteral("Les paiements sont temporairement indisponibles."),
                                    14));
    } else {
        for (int i = 0; i < methods->size(); ++i) {
            const P4VDashboardPaymentMethod &method = methods->at(i);
            // Rules go above each row but the first: three methods give rules over the second and
            // third, none under the title.
            auto *row = new DashboardRuledRow(i == 0 ? DashboardRuledRow::Edge::none : DashboardRuledRow::Edge::top);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, p4vScaledPx(9), 0, p4vScaledPx(9));
            line->setSpacing(p4vScaledPx(8));
            auto *names = new QVBoxLayout();
            names->setSpacing(0);
            DashboardText::Style labelStyle;
            names->addWidget(new DashboardText(method.label, labelStyle));
            DashboardText::Style countStyle;
            countStyle.size = 12;
            countStyle.tone = DashboardText::Tone::onSurfaceVariant;
            names->addWidget(new DashboardText(dashboardPaymentCountText(method.count), countStyle));
            line->addLayout(names, 1);
            DashboardText::Style amountStyle;
            amountStyle.alignment = Qt::AlignRight | Qt::AlignVCenter;
            auto *amount = new DashboardText(dashboardMoney(method.amount), amountStyle);
            // Holds the amount at its own width; the names, with stretch 1, take what is left of
            // the row.
            amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            line->addWidget(amount, 0, Qt::AlignVCenter);
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    QWidget *card = dashboardCardShell(content, nullptr);
    card->setObjectName(QStringLiteral("dashboardPaymentsCard"));
    return card;
}

// ---- Clock card -----------------------------------------------------------------------------------

DashboardRuledRow::DashboardRuledRow(Edge edge, QWidget *parent) : QWidget(parent), m_edge(edge)
{
    // The colour is read from the theme at each paint, so a repaint is all a theme change needs.
    p4vOnThemeChanged(this, [this] { update(); });
}

void DashboardRuledRow::paintEvent(QPaintEvent *)
{
    if (m_edge == Edge::none)
        return;
    QPainter painter(this);
    const double rule = p4vScaled(1);
    // Kept in fractions of a pixel so that the bottom rule ends exactly on the row's edge: with a
    // height of 60 and a rule of 1.5 it runs from 58.5 to 60.
    const double y = m_edge == Edge::top ? 0 : height() - rule;
    painter.fillRect(QRectF(0, y, width(), rule), p4vTheme().outline);
}

// Leaves the row area empty: even the text for an empty list waits for the first setUsers. The
// rows have a container of their own, so rebuildRows can clear it without touching the title or
// the stretch.
DashboardPointageContent::DashboardPointageContent(bool manualAllowed, QWidget *scanAction, Toggle onToggle, QWidget *parent)
    : QWidget(parent), m_manualAllowed(manualAllowed), m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("dashboardPointageContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DashboardSalesTitle(QStringLiteral("Pointage"), scanAction));
    m_rows = new QWidget();
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_rows);
    column->addStretch(1);
}

void DashboardPointageContent::setUsers(const QList<P4VDashboardPointageUser> &users, const QSet<std::int64_t> &busyIds)
{
    // m_built lets the first call through. Both kept collections start empty, so a first call with
    // no users and no busy ids would otherwise look unchanged and the empty text would not be
    // drawn.
    if (m_built && users == m_users && busyIds == m_busyIds)
        return;
    m_users = users;
    m_busyIds = busyIds;
    m_built = true;
    rebuildRows();
}

// Finds the toggle by the object name rebuildRows gives it, such as "pointageToggle:7" for id 7.
// There is none when manual clocking is not allowed or the employee is not listed. The pointer
// should not be kept, since the next rebuild replaces the button.
DashboardButton *DashboardPointageContent::toggleFor(std::int64_t userId) const
{
    return m_rows->findChild<DashboardButton *>(QStringLiteral("pointageToggle:%1").arg(userId));
}

void DashboardPointageContent::rebuildRows()
{
    // The cast holds because the constructor gives m_rows a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(m_rows->layout());
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately;
    // it returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later: a tap on one of its toggles may be what asked for new rows.
            widget->hide();
            // Out of m_rows at once, so toggleFor cannot find an old toggle still waiting for
            // deletion beside the new one of the same name.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const bool small = compact();
    if (m_users.isEmpty()) {
        auto *empty = new QWidget();
        auto *box = new QVBoxLayout(empty);
        box->setContentsMargins(0, p4vScaledPx(9), 0, p4vScaledPx(9));
        box->addWidget(mutedText(QStringLiteral("Aucun utilisateur avec pointage actif"), 14));
        layout->addWidget(empty);
        return;
    }
    const QColor green = QColor::fromRgba(kDashboardGreen);
    const QColor red = QColor::fromRgba(kDashboardRed);
    for (int i = 0; i < m_users.size(); ++i) {
        const P4VDashboardPointageUser &user = m_users[i];
        // A rule under each row but the last: with three employees, under the first two.
        auto *row = new DashboardRuledRow(i + 1 < m_users.size() ? DashboardRuledRow::Edge::bottom : DashboardRuledRow::Edge::none);
        row->setObjectName(QStringLiteral("pointageRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, p4vScaledPx(9), 0, p4vScaledPx(9));
        line->setSpacing(0);
        line->addWidget(new PointageAvatar(user), 0, Qt::AlignVCenter);
        line->addSpacing(p4vScaledPx(10));
        auto *names = new QVBoxLayout();
        names->setSpacing(p4vScaledPx(2));
        DashboardText::Style nameStyle;
        nameStyle.size = small ? 16 : 18;
        names->addWidget(new DashboardText(user.name, nameStyle));
        DashboardText::Style statusStyle;
        statusStyle.size = small ? 12 : 15;
        statusStyle.tone = DashboardText::Tone::onSurfaceVariant;
        names->addWidget(new DashboardText(dashboardPointageStatus(user), statusStyle));
        line->addLayout(names, 1);
        if (m_manualAllowed) {
            const bool busy = m_busyIds.contains(user.id);
            DashboardButton::Look look;
            look.circle = true;
            look.minHeight = 30;
            look.border = Qt::transparent;
            // The toggle takes the colour of what a tap will do, red to stop and green to start.
            // The badge further down shows the present state, so its colours are the other way
            // round: a running clock has a red toggle and a green badge.
            look.foreground = user.running ? red : green;
            look.background = p4vBadgeBackground(look.foreground);
            look.iconSize = small ? 22 : 27;
            look.ringSize = 18;
            look.ringStroke = 1.8;
            // The closure holds copies of the callback and the employee, not a reference into
            // m_users: the callback may lead to setUsers, which replaces that list while the
            // closure is still running.
            const Toggle onToggle = m_onToggle;
            auto *toggle = new DashboardButton(QString(), p4vOutlineIcon(user.running ? 0xE04E : 0xE04F), look, [onToggle, user] {
                if (onToggle)
                    onToggle(user);
            });
            toggle->setObjectName(QStringLiteral("pointageToggle:%1").arg(user.id));
            toggle->setAccessibleName(user.running ? QStringLiteral("Arrêter le pointage de ") + user.name
                                                   : QStringLiteral("Démarrer le pointage de ") + user.name);
            toggle->setBusyState(busy);
            line->addWidget(toggle, 0, Qt::AlignVCenter);
        }
        line->addSpacing(p4vScaledPx(8));
        // The content is only the first parent: adding the badge to the row's layout moves it
        // under the row, so it goes away with the row at the next rebuild.
        ComparisonBadge *badge = ComparisonBadge::trend(
            this, user.running ? QStringLiteral("travaille actuellement") : QStringLiteral("ne travaille pas"),
            user.running ? green : red);
        // Capped so that the badge's text leaves room for the name and status.
        badge->setMaximumWidth(p4vScaledPx(small ? 132 : 170));
        line->addWidget(badge, 0, Qt::AlignVCenter);
        layout->addWidget(row);
    }
}
