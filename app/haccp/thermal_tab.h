#pragma once
// The thermal process registers (shell pages 17, 19 and 37: reheating, cooling, thawing): the
// processes of the period, "nouvelle saisie" and the reprint of an entry's label.

#include <functional>
#include <memory>

#include <boost/json/object.hpp>
#include <QCoroTask>

#include "api/hygiene_records.h"
#include "haccp/register_tab.h"

class P4VCardActionButton;

class ThermalHygieneTab : public HygieneRegisterTabOf<P4VThermalResult> {
    Q_OBJECT
public:
    static QString emptyText() { return QStringLiteral("Aucune donnée pour ce module."); }
    static QString addLabel() { return QStringLiteral("nouvelle saisie"); }
    static std::vector<P4VRegisterColumn> columns();
    // `_title` of a kind.
    static QString titleOf(const QString &kind);
    static P4VRegisterRow rowFor(const P4VThermalEntry &entry, const std::function<void(boost::json::object)> &printLabel);

    // openEntry: the capture of the kind, complete once closed; printLabel: the label preview.
    ThermalHygieneTab(Inputs inputs, QString kind, std::function<QCoro::Task<>(QString kind)> openEntry,
                      std::function<void(boost::json::object)> printLabel, QWidget *parent = nullptr);

    // `_kind`: trimmed, lower case.
    QString kind() const { return m_kind; }
    // A different kind reloads (held until a running load has ended) and retitles.
    void setKind(const QString &kind);
    P4VCardActionButton *addAction() const { return m_add; }

    // "nouvelle saisie": the capture, then one load once it has closed.
    QCoro::Task<> openAdd();

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    ThermalHygieneTab(Inputs inputs, std::shared_ptr<QString> kind, std::function<QCoro::Task<>(QString kind)> openEntry,
                      std::function<void(boost::json::object)> printLabel, QWidget *parent);

    QString m_kind;
    // What the list call reads when a load starts.
    std::shared_ptr<QString> m_kindHolder;
    std::function<QCoro::Task<>(QString kind)> m_openEntry;
    std::function<void(boost::json::object)> m_printLabel;
    P4VCardActionButton *m_add = nullptr;
};
