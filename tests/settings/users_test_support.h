/*
 * Builds staff records as JSON and answers the GET and POST actions of one page from state held in
 * memory, so a test can seed users, drive the widgets, then read back what they posted.
 * StaffServer::serve installs both handlers; a user save either goes through nextSave at once or
 * leaves its responder parked until releaseSaves. UsersTest installs them after the base set-up
 * and opens the page on the inherited client. The handlers keep a pointer to the StaffServer, so
 * it must stay in place while requests can arrive.
 */
#pragma once
// What the users and permissions tests share: a fake server holding the staff list and the role
// matrix of "/settings.php" (it records what each save sends and may hold or refuse it), and a
// fixture with a client on it.

#include <map>
#include <memory>
#include <vector>

#include "settings/settings_permissions_tab.h"
#include "settings/settings_user_dialog.h"
#include "settings/settings_users_tab.h"
#include "settings_test_support.h"

namespace p4v::test {

inline QByteArray toBytes(const json::value &value)
{
    return QByteArray::fromStdString(json::serialize(value));
}

// An empty name is replaced by one made from the id: staffMember(7) is called "Employé 7".
inline json::object staffMember(std::int64_t id, const QString &name = {})
{
    json::object user;
    user["id"] = id;
    user["display_name"] = (name.isEmpty() ? QStringLiteral("Employé %1").arg(id) : name).toStdString();
    user["email"] = QStringLiteral("user%1@lumiere.test").arg(id).toStdString();
    user["phone"] = "06 12 34 56 78";
    user["role_label"] = "Employé";
    user["pointage"] = 1;
    user["delivery_active"] = 0;
    user["can_edit"] = true;
    user["can_delete"] = true;
    return user;
}

struct StaffServer {
    std::vector<json::object> users;
    bool admin = true;
    std::map<std::int64_t, json::object> details; // user_get's `user` (default: the list entry)
    // The next answers of each action, in order (none: the normal answer).
    QList<FakeResponse> listAnswers, getAnswers, saveAnswers, deleteAnswers, permissionSaveAnswers;
    // Concerns user_save alone: deletions and permission saves are answered at once whatever its
    // value.
    bool holdSaves = false;
    QList<std::shared_ptr<Responder>> heldSaves;
    // Filled before the save is held or refused, so a refused save is listed too.
    QList<json::object> saved;      // `data` of each user_save
    // Holds only deletions carried out: a queued deleteAnswers entry returns before the id is
    // added.
    QList<std::int64_t> deleted;
    json::object permissions;       // permissions_get's answer (without "ok")
    QList<json::object> permissionSaves; // each permissions_save body

    // Takes a copy, so adding "ok" leaves the caller's object, such as the stored permissions,
    // without it.
    static QByteArray okWith(json::object body)
    {
        body["ok"] = true;
        return toBytes(body);
    }

    void serve(FakeServer &server)
    {
        server.on("GET", "/settings.php", [this](const RecordedRequest &request) {
            const QString action = request.query.queryItemValue(QStringLiteral("action"));
            if (action == u"users_list") {
                // A queued answer serves one request: with two queued, the third call gets the
                // live list again.
                if (!listAnswers.isEmpty())
                    return listAnswers.takeFirst();
                json::array list;
                for (const json::object &user : users)
                    list.push_back(user);
                return FakeResponse::json(okWith({{"users", list}, {"is_admin", admin}}));
            }
            if (action == u"user_get") {
                if (!getAnswers.isEmpty())
                    return getAnswers.takeFirst();
                const std::int64_t id = request.query.queryItemValue(QStringLiteral("id")).toLongLong();
                json::object user;
                // An entry in details wins over the list. An id found in neither still answers ok,
                // with an empty user object.
                if (details.count(id))
                    user = details.at(id);
                else
                    for (const json::object &entry : users)
                        if (entry.at("id").to_number<std::int64_t>() == id)
                            user = entry;
                return FakeResponse::json(okWith({{"user", user}}));
            }
            if (action == u"permissions_get")
                return FakeResponse::json(okWith(permissions));
            return FakeResponse::json(R"({"ok":false,"message":"Action inconnue."})", 422);
        });
        server.onDeferred("POST", "/settings.php", [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
            const json::object body = parseObject(request.body);
            const QString action = textAt(body, "action");
            if (action == u"user_save") {
                // A missing or non-object "data" is recorded as an empty object, so saved grows by
                // one for each user_save.
                const json::object data = body.contains("data") && body.at("data").is_object() ? body.at("data").as_object()
                                                                                                 : json::object();
                saved.append(data);
                // nextSave is not called for a held save, so neither the user list nor the
                // saveAnswers queue moves before the release.
                if (holdSaves) {
                    heldSaves.append(responder);
                    return;
                }
                responder->respond(nextSave(data));
                return;
            }
            if (action == u"user_delete") {
                if (!deleteAnswers.isEmpty()) {
                    responder->respond(deleteAnswers.takeFirst());
                    return;
                }
                const std::int64_t id = body.at("id").to_number<std::int64_t>();
                deleted.append(id);
                // Later users_list calls no longer show the user. An id that is not in the list is
                // recorded and answered with success all the same.
                std::erase_if(users, [id](const json::object &user) { return user.at("id").to_number<std::int64_t>() == id; });
                responder->respond(FakeResponse::json(R"({"ok":true,"message":"Utilisateur supprimé."})"));
                return;
            }
            if (action == u"permissions_save") {
                permissionSaves.append(body);
                if (!permissionSaveAnswers.isEmpty()) {
                    responder->respond(permissionSaveAnswers.takeFirst());
                    return;
                }
                // Only the matrix is replaced; the other keys stay. The result is stored, so the
                // next permissions_get returns what was saved.
                json::object answer = permissions;
                answer["matrix"] = body.at("matrix");
                permissions = answer;
                responder->respond(FakeResponse::json(okWith(answer)));
                return;
            }
            responder->respond(FakeResponse::json(R"({"ok":false,"message":"Action inconnue."})", 422));
        });
    }

