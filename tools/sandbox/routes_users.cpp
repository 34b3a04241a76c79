// The users and role permissions of "/settings.php": the establishment's staff ("users_list",
// "user_get", "user_save", "user_delete") and the role matrix ("permissions_get",
// "permissions_save"). Changes live in memory until the next load of the fixtures; a saved matrix
// is what each role's sessions carry from then on. Password and unlock-code hashes never leave
// the server; a new secret is stored salted and hashed as the fixtures' are.
#include <map>

#include <QRegularExpression>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Prefix of both the stored avatar URLs and the route that serves them; a picture is only found
// while the two use the same text.
constexpr const char *kAvatarPath = "/uploads/avatars/";
// 2 * 1024 * 1024 = 2097152 bytes, handed to pictureFromDataUrl. The refusal text in userSave
// repeats the limit as "2 Mo", so the two change together.
constexpr qsizetype kMaxAvatarBytes = 2 * 1024 * 1024;
// Each name is at once a key of "permission_rows" in users.json, a key of the permissions answer
// and a value that permissions_save takes as "section"; renaming one changes all three.
const char *const kSections[] = {"pages", "modules", "notifications"};

// What users.json says beside the users: the roles' labels and the rows of each permission section.
class UsersStore : public QObject {
public:
    explicit UsersStore(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("sandboxUsers")); }

    // Runs once per successful load. Uploaded avatars go, since the users that pointed at them are
    // loaded anew; m_avatarCount runs on, so a file name used before a reload is not given to
    // another picture after it.
    void install(std::map<QString, QString> roleLabels, json::object rows)
    {
        m_roleLabels = std::move(roleLabels);
        m_rows = std::move(rows);
        m_avatars.clear();
    }
    // A role without a label is shown by its code: if only "1" has a label, "7" comes back as "7".
    QString roleLabel(const QString &role) const { return m_roleLabels.count(role) ? m_roleLabels.at(role) : role; }
    const std::map<QString, QString> &roleLabels() const { return m_roleLabels; }
    json::object rows(const char *section) const { return objectOf(member(m_rows, section)); }
    std::map<QString, DataUrlPicture> &avatars() { return m_avatars; }
    int nextAvatar() { return ++m_avatarCount; }

private:
    std::map<QString, QString> m_roleLabels;
    json::object m_rows;
    std::map<QString, DataUrlPicture> m_avatars;
    int m_avatarCount = 0;
};

bool isAdmin(const User &user)
{
    return user.role == QLatin1String("1");
}

// A permission that is missing or cannot be read as a boolean counts as refused, so a misspelt
// name here closes the action to everyone, administrators included.
bool allows(SandboxServer &server, const User &user, const char *permission)
{
    return boolOf(member(server.restaurant().permissionsOf(user), permission)).value_or(false);
}

// The caller, when a permission opens the action to them; otherwise answers 403.
const User *caller(SandboxServer &server, const RouteCall &call, const char *permission)
{
    // The session holds only an id, so the user is looked up at each call: a session whose user no
    // longer exists gets the 403 as well.
    const User *user = server.restaurant().user(call.session->userId);
    if (!user || !allows(server, *user, permission)) {
        call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        return nullptr;
    }
    return user;
}

// Staff who are not administrators may edit themselves and each other, but no administrator: a
// viewer of role "3" can open another "3", not a "1".
bool canEdit(const User &viewer, const User &user)
{
    return isAdmin(viewer) || viewer.id == user.id || !isAdmin(user);
}

// Stricter than canEdit: only an administrator deletes, and not their own account, so the one who
// deletes always remains.
bool canDelete(const User &viewer, const User &user)
{
    return isAdmin(viewer) && viewer.id != user.id;
}

