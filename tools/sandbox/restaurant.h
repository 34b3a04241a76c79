#pragma once
// The sandbox's in-memory restaurant: one company, its establishments, users and their
// sessions, the catalogue, the customers and the orders, loaded from readable JSON fixtures.
// Every order is kept in the JSON form the server's replies carry. With a state file, the
// sessions and the orders added after the fixtures outlive a restart, as on the real server;
// the fixtures themselves are only ever read.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "sandbox/json_values.h"

namespace p4v::sandbox {

// Which start banners the home page shows.
struct StartPromptFlags {
    bool connect = false;
    bool inventory = false;
    bool lock = false;
    bool settings = false;
};

// A store of the establishment on a delivery platform.
struct VirtualStore {
    QString uuid;
    QString platform; // "uber" or "deliveroo"
    QString name;
    int pausedMinutes = 0; // paused today for that long (0: open all day)
};

struct Establishment {
    int id = 0;
    QString name;
    QString address;
    QString logoUrl;
    bool ready = true;
    bool secondary = false;
    QString serviceTime = QStringLiteral("04:00:00");
    int prepNormalSeconds = 400;
    int prepLateSeconds = 500;
    bool cashRegisterOpen = false;
    int xCount = 0;
    int zCount = 0;
    StartPromptFlags startPrompts;
    // A network printer for the X and Z tickets ("ip" print plans); none: the server's agent prints.
    QString ticketPrinterHost;
    int ticketPrinterPort = 9100;
    std::vector<VirtualStore> virtualStores;
};

struct SaltedHash {
    QByteArray salt;
    QByteArray sha256Hex; // lower-case hexadecimal of SHA-256(salt + secret)
    bool matches(const QString &secret) const;
    // A new random salt and the hash of the secret with it.
    static SaltedHash of(const QString &secret);
};

struct User {
    int id = 0;
    QString email;
    QString firstName;
    QString lastName;
    QString avatarUrl;
    QString role; // "1" administrator, "2" manager, "3" employee, "4" accountant
    QList<int> establishments;
    SaltedHash password;
    SaltedHash unlockCode;
    json::object permissionOverrides;
    // What the users settings edit.
    QString phone;
    bool pointage = false;       // clocks in and out
    bool deliveryActive = false; // an active delivery driver
    QString deliveryColor;       // "#RRGGBB", empty: none
};

struct Session {
    QByteArray token;
    int userId = 0;
    int entreprise = 0;
    QDateTime expiresAt;
};

struct Rayon {
    int id = 0;
    int entreprise = 0;
    QString name;
    QString color;
    QString imageUrl;
    int parentId = 0;
};

struct OptionItem {
    int id = 0;
    QString name;
    double price = 0.0;
};

struct OptionGroup {
    int id = 0;
    int entreprise = 0;
    QString name;
    int type = 1; // 1 single choice, 2 several with quantities, 3 several without quantity
    bool required = false;
    bool editOnly = false;
    int maxChoices = 0;
    QList<OptionItem> options;
};

struct Article {
    int id = 0;
    int entreprise = 0;
    QString name;
    double price = 0.0;
    double vatRate = 10.0;
    QList<int> rayonIds;
    QList<int> optionGroupIds;
    QString stockState = QStringLiteral("success");
    QString stockLabel = QStringLiteral("disponible");
    QString imageUrl;
};

struct Customer {
    int id = 0;
    int entreprise = 0;
    QString firstName;
    QString lastName;
    QString phone;
    QString email;
    QString adresse;
    QString complement;
    QString zip;
    QString city;
    QString pays = QStringLiteral("France");

