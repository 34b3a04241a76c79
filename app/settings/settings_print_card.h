#pragma once
// The business settings' "Impression" card: the establishment's printer directory with its add and
// edit dialog, then the two kitchen print settings of the page's section "print" and their save.
// Also the card "Personnaliser les tickets" holding the ticket layout editor.

#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QPointer>

#include "core/settings_kit.h"

class QLabel;
class QVBoxLayout;
class SettingsBusinessTab;
class SettingsSaveButton;

class SettingsPrintCard : public SettingsSectionCard {
    Q_OBJECT
public:
    // Starts the directory's load at once, beside the page's own load.
    explicit SettingsPrintCard(SettingsBusinessTab &tab, QWidget *parent = nullptr);

    QCoro::Task<> loadCompanyPrinters();
    // printer: the entry to edit, none for a new printer.
    QCoro::Task<> editCompanyPrinter(std::optional<boost::json::object> printer);

    const std::vector<boost::json::object> &printers() const { return m_printers; }
    bool printersLoaded() const { return m_loaded; }
    bool configured() const { return m_configured; }
    QString printersError() const { return m_error; }
    SettingsAddButton *addButton() const { return m_addButton; }

private:
    void render();
    QWidget *printerRow(const boost::json::object &printer);

    QPointer<SettingsBusinessTab> m_tab;
    std::vector<boost::json::object> m_printers;
    bool m_loaded = false;
    bool m_configured = false;
    QString m_error;

    SettingsAddButton *m_addButton = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QVBoxLayout *m_rows = nullptr;
    SettingsSaveButton *m_saveButton = nullptr;
};

// "Personnaliser les tickets" with the editor of the tab's client.
SettingsSectionCard *p4vTicketAppearanceCard(SettingsBusinessTab &tab);