// A POST's JSON body and its caller, when the permission opens the action to them; otherwise
// answered (400 or 403) and nothing.
std::optional<std::pair<json::object, const User *>> posted(SandboxServer &server, const RouteCall &call, const char *permission)
{
    // The body is read before the permission is checked, so a malformed one gets its 400 whoever
    // sends it. Both helpers have already replied when they give nothing; the handlers must then
    // return without sending again.
    std::optional<json::object> body = jsonBody(call.request, call.reply);
    if (!body)
        return std::nullopt;
    const User *user = caller(server, call, permission);
    if (!user)
        return std::nullopt;
    // The body is moved into the pair, but the user is a pointer into the restaurant's own data,
    // valid only as long as that user stays stored.
    return std::make_pair(std::move(*body), user);
}

// A user of the caller's establishment, else nothing (and a 404).
User *staffMember(SandboxServer &server, const RouteCall &call, qint64 id)
{
    // The upper bound keeps the narrowing to int exact: without it 4294967297 (2^32 + 1) would
    // become 1 and reach another user. A user of another establishment gets the same 404 as an
    // unknown id.
    User *user = id > 0 && id <= 1'000'000'000 ? server.restaurant().user(int(id)) : nullptr;
    if (!user || !user->establishments.contains(call.session->entreprise)) {
        call.reply->send(notFound(QStringLiteral("Utilisateur introuvable.")));
        return nullptr;
    }
    return user;
}

QString displayName(const User &user)
{
    // Each part is trimmed, then the whole, so an empty half leaves no stray space: "Ana" and ""
    // give "Ana". With both empty the e-mail stands in.
    const QString name = (user.firstName.trimmed() + QLatin1Char(' ') + user.lastName.trimmed()).trimmed();
    return name.isEmpty() ? user.email : name;
}

// The entry depends on who looks: can_edit and can_delete come from the same checks that userSave
// and userDelete apply, so the screen offers what the server will accept.
json::object listEntry(const UsersStore &store, const User &viewer, const User &user)
{
    json::object entry;
    entry["id"] = user.id;
    entry["display_name"] = jsonString(displayName(user));
    entry["prenom"] = jsonString(user.firstName);
    entry["nom"] = jsonString(user.lastName);
    entry["email"] = jsonString(user.email);
    entry["phone"] = jsonString(user.phone);
    entry["role"] = jsonString(user.role);
    entry["role_label"] = jsonString(store.roleLabel(user.role));
    // The two stored flags go out as the numbers 1 and 0, while can_edit and can_delete below are
    // JSON booleans.
    entry["pointage"] = user.pointage ? 1 : 0;
    entry["delivery_active"] = user.deliveryActive ? 1 : 0;
    entry["delivery_color"] = jsonString(user.deliveryColor);
    entry["image_url"] = jsonString(user.avatarUrl);
    entry["can_edit"] = canEdit(viewer, user);
    entry["can_delete"] = canDelete(viewer, user);
    return entry;
}

void usersList(SandboxServer &server, const UsersStore &store, const RouteCall &call)
{
    const User *viewer = caller(server, call, "page_users");
    if (!viewer)
        return;
    json::array users;
    for (const User *user : server.restaurant().usersOf(call.session->entreprise))
        users.push_back(listEntry(store, *viewer, *user));
    json::object out;
    out["users"] = std::move(users);
    out["is_admin"] = isAdmin(*viewer);
    call.reply->send(ok(std::move(out)));
}

void userGet(SandboxServer &server, const UsersStore &store, const RouteCall &call)
{
    const User *viewer = caller(server, call, "page_users");
    if (!viewer)
        return;
    bool number = false;
    // A text that is not a whole number, such as "12a", leaves number false; the id then becomes
    // 0, which staffMember answers with its 404.
    const qint64 id = call.request.queryValue(QStringLiteral("id")).trimmed().toLongLong(&number);
    const User *user = staffMember(server, call, number ? id : 0);
    if (!user)
        return;
    // The list shows administrators to everyone with page_users, but their single record opens
    // only to those who may edit it.
    if (!canEdit(*viewer, *user))
        return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
    json::object entry = listEntry(store, *viewer, *user);
    entry["image"] = jsonString(user->avatarUrl);
    // Neither the password nor the unlock code is ever sent back: an empty one keeps the stored.
    json::object out;
    out["user"] = std::move(entry);
    call.reply->send(ok(std::move(out)));
}

