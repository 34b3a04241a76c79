#pragma once
// The multi-establishment page (page 35): one card per establishment of the user with its cash
// register state and key figures, refreshed whenever one of the establishments' orders change
// (one change stream per live establishment, merged by a short debounce and a single request in
// flight), a periodic check that catches lost streams, a switch to an establishment on tap, and
// the e-mail confirmation the server may ask for first.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "api/mobile_session.h"

class ComparisonBadge;
class EstablishmentIdentity;
class P4VEstablishmentWatch;
class P4VFittedText;
class P4VMobileApiClient;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SolidSiteBtn;
class QPushButton;

// `_restaurantCard`: the whole card answers a tap (except while a switch runs).
class EstablishmentSummaryCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int establishmentId READ establishmentId)
public:
    EstablishmentSummaryCard(const boost::json::object &summary, std::function<void()> onTap, QWidget *parent = nullptr);
    int establishmentId() const { return m_id; }
    // The metric tiles of each row (tests read their count).
    int firstRowCount() const { return m_firstRow; }
    int secondRowCount() const { return m_secondRow; }
    void setTappable(bool tappable);
    // What decides the card's widgets: id, address shown or not, number of figures.
    static QString shapeOf(const boost::json::object &summary);
    // New texts for a summary of the same shape, without building widgets again.
    void updateFrom(const boost::json::object &summary);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *metricTile(const boost::json::object &metric);
    QHBoxLayout *metricRow(const std::vector<boost::json::object> &metrics);

    struct Tile {
        P4VFittedText *value = nullptr;
        ComparisonBadge *trend = nullptr;
        QLabel *label = nullptr;
    };
    EstablishmentIdentity *m_identity = nullptr;
    ComparisonBadge *m_cash = nullptr;
    std::vector<Tile> m_tiles;
    int m_id = 0;
    int m_firstRow = 0;
    int m_secondRow = 0;
    bool m_tappable = true;
    std::function<void()> m_onTap;
};

class MultiRestaurantTab : public QWidget {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using OpenEstablishment = std::function<QCoro::Task<>(P4VMobileSession session)>;

    MultiRestaurantTab(std::shared_ptr<P4VMobileApiClient> client, OpenEstablishment onOpenEstablishment,
                       QWidget *parent = nullptr);
    ~MultiRestaurantTab() override;

    // ---- actions (also the pull-to-refresh and tests)
    QCoro::Task<> refresh();
    QCoro::Task<> switchTo(int establishmentId);
    QCoro::Task<> verifyEmail();
    QCoro::Task<> verifyEmail(std::optional<QString> code);
    void queueRefresh();
    void syncSubscriptions();
    // One run of the 5 s check.
    void tick();
    // The application's lifecycle (resumed, inactive, hidden, paused).
    void applicationStateChanged(Qt::ApplicationState state);

    // ---- state, for tests
    const std::optional<std::vector<boost::json::object>> &establishments() const { return m_establishments; }
    bool verificationRequired() const { return m_verificationRequired; }
    QString error() const { return m_error; }
    bool active() const { return m_active; }
    bool refreshing() const { return m_refreshing; }
    bool switching() const { return m_switching; }
    bool verifying() const { return m_verifying; }
    bool codeSent() const { return m_codeSent; }
    QString verificationError() const { return m_verificationError; }
    QLineEdit *codeField() const { return m_codeField; }
    std::vector<int> subscribedIds() const;
    bool tickRunning() const;
    bool debouncePending() const;
    QList<EstablishmentSummaryCard *> cards() const;
    // The moment the 30 s rule counts from; tests move it.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    void startUpdates();
    void stopUpdates();
    void closeSubscriptions();
    void dropSubscription(int id);
    QCoro::Task<> verifyEmailTask(std::optional<QString> code);
    void render();
    QWidget *buildVerificationCard(bool centered);
    QWidget *buildGrid();

    std::shared_ptr<P4VMobileApiClient> m_client;
    OpenEstablishment m_onOpenEstablishment;

    std::optional<std::vector<boost::json::object>> m_establishments;
    bool m_verificationRequired = false;
    QString m_error;
    bool m_active = true;
    bool m_refreshing = false;
    bool m_refreshQueued = false;
    bool m_switching = false;
    bool m_verifying = false;
    bool m_codeSent = false;
    QString m_verificationError;
    std::map<int, std::unique_ptr<P4VEstablishmentWatch>> m_subscriptions;
    QTimer *m_tickTimer = nullptr;
    QTimer *m_refreshDebounce = nullptr;
    std::optional<Clock::time_point> m_lastRefreshAt;

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QLineEdit *m_codeField = nullptr; // kept across redraws so the typed code survives
    QString m_shownSubtitle;
    QString m_shownVerificationError;
    bool m_phoneLayout = false;
    // What the shown view was built for; the same again only updates the cards' texts.
    QString m_shownSignature;
    QList<QPointer<EstablishmentSummaryCard>> m_shownCards;
    QString viewSignature() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
