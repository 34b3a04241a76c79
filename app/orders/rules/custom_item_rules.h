#pragma once
// The custom article: the VAT rates offered, the price as it may be typed and as it must be to be
// saved, and the line's quantity bounds.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The rates in the order offered, as the server takes them ("5.5").
const QStringList &p4vCustomItemVatRates();
inline const QString kP4VCustomItemDefaultVat = QStringLiteral("10");
// "5.5" shown as "5,5 %".
QString p4vCustomItemVatLabel(const QString &rate);

// ASCII digits only (a digit of another script would reach the server as typed).
// Every edit of the price must keep this: up to 4 digits, then a point or a comma and up to 2
// decimals; empty allowed.
const QRegularExpression &p4vCustomPriceDraft();
// The price must match this to be saved: 0 to 9 999,99 with at most two decimals.
const QRegularExpression &p4vCustomPriceAmount();
// What is sent: trimmed, every comma a point ("12,5" → "12.5", "12," → "12.").
QString p4vCustomPriceText(const QString &typed);

inline constexpr int kP4VCustomItemMinQuantity = 1;
inline constexpr int kP4VCustomItemMaxQuantity = 99;
inline constexpr int kP4VCustomItemNameLength = 60;
inline constexpr int kP4VCustomItemNoteLength = 200;
