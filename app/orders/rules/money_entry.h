#pragma once
// What one key of the cart keypad does to a text and its selection.

#include <optional>

#include <QRegularExpression>
#include <QString>

// At most six digits, then optionally "," or "." and at most two digits; "" matches.
const QRegularExpression &cartMoneyDraft();
// Up to ten digits, or "+" and up to eleven digits; "" matches.
const QRegularExpression &cartPhoneDraft();

// A text with its selection; base/extent -1: no selection known.
struct P4VTextValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;

    bool hasValidSelection() const { return selectionBase >= 0 && selectionExtent >= 0; }
    bool isCollapsed() const { return selectionBase == selectionExtent; }
    bool operator==(const P4VTextValue &) const = default;
};

// The keys: "0"…"9", ".", "x" (clear), "backspace"; "submit" edits nothing.
struct P4VKeypadPress {
    bool phoneLayout = false;
    bool replaceSelection = false;
    const QRegularExpression *pattern = nullptr; // money layout; none: cartMoneyDraft
};
// The new text with its caret collapsed, or none when the key is refused (the result would not
// match the pattern) or edits nothing.
std::optional<P4VTextValue> p4vCartKeypadPress(const P4VTextValue &value, const QString &key,
                                               const P4VKeypadPress &keypad);