// A text of the data as sent (untrimmed), empty when absent or not a text.
QString sentText(const json::object &data, std::string_view key)
{
    const json::value *value = member(data, key);
    if (!value)
        return {};
    // Texts skip textOf and keep their outer spaces, which matters for the password: a space typed
    // at either end is part of it. Other callers trim the result themselves.
    return value->is_string() ? qText(value->get_string()) : textOf(value);
}

// Creates an account when the id is absent, zero or negative, else edits the stored one. Each
// check either replies and returns or fills the local copy; the restaurant is written only once
// all of them, the picture included, have passed.
void userSave(SandboxServer &server, UsersStore &store, const RouteCall &call)
{
    const auto request = posted(server, call, "page_users");
    if (!request)
        return;
    const auto &[body, viewer] = *request;
    // Taken as plain values at the start, so the later checks do not depend on the stored viewer,
    // who may be the very user being saved.
    const int viewerId = viewer->id;
    const bool admin = isAdmin(*viewer);
    const int entreprise = call.session->entreprise;
    const json::object data = objectOf(member(body, "data"));
    const qint64 id = intOf(member(data, "id")).value_or(0);

    // Changes go to a copy: a refused save changes nothing.
    User user;
    if (id > 0) {
        const User *stored = staffMember(server, call, id);
        if (!stored)
            return;
        if (!canEdit(*viewer, *stored))
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
        user = *stored;
    } else {
        if (!admin)
            return call.reply->send(envelope(403, "forbidden", QStringLiteral("Seul un administrateur peut ajouter un utilisateur.")));
        // Only an administrator gets here, and the administrator's block below sets the role from
        // the request, so "3" is a starting value and not what gets stored unasked.
        user.establishments = {entreprise};
        user.role = QStringLiteral("3");
    }

    user.firstName = sentText(data, "prenom").trimmed();
    user.lastName = sentText(data, "nom").trimmed();
    if (user.firstName.isEmpty())
        return call.reply->send(invalid(QStringLiteral("Le prénom est obligatoire.")));
    const QString email = sentText(data, "email").trimmed().toLower();
    static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!mail.match(email).hasMatch())
        return call.reply->send(invalid(QStringLiteral("Adresse e-mail invalide.")));
    // The id comparison lets an account be saved again with the address it already has.
    if (const User *other = server.restaurant().userByEmail(email); other && other->id != user.id)
        return call.reply->send(invalid(QStringLiteral("Cette adresse e-mail est déjà utilisée.")));
    user.email = email;
    const QString phone = sentText(data, "phone").trimmed();
    // The length starts at 0, so an empty number is valid and clears the stored one; at most 24
    // characters are taken.
    static const QRegularExpression dialable(QStringLiteral("^[0-9+ ().-]{0,24}$"));
    if (!dialable.match(phone).hasMatch())
        return call.reply->send(invalid(QStringLiteral("Numéro de téléphone invalide.")));
    user.phone = phone;

    const QString password = sentText(data, "password");
    // An edit with an empty password keeps the stored hash. A new account has none to keep, so
    // with id 0 the empty text goes on to the length check and is refused.
    if (!password.isEmpty() || id <= 0) {
        if (password.size() < 8)
            return call.reply->send(invalid(QStringLiteral("Le mot de passe doit contenir au moins 8 caractères.")));
        user.password = SaltedHash::of(password);
    }
    const QString lockCode = sentText(data, "lock_code").trimmed();
    if (!lockCode.isEmpty() || id <= 0) {
        // The code stays a text throughout, so leading zeros count: "001234" is valid and differs
        // from "1234", which is refused.
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
        if (!sixDigits.match(lockCode).hasMatch())
            return call.reply->send(invalid(QStringLiteral("Le code de verrouillage doit contenir 6 chiffres.")));
        // The code unlocks the app for its owner: two people of an establishment never share one.
        for (const int place : user.establishments) {
            // Stored codes are salted hashes, so equal codes cannot be found by comparing hashes;
            // the candidate is tried against each colleague. All of the user's establishments are
            // searched, not just the caller's: someone working in 1 and 2 must not clash in
            // either.
            for (const User *other : server.restaurant().usersOf(place)) {
                if (other->id != user.id && other->unlockCode.matches(lockCode))
                    return call.reply->send(invalid(QStringLiteral("Ce code de verrouillage est déjà utilisé.")));
            }
        }
        user.unlockCode = SaltedHash::of(lockCode);
    }

    // Role, time clock, delivery and colour are an administrator's to change.
    if (admin) {
        const QString role = sentText(data, "role").trimmed();
        // A role exists when the permission matrix has an entry for it, not when it has a label.
        // An administrator's save must therefore send the role even if it stays the same.
        if (!server.restaurant().rolePermissions().count(role))
            return call.reply->send(invalid(QStringLiteral("Rôle invalide.")));
        // Sending one's current role is fine; only a different one is refused, so administrators
        // cannot take away their own rights here.
        if (user.id == viewerId && role != user.role)
            return call.reply->send(invalid(QStringLiteral("Vous ne pouvez pas changer votre propre rôle.")));
        user.role = role;
        // These fields are replaced, not merged: an absent flag is stored as false and an absent
        // colour as empty. A client has to send all of them to keep them.
        user.pointage = boolOf(member(data, "pointage")).value_or(false);
        user.deliveryActive = boolOf(member(data, "delivery_active")).value_or(false);
        const QString color = sentText(data, "delivery_color").trimmed().toUpper();
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
        // Already upper-cased, so "#ff8800" is checked and stored as "#FF8800"; the short form
        // "#F80" is refused.
        if (!color.isEmpty() && !hex.match(color).hasMatch())
            return call.reply->send(invalid(QStringLiteral("Couleur du livreur invalide.")));
        user.deliveryColor = color;
    }

    // Decoded before anything is stored, so an unreadable picture refuses the whole save. It is
    // kept aside because its file name needs the user's id, which a new account gets only from
    // addUser.
    std::optional<DataUrlPicture> avatar;
    if (const QString dataUrl = sentText(data, "image_base64"); !dataUrl.isEmpty()) {
        avatar = pictureFromDataUrl(dataUrl, kMaxAvatarBytes);
        if (!avatar)
            return call.reply->send(invalid(QStringLiteral("Photo illisible : envoyez une image PNG ou JPEG de 2 Mo au plus.")));
    }

    // From here on no check can refuse the save. An edit overwrites the stored user with the
    // finished copy; a new user takes the id that addUser gave it.
    int savedId = user.id;
    if (id > 0) {
        *server.restaurant().user(int(id)) = user;
    } else {
        savedId = server.restaurant().addUser(user).id;
    }
    if (avatar) {
        // User 7 uploading the third picture overall gets a name starting "avatar-7-3". The
        // counter gives each upload a new URL, so a client that caches by URL does not keep
        // showing the former picture.
        const QString file = QStringLiteral("avatar-%1-%2.%3")
                                 .arg(savedId)
                                 .arg(store.nextAvatar())
                                 .arg(avatar->extension());
        store.avatars()[file] = *avatar;
        // Set on the stored user, because the local copy was already handed over above.
        server.restaurant().user(savedId)->avatarUrl = QLatin1String(kAvatarPath) + file;
    }
    json::object out;
    out["id"] = savedId;
    out["message"] = "Utilisateur enregistré.";
    call.reply->send(ok(std::move(out)));
}

