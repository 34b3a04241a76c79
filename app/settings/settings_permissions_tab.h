#pragma once
// What each staff role may open and do (page 30): one table of check boxes per section (pages,
// actions and modules, notifications), roles as columns, saved one section at a time with the
// whole matrix. The server lists the roles, the rows and their labels; a cell the matrix lacks
// reads as allowed. After a save the shell reads the session's rights again.

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class P4VCheckBox;
class P4VMobileApiClient;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsSaveButton;

class SettingsPermissionsTab : public QWidget {
    Q_OBJECT
public:
    SettingsPermissionsTab(std::shared_ptr<P4VMobileApiClient> client, std::function<void()> onSaved,
                           QWidget *parent = nullptr);
    ~SettingsPermissionsTab() override;

    QCoro::Task<> load();
    // Sends the whole matrix under the section's name; ignored while a save runs.
    QCoro::Task<> save(QString section);
    // One cell changes (the view follows).
    void setChecked(const QString &role, const QString &key, bool allowed);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    const boost::json::object &answer() const { return m_answer; }
    const boost::json::object &matrix() const { return m_matrix; }
    bool editable() const;
    // The form the side-by-side cards take now.
    bool compact() const;

    // Parts shown now, for tests: the cards by title, a cell's box, a section's save button.
    QWidget *card(const QString &title) const;
    P4VCheckBox *cell(const QString &section, const QString &role, const QString &key) const;
    SettingsSaveButton *saveButton(const QString &section) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void rebuild();
    void refreshCells();
    QWidget *permissionCard(const QString &title, const QString &section, bool editable, bool compact, bool phone);
    QWidget *permissionTable(const QString &section, bool compact);

    std::shared_ptr<P4VMobileApiClient> m_client;
    std::function<void()> m_onSaved;

    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
    boost::json::object m_answer;
    boost::json::object m_matrix;

    // The form the view was built for.
    bool m_builtCompact = false;
    bool m_builtPhone = false;

    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    std::map<QString, QPointer<QWidget>> m_cards;
    std::map<std::tuple<QString, QString, QString>, QPointer<P4VCheckBox>> m_cells;
    std::map<QString, QPointer<SettingsSaveButton>> m_saveButtons;
};
