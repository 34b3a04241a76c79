#pragma once
// The texts of a HACCP label as its preview shows them and as its print request sends them. The
// label comes from the server (a thermal save, a DLC label save or a register entry); the client
// neither formats nor checks its values.

#include <boost/json/object.hpp>
#include <QString>
#include <QStringList>

// A thermal process label (cooling, reheating, thawing).
struct P4VThermalLabelTexts {
    QString type;
    QString productName;
    QString startedAt;
    QString endedAt;
    QString status;
    QString operatorName;
    QString printedAt;
    bool operator==(const P4VThermalLabelTexts &) const = default;
};
// Every blank shows "-".
P4VThermalLabelTexts p4vThermalLabelPreview(const boost::json::object &label);
// A blank product name and print time are sent empty, the other blanks as "-".
P4VThermalLabelTexts p4vThermalLabelToSend(const boost::json::object &label);

// A use-by date label.
struct P4VDlcLabelTexts {
    QString type;        // "-" when blank
    QString productName;
    QStringList lots;    // the list's texts, trimmed, blanks dropped
    QString dlc;
    QString operatorName;
    QString printedAt;
    bool operator==(const P4VDlcLabelTexts &) const = default;
};
// What is shown and sent (the same texts).
P4VDlcLabelTexts p4vDlcLabelTexts(const boost::json::object &label);
// The preview's "Lot" row: the batches joined by ", ", or "-" without any.
QString p4vDlcLabelLotsText(const QStringList &lots);
