#pragma once
// The oils register (shell page 20): the frying-oil changes of the period and a new change.

#include <functional>

#include <QCoroTask>

#include "api/hygiene_records.h"
#include "haccp/register_tab.h"

class P4VCardActionButton;

class HygieneOilsTab : public HygieneRegisterTabOf<P4VOilsResult> {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Changements d'huile"); }
    static QString emptyText() { return QString::fromUtf16(u"Aucun changement d'huile sur la période."); }
    static QString addLabel() { return QStringLiteral("ajouter"); }
    static std::vector<P4VRegisterColumn> columns();
    static P4VRegisterRow rowFor(const P4VOilEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client);

    // openOilChange: the oil change dialog; completes once it has closed.
    HygieneOilsTab(Inputs inputs, std::function<QCoro::Task<>()> openOilChange, QWidget *parent = nullptr);

    P4VCardActionButton *addAction() const { return m_add; }

    // "ajouter": the dialog, then one load once it has closed, saved or not.
    QCoro::Task<> openAdd();

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    std::function<QCoro::Task<>()> m_openOilChange;
    P4VCardActionButton *m_add = nullptr;
};
