/*
 * Rewrites text as it is typed into a settings field, reads colours, resolves what a choice field
 * shows and splits children into grid rows. A field hands its edit to p4vApplyFormatters, which
 * passes the value through the formatters in turn; the phone and time formatters lean on the plain
 * text functions, which can also be called alone. The shown-text functions for choices both build
 * on p4vSettingsSelectEffectiveValue. Nothing is remembered between calls except formatters and
 * patterns that are created once and shared.
 */
#include "core/settings_rules.h"

#include <algorithm>

namespace {

P4VTextEditingValue caretAtEnd(QString text)
{
    // The length is read before the move, since the moved-from string can no longer be relied on
    // for it.
    const int end = int(text.size());
    return {std::move(text), end};
}

int digitValue(const QString &digits)
{
    // The colour pattern passes one to three digits, so toInt cannot overflow; "300" gives 255.
    return std::min(255, digits.toInt());
}

} // namespace

P4VTextEditingValue p4vApplyFormatters(const P4VTextInputFormatters &formatters, const P4VTextEditingValue &oldValue,
                                       P4VTextEditingValue newValue)
{
    // Each formatter sees the same oldValue but the newValue its predecessor returned, so the
    // order of the list matters. A null entry is skipped.
    for (const auto &formatter : formatters) {
        if (formatter)
            newValue = formatter->formatEditUpdate(oldValue, newValue);
    }
    // A formatter may return a caret outside its text; the clamp keeps it between 0 and the text
    // length.
    newValue.caret = std::clamp(newValue.caret, 0, int(newValue.text.size()));
    return newValue;
}

QString p4vDigitsOnly(const QString &text, int maxLength)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // A plain range test, because QChar::isDigit would also let through the digits of other
        // scripts.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // A negative maxLength means no limit.
    if (maxLength >= 0 && digits.size() > maxLength)
        digits.truncate(maxLength);
    return digits;
}

QString p4vFormatFrenchPhone(const QString &text)
{
    // Spaces already present are dropped and put back, so formatting a formatted number changes
    // nothing. An odd count leaves the last digit alone: "06123" gives "06 12 3".
    const QString digits = p4vDigitsOnly(text, 10);
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (!out.isEmpty())
            out.append(u' ');
        out.append(digits.mid(i, 2));
    }
    return out;
}

QString p4vFormatHourMinute(const QString &text)
{
    const QString digits = p4vDigitsOnly(text, 4);
    // No colon yet at two digits: deleting the 3 of "09:3" leaves "09:", which becomes "09", so
    // backspace does not get stuck on the colon.
    if (digits.size() <= 2)
        return digits;
    return digits.left(2) + u':' + digits.mid(2);
}

P4VTextEditingValue P4VPhoneSpacedFormatter::formatEditUpdate(const P4VTextEditingValue &,
                                                              const P4VTextEditingValue &newValue) const
{
    return caretAtEnd(p4vFormatFrenchPhone(newValue.text));
}

P4VTextEditingValue P4VHourMinuteFormatter::formatEditUpdate(const P4VTextEditingValue &,
                                                             const P4VTextEditingValue &newValue) const
{
    return caretAtEnd(p4vFormatHourMinute(newValue.text));
}

P4VFilteringFormatter::P4VFilteringFormatter(QRegularExpression allowedCharacter) : m_allowed(std::move(allowedCharacter))
{
}

P4VTextEditingValue P4VFilteringFormatter::formatEditUpdate(const P4VTextEditingValue &,
                                                            const P4VTextEditingValue &newValue) const
{
    P4VTextEditingValue out;
    out.caret = 0;
    for (qsizetype i = 0; i < newValue.text.size(); ++i) {
        const QChar c = newValue.text.at(i);
        if (m_allowed.match(QString(c)).hasMatch()) {
            out.text.append(c);
            // Only kept characters before the old caret count: "1a2" with the caret at 2 becomes
            // "12" with the caret at 1.
            if (i < newValue.caret)
                ++out.caret;
        }
    }
    return out;
}

