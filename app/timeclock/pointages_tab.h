#pragma once
// The time-clock page: the team with each employee's state and a manual clock in/out, and the
// clock periods of one selected employee over the shell's period, with their export. Employees
// come from the shell's dashboard; their states are read again every 15 s.

#include <cstdint>
#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "api/dashboard_records.h"
#include "timeclock/pointage_rules.h"

class P4VCard;
class P4VMobileApiClient;
class P4VProgressRing;
class PointageQrSurface;
class QBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
namespace p4v::engine {
class UrlLauncherPlugin;
}

// What the shell hands the page; it hands new values while the page stays shown.
struct PointagesTabArguments {
    QList<P4VDashboardPointageUser> users;
    QString serviceTime;
    QString startSql; // start of the shell's period, server date-time text
    QString endSql;   // the business day holding the period's end, server date-time text
    bool operator==(const PointagesTabArguments &) const = default;
};

class PointagesTab : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int pollMs = 15000;
    };

    // onRefresh asks the shell for a silent dashboard refresh; launcher opens the export (may be null).
    PointagesTab(std::shared_ptr<P4VMobileApiClient> client, PointagesTabArguments arguments,
                 std::function<QCoro::Task<>()> onRefresh, p4v::engine::UrlLauncherPlugin *launcher,
                 QWidget *parent = nullptr);
    PointagesTab(std::shared_ptr<P4VMobileApiClient> client, PointagesTabArguments arguments,
                 std::function<QCoro::Task<>()> onRefresh, p4v::engine::UrlLauncherPlugin *launcher, Options options,
                 QWidget *parent = nullptr);
    ~PointagesTab() override;

    // The shell's values changed: follows a new team, period or service time.
    void setArguments(PointagesTabArguments arguments);
    const PointagesTabArguments &arguments() const { return m_arguments; }

    // Reads every employee's state (dropped while one runs); with reloadHistory the shown history
    // is read again silently.
    QCoro::Task<> refreshAll(bool reloadHistory);
    QCoro::Task<> loadHistoryForSelected(bool silent);
    void selectUser(const P4VDashboardPointageUser &user);
    void togglePointage(const P4VDashboardPointageUser &user);
    void downloadHistory();

    // The employees shown, normalised.
    QList<P4VDashboardPointageUser> users() const;
    // The state a row shows.
    PointageUserState stateOf(const P4VDashboardPointageUser &user) const;
    bool loading() const { return m_loading; }
    bool historyLoading() const { return m_historyLoading; }
    bool refreshing() const { return m_refreshing; }
    bool downloading() const { return m_downloading; }
    std::int64_t totalSeconds() const { return m_totalSeconds; }
    QString error() const { return m_error; }
    std::int64_t selectedUserId() const { return m_selectedUserId; }
    QString selectedUserName() const { return m_selectedUserName; }
    bool historyShown() const { return m_historyShown; }
    const QList<PointageHistoryRow> &history() const { return m_history; }
    const QSet<std::int64_t> &busyUserIds() const { return m_busyUserIds; }
    const QHash<std::int64_t, PointageUserState> &states() const { return m_states; }
    PointageQrSurface *qrSurface() const { return m_surface; }
    bool sideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncUsersWithWidget();
    void startPolling();
    void startRefreshAll(bool reloadHistory);
    void startLoadHistory(bool silent);
    QCoro::Task<> togglePointageTask(P4VDashboardPointageUser user);
    QCoro::Task<> downloadHistoryTask();
    // After a scan: every state and the history, then the shell's dashboard.
    static QCoro::Task<> changedFromQr(QPointer<PointagesTab> self);
    void notice(const QString &message);

    // View
    void buildView();
    void render();
    void renderHistory();
    void applyPanelDirection();
    QWidget *buildTeamContent(QWidget *action);
    QWidget *buildUserRow(const P4VDashboardPointageUser &user, bool narrow);
    bool narrowScreen() const;

    std::shared_ptr<P4VMobileApiClient> m_client;
    PointagesTabArguments m_arguments;
    std::function<QCoro::Task<>()> m_onRefresh;
    p4v::engine::UrlLauncherPlugin *m_launcher;
    Options m_options;

    bool m_loading = true;
    bool m_historyLoading = false;
    bool m_refreshing = false;
    bool m_downloading = false;
    int m_historyRequestId = 0;
    std::int64_t m_totalSeconds = 0;
    QString m_error;
    std::int64_t m_selectedUserId = 0;
    QString m_selectedUserName;
    bool m_historyShown = false;
    QList<PointageHistoryRow> m_history;
    QSet<std::int64_t> m_busyUserIds;
    QHash<std::int64_t, PointageUserState> m_states;
    QTimer *m_pollTimer = nullptr;

    P4VCard *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_panels = nullptr;
    QBoxLayout *m_panelsLayout = nullptr;
    PointageQrSurface *m_surface = nullptr;
    QVBoxLayout *m_historyLayout = nullptr;
    QPointer<QWidget> m_historyContent;
    bool m_sideBySide = false;
    bool m_narrow = false;
};
