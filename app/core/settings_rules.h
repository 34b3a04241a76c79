#pragma once
// Widget-free rules of the settings form kit: the two text-input formatters (French telephone
// numbers, clock times) and the input filters of the settings fields, the colour text of the
// colour field, the choice fields' shown value and the responsive grid's rows.

#include <memory>
#include <vector>

#include <QColor>
#include <QRegularExpression>
#include <QString>

#include "core/dialogs.h" // P4VModalSelectItem

// ---- text-input formatters -------------------------------------------------------------------

// What a field holds while it is edited: its text and the collapsed caret (a character index).
struct P4VTextEditingValue {
    QString text;
    int caret = 0;
    bool operator==(const P4VTextEditingValue &) const = default;
};

// Given the value before an edit and the value the edit made, answers the value the field takes.
class P4VTextInputFormatter {
public:
    virtual ~P4VTextInputFormatter() = default;
    virtual P4VTextEditingValue formatEditUpdate(const P4VTextEditingValue &oldValue,
                                                 const P4VTextEditingValue &newValue) const = 0;
};
using P4VTextInputFormatters = std::vector<std::shared_ptr<const P4VTextInputFormatter>>;

// Every value through the formatters in order.
P4VTextEditingValue p4vApplyFormatters(const P4VTextInputFormatters &formatters, const P4VTextEditingValue &oldValue,
                                       P4VTextEditingValue newValue);

// The text without any character that is not an ASCII digit, cut to its first maxLength characters.
QString p4vDigitsOnly(const QString &text, int maxLength);
// Up to ten digits in pairs joined by single spaces ("0612345678" gives "06 12 34 56 78").
QString p4vFormatFrenchPhone(const QString &text);
// Up to four digits with a colon after the first two when more than two remain ("0930" gives "09:30").
QString p4vFormatHourMinute(const QString &text);

// French telephone numbers: the whole new text rewritten, caret at the end.
class P4VPhoneSpacedFormatter : public P4VTextInputFormatter {
public:
    P4VTextEditingValue formatEditUpdate(const P4VTextEditingValue &oldValue,
                                         const P4VTextEditingValue &newValue) const override;
};

// Clock times HH:MM (no range check): the whole new text rewritten, caret at the end.
class P4VHourMinuteFormatter : public P4VTextInputFormatter {
public:
    P4VTextEditingValue formatEditUpdate(const P4VTextEditingValue &oldValue,
                                         const P4VTextEditingValue &newValue) const override;
};

// Keeps only the characters that match one-character pattern; the caret stays after what it followed.
class P4VFilteringFormatter : public P4VTextInputFormatter {
public:
    explicit P4VFilteringFormatter(QRegularExpression allowedCharacter);
    P4VTextEditingValue formatEditUpdate(const P4VTextEditingValue &oldValue,
                                         const P4VTextEditingValue &newValue) const override;

private:
    QRegularExpression m_allowed;
};

// At most maxLength characters: an edit of a full field changes nothing, a longer paste is cut.
class P4VLengthLimitingFormatter : public P4VTextInputFormatter {
public:
    explicit P4VLengthLimitingFormatter(int maxLength) : m_maxLength(maxLength) {}
    P4VTextEditingValue formatEditUpdate(const P4VTextEditingValue &oldValue,
                                         const P4VTextEditingValue &newValue) const override;

private:
    int m_maxLength;
};

std::shared_ptr<const P4VTextInputFormatter> p4vPhoneSpacedFormatter();
std::shared_ptr<const P4VTextInputFormatter> p4vHourMinuteFormatter();
std::shared_ptr<const P4VTextInputFormatter> p4vDigitsOnlyFormatter();
// Digits, "." and ",": the decimal amounts and distances.
std::shared_ptr<const P4VTextInputFormatter> p4vDecimalCharactersFormatter();
std::shared_ptr<const P4VTextInputFormatter> p4vLengthLimitFormatter(int maxLength);

// ---- colour field --------------------------------------------------------------------------

// "#" and six hexadecimal digits, or "rgb(r, g, b)" (lower case, each 1–3 digits, clamped to
// 255), both opaque, after trimming; anything else gives the fallback.
QColor p4vSettingsColorFromText(const QString &text, const QColor &fallback);

// ---- choice fields -------------------------------------------------------------------------

// The value itself when an item has it or when there are no items, else the first item's value.
QString p4vSettingsSelectEffectiveValue(const QString &value, const std::vector<P4VModalSelectItem> &items);
// The first non-empty label of an item with the effective value, else the effective value itself.
QString p4vSettingsSelectText(const QString &value, const std::vector<P4VModalSelectItem> &items);
// The light forms' choice field: the label of the first item with the effective value, even empty.
QString p4vSettingsModalSelectText(const QString &value, const std::vector<P4VModalSelectItem> &items);

// ---- responsive grid -----------------------------------------------------------------------

// Columns of the settings grid: 1 on phone-sized windows, wideColumns from 1060 logical pixels of
// window width, else mediumColumns.
int p4vSettingsGridColumns(bool phone, double windowLogicalWidth, int wideColumns = 3, int mediumColumns = 2);
// The children's indexes row by row, each row padded to the column count with -1 (an empty cell).
std::vector<std::vector<int>> p4vSettingsGridRows(int childCount, int columns);
