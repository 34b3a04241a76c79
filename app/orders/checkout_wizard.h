#pragma once
// The new-order checkout: a full-screen run of steps (service mode, then covers, table or the
// customer form as the establishment's checkout settings ask) whose last step creates the order,
// or changes the service mode of an existing one. Also the covers dialog the order page opens.

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api/order.h"
#include "core/site_dialog.h"
#include "orders/rules/checkout_rules.h"

class CheckoutStep;
class ModalAlertBanner;
class P4VMobileApiClient;
class QLabel;
class QVBoxLayout;
class SolidSiteBtn;

// The column of a step page centred on it, at most maxWidth wide (logical pixels).
QWidget *p4vCheckoutCentredColumn(QWidget *column, double maxWidth);

// ---- Mode step -----------------------------------------------------------------------------------

// One card of the mode step: the mode's icon at 32 above its label.
class CheckoutModeCard : public QAbstractButton {
    Q_OBJECT
public:
    CheckoutModeCard(QString key, char32_t icon, QString label, QWidget *parent = nullptr);
    const QString &key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    char32_t m_icon;
};

// `_CheckoutModeChoices`: "Type de commande" and the three mode cards; the error in a red banner.
class CheckoutModeChoices : public QWidget {
    Q_OBJECT
public:
    CheckoutModeChoices(bool busy, std::optional<QString> error, std::function<void(const QString &)> onSelect,
                        QWidget *parent = nullptr);
    QList<CheckoutModeCard *> cards() const { return m_cards; }
    CheckoutStep *step() const { return m_step; }
    ModalAlertBanner *errorBanner() const { return m_banner; }

private:
    QList<CheckoutModeCard *> m_cards;
    CheckoutStep *m_step = nullptr;
    ModalAlertBanner *m_banner = nullptr;
};

// ---- Covers --------------------------------------------------------------------------------------

// `_OrderCoversDialog`: six number cards, "Nombre personnalisé" and its field. onSave is awaited
// with the chosen count; after it succeeds, onDone runs when given, else the dialog closes.
class OrderCoversDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    using SaveCallback = std::function<QCoro::Task<>(int covers)>;
    OrderCoversDialog(std::optional<std::int64_t> initialCovers, const QString &reference, SaveCallback onSave,
                      std::function<void()> onDone, bool fullscreen, QWidget *parent = nullptr);

    bool saving() const { return m_saving; }
    bool customMode() const { return m_custom; }
    std::optional<QString> error() const { return m_error; }
    // The cards 1 to 6, then "Nombre personnalisé".
    QList<QAbstractButton *> choiceCards() const { return m_cards; }
    bool isCardSelected(int index) const;
    WhiteField *customField() const { return m_field; }
    SolidSiteBtn *saveButton() const { return m_save; }
    QLabel *errorLabel() const { return m_errorLabel; }

    QCoro::Task<> saveCovers(int covers);
    void saveCustom();
    void setCustomMode();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static Options frame(const QString &reference, bool fullscreen, QWidget *body);
    void refresh();

    std::optional<std::int64_t> m_initial;
    SaveCallback m_onSave;
    std::function<void()> m_onDone;
    bool m_fullscreen;
    bool m_custom = false;
    bool m_saving = false;
    bool m_done = false; // saved: the dialog is leaving or being replaced
    std::optional<QString> m_error;
    QList<QAbstractButton *> m_cards;
    QWidget *m_customBox = nullptr;
    WhiteField *m_field = nullptr;
    SolidSiteBtn *m_save = nullptr;
    QLabel *m_errorLabel = nullptr;
};

// The covers dialog as a normal dialog over context; completes when it closes.
QCoro::Task<> p4vShowOrderCoversDialog(QWidget *context, std::optional<std::int64_t> coverCount, QString reference,
                                       OrderCoversDialog::SaveCallback save);

// ---- The wizard ----------------------------------------------------------------------------------

// The page of one run: the current step, rebuilt whenever the run moves on.
class CheckoutWizard : public QWidget {
    Q_OBJECT
public:
    // What outlives the page: the run's result.
    struct Run {
        std::optional<Order> result;
    };

    CheckoutWizard(std::shared_ptr<P4VMobileApiClient> client, std::optional<Order> existingOrder, QString serviceTime,
                   std::shared_ptr<Run> run, QWidget *parent = nullptr);

    const QString &requestId() const { return m_requestId; }
    const QString &step() const { return m_step; }
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    const QString &modeKey() const { return m_answers.modeKey; }
    std::optional<int> covers() const { return m_answers.covers; }
    bool askTable() const { return m_askTable; }
    QWidget *stepWidget() const { return m_stepWidget; }

    // A tap on a mode card.
    QCoro::Task<> chooseMode(QString key);
    // The last step: creates the order (or changes its mode) with what was chosen.
    QCoro::Task<Order> complete(std::optional<boost::json::object> customer, std::optional<QString> table);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void closeIfTopmost();
    QCoro::Task<> saveCovers(int covers);
    void coversDone();
    QCoro::Task<QString> assignTable(QString table);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::optional<Order> m_existing;
    QString m_serviceTime;
    std::shared_ptr<Run> m_run;
    QString m_requestId;
    P4VCheckoutAnswers m_answers;
    bool m_askTable = false;
    QString m_step = QStringLiteral("mode");
    bool m_busy = false;
    std::optional<QString> m_error;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_stepWidget;
};

// `_runNewCheckout`: the whole run; the created (or changed) order, none when the person left.
QCoro::Task<std::optional<Order>> p4vRunNewCheckout(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                    std::optional<Order> existingOrder, QString serviceTime);
QCoro::Task<std::optional<Order>> p4vRunNewCheckout(QWidget *context, std::shared_ptr<P4VMobileApiClient> client,
                                                    std::optional<Order> existingOrder);

// Fills the shell's new-order hooks and the order page's wizard, covers and customer form.
void p4vRegisterCheckout();
