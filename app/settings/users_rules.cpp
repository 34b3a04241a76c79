/*
 * Converts staff accounts between the server's JSON and the values the list and the dialog work
 * with, and does the list's page arithmetic. For an edit, SettingsUserForm::fromUser reads the
 * stored user, the dialog fills a SettingsUserInput, and userSaveData merges the two into the map
 * to send. The form is needed again at that point because it holds what the dialog does not
 * return: the id, the stored phone and the stored image.
 */
#include "settings/users_rules.h"

#include <algorithm>
#include <limits>

#include <QRegularExpression>

#include "api/mobile_api_client.h"
#include "core/readers.h"
#include "core/settings_rules.h"

namespace json = boost::json;

namespace settings {

namespace {

QString textOf(const json::object &map, std::string_view key, const QString &fallback = {})
{
    return p4vString(p4vMember(map, key), fallback);
}

json::string text(const QString &value)
{
    return P4VMobileApiClient::jsonText(value);
}

} // namespace

int usersPageCount(qsizetype userCount)
{
    // Division rounded up: 41 users give (41 + 19) / 20 = 3 pages. Zero users give 0, which the
    // next line raises to 1.
    const qsizetype pages = (std::max<qsizetype>(userCount, 0) + kUsersPageSize - 1) / kUsersPageSize;
    return int(std::max<qsizetype>(pages, 1));
}

int usersPageAfterLoad(int currentPage, qsizetype userCount, bool resetPage)
{
    if (resetPage)
        return 1;
    // The list may have shrunk since the last load: page 3 with 40 users left becomes page 2.
    return std::clamp(currentPage, 1, usersPageCount(userCount));
}

std::pair<qsizetype, qsizetype> usersPageRange(int page, qsizetype userCount)
{
    // Page 3 of 45 users gives [40, 45). A page past the end gives an empty range at userCount,
    // and a page below 1 is read as 1. The widening before the multiplication avoids an int
    // overflow.
    const qsizetype first = std::min<qsizetype>(qsizetype(std::max(page, 1) - 1) * kUsersPageSize, userCount);
    return {first, std::min<qsizetype>(first + kUsersPageSize, userCount)};
}

SettingsUserRow SettingsUserRow::fromJson(const json::object &user)
{
    SettingsUserRow row;
    row.id = p4vInt(p4vMember(user, "id"));
    row.displayName = textOf(user, "display_name", QStringLiteral("Utilisateur"));
    row.email = textOf(user, "email", QStringLiteral("-"));
    row.phone = textOf(user, "phone", QStringLiteral("-"));
    row.roleLabel = textOf(user, "role_label");
    // Only the number 1 means yes; any other number reads as false.
    row.pointage = p4vInt(p4vMember(user, "pointage")) == 1;
    row.deliveryActive = p4vInt(p4vMember(user, "delivery_active")) == 1;
    row.imageUrl = textOf(user, "image_url");
    row.canEdit = p4vBool(p4vMember(user, "can_edit"));
    row.canDelete = p4vBool(p4vMember(user, "can_delete"));
    return row;
}

std::vector<P4VModalSelectItem> userRoleOptions()
{
    return {p4vSelectItem(QStringLiteral("1"), QStringLiteral("Admin")),
            p4vSelectItem(QStringLiteral("2"), QStringLiteral("Manager")),
            p4vSelectItem(QStringLiteral("3"), QString::fromUtf16(u"Employé")),
            p4vSelectItem(QStringLiteral("4"), QStringLiteral("Comptable"))};
}

std::vector<P4VModalSelectItem> userFlagOptions()
{
    return {p4vSelectItem(QStringLiteral("1"), QStringLiteral("Actif")),
            p4vSelectItem(QStringLiteral("0"), QStringLiteral("Inactif"))};
}

SettingsUserForm SettingsUserForm::fromUser(const json::object &user)
{
    SettingsUserForm form;
    // Must be read before delivery_active, whose default depends on isNew().
    form.id = p4vInt(p4vMember(user, "id"));
    form.prenom = textOf(user, "prenom");
    form.nom = textOf(user, "nom");
    form.email = textOf(user, "email");
    form.storedPhone = textOf(user, "phone");
    // The huge limit lets every digit be counted. "+33 6 12 34 56 78" has 11 and is kept as
    // stored, while "06 12 34 56 78" has 10 and is formatted.
    form.phoneKeptAsStored = p4vDigitsOnly(form.storedPhone, std::numeric_limits<int>::max()).size() > 10;
    form.phone = form.phoneKeptAsStored ? form.storedPhone : p4vFormatFrenchPhone(form.storedPhone);
    form.lockCode = textOf(user, "lock_code");
    const QString role = textOf(user, "role", QStringLiteral("3"));
    static const QStringList roles{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    // A role outside the four options becomes "3", so the dialog always starts on a choice that
    // userRoleOptions offers.
    form.role = roles.contains(role) ? role : QStringLiteral("3");
    form.pointage = p4vInt(p4vMember(user, "pointage")) == 1 ? QStringLiteral("1") : QStringLiteral("0");
    // A stored user without the key is not a driver (as the list reads it); a new one starts as one.
    const std::int64_t delivery = p4vInt(p4vMember(user, "delivery_active"), form.isNew() ? 1 : 0);
    form.delivery = delivery == 1 ? QStringLiteral("1") : QStringLiteral("0");
    // Upper case matches the spelling of the swatch keys.
    form.color = textOf(user, "delivery_color").toUpper();
    if (form.color.isEmpty())
        form.color = QString::fromLatin1(kDefaultDeliveryColor);
    form.imageUrl = textOf(user, "image_url");
    form.image = textOf(user, "image");
    return form;
}

// The id is sent as a number and everything else as text, flags and role included.
json::object userSaveData(const SettingsUserForm &form, const SettingsUserInput &input)
{
    json::object data;
    data["id"] = form.isNew() ? std::int64_t(0) : form.id;
    data["prenom"] = text(input.prenom);
    data["nom"] = text(input.nom);
    data["email"] = text(input.email);
    // An untouched long number goes back exactly as stored. Once edited, it is reduced to its
    // first ten digits like any other: "06 12 34 56 78" is sent as "0612345678".
    const bool keepStored = form.phoneKeptAsStored && !input.phoneEdited;
    data["phone"] = text(keepStored ? form.storedPhone : p4vDigitsOnly(input.phone, 10));
    data["password"] = text(input.password);
    data["role"] = text(input.role);
    data["pointage"] = text(input.pointage);
    data["delivery_active"] = text(input.delivery);
    data["delivery_color"] = text(input.color);
    data["lock_code"] = text(p4vDigitsOnly(input.lockCode, 6));
    data["image"] = text(form.image);
    if (!input.imageDataUrl.isEmpty())
        data["image_base64"] = text(input.imageDataUrl);
    return data;
}

std::vector<P4VColorOption> deliverySwatches(const QString &color)
{
    static const std::pair<const char *, const char16_t *> named[] = {
        {"#9AA5B5", u"Gris"},   {"#EF4444", u"Rouge"},       {"#96213B", u"Bordeaux"}, {"#8F4000", u"Brun"},
        {"#F59E0B", u"Orange"}, {"#EAB308", u"Jaune"},       {"#88FC03", u"Vert citron"}, {"#22C55E", u"Vert"},
        {"#00FF91", u"Menthe"}, {"#0366FC", u"Bleu royal"},  {"#3B82F6", u"Bleu"},     {"#1F304F", u"Bleu nuit"},
        {"#8B5CF6", u"Violet"}, {"#EC4899", u"Rose"},        {"#FF66B8", u"Rose clair"},
    };
    std::vector<P4VColorOption> swatches;
    for (const auto &[key, label] : named) {
        const QString k = QString::fromLatin1(key);
        swatches.push_back({k, QString::fromUtf16(label), QColor(k)});
    }
    // Normalised first because both the key comparison and the pattern expect capitals. "#123abc"
    // is appended as "#123ABC", while "red" or an empty text adds nothing.
    const QString current = color.trimmed().toUpper();
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    const bool listed = std::any_of(swatches.begin(), swatches.end(), [&](const P4VColorOption &o) { return o.key == current; });
    if (!listed && hex.match(current).hasMatch())
        swatches.push_back({current, current, p4vColorFromKey(current)});
    return swatches;
}

} // namespace settings
