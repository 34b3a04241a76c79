/*
 * Defines the value records of one accounting period, with P4VComptaResult as the root holding the
 * others directly or in lists. Each parsed record has a fromApiJson factory and a memberwise
 * equality, so two whole replies can be compared to detect a change. Initial values double as what
 * is shown when the server leaves a field out. P4VComptaCsvFile stands apart: it is not parsed
 * from JSON, and its copies share one temporary file.
 */
#pragma once
// The accounting reply of a period (all figures arrive as display texts) and the CSV export.

#include <cstdint>
#include <memory>

#include <boost/json/fwd.hpp>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryFile>

struct P4VComptaSummary {
    // fromApiJson hands these initial values back as fallbacks, so editing one changes what a
    // missing figure displays.
    QString sumPaidDisplay = QStringLiteral("0.00€");
    // The counts are texts too, already formatted by the server; they need parsing before any
    // arithmetic.
    QString paymentsCountDisplay = QStringLiteral("0");
    QString sumTvaDisplay = QStringLiteral("0.00€");
    QString ticketsCaisseCountDisplay = QStringLiteral("0");

    static P4VComptaSummary fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaSummary &) const = default;
};

struct P4VComptaTicketZRow {
    bool isOpen = false; // only the JSON literal true
    std::int64_t zNumber = 0;
    QString dateBusiness;
    QString totalTtcDisplay = QStringLiteral("0.00€");
    QString printUrl;
    // Lowercase by convention: the parser lowercases what it receives, so comparisons should use
    // lowercase names.
    QString printMode = QStringLiteral("default");

    static P4VComptaTicketZRow fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaTicketZRow &) const = default;
};

struct P4VComptaTicketZSection {
    // Sent by the server, not counted from rows, so it need not equal the number of open rows held
    // here.
    QString openCountDisplay = QStringLiteral("0");
    QString finalizedCountDisplay = QStringLiteral("0");
    QList<P4VComptaTicketZRow> rows;

    static P4VComptaTicketZSection fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaTicketZSection &) const = default;
};

struct P4VComptaAction {
    // Label and addresses stay empty when the reply lacks them, so test an address before offering
    // its action.
    QString label;
    QString previewUrl;
    QString downloadUrl;
    QString printUrl;
    QString printMode = QStringLiteral("default");

    static P4VComptaAction fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaAction &) const = default;
};

struct P4VComptaMethodTotal {
    QString label;
    QString totalDisplay = QStringLiteral("0.00€");

    static P4VComptaMethodTotal fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaMethodTotal &) const = default;
};

struct P4VComptaPaymentRow {
    QString date;
    QString reference;
    // Normalised mode key, empty when the server sends none that p4vNormalizeModeKey turns into
    // one.
    QString mode;
    QString amountDisplay = QStringLiteral("0.00€");
    QString changeDueDisplay = QStringLiteral("0.00€");
    QString statusLabel;

    static P4VComptaPaymentRow fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaPaymentRow &) const = default;
};

struct P4VComptaTicketCaisseRow {
    std::int64_t ticketNo = 0;
    QString dateTicket;
    QString reference;
    // 0 when the reply gives no order id.
    std::int64_t orderId = 0;
    QString status;
    QString zId;
    QString totalHtDisplay = QStringLiteral("0.00€");
    QString totalTvaDisplay = QStringLiteral("0.00€");
    QString totalTtcDisplay = QStringLiteral("0.00€");
    QString hash;
    QString hashPrevious;
    QString printUrl;
    QString printMode = QStringLiteral("default");

    static P4VComptaTicketCaisseRow fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaTicketCaisseRow &) const = default;
};

struct P4VComptaEventRow {
    QString eventTime;
    QString eventType;
    QString reference;
    std::int64_t orderId = 0;
    QString paymentMethod;
    QString amountDisplay = QStringLiteral("0.00€");
    // These two are numbers, unlike the display texts around them, and equality compares them
    // exactly, without tolerance.
    double totalBefore = 0.0;
    double totalAfter = 0.0;
    // One text holding both amounts; it is independent of totalBefore and totalAfter.
    QString beforeAfterDisplay = QStringLiteral("0.00€ / 0.00€");
    QString hash;
    QString hashPrevious;

    static P4VComptaEventRow fromApiJson(const boost::json::object &json);
    bool operator==(const P4VComptaEventRow &) const = default;
};

struct P4VComptaResult {
    QString start;
    QString end;
    // Filled from the reply itself. A failed request surfaces as an exception instead, so an empty
    // text here says nothing about transport.
    QString error;
    P4VComptaSummary summary;
    QList<P4VComptaAction> actions;
    QList<P4VComptaMethodTotal> methodTotals;
    P4VComptaTicketZSection ticketZ;
    QList<P4VComptaPaymentRow> payments;
    QList<P4VComptaTicketCaisseRow> ticketsCaisse;
    QList<P4VComptaEventRow> events;

    static P4VComptaResult fromApiJson(const boost::json::object &json);
    // Compares nested records and lists as well, list order included; a field added to a record
    // joins the comparison by itself.
    bool operator==(const P4VComptaResult &) const = default;
};

// A downloaded accounting export. Its bytes wait in a private temporary file rather than in
// memory (an export can be large); the file goes with the last copy of the record.
struct P4VComptaCsvFile {
    // Shared by copies of the record: copying duplicates the pointer, not the content. Null means
    // there is nothing to save, and saveTo() then returns false.
    std::shared_ptr<QTemporaryFile> bytes;
    // Informative for saveTo(), which copies to the end of the file without consulting it.
    qint64 size = 0;
    QString filename;

    // Writes the bytes, unchanged, to path, replacing any file there; false when that fails.
    bool saveTo(const QString &path) const;
};
