// The sandbox's staff and role matrix actions of "/settings.php": who may list, read, save and
// delete users, the secrets that never leave the server, and a saved matrix that the roles'
// sessions carry at once.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Drives the sandbox server's settings API as signed-in staff and checks both its answers and what
// stays stored. Each test starts with an administrator's token in admin and signs in other
// accounts where it needs them. The helpers build the requests, and most checks of a save read the
// result back through the list, a new session request or the picture's address, so a success
// status alone proves nothing. The stored staff are the starting point: ids 1 to 3 are the
// administrator, the manager and the kitchen, and 5 belongs to another establishment.
class UsersRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the sign-in, which needs what it prepares.
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    // An empty token stands for a visitor who is not signed in; the server must then answer 401.
    Answer list(const QByteArray &token) { return api("GET", QStringLiteral("/settings.php?action=users_list"), token); }
    // The id is text, not a number, so that a test can also send a malformed one such as "x".
    Answer get(const QByteArray &token, const QString &id)
    {
        return api("GET", QStringLiteral("/settings.php?action=user_get&id=") + id, token);
    }
    // The data goes into the body as it is, without escaping, so it must be one complete JSON
    // value.
    Answer save(const QByteArray &token, const QByteArray &data)
    {
        return api("POST", QStringLiteral("/settings.php"), token, R"({"action":"user_save","data":)" + data + "}");
    }
    // Unlike a save, a deletion carries its id beside the action and not under "data", and as a
    // JSON number.
    Answer remove(const QByteArray &token, qint64 id)
    {
        return api("POST", QStringLiteral("/settings.php"), token,
                   QStringLiteral(R"({"action":"user_delete","id":%1})").arg(id).toUtf8());
    }
    // The matrix is a JSON object keyed by role id, each role holding its cells, for instance
    // {"2":{"page_orders":false}}. The section name is not escaped.
    Answer savePermissions(const QByteArray &token, const char *section, const QByteArray &matrix)
    {
        return api("POST", QStringLiteral("/settings.php"), token,
                   QByteArray(R"({"action":"permissions_save","section":")") + section + R"(","matrix":)" + matrix + "}");
    }
    // The list's entry of an e-mail, or an empty object.
    json::object entry(const QByteArray &token, const QString &email)
    {
        // The list is requested anew on each call, so an entry fetched before a save is out of
        // date after it and must be fetched again.
        for (const json::value &user : arrayOf(member(list(token).json, "users")))
            if (textOf(member(user, "email")) == email)
                return objectOf(&user);
        // The empty object is how a test sees that an account is absent from the list, as after a
        // deletion.
        return {};
    }
    // The permissions are asked of the server on each call with the token given, so a session
    // opened before a matrix was saved shows whether it follows the change.
    json::object sessionPermissions(const QByteArray &token)
    {
        return objectOf(member(api("GET", QStringLiteral("/session.php"), token).json, "permissions"));
    }
    // A complete, valid new employee: id 0 asks for a creation, and role 3 is the plain employee.
    // Tests make variants by replacing exact fragments such as "role":"3" or "image":"".
    // QByteArray::replace does nothing when the fragment is not found, so changing the spelling or
    // spacing here would leave those variants valid without any error at the replacement.
    static QByteArray newUser(const char *email, const char *lockCode)
    {
        return QStringLiteral(R"({"id":0,"prenom":"Nora","nom":"Blanc","email":"%1","phone":"0611223344",)"
                              R"("password":"secret-123","role":"3","pointage":"1","delivery_active":"0",)"
                              R"("delivery_color":"#22c55e","lock_code":"%2","image":""})")
            .arg(QLatin1String(email), QLatin1String(lockCode))
            .toUtf8();
    }

    // The administrator's session token, renewed for each test because the fixture is built again
    // each time.
    QByteArray admin;
};

TEST_F(UsersRoutes, TheListShowsTheEstablishmentsStaffAndWhoMayDoWhat)
{
    const Answer answer = list(admin);
    // Without a good answer the checks below would only repeat the same failure, so the test stops
    // here and prints the body.
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(boolOf(member(answer.json, "is_admin")), true);
    QStringList emails;
    // The e-mails are collected in the order received, so the comparison below fixes the order of
    // the list and also fails on an extra user.
    for (const json::value &user : arrayOf(member(answer.json, "users")))
        emails << textOf(member(user, "email"));
    // Lucas works only at the other establishment.
    EXPECT_EQ(emails, (QStringList{"admin@maison-lumiere.test", "manager@maison-lumiere.test",
                                   "cuisine@maison-lumiere.test", "compta@maison-lumiere.test"}));
    const json::object self = entry(admin, QStringLiteral("admin@maison-lumiere.test"));
    EXPECT_EQ(boolOf(member(self, "can_delete")), false) << "nobody deletes their own account";
    // The same administrator who may not delete their own account may delete the manager:
    // can_delete depends on both the caller and the entry.
    const json::object manager = entry(admin, QStringLiteral("manager@maison-lumiere.test"));
    EXPECT_EQ(textOf(member(manager, "role_label")), QStringLiteral("Manager"));
    EXPECT_EQ(intOf(member(manager, "delivery_active")), 1);
    EXPECT_EQ(boolOf(member(manager, "can_delete")), true);

    // A manager lists without administering; the accountant may not list at all.
    const QByteArray managerToken = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // The flag describes the caller and not the listed users, so it changes with the token.
    EXPECT_EQ(boolOf(member(list(managerToken).json, "is_admin")), false);
    EXPECT_EQ(boolOf(member(entry(managerToken, QStringLiteral("compta@maison-lumiere.test")), "can_delete")), false);
    // A known account without the right gets 403, while a request without a session gets 401; a
    // client can tell "not allowed" from "sign in again".
    EXPECT_EQ(list(signIn(QStringLiteral("compta@maison-lumiere.test"))).status, 403);
    EXPECT_EQ(list({}).status, 401);
}

TEST_F(UsersRoutes, AStoredUserIsReadWithoutItsSecrets)
{
    // User 2 is the manager, whose stored colour and role the checks below rely on.
    const Answer answer = get(admin, QStringLiteral("2"));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const json::object user = objectOf(member(answer.json, "user"));
    EXPECT_EQ(textOf(member(user, "prenom")), QStringLiteral("Julien"));
    // The role is the id as text, the form in which a save sends it too.
    EXPECT_EQ(textOf(member(user, "role")), QStringLiteral("2"));
    EXPECT_EQ(textOf(member(user, "delivery_color")), QStringLiteral("#96213B"));
    // A null pointer from member means that the key itself is missing; a secret sent as an empty
    // string would fail here.
    for (const char *secret : {"password", "lock_code", "unlock_code"})
        EXPECT_EQ(member(user, secret), nullptr) << secret;
    // The whole body is searched, so a salt nested deeper or under a longer key name is found as
    // well.
    EXPECT_FALSE(answer.body.contains("salt")) << answer.body.toStdString();

    // An existing user of another establishment gets the same status as an id that does not exist,
    // so the status does not tell the two apart.
    EXPECT_EQ(get(admin, QStringLiteral("5")).status, 404) << "another establishment's user";
    EXPECT_EQ(get(admin, QStringLiteral("99")).status, 404);
    EXPECT_EQ(get(admin, QStringLiteral("x")).status, 404);
}

TEST_F(UsersRoutes, AnAdministratorAddsChangesAndDeletesAnEmployee)
{
    Answer added = save(admin, newUser("nora@maison-lumiere.test", "482913"));
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    // An answer without an id becomes 0 and fails the next check instead of being used for the
    // change and the deletion.
    const qint64 id = intOf(member(added.json, "id")).value_or(0);
    // The new id must come after the stored users, whose ids go up to 5; a smaller one would mean
    // that an existing account was taken.
    ASSERT_GT(id, 5);
    json::object nora = entry(admin, QStringLiteral("nora@maison-lumiere.test"));
    // The display name is put together from "prenom" and "nom".
    EXPECT_EQ(textOf(member(nora, "display_name")), QStringLiteral("Nora Blanc"));
    EXPECT_EQ(textOf(member(nora, "role_label")), QString::fromUtf16(u"Employé"));
    // The colour was sent as #22c55e and comes back in upper case.
    EXPECT_EQ(textOf(member(nora, "delivery_color")), QStringLiteral("#22C55E"));
    EXPECT_EQ(intOf(member(nora, "pointage")), 1);
    // The new account signs in with the password it was given.
    const Answer login = api("POST", QStringLiteral("/login.php"), {},
                             R"({"email":"nora@maison-lumiere.test","password":"secret-123"})");
    EXPECT_EQ(login.status, 200) << login.body.toStdString();

    // An empty password and lock code keep the stored ones; the role changes.
    const QByteArray change = QStringLiteral(R"({"id":%1,"prenom":"Nora","nom":"Blanc","email":"nora@maison-lumiere.test",)"
                                             R"("phone":"+33 6 11 22 33 44","password":"","role":"2","pointage":"0",)"
                                             R"("delivery_active":"1","delivery_color":"#22C55E","lock_code":"","image":""})")
                                  .arg(id)
                                  .toUtf8();
    // The id is now the new account's instead of 0, which makes the same action an update. Sending
    // its own e-mail again is no duplicate.
    ASSERT_EQ(save(admin, change).status, 200);
    nora = entry(admin, QStringLiteral("nora@maison-lumiere.test"));
    EXPECT_EQ(textOf(member(nora, "role_label")), QStringLiteral("Manager"));
    // The international form is kept with its spaces and its plus sign.
    EXPECT_EQ(textOf(member(nora, "phone")), QStringLiteral("+33 6 11 22 33 44"));
    EXPECT_EQ(intOf(member(nora, "delivery_active")), 1);
    // Signing in again with the first password shows that the empty one sent in the change did not
    // replace it.
    EXPECT_EQ(api("POST", QStringLiteral("/login.php"), {}, R"({"email":"nora@maison-lumiere.test","password":"secret-123"})").status,
              200);

    // This token comes from the sign-in made before the change; it is kept to see what the
    // deletion does to a session already open.
    const QByteArray noraToken = textOf(member(login.json, "token")).toUtf8();
    ASSERT_EQ(remove(admin, id).status, 200);
    EXPECT_TRUE(entry(admin, QStringLiteral("nora@maison-lumiere.test")).empty());
    EXPECT_EQ(api("GET", QStringLiteral("/session.php"), noraToken).status, 401) << "the account's sessions end";
    // Deleting the same id twice is not a silent success: the second request finds nobody.
    EXPECT_EQ(remove(admin, id).status, 404);
}

TEST_F(UsersRoutes, RefusedSavesAndDeletionsChangeNothing)
{
    const QByteArray manager = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // Each row is one request that must fail, with its reason and status: 422 for content that is
    // refused, 403 for a caller without the right. Most rows start from newUser with an address
    // and a lock code that are free, and spoil one thing, so the refusal can be put down to that
    // one thing.
    const struct {
        const char *what;
        QByteArray token;
        QByteArray data;
        int status;
    } refused[] = {
        {"no password for a new user", admin, R"({"id":0,"prenom":"A","email":"a@b.test","lock_code":"123456","role":"3"})", 422},
        {"a short lock code", admin, newUser("a@b.test", "123"), 422},
        {"a lock code already used", admin, newUser("a@b.test", "135790"), 422},
        {"an e-mail already used", admin, newUser("cuisine@maison-lumiere.test", "482913"), 422},
        {"an unknown role", admin, QByteArray(newUser("a@b.test", "482913")).replace(R"("role":"3")", R"("role":"9")"), 422},
        {"a picture that is not one", admin,
         QByteArray(newUser("a@b.test", "482913")).replace(R"("image":"")", R"("image":"","image_base64":"data:image/png;base64,R0lGODlh")"),
         422},
        {"a manager adding", manager, newUser("a@b.test", "482913"), 403},
        {"own role", admin, R"({"id":1,"prenom":"Camille","email":"admin@maison-lumiere.test","role":"2"})", 422},
    };
    // The list is taken before the first refused request, as the reference for the comparison at
    // the end of the test.
    const QByteArray before = toBytes(list(admin).json);
    // The checks in the loop do not stop the test, so one wrong row does not hide the others.
    for (const auto &c : refused) {
        const Answer answer = save(c.token, c.data);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.toStdString();
        // A refusal must also say something, whatever its status.
        EXPECT_FALSE(textOf(member(answer.json, "message")).isEmpty()) << c.what;
    }
    // The administrator has the right to delete, so this is refused for its content with 422; the
    // manager lacks the right and gets 403.
    EXPECT_EQ(remove(admin, 1).status, 422) << "own account";
    EXPECT_EQ(remove(manager, 3).status, 403);
    // Comparing the serialized lists also catches a change that no single check names, such as a
    // row added or a field altered by a request that was answered with an error.
    EXPECT_EQ(toBytes(list(admin).json), before);
}

TEST_F(UsersRoutes, AManagersSaveKeepsTheAdministrativeFields)
{
    // The manager may not add a user, but may change an existing one.
    const QByteArray manager = signIn(QStringLiteral("manager@maison-lumiere.test"));
    const Answer answer = save(manager, R"({"id":3,"prenom":"Inès","nom":"Garnier","email":"cuisine@maison-lumiere.test",)"
                                        R"("phone":"0634567890","password":"","role":"1","pointage":"0","delivery_active":"1",)"
                                        R"("delivery_color":"#EF4444","lock_code":"","image":""})");
    // The save succeeds although some of its fields are not applied; the manager gets no error for
    // them.
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const json::object ines = entry(admin, QStringLiteral("cuisine@maison-lumiere.test"));
    // The request sent role 1, pointage 0 and delivery_active 1. The stored 3, 1 and 0 must all
    // survive, and each differs from the value sent, so a field that was applied by mistake shows.
    EXPECT_EQ(textOf(member(ines, "role")), QStringLiteral("3"));
    EXPECT_EQ(intOf(member(ines, "pointage")), 1);
    EXPECT_EQ(intOf(member(ines, "delivery_active")), 0);
}

TEST_F(UsersRoutes, APictureIsStoredAndServed)
{
    // The eight bytes of the PNG signature, followed by 24 zeros. The length is given because the
    // bytes are data, not text. This is no complete picture, and the server must still take it as
    // a PNG.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(24, '\0');
    QByteArray data = newUser("photo@maison-lumiere.test", "482913");
    // The picture is added as a data URL next to the empty "image" field; the escaped quote at the
    // end closes the value that the raw string opens.
    data.replace(R"("image":"")", R"("image":"","image_base64":"data:image/png;base64,)" + png.toBase64() + "\"");
    ASSERT_EQ(save(admin, data).status, 200);
    // The address is read from the list and not guessed, since the server chooses the file name.
    // An account that was not stored gives an empty text and fails the next check.
    const QString url = textOf(member(entry(admin, QStringLiteral("photo@maison-lumiere.test")), "image_url"));
    ASSERT_TRUE(url.startsWith(QStringLiteral("/uploads/avatars/"))) << url.toStdString();
    // The picture is fetched with no token given.
    const Answer picture = send("GET", url);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, QByteArray("image/png"));
    // The bytes come back exactly as sent, without being encoded again.
    EXPECT_EQ(picture.body, png);
}

TEST_F(UsersRoutes, ASavedSectionReachesTheRolesSessionsAtOnce)
{
    const Answer read = api("GET", QStringLiteral("/settings.php?action=permissions_get"), admin);
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(objectOf(member(read.json, "roles")).size(), 4u);
    EXPECT_EQ(textOf(member(objectOf(member(read.json, "pages")), "page_orders")), QStringLiteral("Commandes"));
    EXPECT_EQ(objectOf(member(read.json, "notifications")).size(), 4u);
    EXPECT_EQ(boolOf(member(read.json, "can_edit")), true);

    // The manager signs in before the save, and this token is used to the end: a change seen
    // through it needed no new sign-in.
    const QByteArray manager = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // The right is there at first, so its absence later comes from the save.
    EXPECT_EQ(boolOf(member(sessionPermissions(manager), "page_orders")), true);
    // The pages section: the manager loses the orders; a module cell sent with it stays as stored;
    // the administrators keep the pages that manage rights.
    const Answer saved = savePermissions(admin, "pages",
                                         R"({"2":{"page_orders":false,"module_order_delete":false},)"
                                         R"("1":{"page_permissions":false,"page_users":"0"}})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The answer carries the matrix as it was stored, not as it was sent, keyed by role id: "2" is
    // the manager.
    const json::object managerCells = objectOf(member(objectOf(member(saved.json, "matrix")), "2"));
    EXPECT_EQ(boolOf(member(managerCells, "page_orders")), false);
    // False was sent for this cell too, but it does not belong to the "pages" section, so the
    // stored true stays.
    EXPECT_EQ(boolOf(member(managerCells, "module_order_delete")), true);
    const json::object managerSession = sessionPermissions(manager);
    EXPECT_EQ(boolOf(member(managerSession, "page_orders")), false);
    EXPECT_EQ(boolOf(member(managerSession, "module_order_delete")), true);
    // Both cells were sent as off, one as false and one as "0". If the administrators could lose
    // them, nobody would be left to give rights back.
    const json::object adminSession = sessionPermissions(admin);
    EXPECT_EQ(boolOf(member(adminSession, "page_permissions")), true);
    EXPECT_EQ(boolOf(member(adminSession, "page_users")), true);

    EXPECT_EQ(savePermissions(admin, "nothing", "{}").status, 422);
    // A manager can neither give rights to their own role nor, as the next check shows, read the
    // matrix.
    EXPECT_EQ(savePermissions(manager, "pages", R"({"2":{"page_permissions":true}})").status, 403);
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=permissions_get"), manager).status, 403);
}

} // namespace
} // namespace p4v::test
