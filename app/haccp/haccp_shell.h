#pragma once
// What the HACCP pages and dialogs take from the home shell: the period texts of the register
// pages and a guard that keeps each dialog opener to one run at a time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>

#include "core/dialogs.h"

class HomeShell;
class HygieneRegisterTab;
class P4VMobileApiClient;

// The register pages' period: the start of the shell's period as a server date-time, and the
// business day holding its end, at midnight, as a server date-time.
struct P4VHaccpPeriodTexts {
    QString start;
    QString end;
    bool operator==(const P4VHaccpPeriodTexts &) const = default;
};
P4VHaccpPeriodTexts p4vHaccpPeriodTexts(const QDateTime &now, const QString &serviceTime, const QString &startSql,
                                        const QString &endSql);
P4VHaccpPeriodTexts p4vHaccpPeriodTexts(const HomeShell &shell);

// Keeps a register page on the shell's period (its inputs follow the live data, which the shell
// keeps while the page's key stays) and lets F5 run its load.
void p4vAttachRegisterToShell(HomeShell &shell, int page, HygieneRegisterTab *tab);

// One hygiene action of the dashboard route, as the dialogs use it: the reply, or the text to
// show (the server's message, else the dialog's fixed sentence for any other failure).
struct P4VHygieneAnswer {
    std::optional<boost::json::object> reply;
    QString failure;
};
QCoro::Task<P4VHygieneAnswer> p4vHygieneAction(std::shared_ptr<P4VMobileApiClient> client, QString action,
                                               boost::json::object extra, QString fallback);

// What a dialog loads before it opens: the reply; nothing after a failure, which a notice over
// the opener tells (the server's message, else "Erreur de chargement."), unless the opener has
// gone meanwhile.
QCoro::Task<std::optional<boost::json::object>> p4vLoadForHygieneDialog(QPointer<QWidget> opener,
                                                                         std::function<QCoro::Task<boost::json::object>()> load);

// Longest wait for a dialog's closing fade.
inline constexpr std::chrono::milliseconds kP4VDialogFadeLimit{2000};

// Shows a HACCP dialog (blurred backdrop, a tap beside it closes it) and completes once it has
// closed and faded; at once when nothing could be shown.
QCoro::Task<> p4vShowHygieneDialog(QWidget *context, P4VDialogBuilder builder);

// Closes the dialog's route unless it is closed already (a tap beside it may have come first).
void p4vCloseHygieneDialog(QWidget *dialog);

// Per shell: the openers that are running. A second tap while an opener loads or shows its
// dialog does nothing.
class P4VHaccpOpenerGuard {
public:
    // Held by a running opener; leaving frees the opener (also after the shell has gone).
    class Pass {
    public:
        Pass(std::weak_ptr<QSet<QString>> running, QString key) : m_running(std::move(running)), m_key(std::move(key)) {}
        Pass(Pass &&other) noexcept : m_running(std::move(other.m_running)), m_key(std::move(other.m_key)) {}
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        Pass &operator=(Pass &&) = delete;
        ~Pass()
        {
            if (const auto running = m_running.lock())
                running->remove(m_key);
        }

    private:
        std::weak_ptr<QSet<QString>> m_running;
        QString m_key;
    };

    // A pass for the opener, none while it already runs.
    std::optional<Pass> enter(const QString &key);
    bool isRunning(const QString &key) const { return m_running->contains(key); }

private:
    std::shared_ptr<QSet<QString>> m_running = std::make_shared<QSet<QString>>();
};
