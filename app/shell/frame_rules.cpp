/*
 * Holds the decisions of the shell's frame as functions that turn plain inputs into values,
 * without drawing or calling the server. The menu is built top to bottom from two fixed tables of
 * groups with single entries around them. The period functions turn a preset or picked days into
 * SQL bounds, and stored bounds back into days or a label. The reply readers tolerate absent
 * fields. Apart from the menu tables, built once, only P4VTripleTap keeps state between calls.
 */
#include "shell/frame_rules.h"

#include <algorithm>

#include <QTextBoundaryFinder>

#include "core/readers.h"
#include "shell/page_model.h"
#include "shell/shell_rules.h"

namespace {

struct ChildEntry {
    const char16_t *label;
    char32_t icon;
    int page;
    bool always; // shown with the group whatever the page permission
};

// showWhenAny decides whether the group appears, highlightOn whether its heading lights up, and
// the two can differ. Hygiène needs page 14 to appear but is also highlighted on 15 to 21 and 37;
// Paramètres is highlighted on page 34, which has no row of its own.
struct GroupEntry {
    P4VMenuGroup group;
    const char16_t *label;
    char32_t icon;
    std::vector<int> showWhenAny; // empty: always
    std::vector<int> highlightOn;
    std::vector<ChildEntry> children;
};

bool contains(const std::vector<int> &pages, int page)
{
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

P4VMenuEntry topEntry(const char16_t *label, char32_t icon, int page, bool highlighted)
{
    P4VMenuEntry entry;
    entry.label = QString::fromUtf16(label);
    entry.icon = icon;
    entry.page = page;
    entry.highlighted = highlighted;
    return entry;
}

// Built at the first call and kept, so the reference stays valid. The table stops after Inventaire
// because two single entries come between it and the groups of laterGroupEntries.
const std::vector<GroupEntry> &groupEntries()
{
    static const std::vector<GroupEntry> groups = [] {
        std::vector<GroupEntry> g;
        g.push_back({P4VMenuGroup::kitchen, u"Cuisine", 0xE019, {5, 22, 23, 24, 6}, {5, 6, 22, 23, 24},
                     {{u"Préparation", 0xE010, 5, false},
                      {u"Livraison", 0xE044, 22, false},
                      {u"Carte", 0xE040, 23, false},
                      {u"Plan de tables", 0xE06D, 24, false},
                      {u"Appel", 0xE05C, 6, false}}});
        g.push_back({P4VMenuGroup::analytics, u"Analytics", 0xE015, {7, 8}, {7, 8},
                     {{u"Rapports", 0xE014, 7, false}, {u"Perte", 0xE00A, 8, false}}});
        g.push_back({P4VMenuGroup::inventory, u"Inventaire", 0xE05A, {9, 10, 11}, {9, 10, 11},
                     {{u"Articles", 0xE04D, 9, false},
                      {u"Rayons", 0xE018, 10, false},
                      {u"Options", 0xE033, 11, false}}});
        return g;
    }();
    return groups;
}

const std::vector<GroupEntry> &laterGroupEntries()
{
    static const std::vector<GroupEntry> groups = [] {
        std::vector<GroupEntry> g;
        g.push_back({P4VMenuGroup::crm, u"CRM", 0xE024, {26, 25}, {25, 26},
                     {{u"Clients", 0xE075, 26, false}, {u"Fidélité", 0xE032, 25, false}}});
        g.push_back({P4VMenuGroup::hygiene, u"Hygiène", 0xE060, {14}, {14, 15, 16, 17, 18, 19, 20, 21, 37},
                     {{u"Vue d'ensemble", 0xE026, 14, true},
                      {u"Traçabilité", 0xE06B, 15, true},
                      {u"Températures", 0xE06A, 16, true},
                      {u"Réchauffement", 0xE064, 17, true},
                      {u"Étiquetage DLC", 0xE069, 18, true},
                      {u"Refroidissement", 0xE02D, 19, true},
                      {u"Décongélation", 0xE063, 37, true},
                      {u"Gestion huiles", 0xE02C, 20, true},
                      {u"Plan de nettoyage", 0xE079, 21, true}}});
        g.push_back({P4VMenuGroup::settings, u"Paramètres", 0xE05F, {36, 27, 28, 30, 31, 33, 29, 32},
                     {27, 28, 29, 30, 31, 32, 33, 34, 36},
                     {{u"Entreprise", 0xE00F, 27, false},
                      {u"Utilisateurs", 0xE074, 28, false},
                      {u"Permissions", 0xE061, 30, false},
                      {u"Intégrations", 0xE050, 31, false},
                      {u"Site de commandes", 0xE020, 33, false},
                      {u"Écran d’appel", 0xE05C, 36, false},
                      {u"Factures", 0xE055, 32, false}}});
        g.push_back({P4VMenuGroup::support, u"Assistance", 0xE03A, {}, {2, 3},
                     {{u"Tickets", 0xE06C, 2, true}, {u"Centre d'aide", 0xE034, 3, true}}});
        return g;
    }();
    return groups;
}

// Adds the group's row, or nothing when none of its showWhenAny pages may be opened.
// inputs.canOpen is called without a null test, so callers pass the wrapped copy made in
// p4vNavigationMenu. A closed group keeps its row and highlight but gets no children.
void appendGroup(QList<P4VMenuRow> &rows, const GroupEntry &group, const P4VMenuInputs &inputs)
{
    const bool shown = group.showWhenAny.empty()
        || std::any_of(group.showWhenAny.begin(), group.showWhenAny.end(), [&](int page) { return inputs.canOpen(page); });
    if (!shown)
        return;
    P4VMenuRow row;
    row.isGroup = true;
    row.group = group.group;
    row.open = inputs.groupOpen[static_cast<size_t>(group.group)];
    row.entry.label = QString::fromUtf16(group.label);
    row.entry.icon = group.icon;
    row.entry.highlighted = contains(group.highlightOn, inputs.page);
    if (row.open) {
        for (const ChildEntry &child : group.children) {
            if (!child.always && !inputs.canOpen(child.page))
                continue;
            P4VMenuEntry entry = topEntry(child.label, child.icon, child.page, inputs.page == child.page);
            entry.compact = true;
            row.children.append(entry);
        }
        // Marked after the permission filter, so it is the last visible child: with pages 9 and 10
        // allowed but not 11, that is Rayons.
        if (!row.children.isEmpty())
            row.children.last().lastChild = true;
    }
    rows.append(row);
}

void appendTop(QList<P4VMenuRow> &rows, const P4VMenuEntry &entry)
{
    P4VMenuRow row;
    row.entry = entry;
    rows.append(row);
}

} // namespace

QList<P4VMenuRow> p4vNavigationMenu(const P4VMenuInputs &inputs)
{
    QList<P4VMenuRow> rows;
    // An unset canOpen counts as no permission instead of throwing when called. The lambda reads
    // inputs, not in: in.canOpen holds the lambda itself, so going through in would make it call
    // itself.
    const auto canOpen = [&](int page) { return inputs.canOpen && inputs.canOpen(page); };
    P4VMenuInputs in = inputs;
    in.canOpen = canOpen;
    if (inputs.multipleReadyEstablishments) {
        P4VMenuEntry entry = topEntry(u"Multi-restaurants", 0xE068, kP4VMultiRestaurantPage, inputs.page == 35);
        entry.multiRestaurant = true;
        appendTop(rows, entry);
    }
    if (canOpen(0))
        appendTop(rows, topEntry(u"Accueil", 0xE036, 0, inputs.page == 0));
    // Page 4 has no entry of its own in the menu and lights up this one.
    if (canOpen(1))
        appendTop(rows, topEntry(u"Commandes", 0xE05E, 1, inputs.page == 1 || inputs.page == 4));
    for (const GroupEntry &group : groupEntries())
        appendGroup(rows, group, in);
    if (canOpen(12))
        appendTop(rows, topEntry(u"Comptabilité", 0xE011, 12, inputs.page == 12));
    if (canOpen(13))
        appendTop(rows, topEntry(u"Pointage", 0xE021, 13, inputs.page == 13));
    for (const GroupEntry &group : laterGroupEntries())
        appendGroup(rows, group, in);
    return rows;
}

// ---- Layouts ---------------------------------------------------------------------------------

bool p4vUsesDesktopShellFor(bool desktopControls, double scaledWidth)
{
    return desktopControls && scaledWidth > kP4VDesktopShellMinWidth;
}

// 84 % of the width, kept within 220 and 285: 300 gives 252, while 360 would give 302.4 and is cut
// to 285.
double p4vDrawerWidth(double scaledWidth)
{
    return std::clamp(scaledWidth * 0.84, 220.0, 285.0);
}

// ---- Top bar ---------------------------------------------------------------------------------

double p4vTopBarActionsWidth(int count, double actionSize)
{
    // One gap of 6 fewer than actions: three of 40 take 3 * 46 - 6 = 132. Without actions the
    // width is 0, not -6.
    return count <= 0 ? 0 : count * (actionSize + 6) - 6;
}

// With three actions of 40, 132 wide, a phone moves them below under 128 + 132 = 260. Another
// device does so only in the narrow layout with an order in the title, under 132 + 380 = 512.
bool p4vTopBarActionsBelow(bool phone, bool narrowLayout, bool orderInTitle, double scaledWidth, int count,
                           double actionSize)
{
    const double width = p4vTopBarActionsWidth(count, actionSize);
    if (phone && scaledWidth < 128 + width)
        return true;
    return narrowLayout && !phone && orderInTitle && scaledWidth < width + 380;
}

// The first name comes from the effective session but the e-mail fallback from the own one. An
// e-mail that starts with @ leaves nothing before it, so the fixed word is returned and the result
// is never empty.
QString p4vTopBarUserName(const P4VMobileSession &effective, const P4VMobileSession &own)
{
    const QString first = effective.firstName.trimmed();
    if (!first.isEmpty())
        return first;
    const QString email = own.email;
    const int at = email.indexOf(QLatin1Char('@'));
    const QString local = (at < 0 ? email : email.left(at)).trimmed();
    if (!local.isEmpty())
        return local;
    return QStringLiteral("Utilisateur");
}

namespace {
// Cuts by grapheme rather than by QChar, so a letter with a combining accent or an emoji made of
// two UTF-16 units stays whole.
QString firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return text.left(next > 0 ? next : 1);
}
} // namespace