void userDelete(SandboxServer &server, const RouteCall &call)
{
    const auto request = posted(server, call, "page_users");
    if (!request)
        return;
    const auto &[body, viewer] = *request;
    // An absent id reads as 0 and ends in staffMember's 404.
    User *user = staffMember(server, call, intOf(member(body, "id")).value_or(0));
    if (!user)
        return;
    if (user->id == viewer->id)
        return call.reply->send(invalid(QStringLiteral("Vous ne pouvez pas supprimer votre propre compte.")));
    // The caller's own account was refused above with a clearer message, so this only stops those
    // who are not administrators.
    if (!canDelete(*viewer, *user))
        return call.reply->send(envelope(403, "forbidden", QStringLiteral("Accès refusé.")));
    // The account leaves this establishment; it goes when it has no other.
    user->establishments.removeAll(call.session->entreprise);
    // A user of establishments 1 and 2 deleted from 1 stays stored with 2 alone; deleted from 2 as
    // well, the list is empty and the account goes.
    if (user->establishments.isEmpty())
        server.restaurant().removeUser(user->id);
    json::object out;
    out["message"] = "Utilisateur supprimé.";
    call.reply->send(ok(std::move(out)));
}

// Both roles and matrix are built from the stored permissions, so they have the same keys; a label
// in users.json without a matrix entry is not sent.
json::object permissionsAnswer(SandboxServer &server, const UsersStore &store, const User &viewer)
{
    json::object roles;
    json::object matrix;
    for (const auto &[role, permissions] : server.restaurant().rolePermissions()) {
        roles[role.toStdString()] = jsonString(store.roleLabel(role));
        matrix[role.toStdString()] = permissions;
    }
    json::object out;
    out["roles"] = std::move(roles);
    for (const char *section : kSections)
        out[section] = store.rows(section);
    out["matrix"] = std::move(matrix);
    // Can be false after a save, when callers have just withdrawn page_permissions from their own
    // role.
    out["can_edit"] = allows(server, viewer, "page_permissions");
    out["is_admin"] = isAdmin(viewer);
    return out;
}

