#pragma once
// The business settings' "Support" card: the establishment's support identifier and whether the
// support line is open, a short-lived code for the telephone support with its countdown, and a
// picture that dials the support line.

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>

#include "core/settings_kit.h"

class P4VNetworkImage;
class QLabel;
class QTimer;
class QVBoxLayout;
class SettingsBusinessTab;

class SettingsSupportCard : public SettingsSectionCard {
    Q_OBJECT
public:
    // Asks for the code's state at once.
    explicit SettingsSupportCard(SettingsBusinessTab &tab, QWidget *parent = nullptr);
    ~SettingsSupportCard() override;

    // action "generate_manual" asks for a new code, anything else for its state.
    QCoro::Task<> loadSupportCode(QString action);
    QCoro::Task<> loadSupportCode();
    void startSupportTimer();
    // One second of the countdown (the timer's tick).
    void tick();
    QString supportTimerLabel() const;
    // Dials the support line (the picture's tap).
    QCoro::Task<> callSupport();

    QString code() const { return m_code; }
    std::int64_t remainingSeconds() const { return m_remaining; }
    bool holdsCode() const { return !m_code.isEmpty(); }
    bool requesting() const { return m_requesting; }
    QString error() const { return m_error; }
    bool timerRunning() const;
    SettingsSaveButton *generateButton() const { return m_generate; }
    QWidget *codeBox() const { return m_codeBox; }
    QLabel *identifierLabel() const { return m_identifier; }
    QLabel *statusLabel() const { return m_status; }
    P4VNetworkImage *picture() const { return m_picture; }
    QString phoneTel() const;

    // Milliseconds of a monotonic clock; tests put their own clock here.
    std::function<std::int64_t()> monotonicNow;

private:
    void render();
    void stopTimer();

    QPointer<SettingsBusinessTab> m_tab;
    QString m_code;
    std::int64_t m_remaining = 0;
    std::optional<std::int64_t> m_expiry; // on monotonicNow's clock
    QTimer *m_timer = nullptr;
    bool m_requesting = false;
    QString m_error;

    QLabel *m_identifier = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_codeBox = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_timerLabel = nullptr;
    SettingsSaveButton *m_generate = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_pictureRow = nullptr;
    P4VNetworkImage *m_picture = nullptr;
    QString m_pictureUrl;
};
