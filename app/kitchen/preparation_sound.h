#pragma once
// The new-order sound of the kitchen, one per shell: each accepted kitchen reply that brings an
// order the previous one did not hold, without line changes for it, plays "playPrepareSound"
// while the preparation page is shown and the application is not locked.

#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include "kitchen/preparation_rules.h"

class HomeShell;
struct P4VOrdersResult;

class PreparationNewOrderSound : public QObject {
    Q_OBJECT
public:
    explicit PreparationNewOrderSound(HomeShell &shell);

    // The shell's kitchen hook, called with each accepted reply before it is stored.
    void handlePreparationSound(const P4VOrdersResult &answer);
    // At most one play at a time, and at least 900 ms between starts; a dropped request is not
    // played later.
    QCoro::Task<> playPrepareNewOrderSound();

    const kitchen::NewOrderSoundRule &rule() const { return m_rule; }
    bool playing() const { return m_playing; }
    std::optional<QDateTime> lastPrepareSoundAt() const { return m_lastPrepareSoundAt; }

    // The moment the spacing counts from; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    QPointer<HomeShell> m_shell;
    kitchen::NewOrderSoundRule m_rule;
    bool m_playing = false;
    std::optional<QDateTime> m_lastPrepareSoundAt;
};
