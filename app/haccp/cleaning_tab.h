#pragma once
// The cleaning register (shell page 21): the cleanings of the period, the manual entry of the
// cleaning capture and the cleaning plan's frequencies.

#include <QCoroTask>

#include "api/hygiene_records.h"
#include "engine/plugins.h"
#include "haccp/haccp_shell.h"
#include "haccp/register_tab.h"

class CardHeaderAction;

class HygieneCleaningTab : public HygieneRegisterTabOf<P4VCleaningResult> {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Plan de nettoyage"); }
    static QString emptyText() { return QString::fromUtf16(u"Aucun nettoyage sur la période."); }
    static QString newEntryLabel() { return QStringLiteral("nouvelle saisie"); }
    static QString settingsToolTip() { return QStringLiteral("Configuration"); }
    static std::vector<P4VRegisterColumn> columns();
    static P4VRegisterRow rowFor(const P4VCleaningEntry &entry, const std::shared_ptr<P4VMobileApiClient> &client);

    // plugins: the camera and file selector of the photos of the manual entry.
    HygieneCleaningTab(Inputs inputs, p4v::engine::PluginRegistry plugins, QWidget *parent = nullptr);

    CardHeaderAction *settingsAction() const { return m_settings; }
    CardHeaderAction *newEntryAction() const { return m_newEntry; }

    // "Configuration": the plan settings; reloads the register after a save.
    QCoro::Task<> openSettingsModal();
    // "nouvelle saisie": the cleaning capture on the plan's due list; reloads after a save.
    QCoro::Task<> openAddModal();

protected:
    std::vector<P4VRegisterRow> rows() const override;

private:
    p4v::engine::PluginRegistry m_plugins;
    P4VHaccpOpenerGuard m_openers;
    CardHeaderAction *m_settings = nullptr;
    CardHeaderAction *m_newEntry = nullptr;
};