void permissionsGet(SandboxServer &server, const UsersStore &store, const RouteCall &call)
{
    if (const User *viewer = caller(server, call, "page_permissions"))
        call.reply->send(ok(permissionsAnswer(server, store, *viewer)));
}

void permissionsSave(SandboxServer &server, const UsersStore &store, const RouteCall &call)
{
    const auto request = posted(server, call, "page_permissions");
    if (!request)
        return;
    const json::object &body = request->first;
    const QString section = textOf(member(body, "section"));
    // Points at the constant's own text once the section matches, so the store is asked only for
    // names in kSections. An absent section matches none and is refused.
    const char *known = nullptr;
    for (const char *name : kSections)
        if (section == QLatin1String(name))
            known = name;
    if (!known)
        return call.reply->send(invalid(QStringLiteral("Section de permissions inconnue : %1.").arg(section)));
    const json::object sent = objectOf(member(body, "matrix"));
    const json::object rows = store.rows(known);
    // Only the section's rows change; the other sections stay as stored.
    const std::map<QString, json::object> current = server.restaurant().rolePermissions();
    // The loop runs over a copy because setRolePermissions changes the map it came from. It
    // follows the stored roles, so a role found only in the request is ignored and one the request
    // omits stays unchanged.
    for (const auto &[role, stored] : current) {
        const json::value *cells = member(sent, role.toStdString());
        if (!cells || !cells->is_object())
            continue;
        json::object permissions = stored;
        for (const auto &row : rows) {
            // The section's rows decide what may change. With rows a and b, a request of a=false
            // and c=true sets a, ignores c and leaves b as stored, since absent or unreadable
            // cells are skipped.
            if (const std::optional<bool> allowed = boolOf(member(*cells, row.key())))
                permissions[row.key()] = *allowed;
        }
        // The administrators keep the pages that manage users and rights: nobody is locked out.
        if (role == QLatin1String("1")) {
            // Set after the sent cells, so these two win over a false in the request, whichever
            // section is being saved.
            permissions["page_permissions"] = true;
            permissions["page_users"] = true;
        }
        server.restaurant().setRolePermissions(role, std::move(permissions));
    }
    // Built after the loop, so the client gets the matrix as it now stands, including the values
    // forced for administrators.
    json::object out = permissionsAnswer(server, store, *server.restaurant().user(call.session->userId));
    out["message"] = "Permissions enregistrées.";
    call.reply->send(ok(std::move(out)));
}