QString p4vTopBarInitials(const QString &userName, const QString &lastName)
{
    return (firstGrapheme(userName) + firstGrapheme(lastName.trimmed())).toUpper();
}

// The results are menu pages: 5 is Préparation, 24 Plan de tables and 1 Commandes, which also
// takes an empty or unknown origin.
int p4vOrderDetailBackIndex(const QString &origin)
{
    const QString key = origin.trimmed().toLower();
    if (key == QLatin1String("prepare"))
        return 5;
    if (key == QLatin1String("table"))
        return 24;
    return 1;
}

// True on the third tap of a sequence. The window limits the gap between two taps, not the whole
// sequence: with 500 ms, taps at 0, 400 and 800 succeed, while at 0, 400 and 900 the last gap
// reaches 500 and that tap becomes a new first. Success also starts the count over.
bool P4VTripleTap::tap(std::int64_t nowMs)
{
    if (m_count > 0 && nowMs - m_lastMs >= m_window.count())
        m_count = 0; // the pause ended the previous sequence
    ++m_count;
    m_lastMs = nowMs;
    if (m_count >= 3) {
        reset();
        return true;
    }
    return false;
}

void P4VTripleTap::reset()
{
    m_count = 0;
    m_lastMs = 0;
}

// ---- Orders period ---------------------------------------------------------------------------

