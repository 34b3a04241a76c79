#include "haccp/register_rules.h"

#include <algorithm>

#include "core/readers.h"
#include "core/theme.h"

QColor p4vHygieneToneColor(const QString &tone)
{
    const QString key = p4vTrim(tone).toLower();
    if (key == QLatin1String("danger"))
        return p4vDangerRed();
    if (key == QLatin1String("warning"))
        return p4vWarningOrange();
    return p4vSuccessGreen();
}

QString p4vHygieneStatusLabel(const QString &label)
{
    const QString text = p4vTrim(label);
    return text.isEmpty() ? QStringLiteral("OK") : text;
}

double p4vRegisterDesignWidth(const std::vector<P4VRegisterColumn> &columns)
{
    double width = 0;
    for (const P4VRegisterColumn &column : columns)
        width += column.fixedWidth > 0 ? column.fixedWidth : std::max(0.0, column.units);
    return width;
}

double p4vRegisterTableWidth(double availableWidth, bool phone, double designWidth)
{
    double width = std::max(1.0, availableWidth - 24);
    if (phone)
        width = std::max(width, designWidth);
    return width;
}

std::vector<double> p4vRegisterColumnWidths(double tableWidth, const std::vector<P4VRegisterColumn> &columns)
{
    double fixed = 0;
    double units = 0;
    for (const P4VRegisterColumn &column : columns) {
        if (column.fixedWidth > 0)
            fixed += column.fixedWidth;
        else
            units += std::max(0.0, column.units);
    }
    const double unit = units > 0 ? std::max(1.0, tableWidth - fixed) / units : 0;
    std::vector<double> widths;
    widths.reserve(columns.size());
    for (const P4VRegisterColumn &column : columns)
        widths.push_back(column.fixedWidth > 0 ? column.fixedWidth : std::max(0.0, column.units) * unit);
    return widths;
}

QString p4vRegisterCellText(const QString &text)
{
    return p4vTrim(text).isEmpty() ? QStringLiteral("-") : text;
}
