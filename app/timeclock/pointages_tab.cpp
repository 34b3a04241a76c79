/*
 * Shows the team's clock states next to the history of one selected employee, and lets the user
 * clock someone in or out or export the hours. The constructor, the poll timer, changed arguments
 * and a QR scan lead to refreshAll, which fills m_states; loadHistoryForSelected fills m_history
 * for the selection. Both change members and then call render, which rebuilds the panels from
 * those members, so a change made to a row widget alone is lost at the next render. The requests
 * run in coroutines that may outlast the tab, so each keeps a QPointer to it and tests it after a
 * wait before touching members.
 */
#include "timeclock/pointages_tab.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/progress_ring.h"
#include "core/readers.h"
#include "core/theme.h"
#include "engine/plugins.h"
#include "shell/frame_widgets.h"
#include "timeclock/pointage_avatar.h"
#include "timeclock/pointage_qr.h"

namespace json = boost::json;

namespace {

const char16_t kLoadFailure[] = u"Impossible de charger le pointage. Réessayez d’actualiser.";
const char16_t kExportFailure[] = u"Impossible de télécharger les horaires.";
constexpr char32_t kClockIcon = 0xE021;
constexpr char32_t kDownloadIcon = 0xE02B;
constexpr char32_t kPauseIcon = 0xE04E;
constexpr char32_t kPlayIcon = 0xE04F;
constexpr double kPanelGap = 10;
// Both limits are logical widths, but of different things: this one is compared with the tab's own
// width, kNarrowWidth with the window's.
constexpr double kSideBySideWidth = 980;
constexpr double kNarrowWidth = 600;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Text colours of the page: white or near-black by the theme, muted at 60 %, borders at 10 %.
struct PanelColors {
    QColor text;
    QColor muted;
    QColor border;
};

// Read again at each build of a panel, so a render after a theme change is enough to recolour the
// page.
PanelColors panelColors()
{
    const QColor text = p4vIsDarkTheme() ? QColor(Qt::white) : p4vInk();
    return {text, p4vWithOpacity(text, 0.6), p4vWithOpacity(text, 0.1)};
}

void setTextColor(QWidget *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// Plain text is forced because QLabel otherwise guesses the format, and a text that looks like
// markup would be interpreted instead of shown.
QLabel *textLabel(const QString &text, double size, const QColor &color, int weight = kP4VRegularWeight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(p4vFont(size, weight));
    setTextColor(label, color);
    return label;
}

QLabel *oneLine(const QString &text, double size, const QColor &color, int weight = kP4VRegularWeight)
{
    auto *label = new P4VElidedLabel(text);
    label->setFont(p4vFont(size, weight));
    setTextColor(label, color);
    // The ignored width hint lets a long name shrink with its row instead of widening the panel;
    // the horizontal scroll bar is off, so a wider panel would be cut.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// A status pill: the text in its colour on the same colour at 10 %, at most 132 wide.
class StatusPill : public QWidget {
public:
    StatusPill(const QString &text, const QColor &color) : m_text(text), m_color(color)
    {
        // The text is painted by hand, so without this name assistive tools would find an empty
        // widget.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(p4vFont(11, 500, this));
        // 20 is the 10 of padding that paintEvent leaves on each side. At the cap of 132 the text
        // has 112 left, and a longer one is elided there.
        const double width = std::min(fm.horizontalAdvance(m_text) + p4vScaled(20), p4vScaled(132));
        return {int(std::ceil(width)), px(24)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vBadgeBackground(m_color));
        // A radius of half the height turns both ends into half circles, whatever the display
        // scale.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFont font = p4vFont(11, 500, this);
        painter.setFont(font);
        painter.setPen(m_color);
        const QRectF inner = box.adjusted(p4vScaled(10), 0, -p4vScaled(10), 0);
        painter.drawText(inner, Qt::AlignCenter,
                         QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, inner.width()));
    }

private:
    QString m_text;
    QColor m_color;
};

// A history cell: one line, shrunk to fit its width rather than cut.
class FittedCell : public QWidget {
public:
    FittedCell(const QString &text, double size, const QColor &color, bool alignRight, int weight = kP4VRegularWeight)
        : m_text(text), m_size(size), m_color(color), m_alignRight(alignRight), m_weight(weight)
    {
        setAccessibleName(text);
        // With the width hint ignored, the stretch factors of the row alone decide the column
        // widths, so the cells of different rows line up.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(p4vFont(m_size, m_weight, this));
        return {int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = p4vFont(m_size, m_weight, this);
        const double natural = QFontMetricsF(font).horizontalAdvance(m_text);
        // Shrinks but does not enlarge: a text 120 wide in a cell 90 wide gets 0.75, a text 60
        // wide stays at 1. The test above 0 keeps an empty text out of the division.
        const double scale = natural > width() && natural > 0 ? width() / natural : 1.0;
        painter.setFont(font);
        painter.setPen(m_color);
        const double drawnWidth = natural * scale;
        // Uses the width after scaling, so a shrunk right-aligned text still ends at the cell's
        // right edge.
        const double left = m_alignRight ? width() - drawnWidth : 0;
        // The translation must come before the scaling: it is in widget pixels, and after scale it
        // would be shrunk along with the text.
        painter.translate(left, height() / 2.0);
        painter.scale(scale, scale);
        const QFontMetricsF fm(font);
        // drawText takes the baseline, not the top. With an ascent of 12 and a descent of 4 the
        // baseline lies 4 below the middle, so the text spans 8 above and 8 below it.
        painter.drawText(QPointF(0, (fm.ascent() - fm.descent()) / 2), m_text);
    }

private:
    QString m_text;
    double m_size;
    QColor m_color;
    bool m_alignRight;
    int m_weight;
};

// The outlined buttons of the page: 36 high, radius 9, border in the panel colour.
CardHeaderAction *pageButton(char32_t icon, const QString &label, const QString &tooltip, bool busy,
                             std::function<void()> onTap)
{
    CardHeaderAction::Options options;
    options.icon = p4vOutlineIcon(icon);
    options.label = label;
    options.tooltip = tooltip;
    options.busy = busy;
    options.ringSize = 16;
    options.borderColor = panelColors().border;
    options.onTap = std::move(onTap);
    auto *button = new CardHeaderAction(options);
    // The options were passed without being moved, so onTap can still be tested here. A busy
    // button stays enabled even without a callback; a caller that wants it disabled must say so
    // afterwards.
    button->setEnabled(static_cast<bool>(options.onTap) || busy);
    if (label.isEmpty())
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QWidget *separator()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not paint its palette's Window colour by itself; without this the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, panelColors().border);
    line->setPalette(pal);
    return line;
}

// A panel inside a card: padding 16.
P4VCard *panelCard(QWidget *content)
{
    auto *padded = new QWidget;
    auto *layout = new QVBoxLayout(padded);
    layout->setContentsMargins(px(16), px(16), px(16), px(16));
    layout->setSpacing(0);
    layout->addWidget(content);
    auto *card = new P4VCard(padded);
    // The ignored width hint leaves the split between the two cards to their equal stretch
    // factors, not to whichever has the longer content.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}

// A panel's column: its header (the title, the action at its right), then what the caller adds.
std::pair<QWidget *, QVBoxLayout *> panelColumn(const char *objectName, QWidget *title, QWidget *action)
{
    // The panel is created without a parent: the caller must put it into a layout or parent it, or
    // it leaks.
    auto *panel = new QWidget;
    panel->setObjectName(QLatin1String(objectName));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, px(12));
    header->addWidget(title, 1);
    header->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(header);
    return {panel, column};
}

// The fields common to the "state", "history", "manual_start" and "manual_stop" requests; the
// history request appends its period to them.
P4VForm pageForm(const QString &action, std::int64_t userId, const QString &serviceTime)
{
    return {{QStringLiteral("action"), action},
            {QStringLiteral("user_key"), QString::number(userId)},
            {QStringLiteral("dbt_service"), serviceTime}};
}

} // namespace

PointagesTab::PointagesTab(std::shared_ptr<P4VMobileApiClient> client, PointagesTabArguments arguments,
                           std::function<QCoro::Task<>()> onRefresh, p4v::engine::UrlLauncherPlugin *launcher,
                           QWidget *parent)
    : PointagesTab(std::move(client), std::move(arguments), std::move(onRefresh), launcher, Options(), parent)
{
}

PointagesTab::PointagesTab(std::shared_ptr<P4VMobileApiClient> client, PointagesTabArguments arguments,
                           std::function<QCoro::Task<>()> onRefresh, p4v::engine::UrlLauncherPlugin *launcher,
                           Options options, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_arguments(std::move(arguments)),
      m_onRefresh(std::move(onRefresh)), m_launcher(launcher), m_options(options)
{
    // The order matters: render needs the widgets of buildView and the selection made by
    // syncUsersWithWidget. The first refresh asks for the history too, so the first employee's
    // hours appear without a click.
    buildView();
    syncUsersWithWidget();
    render();
    startRefreshAll(true);
    startPolling();
    p4vOnThemeChanged(this, [this] { render(); });
}

PointagesTab::~PointagesTab()
{
    m_pollTimer->stop();
}

// ---- data ------------------------------------------------------------------------------------

QList<P4VDashboardPointageUser> PointagesTab::users() const
{
    // Computed from the arguments at each call, so the page works on valid, unique ids without a
    // second list to keep in step.
    return timeclock::normalizedUsersFrom(m_arguments.users);
}

PointageUserState PointagesTab::stateOf(const P4VDashboardPointageUser &user) const
{
    // A state received from the time clock wins over the one that came with the dashboard's list,
    // which serves only until an answer arrives.
    const auto found = m_states.constFind(user.id);
    return found != m_states.constEnd() ? *found : PointageUserState::fromDashboard(user);
}

void PointagesTab::syncUsersWithWidget()
{
    const QList<P4VDashboardPointageUser> list = users();
    QSet<std::int64_t> ids;
    for (const P4VDashboardPointageUser &user : list)
        ids.insert(user.id);
    // States of employees no longer listed are dropped; if one comes back later, the dashboard's
    // state is used afresh. erase returns the next position, hence the loop without its own
    // increment.
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (!ids.contains(it.key()))
            it = m_states.erase(it);
        else
            ++it;
    }
    // Known states are newer than the dashboard's.
    for (const P4VDashboardPointageUser &user : list) {
        if (!m_states.contains(user.id))
            m_states.insert(user.id, PointageUserState::fromDashboard(user));
    }
    // The selection survives a new list as long as its id is still there; only the name is taken
    // again, since it may have changed.
    if (!list.isEmpty() && ids.contains(m_selectedUserId)) {
        for (const P4VDashboardPointageUser &user : list) {
            if (user.id == m_selectedUserId)
                m_selectedUserName = user.name;
        }
        return;
    }
    // Otherwise the first employee is selected, or 0 for an empty list, which the other methods
    // read as no selection. The history belonged to someone else, so it is cleared and hidden.
    m_selectedUserId = list.isEmpty() ? 0 : list.first().id;
    m_selectedUserName = list.isEmpty() ? QString() : list.first().name;
    m_historyShown = false;
    m_history.clear();
}

void PointagesTab::setArguments(PointagesTabArguments arguments)
{
    if (arguments == m_arguments)
        return;
    // The old arguments are kept for the comparisons below, while syncUsersWithWidget must already
    // see the new ones.
    const PointagesTabArguments old = std::exchange(m_arguments, std::move(arguments));
    // Running flags and hours do not count here: an update that changes only those redraws the
    // page without asking the server again.
    const bool usersChanged = !timeclock::sameUsers(old.users, m_arguments.users);
    syncUsersWithWidget();
    // Compared trimmed, so a difference in surrounding spaces alone does not start new requests.
    const bool periodChanged = p4vTrim(old.startSql) != p4vTrim(m_arguments.startSql)
                               || p4vTrim(old.endSql) != p4vTrim(m_arguments.endSql);
    const bool serviceChanged = p4vTrim(old.serviceTime) != p4vTrim(m_arguments.serviceTime);
    render();
    if (usersChanged || periodChanged || serviceChanged) {
        // m_historyShown is read before the next call sets it. That call is not silent: rows of
        // the old period must not stay on screen while the new ones load.
        startRefreshAll(m_historyShown);
        startLoadHistory(false);
    }
}

void PointagesTab::startPolling()
{
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        // The flag is read at each tick, not when connecting, so polling reloads the history only
        // while it is shown.
        connect(m_pollTimer, &QTimer::timeout, this, [this] { startRefreshAll(m_historyShown); });
    }
    m_pollTimer->stop();
    // Polling goes on in the background too: the team's states stay current on return.
    m_pollTimer->start(m_options.pollMs);
}

void PointagesTab::startRefreshAll(bool reloadHistory)
{
    // A QCoro task starts running when called and goes on after its handle is dropped, so the
    // result can be ignored here.
    refreshAll(reloadHistory);
}

void PointagesTab::startLoadHistory(bool silent)
{
    loadHistoryForSelected(silent);
}

QCoro::Task<> PointagesTab::refreshAll(bool reloadHistory)
{
    // Dropped, not queued, while a refresh runs.
    if (m_refreshing)
        co_return;
    // A copy that lives through the waits: the answers are matched to it by index, even if
    // setArguments replaces the list meanwhile.
    const QList<P4VDashboardPointageUser> list = users();
    if (list.isEmpty()) {
        m_loading = false;
        m_historyLoading = false;
        m_error.clear();
        m_history.clear();
        render();
        co_return;
    }
    // Set before the first wait, so a poll tick that comes during the requests finds it. Each
    // later return must clear it again, except where the tab is gone; otherwise refreshing would
    // stop for good.
    m_refreshing = true;
    m_error.clear();
    render();

    QPointer<PointagesTab> self(this);
    // A shared copy keeps the client alive until the answers are in, even if the tab is destroyed
    // first.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString serviceTime = timeclock::serviceTime(m_arguments.serviceTime);
    const QString stateAction = QStringLiteral("state");
    // Every state is asked at once; the refresh applies only when all of them answered.
    std::vector<QCoro::Task<json::object>> requests;
    requests.reserve(std::size_t(list.size()));
    // Each call starts its request at once, so the wait lasts about as long as the slowest answer
    // rather than the sum of them.
    for (const P4VDashboardPointageUser &user : list)
        requests.push_back(client->pointagePageAction(pageForm(stateAction, user.id, serviceTime)));
    std::vector<PointageUserState> answers;
    std::exception_ptr failure;
    // The loop goes on after a failure so that each request is awaited; only the first failure is
    // kept for the message.
    for (QCoro::Task<json::object> &request : requests) {
        try {
            const json::object reply = co_await request;
            answers.push_back(PointageUserState::fromApi(asMapStatic(p4vMember(reply, "state"))));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (failure) {
        QString message = QString::fromUtf16(kLoadFailure);
        // Rethrowing is how the stored exception's type is found: an API error brings its own
        // message, anything else keeps the general one.
        try {
            std::rethrow_exception(failure);
        } catch (const P4VApiException &error) {
            message = error.message;
        } catch (...) {
        }
        // The last known states stay on screen.
        m_loading = false;
        m_historyLoading = false;
        m_error = message;
        m_refreshing = false;
        render();
        co_return;
    }
    // Without a failure each request added exactly one answer, in the order of the list, so
    // answers[i] belongs to list[i]. After a failure answers may be shorter, which is why that
    // path returned earlier.
    for (qsizetype i = 0; i < list.size(); ++i)
        m_states.insert(list[i].id, answers[std::size_t(i)]);
    m_loading = false;
    m_error.clear();
    render();
    // Awaited with m_refreshing still set, so a poll tick during the history reload is dropped as
    // well. The load is silent to avoid clearing the rows at each poll.
    if (reloadHistory && m_selectedUserId > 0) {
        co_await loadHistoryForSelected(true);
        if (!self)
            co_return;
    }
    m_refreshing = false;
}

QCoro::Task<> PointagesTab::loadHistoryForSelected(bool silent)
{
    // Numbers the loads: a later one raises the member, and the answer to this one is then
    // discarded. If loads 4 and 5 overlap, only 5 is applied, whichever answers first.
    const int requestId = ++m_historyRequestId;
    const std::int64_t uid = m_selectedUserId;
    if (uid <= 0) {
        m_history.clear();
        m_historyLoading = false;
        render();
        co_return;
    }
    // A silent load shows no ring and leaves the old rows until the answer comes. Both kinds mark
    // the history as shown.
    m_historyLoading = !silent;
    m_historyShown = true;
    if (!silent) {
        m_history.clear();
        m_totalSeconds = 0;
        m_error.clear();
    }
    render();

    QPointer<PointagesTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    P4VForm form = pageForm(QStringLiteral("history"), uid, timeclock::serviceTime(m_arguments.serviceTime));
    const auto [startYmd, endYmd] = timeclock::rangeYmd(m_arguments.startSql, m_arguments.endSql);
    // The period goes out only when both bounds could be read; otherwise the request carries no
    // period at all.
    if (!startYmd.isEmpty() && !endYmd.isEmpty()) {
        form.emplace_back(QStringLiteral("start"), startYmd);
        form.emplace_back(QStringLiteral("end"), endYmd);
    }
    // Captures by reference are valid here because the locals live in the coroutine's frame across
    // the wait. The test of self must stay first: it keeps the members of a destroyed tab from
    // being read.
    const auto stale = [&] { return !self || m_historyRequestId != requestId || m_selectedUserId != uid; };
    json::object reply;
    // The error is first noted as text, so that success and failure pass the same stale test
    // before anything on the page changes.
    QString failure;
    try {
        reply = co_await client->pointagePageAction(std::move(form));
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QString::fromUtf16(kLoadFailure);
    }
    if (stale())
        co_return;
    if (!failure.isEmpty()) {
        m_historyLoading = false;
        // A silent load keeps its rows and says nothing.
        if (!silent)
            m_error = failure;
        render();
        co_return;
    }
    QList<PointageHistoryRow> rows;
    for (const json::object &row : p4vMapList(p4vMember(reply, "history")))
        rows.append(PointageHistoryRow::fromApi(row));
    // The history answer may carry the employee's state too; an empty map leaves the known state
    // alone.
    const json::object &state = asMapStatic(p4vMember(reply, "state"));
    if (!state.empty())
        m_states.insert(uid, PointageUserState::fromApi(state));
    m_history = rows;
    // The server's total wins when the key is present, even if it is 0. Without it the rows are
    // added up: 3 600 s and 1 800 s give 5 400 s, shown as "01h30".
    if (const json::value *total = reply.if_contains("total_seconds")) {
        m_totalSeconds = p4vInt(*total);
    } else {
        std::int64_t sum = 0;
        for (const PointageHistoryRow &row : rows)
            sum += row.durationSeconds;
        m_totalSeconds = sum;
    }
    m_historyLoading = false;
    render();
}

void PointagesTab::selectUser(const P4VDashboardPointageUser &user)
{
    if (user.id <= 0)
        return;
    // Choosing the same employee again skips the reset, but still reloads the history visibly
    // below.
    const bool other = user.id != m_selectedUserId;
    m_selectedUserId = user.id;
    m_selectedUserName = user.name;
    if (other) {
        // A pending answer for the previous employee no longer counts.
        m_historyShown = false;
        ++m_historyRequestId;
        m_totalSeconds = 0;
        m_history.clear();
    }
    startLoadHistory(false);
}

void PointagesTab::togglePointage(const P4VDashboardPointageUser &user)
{
    togglePointageTask(user);
}

// The employee is taken by value: the click comes from a row that render replaces, and a reference
// into it might not last through the waits.
QCoro::Task<> PointagesTab::togglePointageTask(P4VDashboardPointageUser user)
{
    const std::int64_t id = user.id;
    // A second click on an employee whose request is still running is ignored; other employees can
    // be clocked at the same time.
    if (id <= 0 || m_busyUserIds.contains(id))
        co_return;
    // The action follows the state known at the click: a running employee is stopped, another is
    // started.
    const bool running = stateOf(user).running;
    m_busyUserIds.insert(id);
    render();

    QPointer<PointagesTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const QString action = running ? QStringLiteral("manual_stop") : QStringLiteral("manual_start");
    P4VForm form = pageForm(action, id, timeclock::serviceTime(m_arguments.serviceTime));
    QString message;
    try {
        const json::object reply = co_await client->pointagePageAction(std::move(form));
        if (!self)
            co_return;
        const json::object &state = asMapStatic(p4vMember(reply, "state"));
        // The answer's own state updates the row at once, without waiting for the next poll.
        if (!state.empty())
            m_states.insert(id, PointageUserState::fromApi(state));
        render();
        // Only the history on screen needs the new period, and only if it is this employee's. It
        // reloads silently, so the rows do not flicker.
        if (id == m_selectedUserId && m_historyShown) {
            co_await loadHistoryForSelected(true);
            if (!self)
                co_return;
        }
        // Not awaited: the owner's refresh may take long, and the row should not stay busy for it.
        timeclock::runDetached(m_onRefresh);
        message = p4vString(p4vMember(reply, "message"));
    } catch (const P4VApiException &error) {
        message = error.message;
    } catch (...) {
        message = QStringLiteral("Action pointage impossible.");
    }
    // Repeated after the try block because a failed request arrives here without having passed the
    // check inside it.
    if (!self)
        co_return;
    if (!message.isEmpty())
        notice(message);
    // Reached on success and failure alike, so the toggle works again after an error.
    m_busyUserIds.remove(id);
    render();
}

void PointagesTab::downloadHistory()
{
    downloadHistoryTask();
}

QCoro::Task<> PointagesTab::downloadHistoryTask()
{
    // Nothing to export without a selection, and one export at a time.
    if (m_selectedUserId <= 0 || m_downloading)
        co_return;
    m_downloading = true;
    render();

    QPointer<PointagesTab> self(this);
    // A plain pointer the tab does not own: it must stay valid until launch has answered, even if
    // the tab closes meanwhile.
    p4v::engine::UrlLauncherPlugin *launcher = m_launcher;
    QString failure;
    try {
        const auto [startYmd, endYmd] = timeclock::rangeYmd(m_arguments.startSql, m_arguments.endSql);
        // The address carries the session token, which the server's export reads: never logged.
        const QString address = m_client->pointageExportUrl(endYmd, timeclock::serviceTime(m_arguments.serviceTime),
                                                            startYmd, m_selectedUserId);
        // Strict mode makes a malformed address invalid instead of letting QUrl repair it into
        // something else.
        const QUrl url(address, QUrl::StrictMode);
        // The throw is caught just below and ends in the general export message, like a launch
        // that reports false.
        if (!url.isValid() || !launcher)
            throw std::runtime_error("export address not opened");
        const bool opened = co_await launcher->launch(url);
        if (!opened)
            failure = QString::fromUtf16(kExportFailure);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = QString::fromUtf16(kExportFailure);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        notice(failure);
    m_downloading = false;
    render();
}

// Static, with the tab as a QPointer, because the callback may be called after the tab is gone.
// The tab refreshes first, then the owner; if a refresh is already running, refreshAll returns at
// once and the owner is still told.
QCoro::Task<> PointagesTab::changedFromQr(QPointer<PointagesTab> self)
{
    if (!self)
        co_return;
    // A local copy keeps the callable, and whatever it captured, alive while its coroutine runs,
    // even if the tab is destroyed during that wait.
    const std::function<QCoro::Task<>()> onRefresh = self->m_onRefresh;
    co_await self->refreshAll(true);
    if (self && onRefresh)
        co_await onRefresh();
}

void PointagesTab::notice(const QString &message)
{
    P4VSnackBar snackBar;
    snackBar.text = message;
    p4vShowNoticeFromSnackBar(this, snackBar);
}

// ---- view ------------------------------------------------------------------------------------

void PointagesTab::buildView()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content must therefore fit the width it gets, which is why its cards, names and cells
    // ignore their width hints.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pointagesContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(16), px(16), px(16), px(16));
    column->setSpacing(px(kPanelGap));

    m_errorLabel = textLabel(QString(), 13, p4vDangerRed());
    m_errorLabel->setWordWrap(true);
    auto *errorBox = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(px(14), px(12), px(14), px(12));
    errorLayout->addWidget(m_errorLabel);
    m_errorCard = new P4VCard(errorBox);
    column->addWidget(m_errorCard);

    m_spinner = new P4VProgressRing(26, 2.5);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_panels = new QWidget;
    m_panelsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_panels);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(px(kPanelGap));

    // The staff panel sits inside the QR surface, which adds the reader's action to its header.
    const QPointer<PointagesTab> self(this);
    // The first callback may run after the tab is gone and so goes through the QPointer. The
    // builder can use this, because the surface lives inside the tab; it ignores the QR flag and
    // only places the action it is given.
    m_surface = new PointageQrSurface(
        m_client, [self] { return changedFromQr(self); },
        [this](bool, QWidget *action) { return buildTeamContent(action); });
    // The same stretch of 1 as the history card, so both take equal room in either direction.
    m_panelsLayout->addWidget(panelCard(m_surface), 1);

    auto *history = new QWidget;
    m_historyLayout = new QVBoxLayout(history);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyLayout->setSpacing(0);
    m_panelsLayout->addWidget(panelCard(history), 1);

    column->addWidget(m_panels);
    column->addStretch(1);
    scroll->setWidget(content);
    // Must follow setWidget, which turns the background fill on; before it, this call would have
    // no effect.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    applyPanelDirection();
}

bool PointagesTab::narrowScreen() const
{
    // Measures the whole window, as the tab itself may be narrower on a wide screen.
    const QWidget *win = window();
    return p4vLogical(win ? win->width() : width()) < kNarrowWidth;
}

void PointagesTab::applyPanelDirection()
{
    // Strictly above the limit: at exactly 980 the panels are still stacked.
    m_sideBySide = p4vLogical(width()) > kSideBySideWidth;
    m_panelsLayout->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void PointagesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool sideBySide = p4vLogical(width()) > kSideBySideWidth;
    // Acts only when the limit is crossed, so dragging the window edge does not lay the panels out
    // again at each step.
    if (sideBySide != m_sideBySide)
        applyPanelDirection();
    // Row layouts depend on m_narrow, so a crossing needs a full render, which also stores the new
    // value.
    if (narrowScreen() != m_narrow)
        render();
}

void PointagesTab::render()
{
    // Set before the rebuild below, because buildTeamContent reads it for the rows.
    m_narrow = narrowScreen();
    const QString error = p4vTrim(m_error);
    m_errorLabel->setText(error);
    m_errorCard->setVisible(!error.isEmpty());
    // The ring replaces the panels only while there is nothing to show; with employees listed,
    // their dashboard states are shown during loading.
    const bool waiting = m_loading && users().isEmpty();
    m_spinner->setVisible(waiting);
    m_panels->setVisible(!waiting);
    // The surface calls buildTeamContent back with its current action, so the staff panel is not
    // built here directly.
    m_surface->rebuild();
    renderHistory();
}

// Called by the surface, not by render. The action it passes becomes the right end of the header,
// also when the list is empty, so the QR reader stays reachable.
QWidget *PointagesTab::buildTeamContent(QWidget *action)
{
    const PanelColors colors = panelColors();
    QLabel *title = textLabel(QString::fromUtf16(u"Équipe"), 18, colors.text, 500);
    auto [panel, column] = panelColumn("pointageTeamPanel", title, action);

    const QList<P4VDashboardPointageUser> list = users();
    if (list.isEmpty()) {
        column->addWidget(textLabel(QStringLiteral("Aucun utilisateur avec pointage actif"), 14, colors.muted));
        column->addStretch(1);
        return panel;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Lines go between rows only: three employees give two lines.
        if (i > 0)
            column->addWidget(separator());
        column->addWidget(buildUserRow(list[i], m_narrow));
    }
    column->addStretch(1);
    return panel;
}

QWidget *PointagesTab::buildUserRow(const P4VDashboardPointageUser &user, bool narrow)
{
    const PanelColors colors = panelColors();
    const PointageUserState state = stateOf(user);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("pointageUserRow"));
    row->setProperty("userId", qlonglong(user.id));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, px(10), 0, px(10));
    line->setSpacing(px(12));
    line->addWidget(new PointageAvatar(user), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(px(2));
    texts->addWidget(oneLine(user.name, 15, colors.text));
    QLabel *subtitle = oneLine(timeclock::stateSubtitle(state), 13, colors.muted);
    subtitle->setObjectName(QStringLiteral("pointageSubtitle"));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    auto *pill = state.running ? new StatusPill(QStringLiteral("travaille actuellement"), p4vSuccessGreen())
                               : new StatusPill(QStringLiteral("ne travaille pas"), p4vDangerRed());
    pill->setObjectName(QStringLiteral("pointageStatusPill"));
    const QPointer<PointagesTab> self(this);
    // The callback copies the employee and a guarded pointer to the tab, so it depends neither on
    // the list it was built from nor on the tab's lifetime.
    auto *clock = pageButton(kClockIcon, QString(), QStringLiteral("Afficher les horaires de ") + user.name, false,
                             [self, user] {
                                 if (self)
                                     self->selectUser(user);
                             });
    const bool busy = m_busyUserIds.contains(user.id);
    // Left empty while the employee's request runs: the button then shows its ring and a click
    // does nothing.
    std::function<void()> toggle;
    if (!busy) {
        toggle = [self, user] {
            if (self)
                self->togglePointage(user);
        };
    }
    auto *toggleButton = pageButton(state.running ? kPauseIcon : kPlayIcon, QString(),
                                    (state.running ? QString::fromUtf16(u"Dépointer ") : QStringLiteral("Pointer "))
                                        + user.name,
                                    busy, std::move(toggle));
    toggleButton->setObjectName(QStringLiteral("pointageToggle"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(px(8));
    buttons->addStretch(1);
    buttons->addWidget(clock);
    buttons->addWidget(toggleButton);
    // In a narrow window the pill goes above the buttons, which leaves more width for the name.
    if (narrow) {
        auto *side = new QVBoxLayout;
        side->setSpacing(px(6));
        side->addWidget(pill, 0, Qt::AlignRight);
        side->addLayout(buttons);
        line->addLayout(side);
    } else {
        line->addWidget(pill, 0, Qt::AlignVCenter);
        line->addLayout(buttons);
    }
    return row;
}

// Builds a whole new panel from the members at each call and swaps it for the old one at the end.
void PointagesTab::renderHistory()
{
    const PanelColors colors = panelColors();
    const QString title = p4vTrim(m_selectedUserName).isEmpty() ? QStringLiteral("Horaires") : m_selectedUserName;
    QLabel *titleLabel = oneLine(title, 18, colors.text, 500);
    titleLabel->setObjectName(QStringLiteral("pointageHistoryTitle"));
    const QPointer<PointagesTab> self(this);
    std::function<void()> download;
    if (m_selectedUserId >= 1 && !m_downloading) {
        download = [self] {
            if (self)
                self->downloadHistory();
        };
    }
    auto *downloadButton = pageButton(kDownloadIcon, QString::fromUtf16(u"Télécharger"), QString(), m_downloading,
                                      std::move(download));
    // Needed after pageButton, which leaves a busy button enabled; this one is disabled while a
    // download runs.
    downloadButton->setEnabled(m_selectedUserId >= 1 && !m_downloading);
    auto [panel, column] = panelColumn("pointageHistoryPanel", titleLabel, downloadButton);

    // Expects exactly four texts. The factors add up to 100, so the date gets 34 % of the width
    // left after the gaps and the others 22 % each; the last column is aligned right.
    const auto cellsRow = [&](const QStringList &texts, const QColor &color, double size, int weight) {
        auto *cells = new QHBoxLayout;
        cells->setSpacing(px(8));
        const int flex[] = {34, 22, 22, 22};
        for (int i = 0; i < 4; ++i)
            cells->addWidget(new FittedCell(texts[i], size, color, i == 3, weight), flex[i]);
        return cells;
    };
    auto *titles = new QWidget;
    titles->setLayout(cellsRow({QStringLiteral("Date"), QString::fromUtf16(u"Arrivée"), QString::fromUtf16(u"Départ"),
                                QString::fromUtf16(u"Durée")},
                               colors.muted, 13, 500));
    // After setLayout, because only then does the widget have a layout to set margins on.
    titles->layout()->setContentsMargins(0, 0, 0, px(8));
    column->addWidget(titles);
    column->addWidget(separator());

    const auto message = [&](const QString &text) {
        QLabel *label = textLabel(text, 14, colors.muted);
        label->setWordWrap(true);
        label->setContentsMargins(0, px(14), 0, px(14));
        label->setObjectName(QStringLiteral("pointageHistoryMessage"));
        column->addWidget(label);
    };
    // The order of the cases matters: the ring hides any message, and an empty list may be
    // reported as "no clocking" only once a selected employee's history has been loaded.
    if (m_historyLoading) {
        auto *ring = new P4VProgressRing(18, 2);
        ring->setColor(colors.text);
        auto *box = new QWidget;
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, px(14), 0, px(14));
        boxLayout->addWidget(ring, 0, Qt::AlignCenter);
        column->addWidget(box);
    } else if (m_selectedUserId <= 0) {
        message(QStringLiteral("Aucun utilisateur avec pointage actif."));
    } else if (!m_historyShown) {
        message(QString::fromUtf16(u"Cliquez sur l'icône horloge pour afficher les horaires."));
    } else if (!m_history.isEmpty()) {
        for (const PointageHistoryRow &row : m_history) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("pointageHistoryRow"));
            // An open period shows "--" as its end even if the server sent a time for it.
            line->setLayout(cellsRow({timeclock::historyCellText(row.date), timeclock::historyCellText(row.startHm),
                                      row.running ? QStringLiteral("--") : timeclock::historyCellText(row.endHm),
                                      timeclock::historyCellText(row.durationHms)},
                                     colors.text, 14, kP4VRegularWeight));
            line->layout()->setContentsMargins(0, px(9), 0, px(9));
            column->addWidget(line);
        }
    } else {
        message(QString::fromUtf16(u"Aucun pointage pour cet employé sur cette période."));
    }

    // Shown for an empty history too, then usually as "00h00", but not while loading, when the
    // total is not yet known.
    if (m_historyShown && !m_historyLoading && m_selectedUserId > 0) {
        column->addWidget(separator());
        auto *total = new QHBoxLayout;
        total->setContentsMargins(0, px(12), 0, 0);
        total->addWidget(textLabel(QStringLiteral("Total de la période"), 14, colors.text), 1);
        QLabel *sum = textLabel(timeclock::totalLabel(m_totalSeconds), 14, colors.text, 700);
        sum->setObjectName(QStringLiteral("pointageTotal"));
        total->addWidget(sum);
        column->addLayout(total);
    }
    column->addStretch(1);

    // The call may come from a click on the old panel's own download button, so that panel is
    // deleted later; destroying it now would pull the button from under its handler. Hiding it at
    // once keeps the two panels from showing together.
    if (m_historyContent) {
        m_historyContent->hide();
        m_historyContent->deleteLater();
    }
    m_historyContent = panel;
    m_historyLayout->addWidget(panel);
    panel->show(); // at once, not at the layout's next turn
}
