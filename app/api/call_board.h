#pragma once
// The call board: orders still in preparation and orders ready to be collected.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

struct P4VCallBoardOrder {
    std::int64_t id = 0;
    QString reference;
    QString displayReference;
    QString type;
    QString mode; // normalised mode key
    std::int64_t statusPreparation = 0;
    QString logoUrl;
    QString platformLabel;

    static P4VCallBoardOrder fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCallBoardOrder &) const = default;
};

struct P4VCallBoardResult {
    QList<P4VCallBoardOrder> prepa;
    QList<P4VCallBoardOrder> ready;

    static P4VCallBoardResult fromApiJson(const boost::json::object &json);
    bool operator==(const P4VCallBoardResult &) const = default;
};
