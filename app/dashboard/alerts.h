#pragma once
// The upper part of the home page: the server's alert lines, the app update notice, the loss
// alerts grid, the settings prompt line and the start banners.

#include <functional>

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "api/app_config.h"
#include "api/dashboard_records.h"

class DashboardButton;
class DashboardText;
class P4VIcon;
class PageTitle;

// Text with emphasis spans or links, wrapped: the alert lines and the settings prompt. Built from
// escaped pieces only, so server text never reaches the rich-text reader as markup.
class DashboardRichText : public QLabel {
    Q_OBJECT
public:
    DashboardRichText(double size, QColor color, QWidget *parent = nullptr);
    void setPieces(const QString &html);

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();
    double m_size;
};

// A surface-coloured box with a coloured 1.5 px border, the frame of alert and prompt lines.
class DashboardOutlinedBox : public QWidget {
    Q_OBJECT
public:
    DashboardOutlinedBox(const QColor &border, double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    double m_radius;
};

// One alert line; onAlertTap receives the alert (or, from the combined temperature and cleaning
// line, a copy for the word tapped).
QWidget *dashboardAlertLine(const P4VDashboardAlert &alert, std::function<void(const P4VDashboardAlert &)> onAlertTap);
// The app update notice; onOpen opens the update's store page (none: the notice is not tappable).
QWidget *dashboardAppUpdateBanner(const P4VAppUpdate &update, std::function<void()> onOpen);
// The loss alerts as cards of the card grid; each opens the losses page.
QWidget *dashboardLossAlertsGrid(const QList<P4VDashboardLossAlert> &alerts, double width, bool phone,
                                 std::function<void()> onOpenLosses);
// "Configurez les paramètres de votre entreprise mais aussi vos tables ou encore vos équipements HACCP."
QWidget *dashboardSettingsPromptLine(std::function<void()> onOpenBusinessSettings, std::function<void()> onOpenTablePlan,
                                     std::function<void()> onOpenHygiene, std::function<void()> onDismiss);

// A start banner: title, description and picture in a coloured frame; tappable, and with a close
// button when dismissible. Once closed it stays hidden for as long as it lives, whatever the
// server answers to the dismissal.
class P4VConnectRestaurantsBanner : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString description;
        QString imageAsset;
        QColor accentColor;
        std::function<void()> onTap;
        std::function<QCoro::Task<>()> onDismiss;
        bool onLightSurface = false;
        bool dismissible = true;
    };
    explicit P4VConnectRestaurantsBanner(Options options, QWidget *parent = nullptr);

    bool dismissed() const { return m_dismissed; }
    DashboardButton *closeButton() const { return m_close; }
    QString title() const { return m_options.title; }
    void tap();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The close button was used: the banner is hidden from now on.
    void dismissedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> dismiss();
    void place();
    void restyleTexts();
    QColor textColor() const;

    Options m_options;
    bool m_dismissed = false;
    QWidget *m_texts = nullptr;
    PageTitle *m_title = nullptr;
    DashboardText *m_description = nullptr;
    DashboardButton *m_close = nullptr;
};

// The lock-code and inventory banners, side by side above 768 px, else one above the other.
class P4VDashboardSetupBanners : public QWidget {
    Q_OBJECT
public:
    P4VDashboardSetupBanners(std::function<void()> onCreateLockCode, std::function<void()> onAddInventory,
                             std::function<QCoro::Task<>(QString key)> onDismissPrompt, QWidget *parent = nullptr);
    // Keeps the banners that stay on (with their closed state), adds and removes the others.
    void setPrompts(const P4VStartPrompts &prompts);
    QList<P4VConnectRestaurantsBanner *> banners() const;
    // The banners not closed yet.
    QList<P4VConnectRestaurantsBanner *> shownBanners() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

Q_SIGNALS:
    void dismissedChanged();

private:
    void place();
    std::function<void()> m_onCreateLockCode;
    std::function<void()> m_onAddInventory;
    std::function<QCoro::Task<>(QString key)> m_onDismissPrompt;
    QPointer<P4VConnectRestaurantsBanner> m_lock;
    QPointer<P4VConnectRestaurantsBanner> m_inventory;
};

// The connect banner's options as the home page builds it.
P4VConnectRestaurantsBanner::Options p4vConnectRestaurantsBannerOptions();
