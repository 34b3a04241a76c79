#pragma once
// The use-by date labels register (shell page 18): the labels of the period, "nouvelle saisie"
// and the reprint of an entry's label.

#include <functional>

#include <boost/json/object.hpp>
#include <QCoroTask>

#include "api/hygiene_records.h"
#include "haccp/register_tab.h"

class P4VCardActionButton;

class EtiquetageDlcTab : public HygieneRegisterTabOf<P4VDlcResult> {
    Q_OBJECT
public:
    static QString title() { return QString::fromUtf16(u"Étiquetage DLC"); }
    static QString emptyText() { return QStringLiteral("Aucune donnée pour ce module."); }
    static QString addLabel() { return QStringLiteral("nouvelle saisie"); }
    static std::vector<P4VRegisterColumn> columns();
    static P4VRegisterRow rowFor(const P4VDlcEntry &entry, const std::function<void(boost::json::object)> &printLabel);

    // openEntry: the capture (and the preview after a save), complete once closed.
    EtiquetageDlcTab(Inputs inputs, std::function<QCoro::Task<>()> openEntry,
                     std::function<void(boost::json::object)> printLabel, QWidget *parent = nullptr);

    P4VCardActionButton *addAction() const { return m_add; }
    // "nouvelle saisie": the capture, then one load whatever happened.
    QCoro::Task<> openAdd();

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    std::function<QCoro::Task<>()> m_openEntry;
    std::function<void(boost::json::object)> m_printLabel;
    P4VCardActionButton *m_add = nullptr;
};
