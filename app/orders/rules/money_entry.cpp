/*
 * Applies a keypad key by building the whole candidate text and letting a pattern accept or refuse
 * it, so a refused key leaves the caller's value as it was. The pattern comes from the phone
 * layout, the caller or the money default, in that order.
 */
#include "orders/rules/money_entry.h"

#include <algorithm>

const QRegularExpression &cartMoneyDraft()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{0,6}(?:[.,]\\d{0,2})?$"));
    return pattern;
}

const QRegularExpression &cartPhoneDraft()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:\\d{0,10}|\\+\\d{0,11})$"));
    return pattern;
}

std::optional<P4VTextValue> p4vCartKeypadPress(const P4VTextValue &value, const QString &key,
                                               const P4VKeypadPress &keypad)
{
    if (key == u"submit")
        return std::nullopt;
    QString current;
    if (keypad.phoneLayout) {
        current.reserve(value.text.size());
        for (QChar c : value.text) {
            if (!c.isSpace())
                current += c;
        }
    } else {
        current = value.text;
        // Swapping one character for another keeps the length, so selection offsets remain right;
        // removing spaces in the phone layout would shift them, and that layout ignores the
        // selection.
        current.replace(u',', u'.');
    }
    const int length = int(current.size());
    // Without a range to replace, the key is appended at the end, wherever a collapsed caret
    // stands.
    int start = length;
    int end = length;
    if (keypad.replaceSelection && !keypad.phoneLayout && value.hasValidSelection() && !value.isCollapsed()) {
        // The base may lie after the extent. With "12.50" and 0 to 2 selected, "7" gives "7.50"
        // and caret 1.
        start = std::clamp(std::min(value.selectionBase, value.selectionExtent), 0, length);
        end = std::clamp(std::max(value.selectionBase, value.selectionExtent), 0, length);
    }
    // "." over the whole text (or on an empty one) starts a fraction of 0.
    const QString inserted = key == u"." && start == 0 && end == length ? QStringLiteral("0.") : key;
    QString next;
    if (key == u"x")
        next.clear();
    else if (key == u"backspace")
        next = current.left(std::max(0, length - 1));
    else
        next = current.left(start) + inserted + current.mid(end);

    const QRegularExpression &pattern = keypad.phoneLayout ? cartPhoneDraft()
        : keypad.pattern                                   ? *keypad.pattern
                                                           : cartMoneyDraft();
    // The whole text must match ("$" alone would also accept a final line break).
    const QRegularExpressionMatch match = pattern.match(next);
    if (!match.hasMatch() || match.capturedLength(0) != next.size())
        return std::nullopt;
    // For "x" and "backspace" inserted holds the key's name, so min keeps the caret inside the
    // shortened text.
    const int caret = std::min(int(next.size()), start + int(inserted.size()));
    return P4VTextValue{next, caret, caret};
}