    QString displayName() const { return (firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()).trimmed(); }
};

struct StoredOrder {
    int id = 0;
    int entreprise = 0;
    QDateTime createdAt;
    // A fixture's "created_minutes_ago": early in the business day several are held at its start,
    // and this keeps them in the fixture's order.
    qint64 ageMinutes = 0;
    json::object json; // the order as the replies send it
    bool fromFixtures = false; // fixture orders are rebuilt at each start, not kept in the state file
    // The photos sent for the order (ready, delivery), kept in memory only, with their content types.
    QByteArray readyPhoto;
    QByteArray readyPhotoType;
    QByteArray deliveryPhoto;
    QByteArray deliveryPhotoType;
};

// The photos an order can be sent: the ready photo of a marketplace order, the proof of delivery.
enum class OrderPhotoKind { ready, delivery };

// Figures of a stored order.
int statusOf(const StoredOrder &order);
int preparationOf(const StoredOrder &order);
double amountOf(const StoredOrder &order);
double paidOf(const StoredOrder &order); // payments less refunds
// Served, finished or delivered and not (fully) cashed: money the restaurant lost.
double unpaidOf(const StoredOrder &order);
bool inPeriod(const StoredOrder &order, const QDateTime &start, const QDateTime &end);

QString sqlDateTime(const QDateTime &moment);
std::optional<QDateTime> parseSqlDateTime(const QString &text);
// The business day holding moment: [start, start + 1 day - 1 s], the day starting at serviceTime.
std::pair<QDateTime, QDateTime> businessDay(const QDateTime &moment, const QString &serviceTime);

// The uuid of a catalogue option, the same in the catalogue and in the lines that carry it.
QString optionUuid(int optionId);

// The service-mode and channel families of an order.
bool isDeliveryMode(const QString &mode);
bool isCancelledStatus(int status);

// Fixture errors name the file and the entry so a hand edit is quick to fix.
struct FixtureError {
    QString text;
};
[[noreturn]] void fixtureFail(const QString &text);
// Where a fixture file of dir is: dir's own, or, when dir has none and its "fixtures.json" names
// a base folder ({"base": "../data"}, relative to dir), the base's (bases may chain). A folder of
// its own orders reuses everything else that way.
QString fixturePath(const QString &dir, const QString &name);
// A fixture file of dir: its top-level object, or FixtureError.
json::object readFixture(const QString &dir, const QString &name);

class Restaurant {
public:
    // Reads company.json, users.json, catalogue.json, customers.json and orders.json of dir, then
    // runs check on what was read (it may throw FixtureError) before anything changes.
    // On failure the restaurant is left unchanged and error says what is wrong.
    bool load(const QString &dir, QString *error, const std::function<void(const Restaurant &next)> &check = {});
    const QString &dataDir() const { return m_dataDir; }
    // The moment fixture times are counted back from (the server's clock; tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QString companyName() const { return m_companyName; }
    const std::vector<Establishment> &establishments() const { return m_establishments; }
    const Establishment *establishment(int id) const;
    Establishment *establishment(int id);

    const std::vector<User> &users() const { return m_users; }
    const User *user(int id) const;
    User *user(int id);
    // Staff changes of the users settings, kept in memory until the next load. A user's pointer
    // is good until the next addition or removal.
    const User &addUser(User user); // takes the next free id
    void removeUser(int id);        // and ends the user's sessions
    const std::map<QString, json::object> &rolePermissions() const { return m_rolePermissions; }
    void setRolePermissions(const QString &role, json::object permissions);
    const User *userByEmail(const QString &email) const;
    // Users that may work in an establishment.
    QList<const User *> usersOf(int entreprise) const;
    json::object permissionsOf(const User &user) const;

    // Keeps the sessions and the added orders in this file from now on (created with its folder
    // when missing). fresh: the file's content is dropped, the state starts from the fixtures.
    // False, with error, when the file exists but cannot be read; nothing is written then.
    bool useStateFile(const QString &path, bool fresh, QString *error);
    const QString &stateFile() const { return m_stateFile; }

    // Sessions; a reload of the fixtures keeps those whose user may still work there.
    const Session &openSession(const User &user, int entreprise);
    const Session *session(const QByteArray &token) const; // null when unknown or expired
    void revokeSession(const QByteArray &token);
    void dropSessions(); // every session ends, as after a restart that lost them
    json::object sessionPayload(const Session &session) const;

    const std::vector<Rayon> &rayons() const { return m_rayons; }
    const std::vector<OptionGroup> &optionGroups() const { return m_optionGroups; }
    const std::vector<Article> &articles() const { return m_articles; }
    const Article *article(int entreprise, int id) const;
    const Rayon *rayon(int entreprise, int id) const;
    // The catalogue as the back office's editors change it (in memory; a reload of the fixtures
    // starts again from them). New items take the next free id when theirs is 0.
    Article *editableArticle(int entreprise, int id);
    Article &addArticle(Article article);
    Rayon *editableRayon(int entreprise, int id);
    Rayon &addRayon(Rayon rayon);
    // Back-office edits of the catalogue; false when the establishment has no such item.
    bool removeRayon(int entreprise, int id);
    bool removeArticle(int entreprise, int id);
    // Puts the establishment's items of those ids in that order, at the places they held
    // together; unknown ids are skipped and the other items do not move.
    void reorderRayons(int entreprise, const QList<int> &ids);
    void reorderArticles(int entreprise, const QList<int> &ids);
    // Pictures the program sent, served under "/shared_restaurants/" beside the media folder's:
    // stored under "images/uploads/<stem>-<n>.<extension>", whose picture address is answered.
    QString addUploadedPicture(const QString &stem, const QString &extension, const QByteArray &bytes);
    // The bytes of an uploaded picture by its address after "/shared_restaurants/".
    const QByteArray *uploadedPicture(const QString &relative) const;
    const OptionGroup *optionGroup(int entreprise, int id) const;
    OptionGroup *editableOptionGroup(int entreprise, int id);
    OptionGroup &addOptionGroup(OptionGroup group);
    // The group goes, and the articles lose it.
    bool removeOptionGroup(int entreprise, int id);
    void reorderOptionGroups(int entreprise, const QList<int> &ids);
    // The next free option id (options are numbered across every group).
    int nextOptionId() const;
    const Customer *customer(int entreprise, int id) const;
    const std::vector<Customer> &customers() const { return m_customers; }
    // The catalogue as an order carries it (catalog_rayons, catalog_products).
    json::array catalogRayonsJson(int entreprise) const;
    json::array catalogProductsJson(int entreprise) const;

