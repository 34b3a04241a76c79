#pragma once
// The visible side of the update checker: the scope that makes the one checker reachable from
// every screen, the update card (on the dashboard and in the install overlay), the overlay laid
// over the whole program while it installs, and the full-screen required store update.

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/app_config.h"

class DesktopUpdates;
class P4VCard;
class QLabel;
class QProgressBar;
class SolidSiteBtn;
namespace p4v::engine {
class UrlLauncherPlugin;
}

// The checker published on a holder widget (the theme host) for everything below it.
class DesktopUpdateScope {
public:
    static void install(QWidget *holder, DesktopUpdates *checker);
    // The checker of the nearest holder above the widget, or null.
    static DesktopUpdates *maybeOf(const QWidget *widget);
};

// What the card says while installing.
QString p4vDesktopUpdateProgressText(std::optional<double> progress, std::optional<int> countdown);
// What it says of the offer.
QString p4vDesktopUpdateOfferText(const QDateTime *forceInstallShown);

class DesktopUpdateCard : public QWidget {
    Q_OBJECT
public:
    explicit DesktopUpdateCard(DesktopUpdates *checker, QWidget *parent = nullptr);
    // The dashboard's card: the checker above context (or above the card once it is placed), and
    // the card the checker looks at when an install starts.
    static DesktopUpdateCard *forDashboard(QWidget *context);
    void setChecker(DesktopUpdates *checker);

    DesktopUpdates *checker() const { return m_checker; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QLabel *offerLabel() const { return m_offerLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    SolidSiteBtn *installButton() const { return m_installButton; }

protected:
    bool event(QEvent *event) override;

private:
    void sync();

    QPointer<DesktopUpdates> m_checker;
    bool m_dashboard = false;
    P4VCard *m_card = nullptr;
    QWidget *m_progressBox = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QWidget *m_offerBox = nullptr;
    QLabel *m_offerLabel = nullptr;
    SolidSiteBtn *m_installButton = nullptr;
    QLabel *m_errorLabel = nullptr;
};

// Over the whole program while the checker installs: takes every pointer and key, darkens the
// program and centres a card, or stays clear when the dashboard's own card shows the progress.
class DesktopUpdateOverlay : public QWidget {
    Q_OBJECT
public:
    DesktopUpdateOverlay(DesktopUpdates *checker, QWidget *host);
    ~DesktopUpdateOverlay() override;

    DesktopUpdateCard *card() const { return m_card; }
    bool darkened() const { return m_darkened; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void sync();

    QPointer<DesktopUpdates> m_checker;
    DesktopUpdateCard *m_card = nullptr;
    bool m_darkened = false;
    bool m_filtering = false;
};

// Opens the store page of a store update notice: only https addresses; onFailure (else a notice)
// when nothing opened.
QCoro::Task<> p4vOpenAppUpdateStore(QWidget *context, p4v::engine::UrlLauncherPlugin *launcher, P4VAppUpdate update,
                                    std::function<void()> onFailure);
// The https addresses tried, in order.
QList<QUrl> p4vAppUpdateStoreUrls(const P4VAppUpdate &update, const P4VAppStoreSettings &stores = {});

// The full-screen notice of a required store update; a tap anywhere opens the store.
class RequiredAppUpdateScreen : public QWidget {
    Q_OBJECT
public:
    RequiredAppUpdateScreen(P4VAppUpdate update, p4v::engine::UrlLauncherPlugin *launcher, QWidget *parent = nullptr);

    bool storeFailed() const { return m_storeFailed; }
    QLabel *failureLabel() const { return m_failure; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> openStore();

    P4VAppUpdate m_update;
    p4v::engine::UrlLauncherPlugin *m_launcher;
    bool m_storeFailed = false;
    QLabel *m_failure = nullptr;
};
