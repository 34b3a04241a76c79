/*
 * Reads the texts of a thermal or use-by date label out of the server's JSON by key, naming for
 * each text what stands in for a blank. The thermal results are filled by position, so their
 * initialisers must keep the struct's field order: all seven fields are strings, and a swap would
 * still compile.
 */
#include "haccp/haccp_label_rules.h"

#include <boost/json/array.hpp>

#include "core/readers.h"

namespace {

QString textOf(const boost::json::object &label, const char *key, const QString &blank)
{
    return p4vString(p4vMember(label, key), blank);
}

} // namespace

P4VThermalLabelTexts p4vThermalLabelPreview(const boost::json::object &label)
{
    const QString dash = QStringLiteral("-");
    return {textOf(label, "type", dash),    textOf(label, "product_name", dash), textOf(label, "started_at", dash),
            textOf(label, "ended_at", dash), textOf(label, "status", dash),       textOf(label, "operator", dash),
            textOf(label, "printed_at", dash)};
}

P4VThermalLabelTexts p4vThermalLabelToSend(const boost::json::object &label)
{
    const QString dash = QStringLiteral("-");
    return {textOf(label, "type", dash),    textOf(label, "product_name", {}), textOf(label, "started_at", dash),
            textOf(label, "ended_at", dash), textOf(label, "status", dash),     textOf(label, "operator", dash),
            textOf(label, "printed_at", {})};
}

P4VDlcLabelTexts p4vDlcLabelTexts(const boost::json::object &label)
{
    P4VDlcLabelTexts texts;
    texts.type = textOf(label, "type", QStringLiteral("-"));
    texts.productName = textOf(label, "product_name", {});
    // A "lots" value that is not an array leaves the list empty, which p4vDlcLabelLotsText turns
    // into "-".
    if (const boost::json::array *lots = p4vMember(label, "lots").if_array()) {
        for (const boost::json::value &lot : *lots) {
            const QString text = p4vString(lot);
            // Dropping blank entries keeps stray separators out of the joined row: "A1", "" and
            // "B2" give "A1, B2".
            if (!text.isEmpty())
                texts.lots.append(text);
        }
    }
    texts.dlc = textOf(label, "dlc", {});
    texts.operatorName = textOf(label, "operator", {});
    texts.printedAt = textOf(label, "printed_at", {});
    return texts;
}

QString p4vDlcLabelLotsText(const QStringList &lots)
{
    return lots.isEmpty() ? QStringLiteral("-") : lots.join(QStringLiteral(", "));
}
