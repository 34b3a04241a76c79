#pragma once
// The establishment's staff accounts (page 28): the list, 20 users a page, with each user's
// phone, role and time-clock and delivery badges; administrators add users; the rows open the
// user dialog or delete the user (after a confirmation). After every save or deletion the list
// is read again and the shell is told, so that it refreshes its data and the session's rights.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/json/object.hpp>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "core/pagination.h"

class P4VMobileApiClient;
class P4VProgressRing;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
namespace p4v::engine {
class FileSelectorPlugin;
}

// What the shell hands the page.
struct SettingsUsersTabArguments {
    std::function<void()> onChanged; // after every successful save or deletion
    p4v::engine::FileSelectorPlugin *fileSelector = nullptr;
};

class SettingsUsersTab : public QWidget {
    Q_OBJECT
public:
    SettingsUsersTab(std::shared_ptr<P4VMobileApiClient> client, SettingsUsersTabArguments arguments,
                     QWidget *parent = nullptr);
    ~SettingsUsersTab() override;

    // Reads the list again; resetPage returns to page 1, else the page stays within the new count.
    QCoro::Task<> load();
    QCoro::Task<> load(bool resetPage);
    // The dialog for a new user, or for a row's user (read again from the server first).
    QCoro::Task<> openUser();
    QCoro::Task<> openUser(boost::json::object user);
    // Asks first; then deletes the row's user and reads the list again.
    QCoro::Task<> deleteUser(boost::json::object user);
    // The pagination's choice: another page is shown and scrolled into view.
    void selectPage(int page);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    int page() const { return m_page; }
    int pageCount() const;
    bool isAdmin() const;
    const std::vector<boost::json::object> &users() const { return m_users; }
    // The users of the current page.
    std::vector<boost::json::object> shownUsers() const;
    // The row widgets shown now, in order.
    QList<QWidget *> rows() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    NumberedPagination *pagination() const { return m_pagination; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Saves the dialog's map, then reads the list again (back to page 1 after a new user) and
    // tells the shell. A refused save reaches the dialog.
    static QCoro::Task<> saveUser(QPointer<SettingsUsersTab> tab, std::shared_ptr<P4VMobileApiClient> client,
                                  std::function<void()> onChanged, bool isNew, boost::json::object data);
    QCoro::Task<> showUserDialog(boost::json::object user, bool isNew);

    // View
    void render();
    QWidget *buildList();
    QWidget *usersHeaderRow();
    QWidget *userRow(const boost::json::object &user, bool last);
    void scrollListIntoView();

    std::shared_ptr<P4VMobileApiClient> m_client;
    SettingsUsersTabArguments m_arguments;

    int m_page = 1;
    bool m_loading = true;
    QString m_error;
    boost::json::object m_answer;
    std::vector<boost::json::object> m_users;
    bool m_openingUser = false;
    bool m_deleting = false;
    bool m_phone = false;

    P4VProgressRing *m_spinner = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_scrollColumn = nullptr;
    QPointer<QWidget> m_list;
    QPointer<NumberedPagination> m_pagination;
    QVariantAnimation *m_scrollAnimation = nullptr;
};