    // A new user joins the end of the list, as the server stores it.
    FakeResponse nextSave(const json::object &data)
    {
        if (!saveAnswers.isEmpty())
            return saveAnswers.takeFirst();
        // An id of 0 asks for a new user, numbered one above the highest: 1, 2 and 5 give 6, an
        // empty list gives 1. Any other id is answered with success but leaves the list as it was.
        if (data.contains("id") && data.at("id").to_number<std::int64_t>() == 0) {
            std::int64_t last = 0;
            for (const json::object &user : users)
                last = std::max(last, user.at("id").to_number<std::int64_t>());
            users.push_back(staffMember(last + 1, textAt(data, "prenom")));
        }
        return FakeResponse::json(R"({"ok":true,"message":"Utilisateur enregistré."})");
    }

    void releaseSaves()
    {
        // The queue is emptied before the first answer goes out, so a save arriving meanwhile is
        // not lost in the loop. holdSaves keeps its value: later saves are parked until the test
        // clears it.
        for (const auto &responder : std::exchange(heldSaves, {}))
            responder->respond(nextSave(saved.isEmpty() ? json::object() : saved.last()));
    }
};

class UsersTest : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        staff.serve(server);
    }

    void addUsers(int count)
    {
        // Ids start at 1 on each call, so a second call would repeat them.
        for (int id = 1; id <= count; ++id)
            staff.users.push_back(staffMember(id));
    }

    // The page inside a window, its first load applied.
    std::unique_ptr<SettingsUsersTab> usersTab(QSize size = QSize(1200, 860))
    {
        SettingsUsersTabArguments arguments;
        arguments.onChanged = [this] { ++changedCalls; };
        arguments.fileSelector = &files;
        auto tab = std::make_unique<SettingsUsersTab>(client, arguments);
        tab->resize(size);
        tab->show();
        // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT; after
        // a timeout the tab is returned still loading.
        EXPECT_TRUE(waitFor([&] { return !tab->loading(); })) << "the users did not load";
        return tab;
    }

    // The user dialog shown over the page, nullptr when none opens.
    SettingsUserDialog *openDialog(QWidget *page)
    {
        SettingsUserDialog *dialog = nullptr;
        // Each poll looks the route up afresh, and waiting for isOpened keeps a test from acting
        // on a dialog that is still opening.
        waitFor([&] {
            P4VDialogRoute *route = topRoute(page);
            dialog = route ? qobject_cast<SettingsUserDialog *>(route->content()) : nullptr;
            return dialog && route->isOpened();
        }, 3000);
        return dialog;
    }

    // True once the page's dialogs are gone (a closing one still covers the page until its fade ends).
    static bool noDialog(QWidget *page)
    {
        return waitFor([&] { return page->window()->findChildren<P4VDialogRoute *>().isEmpty(); });
    }

    StaffServer staff;
    int changedCalls = 0;
};

} // namespace p4v::test