P4VTextEditingValue P4VLengthLimitingFormatter::formatEditUpdate(const P4VTextEditingValue &oldValue,
                                                                 const P4VTextEditingValue &newValue) const
{
    // A negative limit lets everything through.
    if (m_maxLength < 0 || newValue.text.size() <= m_maxLength)
        return newValue;
    // A full field keeps its text; a longer paste into a shorter one is cut.
    if (oldValue.text.size() == m_maxLength)
        return oldValue;
    // With a limit of 5, a paste that turns "1234" into "12345678" with the caret at 8 gives
    // "12345" with the caret at 5.
    P4VTextEditingValue cut{newValue.text.left(m_maxLength), std::min(newValue.caret, m_maxLength)};
    return cut;
}

std::shared_ptr<const P4VTextInputFormatter> p4vPhoneSpacedFormatter()
{
    // One instance can serve many fields because the formatter is const and holds no state of an
    // edit.
    static const auto formatter = std::make_shared<const P4VPhoneSpacedFormatter>();
    return formatter;
}

std::shared_ptr<const P4VTextInputFormatter> p4vHourMinuteFormatter()
{
    static const auto formatter = std::make_shared<const P4VHourMinuteFormatter>();
    return formatter;
}

std::shared_ptr<const P4VTextInputFormatter> p4vDigitsOnlyFormatter()
{
    static const auto formatter = std::make_shared<const P4VFilteringFormatter>(QRegularExpression(QStringLiteral("^[0-9]$")));
    return formatter;
}

std::shared_ptr<const P4VTextInputFormatter> p4vDecimalCharactersFormatter()
{
    static const auto formatter
        = std::make_shared<const P4VFilteringFormatter>(QRegularExpression(QStringLiteral("^[0-9.,]$")));
    return formatter;
}

std::shared_ptr<const P4VTextInputFormatter> p4vLengthLimitFormatter(int maxLength)
{
    return std::make_shared<const P4VLengthLimitingFormatter>(maxLength);
}

QColor p4vSettingsColorFromText(const QString &text, const QColor &fallback)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    if (const QRegularExpressionMatch match = hex.match(trimmed); match.hasMatch())
        return QColor::fromRgb(QRgb(0xFF000000u | match.captured(1).toUInt(nullptr, 16)));
    // Up to three digits are accepted per channel, so "rgb(300, 0, 12)" matches and comes out as
    // 255, 0, 12.
    static const QRegularExpression rgb(
        QStringLiteral("^rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)$"));
    if (const QRegularExpressionMatch match = rgb.match(trimmed); match.hasMatch())
        return QColor(digitValue(match.captured(1)), digitValue(match.captured(2)), digitValue(match.captured(3)));
    return fallback;
}

QString p4vSettingsSelectEffectiveValue(const QString &value, const std::vector<P4VModalSelectItem> &items)
{
    // The fallback at the end takes the first item, so an empty list has to leave here.
    if (items.empty())
        return value;
    for (const P4VModalSelectItem &item : items) {
        if (item.value.toString() == value)
            return value;
    }
    return items.front().value.toString();
}

QString p4vSettingsSelectText(const QString &value, const std::vector<P4VModalSelectItem> &items)
{
    const QString effective = p4vSettingsSelectEffectiveValue(value, items);
    for (const P4VModalSelectItem &item : items) {
        if (item.value.toString() == effective && !item.label.isEmpty())
            return item.label;
    }
    // Reached when there are no items or when no matching item has a label.
    return effective;
}

QString p4vSettingsModalSelectText(const QString &value, const std::vector<P4VModalSelectItem> &items)
{
    const QString effective = p4vSettingsSelectEffectiveValue(value, items);
    for (const P4VModalSelectItem &item : items) {
        if (item.value.toString() == effective)
            return item.label;
    }
    return effective;
}

int p4vSettingsGridColumns(bool phone, double windowLogicalWidth, int wideColumns, int mediumColumns)
{
    if (phone)
        return 1;
    return std::max(1, windowLogicalWidth >= 1060 ? wideColumns : mediumColumns);
}

std::vector<std::vector<int>> p4vSettingsGridRows(int childCount, int columns)
{
    std::vector<std::vector<int>> rows;
    // A column count of zero would leave start unchanged and the loop would never end. Five
    // children in three columns give {0, 1, 2} and {3, 4, -1}; no children give no rows.
    columns = std::max(1, columns);
    for (int start = 0; start < childCount; start += columns) {
        std::vector<int> row;
        for (int i = 0; i < columns; ++i)
            row.push_back(start + i < childCount ? start + i : -1);
        rows.push_back(std::move(row));
    }
    return rows;
}