QString p4vPeriodServiceTime(const QString &serviceTime)
{
    const QString trimmed = serviceTime.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("04:00:00") : trimmed;
}

// Both ends are included, hence 6 and 29 days back: last7 at 10 March runs from 4 to 10 March. An
// unknown preset, "custom" included, becomes today.
P4VPeriodSelection p4vPresetSelection(const QString &preset, const QDate &anchor)
{
    const QString key = preset.trimmed().toLower();
    if (key == QLatin1String("last7"))
        return {anchor.addDays(-6), anchor, key};
    if (key == QLatin1String("last30"))
        return {anchor.addDays(-29), anchor, key};
    return {anchor, anchor, QStringLiteral("today")};
}

// The anchor is the stored start's date only for a non-custom period with a readable start,
// otherwise the business day of now. A known preset is counted from the anchor and ignores the
// stored end; any other takes the stored bounds, with the anchor in place of an unreadable one.
P4VPeriodSelection p4vInitialPeriodSelection(const QDateTime &now, const QString &serviceTime, bool custom,
                                             const QString &startSql, const QString &endSql, const QString &preset)
{
    const QString service = p4vPeriodServiceTime(serviceTime);
    const QDateTime storedStart = p4vParseSqlDateTime(startSql);
    const QDateTime storedEnd = p4vParseSqlDateTime(endSql);
    const QDate anchor = (custom || !storedStart.isValid()) ? p4vServiceBusinessDayAnchor(now, service)
                                                            : storedStart.date();
    QString key = preset.trimmed().toLower();
    if (key.isEmpty())
        key = QStringLiteral("today");
    if (key == QLatin1String("today") || key == QLatin1String("last7") || key == QLatin1String("last30"))
        return p4vPresetSelection(key, anchor);
    P4VPeriodSelection selection;
    selection.start = storedStart.isValid() ? storedStart.date() : anchor;
    // The stored end runs past midnight: with service at 04:00:00, 10 March ends at 03:59:59 on 11
    // March. Its calendar date would be a day late, so it goes through the business-day function.
    selection.end = storedEnd.isValid() ? p4vServiceBusinessDayAnchor(storedEnd, service) : anchor;
    if (selection.end < selection.start)
        std::swap(selection.start, selection.end);
    selection.preset = QStringLiteral("custom");
    return selection;
}

