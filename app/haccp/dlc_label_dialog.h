#pragma once
// "Nouvel étiquetage DLC": a new use-by date for a finished product's batch, or for a homemade
// product and the batches in it; the saved label goes to the label preview.

#include <functional>
#include <optional>

#include <boost/json/object.hpp>
#include <QDate>
#include <QStringList>

#include <QCoroTask>

#include "core/site_dialog.h"

class HomeShell;
class P4VMobileApiClient;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class SolidSiteBtn;

// `_parseDlcDate`: "YYYY-MM-DD" or "D/M/YY[YY]" (separators "/", "." or "-"); a day past the
// month's end rolls over.
std::optional<QDate> parseDlcDate(const QString &text);
// A suggestion's line: its `label`, else "lot • checkpoint".
QString p4vDlcSuggestionText(const boost::json::object &batch);
// The chosen batch's grey line: lot, checkpoint and "DLC: dlc", the blank ones left out.
QString p4vDlcBatchSummary(const boost::json::object &batch);

class DashboardEtiquetageDlcDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Nouvel étiquetage DLC"); }
    static constexpr int kSearchPauseMs = 150;

    // afterSave: awaited after a save, before the dialog closes with the reply.
    DashboardEtiquetageDlcDialog(std::shared_ptr<P4VMobileApiClient> client, std::function<QCoro::Task<>()> afterSave,
                                 QWidget *parent = nullptr);
    ~DashboardEtiquetageDlcDialog() override;

    // The dialog's result: the reply of the save, given just before it closes.
    void setOnSaved(std::function<void(boost::json::object)> onSaved) { m_onSaved = std::move(onSaved); }

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QLineEdit *singleSearch() const { return m_singleSearch; }
    QLineEdit *multiSearch() const { return m_multiSearch; }
    QLineEdit *productName() const { return m_product; }
    QLineEdit *dlcField(const QString &kind) const;
    QPushButton *kindToggle(const QString &kind) const;
    QListWidget *suggestions(const QString &kind) const;
    const std::optional<boost::json::object> &chosenBatch() const { return m_chosen; }
    const QStringList &batches() const { return m_batches; }
    QString summary() const;
    QString message() const { return m_message; }
    bool busy() const { return m_busy; }
    SolidSiteBtn *saveButton() const { return m_save; }
    bool searchPending(const QString &kind) const;

    void pickSingle(const boost::json::object &batch);
    void addMulti(const boost::json::object &batch);
    void removeBatch(const QString &batch);
    // Writes a day into the kind's use-by date field (the picker's answer).
    void setDlc(const QString &kind, const QDate &day);
    QCoro::Task<> pickDlcDate(QString kind);
    QCoro::Task<> save();

protected:
    // A tap on a use-by date field opens its picker.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSingleSearchChanged();
    void onMultiSearchChanged();
    QCoro::Task<> runSearch(bool single);
    void showSuggestions(bool single, std::vector<boost::json::object> batches);
    void redraw();

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_afterSave;
    std::function<void(boost::json::object)> m_onSaved;
    QString m_kind = QStringLiteral("finished");
    std::optional<boost::json::object> m_chosen;
    QStringList m_batches;
    std::vector<boost::json::object> m_singleSuggestions;
    std::vector<boost::json::object> m_multiSuggestions;
    int m_singleNumber = 0;
    int m_multiNumber = 0;
    bool m_busy = false;
    QString m_message;

    QTimer *m_singleTimer = nullptr;
    QTimer *m_multiTimer = nullptr;
    QLineEdit *m_singleSearch = nullptr;
    QLineEdit *m_multiSearch = nullptr;
    QLineEdit *m_product = nullptr;
    QLineEdit *m_singleDlc = nullptr;
    QLineEdit *m_multiDlc = nullptr;
    QListWidget *m_singleList = nullptr;
    QListWidget *m_multiList = nullptr;
    QWidget *m_finished = nullptr;
    QWidget *m_homemade = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_chips = nullptr;
    QGridLayout *m_chipsLayout = nullptr;
    QLabel *m_messageLabel = nullptr;
    SolidSiteBtn *m_save = nullptr;
    QPushButton *m_finishedToggle = nullptr;
    QPushButton *m_homemadeToggle = nullptr;
};

// `_openDashboardEtiquetageDlcModal`: the dialog over the shell; after a save, the DLC label
// preview with the reply's `data` map.
QCoro::Task<> openDashboardEtiquetageDlcModal(HomeShell &shell);
