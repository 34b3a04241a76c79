/*
 * Holds plain value records that own their data and can be copied and compared freely. Each
 * fromApiJson builds one record from a JSON object, and P4VPerteResult gathers the others. The
 * initial values double as fallbacks during reading, so changing one here also changes what an
 * incomplete reply yields.
 */
#pragma once
// The losses register of a period: headline cards and the lines of platforms, articles and
// unpaid orders.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

struct P4VPertePeriod {
    QString start;
    QString end;
    QString compareStart;
    QString compareEnd;
    QString startSql;
    QString endSql;
    QString compareStartSql;
    QString compareEndSql;
    QString selectedLabel;
    QString mainCardLabel;

    static P4VPertePeriod fromApiJson(const boost::json::object &json);
    // Compares member by member, so two periods with the same dates but different labels differ.
    bool operator==(const P4VPertePeriod &) const = default;
};

struct P4VPerteCard {
    QString key;
    QString label;
    double amount = 0.0;
    QString trendClass = QStringLiteral("vide");
    // A whole number here, whereas P4VOrdersStat keeps its trend as text.
    std::int64_t trendPct = 0;

    static P4VPerteCard fromApiJson(const boost::json::object &json);
    bool operator==(const P4VPerteCard &) const = default;
};

struct P4VPerteLine {
    QString label;
    QString during;
    double amount = 0.0;
    QString severity = QStringLiteral("warning");
    QString icon = QStringLiteral("clock");
    QString amountPrefix;

    static P4VPerteLine fromApiJson(const boost::json::object &json);
    bool operator==(const P4VPerteLine &) const = default;
};

struct P4VPerteResult {
    QString serviceTime = QStringLiteral("04:00:00");
    P4VPertePeriod period;
    QList<P4VPerteCard> cards;
    QList<P4VPerteLine> platforms;
    QList<P4VPerteLine> articles;
    // These are display lines, not Order records.
    QList<P4VPerteLine> orders;

    static P4VPerteResult fromApiJson(const boost::json::object &json);
    bool operator==(const P4VPerteResult &) const = default;
};
