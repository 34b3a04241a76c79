#pragma once
// The loyalty programme page: the points one euro earns, and the products customers can get
// for their points (rewards), added from a product picker and deleted one by one.

#include <cstdint>
#include <memory>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "api/crm_records.h"

class P4VMobileApiClient;
class CrmSelect;
class CrmTextField;
class CrmIconButton;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SolidSiteBtn;
class WhiteField;

// `_LoyaltyRewardRow`: picture, product name and price, points and a delete square.
class LoyaltyRewardRow : public QWidget {
    Q_OBJECT
public:
    LoyaltyRewardRow(const P4VLoyaltyReward &reward, bool last, std::function<void()> onDelete,
                     QWidget *parent = nullptr);
    std::int64_t rewardId() const { return m_rewardId; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::int64_t m_rewardId;
    bool m_last;
};

class LoyaltyTab : public QWidget {
    Q_OBJECT
public:
    explicit LoyaltyTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<> load();
    void saveReward();
    void deleteReward(const P4VLoyaltyReward &reward);
    void openSettings();

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    const P4VLoyaltyConfigData &config() const { return m_config; }
    std::int64_t selectedArticleId() const { return m_selectedArticleId; }
    void setSelectedArticleId(std::int64_t id);
    bool savingReward() const { return m_savingReward; }
    CrmSelect *productSelect() const { return m_select; }
    CrmTextField *pointsField() const { return m_points; }
    CrmIconButton *addButton() const { return m_addButton; }
    bool cardsSideBySide() const { return m_sideBySide; }
    // The settings dialog's saving flag while the dialog is open (false otherwise).
    bool settingsSaving() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct SettingsDialog;
    QCoro::Task<> saveRewardTask();
    QCoro::Task<> deleteRewardTask(std::int64_t rewardId);
    QCoro::Task<> openSettingsTask();
    QCoro::Task<> saveSettingsTask(std::shared_ptr<SettingsDialog> dialog);
    // Every answer replaces the configuration; a held choice that is no article moves to the first.
    void applyConfig(P4VLoyaltyConfigData config);
    void render();
    void relayoutCards();

    std::shared_ptr<P4VMobileApiClient> m_client;
    bool m_loading = true;
    QString m_error;
    P4VLoyaltyConfigData m_config;
    std::int64_t m_selectedArticleId = 0;
    bool m_savingReward = false;
    std::shared_ptr<SettingsDialog> m_settings;
    bool m_sideBySide = false;

    QWidget *m_spinner = nullptr;
    QScrollArea *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_pageView = nullptr;
    QBoxLayout *m_cards = nullptr;
    CrmSelect *m_select = nullptr;
    CrmTextField *m_points = nullptr;
    CrmIconButton *m_addButton = nullptr;
    QVBoxLayout *m_rewardsList = nullptr;
};