// A start after the end pulls the end along instead of swapping: 5 to 8 March with 10 picked
// becomes 10 to 10. p4vPickPeriodEnd mirrors this, so the start is not after the end following
// either call.
P4VPeriodSelection p4vPickPeriodStart(P4VPeriodSelection selection, const QDate &day)
{
    selection.start = day;
    if (selection.start > selection.end)
        selection.end = selection.start;
    selection.preset = QStringLiteral("custom");
    return selection;
}

P4VPeriodSelection p4vPickPeriodEnd(P4VPeriodSelection selection, const QDate &day)
{
    selection.end = day;
    if (selection.end < selection.start)
        selection.start = selection.end;
    selection.preset = QStringLiteral("custom");
    return selection;
}

// The upper bound is one second before the service start of the day after end, so the last day
// counts in full and adjoining periods do not overlap.
P4VPeriodBounds p4vOrdersPeriodBounds(const QDate &start, const QDate &end, const QString &serviceTime)
{
    const QString service = p4vPeriodServiceTime(serviceTime);
    const QDateTime from = p4vServiceStartForDay(start, service);
    const QDateTime to = p4vServiceStartForDay(end.addDays(1), service).addSecs(-1);
    return {p4vToSqlDateTime(from), p4vToSqlDateTime(to)};
}

std::optional<QString> p4vPresetPeriodLabel(const QString &preset)
{
    const QString key = preset.trimmed().toLower();
    if (key == QLatin1String("today"))
        return QString::fromUtf16(u"Aujourd’hui");
    if (key == QLatin1String("last7"))
        return QStringLiteral("7 derniers jours");
    if (key == QLatin1String("last30"))
        return QStringLiteral("30 derniers jours");
    return std::nullopt;
}

// A known preset wins and the stored bounds are not read. Otherwise the end is shown as its
// business day, not its calendar date; an unreadable bound gives an empty label.
QString p4vOrdersPeriodLabel(const QString &preset, const QString &startSql, const QString &endSql,
                             const QString &serviceTime)
{
    if (const std::optional<QString> label = p4vPresetPeriodLabel(preset))
        return *label;
    const QDateTime start = p4vParseSqlDateTime(startSql);
    const QDateTime end = p4vParseSqlDateTime(endSql);
    if (!start.isValid() || !end.isValid())
        return {};
    const QDate endDay = p4vServiceBusinessDayAnchor(end, p4vPeriodServiceTime(serviceTime));
    return p4vDisplayDay(start) + QString::fromUtf16(u" → ") + p4vDisplayDay(QDateTime(endDay, QTime(0, 0)));
}

// ---- Establishments --------------------------------------------------------------------------

P4VEstablishments p4vReadEstablishments(const boost::json::object &reply)
{
    P4VEstablishments result;
    if (const auto *canAdd = reply.if_contains("can_add"))
        result.canAdd = p4vBool(*canAdd, false);
    if (const auto *canView = reply.if_contains("can_view"))
        result.canView = p4vBool(*canView, false);
    if (const auto *list = reply.if_contains("establishments"))
        result.list = p4vMapList(*list);
    return result;
}

