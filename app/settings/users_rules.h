#pragma once
// The staff accounts without widgets: the list's pages, one row of the list, the dialog's values
// read from a stored user, the map the dialog sends, the role and flag options and the delivery
// colour swatches.

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <QString>

#include "core/dialogs.h" // P4VModalSelectItem
#include "core/theme.h"   // P4VColorOption

namespace settings {

inline constexpr int kUsersPageSize = 20;

// Pages of 20 users, at least one.
int usersPageCount(qsizetype userCount);
// The page shown after a load: 1 when asked, else the current page kept within the page count.
int usersPageAfterLoad(int currentPage, qsizetype userCount, bool resetPage);
// Positions [first, end) of the users on a page.
std::pair<qsizetype, qsizetype> usersPageRange(int page, qsizetype userCount);

// One user of the list, read leniently.
struct SettingsUserRow {
    std::int64_t id = 0;
    QString displayName;
    QString email;
    QString phone;
    QString roleLabel;
    bool pointage = false;
    bool deliveryActive = false;
    QString imageUrl;
    bool canEdit = false;
    bool canDelete = false;

    static SettingsUserRow fromJson(const boost::json::object &user);
};

// "1" "Admin", "2" "Manager", "3" "Employé", "4" "Comptable".
std::vector<P4VModalSelectItem> userRoleOptions();
// "1" "Actif", "0" "Inactif".
std::vector<P4VModalSelectItem> userFlagOptions();

inline constexpr char kDefaultDeliveryColor[] = "#9AA5B5";

// What the user dialog starts with.
struct SettingsUserForm {
    std::int64_t id = 0; // 0 for a new user
    QString prenom;
    QString nom;
    QString email;
    QString phone;       // the field's text at start
    QString storedPhone; // the stored number, trimmed
    // A stored number of more than ten digits (an international one) is shown and sent back as
    // stored until its field is edited: the French formatter would cut it to ten digits.
    bool phoneKeptAsStored = false;
    QString lockCode;
    QString role = QStringLiteral("3");
    QString pointage = QStringLiteral("0");
    QString delivery = QStringLiteral("1");
    QString color = QString::fromLatin1(kDefaultDeliveryColor);
    QString imageUrl;
    QString image; // sent back unchanged

    bool isNew() const { return id < 1; }
    static SettingsUserForm fromUser(const boost::json::object &user);
};

// What the dialog holds when it saves.
struct SettingsUserInput {
    QString prenom;
    QString nom;
    QString email;
    QString phone;
    bool phoneEdited = false;
    QString password;
    QString role;
    QString pointage;
    QString delivery;
    QString color;
    QString lockCode;
    QString imageDataUrl; // empty: no new picture
};

// The map sent to the server, keys in its order; `image_base64` only with a new picture.
boost::json::object userSaveData(const SettingsUserForm &form, const SettingsUserInput &input);

// The fifteen delivery colours, and the current colour last when it is another "#RRGGBB".
std::vector<P4VColorOption> deliverySwatches(const QString &color);

} // namespace settings
