#pragma once
// The print, history and merge dialogs of the order page without widgets: the invoice form's
// keys and its name rule, the history's tones, icons and meta line, and the merge's labels and
// block reason.

#include <optional>

#include <boost/json/object.hpp>
#include <QColor>
#include <QList>
#include <QString>

#include "api/order.h"

// ---- Invoice

struct P4VBillingField {
    const char *key;
    QString label;
    int maxLength = 0;
    Qt::InputMethodHints keyboard = Qt::ImhNone;
};
// company, first_name, last_name, address, postal_code, city, siret, phone, in form order.
const QList<P4VBillingField> &p4vBillingFields();
// The error under the form when the invoice names nobody; empty when it may print.
QString p4vInvoiceNameError(const boost::json::object &billing);

// ---- History

// "success" green, "danger" red, anything else orange.
QColor p4vTimelineToneColor(const QString &tone);
// The tone's colour at 10 %.
QColor p4vTimelineToneBackground(const QString &tone);
// The outline icon of a history key; the clock for anything unknown.
char32_t p4vTimelineIcon(const QString &key);
// The label, followed by the details when there are some.
QString p4vTimelineTitle(const OrderTimelineEvent &event);
// Date, user and source (the counter's own sources read "Caisse"), joined by " • ".
QString p4vTimelineMeta(const OrderTimelineEvent &event);

// ---- Merge

// "Commande REF · Table 4 · date".
QString p4vMergeDestinationLabel(const boost::json::object &destination);
// The chosen destination's own reason first, else the source's.
QString p4vMergeBlockReason(const std::optional<boost::json::object> &chosen, const QString &sourceReason);