    // Orders of an establishment, newest first.
    QList<const StoredOrder *> ordersOf(int entreprise) const;
    StoredOrder *order(int entreprise, int id);
    StoredOrder *orderByUuid(int entreprise, const QString &uuid);
    StoredOrder *orderAnywhere(int id);
    // An order whose JSON an area changed in place: kept in the state file like the others.
    void orderEdited(const StoredOrder &order);

    // Builds an order from a readable description (the fixture form, also what the control route
    // takes) and adds it. now is the moment "minutes ago" counts from.
    StoredOrder *addOrder(const json::object &source, const QDateTime &now, QString *error);
    // Changes the state of an order; a negative value leaves that part as it is.
    bool setOrderState(StoredOrder &order, int status, int statusPreparation, const QDateTime &now, QString *error);
    // Removes the order.
    void removeOrder(const StoredOrder &order);
    // Removes one line (by its "product_id") and counts the amount and VAT again; false when the
    // order has no such line.
    bool removeOrderLine(StoredOrder &order, qint64 lineId);
    // Appends a line (its "product_id" is given here, after every line of the order) and counts
    // the amount and VAT again. Answers the line as stored.
    json::object addOrderLine(StoredOrder &order, json::object line);
    // Changes one line in place (by its "product_id") and counts the amount and VAT again; false
    // when the order has no such line.
    bool editOrderLine(StoredOrder &order, qint64 lineId, const std::function<void(json::object &line)> &edit);
    void setOrderCovers(StoredOrder &order, int covers);
    // Replaces the order's discount lines ({id, label, amount}); their total moves into the
    // promotion and the order is counted again.
    void setOrderDiscounts(StoredOrder &order, json::array discounts);
    // The order's customer (id 0: one without a file) and its note.
    void setOrderCustomer(StoredOrder &order, const Customer &customer, const QString &note);
    // Keeps the order's ready photo (served at url) and marks the order as having one.
    // Keeps the photo and marks the order (has_ready_photo and photo_ready_url, or
    // has_delivery_photo and photo_delivery_url).
    void setOrderPhoto(StoredOrder &order, OrderPhotoKind kind, QByteArray photo, QByteArray type, const QString &url);
    // Seats an order at a table (an empty number takes it off any table).
    void setOrderTable(StoredOrder &order, const QString &tableNumber);

private:
    std::optional<StoredOrder> buildOrder(const json::object &source, const QDateTime &now, QString *error) const;
    bool restoreState(const json::object &state, QString *error);
    // Writes the state file when there is one (a failure is reported on stderr: the sandbox goes on).
    void saveState() const;

    QString m_dataDir;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    QString m_companyName;
    int m_companyId = 0;
    std::vector<Establishment> m_establishments;
    std::map<QString, json::object> m_rolePermissions;
    std::vector<User> m_users;
    int m_lastUserId = 0; // ids of removed users are not given again
    QString m_stateFile;
    // By SHA-256 of the token: the state file never holds a usable token. A restored session
    // learns its token again when it is presented (hence mutable).
    mutable std::map<QByteArray, Session> m_sessions;
    std::vector<Rayon> m_rayons;
    std::vector<OptionGroup> m_optionGroups;
    std::vector<Article> m_articles;
    std::map<QString, QByteArray> m_uploads; // by address after "/shared_restaurants/"
    int m_uploadCount = 0;
    std::vector<Customer> m_customers;
    std::deque<StoredOrder> m_orders; // a deque keeps element addresses across additions
};

} // namespace p4v::sandbox