void serveAvatar(UsersStore &store, const RouteCall &call)
{
    // The name is only compared with the keys of the in-memory map; no file is opened for it.
    // Names from before a reload are gone and get the 404.
    const auto found = store.avatars().find(call.param(QStringLiteral("file")));
    if (found == store.avatars().end())
        return call.reply->send(notFound(QStringLiteral("Image introuvable.")));
    call.reply->send(pictureResponse(found->second.type, found->second.bytes));
}

// users.json: the roles' labels and the permission rows (key → label) of each section.
std::pair<std::map<QString, QString>, json::object> readUsersFixtures(const QString &dir)
{
    const QString file = QStringLiteral("users.json");
    const json::object root = readFixture(dir, file);
    std::map<QString, QString> labels;
    for (const auto &[code, role] : objectOf(member(root, "roles"))) {
        const QString key = QString::fromUtf8(code.data(), qsizetype(code.size()));
        // The role's code serves as its label when the fixture gives none.
        labels[key] = textOf(member(role, "label"), key);
    }
    const json::object rows = objectOf(member(root, "permission_rows"));
    for (const char *section : kSections) {
        const json::value *entries = member(rows, section);
        // A section may be missing: its rows are then empty, and saving it changes no permission.
        if (!entries)
            continue;
        // Checked at load, so a malformed file is reported by name and section instead of
        // surfacing later in an answer.
        if (!entries->is_object())
            fixtureFail(file + QStringLiteral(": \"permission_rows\".%1 must be an object").arg(QLatin1String(section)));
        for (const auto &entry : entries->get_object())
            if (!entry.value().is_string())
                fixtureFail(file + QStringLiteral(": \"permission_rows\".%1: labels are texts").arg(QLatin1String(section)));
    }
    return {std::move(labels), rows};
}

} // namespace

void registerUsersRoutes(RouteTable &routes, SandboxServer &server)
{
    // A child of the server, which deletes it; the handlers below can therefore keep the bare
    // pointer for as long as the server lives.
    auto *store = new UsersStore(&server);
    // Reading and installing are separate steps: the reader only parses and checks, and the
    // closure it returns changes the store once the whole load has succeeded.
    server.addFixtures([store](const QString &dir, const Restaurant &) -> std::function<void()> {
        auto [labels, rows] = readUsersFixtures(dir);
        // Mutable because it moves its captured data into the store; it is good for a single run.
        return [store, labels = std::move(labels), rows = std::move(rows)]() mutable {
            store->install(std::move(labels), std::move(rows));
        };
    });
    // These actions live in the settings table, keyed by action name, not by path. Session access
    // means dispatch has set call.session before a handler runs, which caller and staffMember rely
    // on.
    RouteTable &actions = server.settingsActions();
    actions.add("GET", QStringLiteral("users_list"), RouteAccess::Session,
                [&server, store](const RouteCall &call) { usersList(server, *store, call); });
    actions.add("GET", QStringLiteral("user_get"), RouteAccess::Session,
                [&server, store](const RouteCall &call) { userGet(server, *store, call); });
    actions.add("POST", QStringLiteral("user_save"), RouteAccess::Session,
                [&server, store](const RouteCall &call) { userSave(server, *store, call); });
    actions.add("POST", QStringLiteral("user_delete"), RouteAccess::Session,
                [&server](const RouteCall &call) { userDelete(server, call); });
    actions.add("GET", QStringLiteral("permissions_get"), RouteAccess::Session,
                [&server, store](const RouteCall &call) { permissionsGet(server, *store, call); });
    actions.add("POST", QStringLiteral("permissions_save"), RouteAccess::Session,
                [&server, store](const RouteCall &call) { permissionsSave(server, *store, call); });
    // Open access: no token is asked for, and call.session is null in this handler.
    routes.add("GET", QLatin1String(kAvatarPath) + QStringLiteral("{file}"), RouteAccess::Open,
               [store](const RouteCall &call) { serveAvatar(*store, call); });
}

} // namespace p4v::sandbox