// The server's can_view decides when present, even against the list; p4vReadEstablishments leaves
// it unset when absent. Then more than one ready entry is needed, and an entry without the flag
// does not count.
bool p4vHasMultipleReadyEstablishments(const P4VEstablishments &establishments)
{
    if (establishments.canView)
        return *establishments.canView;
    int ready = 0;
    for (const boost::json::object &entry : establishments.list) {
        const auto *flag = entry.if_contains("ready");
        if (flag && p4vBool(*flag, false))
            ++ready;
    }
    return ready > 1;
}

std::vector<boost::json::object> p4vPickerEntries(const boost::json::object &reply)
{
    std::vector<boost::json::object> entries;
    const auto *list = reply.if_contains("establishments");
    if (!list)
        return entries;
    for (boost::json::object &entry : p4vMapList(*list)) {
        const auto *id = entry.if_contains("id");
        if (!id || p4vInt(*id) < 1)
            continue;
        // Unlike in the count above, an entry without the flag is kept here; only one marked not
        // ready is dropped.
        const auto *ready = entry.if_contains("ready");
        if (ready && !p4vBool(*ready, true))
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString p4vEstablishmentDisplayName(const boost::json::object &entry)
{
    const auto *name = entry.if_contains("name");
    const QString text = name ? p4vString(*name).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("PLATEVORA") : text;
}

// The entry whose id is the session's entreprise supplies the address and, when it has one, the
// logo; the session's logo is the fallback. Without an address the subtitle invites to change
// restaurant if there are several, and is empty otherwise.
P4VRestaurantCard p4vRestaurantCard(const P4VMobileSession &session, const std::vector<boost::json::object> &list,
                                    bool several)
{
    P4VRestaurantCard card;
    card.name = p4vCompanyDisplayName(session);
    const boost::json::object *record = nullptr;
    for (const boost::json::object &entry : list) {
        const auto *id = entry.if_contains("id");
        if (id && p4vInt(*id) == session.entreprise) {
            record = &entry;
            break;
        }
    }
    QString address;
    if (record) {
        const auto *value = record->if_contains("address");
        address = value ? p4vString(*value).trimmed() : QString();
        const auto *logo = record->if_contains("logo_url");
        const QString logoText = logo ? p4vString(*logo) : QString();
        card.logoUrl = (logoText.isEmpty() ? session.companyLogoUrl : logoText).trimmed();
    } else {
        card.logoUrl = session.companyLogoUrl.trimmed();
    }
    card.subtitle = !address.isEmpty() ? address : (several ? QStringLiteral("Changer de restaurant") : QString());
    return card;
}

// ---- Store synchronisation schedule ----------------------------------------------------------

QDateTime p4vNextVirtualSync(const QDateTime &startedAt, const std::optional<QDateTime> &periodicSince,
                             const QDateTime &after, const P4VVirtualSyncLimits &limits)
{
    if (!periodicSince)
        return startedAt.addMSecs(limits.firstDelay.count());
    const qint64 period = std::max<qint64>(1, limits.period.count());
    const qint64 elapsed = periodicSince->msecsTo(after);
    // Ticks lie on a grid from periodicSince and the result is strictly after the given time: with
    // a period of 60000 ms, 150000 elapsed gives 2 + 1 = 3 ticks, so 180000, and exactly 120000
    // gives 180000 too. Missed ticks are skipped, not made up.
    const qint64 ticks = elapsed < 0 ? 1 : elapsed / period + 1;
    return periodicSince->addMSecs(ticks * period);
}

// ---- New order -------------------------------------------------------------------------------

bool p4vCaisseIsOpen(const boost::json::object &reply)
{
    // Anything but an is_open of 1 inside state counts as closed, a missing or malformed state
    // included.
    const auto *state = reply.if_contains("state");
    if (!state || !state->is_object())
        return false;
    const auto *open = state->as_object().if_contains("is_open");
    return open && p4vInt(*open, 0) == 1;
}

// The two phrases settle it at any status; the bare word needs a 409, so "Caisse fermée" counts
// with 409 but not with 400.
bool p4vIsCaisseClosedRefusal(int httpStatus, const QString &message)
{
    const QString lower = message.toLower();
    if (lower.contains(QStringLiteral("ouvrir la caisse")) || lower.contains(QStringLiteral("ticket z")))
        return true;
    return httpStatus == 409 && lower.contains(QStringLiteral("caisse"));
}
