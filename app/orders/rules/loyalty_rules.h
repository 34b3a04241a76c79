#pragma once
// The rules of the loyalty block and the discount dialog: the phone number the search sends, the
// phone field's filter, the discount value and the request's article id.

#include <cstdint>
#include <optional>

#include <QString>

// `_formatLoyaltyPhone`: the digits only, the first ten, in pairs joined by single spaces.
QString p4vFormatLoyaltyPhone(const QString &text);

// `_cartPhoneForSearch` with the loyalty format: whitespace removed; a French number in
// international form ("+33" then nine digits not starting with 0) becomes the national one; any
// other "+" number is returned bare (it then fails the ten-digit check).
QString p4vCartPhoneForSearch(const QString &text);
// A number the search may send: exactly ten digits once its spaces are gone.
bool p4vIsLoyaltySearchPhone(const QString &text);

// The phone field's filters: its text without whitespace matches `_cartPhoneDraft`, then at most
// 14 characters. None when the edit is refused (the previous text stays).
std::optional<QString> p4vCartPhoneFieldEdit(const QString &text);
// `_CartPhoneField._format`: a "+" text loses its whitespace, any other goes through the format.
QString p4vCartPhoneFieldFormat(const QString &text);

// The discount value typed: "," read as "."; a text that does not read counts as 0.
double p4vDiscountValue(const QString &text);
// The article id sent with a discount: the chosen line's id for the scope "product", else 0.
std::int64_t p4vDiscountProductId(const QString &scope, std::int64_t articleId);

inline const QString kP4VDiscountPercent = QStringLiteral("percent");
inline const QString kP4VDiscountAmount = QStringLiteral("amount");
inline const QString kP4VDiscountScopeOrder = QStringLiteral("order");
inline const QString kP4VDiscountScopeProduct = QStringLiteral("product");
